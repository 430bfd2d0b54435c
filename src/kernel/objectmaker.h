/* The object maker "#N": one static object whose messages are class names and whose methods
   make objects, for the older patcher file form (its "#N" lines) and for newinstance. Every
   result of one of its methods becomes the newest object of the thread that made it
   (g_zov_newest, one per thread).

   Older externals read the newest object through the symbol "g_zov_newest", which holds the
   address of a cell, and may keep that address. One address cannot name a different cell on
   each thread, so it names the cell of the thread that starts the object system: the main
   thread, which loads patchers and runs the "#N" lines and the externals' own object making.
   There the symbol and g_zov_newest are one cell, read and written either way as before, and
   objects made on other threads no longer overwrite it between a make and its read. An
   external on another thread reading through the symbol sees the main thread's newest
   object; code of this system on any thread reads its own through g_zov_newest. */
#ifndef ZOV_KERNEL_OBJECTMAKER_H
#define ZOV_KERNEL_OBJECTMAKER_H

#include "kernel/types.h"
#include "object/classes.h"
#include "zov/objectmaker.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An object made by the maker from a class name and atoms (a negative count is none); null
   when nothing was made. */
void *qnew_getclass(void);
/* The maker's initialiser: its class and messages. */
void c_qnew(void);
/* A "table" object through the loader with the same atoms. */
void *vtable_new(t_symbol *s, long argc, t_atom *argv);

#ifdef __cplusplus
}

namespace zov {

/* Makes the maker once per process, binds "#N" to it and "g_zov_newest" to the calling
   thread's newest-object cell. Part of the object system's start-up, on the main thread. */
void objectmaker_init();

/* The static maker; null before objectmaker_init. */
t_object *objectmaker();

/* The maker's record for a built-in class name, from "picture" on ("anything", "vpatcher"
   and "vpreset" are not built-in classes); null when the maker has none. */
const t_messlist *objectmaker_builtin_record(t_symbol *name);

} // namespace zov
#endif

#endif
