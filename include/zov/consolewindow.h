/* The console window ("Zov Console"): the console object ("jzovwindow" in "nobox") with its
   patcher, whose one box ("zovviewerbox") shows the viewer's data view, its commands and the
   console's preferences (location, font, column widths). */
#ifndef ZOV_CONSOLEWINDOW_H
#define ZOV_CONSOLEWINDOW_H

#include "zov/classes.h"

#ifdef __cplusplus
extern "C" {
#endif

void fontpanel_clientwindow_initclass(t_class *c);

#ifdef __cplusplus
}
#endif

#endif
