/* The shared map from symbols to pointer-sized values: a fixed number of slots, each a linklist
   of entry objects, with ownership flags that decide what a removal frees and notifications of
   stores and removals to attached clients. */
#ifndef ZOV_HASHTAB_H
#define ZOV_HASHTAB_H

#include "zov/linklist.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct hashtab_entry t_hashtab_entry;
typedef struct hashtab t_hashtab;

t_hashtab *hashtab_new(long slotcount);
t_zov_err hashtab_chuck(t_hashtab *x);
t_zov_err hashtab_clear(t_hashtab *x);

/* Storing */
t_zov_err hashtab_store(t_hashtab *x, t_symbol *key, t_object *val);
t_zov_err hashtab_storelong(t_hashtab *x, t_symbol *key, t_atom_long val);
t_zov_err hashtab_storesym(t_hashtab *x, t_symbol *key, t_symbol *val);
t_zov_err hashtab_store_safe(t_hashtab *x, t_symbol *key, t_object *val);

/* Looking up */
t_zov_err hashtab_lookup(t_hashtab *x, t_symbol *key, t_object **val);
t_zov_err hashtab_lookuplong(t_hashtab *x, t_symbol *key, t_atom_long *val);
t_zov_err hashtab_lookupsym(t_hashtab *x, t_symbol *key, t_symbol **val);
t_atom_long hashtab_getsize(t_hashtab *x);
t_zov_err hashtab_findfirst(t_hashtab *x, void **o, t_llcmpfn cmpfn, void *cmpdata);
t_zov_err hashtab_getkeys(t_hashtab *x, long *kc, t_symbol ***kv);

/* Removing */
t_zov_err hashtab_delete(t_hashtab *x, t_symbol *key);
t_zov_err hashtab_chuckkey(t_hashtab *x, t_symbol *key);
t_zov_err hashtab_funall(t_hashtab *x, method fun, void *arg);
t_zov_err hashtab_methodall(t_hashtab *x, t_symbol *s, ...);

/* Diagnostics */
void hashtab_print(t_hashtab *x);

/* Storing */
t_zov_err hashtab_storeflags(t_hashtab *x, t_symbol *key, t_object *val, long flags);

/* Looking up */
t_zov_err hashtab_lookupentry(t_hashtab *x, t_symbol *key, t_hashtab_entry **entry);
t_zov_err hashtab_lookupflags(t_hashtab *x, t_symbol *key, t_object **val, long *flags);
t_zov_err hashtab_objfunall(t_hashtab *x, method fun, void *arg);
void hashtab_flags(t_hashtab *x, t_atom_long flags);
t_atom_long hashtab_getflags(t_hashtab *x);
t_zov_err hashtab_keyflags(t_hashtab *x, t_symbol *key, t_atom_long flags);
t_atom_long hashtab_getkeyflags(t_hashtab *x, t_symbol *key);

t_zov_err hashtab_methodall_imp(t_hashtab *x, t_symbol *s, void *p1, void *p2, void *p3, void *p4,
                                void *p5, void *p6, void *p7);

/* Flags */
void hashtab_readonly(t_hashtab *x, long readonly);

#ifdef __cplusplus
}
#endif

#endif
