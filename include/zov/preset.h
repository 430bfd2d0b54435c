/* The preset box: numbered slots, each a list of messages that put other objects of its patcher
   back into a stored state, replayed on recall, saved with the box or in a preset file, or handed
   to an attached storage object. */
#ifndef ZOV_PRESET_H
#define ZOV_PRESET_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void preset_store(const char *fmt, ...);
void preset_int(t_object *x, t_atom_long n);
void preset_set(t_object *x, t_atom_long n);

#ifdef __cplusplus
}
#endif

#endif
