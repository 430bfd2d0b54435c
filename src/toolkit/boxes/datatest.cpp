/* "jdatatest" and "fcb": the data view's test boxes. Row references are small numbers (1, 2,
   ...) standing in for pointers; a column's index in "fcb" is read back from its name. */
#include "toolkit/boxes/datatest.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "box/jbox.h"
#include "data/dictionaryattributes.h"
#include "graphics/jgraphics.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "toolkit/boxes/boxmaking.h"
#include "toolkit/dataview/dataview.h"
#include "zov/patcherview.h"
#include "zov/ports.h"

namespace {

// Two box classes answer the messages of a data view that each box creates, becomes the client of
// and frees. A class is registered once; its new function makes the box, then the view with its
// columns and rows, and only then applies the saved attributes and marks the box ready. From there
// the view calls back with a column symbol and a row reference, which the handlers turn into text,
// values and colours. The "jdatatest" handlers mostly work from file-level variables, so its boxes
// share that state, while each "fcb" keeps its own grid of numbers and selection flags.
t_class *g_jdatatest = nullptr;
t_class *g_fcb = nullptr;

/* Shared by every "jdatatest": check states by row, column "five"'s values of rows 1 and 3,
   the alternating editability of row 2, the last sort record. */
char g_checks[5] = {0, 1, 0, 1, 0};
// Slot 0 belongs to row 1 and slot 1 to row 3; jdatatest_value5 writes them and
// jdatatest_getcellvalue reads them back.
long g_five[2] = {0, 0};
bool g_editable = false;
// Borrowed, not copied: the record handed to jdatatest_sortdata has to stay alive for as long as
// jdatatest_sort3 may be called.
t_jdv_sortrec *g_sortRecord = nullptr;

// Row references are never dereferenced; the number travels in the pointer's bits, so this and
// rowRef must stay exact inverses.
long rowNumber(t_rowref row) { return static_cast<long>(reinterpret_cast<intptr_t>(row)); }
t_rowref rowRef(long n) { return reinterpret_cast<t_rowref>(static_cast<intptr_t>(n)); }
/* The row value of "jdatatest": the reference for rows 1 to 4, else 0. */
long rowValue(t_rowref row)
{
    // Folding unknown rows to 0 lets callers use the result directly as an index into the five
    // check states, and as a false value where they need to reject the row.
    const long n = rowNumber(row);
    return n >= 1 && n <= 4 ? n : 0;
}

// Compares the text, not the symbol's address; a null symbol matches no name.
bool named(t_symbol *s, const char *name) { return s && std::strcmp(s->s_name, name) == 0; }

// Formats with one or two numbers: when the format uses only the first, the extra argument is
// ignored, as snprintf permits. Text too long for the buffer is cut and still terminated.
void writeText(char *buffer, long size, const char *format, long a, long b = 0)
{
    if (buffer && size > 0)
        std::snprintf(buffer, static_cast<std::size_t>(size), format, a, b);
}

/* --- jdatatest --- */

void jdatatest_getcelltext(t_jdatatest *, t_symbol *column, t_rowref row, char *buffer, long size)
{
    // Row 3 reads "6" in column "two", "1--3" in "one" and "3--3" in "three"; any other column
    // gives "0--3".
    const long v = rowValue(row);
    if (named(column, "two"))
        writeText(buffer, size, "%ld", v * 2);
    else
        writeText(buffer, size, "%ld--%ld", named(column, "one") ? 1 : named(column, "three") ? 3 : 0, v);
}

void jdatatest_getcellvalue(t_jdatatest *, t_symbol *column, t_rowref row, long *count, t_atom *values)
{
    // On entry the count is the room in the values array, on return the number of atoms written,
    // so a count below 1 means there is nowhere to put the answer.
    if (!count || !values || *count < 1)
        return;
    const long v = rowValue(row);
    if (named(column, "two")) {
        atom_setlong(values, v * 2);
    } else if (named(column, "four")) {
        // Rows outside 1 to 4 read slot 0, which jdatatest_check4 never writes, so they always
        // show as unchecked.
        atom_setlong(values, g_checks[v]);
    } else if (named(column, "five")) {
        atom_setlong(values, v == 1 ? g_five[0] : v == 3 ? g_five[1] : 0);
    } else {
        // The remaining columns have no value here; count and values stay as the caller passed
        // them.
        return;
    }
    *count = 1;
}

void jdatatest_getcellcolor(t_jdatatest *, t_symbol *column, t_rowref, long index, t_jrgba *colour)
{
    if (!colour)
        return;
    // Components are on a 0 to 255 scale until the division at the end; this first set serves
    // every column not named below.
    double r = 239, g = 211, b = 225;
    if (named(column, "one"))
        r = 198, g = 198, b = 198;
    else if (named(column, "two"))
        r = 215, g = 232, b = 137;
    else if (named(column, "three"))
        r = 185, g = 206, b = 226;
    // Every index but 0 is darkened to nine tenths: column "one" has components of 198 / 255,
    // about 0.78, at index 0 and about 0.70 elsewhere.
    const double k = index == 0 ? 1.0 : 0.9;
    *colour = {k * r / 255, k * g / 255, k * b / 255, 1.0};
}

long jdatatest_getcelleditable(t_jdatatest *, t_symbol *, t_rowref row)
{
    // Tested on the raw number, so rows beyond 4, such as those added later, are editable too.
    if (rowNumber(row) != 2)
        return 1;
    // Asking changes the answer: the first query for row 2 gives 1, the next 0, and so on. The
    // flag is shared, so a query from another box also advances it.
    g_editable = !g_editable;
    return g_editable ? 1 : 0;
}

// Draws one cell of the custom-painted column: a light grey rectangle inset by 5 on each side,
// then two black diagonals on top. The fill comes first because it would otherwise cover the
// lines.
void jdatatest_paint3(t_jdatatest *, t_object *view, double width, double height)
{
    t_jgraphics *g = view ? patcherview_get_jgraphics(view) : nullptr;
    if (!g)
        return;
    jgraphics_set_source_rgba(g, 0.9, 0.9, 0.9, 1.0);
    jgraphics_rectangle(g, 5, 5, width - 10, height - 10);
    jgraphics_fill(g);
    jgraphics_set_source_rgba(g, 0, 0, 0, 1);
    jgraphics_set_line_width(g, 1);
    jgraphics_set_line_cap(g, 2);
    jgraphics_move_to(g, 1, 1);
    jgraphics_line_to(g, width - 1, height - 1);
    jgraphics_move_to(g, width - 1, 1);
    jgraphics_line_to(g, 1, height - 1);
    jgraphics_stroke(g);
}

void jdatatest_check4(t_jdatatest *, t_symbol *, t_rowref row, long count, t_atom *values)
{
    const long v = rowValue(row);
    // A row value of 0 is refused, which keeps slot 0 clear for unknown rows; any non-zero atom is
    // stored as 1.
    if (v && count > 0 && values)
        g_checks[v] = atom_getlong(values) != 0 ? 1 : 0;
}

void jdatatest_rowcomp5(t_jdatatest *, t_symbol *, t_rowref row, long *component, long *options)
{
    // The row's own number serves as the component, so row 2 reports 2 and a row outside 1 to 4
    // reports 0. Either output pointer may be null.
    if (component)
        *component = rowValue(row);
    if (options)
        *options = 0;
}

void jdatatest_value5(t_jdatatest *, t_symbol *, t_rowref row, long count, t_atom *values)
{
    const long v = rowValue(row);
    // Only rows 1 and 3 have storage. Another row, or a call without values, falls to the message
    // below and stores nothing.
    if ((v == 1 || v == 3) && count > 0 && values) {
        g_five[v == 1 ? 0 : 1] = atom_getlong(values);
        post(v == 1 ? "row one value5" : "row three value5");
    } else {
        // Prints the raw reference in hexadecimal rather than the folded row value, so that a row
        // beyond 4 can still be told apart: row 12 appears as c.
        post("some other value row %lx", static_cast<unsigned long>(rowNumber(row)));
    }
}

void jdatatest_sortdata(t_jdatatest *, t_symbol *, t_jdv_sortrec *record) { g_sortRecord = record; }

// The comparison gets just the two rows, so the direction has to come from the record kept by
// jdatatest_sortdata; without a record the order is ascending. Rows 1 and 3 give 1 when ascending
// and 0 when the record's ascending field is 0.
long jdatatest_sort3(t_rowref a, t_rowref b)
{
    const bool backwards = g_sortRecord && g_sortRecord->ascending == 0;
    return (rowNumber(a) < rowNumber(b)) != backwards ? 1 : 0;
}

void jdatatest_getdrawparams(t_jdatatest *, t_object *, t_jboxdrawparams *p)
{
    if (!p)
        return;
    p->d_inletheight = 3;
    p->d_inletoffset = 0;
    p->d_outletheight = 3;
    p->d_outletoffset = 0;
    p->d_reserved = 0;
    p->d_bordercolor.red = 0;
    p->d_boxfillcolor.red = 0;
}

// Takes, in order and all optional: name, label, width, minimum width, maximum width and the
// column passed as the one to insert before. A missing or non-symbol label falls back to the name.
void jdatatest_addcolumn(t_jdatatest *x, t_symbol *, long argc, t_atom *argv)
{
    char name[64];
    // The generated name is one above the current column count: with the five starting columns it
    // is "col 6". It is used only when the first atom is not a symbol.
    std::snprintf(name, sizeof name, "col %ld", jdataview_getnumcolumns(x->d_dataview) + 1);
    t_symbol *n = argc > 0 && atom_gettype(argv) == ATOM_SYMBOL ? atom_getsym(argv) : gensym(name);
    t_symbol *label = argc > 1 && atom_gettype(argv + 1) == ATOM_SYMBOL ? atom_getsym(argv + 1) : n;
    const long width = argc > 2 ? atom_getlong(argv + 2) : 100;
    const long minimum = argc > 3 ? atom_getlong(argv + 3) : 50;
    const long maximum = argc > 4 ? atom_getlong(argv + 4) : 200;
    t_symbol *before = argc > 5 && atom_gettype(argv + 5) == ATOM_SYMBOL ? atom_getsym(argv + 5) : nullptr;
    // The column is created hidden and made visible as the last step, after its label, limits and
    // width are set, so it doesn't appear half configured.
    t_object *c = jdataview_addcolumn_hidden(x->d_dataview, n, before, 1);
    if (!c)
        return;
    jcolumn_setlabel(c, label);
    jcolumn_setminwidth(c, minimum);
    jcolumn_setmaxwidth(c, maximum);
    jcolumn_setwidth(c, width);
    jcolumn_setvisible(c, 1);
}

void jdatatest_addrow(t_jdatatest *x)
{
    // The counter is raised first, and its new value becomes the reference of the added row.
    ++x->d_rowcounter;
    jdataview_addrowtosection(x->d_dataview, jdataview_getnthsection(x->d_dataview, 1), rowRef(x->d_rowcounter));
}

void jdatatest_colname(t_jdatatest *x)
{
    if (t_object *c = jdataview_getnamedcolumn(x->d_dataview, gensym("three"))) {
        jcolumn_setlabel(c, gensym("oof!"));
        jcolumn_update(c, gensym("three"));
    }
}

void jdatatest_deletecolumn(t_jdatatest *x, t_symbol *name)
{
    if (t_object *c = jdataview_getnamedcolumn(x->d_dataview, name))
        jdataview_deletecolumn(x->d_dataview, c);
}

// Makes one message handler per column setter. The setter is a template argument because a handler
// receives only the message's own arguments; each instantiation is a separate function that can be
// registered by address. A name that matches no column is ignored.
template <void (*set)(t_object *, long)> void columnSetter(t_jdatatest *x, t_symbol *name, long value)
{
    if (t_object *c = jdataview_getnamedcolumn(x->d_dataview, name))
        set(c, value);
}

void jdatatest_nothing(t_jdatatest *, t_symbol *, long) {}

void jdatatest_editcell(t_jdatatest *x, t_symbol *name, long row)
{
    jdataview_editcell(x->d_dataview, name, rowRef(row));
}

void jdatatest_scrollstuff(t_jdatatest *x)
{
    double a = 0, b = 0, c = 0, d = 0;
    // A result of 0 means success, so the values are printed only when the call has filled them
    // in.
    if (jdataview_gethorizscrollvalues(x->d_dataview, &a, &b, &c, &d) == 0)
        post("horiz %.2f %.2f %.2f %.2f", a, b, c, d);
    if (jdataview_getvertscrollvalues(x->d_dataview, &a, &b, &c, &d) == 0)
        post("vert %.2f %.2f %.2f %.2f", a, b, c, d);
}

// Reads the current scroll values first because the setters also need the fourth one, the size,
// which is handed back unchanged; only the position is replaced. An axis whose values can't be
// read is left alone.
void jdatatest_setscroll(t_jdatatest *x, double h, double v)
{
    double a = 0, b = 0, c = 0, size = 0;
    if (jdataview_gethorizscrollvalues(x->d_dataview, &a, &b, &c, &size) == 0)
        jdataview_sethorizscrollvalues(x->d_dataview, h, size);
    if (jdataview_getvertscrollvalues(x->d_dataview, &a, &b, &c, &size) == 0)
        jdataview_setvertscrollvalues(x->d_dataview, v, size);
}

void jdatatest_bang(t_jdatatest *) { post("test"); }
void jdatatest_key(t_jdatatest *) { post("key!"); }
void jdatatest_boxmouseenter(t_jdatatest *x) { post("boxmouseenter %lx", reinterpret_cast<unsigned long>(x)); }
void jdatatest_boxmousemove(t_jdatatest *x) { post("boxmousemove %lx", reinterpret_cast<unsigned long>(x)); }
void jdatatest_boxmouseleave(t_jdatatest *x) { post("boxmouseleave %lx", reinterpret_cast<unsigned long>(x)); }

t_zov_err jdatatest_notify(t_jdatatest *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    return jbox_notify(&x->d_box, s, msg, sender, data);
}

// Called once for each patcher view that opens, with jdatatest_freeview as its counterpart; the
// one data view is shown in all of them.
void jdatatest_newview(t_jdatatest *x, t_object *view) { jdataview_patchervis(x->d_dataview, view, &x->d_box.b_ob); }
void jdatatest_freeview(t_jdatatest *x, t_object *view) { jdataview_patcherinvis(x->d_dataview, view); }

void jdatatest_initdataview(t_jdatatest *x)
{
    t_object *dv = x->d_dataview;
    // The client is set before any column or row exists, so that the callbacks named below have an
    // object to go to.
    jdataview_setclient(dv, &x->d_box.b_ob);
    jdataview_setcolumnheaderheight(dv, 40);
    t_object *one = jdataview_addcolumn(dv, gensym("one"), nullptr, 1);
    jcolumn_setlabel(one, gensym("one"));
    t_object *two = jdataview_addcolumn(dv, gensym("two"), nullptr, 1);
    jcolumn_setlabel(two, gensym("two"));
    jcolumn_setnumeric(two, 1);
    jcolumn_setinitiallysorted(two, 1);
    t_object *three = jdataview_addcolumn(dv, gensym("three"), nullptr, 1);
    jcolumn_setlabel(three, gensym("three"));
    // The message names given to columns here and below ("paint3", "check4", "rowcomp5", "value5")
    // must match those registered in jdatatest_initclass; nothing checks the pairing at compile
    // time.
    jcolumn_setcustompaint(three, gensym("paint3"));
    jcolumn_setsortable(three, 0);
    jcolumn_sethideable(three, 1);
    t_object *four = jdataview_addcolumn(dv, gensym("four"), nullptr, 1);
    jcolumn_setlabel(four, gensym("checked?"));
    jcolumn_setcheckbox(four, gensym("check4"));
    t_object *five = jdataview_addcolumn(dv, gensym("five"), nullptr, 1);
    jcolumn_setlabel(five, gensym("five"));
    jcolumn_setrowcomponentmsg(five, gensym("rowcomp5"));
    jcolumn_setvaluemsg(five, gensym("value5"), nullptr, nullptr);
    jcolumn_setdraggable(five, 0);
    jdataview_setoverridefocus(dv, 1);
    void *first = jdataview_newsection(dv, "section one", nullptr, nullptr, 1, 1);
    jdataview_addrowtosection(dv, first, rowRef(1));
    jdataview_addrowtosection(dv, first, rowRef(2));
    void *second = jdataview_newsection(dv, "section two", nullptr, nullptr, 1, 1);
    jdataview_addrowtosection(dv, second, rowRef(3));
    jdataview_addrowtosection(dv, second, rowRef(4));
    x->d_rowcounter = 3;
}

void *jdatatest_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_jdatatest *>(zov::toolkitboxes::newWidgetBox(
        g_jdatatest, argc, argv, &d, JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | JBOX_DRAWINLAST | JBOX_GROWBOTH | JBOX_HILITE));
    if (!x)
        return nullptr;
    x->d_outlet = outlet_new(x, nullptr);
    x->d_dataview = jdataview_new();
    x->d_rowcounter = 0;
    // A box without a data view is still returned, so the setup is skipped rather than treated as
    // a failure.
    if (x->d_dataview)
        jdatatest_initdataview(x);
    // Saved attributes are applied after the view is built, and jbox_ready comes last, when every
    // field has been set.
    attr_dictionary_process(x, d);
    jbox_ready(&x->d_box);
    return x;
}

void jdatatest_free(t_jdatatest *x)
{
    // The view goes before the box because the box is its client; the pointer is then cleared so
    // that nothing run by jbox_free can reach the freed view.
    if (x->d_dataview)
        object_free(x->d_dataview);
    x->d_dataview = nullptr;
    jbox_free(&x->d_box);
}

/* --- fcb --- */

constexpr long maxCells = 1L << 24;

long columnIndex(t_symbol *column)
{
    // Skips the leading letter, and strtol skips the blank after it: "c 3" gives 3. A null or
    // empty name gives -1, which cellOf rejects.
    return column && column->s_name[0] ? std::strtol(column->s_name + 1, nullptr, 10) : -1;
}

// The one bounds check for the grid: row and column count from 0, and the index is written only on
// success. With 10 columns, row 2 and column 3 give 2 * 10 + 3 = 23.
bool cellOf(t_fcb *x, long row, long column, long *at)
{
    if (row < 0 || column < 0 || row >= x->f_rows || column >= x->f_columns)
        return false;
    *at = row * x->f_columns + column;
    return true;
}

/* The cell of a view's column name and 1-based row reference. */
bool viewCell(t_fcb *x, t_symbol *column, t_rowref row, long *at)
{
    // Taking 1 from the reference turns an empty reference, 0, into -1, so it fails the range
    // check like any other bad row.
    return cellOf(x, rowNumber(row) - 1, columnIndex(column), at);
}

// The name is the only link from a view column to the grid: columnIndex reads the index back out
// of it, so the format here and the parsing there must change together.
void fcb_addviewcolumn(t_fcb *x, long index)
{
    char name[32];
    std::snprintf(name, sizeof name, "c %ld", index);
    t_object *c = jdataview_addcolumn(x->f_dataview, gensym(name), nullptr, 1);
    if (!c)
        return;
    jcolumn_setsortable(c, 0);
    jcolumn_sethideable(c, 0);
    jcolumn_setdraggable(c, 0);
    jcolumn_setvaluemsg(c, gensym("setcellvalue"), nullptr, nullptr);
}

void fcb_getcelltext(t_fcb *x, t_symbol *column, t_rowref row, char *buffer, long size)
{
    long at = 0;
    if (buffer && size > 0 && viewCell(x, column, row, &at))
        std::snprintf(buffer, static_cast<std::size_t>(size), "%.2f", x->f_values[at]);
}

void fcb_getcellvalue(t_fcb *, t_symbol *, t_rowref, long *count, t_atom *values)
{
    if (!count || !values || *count < 1)
        return;
    atom_setlong(values, 0);
    *count = 1;
}

void fcb_setcellvalue(t_fcb *x, t_symbol *column, t_rowref row, long count, t_atom *values)
{
    long at = 0;
    // Accepts only a float atom with a finite value; anything else leaves the cell as it was. The
    // type is checked before the value is read.
    if (count > 0 && values && atom_gettype(values) == ATOM_FLOAT && viewCell(x, column, row, &at) &&
        std::isfinite(atom_getfloat(values)))
        x->f_values[at] = atom_getfloat(values);
}

void fcb_getcellcolor(t_fcb *x, t_symbol *column, t_rowref row, long, t_jrgba *colour)
{
    if (!colour)
        return;
    long at = 0;
    // Selection takes precedence over the striping below; the flag is read only once the cell is
    // known to exist.
    if (viewCell(x, column, row, &at) && x->f_selected[at]) {
        *colour = {0.67, 0.67, 0.67, 1};
        return;
    }
    // Rows alternate between white and grey by their 1-based number, and odd columns have 0.1 less
    // red. Row reference 2 in column "c 3" becomes 0.7, 0.8, 0.8.
    const bool white = (rowNumber(row) & 1) != 0;
    const double grey = white ? 1.0 : 0.8;
    *colour = {grey, grey, grey, 1};
    if (columnIndex(column) & 1)
        colour->red = white ? 0.9 : 0.7;
}

// Takes a 0-based grid row and adds 1 to get the view's reference; passing a reference here would
// redraw the row below.
void fcb_redrawrow(t_fcb *x, long row) { jdataview_redrawrow(x->f_dataview, rowRef(row + 1)); }

/* Selects one cell alone; rows that lose or gain a selected cell are redrawn. */
void fcb_selectonly(t_fcb *x, long at)
{
    // The index must come from cellOf, which guarantees at least one column and so no division by
    // zero. With 10 columns, index 23 lies in row 2.
    const long row = at / x->f_columns;
    for (long i = 0, n = static_cast<long>(x->f_rows) * x->f_columns; i < n; ++i)
        if (x->f_selected[i] && i != at) {
            x->f_selected[i] = 0;
            // A cell cleared in the target row needs no redraw of its own, since that row is
            // redrawn at the end.
            if (i / x->f_columns != row)
                fcb_redrawrow(x, i / x->f_columns);
        }
    x->f_selected[at] = 1;
    fcb_redrawrow(x, row);
}

void fcb_selected(t_fcb *x, t_symbol *column, t_rowref row)
{
    long at = 0;
    // A cell already selected is left alone, which avoids a redraw when the view reports the same
    // selection again.
    if (viewCell(x, column, row, &at) && !x->f_selected[at])
        fcb_selectonly(x, at);
}

void fcb_addrow(t_fcb *x)
{
    const long rows = x->f_rows;
    fcb_reallocate(x, rows + 1, x->f_columns);
    // fcb_reallocate returns nothing, so success shows only in the new row count. The view gets
    // its row after the storage exists; the new count is also the 1-based reference of the last
    // row.
    if (x->f_rows == rows + 1)
        jdataview_addrow(x->f_dataview, rowRef(x->f_rows));
}

void fcb_addcolumn(t_fcb *x)
{
    const long columns = x->f_columns;
    fcb_reallocate(x, x->f_rows, columns + 1);
    // Column indexes start at 0, so the old count is the new column's index: growing from 10
    // columns adds "c 10".
    if (x->f_columns == columns + 1)
        fcb_addviewcolumn(x, columns);
}

/* Row and column from two atoms that are whole numbers (longs, or floats without a fraction). */
bool wholeNumber(const t_atom *a, long *out)
{
    if (atom_gettype(a) == ATOM_LONG) {
        *out = atom_getlong(a);
        return true;
    }
    if (atom_gettype(a) == ATOM_FLOAT) {
        const double f = atom_getfloat(a);
        // 2.0 is taken as 2, while 2.5 is refused; the size limit is tested before the conversion
        // below, because converting an out-of-range double to an integer is undefined.
        if (std::isfinite(f) && f == std::trunc(f) && std::fabs(f) < 1e15) {
            *out = static_cast<long>(f);
            return true;
        }
    }
    return false;
}

void fcb_setcellatoms(t_fcb *x, long argc, t_atom *argv)
{
    long row = 0, column = 0, at = 0;
    // The order matters: the argument count is tested before any atom is read, and both numbers
    // are parsed before the range check. Row and column count from 0, unlike the view's
    // references.
    if (argc < 3 || !wholeNumber(argv, &row) || !wholeNumber(argv + 1, &column) || !cellOf(x, row, column, &at)) {
        object_error(&x->f_box.b_ob, "setcell: expects a row from 0 to %ld, a column from 0 to %ld and a value",
                     static_cast<long>(x->f_rows) - 1, static_cast<long>(x->f_columns) - 1);
        return;
    }
    const t_atom *v = argv + 2;
    if (atom_gettype(v) != ATOM_LONG && atom_gettype(v) != ATOM_FLOAT) {
        object_error(&x->f_box.b_ob, "setcell: the value is not a number");
        return;
    }
    // An integer atom is accepted as well and read as a double, unlike in fcb_setcellvalue, which
    // takes floats alone.
    const double value = atom_getfloat(v);
    if (!std::isfinite(value)) {
        object_error(&x->f_box.b_ob, "setcell: the value is not finite");
        return;
    }
    x->f_values[at] = value;
    fcb_redrawrow(x, row);
}

void fcb_setcell(t_fcb *x, t_symbol *, long argc, t_atom *argv) { fcb_setcellatoms(x, argc, argv); }

// Three or more atoms write a cell just as "setcell" does; exactly two read one, sending row,
// column and value from the outlet and then selecting that cell.
void fcb_list(t_fcb *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc >= 3) {
        fcb_setcellatoms(x, argc, argv);
        return;
    }
    long row = 0, column = 0, at = 0;
    if (argc != 2 || !wholeNumber(argv, &row) || !wholeNumber(argv + 1, &column) || !cellOf(x, row, column, &at)) {
        object_error(&x->f_box.b_ob, "list: no such cell");
        return;
    }
    t_atom out[3];
    atom_setlong(out, row);
    atom_setlong(out + 1, column);
    atom_setfloat(out + 2, x->f_values[at]);
    outlet_list(static_cast<t_outlet *>(x->f_outlet), nullptr, 3, out);
    fcb_selectonly(x, at);
}

void fcb_setscroll(t_fcb *x, long vertical, long horizontal)
{
    if (jdataview_setscrollvisible(x->f_dataview, vertical, horizontal) == 0)
        post("scroller call succeeded");
    else
        post("scroller call problematic");
}

void fcb_nothing(t_fcb *) {}

t_zov_err fcb_notify(t_fcb *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    return jbox_notify(&x->f_box, s, msg, sender, data);
}

void fcb_newview(t_fcb *x, t_object *view) { jdataview_patchervis(x->f_dataview, view, &x->f_box.b_ob); }
void fcb_freeview(t_fcb *x, t_object *view) { jdataview_patcherinvis(x->f_dataview, view); }

void fcb_initdataview(t_fcb *x)
{
    t_object *dv = x->f_dataview;
    jdataview_setclient(dv, &x->f_box.b_ob);
    jdataview_setcustomselectcolor(dv, 1);
    jdataview_setborderthickness(dv, 1);
    // Columns are numbered from 0 and rows from 1, which is why the two loops have different
    // bounds; viewCell undoes the difference.
    for (long c = 0; c < x->f_columns; ++c)
        fcb_addviewcolumn(x, c);
    for (long r = 1; r <= x->f_rows; ++r)
        jdataview_addrow(dv, rowRef(r));
}

void *fcb_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_fcb *>(zov::toolkitboxes::newWidgetBox(
        g_fcb, argc, argv, &d, JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | JBOX_DRAWINLAST | JBOX_GROWBOTH));
    if (!x)
        return nullptr;
    x->f_outlet = outlet_new(x, nullptr);
    // fcb_reallocate reads the old size and arrays, so they must be set to empty before its first
    // call; with zero rows it copies nothing.
    x->f_rows = 0;
    x->f_columns = 0;
    x->f_values = nullptr;
    x->f_selected = nullptr;
    fcb_reallocate(x, 10, 10);
    // Each cell starts at 20 plus row times column: row 3, column 4 holds 32. The loops use the
    // stored size, so they do nothing when the allocation failed.
    for (long r = 0; r < x->f_rows; ++r)
        for (long c = 0; c < x->f_columns; ++c)
            x->f_values[r * x->f_columns + c] = 20.0 + static_cast<double>(r * c);
    x->f_dataview = jdataview_new();
    if (x->f_dataview)
        fcb_initdataview(x);
    attr_dictionary_process(x, d);
    jbox_ready(&x->f_box);
    return x;
}

void fcb_free(t_fcb *x)
{
    if (x->f_dataview)
        object_free(x->f_dataview);
    x->f_dataview = nullptr;
    sysmem_freeptr(x->f_values);
    sysmem_freeptr(x->f_selected);
    jbox_free(&x->f_box);
}

} // namespace

void fcb_reallocate(t_fcb *x, long rows, long columns)
{
    // Dividing the limit avoids overflowing rows * columns; with 10 columns up to 1677721 rows
    // pass. As both sizes are at least 1, each also fits the 32-bit fields.
    if (!x || rows < 1 || columns < 1 || rows > maxCells / columns)
        return;
    auto *values = reinterpret_cast<double *>(sysmem_newptrclear(rows * columns * static_cast<long>(sizeof(double))));
    auto *selected = sysmem_newptrclear(rows * columns);
    // Both arrays are obtained before the box is touched, so when either fails the one that
    // succeeded is released and the old grid stays whole.
    if (!values || !selected) {
        sysmem_freeptr(values);
        sysmem_freeptr(selected);
        return;
    }
    // Cells are copied one by one because the row stride may change: going from 10 to 11 columns
    // moves row 2, column 3 from index 23 to 25. The smaller of each pair of sizes bounds the
    // loops, so shrinking drops the outer cells.
    for (long r = 0; r < std::min<long>(rows, x->f_rows); ++r)
        for (long c = 0; c < std::min<long>(columns, x->f_columns); ++c) {
            values[r * columns + c] = x->f_values[r * x->f_columns + c];
            selected[r * columns + c] = x->f_selected[r * x->f_columns + c];
        }
    sysmem_freeptr(x->f_values);
    sysmem_freeptr(x->f_selected);
    x->f_values = values;
    x->f_selected = selected;
    x->f_rows = static_cast<int32_t>(rows);
    x->f_columns = static_cast<int32_t>(columns);
}

void fcb_initclass(void)
{
    // The class pointer is set only at the very end, so a repeated call does nothing, while one
    // that failed to make the class can be tried again.
    if (g_fcb)
        return;
    t_class *c = zov::toolkitboxes::newWidgetClass("fcb", zov::asMethod(&fcb_new), zov::asMethod(&fcb_free),
                                                   sizeof(t_fcb), 0x102000);
    if (!c)
        return;
    // Each list of argument types ends with 0, and a handler's parameters have to agree with the
    // types listed. "setcellvalue" is also the name that fcb_addviewcolumn gives to its columns.
    class_addmethod(c, zov::asMethod(&fcb_getcelltext), "getcelltext", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&fcb_getcellvalue), "getcellvalue", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&fcb_setcellvalue), "setcellvalue", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&fcb_getcellcolor), "getcellcolor", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&fcb_selected), "selected", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&fcb_addrow), "addrow", 0);
    class_addmethod(c, zov::asMethod(&fcb_addcolumn), "addcolumn", 0);
    class_addmethod(c, zov::asMethod(&fcb_setcell), "setcell", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&fcb_list), "list", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&fcb_setscroll), "setscroll", ATOM_LONG, ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&fcb_nothing), "deleterow", 0);
    class_addmethod(c, zov::asMethod(&fcb_nothing), "deletecolumn", 0);
    class_addmethod(c, zov::asMethod(&fcb_nothing), "bang", 0);
    class_addmethod(c, zov::asMethod(&fcb_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&fcb_newview), "newpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&fcb_freeview), "freepatcherview", ATOM_NOTCALLABLE, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0. 0. 200. 200.");
    class_register(gensym("box"), c);
    g_fcb = c;
}

void jdatatest_initclass(void)
{
    // Runs ahead of this class's own check; each class has its own guard, so either may already be
    // registered.
    fcb_initclass();
    if (g_jdatatest)
        return;
    t_class *c = zov::toolkitboxes::newWidgetClass("jdatatest", zov::asMethod(&jdatatest_new),
                                                   zov::asMethod(&jdatatest_free), sizeof(t_jdatatest), 0x2000);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&jdatatest_getcelltext), "getcelltext", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_getcellvalue), "getcellvalue", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_getcellcolor), "getcellcolor", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_getcelleditable), "getcelleditable", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_paint3), "paint3", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_check4), "check4", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_rowcomp5), "rowcomp5", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_value5), "value5", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_sortdata), "sortdata", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_sort3), "sort3", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_getdrawparams), "getdrawparams", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_addcolumn), "addcolumn", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_addrow), "addrow", 0);
    class_addmethod(c, zov::asMethod(&jdatatest_colname), "colname", 0);
    class_addmethod(c, zov::asMethod(&jdatatest_deletecolumn), "deletecolumn", ATOM_SYMBOL, 0);
    // The columnSetter messages take a column name and then a number, in the order of the
    // template's parameters.
    class_addmethod(c, zov::asMethod(&columnSetter<&jcolumn_setvisible>), "setcolumnvisible", ATOM_SYMBOL, ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&columnSetter<&jcolumn_setdraggable>), "setcolumndraggable", ATOM_SYMBOL,
                    ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&columnSetter<&jcolumn_setsortable>), "setcolumnsortable", ATOM_SYMBOL,
                    ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&columnSetter<&jcolumn_sethideable>), "setcolumnhideable", ATOM_SYMBOL,
                    ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&columnSetter<&jcolumn_setwidth>), "setcolumnwidth", ATOM_SYMBOL, ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_nothing), "setcolumnresizable", ATOM_SYMBOL, ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_editcell), "editcell", ATOM_SYMBOL, ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_scrollstuff), "scrollstuff", 0);
    class_addmethod(c, zov::asMethod(&jdatatest_setscroll), "setscroll", ATOM_FLOAT, ATOM_FLOAT, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_bang), "bang", 0);
    class_addmethod(c, zov::asMethod(&jdatatest_key), "key", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_boxmouseenter), "boxmouseenter", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_boxmousemove), "boxmousemove", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_boxmouseleave), "boxmouseleave", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_newview), "newpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jdatatest_freeview), "freepatcherview", ATOM_NOTCALLABLE, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0 0 320 240");
    class_register(gensym("box"), c);
    g_jdatatest = c;
}
