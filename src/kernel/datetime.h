/* Wall-clock time: now as seconds since 1 January 1904 in local time, conversion between
   such seconds and date records, the millisecond and tick counters, time stamps, and dates
   for display with "Today " and "Yesterday " for recent ones.

   Local seconds count the wall clock: a date record and its seconds convert both ways by
   calendar arithmetic alone, and the local offset of an instant, daylight saving included,
   enters only where an instant becomes local time (now, and a UTC record adjusted to the
   time zone). Calendars are proleptic Gregorian throughout. */
#ifndef ZOV_KERNEL_DATETIME_H
#define ZOV_KERNEL_DATETIME_H

#include <stdint.h>

#include "kernel/types.h"
#include "zov/datetime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Flag of sysdateformat_formatdatetime: for a date of today or yesterday, write "Today " or
   "Yesterday " and the time instead of the date and the time. */
enum { SYSDATEFORMAT_RELATIVE = 0x10 };

/* How many seconds local standard time lies behind UTC (positive west of Greenwich), read
   from a fixed winter date, January 2012. */
long systime_seconds_behind_utc(void);

/* The local seconds since 1904 of a date record; fields past their range carry over
   (month 13 is January of the next year, day 0 the last day of the month before). The
   millisecond is not counted. Answers 0 for a null record. */

/* Reads a time stamp "year-month-day hour:minute:second" (each a decimal number, as printed
   with "%d-%d-%d %d:%d:%d") into the record, millisecond 0. Answers 0, -1 when the text does
   not hold all six numbers or a number does not fit its field (the record is then left as
   it was), -2 for a null argument. */

/* Writes the record, read as local time, for display in the current C locale's month names,
   as UTF-8 into text, at most size bytes with the terminating zero, never cutting a
   character. Date and time read "9 Mar 2014 17:05" (patterns "%-d %b %Y" and "%H:%M").
   With SYSDATEFORMAT_RELATIVE and a record of today or yesterday (sysdateformat_relative),
   the text is "Today 17:05" or "Yesterday 17:05". The third argument is not used. */

/* 1 when the record, read as UTC, falls on today's local date, -1 on yesterday's, else 0. */
long sysdateformat_relative(const t_datetime *date);

/* Reads the record as UTC and replaces it by the same moment in local time (the second
   truncated, millisecond 0). */
void sysdateformat_adjustfortimezone(t_datetime *date);

/* The first day of the week of the user's locale: 1 Sunday, 2 Monday, ... 7 Saturday. */
long sysdateformat_getfirstweekday(void);
long cocoa_utils_getfirstweekday(void);

#ifdef __cplusplus
}

namespace juce {
class Time;
}

/* The local fields of a toolkit time, with its millisecond. */
void systime_jucetime_to_datetime(const juce::Time &time, t_datetime *date);

namespace zov {

/* 1 when two local dates fall on the same day, -1 when the first is the day before the
   second (today), else 0. Only year, month and day are read. */
long relativeDay(const t_datetime &date, const t_datetime &today);

} // namespace zov
#endif

#endif
