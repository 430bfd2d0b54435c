/* Bringing objects into view from the console or from other code: the patcher of an object is
   found through the object system and asked, by message, for a view; the view highlights the
   objects or opens the inspector on their boxes. */
#ifndef ZOV_CONSOLESHOW_H
#define ZOV_CONSOLESHOW_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reveals the patcher of the first object (opening it) and highlights all of them. */
void object_show(t_atom_long count, t_object **objects, t_atom *message);

/* Reveals the patcher of the first object and opens the inspector on the objects' boxes. */
void object_inspect(t_atom_long count, t_object **objects);

#ifdef __cplusplus
}
#endif

#endif
