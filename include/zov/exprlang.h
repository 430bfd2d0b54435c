/* The expression language of the "expr" and "if" boxes: the two-word record that serves as token,
   compiled node and value, the expr object that owns a compiled expression, the compiler (text to
   a prefix list of nodes) and the evaluator (a walk of that list). */
#ifndef ZOV_EXPRLANG_H
#define ZOV_EXPRLANG_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void *expr_new(long argc, t_atom *argv, t_atom *types);
long expr_eval(void *x, long argc, t_atom *argv, t_atom *result);

#ifdef __cplusplus
}
#endif

#endif
