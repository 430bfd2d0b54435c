/* The data view's columns beyond adding and the width setters (dataview.cpp): hidden columns,
   deletion, lookups by index, the header flags that tell the components only on change, the
   sort and cell settings, and the caller's reference. */

#include <algorithm>
#include <cmath>

#include "data/dictionary.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataview/dataviewcomponent.h"
#include "toolkit/dataview/dataviewinternal.h"

namespace zov::toolkit {

// Gives a new column its defaults by plain assignment, so nothing is notified. The label starts as
// the name, and the column is visible, sortable and draggable but not hideable, which also keeps
// restoreColumnWidths from changing its visibility until it is made so.
void initColumn(Column &c, DataView *owner, t_symbol *name, t_symbol *before, long id)
{
    c.owner = owner;
    c.name = name;
    c.label = name;
    c.id = id;
    c.width = 50;
    c.minWidth = 50;
    c.maxWidth = 100;
    c.hideable = false;
    c.visible = true;
    c.sortable = true;
    c.draggable = true;
    c.clueMsg = c.paintMsg = c.enterMsg = c.movedMsg = c.exitMsg = nullptr;
    c.rowComponentMsg = c.valueMsg = c.beginChangeMsg = c.endChangeMsg = nullptr;
    c.insertBefore = before;
    c.customSortMsg = c.textColorMsg = c.textStyleMsg = c.columnMenuMsg = c.columnMenuResultMsg = nullptr;
    c.initiallySorted = 0;
    c.sortForwards = 1;
    c.component = 0;
    c.indentSpacing = 0.0;
    c.reference = nullptr;
    c.autosize = false;
    c.overrideSort = false;
    c.numeric = false;
    c.showInfoButton = false;
}

// Sends the notification through the owning data view with the column as its argument; a column
// without an owner sends nothing.
void notifyColumn(Column &c, const char *name)
{
    if (c.owner)
        jdataview_compnotify(c.owner->self, gensym(name), &c.ob);
}

namespace {

/* A header flag: stored as its truth value, told only when that changes. */
void setFlag(t_object *column, bool Column::*flag, long on, const char *notification)
{
    if (!column)
        return;
    Column &c = *columnOf(column);
    // Compared as truth values, so setting 5 on a flag that is already true counts as no change
    // and tells nobody.
    if (c.*flag == (on != 0))
        return;
    // Stored before the notification, so that whoever handles it reads the new value from the
    // column.
    c.*flag = on != 0;
    if (notification)
        notifyColumn(c, notification);
}

// T is deduced from the field and from the value, and both must give the same type. That is why
// the callers with a bool field pass "on != 0" and not the number itself.
template <typename T>
void set(t_object *column, T Column::*field, T value)
{
    if (column)
        columnOf(column)->*field = value;
}

// A null column gives the type's zero value: 0, false or a null pointer.
template <typename T>
T get(t_object *column, T Column::*field)
{
    return column ? columnOf(column)->*field : T{};
}

/* The first component's header, or null. */
juce::TableHeaderComponent *firstHeader(DataView &d)
{
    // A component that has been deleted gives null here and is passed over. The first live one
    // decides: if it has no table yet, the result is null and later ones are not tried.
    for (Shown &s : d.shown)
        if (DataViewComponent *c = s.component.getComponent())
            return c->getTable() ? &c->getTable()->getHeader() : nullptr;
    return nullptr;
}

} // namespace

} // namespace zov::toolkit

using namespace zov::toolkit;

extern "C" {

t_object *jdataview_addcolumn(t_object *dv, t_symbol *name, t_symbol *before, short)
{
    return jdataview_addcolumn_internal(dv, name, before, true);
}

// Differs from jdataview_addcolumn only in the last argument it passes on; both ignore their short
// parameter.
t_object *jdataview_addcolumn_hidden(t_object *dv, t_symbol *name, t_symbol *before, short)
{
    return jdataview_addcolumn_internal(dv, name, before, false);
}

// Tells the components first, while the column is still listed and can be looked up, then takes it
// out of the list and clears the pointers that name it as the search or pending sort column. A
// column that is not in this data view's list is left alone.
void jdataview_deletecolumn(t_object *dv, t_object *column)
{
    DataView *d = dataViewOf(dv);
    if (!d || !column)
        return;
    Column *c = columnOf(column);
    auto it = std::find(d->columns.begin(), d->columns.end(), c);
    if (it == d->columns.end())
        return;
    notifyColumn(*c, "columndeleted");
    /* The components may have answered by freeing nothing but their header column; the
       column's place is found again in case the list changed meanwhile. */
    it = std::find(d->columns.begin(), d->columns.end(), c);
    if (it != d->columns.end())
        d->columns.erase(it);
    if (d->searchColumn == c)
        d->searchColumn = nullptr;
    if (d->pendingSortColumn == c)
        d->pendingSortColumn = nullptr;
    // The column is set aside and not freed here, so a pointer still held by a component or the
    // caller does not dangle as soon as this returns.
    d->deletedColumns.push_back(c);
}

// Names are compared as symbol pointers. The index counts in the data view's own list, whereas
// jdataview_getnthcolumn prefers the header's order, so the two may disagree once the header is
// arranged differently.
long jdataview_colname2index(t_object *dv, t_symbol *name)
{
    DataView *d = dataViewOf(dv);
    if (!d || !name)
        return -1;
    for (std::size_t i = 0; i < d->columns.size(); ++i)
        if (d->columns[i]->name == name)
            return static_cast<long>(i);
    return -1;
}

t_object *jdataview_getnthcolumn(t_object *dv, long index)
{
    DataView *d = dataViewOf(dv);
    if (!d || index < 0)
        return nullptr;
    // The false makes both calls count hidden columns too, so an index does not shift when a
    // column is hidden. An id that belongs to no column falls through to the list below.
    if (juce::TableHeaderComponent *header = firstHeader(*d); header && index < header->getNumColumns(false))
        if (t_object *c = jdataview_id2column(dv, header->getColumnIdOfIndex(static_cast<int>(index), false)))
            return c;
    // Used when there is no header, when the header has too few columns, or when its id was not
    // found; an index past the list gives null.
    return index < static_cast<long>(d->columns.size()) ? &d->columns[static_cast<std::size_t>(index)]->ob : nullptr;
}

long jdataview_getnumcolumns(t_object *dv)
{
    DataView *d = dataViewOf(dv);
    return d ? static_cast<long>(d->columns.size()) : 0;
}

void jcolumn_setsortable(t_object *column, long on) { setFlag(column, &Column::sortable, on, "sortablechanged"); }
void jcolumn_setdraggable(t_object *column, long on) { setFlag(column, &Column::draggable, on, "draggablechanged"); }
// Keeps the number as given, unlike the flags around it, which are reduced to true or false.
void jcolumn_setinitiallysorted(t_object *column, long on) { set(column, &Column::initiallySorted, on); }
long jcolumn_getinitiallysorted(t_object *column) { return get(column, &Column::initiallySorted); }
void jcolumn_setnumeric(t_object *column, long on) { set(column, &Column::numeric, on != 0); }
long jcolumn_getnumeric(t_object *column) { return get(column, &Column::numeric) ? 1 : 0; }

// A message makes the column a checkbox column whose values come from that message; null turns it
// back into a plain one. The numeric flag is overwritten either way, so jcolumn_setnumeric has to
// come after this call to have a lasting effect.
void jcolumn_setcheckbox(t_object *column, t_symbol *msg)
{
    if (!column)
        return;
    Column &c = *columnOf(column);
    c.component = msg ? 1 : 0;
    c.valueMsg = msg;
    c.numeric = msg != nullptr;
}

// From here on the setters only store their value. No component is told, unlike with
// jcolumn_setsortable and jcolumn_setdraggable; jcolumn_update can send a notification separately.
void jcolumn_setcustomsort(t_object *column, t_symbol *msg) { set(column, &Column::customSortMsg, msg); }
void jcolumn_setoverridesort(t_object *column, char on) { set(column, &Column::overrideSort, on != 0); }
void jcolumn_setcellcluemsg(t_object *column, t_symbol *msg) { set(column, &Column::clueMsg, msg); }
void jcolumn_setcelltextcolormsg(t_object *column, t_symbol *msg) { set(column, &Column::textColorMsg, msg); }
void jcolumn_setcelltextstylemsg(t_object *column, t_symbol *msg) { set(column, &Column::textStyleMsg, msg); }
void jcolumn_setindentspacing(t_object *column, double spacing) { set(column, &Column::indentSpacing, spacing); }
void jcolumn_setshowinfobutton(t_object *column, char on) { set(column, &Column::showInfoButton, on != 0); }
long jcolumn_getshowinfobutton(t_object *column) { return get(column, &Column::showInfoButton) ? 1 : 0; }
void jcolumn_setreference(t_object *column, void *reference) { set(column, &Column::reference, reference); }
void *jcolumn_getreference(t_object *column) { return get(column, &Column::reference); }
// A null column gives 1, the forward order a new column starts with, where get alone would give 0.
long jcolumn_getsortforwards(t_object *column) { return column ? get(column, &Column::sortForwards) : 1; }
t_symbol *jcolumn_getinsertbefore(t_object *column) { return get(column, &Column::insertBefore); }
long jcolumn_getautosize(t_object *column) { return get(column, &Column::autosize) ? 1 : 0; }
long jcolumn_getcomponent(t_object *column) { return get(column, &Column::component); }
t_symbol *jcolumn_getcustommenu_setmsg(t_object *column) { return get(column, &Column::columnMenuResultMsg); }

void jcolumn_update(t_object *column, t_symbol *notification)
{
    if (column && notification)
        notifyColumn(*columnOf(column), notification->s_name);
}

} // extern "C"

namespace zov::toolkit {

// Writes one number per column: its width, or 0 when it is hidden. A hidden column's width is
// therefore not saved. With a header the widths and the order are those on screen; without one
// they come from the data view's own columns.
void saveColumnWidths(DataView &d, t_dictionary *out)
{
    if (juce::TableHeaderComponent *header = firstHeader(d)) {
        for (int i = 0; i < header->getNumColumns(false); ++i) {
            const int id = header->getColumnIdOfIndex(i, false);
            // A header id that matches no column of the data view is skipped.
            if (t_object *column = jdataview_id2column(d.self, id))
                dictionary_appendlong(out, jcolumn_getname(column),
                                      header->isColumnVisible(id) ? header->getColumnWidth(id) : 0);
        }
        return;
    }
    for (Column *c : d.columns)
        dictionary_appendlong(out, c->name, c->visible ? c->width : 0);
}

namespace {

/* A width as stored: a finite number, else nothing. */
bool widthOf(const t_atom &value, long *width)
{
    if (atom_gettype(&value) != ATOM_LONG && atom_gettype(&value) != ATOM_FLOAT)
        return false;
    const double w = atom_getfloat(&value);
    // Non-finite values have to go before the rounding, which has no valid result for them. The
    // clamp then keeps the number within what a long can hold; 72.6 becomes 73.
    if (!std::isfinite(w))
        return false;
    *width = static_cast<long>(std::lround(std::clamp(w, -1e9, 1e9)));
    return true;
}

/* A number: non-zero shows the column at that width, zero hides it; only a column the user
   may hide changes visibility from a file. */
void restoreOne(Column &c, long width)
{
    // For a hideable column, 0 hides it and 120 shows it at 120. For one that is not hideable, 0
    // changes nothing and 120 only sets the width. Zero is never passed on as a width, so a hidden
    // column keeps the one it had.
    if (c.hideable)
        jcolumn_setvisible(&c.ob, width != 0);
    if (width != 0)
        jcolumn_setwidth(&c.ob, width);
}

} // namespace

// Goes through the dictionary's keys and applies each to the column of that name. Keys without a
// column and values of neither form are skipped, and columns the dictionary does not mention stay
// as they are. The order of the columns is not restored.
void restoreColumnWidths(DataView &d, t_dictionary *in)
{
    long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(in, &count, &keys) != ZOV_ERR_NONE || !keys)
        return;
    for (long i = 0; i < count; ++i) {
        Column *c = nullptr;
        for (Column *each : d.columns)
            if (each->name == keys[i])
                c = each;
        t_atom value{};
        if (!c || dictionary_getatom(in, keys[i], &value) != ZOV_ERR_NONE)
            continue;
        long width = 0;
        if (widthOf(value, &width)) {
            restoreOne(*c, width);
            continue;
        }
        /* The older form: {"width": w, "visible": 0 or 1}. */
        auto *entry = static_cast<t_object *>(atom_getobj(&value));
        // Only an object of class "dictionary" may be cast and searched below; anything else is
        // passed over.
        if (atom_gettype(&value) != ATOM_OBJECT || !entry || object_classname(entry) != gensym("dictionary"))
            continue;
        auto *old = reinterpret_cast<t_dictionary *>(entry);
        t_atom field{};
        // -1 stands for a "visible" that is missing or not an integer, and then the visibility is
        // left alone.
        long visible = -1;
        if (dictionary_getatom(old, gensym("visible"), &field) == ZOV_ERR_NONE && atom_gettype(&field) == ATOM_LONG)
            visible = atom_getlong(&field) != 0 ? 1 : 0;
        // Width and visibility are separate in this form, so a hidden column gets its width back
        // as well: width 80 with visible 0 sets 80 and then hides the column, if it is hideable.
        if (dictionary_getatom(old, gensym("width"), &field) == ZOV_ERR_NONE && widthOf(field, &width))
            jcolumn_setwidth(&c->ob, width);
        if (visible >= 0 && c->hideable)
            jcolumn_setvisible(&c->ob, visible);
    }
    // The array of keys is the caller's to free; the symbols in it are not.
    sysmem_freeptr(keys);
}

} // namespace zov::toolkit

namespace zov::toolkit {

// Writes the two-field form that restoreColumnWidths also reads, so unlike saveColumnWidths it
// keeps the width of a hidden column. Values come from the columns themselves, not from a header.
// *d is null when dv is no data view; otherwise it is a new dictionary left to the caller.
void saveColumnStates(t_object *dv, t_dictionary **d)
{
    if (!d)
        return;
    *d = nullptr;
    DataView *x = dataViewOf(dv);
    if (!x)
        return;
    *d = dictionary_new();
    for (Column *c : x->columns) {
        t_dictionary *entry = dictionary_new();
        dictionary_appendlong(entry, gensym("width"), c->width);
        dictionary_appendlong(entry, gensym("visible"), c->visible ? 1 : 0);
        // The entry goes into *d under the column's name and is not freed here, since the outer
        // dictionary now holds it.
        dictionary_appenddictionary(*d, c->name, &entry->ob);
    }
}

} // namespace zov::toolkit
