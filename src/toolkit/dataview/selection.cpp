/* The selection as the components hold it, cell selection and editing requests, the cell text
   editor's clipboard, and the sort column the components show. */

#include <algorithm>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "time/deferred.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataview/dataviewcomponent.h"
#include "toolkit/dataview/dataviewinternal.h"

using zov::asMethod;
using namespace zov::toolkit;

namespace {

/* The first shown component and its patcher view. */
DataViewComponent *first(t_object *dv, t_object **view = nullptr)
{
    // Entries whose component is gone are skipped. The view is written only when a component is
    // found, so callers should preset it.
    DataView *d = dataViewOf(dv);
    if (d)
        for (Shown &s : d->shown)
            if (DataViewComponent *c = s.component.getComponent()) {
                if (view)
                    *view = s.view;
                return c;
            }
    return nullptr;
}

Column *namedColumn(DataView &d, t_symbol *name)
{
    // The last column of that name wins, the same choice columnId makes in sections.cpp.
    Column *found = nullptr;
    for (Column *c : d.columns)
        if (c->name == name)
            found = c;
    return found;
}

} // namespace

extern "C" {

t_rowref *jdataview_getselectedrows(t_object *dv)
{
    // Answers for the first live component only; other components showing the same data are not
    // asked.
    DataViewComponent *c = first(dv);
    return c ? c->getSelection() : nullptr;
}

long jdataview_selectedrowcount(t_object *dv)
{
    DataViewComponent *c = first(dv);
    return c ? c->selectedRowCount() : 0;
}

void jdataview_selectnone(t_object *dv)
{
    if (DataViewComponent *c = first(dv))
        c->deselect();
}

void jdataview_deleteselectedrows(t_object *dv)
{
    t_object *view = nullptr;
    // With no component shown there is no selection to delete, so nothing happens.
    if (first(dv, &view))
        jdataview_deleteselectedrowsforview(dv, view);
}

t_rowref *jdataview_section_getallrows(t_object *dv, void *section, long *count)
{
    // The count is cleared before any check, so every early return leaves the caller with 0 and
    // not an old value.
    if (count)
        *count = 0;
    DataViewComponent *c = first(dv);
    if (!c || !sectionOf(dataViewOf(dv), section))
        return nullptr;
    long n = 0;
    void **rows = c->getRowsForSection(section, &n);
    if (count)
        *count = n;
    return rows;
}

void jdataview_selectcell(t_object *dv, t_symbol *column, t_rowref row)
{
    if (!dataViewOf(dv))
        return;
    t_celldesc cell{0, -1, nullptr, 0};
    jdataview_celldesc(dv, column, row, &cell);
    // The components get the cell as row index, column id and section, while jdataview_selected
    // gets the caller's own column and row.
    jdataview_compnotify(dv, gensym("selectcell"), &cell);
    jdataview_selected(dv, column, row);
}

void jdataview_selectcellinview(t_object *dv, t_object *view, t_symbol *column, t_rowref row)
{
    DataView *d = dataViewOf(dv);
    if (!d)
        return;
    // Only components in the given view have their table row selected, with scrolling allowed and
    // other rows deselected. The cell selection after the loop goes through the general call and
    // is not limited to that view.
    for (Shown &s : d->shown)
        if (DataViewComponent *c = s.view == view ? s.component.getComponent() : nullptr)
            if (HierarchicalTableListBox *table = c->getTable()) {
                void *section = nullptr;
                const long index = jdataview_row2id(dv, row, &section);
                table->selectRowInSection(section, static_cast<int>(index), false, true);
            }
    jdataview_selectcell(dv, column, row);
}

void jdataview_editcell(t_object *dv, t_symbol *column, t_rowref row)
{
    if (!dataViewOf(dv) || !column)
        return;
    // The row travels in the atom and the column as the message symbol, and jdataview_doeditcell
    // unpacks them in that form.
    t_atom a;
    atom_setobj(&a, row);
    schedule_defer(dv, asMethod(&jdataview_doeditcell), 300, column, 1, &a);
}

void jdataview_doeditcell(t_object *dv, t_symbol *column, short argc, t_atom *argv)
{
    // The call arrives after a delay, so the view may be gone and is checked before use. The row's
    // position is worked out only now, so rows added or removed during the wait are taken into
    // account.
    if (!dataViewAlive(dv) || argc < 1 || !argv)
        return;
    t_celldesc cell{0, -1, nullptr, 0};
    jdataview_celldesc(dv, column, static_cast<t_rowref>(atom_getobj(argv)), &cell);
    jdataview_compnotify(dv, gensym("editcell"), &cell);
}

long jdataview_iscelltextselected(t_object *dv, char flag)
{
    DataViewComponent *c = first(dv);
    // The conditional applies to the whole and-expression, so a missing component gives 0.
    return c && c->enableCellTextMenu(flag != 0) ? 1 : 0;
}

void jdataview_cellcut(t_object *dv)
{
    if (DataViewComponent *c = first(dv))
        c->cellCut();
}

void jdataview_cellcopy(t_object *dv)
{
    if (DataViewComponent *c = first(dv))
        c->cellCopy();
}

void jdataview_cellpaste(t_object *dv)
{
    if (DataViewComponent *c = first(dv))
        c->cellPaste();
}

void jdataview_sortcolumn(t_object *dv, t_symbol *column, long ascending)
{
    DataView *d = dataViewOf(dv);
    Column *c = d && column ? namedColumn(*d, column) : nullptr;
    if (!c)
        return;
    // The direction is stored before the notice, because the components receive only the column
    // object and no separate direction.
    c->sortForwards = ascending != 0 ? 1 : 0;
    // With no component to tell, the column is kept in pendingSortColumn instead. An unknown
    // column name has already returned above and leaves an earlier pending column in place.
    if (first(dv))
        jdataview_compnotify(dv, gensym("sortcolumn"), &c->ob);
    else
        d->pendingSortColumn = c;
}

void jdataview_resort(t_object *dv) { jdataview_compnotify(dv, gensym("resort"), nullptr); }

long jdataview_getsortcolumn(t_object *dv)
{
    DataViewComponent *c = first(dv);
    // The answer is 0 when no component is shown.
    return c ? c->getSortColumn() : 0;
}

} // extern "C"
