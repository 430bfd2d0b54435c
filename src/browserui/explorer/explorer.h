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

/* How the Explorer's menus pop up: the items in order (an empty text is a separator), the
   ticked item (1-based, 0 for none), the box they hang from and its view; answers the chosen
   item (1-based among the non-separators) or 0. Suites put their own; answers the previous. */
using ExplorerPopup = long (*)(const std::vector<std::string> &items, long ticked, t_object *box, t_object *view);
ExplorerPopup setExplorerPopup(ExplorerPopup popup);

/* The floating window's rectangle placed near a target point (screen coordinates): window
   rectangle now, the display's rectangle holding the point. */
struct ExplorerRect {
    double x, y, width, height;
};
ExplorerRect explorerPlacement(double sx, double sy, const ExplorerRect &window, const ExplorerRect &display);

/* What a test reads of an Explorer. */
struct ExplorerLook {
    std::vector<bool> tags;                       /* selected, in tag order */
    std::vector<std::vector<double>> tagRects;    /* x y w h of each tag */
    std::vector<double> contentRect;
    std::string countText;
    std::string search;
    t_object *content; /* the list or palette box, null for none */
    std::string tag5; /* the "Patchers" tag's text */
};
ExplorerLook explorerLook(t_object *explorer);
/* The filter field telling its text, as typing does. */
void explorerType(t_object *explorer, const char *text);
/* A command's enabler: enabled, ticked. */
std::pair<bool, bool> explorerCommandState(t_object *explorer, const char *command);
/* A "mouseup" from tag i, as the button sends it, with Shift held or not. */
void explorerClickTag(t_object *explorer, int tag, bool shift);
/* A "mousedown" from tag i or (tag -1) the category menu button. */
void explorerPressTag(t_object *explorer, int tag);
/* The current query's label, empty for none. */
std::string explorerQueryLabel(t_object *explorer);

} // namespace zov::browserui

#endif
