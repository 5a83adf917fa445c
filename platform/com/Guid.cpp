/*
 * Gives GUIDs their braced upper-case text form, creates random version 4 GUIDs and hashes them.
 * Parsing goes through the header's constexpr GuidText::Parse, so GuidFromString and MakeGuid
 * accept exactly the same text.
 */
#include "platform/com/Guid.h"

#include <cstdio>
#include <random>

std::string GuidToString(const GUID& g)
{
    // 38 characters of braced text plus the terminator.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

std::optional<GUID> GuidFromString(std::string_view text)
{
    return GuidText::Parse(text);
}

GUID NewGuid()
{
    // Each call draws fresh values from random_device; no generator state is kept between calls.
    std::random_device device;
    GUID g;
    g.Data1 = device();
    const std::uint32_t middle = device();
    g.Data2 = static_cast<std::uint16_t>(middle >> 16);
    // The top nibble is forced to 4 and the low 12 bits stay random. The upper 16 bits of middle
    // already went to Data2.
    g.Data3 = static_cast<std::uint16_t>((middle & 0x0FFF) | 0x4000); // version 4
    const std::uint32_t a = device();
    const std::uint32_t b = device();
    for (int i = 0; i < 4; ++i) {
        g.Data4[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(a >> (8 * i));
        g.Data4[static_cast<std::size_t>(i + 4)] = static_cast<std::uint8_t>(b >> (8 * i));
    }
    // Sets the top two bits of the first clock byte to binary 10.
    g.Data4[0] = static_cast<std::uint8_t>((g.Data4[0] & 0x3F) | 0x80); // RFC 4122 variant
    return g;
}

std::size_t GuidHash::operator()(const GUID& g) const noexcept
{
    // Folds every field with a multiplier of 31. These are the same fields operator== compares, so
    // equal GUIDs hash equally.
    std::size_t h = g.Data1;
    h = h * 31 + g.Data2;
    h = h * 31 + g.Data3;
    for (std::uint8_t b : g.Data4)
        h = h * 31 + b;
    return h;
}
