/*
 * Turns the date text of a Last-Modified header into seconds since 1970 UTC. Parse splits the text
 * into tokens at spaces, commas, tabs and hyphens, and sorts each token by its form. A word is a
 * month, weekday or zone name, a signed four-digit group is a zone offset, a token with a colon is
 * the time of day, and bare digits fill the day and then the year. Any token it cannot place ends
 * the parse with -1. Otherwise the parts found become a day count through DaysFromCivil, and the
 * time and offset are added to it.
 */
#include "capture/download/HttpDate.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <string>

namespace {

// Matched on the first three letters of a lowercased word, so "March" and "mar" both give month 3;
// the index plus one is the month.
constexpr std::array<std::string_view, 12> Months = {"jan", "feb", "mar", "apr", "may", "jun",
                                                     "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<std::string_view, 7> Days = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// Lowercases each byte through unsigned char, since tolower on a negative char is undefined.
std::string Lower(std::string_view text)
{
    std::string lower;
    for (const char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Days from 1970-01-01 to the date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day)
{
    // January and February count as the end of the year before, so the leap day falls last. For
    // 2000-03-01: year stays 2000, era 5, yearOfEra 0, dayOfYear (153*0+2)/5+1-1 = 0, dayOfEra 0,
    // and the result is 5*146097 - 719468 = 11017.
    year -= month <= 2;
    // Rounds toward minus infinity for negative years, so each 400-year era always holds its years
    // as 0..399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // The month is shifted to start in March (March 0 ... February 11); (153*m+2)/5 gives the days
    // in the months before it, from the 31/30 pattern.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 days make 400 years; subtracting 719468 makes 1970-01-01 come out as 0.
    return era * 146097 + dayOfEra - 719468;
}

// False on empty, so an empty group never counts as a number.
bool AllDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

namespace HttpDate {

std::int64_t Parse(std::string_view text)
{
    // -1 marks a part not seen yet. A second month name or a third number then fails the parse
    // instead of overwriting the first.
    int year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
    int offset = 0; // seconds east of UTC
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == ' ' || c == ',' || c == '-' || c == '\t') {
            // A sign before four digits is a zone; otherwise a separator.
            if (c == '-' && at + 4 < text.size() + 0 && hour >= 0 && AllDigits(text.substr(at + 1, 4)) &&
                (at + 5 == text.size() || !std::isdigit(static_cast<unsigned char>(text[at + 5])))) {
                // A '-' is a zone only after the time has been read and before exactly four
                // digits: "-0500" gives value 500 and offset -(5*3600+0) = -18000, and all five
                // characters are skipped. Before the time, as in "06-Nov-94", it only separates
                // the date parts.
                const int value = std::stoi(std::string(text.substr(at + 1, 4)));
                offset = -((value / 100) * 3600 + (value % 100) * 60);
                at += 5;
                continue;
            }
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != ',' && text[end] != '-' && text[end] != '\t')
            ++end;
        // The separator loop above leaves at least one character, so token[0] exists.
        const std::string_view token = text.substr(at, end - at);
        at = end;
        if (std::isalpha(static_cast<unsigned char>(token[0]))) {
            const std::string word = Lower(token);
            // Zone names leave the offset at 0; they are accepted only so that they do not fail
            // the parse.
            bool known = word == "gmt" || word == "utc" || word == "ut" || word == "z";
            for (std::size_t i = 0; i < Months.size() && !known; ++i)
                if (word.size() >= 3 && word.compare(0, 3, Months[i]) == 0 && month < 0) {
                    month = static_cast<int>(i) + 1;
                    known = true;
                }
            for (const auto name : Days)
                known = known || (word.size() >= 3 && word.compare(0, 3, name) == 0);
            if (!known)
                return -1;
        } else if (token[0] == '+' && AllDigits(token.substr(1)) && token.size() == 5) {
            // A "+hhmm" zone: "+0130" gives 1*3600 + 30*60 = 5400 seconds east.
            const int value = std::stoi(std::string(token.substr(1)));
            offset = (value / 100) * 3600 + (value % 100) * 60;
        } else if (token.find(':') != std::string_view::npos) {
            int h = 0, m = 0, s = 0;
            char rest = 0;
            // Needs exactly three fields. Any character after the seconds makes sscanf return 4
            // and fails the parse. Seconds up to 60 allow a leap second.
            if (std::sscanf(std::string(token).c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &rest) != 3 || h > 23 || m > 59 ||
                s > 60)
                return -1;
            hour = h;
            minute = m;
            second = s;
        } else if (AllDigits(token)) {
            // More than six digits is refused before stoi, so the value always fits an int.
            const int value = token.size() > 6 ? -1 : std::stoi(std::string(token));
            if (value < 0)
                return -1;
            // A one- or two-digit number from 1 to 31 is the day when no day has been seen yet.
            // The next number is the year, with two digits mapping 70..99 to 19xx and 00..69 to
            // 20xx, so "94" gives 1994 and "05" gives 2005.
            if (day < 0 && token.size() <= 2 && value >= 1 && value <= 31)
                day = value;
            else if (year < 0)
                year = token.size() <= 2 ? (value >= 70 ? 1900 + value : 2000 + value) : value;
            else
                return -1;
        } else {
            return -1;
        }
    }
    // A date without year, month or day is refused; a date without a time is read as midnight.
    if (year < 0 || month < 0 || day < 0)
        return -1;
    if (hour < 0)
        hour = minute = second = 0;
    const std::int64_t days = DaysFromCivil(year, month, day);
    // The offset is seconds east of UTC, so it is subtracted: 12:00 at +0100 gives 11:00 UTC.
    return days * 86400 + hour * 3600 + minute * 60 + second - offset;
}

} // namespace HttpDate
