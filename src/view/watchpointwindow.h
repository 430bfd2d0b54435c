/* The Watchpoints window: a locked patcher ("tapcontroller") holding one box ("tapviewer")
   whose data view lists a row ("tapdisplay") per watchpoint, by id. */
#ifndef ZOV_VIEW_WATCHPOINTWINDOW_H
#define ZOV_VIEW_WATCHPOINTWINDOW_H

#include "data/dictionary.h"
#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the window, making it at the remembered rectangle with the saved column widths. */
void tapcontroller_show(void);

#ifdef __cplusplus
}

#include <array>
#include <string>
#include <vector>

namespace zov::view {

/* Registers the window's classes, binds "tapcontroller_show" and fills the watchpoints'
   window seams (view start-up). */
void startWatchpointWindow();

/* wiretap_redraw's work: every watchpoint's cord and badge, and the window's rows when it shows. */
void redrawWatchpoints();

/* Where the column widths are kept ("tapwindow.zovpref"); filled by the application, which owns
   the preferences. Without it the widths live as long as the process. */
struct TapWindowPreferences {
    t_dictionary *(*read)() = nullptr;
    void (*write)(t_dictionary *widths) = nullptr;
};
void setTapWindowPreferences(const TapWindowPreferences &p);

/* "tapwindow_rect": the open window's rectangle, else the remembered one; setting it takes four
   finite numbers, the sides at least 100, within the window system's coordinate range
   (anything else changes nothing). */
std::array<double, 4> tapWindowRect();
void setTapWindowRect(long argc, t_atom *argv);

/* What the window shows (suites): its patcher, its data view and its rows in order. */
t_object *tapWindowPatcher();
t_object *tapWindowDataView();
std::vector<t_object *> tapWindowRows();
/* The text of a cell of the row ("number" gives the id). */
std::string tapCellText(t_object *row, const char *column);
/* Choosing item index in the row's "action" or "number" menu. */
void tapChoose(t_object *row, const char *column, long index);

} // namespace zov::view
#endif

#endif
