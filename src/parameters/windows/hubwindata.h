/* The table of the Parameters window: the box "param_hub_windata", client of a data view whose
   rows are the parameter objects of one hub and whose columns are their settings. It follows
   the hub's "param_add", "param_remove" and "param_modify", enables each row's cells by the
   parameter's type, and hands every edit to the owner's patcher as one undoable step. */
#ifndef ZOV_PARAMETERS_WINDOWS_HUBWINDATA_H
#define ZOV_PARAMETERS_WINDOWS_HUBWINDATA_H

#include "box/jbox.h"
#include "parameters/paramobject.h"
#include "zov/geometry.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _param_hub_windata {
    t_jbox box;
    t_object *dv;          /* the data view, owned */
    t_jrgba brgba;
    t_jrgba frgba;
    t_jrgba selectcolor;
    double rowheight;
    struct _jtextlayout *tool_layout; /* the tool column's "p", made on the first paint */
} t_param_hub_windata;

/* The class in "box"; again does nothing. */
void param_hub_windata_initclass(void);
t_param_hub_windata *param_hub_windata_new(t_symbol *name, long count, t_atom *atoms);
void param_hub_windata_free(t_param_hub_windata *x);
void param_hub_windata_initdataview(t_param_hub_windata *x);
/* Adds the parameters as rows at once, then enables the rows of live parameters and their
   cells. */
void param_hub_windata_addsomerows(t_param_hub_windata *x, long count, t_param_object **parameters);
void param_hub_windata_enable_cells(t_object *dv, t_param_object *p, long numeric);
/* An edited cell, converted by its column, as one undoable edit of the owner's patcher;
   dropped when the parameter has no owner or the patcher no editing controller. */
void param_hub_windata_setvalue(t_param_hub_windata *x, t_param_object *row, t_symbol *attribute, long count,
                                t_atom *atoms);
void param_hub_windata_tool_setmenu(t_param_hub_windata *x, t_param_object *row, long index);
void param_hub_windata_tool_reveal(t_param_hub_windata *x, t_param_object *row);
void param_hub_windata_tool_initialize(t_param_hub_windata *x, t_param_object *row);
void param_hub_windata_tool_update_initial(t_param_hub_windata *x, t_param_object *row);

#ifdef __cplusplus
}

#include <initializer_list>
#include <vector>

namespace zov::paramwindows {

/* How an edited cell's atoms become the attribute's value. */
enum class EditKind { Integer, Float, Symbol, Atoms, Menu, Action };
enum { CellCheckBox = 1, CellText = 2, CellMenu = 5 };

/* One column of the table, in display order. Widths of 0 keep the data view's own. */
struct ColumnSpec {
    const char *key;
    const char *label;
    long width, minimum, maximum;
    int component;
    bool numeric, hideable, shown, textcolor;
    EditKind edit;
};
const std::initializer_list<ColumnSpec> &columnSpecs();
/* The column of that name, or null. */
const ColumnSpec *columnSpec(t_symbol *column);
/* The column key without "parameter_": the stem of its messages. */
const char *shortName(const ColumnSpec &c);

/* The texts a menu column offers, in the order of the numbers they stand for. */
struct MenuColumn {
    const char *key;
    std::initializer_list<const char *> items;
    long unknown; /* the number of a text not among the items */
};
const MenuColumn *menuColumn(t_symbol *column);
/* The item's number, or the column's number for unknown texts. */
long menuNumber(const MenuColumn &m, t_symbol *text);

/* The columns whose cells follow the parameter's type, and whether such a cell is enabled
   (numeric: the row's settings are numbers; the Parameters table passes type below Blob, or 0
   right after the visibility changed). */
std::vector<const char *> enabledColumns();
bool cellEnabled(t_param_object *p, t_symbol *column, long numeric);

/* Whether the parameter can be read: a live parameter object. */
bool liveParameter(const void *p);
/* The row as its parameter when it is a live one, else null. */
t_param_object *rowParameter(const void *row);

/* The installers of the cells' answers and of the edits (one file each). */
void installWindataCells(t_class *c);
void installWindataEdits(t_class *c);

} // namespace zov::paramwindows
#endif

#endif
