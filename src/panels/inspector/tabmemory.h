/* The tab the user chose last: per class (for every list of one class) and per object (for an
   object inspected alone, a "symobj" in its store under "inspector_tab"). */
#ifndef ZOV_PANELS_INSPECTOR_TABMEMORY_H
#define ZOV_PANELS_INSPECTOR_TABMEMORY_H

#include "kernel/types.h"
#include "panels/inspector/objectlist.h"

extern "C" {

typedef struct _symobj {
    t_object ob;
    t_symbol *tabname;
} t_symobj;

void symobj_initclass(void);
void objectlist_savetabpreference(t_objectlist *list, t_symbol *tabname);
/* The symbol of a "symobj" stored in the object's store under key; null when there is none. */
t_zov_err object_obex_lookup_symbol(t_object *x, t_symbol *key, t_symbol **s);

} // extern "C"

namespace zov::inspector {

/* The tab last chosen for a class; null when none was. */
t_symbol *classTab(t_symbol *classname);

} // namespace zov::inspector

#endif
