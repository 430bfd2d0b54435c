/* "explorer", the Object Explorer: a locked patcher of ordinary boxes ("Show" tags, an item
   count, a filter field, the objects-by-category list, a details pane) from which the user puts
   an object class into a patcher by double-click or "makeone". One floats ("##explorer##",
   made by the window's sidebar controller); sidebars embed others. Its settings are the
   application's "explorer_*" preferences. Main thread only. */
#ifndef ZOV_BROWSERUI_EXPLORER_EXPLORER_H
#define ZOV_BROWSERUI_EXPLORER_EXPLORER_H

#include <string>
#include <utility>
#include <vector>

#include "kernel/types.h"

namespace zov::browserui {

/* Registers "explorer" in "box" (the drawer makes it there without a patcher) and defines the
   preferences. */
void explorer_initclass();

/* Puts an object of the class into the view's patcher: through the view's "insertincenter"
   (at the point, when given), else the class's own box or an object box typed with the name. */
void insertObjectInView(t_object *view, t_symbol *name, const double *point = nullptr);

/* What a test reads of an Explorer. */
struct ExplorerLook {
    std::vector<bool> tags;                       /* selected, in tag order */
    std::vector<std::vector<double>> tagRects;    /* x y w h of each tag */
    std::vector<double> contentRect;
    std::string countText;
    std::string search;
};
ExplorerLook explorerLook(t_object *explorer);
/* The filter field telling its text, as typing does. */
void explorerType(t_object *explorer, const char *text);
/* A command's enabler: enabled, ticked. */
std::pair<bool, bool> explorerCommandState(t_object *explorer, const char *command);
/* A "mouseup" from tag i, as the button sends it, with Shift held or not. */
void explorerClickTag(t_object *explorer, int tag, bool shift);

} // namespace zov::browserui

#endif
