/* The Parameters table's edits, sorting and tool column. An edited cell becomes one undoable
   "setparameterattr" of the owner's patcher, which finds the parameter again by its long name;
   numbers typed into a numeric setting are checked here first, so that a word, an infinity or
   a number past the integers changes nothing rather than something unintended. */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "app/consoleshow.h"
#include "editing/controller.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "parameters/paraminternal.h"
#include "parameters/paramhub.h"
#include "parameters/windows/hubwindata.h"
#include "toolkit/dataview/dataview.h"
#include "zov/graphics.h"
#include "zov/jfont.h"
#include "zov/jgraphics.h"
#include "zov/paramobject.h"
#include "zov/patcher.h"

namespace {

using namespace zov::paramwindows;

// Interns a string as a symbol. Interned symbols with equal text share one pointer, which is why
// symbols can be compared by address.
t_symbol *editSym(const char *s) { return gensym(s); }

/* The data view's last sort record, once for all tables: its direction orders "order_sort". */
t_jdv_sortrec g_sortRecord{};

/* The first atom as a finite number; false for a word, a missing atom or a non-finite number. */
bool firstNumber(long count, t_atom *atoms, double *out)
{
    // An empty message counts as "no number" here. Callers that let a cleared cell mean 0 test the
    // count themselves before calling.
    if (count < 1 || !atoms)
        return false;
    const long type = atom_gettype(atoms);
    if (type == ATOM_LONG) {
        *out = static_cast<double>(atom_getlong(atoms));
        return true;
    }
    // The finiteness test matters because a float atom can hold NaN or an infinity, and neither
    // has an integer or a usable setting to stand for it.
    if (type != ATOM_FLOAT || !std::isfinite(atom_getfloat(atoms)))
        return false;
    *out = atom_getfloat(atoms);
    return true;
}

// Truncates toward zero and saturates at the ends, since casting a double outside the integer
// range is undefined in C++. So 3.9 gives 3, -3.9 gives -3 and 1e30 gives the largest integer.
t_atom_long clampedInteger(double v)
{
    // The largest 64-bit integer, 2^63 - 1, has no exact double, so the bound is 2^63 itself and
    // the test below is "at or above", not "above".
    constexpr double top = 9.2233720368547748e18; /* 2^63 */
    if (v >= top)
        return std::numeric_limits<t_atom_long>::max();
    if (v <= -top)
        return std::numeric_limits<t_atom_long>::min();
    return static_cast<t_atom_long>(v);
}

/* A value message: the column's conversion, then the edit. */
void columnSetValue(t_param_hub_windata *x, t_symbol *column, void *row, long count, t_atom *atoms)
{
    const ColumnSpec *spec = columnSpec(column);
    t_param_object *p = rowParameter(row);
    if (!spec || !p || count < 0)
        return;
    t_atom one;
    double number = 0;
    switch (spec->edit) {
    // The atom is the chosen menu index: 2 runs the initialize action. With no atom the index is
    // -1, which matches no action in param_hub_windata_tool_setmenu.
    case EditKind::Action:
        param_hub_windata_tool_setmenu(x, p, count > 0 ? static_cast<long>(clampedInteger(atom_getfloat(atoms))) : -1);
        return;
    // An empty message skips the check and leaves number at 0, so clearing the cell stores 0,
    // while a word returns early and keeps the old value. Typing 3.7 stores 3.
    case EditKind::Integer:
        if (count > 0 && !firstNumber(count, atoms, &number))
            return;
        atom_setlong(&one, clampedInteger(number));
        break;
    case EditKind::Float:
        if (count > 0 && !firstNumber(count, atoms, &number))
            return;
        atom_setfloat(&one, number);
        break;
    // Unlike the numeric cases, a wrong type does not abandon the edit: a number or a missing atom
    // is replaced by the fallback symbol and still sent.
    case EditKind::Symbol:
        atom_setsym(&one, count > 0 && atom_gettype(atoms) == ATOM_SYMBOL ? atom_getsym(atoms) : editSym(""));
        break;
    // The menu's label is turned back into the number the setting stores. An empty message passes
    // null as the label, and a column without a menu table stores 0.
    case EditKind::Menu: {
        const MenuColumn *menu = menuColumn(column);
        atom_setlong(&one, menu ? menuNumber(*menu, count > 0 ? atom_getsym(atoms) : nullptr) : 0);
        break;
    }
    // The one kind that may hold a list, so the atoms go on whole, even when there are none;
    // returning here skips the single-atom edit below.
    case EditKind::Atoms:
        param_hub_windata_setvalue(x, p, column, count, atoms);
        return;
    }
    param_hub_windata_setvalue(x, p, column, 1, &one);
}

// Ignores the column symbol and always edits "parameter_info", so this cell does not depend on an
// entry in the column specs.
void infoSetValue(t_param_hub_windata *x, t_symbol *, void *row, long count, t_atom *atoms)
{
    if (t_param_object *p = rowParameter(row)) {
        t_atom one;
        atom_setsym(&one, count > 0 && atom_gettype(atoms) == ATOM_SYMBOL ? atom_getsym(atoms) : editSym(""));
        param_hub_windata_setvalue(x, p, editSym("parameter_info"), 1, &one);
    }
}

// Copies the record, so the caller's pointer need not outlive the call. It has to arrive before
// orderSort runs for the new direction to count.
void sortData(t_param_hub_windata *, t_symbol *, t_jdv_sortrec *record)
{
    if (record)
        g_sortRecord = *record;
}

/* Non-zero when a may stay before b, in parameter order (reversed unless ascending). */
long orderSort(void *a, void *b)
{
    auto *pa = rowParameter(a), *pb = rowParameter(b);
    // A row without a parameter is reported as already in place, so the comparison never reads a
    // null pointer.
    if (!pa || !pb)
        return 1;
    // Each direction asks whether the opposite order is required and negates the answer. A pair
    // for which the helper says zero both ways therefore gives 1 in both directions and is not
    // reported as out of order.
    if (g_sortRecord.ascending)
        return param_hub_param_sort_byorder(pb, pa) ? 0 : 1;
    return param_hub_param_sort_byorder(pa, pb) ? 0 : 1;
}

void selectedRow(t_param_hub_windata *, void *row)
{
    t_param_object *p = rowParameter(row);
    if (!p || !p->owner)
        return;
    t_object *owner = p->owner;
    object_show_ifvisible(1, &owner, nullptr);
}

void toolPaint(t_param_hub_windata *x, t_object *view, t_symbol *, void *row, double, double height, long, long)
{
    t_param_object *p = rowParameter(row);
    t_jgraphics *g = view ? patcherview_get_jgraphics(view) : nullptr;
    if (!p || !g)
        return;
    // Places a 13-unit circle near the middle of the row: for a height of 18, at is 1 and the
    // circle spans 1 to 14.
    const double at = height / 2 - 8;
    // Grey marks a parameter whose bogus flag is set; others get the teal fill.
    const t_jrgba fill = p->bogus ? t_jrgba{0.5, 0.5, 0.5, 1} : t_jrgba{0.239216, 0.643137, 0.709804, 1};
    jgraphics_set_source_jrgba(g, &fill);
    jgraphics_ellipse(g, at, at, 13, 13);
    jgraphics_fill(g);
    // The letter's layout is made on the first paint and kept in the table object for later rows,
    // so its offsets come from the height given at that time. If creation fails, the circle stays
    // without a letter and the next paint tries again.
    if (!x->tool_layout) {
        x->tool_layout = jtextlayout_create();
        t_jfont *font = jfont_create("Arial", 1, 1, 10);
        if (x->tool_layout)
            jtextlayout_set(x->tool_layout, "p", font, height / 2 - 5, height / 2 - 10, 20, 20, 9, 0);
        // Released outside the layout test, so the font is not leaked when the layout could not be
        // made.
        if (font)
            jfont_destroy(font);
    }
    if (x->tool_layout) {
        const t_jrgba white{1, 1, 1, 1};
        jtextlayout_settextcolor(x->tool_layout, &white);
        jtextlayout_draw(x->tool_layout, g);
    }
}

} // namespace

extern "C" {

// Common end of the cell edits. The change goes through the controller of the owner's patcher
// rather than straight to the parameter; without a patcher or controller nothing happens and
// nothing is reported.
void param_hub_windata_setvalue(t_param_hub_windata *, t_param_object *row, t_symbol *attribute, long count,
                                t_atom *atoms)
{
    t_param_object *p = rowParameter(row);
    if (!p || !p->owner || !attribute || !p->longname || count < 0)
        return;
    t_object *patcher = zov::parameters::ownerPatcher(p->owner);
    t_object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    if (controller)
        jpatchercontroller_setparameterattr(controller, p->longname, attribute, count, atoms);
}

// Maps the menu index to an action: 0 reveals the owner, 2 sends it the initial value, 3 updates
// the initial value. Index 1 and others, including -1 for an empty message, do nothing.
void param_hub_windata_tool_setmenu(t_param_hub_windata *x, t_param_object *row, long index)
{
    if (!rowParameter(row))
        return;
    if (index == 0)
        param_hub_windata_tool_reveal(x, row);
    else if (index == 2)
        param_hub_windata_tool_initialize(x, row);
    else if (index == 3)
        param_hub_windata_tool_update_initial(x, row);
}

void param_hub_windata_tool_reveal(t_param_hub_windata *, t_param_object *row)
{
    t_param_object *p = rowParameter(row);
    if (!p || !p->owner)
        return;
    t_object *owner = p->owner;
    object_show(1, &owner, nullptr);
}

// Reads the stored initial value through the attribute and gives it to the owner as its value. It
// needs initial_enable to be on, and an empty initial value leaves the owner as it is.
void param_hub_windata_tool_initialize(t_param_hub_windata *, t_param_object *row)
{
    t_param_object *p = rowParameter(row);
    if (!p || !p->owner || !p->initial_enable)
        return;
    zov::OwnedAtoms initial;
    object_attr_getvalueof(p, editSym("parameter_initial"), &initial.count, &initial.atoms);
    if (initial.count > 0)
        object_setvalueof(p->owner, initial.count, initial.atoms);
}

// Two steps of one menu item: with the initial value disabled, this call just switches it on; when
// it is already enabled, the owner's current value becomes the initial one. Read-only parameters
// are left alone.
void param_hub_windata_tool_update_initial(t_param_hub_windata *, t_param_object *row)
{
    t_param_object *p = rowParameter(row);
    if (!p || !p->owner || p->readonly)
        return;
    if (!p->initial_enable)
        object_attr_setlong(p, editSym("parameter_initial_enable"), 1);
    else
        object_parameter_current_to_initial(p->owner);
}

} // extern "C"

namespace zov::paramwindows {

// Registers one message per column, all on columnSetValue, which tells them apart by the column
// symbol it receives. A new entry in columnSpecs thus gets its edit message without a change here.
void installWindataEdits(t_class *c)
{
    for (const ColumnSpec &spec : columnSpecs()) {
        // "_setvalue" and the terminator take 10 bytes, leaving room for a short name of 54. A
        // longer one would be cut and the message registered under the wrong name.
        char message[64];
        std::snprintf(message, sizeof message, "%s_setvalue", shortName(spec));
        class_addmethod(c, zov::asMethod(&columnSetValue), message, ATOM_NOTCALLABLE, 0);
    }
    class_addmethod(c, zov::asMethod(&infoSetValue), "info_setvalue", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&sortData), "sortdata", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&orderSort), "order_sort", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&selectedRow), "selectedrow", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&toolPaint), "tool_paint", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::paramwindows
