/* The table view ("jdataview" in "nobox"): rows are opaque references that a client object
   describes cell by cell, in named columns; each patcher view that shows the table has its own
   component (dataviewcomponent.h), selection and hover. The rows and columns are the data
   view's; it tells the components every change by a named notification. The client answers
   the cell messages:

   "getcelltext" (column, row, char *buffer, long size): the cell's text, terminated;
   "getcellvalue" (column, row, long *found, t_atom *value): a value to sort by, found 1;
   "getrowcolor" (row, long odd, t_jrgba *colour): the row's background;
   "getcelltooltip" (column, row, t_rect *cell, char *buffer, long size);
   a column's custom paint message (view, column, row, double width, double height, long
   selected, long index), called directly, painting through the view's drawing context;
   a column's cell enter, moved and exit messages (column, row, double x, double y), called
   directly;
   "selected" (column, row), "selectedrow" (row), "doubleclick" (column, row);
   "dragreceiver" answering the object that takes drops on the list (through the drag
   protocol: "acceptsdrag", "dragdrop" and the actions it offers); "deleterows" (count, rows) for rows the view deleted.

   Main (message) thread only. */
#ifndef ZOV_TOOLKIT_DATAVIEW_H
#define ZOV_TOOLKIT_DATAVIEW_H

#include "data/dictionary.h"
#include "kernel/types.h"
#include "patcher/patchertypes.h"
#include "zov/dataview.h"


#ifdef __cplusplus
extern "C" {
#endif

t_object *jdataview_getclient(t_object *dv);

/* Widths are clamped to the narrowest and widest. */
long jcolumn_getwidth(t_object *column);
void jcolumn_setcluemsg(t_object *column, t_symbol *msg);
void jcolumn_setcellentermsg(t_object *column, t_symbol *msg);
void jcolumn_setcellmovedmsg(t_object *column, t_symbol *msg);
void jcolumn_setcellexitmsg(t_object *column, t_symbol *msg);

long jcolumn_getnumeric(t_object *column);
void jcolumn_setshowinfobutton(t_object *column, char on);

/* Rows are appended in the order given; answers nothing. */
void jdataview_addrows(t_object *dv, long count, t_rowref *rows);
void jdataview_addrow(t_object *dv, t_rowref row);
void jdataview_deleterows(t_object *dv, long count, t_rowref *rows);
void jdataview_clear(t_object *dv);
long jdataview_getnumrows(t_object *dv);
/* Scrolls every view so that the row shows. */
void jdataview_showrow(t_object *dv, t_rowref row);
/* From any thread: the row (all cells for a null row, or for a null or empty column) is
   repainted on the main thread; many full repaints asked before it runs make one. A cell of a
   closed section is not repainted. */
void jdataview_redrawrow(t_object *dv, t_rowref row);
void jdataview_redrawcell(t_object *dv, t_symbol *column, t_rowref row);
/* The record a client's "sortdata" (column name, record) gets before its custom sort runs. */
typedef struct _jdv_sortrec {
    t_object *column;
    char ascending;
    t_object *client;
    t_object *view;
} t_jdv_sortrec;
/* Orders every section by a sortable column (or a name no column has): a custom sort
   selector's client function (none: no reorder), a numeric column's values, else the client's
   value where it answers one, else the text without regard to case, stably. Sets the column's
   direction. */
void jdataview_sort(t_object *dv, t_symbol *column, long ascending);

/* Arrays from sysmem_newptr that the caller frees; null and 0 when empty. */
void jdataview_getselectedrowsforview(t_object *dv, t_object *view, long *count, t_rowref **rows);
/* Removes the view's selected rows from the table; the client's "deleterows" (count, rows)
   hears them first, so it may free them after. */
void jdataview_deleteselectedrowsforview(t_object *dv, t_object *view);
void jdataview_selectallforview(t_object *dv, t_object *view);
long jdataview_selectedrowcountforview(t_object *dv, t_object *view);
/* The non-empty cells of the visible columns joined by separator, one line a row, each cell
   read whole; a new sysmem block in *text (null for no rows). */
void jdataview_gettextinrows(t_object *dv, t_rowref *rows, long count, const char *separator, char **text);

/* Settings; each reaches the lists already shown. */
void jdataview_setrowheight(t_object *dv, double height);
double jdataview_getrowheight(t_object *dv);
void jdataview_setmultiselect(t_object *dv, long on);
void jdataview_setenabledeletekey(t_object *dv, long on);
void jdataview_setvscroll(t_object *dv, long on);
void jdataview_sethscroll(t_object *dv, long on);
/* The view's width follows its container (jdataview_containersize). */
void jdataview_setautosizeright(t_object *dv, long on);

/* Settings, scrolling and client services (settings.cpp). The class, with its messages
   "showhidden", "notifycomponents" (from code only) and "getheight". */
void jdataview_initclass(void);
/* getbordercolor answers 1 and the colour once one was set, else 0 and writes nothing. */
void jdataview_setcanselectmultiple(t_object *dv, long on);
/* For components made afterwards. */
void jdataview_setpaintcellseparator(t_object *dv, char on);
void jdataview_setrowinset(t_object *dv, long top, long bottom);
void jdataview_setheadertextcolor(t_object *dv, const t_jrgba *color);
/* The view's width (height) follows its container; the right column takes the rest. */
void jdataview_setoverridefocus(t_object *dv, long on);
void jdataview_setcontext(t_object *dv, t_object *context);
void jdataview_setreturnkeycolumn(t_object *dv, t_object *column);
/* 0 and nothing written unless an autosize flag is set; else the box's "containersizechange"
   answers, or the container's width and height are taken as the flags say (1). */
long jdataview_containersize(t_object *dv, t_object *box, long *width, long *height, long containerWidth,
                             long containerHeight);
/* The client's char attribute "modal". */
void jdataview_entermodalstate(t_object *dv, long on);
/* The component of that patcher view (the first for null); null when none. */
void *jdataview_componentforview(t_object *dv, t_object *view);

/* What the components ask and tell. The rows are one section, "default": open, header hidden. */
long jdataview_numsections(t_object *dv);
void *jdataview_getnthsection(t_object *dv, long index);
long jdataview_section_getnumrows(t_object *dv, void *section);
long jdataview_section_isopen(t_object *dv, void *section);
/* Tells the components "numrowschanged" when the state changes. */
void jdataview_section_setopen(t_object *dv, void *section, long open);
long jdataview_section_headervisible(t_object *dv, void *section);
t_symbol *jdataview_section_getname(t_object *dv, void *section);
struct _jsurface *jdataview_section_geticon(t_object *dv, void *section);

/* Sections (sections.cpp), in creation order; the first lives as long as the view and takes
   the rows of jdataview_addrow(s) and jdataview_deleterow(s). */
void *jdataview_newsection(t_object *dv, const char *name, void *opaque, struct _jsurface *icon, char open,
                           char headervisible);
/* A new cleared block of one byte per section and one more (0), freed by the caller. */
void jdataview_getsectionopenness(t_object *dv, char **state);
void jdataview_setsectionopenness(t_object *dv, char *state);
/* Frees every section after the first; with all, the first too (the view keeps none). */
void jdataview_deletesections(t_object *dv, long all);
/* Empties every section, keeping them. */
void jdataview_clearsections(t_object *dv);
void jdataview_addrowtosection(t_object *dv, void *section, t_rowref row);
void jdataview_addrowstosection(t_object *dv, void *section, long count, t_rowref *rows);
/* {index, column id (-1 for no such column), section}; the flag is left alone. */
void jdataview_celldesc(t_object *dv, t_symbol *column, t_rowref row, struct _celldesc *desc);
void jdataview_enablerow(t_object *dv, t_rowref row, long enable);
void jdataview_enablecell(t_object *dv, t_symbol *column, t_rowref row, long enable);
/* The main-thread end of a redraw: (column id, row index, section) atoms to a notification. */
void jdataview_dfn(t_object *dv, t_symbol *message, short argc, t_atom *argv);

/* Selection, editing and sorting (selection.cpp). Without a patcher view: the first
   component's. Arrays are null-terminated kernel blocks the caller frees; null for none. */
long jdataview_selectedrowcount(t_object *dv);
void jdataview_deleteselectedrows(t_object *dv);
t_rowref *jdataview_section_getallrows(t_object *dv, void *section, long *count);
/* Opens the cell's editor 300 ms later on the main thread (a click that selects the row
   finishes first); nothing once the view is freed. */
void jdataview_doeditcell(t_object *dv, t_symbol *column, short argc, t_atom *argv);
/* flag: whether a cell text editor is open; 0: whether it has selected text. */
long jdataview_iscelltextselected(t_object *dv, char flag);
void jdataview_cellcut(t_object *dv);
void jdataview_cellcopy(t_object *dv);
void jdataview_cellpaste(t_object *dv);
/* Shows the column as the sort column (direction kept in the column); before any component,
   the first one made takes it over. */
void jdataview_sortcolumn(t_object *dv, t_symbol *column, long ascending);
long jdataview_getsortcolumn(t_object *dv);

/* Column ids are process-wide, from 1. */
t_symbol *jdataview_id2colname(t_object *dv, long id);
t_symbol *jcolumn_getlabel(t_object *column);
long jcolumn_getminwidth(t_object *column);
long jcolumn_getmaxwidth(t_object *column);
long jcolumn_gethideable(t_object *column);
long jcolumn_getsortable(t_object *column);
long jcolumn_getdraggable(t_object *column);
long jcolumn_getinitiallysorted(t_object *column);
/* 1: a sort by the column runs forwards. */
long jcolumn_getsortforwards(t_object *column);
t_symbol *jcolumn_getinsertbefore(t_object *column);
t_symbol *jcolumn_getcustompaint(t_object *column);
long jcolumn_getautosize(t_object *column);
long jcolumn_getcomponent(t_object *column);
t_symbol *jcolumn_getrowcomponentmsg(t_object *column);
/* The client messages for a cell's new value (column, row, long count, t_atom *values) and for
   the begin and end of a change (column, row). */
long jcolumn_getshowinfobutton(t_object *column);
t_symbol *jcolumn_getcustommenu_setmsg(t_object *column);

/* Settings the components read. */
long jdataview_getheight(t_object *dv);
double jdataview_getcolumnheaderheight(t_object *dv);
long jdataview_getautosizerightcolumn(t_object *dv);
long jdataview_getborderthickness(t_object *dv);
long jdataview_getbordercolor(t_object *dv, t_jrgba *color);
long jdataview_getinset(t_object *dv);
void jdataview_getrowinset(t_object *dv, long *top, long *bottom);
void jdataview_getselectcolor(t_object *dv, t_jrgba *color);
char jdataview_getcustomselectcolor(t_object *dv);
long jdataview_getusegradient(t_object *dv);
char jdataview_getdrawgrid(t_object *dv);
char jdataview_getpaintcellseparator(t_object *dv);
void jdataview_getheaderbgcolor(t_object *dv, t_jrgba *color);
void jdataview_getheadertextcolor(t_object *dv, t_jrgba *color);
long jdataview_getheadersolidcolor(t_object *dv);
short jdataview_getcanselectmultiple(t_object *dv);
long jdataview_getkeyfocusable(t_object *dv);
long jdataview_getenabledeletekey(t_object *dv);
long jdataview_getdragenabled(t_object *dv);
long jdataview_getoverridefocus(t_object *dv);
long jdataview_getusesystemfont(t_object *dv);
t_object *jdataview_getcontext(t_object *dv);
t_object *jdataview_getreturnkeycolumn(t_object *dv);
/* The column that typing searches (none by default). */
void jdataview_setsearchcolumn(t_object *dv, t_object *column);

/* The client's answers and what the components tell it. */
long jdataview_getcelltext(t_object *dv, t_symbol *column, t_rowref row, char *text, long size);
void jdataview_getcelltextcolor(t_object *dv, t_symbol *column, t_rowref row, t_jrgba *color);
void jdataview_getcelltextstyle(t_object *dv, t_symbol *column, t_rowref row, long *style, long *justification);
double jdataview_getcellindent(t_object *dv, t_symbol *column, t_rowref row);
long jdataview_getcelltooltip(t_object *dv, t_symbol *column, t_rowref row, t_rect *cell, char *text, long size);
long jdataview_colorbycell(t_object *dv);
void jdataview_getcellcolor(t_object *dv, t_symbol *column, t_rowref row, long odd, t_jrgba *color);
void jdataview_getrowcolor(t_object *dv, t_rowref row, long odd, t_jrgba *color);
long jdataview_getcelleditable(t_object *dv, t_symbol *column, t_rowref row);
long jdataview_getcellcomponent(t_object *dv, t_symbol *column, t_rowref row, long *options, t_symbol **symbol);
/* The cell's value: *count preset to the room in values, set by the client; 0 or -1. */
long jdataview_getcellvalue(t_object *dv, t_symbol *column, t_rowref row, long *count, t_atom *values);
void jdataview_setcellvalue(t_object *dv, t_symbol *column, t_rowref row, long count, t_atom *values);
void jdataview_begincellchange(t_object *dv, t_symbol *column, t_rowref row);
void jdataview_endcellchange(t_object *dv, t_symbol *column, t_rowref row);
t_object *jdataview_getrowobject(t_object *dv, t_rowref row);
t_object *jdataview_getdragreceiver(t_object *dv);
void jdataview_clientpaintcell(t_object *dv, t_symbol *selector, t_object *patcherview, t_symbol *column,
                               t_rowref row, double width, double height, long selected, long index);
void jdataview_selected(t_object *dv, t_symbol *column, t_rowref row);
void jdataview_selectedrow(t_object *dv, t_rowref row);
void jdataview_doubleclick(t_object *dv, t_symbol *column, t_rowref row);
void jdataview_contextualclick(t_object *dv, t_symbol *column, t_rowref row);
void jdataview_cellenter(t_object *dv, t_symbol *column, t_rowref row, double x, double y);
void jdataview_cellexit(t_object *dv, t_symbol *column, t_rowref row, double x, double y);
void jdataview_cellmove(t_object *dv, t_symbol *column, t_rowref row, double x, double y);
/* The row typing text leads to, from the search column's texts of the open sections, read
   once per burst (their first 31 characters, upper-cased, in order): the entry matching the
   most leading characters, else the one the text's first character falls before, else the
   first (text at or before the first entry) or last entry. "" drops the burst's entries and
   answers null. */
t_rowref jdataview_search(t_object *dv, const char *text);
/* Typing: the row whose search-column text best matches the text is selected; "" forgets. */
void jdataview_keynavigate(t_object *dv, const char *text);

/* More of the client's answers (protocol.cpp); each sends only with a client, a column name
   and a row, else answers -1 (or as noted) and leaves the presets. */
/* Only when the client has its own "getcelltextlength"; -1 otherwise. */
long jdataview_getcelltextlength(t_object *dv, t_symbol *column, t_rowref row, long *length);
/* The client allocates *units; the caller frees it. */
long jdataview_getcellunitsyms(t_object *dv, t_symbol *column, t_rowref row, long *count, t_atom **units);
/* Items in atoms (*count preset to their room); *enabled (client's, freed by the caller) and
   *current (-1 preset by the caller). */
long jdataview_getcellmenu(t_object *dv, t_symbol *column, t_rowref row, long *count, t_atom *items, char **enabled,
                           long *current);
long jdataview_getcellicon(t_object *dv, t_symbol *column, t_rowref row, struct _jsurface **icon);
long jdataview_getcellfiletypes(t_object *dv, t_symbol *column, t_rowref row, long *count, uint32_t **types,
                                char *mustfree);
/* The characters the cell's editor refuses, or null for none. */
t_symbol *jdataview_getcellfilterval(t_object *dv, t_symbol *column, t_rowref row);
long jdataview_getcelldescription(t_object *dv, t_symbol *column, t_rowref row, char *text);
/* The column's clue selector's answer: two texts and two flags; 0 when it gave both texts. */
long jdataview_getcellclue(t_object *dv, t_symbol *column, t_rowref row, char **first, char **second, char *message,
                           char *astext);

/* A cell named to the components: its row in the section, column id, section, a flag. */
typedef struct _celldesc {
    long row;
    long column;
    void *section;
    long flag;
} t_celldesc;

/* Every component hears the notification (then the view's own attached clients, once per
   component). */
void jdataview_compnotify(t_object *dv, t_symbol *name, void *data);

#ifdef __cplusplus
}

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace zov::toolkit {

/* How a custom cell paint gets a drawing context for the view: the drawing layer above makes
   one around the toolkit Graphics, makes it the view's for the call and takes it down after.
   Without it custom cells are filled with their background only. */
struct DataViewSeams {
    void (*withViewContext)(juce::Graphics &g, t_object *view, int width, int height, void (*paint)(void *),
                            void *argument) = nullptr;
    /* The millisecond clock typing is timed by (tests inject one); JUCE's approximate counter
       without it. */
    juce::uint32 (*now)() = nullptr;
    /* The interactive cells (1 check box, 2 text, 3 slider, 4 colour, 5 menu) for a kind, its
       option bits and symbol; null: the cell is painted text. Filled by the cell kinds' layer
       (tests fill it with kinds of their own); without it every cell is painted text. */
    class DataTableComponent *(*newCell)(class DataViewComponent &owner, long kind, long options,
                                         t_symbol *symbol) = nullptr;
    /* The info button's bubble: shown with the clue pointing at the screen area, answering a
       handle the hiding takes; null: no bubble. */
    void *(*showBubble)(const juce::String &text, juce::Rectangle<int> screenArea) = nullptr;
    void (*hideBubble)(void *bubble) = nullptr;
    /* Fills *colour from the named colour of the program's colour scheme; false when the scheme
       has none. The first view made once it is filled reads the default row, selection and cell
       text colours through it, and every later view of the process reuses them; views made
       before then keep the built-in colours. */
    bool (*schemeColour)(t_symbol *name, t_jrgba *colour) = nullptr;
};
void setDataViewSeams(const DataViewSeams &seams);
/* The millisecond clock of typing and of cells' timing: the seam's, else JUCE's approximate
   counter. */
juce::uint32 dataViewNow();
/* The seams in place: a layer filling one of them keeps the others. */
const DataViewSeams &dataViewSeams();
/* Forgets the default colours read from the scheme: the next view made reads them again
   (tests). */
void forgetSchemeColours();

/* Each column's width and visibility as {name: {"width": w, "visible": 0 or 1}}, in insertion
   order: the form that keeps a hidden column's width (jdataview_restorecolumnwidths reads it). */
void saveColumnStates(t_object *dv, t_dictionary **d);

/* The table a view shows (tests): null when the view shows none. */
juce::ListBox *dataViewList(t_object *dv, t_object *view);
class DataViewComponent;
DataViewComponent *dataViewComponent(t_object *dv, t_object *view);
/* Cell paints and text reads asked so far (tests and benchmarks: only visible rows are asked). */
long dataViewCellsPainted(t_object *dv);

/* A client's cell text written into the view's buffer of size bytes: cut, when it is longer,
   where a UTF-8 character begins, and terminated. */
void copyCellText(const std::string &text, char *buffer, long size);

} // namespace zov::toolkit
#endif

#endif
