#pragma once

#include <string>
#include <string_view>

// "ANSI" text is UTF-8 in std::string; "wide" text (UTF-16, BSTR) is std::u16string.
namespace Utf {

// Real UTF-8: a surrogate pair becomes one four-byte sequence; a lone surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view wide);

// Malformed or truncated sequences become U+FFFD; never reads past the input.
// Also accepts the six-byte form of a surrogate pair (two three-byte sequences) written by older notes.
std::u16string ToUtf16(std::string_view utf8);

// Appends one code point as UTF-8; a surrogate or a value beyond U+10FFFF becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// Well-formed UTF-8 as it is; anything else repaired as ToUtf16 reads it (text from outside, such as
// the command line, before it reaches file names and the note's XML).
std::string ToValidUtf8(std::string_view bytes);

} // namespace Utf
