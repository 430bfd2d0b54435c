/* The application object's "setoption": named switches that other layers read through the
   kernel's option store (kernel/appservices.h). */
#ifndef ZOV_APP_ZOVOPTIONS_H
#define ZOV_APP_ZOVOPTIONS_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The first atom names the option, the second gives its integer value; anything shorter, or
   a first atom that is no symbol, is ignored. Answers 0. */
t_zov_err menu_setoption(t_object *x, t_symbol *s, long argc, t_atom *argv);

#ifdef __cplusplus
}
#endif

#endif
