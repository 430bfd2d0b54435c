/* The browser windows ("unibrowser"): the file browser and the documentation as local pages
   in a locked patcher window, one remembered per kind. */
#ifndef ZOV_BROWSERUI_PANEL_UNIBROWSER_H
#define ZOV_BROWSERUI_PANEL_UNIBROWSER_H

#include <string>

#include "kernel/types.h"

namespace zov::browserui {

/* The class, its preferences, and each kind's base page (found now). */
void unibrowser_initclass();
/* Looks for the kinds' index pages again ("docs/unibrowser/<kind>/index.html" in the search
   path), for a search path that changed since start-up. */
void unibrowser_findpages();

/* Whether the application is quitting when a window goes (its "quitting"); tests answer
   for it, since setting the application's own flag lets it go on to close every window. Null
   puts the application's back. */
void unibrowser_setquittingquery(bool (*quitting)());

/* What a kind keeps, for tests. */
struct UniBrowserState {
    t_object *window = nullptr; /* the remembered window */
    bool open = false;
    std::string base;
    double rect[4] = {0, 0, 0, 0};
};
UniBrowserState unibrowser_state(t_symbol *kind);
/* The full address a window last loaded, and its web view. */
t_symbol *unibrowser_address(t_object *window);
t_object *unibrowser_webview(t_object *window);

} // namespace zov::browserui

#endif
