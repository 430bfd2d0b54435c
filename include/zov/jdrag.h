/* The drag object: what is being dragged ("jdrag" in "nobox", one in the process), the drop
   actions its current target offers, and the functions drop targets use to offer actions and
   make boxes at the drop point. */
#ifndef ZOV_JDRAG_H
#define ZOV_JDRAG_H

#include "zov/dictionary.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

long jdrag_itemcount(t_object *drag);
t_object *jdrag_getobject(t_object *drag, long index);
const char *jdrag_getitemstring(t_object *drag, long index, long quote, long quoteflags);
void jdrag_getlocation(t_object *drag, t_object *view, double *x, double *y);
void jdrag_setboxlocation(t_object *drag, t_object *box);
long jdrag_matchdragrole(t_object *drag, t_symbol *role, long flags);
void jdrag_add(t_object *drag, t_object *receiver, t_symbol *message, const char *description, void *extra);
void jdrag_process_drop(t_object *drag, t_object *target, t_object *view, t_symbol *unused, t_object *source,
                        double x, double y);

/* The standard actions: read the dragged file into an object, or connect a message box to it. */
void jdrag_object_add(t_object *drag, t_object *object, t_symbol *msg);
void jdrag_box_add(t_object *drag, t_object *box, t_symbol *msg);

/* Boxes made at the drop point, each one undoable edit; the new box, or null. */
t_object *jdrag_createobject(t_object *drag, t_object *view, t_dictionary *box, long index);
t_object *jdrag_createnewobj(t_object *drag, t_object *view, const char *classname, const char *argument);
t_object *jdrag_createmessage(t_object *drag, t_object *view, t_symbol **msg, long argc, t_atom *argv);

#ifdef __cplusplus
}
#endif

#endif
