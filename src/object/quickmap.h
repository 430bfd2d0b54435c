/* Small classes other code keeps its data in: the two-way map "quickmap" (searched from either
   side), "symobject" (a symbol that can sit in an object container), and a few helpers on
   atoms and objects. */
#ifndef ZOV_OBJECT_QUICKMAP_H
#define ZOV_OBJECT_QUICKMAP_H

#include "kernel/hashtab.h"
#include "kernel/types.h"
#include "zov/quickmap.h"

#ifdef __cplusplus
extern "C" {
#endif

struct quickmap {
    t_object ob;
    t_hashtab *forward; /* key1 -> key2 */
    t_hashtab *backward; /* key2 -> key1 */
};

typedef struct symobject {
    t_object ob;
    t_symbol *sym; /* never null: the empty symbol stands for none */
    long flags;    /* the user's own */
    void *thing;   /* the user's own */
} t_symobject;

void quickmap_initclass(void);
void quickmap_free(t_quickmap *x);

void symobject_initclass(void);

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
