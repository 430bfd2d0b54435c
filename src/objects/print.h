/* print: every message it receives, posted on the console under its name, and shown in a
   popup beside its box when its "popup" attribute is on. */
#ifndef ZOV_OBJECTS_PRINT_H
#define ZOV_OBJECTS_PRINT_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void print_initclass(void);
/* The name is the first atom before any "@" attribute arguments; "print" without one. */
void *print_new(t_symbol *s, long argc, t_atom *argv);

#ifdef __cplusplus
}
#endif

#endif
