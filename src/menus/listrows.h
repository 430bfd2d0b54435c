/* The application object's messages for generated lists: the menu services that fill them
   ("listrecent", "listtemplates", "listextras", the clippings lists...), "dbupdated", and the
   handlers of their items ("openrecent", "extra", "extrabyname", "editor"...). Registered on
   "zov" with the menu layer's other rows (menus.cpp). */
#ifndef ZOV_MENUS_LISTROWS_H
#define ZOV_MENUS_LISTROWS_H

#include "app/zovobject.h"

namespace zov::menus {

zov::app::ZovMessageRows listRows();

} // namespace zov::menus

#endif
