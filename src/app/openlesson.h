/* The application's message "openlesson": a lesson file found by name opens for work through
   the documentation layer's lesson opener (`lesson_open`). */
#ifndef ZOV_APP_OPENLESSON_H
#define ZOV_APP_OPENLESSON_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The first atom names the file (its first 2,047 bytes), looked up on the search path with no
   type filter; another first atom, none, or a name not found does nothing. */
t_zov_err zov_openlesson(t_object *x, t_symbol *s, long argc, t_atom *argv);

#ifdef __cplusplus
}
#endif

#endif
