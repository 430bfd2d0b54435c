/* Bringing the whole program up in one fixed order and taking it down in another, plus the small
   start-up routines of the application shell: the launch locale, safe mode, the plug-in option
   words. */
#ifndef ZOV_STARTUP_H
#define ZOV_STARTUP_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void plug_setoptions(t_atom_long audio, t_atom_long midi, t_atom_long extra);
t_atom_long plug_getoptions(t_atom_long *audio, t_atom_long *midi, t_atom_long *extra);
void plug_init(void);
void plug_free(void);

#ifdef __cplusplus
}
#endif

#endif
