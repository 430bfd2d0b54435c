/* Small classes other code keeps its data in: the two-way map "quickmap" (searched from either
   side), "symobject" (a symbol that can sit in an object container), and a few helpers on atoms
   and objects. */
#ifndef ZOV_QUICKMAP_H
#define ZOV_QUICKMAP_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct quickmap t_quickmap;

void *symobject_new(t_symbol *sym);
long symobject_linklist_match(void *a, void *b);

void *quickmap_new(void);
t_zov_err quickmap_add(t_quickmap *x, void *key1, void *key2);
t_zov_err quickmap_drop(t_quickmap *x, void *key1, void *key2);
t_zov_err quickmap_lookup_key1(t_quickmap *x, void *key1, void **value);
t_zov_err quickmap_lookup_key2(t_quickmap *x, void *key2, void **value);
void quickmap_readonly(t_quickmap *x, long way);

#ifdef __cplusplus
}
#endif

#endif
