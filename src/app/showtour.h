/* The application's message "showtour": a guided tour of the named tour file, played by the
   documentation layer's "tourguide" (made by class name: without that layer nothing shows). */
#ifndef ZOV_APP_SHOWTOUR_H
#define ZOV_APP_SHOWTOUR_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void zov_showtour(t_object *x, t_symbol *tour);

#ifdef __cplusplus
}
#endif

#endif
