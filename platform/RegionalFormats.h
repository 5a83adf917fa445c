#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// Dates and times as the notes store keeps them: a double holding the local date and time as days
// since 1899-12-30 with the fraction of the day (0.5 = noon; before that day the whole part is
// negative and the fraction still counts forward, -1.25 = 1899-12-29 06:00). The regional formats
// are those of the process locale (setlocale(LC_ALL, "") at start): the short date format is
// nl_langinfo(D_FMT), the long time format nl_langinfo(T_FMT), both strftime patterns.
namespace RegionalFormats {

std::string ShortDateFormat();
std::string LongTimeFormat();

// The date part with the short date format and the time part with the long time format.
std::string FormatDate(double dateTime);
std::string FormatTime(double dateTime);

// Parses "DATE TIME" with the same two patterns; nothing when the text does not match them fully
// or names no real day (the callers then take the current time).
std::optional<double> ParseDateTime(std::string_view text);

// Broken-down local time (tm_year, tm_mon, tm_mday, tm_hour, tm_min, tm_sec; tm_wday and tm_yday
// are filled, tm_isdst is -1) and back; milliseconds travel separately.
std::tm ToTm(double dateTime, int* milliseconds = nullptr);
double FromTm(const std::tm& local, int milliseconds = 0);

// Seconds since the epoch, through the local time zone.
std::time_t ToTimeT(double dateTime);
double FromTimeT(std::time_t time);

// The current local date and time, to the millisecond.
double Now();

} // namespace RegionalFormats
