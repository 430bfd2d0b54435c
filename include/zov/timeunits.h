/* Time units: parsing time values given in any of eight units into ticks or milliseconds,
   formatting them back, and the conversions between ticks, milliseconds, samples, note values and
   bars, beats and units. */
#ifndef ZOV_TIMEUNITS_H
#define ZOV_TIMEUNITS_H

#include "zov/timemaps.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    TIME_FLAGS_LOCATION = 0x1,
    TIME_FLAGS_TICKSONLY = 0x2,
    TIME_FLAGS_FIXEDONLY = 0x4,
    TIME_FLAGS_NOUNITS = 0x1000,
    TIME_FLAGS_POSITIVE = 0x4000
};

long itm_isunitfixed(t_symbol *unit);
t_zov_err itm_parse(t_itm *x, long ac, t_atom *av, long flags, double *ticks, double *fixed, t_symbol **unit,
                    t_atom_long *bbu, char *bbuflag);
void itm_format(t_itm *x, long flags, t_symbol *unit, long *ac, t_atom **av, double ms, double ticks);
double itm_tickstoms(t_itm *x, double ticks);
double itm_mstoticks(t_itm *x, double ms);
double itm_sampstoms(t_itm *x, double samples);
double itm_mstosamps(t_itm *x, double ms);
void itm_tickstobarbeatunits(t_itm *x, t_atom_long *bars, t_atom_long *beats, double *units, char position,
                             double ticks);
void itm_barbeatunitstoticks(t_itm *x, t_atom_long bars, t_atom_long beats, double *ticks, char position,
                             double units);

void itm_tickstobarbeatunits_timesig(long num, long den, t_atom_long *bars, t_atom_long *beats, double *units,
                                     char onebased, double ticks);
void itm_barbeatunitstoticks_timesig(long num, long den, t_atom_long bars, t_atom_long beats, double *ticks,
                                     char onebased, double units);
double itm_nextunit(t_itm *x, double unit);
double itm_nextbeat(t_itm *x);

#ifdef __cplusplus
}
#endif

#endif
