/* What loading needs of the window and editor layers, headless until those layers exist: a
   "jwind" class in "nobox" without windows, untitled names, and a text editor that names the file
   on the console instead of showing it. */
#ifndef ZOV_UISTANDINS_H
#define ZOV_UISTANDINS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

long jwind_getcount(void);
t_object *jwind_getat(long index);

/* "Untitled1", "Untitled2", ...: the counter's name, then the counter steps on; it never goes
   back, so a closed window's name is never reused. */
t_symbol *jwind_nextuntitled(void);

#ifdef __cplusplus
}
#endif

#endif
