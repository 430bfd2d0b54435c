/* The table view ("jdataview" in "nobox"): rows are opaque references that a client object
   describes cell by cell, in named columns; each patcher view that shows the table has its own
   selection and hover. */
#ifndef ZOV_DATAVIEW_H
#define ZOV_DATAVIEW_H

#include "zov/dictionary.h"
#include "zov/geometry.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void *t_rowref;

t_object *jdataview_new(void);
void jdataview_setclient(t_object *dv, t_object *client);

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
void jcolumn_setcustompaint(t_object *column, t_symbol *msg);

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
void jdataview_getallrows(t_object *dv, long *count, t_rowref **rows);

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
void jdataview_setselectcolor(t_object *dv, const t_jrgba *color);
void jdataview_setrowcolor1(t_object *dv, const t_jrgba *color);
void jdataview_setrowcolor2(t_object *dv, const t_jrgba *color);
void jdataview_setdragenabled(t_object *dv, long on);
void jdataview_setkeyfocusable(t_object *dv, long on);
void jdataview_setcolumnheaderheight(t_object *dv, double height);
void jdataview_setcolumnheadercluemsg(t_object *dv, t_symbol *msg);
void jdataview_setautosizeright(t_object *dv, long on);

/* The row at index of the section (null out of range); the index of a row and its section
   (a row no section holds: 0 and the first section). */
t_rowref jdataview_id2row(t_object *dv, void *section, long index);
long jdataview_row2id(t_object *dv, t_rowref row, void **section);

/* Column ids are process-wide, from 1. */
t_object *jdataview_id2column(t_object *dv, long id);
long jdataview_colname2id(t_object *dv, t_symbol *name);
t_symbol *jcolumn_getname(t_object *column);
long jcolumn_getid(t_object *column);

/* The client message that names each cell's component kind (column, row, long *kind,
   long *options, t_symbol **symbol). */
void jcolumn_setrowcomponentmsg(t_object *column, t_symbol *msg);
void jcolumn_setvaluemsg(t_object *column, t_symbol *msg, t_symbol *beginmsg, t_symbol *endmsg);
t_symbol *jdataview_getfontname(t_object *dv);
double jdataview_getfontsize(t_object *dv);

/* Columns: hidden ones, look-ups by position, sorting, the cells' messages and the client's own
   reference. */
/* A hidden column; the components hear "columndeleted" before the column leaves the view's
   tables (it is freed with the view). */
t_object *jdataview_addcolumn_hidden(t_object *dv, t_symbol *name, t_symbol *before, short unused);
void jdataview_deletecolumn(t_object *dv, t_object *column);
/* Index in insertion order, -1 when none. */
long jdataview_colname2index(t_object *dv, t_symbol *name);
/* In the first component's header order (hidden columns counted), else insertion order. */
t_object *jdataview_getnthcolumn(t_object *dv, long index);
long jdataview_getnumcolumns(t_object *dv);
/* Each tells the components only on a change of its truth value. */
void jcolumn_setsortable(t_object *column, long on);
void jcolumn_setdraggable(t_object *column, long on);
void jcolumn_setinitiallysorted(t_object *column, long on);
void jcolumn_setnumeric(t_object *column, long on);
/* A check-box column in one step: kind 1 (0 for a null selector), value message, numeric. */
void jcolumn_setcheckbox(t_object *column, t_symbol *msg);
void jcolumn_setcustomsort(t_object *column, t_symbol *msg);
void jcolumn_setoverridesort(t_object *column, char on);
void jcolumn_setcellcluemsg(t_object *column, t_symbol *msg);
void jcolumn_setcelltextcolormsg(t_object *column, t_symbol *msg);
void jcolumn_setcelltextstylemsg(t_object *column, t_symbol *msg);
void jcolumn_setindentspacing(t_object *column, double spacing);
void jcolumn_setreference(t_object *column, void *reference);
void *jcolumn_getreference(t_object *column);
/* Tells the column's components any notification, with the column as data. */
void jcolumn_update(t_object *column, t_symbol *notification);

/* Settings, size and scrolling. */
void jdataview_setheight(t_object *dv, long height);
void jdataview_setbordercolor(t_object *dv, const t_jrgba *color);
void jdataview_setborderthickness(t_object *dv, long thickness);
void jdataview_setusesystemfont(t_object *dv, long on);
void jdataview_setusecharheightfont(t_object *dv, long on);
void jdataview_setusegradient(t_object *dv, long on);
void jdataview_setcustomselectcolor(t_object *dv, char on);
void jdataview_setdrawgrid(t_object *dv, char on);
void jdataview_setautosizebottom(t_object *dv, long on);
void jdataview_setautosizerightcolumn(t_object *dv, long on);
/* From the first component's scroll bar: range start and end, visible start and size; 0, or
   -1 with nothing written when not shown. */
long jdataview_gethorizscrollvalues(t_object *dv, double *start, double *end, double *visibleStart, double *size);
long jdataview_getvertscrollvalues(t_object *dv, double *start, double *end, double *visibleStart, double *size);
void jdataview_sethorizscrollvalues(t_object *dv, double start, double size);
void jdataview_setvertscrollvalues(t_object *dv, double start, double size);
/* Shows or hides every component's scroll bars; components made later take the setting.
   0, or -1 when a component has no list. */
long jdataview_setscrollvisible(t_object *dv, long vertical, long horizontal);

/* Rows, selection, editing and sorting. */
void jdataview_forcecellvisible(t_object *dv, t_symbol *column, t_rowref row);
void jdataview_deleterow(t_object *dv, t_rowref row);
t_rowref *jdataview_getselectedrows(t_object *dv);
void jdataview_selectnone(t_object *dv);
/* The components select the cell's row; the client hears "selected". */
void jdataview_selectcell(t_object *dv, t_symbol *column, t_rowref row);
void jdataview_selectcellinview(t_object *dv, t_object *view, t_symbol *column, t_rowref row);
void jdataview_editcell(t_object *dv, t_symbol *column, t_rowref row);
void jdataview_resort(t_object *dv);

#ifdef __cplusplus
}
#endif

#endif
