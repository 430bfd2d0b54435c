/* Bringing objects into view from the console or from other code: the patcher of an object is
   found through the object system and asked, by message, for a view; the view highlights the
   objects or opens the inspector on their boxes. Nothing opens for an object outside a
   patcher. Main thread. */
#ifndef ZOV_APP_CONSOLESHOW_H
#define ZOV_APP_CONSOLESHOW_H

#include "kernel/types.h"
#include "zov/consoleshow.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The same, without opening a patcher that has no view. */
void object_show_ifvisible(t_atom_long count, t_object **objects, t_atom *message);
/* Highlights up to 256 objects in a view; further objects are left out. */
void object_tinge(t_object *view, t_atom_long count, t_object **objects, t_atom *message);

#ifdef __cplusplus
}

namespace zov::app {

/* Installs the walk behind the kernel's object_reveal. */
void installObjectReveal();

} // namespace zov::app
#endif

#endif
