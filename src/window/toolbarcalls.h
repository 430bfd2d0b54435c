/* What a patcher window's toolbars ask of the layer that holds the interface file's toolbar
   records (src/menus fills it). Until it is installed every toolbar is empty. Main thread only. */
#ifndef ZOV_WINDOW_TOOLBARCALLS_H
#define ZOV_WINDOW_TOOLBARCALLS_H

#include <vector>

#include "kernel/types.h"
#include "zov/geometry.h"
#include "zov/jpopupmenu.h"

namespace zov::window {

/* What one item definition shows, read from its command, menu or control. */
struct ToolbarItemFace {
    t_symbol *name = nullptr; /* the name listed in the toolbar */
    bool command = false, menu = false, control = false;
    t_symbol *icon = nullptr, *downIcon = nullptr;
    t_symbol *caption = nullptr, *downCaption = nullptr, *label = nullptr;
    long ownFlags = 0;        /* of the command with the item's own name (64: a click hides the caption) */
    long commandFlags = 0;    /* of the item's command, a menu's default one (128 glow, 256 triangle, 1024 drag) */
    t_symbol *color = nullptr; /* that command's "color" entry, or the control's */
    t_symbol *commandMessage = nullptr; /* that command's message (a menu's default command) */
    long menuFlags = 0;        /* 4: press and hold */
    long length = 0, minLength = 0; /* a control's */
    t_symbol *controlClass = nullptr; /* the nobox class the control's item makes */
    void *controlRecord = nullptr;    /* handed to that class as its second argument */
};

struct ToolbarCalls {
    /* The item definitions of the toolbar the set puts at a position (0 bottom, 1 top, 2 left,
       3 right), in order; none when the set names no toolbar there. */
    std::vector<void *> (*items)(t_symbol *set, int position) = nullptr;
    ToolbarItemFace (*face)(void *item) = nullptr;
    /* The checked and enabled state for drawing; each is left as it was when there is no answer. */
    void (*status)(void *item, t_object *view, long *checked, long *enabled) = nullptr;
    void (*click)(void *item, t_object *window, t_object *view, long menuClick, long x, long y) = nullptr;
    /* Whether the command group "permanent" holds the name (such an item is not removable). */
    bool (*permanent)(t_symbol *name) = nullptr;
    /* The key whose typing inserts what the command's message names, or null. */
    t_symbol *(*insertKey)(t_symbol *message) = nullptr;
    /* A menu item's pop-up: the menu refreshed for the view, checked entries in white, headers
       in the colour; the caller frees it. Null when the item is no menu. */
    t_jpopupmenu *(*menuPopup)(void *item, t_object *view, t_jrgba header) = nullptr;
    /* Sets the state of the menu's default command (shown on while its pop-up shows). */
    void (*menuDefaultState)(void *item, long on) = nullptr;
    /* Runs the entry of the menu whose pop-up answered that id, for the window. */
    void (*menuChoose)(void *item, long id, t_object *window) = nullptr;
};

/* A null member keeps the default (no items, no state, no click, not permanent, no key, no
   pop-up). */
void setToolbarCalls(const ToolbarCalls &calls);
const ToolbarCalls &toolbarCalls();

} // namespace zov::window

#endif
