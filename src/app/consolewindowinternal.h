/* What the console window's files share: the console object's record. */
#ifndef ZOV_APP_CONSOLEWINDOWINTERNAL_H
#define ZOV_APP_CONSOLEWINDOWINTERNAL_H

#include <memory>

#include "app/consolewindow.h"
#include "app/zovviewer.h"
#include "data/dictionary.h"

namespace zov::app {

class CanvasWatcher;

struct t_jzovconsole {
    t_object ob;
    t_zovviewer *viewer;        /* owned */
    t_object *patcher;          /* owned */
    char imbedded;              /* the patcher was told it is shown in a view */
    char showonlyerrors;
    t_dictionary *columnwidths; /* owned, or null */
    t_object *activeview;       /* the view commands act on */
    t_object *view;             /* the console window's view, while open */
    CanvasWatcher *watcher;     /* keeps the box filling the view, while open */
};

t_jzovconsole *console();
/* The commands and file messages of the console class (consolecommands.cpp). */
void addConsoleCommands(t_class *c);
/* The view commands act on: the active view, else the window's. */
t_object *commandView(t_jzovconsole *x);

} // namespace zov::app

#endif
