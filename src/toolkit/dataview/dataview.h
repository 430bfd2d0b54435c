/* The table view ("jdataview" in "nobox"): rows are opaque references that a client object
   describes cell by cell, in named columns; each patcher view that shows the table has its own
   list component and selection. The rows and columns are the data view's; the client answers
   the cell messages:

   "getcelltext" (column, row, char *buffer, long size): the cell's text, terminated;
   "getcellvalue" (column, row, long *found, t_atom *value): a value to sort by, found 1;
   "getrowcolor" (row, long odd, long selected, t_jrgba *background, t_jrgba *text);
   a column's custom paint message (view, t_rect *cell, row, long selected, long index,
   long width, long height), painting through the view's drawing context;
   a column's cell enter and moved messages (column, row, long x) and exit message (column, row);
   the header's and cells' clue messages (column) and (column, row);
   "doubleclick" (column, row); "dragreceiver" answering the object that takes file drops, whose
   "dropfiles" gets the dropped files' full paths as symbols.

   Main (message) thread only. */
#ifndef ZOV_TOOLKIT_DATAVIEW_H
#define ZOV_TOOLKIT_DATAVIEW_H

#include "data/dictionary.h"
#include "kernel/types.h"
#include "patcher/patchertypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void *t_rowref;

t_object *jdataview_new(void);
void jdataview_setclient(t_object *dv, t_object *client);
t_object *jdataview_getclient(t_object *dv);

/* A new column named name (placed before the column before, at the end without it); answers
   the column, or null when the name is taken or empty. */
t_object *jdataview_addcolumn(t_object *dv, t_symbol *name, t_symbol *before, short unused);
t_object *jdataview_getnamedcolumn(t_object *dv, t_symbol *name);
void jcolumn_setlabel(t_object *column, t_symbol *label);
/* Widths are clamped to the narrowest and widest. */
void jcolumn_setwidth(t_object *column, long width);
void jcolumn_setminwidth(t_object *column, long width);
void jcolumn_setmaxwidth(t_object *column, long width);
void jcolumn_sethideable(t_object *column, long on);
void jcolumn_setvisible(t_object *column, long on);
long jcolumn_getvisible(t_object *column);
long jcolumn_getwidth(t_object *column);
void jcolumn_setcluemsg(t_object *column, t_symbol *msg);
void jcolumn_setcustompaint(t_object *column, t_symbol *msg);
void jcolumn_setcellentermsg(t_object *column, t_symbol *msg);
void jcolumn_setcellmovedmsg(t_object *column, t_symbol *msg);
void jcolumn_setcellexitmsg(t_object *column, t_symbol *msg);

/* Rows are appended in the order given; answers nothing. */
void jdataview_addrows(t_object *dv, long count, t_rowref *rows);
void jdataview_addrow(t_object *dv, t_rowref row);
void jdataview_deleterows(t_object *dv, long count, t_rowref *rows);
void jdataview_clear(t_object *dv);
long jdataview_getnumrows(t_object *dv);
/* Scrolls every view so that the row shows. */
void jdataview_showrow(t_object *dv, t_rowref row);
void jdataview_redrawrow(t_object *dv, t_rowref row);
void jdataview_redrawcell(t_object *dv, t_symbol *column, t_rowref row);
/* Orders the rows by the column's values (getcellvalue, else its text); stable. */
void jdataview_sort(t_object *dv, t_symbol *column, long ascending);

/* Arrays from sysmem_newptr that the caller frees; null and 0 when empty. */
void jdataview_getallrows(t_object *dv, long *count, t_rowref **rows);
void jdataview_getselectedrowsforview(t_object *dv, t_object *view, long *count, t_rowref **rows);
/* Removes the view's selected rows from the table; the client's "deleterows" (count, rows)
   hears them first, so it may free them after. */
void jdataview_deleteselectedrowsforview(t_object *dv, t_object *view);
void jdataview_selectallforview(t_object *dv, t_object *view);
long jdataview_selectedrowcountforview(t_object *dv, t_object *view);
/* The non-empty cells of the visible columns joined by separator, one line a row, each cell
   read whole; a new sysmem block in *text (null for no rows). */
void jdataview_gettextinrows(t_object *dv, t_rowref *rows, long count, const char *separator, char **text);

/* Column widths and visibility: written into a new dictionary, restored from one (values of
   the wrong type are skipped, widths clamped to each column's limits). */
void jdataview_savecolumnwidths(t_object *dv, t_dictionary **d);
void jdataview_restorecolumnwidths(t_object *dv, t_dictionary *d);

/* Shows the table inside the box in a patcher view (the box component holds the list) and
   forgets that view's list again. */
void jdataview_patchervis(t_object *dv, t_object *view, t_object *box);
void jdataview_patcherinvis(t_object *dv, t_object *view);

/* Settings; each reaches the lists already shown. */
void jdataview_setfontname(t_object *dv, t_symbol *name);
void jdataview_setfontsize(t_object *dv, double size);
void jdataview_setrowheight(t_object *dv, double height);
double jdataview_getrowheight(t_object *dv);
void jdataview_setselectcolor(t_object *dv, const t_jrgba *color);
void jdataview_setrowcolor1(t_object *dv, const t_jrgba *color);
void jdataview_setrowcolor2(t_object *dv, const t_jrgba *color);
void jdataview_setdragenabled(t_object *dv, long on);
void jdataview_setmultiselect(t_object *dv, long on);
void jdataview_setkeyfocusable(t_object *dv, long on);
void jdataview_setenabledeletekey(t_object *dv, long on);
void jdataview_setcolumnheaderheight(t_object *dv, double height);
void jdataview_setcolumnheadercluemsg(t_object *dv, t_symbol *msg);
void jdataview_setvscroll(t_object *dv, long on);
void jdataview_sethscroll(t_object *dv, long on);
void jdataview_setautosizeright(t_object *dv, long on);

#ifdef __cplusplus
}

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::toolkit {

/* How a custom cell paint gets a drawing context for the view: the drawing layer above makes
   one around the toolkit Graphics, makes it the view's for the call and takes it down after.
   Without it custom cells are filled with their background only. */
struct DataViewSeams {
    void (*withViewContext)(juce::Graphics &g, t_object *view, int width, int height, void (*paint)(void *),
                            void *argument) = nullptr;
};
void setDataViewSeams(const DataViewSeams &seams);

/* The list a view shows (tests): null when the view shows none. */
juce::ListBox *dataViewList(t_object *dv, t_object *view);
/* Cell paints and text reads asked so far (tests and benchmarks: only visible rows are asked). */
long dataViewCellsPainted(t_object *dv);

} // namespace zov::toolkit
#endif

#endif
