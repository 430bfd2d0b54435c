/* The console window ("Zov Console"): the console object ("jzovwindow" in "nobox") with its
   patcher, whose one box ("zovviewerbox") shows the viewer's data view, its commands and the
   console's preferences (location, font, column widths). Windowed only: headless, rows keep
   going to standard output and nothing here is made. Main thread. */
#ifndef ZOV_APP_CONSOLEWINDOW_H
#define ZOV_APP_CONSOLEWINDOW_H

#include "app/consolerows.h"
#include "object/classes.h"
#include "patcher/patchertypes.h"
#include "zov/consolewindow.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the four classes and the console's preferences. */
void jzovwindow_initclass(void);
/* Makes the console object: its patcher, viewer and saved column widths. */
t_object *jzovwindow_new(void);
t_object *jzovwindow_makepatcher(t_object *console, const t_rect *rect, long lower);
t_object *jzovwindow_makeview(t_symbol *name, long lower);
t_object *jzovwindow_makeviewforpatcher(t_object *patcher, t_symbol *name);
void jzovwindow_showpostrow(t_postrow *row);
void jzovwindow_setfont(t_object *console, t_symbol *name, double size);
/* Writes the column widths to "zovwindow.zovpref" and frees the console. */
void jzovwindow_shutdown(void);


#ifdef __cplusplus
}

namespace zov::app {

/* The console font as the preferences hold it. */
t_symbol *jzovwindow_fontname();
double jzovwindow_fontsize();
/* "setoption zovwindowvisible": the start-up preference, then the window when it is on. */
void jzovwindow_setvisibleatstartup(t_atom_long on);
/* The windowed program: rows go to the console's viewer from now on, and jzovwindow_show
   answers the kernel's console requests. */
void consolewindow_install();
/* Shows the console window (the kernel's jzovwindow_show, once installed). */
void showConsoleWindow();
/* The console object, or null before it is made. */
t_object *consoleObject();

} // namespace zov::app
#endif

#endif
