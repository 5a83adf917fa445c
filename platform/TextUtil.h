#pragma once

#include <string>
#include <string_view>

// Byte-wise text helpers that the whole system shares.
namespace TextUtil {

// A to Z made a to z; every other byte (UTF-8 sequences included) kept, whatever the locale.
inline char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string AsciiLower(std::string_view text);

// Every occurrence of from replaced by to, left to right; the text is copied only when it holds one.
// An empty from changes nothing.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

} // namespace TextUtil
