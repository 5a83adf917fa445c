#pragma once

#include <cstdint>
#include <string_view>

namespace HttpDate {
// Seconds since the epoch of a date as servers write it in Last-Modified (RFC 1123, RFC 850,
// asctime, and the like with a numeric zone); -1 when it cannot be read.
std::int64_t Parse(std::string_view text);
} // namespace HttpDate
