/* Outlets: the sending end of an object. */
#ifndef ZOV_OUTLETS_H
#define ZOV_OUTLETS_H

#include "zov/ports.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Joins an owner's sending ends to receiving objects, with monitors that can be attached to a
   connection, and passes messages out through them. */
t_outlet *outlet_append(t_object *owner, t_symbol *name, t_symbol *type);
void outlet_delete(t_outlet *x);
long outlet_add(t_outlet *x, t_object *receiver);
void outlet_rm(t_outlet *x, t_object *receiver);
long outlet_canadd(t_outlet *x, t_object *receiver);
void outlet_addmonitor(t_outlet *x, t_object *monitor, t_object *receiver, t_symbol *key, t_atom_long flags);
/* Unlike the adding call this takes no monitor, so the receiver, key and flags are all that tell
   which entry is meant. */
void outlet_removemonitor(t_outlet *x, t_object *receiver, t_symbol *key, t_atom_long flags);
void outlet_notify(t_outlet *x);
void outlet_msg(t_outlet *x, t_symbol *classname, t_symbol *msg, void *a1, void *a2);

/* Delivery helpers that classes install or call. */
void stdlist(t_object *x, t_symbol *s, short argc, t_atom *argv);

/* Queries */
long outlet_count(t_object *x);
t_outlet *outlet_nth(t_object *x, long index);

/* Takes the arguments of outlet_append plus the outlet that the new one is to follow. */
t_outlet *outlet_insert_after(t_object *owner, t_symbol *name, t_symbol *type, t_outlet *previous);

#ifdef __cplusplus
}
#endif

#endif
