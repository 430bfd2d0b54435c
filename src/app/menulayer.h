/* The menu layer (src/menus, above this one) installs its two steps here: sysmenu_init in the
   start-up sequence and jmenu_startup at the main loop's first pass. Until it does, both steps
   do nothing (tests of this layer run without menus). */
#ifndef ZOV_APP_MENULAYER_H
#define ZOV_APP_MENULAYER_H

namespace zov::app {

struct MenuLayerSteps {
    void (*init)() = nullptr;    /* sysmenu_init */
    void (*startup)() = nullptr; /* jmenu_startup */
};
void setMenuLayerSteps(const MenuLayerSteps &steps);

void menuLayerInit();
void menuLayerStartup();

} // namespace zov::app

#endif
