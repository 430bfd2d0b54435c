/* Global symbol bindings: objects of one class publish a named thing, and other objects find
   it by name, hear when it is bound or unbound, and hold it by reference. */
#ifndef ZOV_OBJECT_GLOBALSYMBOL_H
#define ZOV_OBJECT_GLOBALSYMBOL_H

#include "kernel/types.h"
#include "zov/globalsymbol.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct globalsymbol {
    t_object ob;
    t_symbol *name;
    t_symbol *classname;
    long refcount;
    void *reserved; /* always null */
    t_object *thing;
} t_globalsymbol;

void globalsymbol_initclass(void);
t_globalsymbol *globalsymbol_new(t_symbol *name, t_symbol *classname, t_object *thing);
void globalsymbol_free(t_globalsymbol *x);
t_symbol *globalsymbol_getname(t_globalsymbol *x);

#ifdef __cplusplus
}
#endif

#endif
