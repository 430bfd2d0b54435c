/* The context menu of a page that a system view's delegate drives: WebKitGTK's stock actions
   are given the tags the delegate's menu rule knows, and the items that rule removes (new-window
   opens, downloads, back, forward, other) leave the menu. */
#ifndef ZOV_WEB_HOST_CONTEXTMENU_H
#define ZOV_WEB_HOST_CONTEXTMENU_H

#include <webkit2/webkit2.h>

namespace zov::webhost {

/* The delegate's tag of a stock action; actions it has no tag for get one of 20 or more
   (kept), custom items the tag of "other". */
int menuTagOf(WebKitContextMenuAction action);

/* Removes the items the rule removes; true when some item is left. */
bool filterContextMenu(WebKitContextMenu *menu);

} // namespace zov::webhost

#endif
