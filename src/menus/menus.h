/* The menu layer's place in the program: what it installs into the layers below. */
#ifndef ZOV_MENUS_MENUS_H
#define ZOV_MENUS_MENUS_H

namespace zov::menus {

/* Installs the layer (once): the start-up steps sysmenu_init and jmenu_startup, the interface
   file's menus and menu bar, the command attributes' check marks, the command state and
   enable calls by name, the application object's menu rows and the file layer's menu
   services. Called before start-up, like the tests do. */
void installLayer();

} // namespace zov::menus

#endif
