/*
 * Checks conversion between day-number doubles (whole days counted from 1899-12-30, time of day as
 * the fraction) and locale text, struct tm and time_t. A parameterized suite writes and parses
 * values under each of three locales and checks what the parser rejects; it skips any locale the
 * system lacks. The other tests fix the day arithmetic, millisecond and midnight rounding, and the
 * round trip through local time. Tests that change the locale use a LocaleScope; the time-zone
 * test sets TZ with setenv and tzset and clears it again at its end.
 */
#include "platform/RegionalFormats.h"
#include "CoreTestSupport.h"

#include <cctype>
#include <cmath>
#include <ctime>

using CoreTest::LocaleScope;

namespace {
// 2003-12-31 14:05:33 as a date-time double.
const double NewYearsEve = 37986.0 + (14 * 3600 + 5 * 60 + 33) / 86400.0;

struct LocaleCase {
    const char* locale;
    const char* date;
    const char* time;
};

// Lets gtest print only the locale name in failure messages instead of the struct's raw bytes.
void PrintTo(const LocaleCase& c, std::ostream* os)
{
    *os << c.locale;
}

class RegionalFormatsByLocale : public ::testing::TestWithParam<LocaleCase> {};
} // namespace

TEST_P(RegionalFormatsByLocale, WritesAndParsesWithTheLocalePatterns)
{
    const LocaleCase& c = GetParam();
    LocaleScope locale(c.locale);
    if (!locale.Available())
        GTEST_SKIP() << c.locale << " is not installed (locale -a)";

    EXPECT_EQ(RegionalFormats::FormatDate(NewYearsEve), c.date);
    EXPECT_EQ(RegionalFormats::FormatTime(NewYearsEve), c.time);
    // The parser takes the date and the time joined by one space, in the order the formatters
    // write them.
    const auto parsed = RegionalFormats::ParseDateTime(std::string(c.date) + " " + c.time);
    ASSERT_TRUE(parsed);
    // Half a second of tolerance, because the formats carry whole seconds only.
    EXPECT_NEAR(*parsed, NewYearsEve, 0.5 / 86400);

    // Every second of a day and days across the years survive writing and reading back.
    // (Within 1969 to 2068, which two-digit years can name.)
    for (const double dt :
         {25569.0 + 1.0 / 86400, 36525.0 + 86399.0 / 86400, 36526.5, 44985.25, 47482.0 + 86399.0 / 86400}) {
        // The samples include one second after a midnight and the last second of a day
        // (86399/86400), where rounding to the nearest second could slip into the neighbouring
        // day.
        const auto back =
            RegionalFormats::ParseDateTime(RegionalFormats::FormatDate(dt) + " " + RegionalFormats::FormatTime(dt));
        ASSERT_TRUE(back) << dt;
        EXPECT_NEAR(*back, dt, 0.5 / 86400) << dt;
    }
}

TEST_P(RegionalFormatsByLocale, RejectsWhatThePatternsDoNotDescribe)
{
    const LocaleCase& c = GetParam();
    LocaleScope locale(c.locale);
    if (!locale.Available())
        GTEST_SKIP() << c.locale << " is not installed (locale -a)";

    // Each of these must fail: empty text, a word, the date without its time, a correct value with
    // text after it, and digits shaped like a date whose fields are out of range.
    for (const std::string& bad :
         {std::string(), std::string("yesterday"), std::string(c.date),
          std::string(c.date) + " " + c.time + " trailing", std::string("99.99.9999 99:99:99")})
        EXPECT_FALSE(RegionalFormats::ParseDateTime(bad)) << bad;
}

INSTANTIATE_TEST_SUITE_P(Locales, RegionalFormatsByLocale,
                         ::testing::Values(LocaleCase{"C", "12/31/03", "14:05:33"},
                                           LocaleCase{"en_US.UTF-8", "12/31/2003", "02:05:33 PM"},
                                           LocaleCase{"de_DE.UTF-8", "31.12.2003", "14:05:33"}),
                         [](const auto& info) {
                             // gtest test names allow only letters, digits and underscores, so
                             // "en_US.UTF-8" becomes "en_US_UTF_8".
                             std::string name = info.param.locale;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(RegionalFormats, DatesOfOneLocaleDoNotParseInAnother)
{
    LocaleScope german("de_DE.UTF-8");
    if (!german.Available())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // A month-first date with an AM/PM time matches none of the German patterns.
    EXPECT_FALSE(RegionalFormats::ParseDateTime("12/31/2003 02:05:33 PM"));
    // A day that does not exist is no date, even when the pattern matches.
    EXPECT_FALSE(RegionalFormats::ParseDateTime("30.02.2003 10:00:00"));
    // 2004 is a leap year, so its 29 February is a real day.
    EXPECT_TRUE(RegionalFormats::ParseDateTime("29.02.2004 10:00:00"));
}

TEST(RegionalFormats, DayNumbersFollowTheCalendar)
{
    struct Case {
        int year, month, day, hour, minute;
        double expected;
    };
    // Worked cases: 1900-01-01 at noon is 2.5 because day 0 is 1899-12-30. Before day 0 the time
    // adds to the magnitude: 1899-12-29 06:00 is -1.25, not -0.75, so the fraction is read off the
    // absolute value.
    for (const Case& c :
         {Case{1899, 12, 30, 0, 0, 0.0}, Case{1900, 1, 1, 12, 0, 2.5}, Case{2003, 12, 31, 0, 0, 37986.0},
          Case{2000, 2, 29, 6, 0, 36585.25}, Case{1899, 12, 29, 6, 0, -1.25}, Case{1800, 1, 1, 0, 0, -36522.0}}) {
        std::tm t{};
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        EXPECT_DOUBLE_EQ(RegionalFormats::FromTm(t), c.expected) << c.year << "-" << c.month << "-" << c.day;
        // Each expected number must also convert back to the same calendar fields.
        const std::tm back = RegionalFormats::ToTm(c.expected);
        EXPECT_EQ(back.tm_year, t.tm_year);
        EXPECT_EQ(back.tm_mon, t.tm_mon);
        EXPECT_EQ(back.tm_mday, t.tm_mday);
        EXPECT_EQ(back.tm_hour, t.tm_hour);
        EXPECT_EQ(back.tm_min, t.tm_min);
    }
    // 2003-12-31 was a Wednesday.
    EXPECT_EQ(RegionalFormats::ToTm(NewYearsEve).tm_wday, 3);
    int ms = -1;
    // 0.25/86400 of a day is a quarter of a second, reported as 250 through the optional
    // milliseconds out-parameter.
    RegionalFormats::ToTm(37986.0 + 0.5 + 0.25 / 86400, &ms);
    EXPECT_EQ(ms, 250);
    // A fraction that rounds to a whole day moves to the next midnight.
    const std::tm midnight = RegionalFormats::ToTm(37986.0 + 86399.9999 / 86400);
    // tm_year counts from 1900, so 104 is 2004: the rounding carries across the end of the year as
    // well.
    EXPECT_EQ(midnight.tm_year, 104);
    EXPECT_EQ(midnight.tm_mday, 1);
    EXPECT_EQ(midnight.tm_hour, 0);
}

TEST(RegionalFormats, TimeTRoundTripsThroughLocalTime)
{
    // For each zone, the local conversion followed by its inverse must restore the exact second.
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        const std::time_t t = 1'072'879'533; // 2003-12-31 14:05:33 UTC
        EXPECT_EQ(RegionalFormats::ToTimeT(RegionalFormats::FromTimeT(t)), t) << zone;
    }
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // Only in UTC does the local day number equal NewYearsEve itself.
    EXPECT_NEAR(RegionalFormats::FromTimeT(1'072'879'533), NewYearsEve, 1e-9);
    // Two seconds of slack cover the clock ticking between the two calls.
    EXPECT_NEAR(RegionalFormats::Now(), RegionalFormats::FromTimeT(std::time(nullptr)), 2.0 / 86400);
    ::unsetenv("TZ");
    ::tzset();
}
