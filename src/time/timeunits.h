/* Time units: parsing time values given in any of eight units into ticks or milliseconds,
   formatting them back, and the conversions between ticks, milliseconds, samples, note values
   and bars, beats and units. A null map reads as tempo 120, 4/4, 44,100 Hz, origin at 0. */
#ifndef ZOV_TIME_TIMEUNITS_H
#define ZOV_TIME_TIMEUNITS_H

#include "kernel/types.h"
#include "time/timemaps.h"
#include "zov/timeunits.h"

#ifdef __cplusplus
extern "C" {
#endif

long itm_validunit(t_symbol *unit);
double itm_tickstosamps(t_itm *x, double ticks);

#ifdef __cplusplus
}
#endif

#endif
