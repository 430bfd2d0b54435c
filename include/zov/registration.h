/* Registration of objects under names in namespaces, attaching clients to registered servers,
   subscriptions that wait for a name to appear, unique names, and the reference counts of
   retained and registered objects. */
#ifndef ZOV_REGISTRATION_H
#define ZOV_REGISTRATION_H

#include "zov/hashtab.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void *object_register(t_symbol *name_space, t_symbol *s, void *x);
t_zov_err object_unregister(void *x);
void *object_findregistered(t_symbol *name_space, t_symbol *s);
t_zov_err object_findregisteredbyptr(t_symbol **name_space, t_symbol **s, void *x);
t_zov_err object_register_getnames(t_symbol *name_space, long *namecount, t_symbol ***names);
t_hashtab *reg_object_namespace_lookup(t_symbol *name_space);
t_symbol *symbol_unique(void);
void *object_attach(t_symbol *name_space, t_symbol *s, void *x);
t_zov_err object_detach(t_symbol *name_space, t_symbol *s, void *x);
void *object_subscribe(t_symbol *name_space, t_symbol *s, t_symbol *classname, void *x);
t_zov_err object_unsubscribe(t_symbol *name_space, t_symbol *s, t_symbol *classname, void *x);

t_zov_err object_retain(t_object *x);
t_zov_err object_release(t_object *x);
t_zov_err object_attach_byptr(void *x, void *registeredobject);
t_zov_err object_attach_byptr_register(void *x, void *object_to_attach, t_symbol *reg_name_space);
t_zov_err object_detach_byptr(void *x, void *registeredobject);

#ifdef __cplusplus
}
#endif

#endif
