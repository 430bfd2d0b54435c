/* "palettepopup", the compact object palette: a small locked patcher of coloured icons, one per
   object class, in up to six categories chosen by their titles, with a name and description
   line that follows the mouse. A click on an icon asks the owner view to insert that object.
   It opens as a popover by a toolbar button of the owner view, or ("dblclick") as a window.
   "webtest" is registered beside it: a class that does nothing. Main thread only. */
#ifndef ZOV_BROWSERUI_EXPLORER_PALETTEPOPUP_H
#define ZOV_BROWSERUI_EXPLORER_PALETTEPOPUP_H

#include <string>
#include <vector>

#include "data/dictionary.h"
#include "kernel/types.h"

namespace zov::browserui {

void palettepopup_initclass();

/* The grid for n icons: columns, rows and the window's size. */
struct PaletteGrid {
    long columns, rows, width, height;
};
PaletteGrid paletteGrid(long icons, long categories, long mostIcons);

/* The palette dictionary from the object data: the interface objects by palette category in
   display order, the first six categories; the caller frees it. */
t_dictionary *paletteFromData();

/* A new palette of the dictionary (taken over) for the owner view; with a toolbar command it
   opens as a popover by that command's button at once. */
t_object *palettepopupNew(t_dictionary *palette, t_object *ownerview, t_symbol *toolbarcmd);
/* Opens the palette made from the data for the view, as the "objectpalette" button does. */
t_object *palettepopupOpen(t_object *view);

/* The view's command "objectpalette" (the button of the bottom toolbar): the palette made from
   the data as a popover by the button, for objects put into that view. */
void addObjectPaletteCommand();

/* Opening, with the optional toolbar command (null: as a window). */
void palettepopup_createwindow(t_object *x, t_symbol *toolbarcmd);
/* Records when the command's popover was last hidden (milliseconds). */
void popchecker_hide(t_symbol *command);
/* The last hide time of the command, 0 for none. */
double popcheckerHideTime(t_symbol *command);

/* What a test reads of a palette. */
struct PaletteLook {
    long categories, current, columns, rows, width, height;
    std::vector<std::vector<double>> icons; /* x y w h of the current category's icons */
    std::vector<std::vector<double>> titles;
    std::vector<double> underline, separator;
    std::string name, digest;
};
PaletteLook paletteLook(t_object *x);
/* An icon of the current category telling the palette "mouseenter", "mouseleave" or "mouseup". */
void paletteIconTells(t_object *x, int icon, const char *what);
/* The click area of category i pressed. */
void paletteChooseCategory(t_object *x, int category);
/* The palette's patcher. */
t_object *palettePatcher(t_object *x);

} // namespace zov::browserui

#endif
