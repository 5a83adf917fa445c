#pragma once

#include "platform/Utf.h"

#include <cstdio>
#include <string>
#include <string_view>

// Store values on one output line: a backslash is doubled, line breaks and tabs become \n, \r, \t and
// other control characters \xNN, so that names and comments never break the line-per-entry output.
inline std::string PrintableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

inline std::string PrintableText(std::u16string_view text)
{
    return PrintableText(Utf::ToUtf8(text));
}
