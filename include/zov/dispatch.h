/* Typed message dispatch: finding the method that answers a selector, checking and converting a
   message's atoms against the method's declared argument types and calling it; the evaluation of
   stored messages with dollar arguments; the function lookups. */
#ifndef ZOV_DISPATCH_H
#define ZOV_DISPATCH_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void *typedmess(t_object *x, t_symbol *s, short argc, t_atom *argv);
method getfn(t_object *x, t_symbol *s);
method egetfn(t_object *x, t_symbol *s);
method zgetfn(t_object *x, t_symbol *s);

void helpstring(void *x, ...);

void *nullfn(void);

#ifdef __cplusplus
}
#endif

#endif
