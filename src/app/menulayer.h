/* The menu layer (src/menus, above this one) installs its steps here: sysmenu_init in the
   start-up sequence, jmenu_startup at the main loop's first pass and jm_shutdown when the
   toolkit shuts down. Until it does, both steps
   do nothing (tests of this layer run without menus). */
#ifndef ZOV_APP_MENULAYER_H
#define ZOV_APP_MENULAYER_H

namespace zov::app {

struct MenuLayerSteps {
    void (*init)() = nullptr;    /* sysmenu_init */
    void (*startup)() = nullptr; /* jmenu_startup */
    void (*shutdown)() = nullptr; /* jm_shutdown, by the view's toolkit shut-down */
};
void setMenuLayerSteps(const MenuLayerSteps &steps);

void menuLayerInit();
void menuLayerStartup();
void menuLayerShutdown();

} // namespace zov::app

#endif
