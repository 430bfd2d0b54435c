/* The per-object store (obex): a small hash table of named values hung on an object, with a fixed
   record of the object's registration state, cached notify method, reference count and the
   servers it is attached to as a client; the container that carries the store for classes without
   a store field; and the cloning of objects. */
#ifndef ZOV_OBJECTSTORE_H
#define ZOV_OBJECTSTORE_H

#include "zov/classes.h"
#include "zov/hashtab.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

t_hashtab *object_obex_get(void *x);
t_zov_err object_obex_set(void *x, t_hashtab *obex);
t_hashtab *object_obex_enforce(void *x);
t_zov_err object_obex_store(void *x, t_symbol *key, t_object *value);
t_zov_err object_obex_storeflags(void *x, t_symbol *key, t_object *value, long flags);
t_zov_err object_obex_storelong(void *x, t_symbol *key, t_atom_long value);
t_zov_err object_obex_storesym(void *x, t_symbol *key, t_symbol *value);
t_zov_err object_obex_lookup(void *x, t_symbol *key, t_object **value);
t_zov_err object_obex_lookuplong(void *x, t_symbol *key, t_atom_long *value);
t_zov_err object_obex_lookupsym(void *x, t_symbol *key, t_symbol **value);
t_zov_err object_obex_chuck(void *x, t_symbol *key);
void object_obex_free(void *x);

t_zov_err object_sticky(t_object *x, t_symbol *stickyname, t_symbol *s, t_object *o);
t_zov_err object_sticky_clear(t_object *x, t_symbol *stickyname, t_symbol *s);
void *object_clone(void *x);
long class_clonable(t_class *c);
long object_clonable(void *x);
void *object_clone_generic(void *x);

#ifdef __cplusplus
}
#endif

#endif
