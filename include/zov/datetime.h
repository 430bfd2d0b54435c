/* Wall-clock time: now as seconds since 1 January 1904 in local time, conversion between such
   seconds and date records, the millisecond and tick counters, time stamps, and dates for display
   with "Today " and "Yesterday " for recent ones. */
#ifndef ZOV_DATETIME_H
#define ZOV_DATETIME_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _datetime {
    uint32_t year;
    uint32_t month; /* 1 to 12 */
    uint32_t day;   /* of the month, from 1 */
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
    uint32_t millisecond;
} t_datetime;

/* Now, in seconds since 1904 of local time (the current offset, daylight saving included). */
int64_t systime_seconds(void);

/* The date record of local seconds since 1904 (millisecond 0). A count whose year does not
   fit the record (before year 0) gives a record of zeros. */
void systime_secondstodate(int64_t seconds, t_datetime *date);
int64_t systime_datetoseconds(const t_datetime *date);

/* Now, local, with its millisecond. */
void systime_datetime(t_datetime *date);

/* Milliseconds since the system started, in 32 bits (wraps after about 49.7 days). */
uint32_t systime_ms(void);

/* The millisecond counter in sixtieths of a second. */
uint32_t systime_ticks(void);
t_zov_err sysdateformat_strftimetodatetime(const char *text, t_datetime *date);
void sysdateformat_formatdatetime(const t_datetime *date, long flags, long unused, char *text, long size);

/* Now, in milliseconds since 1970 (UTC). */
int64_t systime_datetime_milliseconds(void);

#ifdef __cplusplus
}
#endif

#endif
