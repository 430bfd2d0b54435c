/* The model of a patcher window's sidebar ("drawercontroller" in "nobox"): its tabs, the view
   shown in the drawer and the drawer's width. Each windowed view makes one by class name; the
   views of the standard tabs are made by class name too, so a tab whose class is not built
   makes nothing and the drawer shows no view ("deactivatedrawerview"). Main thread only. */
#ifndef ZOV_WINDOW_DRAWERCONTROLLER_H
#define ZOV_WINDOW_DRAWERCONTROLLER_H

#include "kernel/types.h"

extern "C" {
t_object *drawercontroller_new(t_object *ownerView);
t_symbol *drawercontroller_defaulttab(t_object *controller);
void drawercontroller_openview(t_object *controller, t_object *view);
void drawercontroller_clicked(t_object *controller, t_symbol *title);
void drawercontroller_objectexplorer(t_object *controller, long inSidebar, long x, long y);
void drawercontroller_zovwindow(t_object *controller, long inSidebar);
void drawercontroller_inspector(t_object *controller, long inSidebar, long flag);
void drawercontroller_reference(t_object *controller, long inSidebar);
}

namespace zov::window {

/* Registers the class (also done by the first drawercontroller_new). */
void registerDrawerController();

/* The drawer width every window shares (preference "drawerwidth", 400 at first). A value from
   a file that is not a number is ignored; others are kept within [0, work-area width]. */
long programDrawerWidth();
void setProgramDrawerWidth(double width);

/* The console's view for the sidebar (the application's; none without it). */
using ConsoleViewMaker = t_object *(*)();
void setConsoleViewMaker(ConsoleViewMaker maker);
/* The console window shown on its own (not in the sidebar). */
using ConsoleShower = void (*)();
void setConsoleShower(ConsoleShower shower);

} // namespace zov::window

#endif
