/* The objects an inspector edits together ("objectlist", an unregistered class): the boxes
   selected in a view, a patcher, the objects inside a set of object boxes, or the one object of a
   single-object inspector. The first object is the representative every label, editor type, text
   and value is read from; edits go to every member, through the patcher's editing controller
   where the members are boxes or patchers. The list owns its array, never the objects. Main
   thread only. */
#ifndef ZOV_PANELS_INSPECTOR_OBJECTLIST_H
#define ZOV_PANELS_INSPECTOR_OBJECTLIST_H

#include "data/dictionary.h"
#include "kernel/types.h"

extern "C" {

typedef struct _objectlist {
    t_object ob;
    t_atom_long count;
    t_object **objects; /* null when made with count 0 */
} t_objectlist;

/* Makes the class; objectlist_new makes it on first use too. */
void objectlist_initclass(void);

t_objectlist *objectlist_new(t_atom_long count, t_object **objects);
/* flag non-zero: integer atoms holding object addresses, each kept only when it is a live
   object of this process; flag zero: object atoms. */
t_objectlist *objectlist_new_fromatoms(long argc, t_atom *argv, long flag);
void objectlist_free(t_objectlist *x);
void objectlist_toatoms(t_objectlist *x, long *argc, t_atom **argv);
t_atom_long objectlist_count(t_objectlist *x);
t_object *objectlist_getfirst(t_objectlist *x);
long objectlist_same(t_objectlist *x, t_objectlist *other);
long objectlist_contains(t_objectlist *x, t_object *o);
long objectlist_matchlist(t_objectlist *x, t_atom_long count, t_object **objects);
long objectlist_atom_sameobjects(t_objectlist *x, long argc, t_atom *argv);
long objectlist_sameclass(t_objectlist *x);
t_symbol *objectlist_classname(t_objectlist *x);
t_objectlist *objectlist_fromboxobjectlist(t_objectlist *boxes);
t_symbol *objectlist_objectname(t_objectlist *x, long innerobject, long sidebar);
/* The caller frees the array with sysmem_freeptr. */
void objectlist_getcommonboxattributes(t_objectlist *x, long *count, t_symbol ***names);
void objectlist_getcommonobjattributes(t_objectlist *x, long *count, t_symbol ***names);

void objectlist_attach(t_objectlist *x, t_object *client);
void objectlist_detach(t_objectlist *x, t_object *client);
void objectlist_notify(t_objectlist *x, t_symbol *msg, void *data);
void objectlist_redraw(t_objectlist *x);
void objectlist_show(t_objectlist *x);
void objectlist_remove(t_objectlist *x, t_object *o);
void objectlist_attr_setvalueof(t_objectlist *x, t_symbol *attrname, long argc, t_atom *argv);
void objectlist_setattr(t_objectlist *x, t_symbol *attrname, t_object *controller, long argc, t_atom *argv);
t_object *objectlist_addattr(t_objectlist *x, t_symbol *name, t_symbol *type, long flags, long argc, t_atom *argv);
void objectlist_deleteattr(t_objectlist *x, t_symbol *name);
void objectlist_freeze(t_objectlist *x, t_symbol *name, long flag);
void objectlist_attr_setunits(t_objectlist *x, t_symbol *name, t_symbol *units);
void objectlist_apply(t_objectlist *x, t_symbol *attrname, t_dictionary *d);

long objectlist_attr_allbasic(t_objectlist *x, t_symbol *name);
long objectlist_attr_alljboxattr(t_objectlist *x, t_symbol *name);
long objectlist_attr_allsaveable(t_objectlist *x, t_symbol *name);
long objectlist_attr_anyfrozen(t_objectlist *x, t_symbol *name);
long objectlist_attr_anyfrozen_deviating(t_objectlist *x, t_symbol *name);
long objectlist_attr_hasnameddefault_deviating(t_objectlist *x, t_symbol *name);
/* The first object's "enumenabled" atoms, in a new array the caller frees. */
void objectlist_attr_getenumenabled(t_objectlist *x, t_symbol *name, long *argc, t_atom **argv);

} // extern "C"

#endif
