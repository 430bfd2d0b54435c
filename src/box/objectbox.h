/* The object box ("newobj", alias "newex"): the box every typed object goes through. Its
   text becomes a classic object through the "#N" maker, a subpatcher for "p"/"patcher", a box
   of a user-interface class through the patcher's "newobject", or a placeholder that keeps
   the text. */
#ifndef ZOV_BOX_OBJECTBOX_H
#define ZOV_BOX_OBJECTBOX_H

#include "box/jbox.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The class flag with which an external class asks that retyping its own name with new
   arguments reaches the object it holds instead of replacing the box. */
enum { JNEWOBJ_CLASS_FLAG_RETYPEINPLACE = 0x400000 };

typedef struct _jnewobj {
    t_jbox j_box;
    t_jrgba j_bgcolor;
} t_jnewobj;

void jnewobj_initclass(void);
void *jnewobj_new(t_symbol *s, long argc, t_atom *argv);
void jnewobj_free(t_jnewobj *x);
long jnewobj_containspatcher(t_jnewobj *x);
void jnewobj_settextmargins(t_jnewobj *x, t_jpatcher *p);
void jnewobj_updatetextmargins(t_jnewobj *x, t_jpatcher *p);
void jnewobj_enter(t_jnewobj *x);
void jnewobj_pupdate(t_jnewobj *x, void *arg);
/* The name under which the box's posts appear. */
void jnewobj_postname(t_jnewobj *x, t_symbol **name);
void jnewobj_jsave(t_jnewobj *x, t_dictionary *d);
void jnewobj_setborder(t_object *receiver, t_symbol *s, long argc, t_atom *argv);
void jnewobj_appendobjectattributes(t_object *o, t_dictionary *d, t_symbol *attrattr, long frozen, t_symbol *key);
void jnewobj_appendattrattributes(t_object *o, t_dictionary *d, t_symbol *attrattr, long frozen, t_symbol *key);
void jnewobj_getattrattributes(t_jnewobj *x, t_dictionary *d);

#ifdef __cplusplus
}
#endif

#endif
