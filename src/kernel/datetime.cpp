/*
 * Turns clock readings, second counts from 1904, date records and time stamp text into one
 * another. Records and counts meet in a day number relative to 1970: recordDays and recordSeconds
 * lead to it, accepting fields out of range, and civilFromDays leads back to normalised fields.
 * The local offset comes from localtime_r through localTimeOf, for the current second count and
 * for records read as UTC. Formatting first normalises the record by a round trip through seconds,
 * then lets the C library name the month.
 */
#include "kernel/datetime.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "platform/locale.h"

namespace {

constexpr std::int64_t secondsPerDay = 86400;
constexpr std::int64_t secondsFrom1904To1970 = 2082844800;

// Rounds down instead of towards zero, so times before an epoch fall in the right day: -1 divided
// by 86400 gives day -1, where plain division gives 0.
constexpr std::int64_t floorDivide(std::int64_t a, std::int64_t b)
{
    const std::int64_t quotient = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? quotient - 1 : quotient;
}

/* Days since 1 January 1970 of a Gregorian date, month 1 to 12 (after Howard Hinnant's
   days_from_civil). Exact over the whole range of the record's fields, which the C
   library's struct tm, with int fields, cannot hold. */
constexpr std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day)
{
    // Years run from March here, which puts the leap day last. 1 January 1970 counts as year 1969,
    // day of year 306; era 4 and year of era 369 give day 135080 of the era, and 4 * 146097 +
    // 135080 - 719468 is 0.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = floorDivide(year, 400);
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    std::int64_t year;
    std::int64_t month;
    std::int64_t day;
};

CivilDate civilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = floorDivide(days, 146097);
    const std::int64_t dayOfEra = days - era * 146097;
    // The corrections take out leap days before the division by 365. On the last day of an era,
    // 146096, they give 146096 - 100 + 4 - 1 = 145999, hence year 399; without the last term it
    // would be 400.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month 0 is March. Day of year 306 gives (1530 + 2) / 153 = 10, which is January, so the year
    // is raised by one on return.
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const std::int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

/* Days since 1970 of the record's date; a month past 12 (or 0) carries into the year and the
   day counts on from the first of the month, so out-of-range fields carry over. */
std::int64_t recordDays(const t_datetime &date)
{
    // Widened before subtracting, so month 0 becomes index -1 rather than a huge unsigned number;
    // it then carries -1 year and lands on month 12.
    const std::int64_t monthIndex = static_cast<std::int64_t>(date.month) - 1;
    const std::int64_t yearCarry = floorDivide(monthIndex, 12);
    const std::int64_t month = monthIndex - yearCarry * 12 + 1;
    return daysFromCivil(static_cast<std::int64_t>(date.year) + yearCarry, month, 1) +
           static_cast<std::int64_t>(date.day) - 1;
}

/* The record's fields as a calendar count of seconds since 1970, by arithmetic alone. */
std::int64_t recordSeconds(const t_datetime &date)
{
    // Fields are widened before multiplying, since a large hour times 3600 would wrap in 32 bits.
    return recordDays(date) * secondsPerDay + static_cast<std::int64_t>(date.hour) * 3600 +
           static_cast<std::int64_t>(date.minute) * 60 + static_cast<std::int64_t>(date.second);
}

/* 1 January 1904 in days since 1970 (negative). */
constexpr std::int64_t epoch1904InDays = daysFromCivil(1904, 1, 1);
static_assert(epoch1904InDays * secondsPerDay == -secondsFrom1904To1970);

/* The seconds of the first and the last second a record can hold: year 0 to the year
   UINT32_MAX. */
constexpr std::int64_t firstRecordSecond = (daysFromCivil(0, 1, 1) - epoch1904InDays) * secondsPerDay;
constexpr std::int64_t lastRecordSecond =
    (daysFromCivil(UINT32_MAX, 12, 31) - epoch1904InDays) * secondsPerDay + secondsPerDay - 1;

/* Seconds outside what a record can hold (a project file can give any 64-bit count) are
   clamped to its first or last second, which also keeps the day arithmetic from overflowing. */
t_datetime recordFromSeconds1904(std::int64_t seconds)
{
    seconds = std::clamp(seconds, firstRecordSecond, lastRecordSecond);
    const std::int64_t days = floorDivide(seconds, secondsPerDay);
    const std::int64_t secondOfDay = seconds - days * secondsPerDay;
    const CivilDate civil = civilFromDays(days + epoch1904InDays);
    t_datetime date{};
    date.year = static_cast<std::uint32_t>(civil.year);
    date.month = static_cast<std::uint32_t>(civil.month);
    date.day = static_cast<std::uint32_t>(civil.day);
    date.hour = static_cast<std::uint32_t>(secondOfDay / 3600);
    date.minute = static_cast<std::uint32_t>(secondOfDay / 60 % 60);
    date.second = static_cast<std::uint32_t>(secondOfDay % 60);
    return date;
}

bool localTimeOf(std::int64_t secondsSince1970, std::tm &local)
{
    const std::time_t instant = static_cast<std::time_t>(secondsSince1970);
    return localtime_r(&instant, &local) != nullptr;
}

bool recordFromTm(const std::tm &fields, t_datetime &date)
{
    const std::int64_t year = static_cast<std::int64_t>(fields.tm_year) + 1900;
    if (year < 0)
        return false;
    date.year = static_cast<std::uint32_t>(year);
    date.month = static_cast<std::uint32_t>(fields.tm_mon + 1);
    date.day = static_cast<std::uint32_t>(fields.tm_mday);
    date.hour = static_cast<std::uint32_t>(fields.tm_hour);
    date.minute = static_cast<std::uint32_t>(fields.tm_min);
    date.second = static_cast<std::uint32_t>(fields.tm_sec);
    date.millisecond = 0;
    return true;
}

/* A normalised record as the C library's fields; false when the year does not fit them. */
bool tmFromRecord(const t_datetime &date, std::tm &fields)
{
    if (date.year > static_cast<std::uint32_t>(INT_MAX))
        return false;
    fields = std::tm{};
    fields.tm_year = static_cast<int>(date.year) - 1900;
    fields.tm_mon = static_cast<int>(date.month) - 1;
    fields.tm_mday = static_cast<int>(date.day);
    fields.tm_hour = static_cast<int>(date.hour);
    fields.tm_min = static_cast<int>(date.minute);
    fields.tm_sec = static_cast<int>(date.second);
    // Negative means unknown: a record does not say whether daylight saving applied.
    fields.tm_isdst = -1;
    return true;
}

/* Skips blanks, then reads an unsigned decimal number that fits a field of the record. */
bool readNumber(const char *&p, const char *end, std::uint32_t &value)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v'))
        ++p;
    // For an unsigned type from_chars accepts no sign, and it fails on 4294967296, which is past
    // 32 bits. On failure value keeps what it held.
    const auto [next, error] = std::from_chars(p, end, value);
    if (error != std::errc())
        return false;
    p = next;
    return true;
}

bool readLiteral(const char *&p, const char *end, char expected)
{
    if (p == end || *p != expected)
        return false;
    ++p;
    return true;
}

} // namespace

long systime_seconds_behind_utc(void)
{
    // JUCE counts months from 0. Five hours west of Greenwich, local midnight comes at 05:00 UTC,
    // so the difference is 18000 seconds.
    const juce::Time asLocal(2012, 0, 1, 0, 0, 0, 0, true);
    const juce::Time asUtc(2012, 0, 1, 0, 0, 0, 0, false);
    return static_cast<long>((asLocal.toMilliseconds() - asUtc.toMilliseconds()) / 1000);
}

int64_t systime_seconds(void)
{
    const std::int64_t now = juce::Time::currentTimeMillis() / 1000;
    std::tm local{};
    // tm_gmtoff is the offset east of UTC in force at this instant, so daylight saving counts; if
    // the conversion fails, the result is in UTC.
    const std::int64_t offset = localTimeOf(now, local) ? local.tm_gmtoff : 0;
    return now + secondsFrom1904To1970 + offset;
}

void systime_secondstodate(int64_t seconds, t_datetime *date)
{
    if (!date)
        return;
    *date = recordFromSeconds1904(seconds);
}

int64_t systime_datetoseconds(const t_datetime *date)
{
    if (!date)
        return 0;
    return recordSeconds(*date) + secondsFrom1904To1970;
}

void systime_jucetime_to_datetime(const juce::Time &time, t_datetime *date)
{
    if (!date)
        return;
    const int year = time.getYear();
    if (year < 0) {
        *date = t_datetime{};
        return;
    }
    date->year = static_cast<std::uint32_t>(year);
    date->month = static_cast<std::uint32_t>(time.getMonth() + 1);
    date->day = static_cast<std::uint32_t>(time.getDayOfMonth());
    date->hour = static_cast<std::uint32_t>(time.getHours());
    date->minute = static_cast<std::uint32_t>(time.getMinutes());
    date->second = static_cast<std::uint32_t>(time.getSeconds());
    date->millisecond = static_cast<std::uint32_t>(time.getMilliseconds());
}

void systime_datetime(t_datetime *date)
{
    systime_jucetime_to_datetime(juce::Time::getCurrentTime(), date);
}

// Counts from 1970 in UTC, unlike systime_seconds, which counts local time from 1904.
int64_t systime_datetime_milliseconds(void)
{
    return juce::Time::currentTimeMillis();
}

// The counter wraps after 2^32 milliseconds, about 49.7 days; subtracting two readings as unsigned
// values still gives the interval across one wrap.
uint32_t systime_ms(void)
{
    return juce::Time::getMillisecondCounter();
}

// Sixty ticks a second: 1000 ms gives 60. Ticks start again from 0 when the millisecond counter
// wraps, long before they would fill 32 bits.
uint32_t systime_ticks(void)
{
    return static_cast<std::uint32_t>(systime_ms() * 0.06);
}

t_zov_err sysdateformat_strftimetodatetime(const char *text, t_datetime *date)
{
    if (!text || !date)
        return ZOV_ERR_INVALID_PTR;
    const char *p = text;
    const char *end = text + std::strlen(text);
    t_datetime read{};
    // Reading stops at the first part that fails. Blanks may stand before a number but not before
    // a separator, and calendar ranges are not checked: month 13 is stored as it is and carries
    // over when converted.
    const bool complete = readNumber(p, end, read.year) && readLiteral(p, end, '-') &&
                          readNumber(p, end, read.month) && readLiteral(p, end, '-') &&
                          readNumber(p, end, read.day) && readNumber(p, end, read.hour) &&
                          readLiteral(p, end, ':') && readNumber(p, end, read.minute) &&
                          readLiteral(p, end, ':') && readNumber(p, end, read.second);
    if (!complete)
        return ZOV_ERR_GENERIC;
    *date = read;
    return ZOV_ERR_NONE;
}

void sysdateformat_adjustfortimezone(t_datetime *date)
{
    if (!date)
        return;
    std::tm local{};
    t_datetime adjusted{};
    // recordSeconds taken on UTC fields is the instant since 1970 that localtime_r expects. If
    // either step fails, the record stays as it was.
    if (localTimeOf(recordSeconds(*date), local) && recordFromTm(local, adjusted))
        *date = adjusted;
}

long sysdateformat_relative(const t_datetime *date)
{
    if (!date)
        return 0;
    t_datetime local = *date;
    sysdateformat_adjustfortimezone(&local);
    t_datetime today{};
    systime_datetime(&today);
    return zov::relativeDay(local, today);
}

void sysdateformat_formatdatetime(const t_datetime *date, long flags, long, char *text, long size)
{
    if (!text || size <= 0)
        return;
    text[0] = '\0';
    if (!date)
        return;
    const long relative = (flags & SYSDATEFORMAT_RELATIVE) ? sysdateformat_relative(date) : 0;
    // The round trip brings fields into the ranges struct tm expects: minute 75 becomes minute 15
    // of the next hour, and 1500 milliseconds add one second.
    const t_datetime shown = recordFromSeconds1904(systime_datetoseconds(date) + date->millisecond / 1000);
    std::tm fields{};
    if (!tmFromRecord(shown, fields))
        return;
    /* Wide output, so that month names come out whole whatever the locale's own encoding. */
    wchar_t formatted[128];
    const wchar_t *pattern = relative != 0 ? L"%H:%M" : L"%-d %b %Y %H:%M";
    // wcsftime answers 0 when the result does not fit, and the buffer's content is then
    // unspecified, so text stays empty.
    if (std::wcsftime(formatted, sizeof formatted / sizeof formatted[0], pattern, &fields) == 0)
        return;
    juce::String result(formatted);
    if (relative == 1)
        result = "Today " + result;
    else if (relative == -1)
        result = "Yesterday " + result;
    result.copyToUTF8(text, static_cast<size_t>(size));
}

long cocoa_utils_getfirstweekday(void)
{
    return zov::platform::firstWeekday();
}

long sysdateformat_getfirstweekday(void)
{
    return cocoa_utils_getfirstweekday();
}

namespace zov {

long relativeDay(const t_datetime &date, const t_datetime &today)
{
    // Day numbers need no special case for month and year ends: 31 December and the following 1
    // January differ by 1. Dates after today give a negative difference and answer 0.
    const std::int64_t daysBefore = recordDays(today) - recordDays(date);
    if (daysBefore == 0)
        return 1;
    if (daysBefore == 1)
        return -1;
    return 0;
}

} // namespace zov
