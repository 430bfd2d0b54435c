/* The menu of a window's "?" tab, which the view's "tabmenu" message (text, x, y) shows at that
   screen point. The menu is built from the interface file's definitions, which the menu layer
   above this one reads: the view reaches it only through the call that layer fills, and does
   nothing until then. Main thread only. */
#ifndef ZOV_VIEW_TABMENU_H
#define ZOV_VIEW_TABMENU_H

#include "kernel/types.h"
#include "object/classes.h"

namespace zov::view {

using TabMenuCall = void (*)(t_object *view, const char *name, long x, long y);
void setTabMenuCall(TabMenuCall call);

/* The view's "tabmenu" row. */
void addTabMenuRow(t_class *c);

} // namespace zov::view

#endif
