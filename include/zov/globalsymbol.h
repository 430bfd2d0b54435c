/* Global symbol bindings: objects of one class publish a named thing, and other objects find it
   by name, hear when it is bound or unbound, and hold it by reference. */
#ifndef ZOV_GLOBALSYMBOL_H
#define ZOV_GLOBALSYMBOL_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void *globalsymbol_reference(t_object *x, const char *name, const char *classname);
void globalsymbol_dereference(t_object *x, const char *name, const char *classname);
t_zov_err globalsymbol_bind(t_object *x, const char *name);
void globalsymbol_unbind(t_object *x, const char *name);
void globalsymbol_notify(t_object *x, const char *name, t_symbol *msg, void *data);

#ifdef __cplusplus
}
#endif

#endif
