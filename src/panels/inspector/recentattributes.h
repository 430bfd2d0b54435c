/* The attributes the user edited lately: one list of 4 for the attributes every box has, one
   of 10 per class for the rest, kept for the process and in "inspector_recent.zovpref" in the
   preferences folder (read when the preferences are read, written when they are written).
   Main thread only: notifications from other threads reach here moved to the main thread. */
#ifndef ZOV_PANELS_INSPECTOR_RECENTATTRIBUTES_H
#define ZOV_PANELS_INSPECTOR_RECENTATTRIBUTES_H

#include "kernel/types.h"
#include "panels/inspector/fifo.h"
#include "panels/inspector/objectlist.h"

extern "C" {

/* Records the attribute as recent for the object; nothing unless it is inspectable there. */
void jinspector_addrecent(void *unused, t_object *x, t_symbol *attrname, long boxattr);
long jinspector_isrecent(t_objectlist *list, t_object *x, t_symbol *attrname, long boxattr);
void jinspector_saverecent(short path);
void jinspector_loadrecent(short path);
/* The preferences client: loads on 1 (read), saves on 2 (written). */
void jinspector_preferences(long event, short path);

} // extern "C"

namespace zov::inspector {

constexpr const char *recentFileName = "inspector_recent.zovpref";

/* The recent box attributes; the recent attributes of a class, null when it has none yet. */
t_fifo *recentBoxAttributes();
t_fifo *recentClassAttributes(t_symbol *classname);
/* Empties every recent list. */
void clearRecentAttributes();

} // namespace zov::inspector

#endif
