/* Small classes other code keeps its data in: the two-way map "quickmap" (searched from either
   side), "symobject" (a symbol that can sit in an object container), and a few helpers on
   atoms and objects. */
#ifndef ZOV_OBJECT_QUICKMAP_H
#define ZOV_OBJECT_QUICKMAP_H

#include "kernel/hashtab.h"
#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct quickmap {
    t_object ob;
    t_hashtab *forward; /* key1 -> key2 */
    t_hashtab *backward; /* key2 -> key1 */
} t_quickmap;

typedef struct symobject {
    t_object ob;
    t_symbol *sym; /* never null: the empty symbol stands for none */
    long flags;    /* the user's own */
    void *thing;   /* the user's own */
} t_symobject;

void quickmap_initclass(void);
void *quickmap_new(void);
void quickmap_free(t_quickmap *x);
t_zov_err quickmap_add(t_quickmap *x, void *key1, void *key2);
t_zov_err quickmap_drop(t_quickmap *x, void *key1, void *key2);
t_zov_err quickmap_lookup_key1(t_quickmap *x, void *key1, void **value);
t_zov_err quickmap_lookup_key2(t_quickmap *x, void *key2, void **value);
void quickmap_readonly(t_quickmap *x, long way);

void symobject_initclass(void);
void *symobject_new(t_symbol *sym);
long symobject_linklist_match(void *a, void *b);

/* Copies count atoms; the ranges may overlap. */
void atom_copy(long count, t_atom *src, t_atom *dst);
/* The atom's object when it is a valid object of the named class, else null. */
t_object *atom_getobjclass(t_atom *av, t_symbol *classname);
/* object_getmethod, but null for a missing method. */
method my_object_getmethod(void *obj, t_symbol *s);

#ifdef __cplusplus
}
#endif

#endif
