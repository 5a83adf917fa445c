/*
 * Converts between date-time doubles and std::tm, time_t and locale text. In a date-time double
 * the whole part counts days from 1899-12-30 and the fraction is the time of day. Calendar
 * arithmetic works on days since the Unix epoch through DaysFromCivil and CivilFromDays. Only
 * ToTimeT, FromTimeT and Now involve the time zone, through mktime and localtime_r. Text uses the
 * current locale's D_FMT and T_FMT patterns.
 */
#include "platform/RegionalFormats.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <langinfo.h>
#include <time.h>

namespace RegionalFormats {
namespace {
constexpr std::int64_t MillisecondsPerDay = 86'400'000;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Counting the year from March puts the leap day last. For 1970-01-01: y is 1969, era 4, yoe
    // 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// Day 0 of the date-time doubles, counted from the Unix epoch.
const std::int64_t BaseDay = DaysFromCivil(1899, 12, 30);

bool IsLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

std::string Format(double dateTime, const std::string& pattern)
{
    const std::tm local = ToTm(dateTime);
    std::string out(64, '\0');
    for (int attempt = 0; attempt < 6; ++attempt) {
        const std::size_t n = std::strftime(out.data(), out.size(), pattern.c_str(), &local);
        // strftime returns 0 both for a buffer that is too small and for an empty result. The
        // buffer grows from 64 to 65536 bytes before the function gives up with an empty string.
        if (n > 0 || pattern.empty()) {
            out.resize(n);
            return out;
        }
        out.resize(out.size() * 4);
    }
    return {};
}
} // namespace

std::string ShortDateFormat()
{
    return ::nl_langinfo(D_FMT);
}

std::string LongTimeFormat()
{
    return ::nl_langinfo(T_FMT);
}

std::string FormatDate(double dateTime)
{
    return Format(dateTime, ShortDateFormat());
}

std::string FormatTime(double dateTime)
{
    return Format(dateTime, LongTimeFormat());
}

std::optional<double> ParseDateTime(std::string_view text)
{
    const std::string input(text);
    const std::string pattern = ShortDateFormat() + " " + LongTimeFormat();
    std::tm local{};
    // strptime fills only the fields the pattern names, so the day defaults to the first instead
    // of 0.
    local.tm_mday = 1;
    const char* rest = ::strptime(input.c_str(), pattern.c_str(), &local);
    if (!rest)
        return std::nullopt;
    while (*rest && std::isspace(static_cast<unsigned char>(*rest)))
        ++rest;
    if (*rest)
        return std::nullopt;
    const int year = local.tm_year + 1900;
    const int month = local.tm_mon + 1;
    // The day is checked against its month, so 30 February is refused here; a leap second of 60 is
    // refused as well.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || local.tm_mday < 1 ||
        local.tm_mday > DaysInMonth(year, month) || local.tm_hour < 0 || local.tm_hour > 23 || local.tm_min < 0 ||
        local.tm_min > 59 || local.tm_sec < 0 || local.tm_sec > 59)
        return std::nullopt;
    return FromTm(local);
}

std::tm ToTm(double dateTime, int* milliseconds)
{
    // The whole part is the day, towards zero; the fraction counts forward from midnight either way.
    double whole = 0;
    const double fraction = std::fabs(std::modf(dateTime, &whole));
    // For example, -1.25 has whole -1 and fraction 0.25, which is day -1 at 06:00, 1899-12-29; 2.5
    // is 1900-01-01 at noon.
    auto day = static_cast<std::int64_t>(whole);
    auto ms = static_cast<std::int64_t>(std::llround(fraction * MillisecondsPerDay));
    // Rounding to milliseconds can reach a full day, as with a fraction of 0.9999999999; that
    // becomes midnight of the following day.
    if (ms >= MillisecondsPerDay) {
        ms -= MillisecondsPerDay;
        ++day;
    }
    const std::int64_t z = day + BaseDay;
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(z, y, m, d);

    std::tm local{};
    local.tm_year = static_cast<int>(y - 1900);
    local.tm_mon = static_cast<int>(m) - 1;
    local.tm_mday = static_cast<int>(d);
    local.tm_hour = static_cast<int>(ms / 3'600'000);
    local.tm_min = static_cast<int>(ms / 60'000 % 60);
    local.tm_sec = static_cast<int>(ms / 1000 % 60);
    // Day 0 is 1970-01-01, a Thursday. C++ remainders keep the sign of the dividend, so days
    // before day -4 are shifted: z of -5 gives 0 + 6, a Saturday.
    local.tm_wday = static_cast<int>(z >= -4 ? (z + 4) % 7 : (z + 5) % 7 + 6);
    local.tm_yday = static_cast<int>(z - DaysFromCivil(y, 1, 1));
    // A value of -1 lets mktime decide whether daylight saving applies.
    local.tm_isdst = -1;
    if (milliseconds)
        *milliseconds = static_cast<int>(ms % 1000);
    return local;
}

double FromTm(const std::tm& local, int milliseconds)
{
    // Normalise months outside 0..11 the way mktime would, so callers may step months freely.
    std::int64_t year = static_cast<std::int64_t>(local.tm_year) + 1900 + local.tm_mon / 12;
    // For example, tm_mon 13 becomes February of the next year, and tm_mon -1 becomes December of
    // the previous year.
    int month = local.tm_mon % 12;
    if (month < 0) {
        month += 12;
        --year;
    }
    // tm_mday is added as a day count, so a 32nd day or a day 0 rolls into the neighbouring month.
    const std::int64_t day = DaysFromCivil(year, static_cast<unsigned>(month + 1), 1) + local.tm_mday - 1 - BaseDay;
    const double fraction = (static_cast<double>(local.tm_hour) * 3'600'000.0 + local.tm_min * 60'000.0 +
                             local.tm_sec * 1000.0 + milliseconds) /
                            static_cast<double>(MillisecondsPerDay);
    // Mirrors ToTm: before the base day the time of day is subtracted, so day -1 at 06:00 becomes
    // -1.25.
    return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

std::time_t ToTimeT(double dateTime)
{
    std::tm local = ToTm(dateTime);
    return std::mktime(&local);
}

double FromTimeT(std::time_t time)
{
    std::tm local{};
    if (!::localtime_r(&time, &local))
        return 0;
    return FromTm(local);
}

double Now()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    // Truncating the nanoseconds to milliseconds keeps the sub-second part that localtime_r drops.
    return FromTm(local, static_cast<int>(now.tv_nsec / 1'000'000));
}

} // namespace RegionalFormats
