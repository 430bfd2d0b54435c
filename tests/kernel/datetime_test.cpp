/*
 * Checks the functions of kernel/datetime.h: conversion between calendar records and seconds
 * counted from 1904, local time and daylight saving, parsing, relative days, text formatting, the
 * first weekday and the tick counters. Guard objects change the time zone, the environment or the
 * time locale for one scope, while small helpers build, compare and print records. Many tests walk
 * a table of inputs and expected results and print the failing record. The settings the guards
 * change belong to the whole process, so tests that use them must not run at the same time in one
 * process.
 */
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <optional>
#include <string>
#include <thread>

#include "kernel/datetime.h"
#include "platform/ticks.h"

namespace {

/* Sets an environment variable for the life of a scope. */
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : name_(name)
    {
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid once the variable changes.
        if (const char *old = std::getenv(name))
            saved_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        // An empty optional means the variable did not exist at all. It is then removed, since
        // setting it to an empty string would leave a different environment behind.
        if (saved_)
            setenv(name_.c_str(), saved_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> saved_;
};

/* Puts the process in a time zone for the life of a scope. */
class ScopedZone {
public:
    // The member env_ is constructed before this body runs, so TZ already holds the new zone when
    // tzset reads it. Without tzset, localtime_r is allowed to go on using the previous zone.
    explicit ScopedZone(const char *zone) : env_("TZ", zone) { tzset(); }
    ~ScopedZone() { tzset(); }

private:
    ScopedEnv env_;
};

/* Sets the process's time locale; false when it is not installed. */
class ScopedTimeLocale {
public:
    // A null name only asks for the current locale. The answer is copied into a string because a
    // later setlocale call may overwrite the buffer it points to.
    explicit ScopedTimeLocale(const char *name) : saved_(std::setlocale(LC_TIME, nullptr))
    {
        // A failed setlocale returns null and leaves the locale as it was, so a test that expects
        // translated text has to ask available() first.
        available_ = std::setlocale(LC_TIME, name) != nullptr;
    }
    ~ScopedTimeLocale() { std::setlocale(LC_TIME, saved_.c_str()); }
    bool available() const { return available_; }

private:
    std::string saved_;
    bool available_ = false;
};

bool localeInstalled(const char *name)
{
    // Building a separate locale object tells whether the name is installed without touching the
    // locale of the process. A successful object has to be released again with freelocale.
    locale_t locale = newlocale(LC_TIME_MASK, name, static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0))
        return false;
    freelocale(locale);
    return true;
}

bool sameFields(const t_datetime &a, const t_datetime &b)
{
    // This compares raw bytes, so it covers every field at once, milliseconds included. It depends
    // on the record having no padding, whose bytes could differ between equal dates.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string describe(const t_datetime &d)
{
    // Numbers are not padded: 9 March 2014 at 17:05 reads as 2014-3-9 17:5:0.0. The text serves
    // failure messages only.
    return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day) + " " +
           std::to_string(d.hour) + ":" + std::to_string(d.minute) + ":" + std::to_string(d.second) + "." +
           std::to_string(d.millisecond);
}

t_datetime utcRecordOf(std::time_t instant)
{
    // gmtime_r ignores the zone set by ScopedZone, so the record is in UTC whatever the test has
    // chosen. tm counts years from 1900 and months from 0, hence the two additions: instant 0
    // gives 1970, month 1, day 1.
    std::tm utc{};
    gmtime_r(&instant, &utc);
    return {static_cast<std::uint32_t>(utc.tm_year + 1900), static_cast<std::uint32_t>(utc.tm_mon + 1),
            static_cast<std::uint32_t>(utc.tm_mday),        static_cast<std::uint32_t>(utc.tm_hour),
            static_cast<std::uint32_t>(utc.tm_min),         static_cast<std::uint32_t>(utc.tm_sec),
            0};
}

t_datetime dayOf(std::uint32_t year, std::uint32_t month, std::uint32_t day)
{
    return {year, month, day, 0, 0, 0, 0};
}

std::string formatted(const t_datetime &date, long flags, long size = 64)
{
    // The buffer is filled with a visible character so that a missing terminator is not hidden by
    // zeros already there. The size passed in must lie between 1 and 64: more would let the
    // formatter write past the array, and 0 leaves no terminated string to return.
    char text[64];
    std::memset(text, 'x', sizeof text);
    sysdateformat_formatdatetime(&date, flags, 0, text, size);
    return text;
}

} // namespace

TEST(DateTime, UtcRecordsMeetLocalSecondsAcrossDaylightSavingChanges)
{
    ScopedZone zone("Europe/Berlin");
    struct Case {
        t_datetime utc;
        t_datetime local;
        std::int64_t localSeconds;
    };
    // In March the local clock jumps from 01:59:59 to 03:00:00, so one second of UTC adds 3601
    // local seconds. In October it falls back from 02:59:59 to 02:00:00 and the count drops by
    // 3599. The July row also shows that the adjustment clears the milliseconds, 500 becoming 0.
    const Case cases[] = {
        {{2021, 3, 28, 0, 59, 59, 0}, {2021, 3, 28, 1, 59, 59, 0}, 3699741599},
        {{2021, 3, 28, 1, 0, 0, 0}, {2021, 3, 28, 3, 0, 0, 0}, 3699745200},
        {{2021, 10, 31, 0, 59, 59, 0}, {2021, 10, 31, 2, 59, 59, 0}, 3718493999},
        {{2021, 10, 31, 1, 0, 0, 0}, {2021, 10, 31, 2, 0, 0, 0}, 3718490400},
        {{2021, 7, 1, 12, 0, 0, 500}, {2021, 7, 1, 14, 0, 0, 0}, 3707992800},
        {{2021, 12, 31, 23, 30, 0, 0}, {2022, 1, 1, 0, 30, 0, 0}, 3723841800},
    };
    for (const Case &c : cases) {
        t_datetime adjusted = c.utc;
        sysdateformat_adjustfortimezone(&adjusted);
        EXPECT_TRUE(sameFields(adjusted, c.local)) << describe(c.utc) << " became " << describe(adjusted);
        EXPECT_EQ(systime_datetoseconds(&c.local), c.localSeconds) << describe(c.local);
        t_datetime back{};
        // The way back needs no zone knowledge, because these seconds already count local calendar
        // time.
        systime_secondstodate(c.localSeconds, &back);
        EXPECT_TRUE(sameFields(back, c.local)) << c.localSeconds << " became " << describe(back);
    }
}

TEST(DateTime, DateToSecondsCountsCalendarSecondsFrom1904)
{
    struct Case {
        t_datetime date;
        std::int64_t seconds;
        bool normalised;
    };
    // The rows marked false hold fields outside their usual range, or milliseconds, so they cannot
    // come back unchanged. Month 13 of 2014 is January 2015, day 0 of February is 31 January,
    // month 0 of 2015 is December 2014, and hour 24 is the next midnight. The two rows of 1900 lie
    // 86400 seconds apart, as that year has no 29 February.
    const Case cases[] = {
        {{1904, 1, 1, 0, 0, 0, 0}, 0, true},
        {{1970, 1, 1, 0, 0, 0, 0}, 2082844800, true},
        {{2000, 2, 29, 12, 34, 56, 0}, 3034672496, true},
        {{1904, 2, 29, 0, 0, 0, 0}, 5097600, true},
        {{1900, 2, 28, 0, 0, 0, 0}, -121132800, true},
        {{1900, 3, 1, 0, 0, 0, 0}, -121046400, true},
        {{1903, 12, 31, 23, 59, 59, 0}, -1, true},
        {{2015, 1, 31, 0, 0, 0, 999}, 3505507200, false},
        {{2014, 13, 31, 0, 0, 0, 0}, 3505507200, false},
        {{2015, 2, 0, 0, 0, 0, 0}, 3505507200, false},
        {{2015, 0, 31, 0, 0, 0, 0}, 3502828800, false},
        {{2015, 1, 30, 24, 0, 0, 0}, 3505507200, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(systime_datetoseconds(&c.date), c.seconds) << describe(c.date);
        if (c.normalised) {
            t_datetime back{};
            systime_secondstodate(c.seconds, &back);
            EXPECT_TRUE(sameFields(back, c.date)) << c.seconds << " became " << describe(back);
        }
    }
    // A null date gives 0, the same number as midnight on 1 January 1904, so a caller cannot tell
    // the two apart by the result.
    EXPECT_EQ(systime_datetoseconds(nullptr), 0);
}

TEST(DateTime, SecondsBeyondTheRecordAreClampedToItsFirstOrLastSecond)
{
    // The limits follow from the unsigned 32-bit year: nothing before year 0 and nothing after the
    // last second of year 4294967295 can be stored. One second past either end must give the end
    // itself and not wrap round.
    const t_datetime first{0, 1, 1, 0, 0, 0, 0};
    const t_datetime last{UINT32_MAX, 12, 31, 23, 59, 59, 0};
    struct Case {
        std::int64_t seconds;
        t_datetime date;
    } cases[] = {
        {INT64_MIN, first},
        {INT64_MIN + 1, first},
        {systime_datetoseconds(&first), first},
        {systime_datetoseconds(&first) - 1, first},
        {systime_datetoseconds(&last), last},
        {systime_datetoseconds(&last) + 1, last},
        {INT64_MAX, last},
    };
    for (const Case &c : cases) {
        // The record starts with a different value in each field, so a field the conversion fails
        // to write shows up in the comparison.
        t_datetime date{1, 2, 3, 4, 5, 6, 7};
        systime_secondstodate(c.seconds, &date);
        EXPECT_TRUE(sameFields(date, c.date)) << c.seconds << " became " << describe(date);
    }
}

TEST(DateTime, SecondsBehindUtcReadsTheWinterOffset)
{
    struct Case {
        const char *zone;
        long behind;
    };
    // The sign is positive west of Greenwich: New York in winter is 5 hours behind, 5 * 3600 =
    // 18000, and Kolkata is 5.5 hours ahead, -19800. Berlin and New York give these values in
    // summer too, since daylight saving is not counted.
    const Case cases[] = {{"UTC", 0}, {"Europe/Berlin", -3600}, {"America/New_York", 18000}, {"Asia/Kolkata", -19800}};
    for (const Case &c : cases) {
        ScopedZone zone(c.zone);
        EXPECT_EQ(systime_seconds_behind_utc(), c.behind) << c.zone;
    }
}

TEST(DateTime, NowInSecondsIncludesDaylightSavingAndAgreesWithTheDate)
{
    /* Daylight saving (one hour more) from 2 January to 31 December, so that now is in
       daylight saving on almost any date while the fixed winter date is not. */
    ScopedZone zone("XST-1XDT,J2/0,J365/0");
    // Each reading lies between readings of the other clock on both sides, so that a busy
    // machine that delays the test widens the bounds instead of failing it.
    const std::int64_t secondsBefore = systime_seconds();
    t_datetime now{};
    systime_datetime(&now);
    // The days around the two changes are left out, because the fixed offset of 7200 seconds used
    // below holds only while daylight saving is on.
    if ((now.month == 1 && now.day <= 2) || (now.month == 12 && now.day == 31))
        GTEST_SKIP() << "the zone's daylight saving runs from 2 January to 31 December";

    const std::int64_t utcBefore = systime_datetime_milliseconds() / 1000;
    const std::int64_t seconds = systime_seconds();
    const std::int64_t utcAfter = systime_datetime_milliseconds() / 1000;
    EXPECT_EQ(systime_seconds_behind_utc(), -3600);
    // 2082844800 is the number of seconds from 1904 to 1970, that is 24107 days of 86400. Taking
    // off this and the two hours by which the zone is ahead in daylight saving leaves UTC seconds
    // since 1970, which can be held against the millisecond clock.
    EXPECT_GE(seconds - 2082844800 - 7200, utcBefore);
    EXPECT_LE(seconds - 2082844800 - 7200, utcAfter);
    EXPECT_GE(systime_datetoseconds(&now), secondsBefore);
    EXPECT_LE(systime_datetoseconds(&now), seconds);
}

TEST(DateTime, DatetimeIsTheLocalDateOfNow)
{
    ScopedZone zone("America/New_York");
    const std::time_t before = std::time(nullptr);
    t_datetime now{};
    systime_datetime(&now);
    const std::time_t after = std::time(nullptr);
    bool matched = false;
    /* time() reads a coarser clock than the one behind the date, so either may be a second
       apart from the other at a boundary. */
    for (std::time_t t = before - 1; t <= after + 1 && !matched; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        // Each candidate second is turned into local fields and compared whole, so a date mixed
        // from two different seconds does not match.
        matched = now.year == static_cast<std::uint32_t>(local.tm_year + 1900) &&
                  now.month == static_cast<std::uint32_t>(local.tm_mon + 1) &&
                  now.day == static_cast<std::uint32_t>(local.tm_mday) &&
                  now.hour == static_cast<std::uint32_t>(local.tm_hour) &&
                  now.minute == static_cast<std::uint32_t>(local.tm_min) &&
                  now.second == static_cast<std::uint32_t>(local.tm_sec);
    }
    EXPECT_TRUE(matched) << describe(now);
    EXPECT_LT(now.millisecond, 1000u);
}

TEST(DateTime, ToolkitTimeGivesItsLocalFieldsWithOneBasedMonth)
{
    ScopedZone zone("Europe/Berlin");
    t_datetime date{};
    // juce::Time counts months from 0, so 2 is March and has to arrive as 3. The last argument
    // tells whether the fields are local: the second call passes 10:00 in UTC, which is 12:00 in
    // Berlin in July.
    systime_jucetime_to_datetime(juce::Time(2014, 2, 9, 17, 5, 0, 250, true), &date);
    EXPECT_TRUE(sameFields(date, t_datetime{2014, 3, 9, 17, 5, 0, 250})) << describe(date);
    systime_jucetime_to_datetime(juce::Time(2014, 6, 1, 10, 0, 0, 0, false), &date);
    EXPECT_TRUE(sameFields(date, t_datetime{2014, 7, 1, 12, 0, 0, 0})) << describe(date);
}

TEST(DateTime, TimeStampParsesSixNumbers)
{
    // The milliseconds start at 999 to show that a successful parse sets them to 0, although the
    // text has no such number.
    t_datetime date{1, 1, 1, 1, 1, 1, 999};
    EXPECT_EQ(sysdateformat_strftimetodatetime("2014-3-9 17:5:0", &date), 0);
    EXPECT_TRUE(sameFields(date, t_datetime{2014, 3, 9, 17, 5, 0, 0})) << describe(date);
    EXPECT_EQ(sysdateformat_strftimetodatetime(" 2014-03-09  17:05:00 trailing", &date), 0);
    EXPECT_TRUE(sameFields(date, t_datetime{2014, 3, 9, 17, 5, 0, 0})) << describe(date);
}

TEST(DateTime, TimeStampWithoutSixFittingNumbersLeavesTheRecord)
{
    // In order: a number too few, the wrong separators, a number too large for its field, a
    // doubled minus sign, a blank before the separator, nothing, and a word. Each must fail before
    // anything is stored, so the prefilled record has to survive whole.
    const char *texts[] = {"2014-3-9 17:5", "2014/3/9 17:5:0", "2014-3-9 17:5:99999999999",
                           "2014--3-9 17:5:0", "2014 -3-9 17:5:0", "", "today"};
    for (const char *text : texts) {
        t_datetime date{1, 2, 3, 4, 5, 6, 7};
        EXPECT_EQ(sysdateformat_strftimetodatetime(text, &date), -1) << text;
        EXPECT_TRUE(sameFields(date, t_datetime{1, 2, 3, 4, 5, 6, 7})) << text;
    }
    t_datetime date{};
    // A null argument gives -2, apart from the -1 for unreadable text.
    EXPECT_EQ(sysdateformat_strftimetodatetime(nullptr, &date), -2);
    EXPECT_EQ(sysdateformat_strftimetodatetime("2014-3-9 17:5:0", nullptr), -2);
}

TEST(DateTime, RelativeDayComparesCalendarDays)
{
    struct Case {
        t_datetime date;
        t_datetime today;
        long expected;
    };
    // The result is 1 for the same day, -1 for the day before and 0 for anything else, tomorrow
    // included. The end of February tests the leap rule: 28 February is the day before 1 March in
    // 2015 and 1900, but not in 2016 or 2000.
    const Case cases[] = {
        {dayOf(2014, 3, 9), dayOf(2014, 3, 9), 1},
        {dayOf(2014, 3, 8), dayOf(2014, 3, 9), -1},
        {dayOf(2014, 3, 7), dayOf(2014, 3, 9), 0},
        {dayOf(2014, 3, 10), dayOf(2014, 3, 9), 0},
        {dayOf(2013, 3, 9), dayOf(2014, 3, 9), 0},
        {dayOf(2013, 12, 31), dayOf(2014, 1, 1), -1},
        {dayOf(2013, 12, 31), dayOf(2015, 1, 1), 0},
        {dayOf(2014, 4, 30), dayOf(2014, 5, 1), -1},
        {dayOf(2014, 3, 30), dayOf(2014, 4, 1), 0},
        {dayOf(2014, 3, 31), dayOf(2014, 4, 1), -1},
        {dayOf(2016, 2, 28), dayOf(2016, 3, 1), 0},
        {dayOf(2016, 2, 29), dayOf(2016, 3, 1), -1},
        {dayOf(2015, 2, 28), dayOf(2015, 3, 1), -1},
        {dayOf(1900, 2, 28), dayOf(1900, 3, 1), -1},
        {dayOf(2000, 2, 28), dayOf(2000, 3, 1), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zov::relativeDay(c.date, c.today), c.expected) << describe(c.date) << " on " << describe(c.today);
}

TEST(DateTime, RelativeReadsTheRecordAsUtcAgainstTodayLocal)
{
    // Tokyo is 9 hours ahead without daylight saving, so steps of 86400 seconds are whole local
    // days. At 20:00 UTC it is already 05:00 on the next day there, and a record read as local
    // time would then count as yesterday.
    ScopedZone zone("Asia/Tokyo");
    const std::time_t now = std::time(nullptr);
    const t_datetime today = utcRecordOf(now);
    const t_datetime yesterday = utcRecordOf(now - 86400);
    const t_datetime twoDaysAgo = utcRecordOf(now - 2 * 86400);
    const t_datetime tomorrow = utcRecordOf(now + 86400);
    EXPECT_EQ(sysdateformat_relative(&today), 1);
    EXPECT_EQ(sysdateformat_relative(&yesterday), -1);
    EXPECT_EQ(sysdateformat_relative(&twoDaysAgo), 0);
    EXPECT_EQ(sysdateformat_relative(&tomorrow), 0);
    EXPECT_EQ(sysdateformat_relative(nullptr), 0);
}

TEST(DateTime, FormatsMediumDateAndShortTime)
{
    ScopedZone zone("UTC");
    ScopedTimeLocale locale("C");
    const t_datetime date{2014, 3, 9, 17, 5, 0, 0};
    EXPECT_EQ(formatted(date, 0), "9 Mar 2014 17:05");
    EXPECT_EQ(formatted(date, SYSDATEFORMAT_RELATIVE), "9 Mar 2014 17:05");
    // 1500 milliseconds on top of 23:59:59 carry through every field into the new year.
    EXPECT_EQ(formatted(t_datetime{2014, 12, 31, 23, 59, 59, 1500}, 0), "1 Jan 2015 00:00");
}

TEST(DateTime, FormatsRecentDatesAsTodayAndYesterdayWithTheRelativeFlag)
{
    ScopedZone zone("UTC");
    ScopedTimeLocale locale("C");
    const std::time_t now = std::time(nullptr);
    const t_datetime today = utcRecordOf(now);
    const t_datetime yesterday = utcRecordOf(now - 86400);
    char time[16];
    // The expected time is taken from the same record that is formatted, so a minute that passes
    // during the test does no harm.
    std::snprintf(time, sizeof time, "%02u:%02u", today.hour, today.minute);
    EXPECT_EQ(formatted(today, SYSDATEFORMAT_RELATIVE), std::string("Today ") + time);
    std::snprintf(time, sizeof time, "%02u:%02u", yesterday.hour, yesterday.minute);
    EXPECT_EQ(formatted(yesterday, SYSDATEFORMAT_RELATIVE), std::string("Yesterday ") + time);
    EXPECT_EQ(formatted(today, 0).rfind("Today", 0), std::string::npos);
}

TEST(DateTime, FormattedTextIsBoundedBySize)
{
    ScopedTimeLocale locale("C");
    const t_datetime date{2014, 3, 9, 17, 5, 0, 0};
    // The size includes the terminator: 5 leaves room for four characters, and 1 for the empty
    // string.
    EXPECT_EQ(formatted(date, 0, 5), "9 Ma");
    EXPECT_EQ(formatted(date, 0, 1), "");

    char text[8];
    std::memset(text, 'x', sizeof text);
    // With size 0 not even a terminator may be written, so the filler must still be there. A null
    // date with room in the buffer gives an empty string.
    sysdateformat_formatdatetime(&date, 0, 0, text, 0);
    EXPECT_EQ(text[0], 'x');
    sysdateformat_formatdatetime(nullptr, 0, 0, text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST(DateTime, FormattedTextIsUtf8WholeCharacters)
{
    const t_datetime date{2014, 3, 9, 17, 5, 0, 0};
    int tried = 0;
    // The second locale delivers the month name in Latin-1, where the umlaut is one byte, and the
    // result must still be UTF-8, where it takes two. Size 5 leaves four bytes, which would cut
    // the umlaut in half, so it is dropped whole; size 6 holds it.
    for (const char *name : {"de_DE.UTF-8", "de_DE.ISO-8859-1"}) {
        ScopedTimeLocale locale(name);
        if (!locale.available())
            continue;
        ++tried;
        EXPECT_EQ(formatted(date, 0), "9 M\xC3\xA4r 2014 17:05") << name;
        EXPECT_EQ(formatted(date, 0, 5), "9 M") << name;
        EXPECT_EQ(formatted(date, 0, 6), "9 M\xC3\xA4") << name;
    }
    if (tried == 0)
        GTEST_SKIP() << "no German locale installed";
}

TEST(DateTime, FirstWeekdayFollowsTheUserLocale)
{
    struct Case {
        const char *locale;
        long first;
    };
    // Days count from Sunday as 1, so Monday is 2 and Saturday 7. The made-up name must fall back
    // to 1, which is why it is exempt from the check that skips locales not installed.
    const Case cases[] = {{"C", 1}, {"en_US.UTF-8", 1}, {"de_DE.UTF-8", 2}, {"ar_EG.UTF-8", 7}, {"xx_NOWHERE", 1}};
    for (const Case &c : cases) {
        if (std::strcmp(c.locale, "xx_NOWHERE") != 0 && !localeInstalled(c.locale))
            continue;
        // LC_ALL takes precedence over LC_TIME and LANG, so the outcome does not depend on the
        // environment the tests were started in.
        ScopedEnv all("LC_ALL", c.locale);
        EXPECT_EQ(sysdateformat_getfirstweekday(), c.first) << c.locale;
        EXPECT_EQ(cocoa_utils_getfirstweekday(), c.first) << c.locale;
    }
}

TEST(DateTime, TicksAdvanceSixtyPerSecond)
{
    // The counters are read between two clock readings on each side, so a busy machine that
    // delays the test widens the bounds instead of failing it.
    using Clock = std::chrono::steady_clock;
    const auto before = Clock::now();
    const std::uint32_t systemTicks = systime_ticks();
    const std::uint32_t platformTicks = zov::platform::tickCount();
    const std::uint32_t milliseconds = systime_ms();
    const auto afterFirst = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto beforeSecond = Clock::now();
    const std::uint32_t systemTicksLater = systime_ticks();
    const std::uint32_t platformTicksLater = zov::platform::tickCount();
    const std::uint32_t millisecondsLater = systime_ms();
    const auto after = Clock::now();
    // The shortest possible interval lies between the inner clock readings and the longest between
    // the outer ones. For exactly half a second on both, 60 per second gives 28 to 32 ticks with
    // the slack of 2, which absorbs counts cut off at either end.
    const double shortest = std::chrono::duration<double>(beforeSecond - afterFirst).count();
    const double longest = std::chrono::duration<double>(after - before).count();

    auto expectRate = [&](double counted, double perSecond, double slack, const char *what) {
        EXPECT_GE(counted, shortest * perSecond - slack) << what;
        EXPECT_LE(counted, longest * perSecond + slack) << what;
    };
    // The subtraction is done in unsigned 32-bit numbers, so a counter that passes its maximum
    // during the sleep still gives the right difference.
    expectRate(systemTicksLater - systemTicks, 60, 2.0, "systime_ticks");
    expectRate(platformTicksLater - platformTicks, 60, 2.0, "tick count");
    expectRate(millisecondsLater - milliseconds, 1000, 2.0, "systime_ms");
}
