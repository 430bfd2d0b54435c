/* The patcher view's browser panel commands: one per category, each opening the category's
   panel beside the view as a popover, or closing it when it is open. */
#ifndef ZOV_BROWSERUI_PANEL_PANELCOMMANDS_H
#define ZOV_BROWSERUI_PANEL_PANELCOMMANDS_H

#include "kernel/types.h"

namespace zov::browserui {

/* The panels' width, whatever the category. */
constexpr double kPanelWidth = 240;

/* Runs the view's panel commands and fills the panel's seams (check marks, the click screen,
   insertion, the subcategory menu). */
void installPanelCommands();

/* Opens the category's panel for the view, replacing a panel of another category; closes it
   when it is the one open. */
void patcherbrowser_toggle(t_object *view, t_symbol *category);

/* Whether the category names a panel command and has an owner. */
long patcherbrowser_commandenabled(t_object *view, t_symbol *category);

} // namespace zov::browserui

#endif
