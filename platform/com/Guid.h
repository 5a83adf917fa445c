#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// A globally unique identifier, kept in the registry and in code in its braced text form
// "{0F3DEC75-B386-4949-A53E-A3D4957442E4}".
struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
};

using CLSID = GUID;
using IID = GUID;
using CATID = GUID;

inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_NULL{};

namespace GuidText {
constexpr int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Parses the braced form (hex digits in either case); nothing else is accepted.
constexpr std::optional<GUID> Parse(std::string_view text)
{
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-')
        return std::nullopt;
    std::uint64_t value = 0;
    int digits = 0;
    GUID guid;
    int byte = 0;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (i == 9 || i == 14 || i == 19 || i == 24)
            continue;
        const int d = HexDigit(text[i]);
        if (d < 0)
            return std::nullopt;
        value = value << 4 | static_cast<std::uint64_t>(d);
        ++digits;
        if (digits == 8)
            guid.Data1 = static_cast<std::uint32_t>(value);
        else if (digits == 12)
            guid.Data2 = static_cast<std::uint16_t>(value);
        else if (digits == 16)
            guid.Data3 = static_cast<std::uint16_t>(value);
        else if (digits > 16 && digits % 2 == 0)
            guid.Data4[static_cast<std::size_t>(byte++)] = static_cast<std::uint8_t>(value & 0xFF);
        if (digits == 8 || digits == 12 || digits == 16)
            value = 0;
    }
    return guid;
}
} // namespace GuidText

// A GUID written in code; a malformed text does not compile.
consteval GUID MakeGuid(std::string_view text)
{
    const auto guid = GuidText::Parse(text);
    if (!guid)
        throw std::invalid_argument("malformed GUID text");
    return *guid;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, 38 characters.
std::string GuidToString(const GUID& guid);
// The braced form in either case; nothing for anything else.
std::optional<GUID> GuidFromString(std::string_view text);
// A new random (version 4) GUID.
GUID NewGuid();

struct GuidHash {
    std::size_t operator()(const GUID& guid) const noexcept;
};
