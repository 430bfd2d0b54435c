/* Calling a method with converted arguments in the declared order: integers, symbols and
   objects as pointer-sized integer arguments, floats as double arguments. Each supported mix
   of the two kinds is a fixed call shape, chosen by the signature key of the argument list. */
#ifndef ZOV_KERNEL_METHODCALL_H
#define ZOV_KERNEL_METHODCALL_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Calls f(x, value 1, ..., value argc); an unsupported mix posts
   "%s: %d: unknown argument combination" and answers 0 without calling. */
void *ob_funcall(method f, void *x, t_symbol *s, long argc, t_atom *argv);
/* The same without the object; with no arguments f gets one null argument. */
void *funcall(method f, t_symbol *s, long argc, t_atom *argv);

#ifdef __cplusplus
}
#endif

#endif
