/* The cell maker the data view calls, the seams, and what several cell kinds share: reading a
   value, the standard menu over a cell, scheme colours. */
#include "toolkit/dataviewcells/cells.h"

#include "graphics/jgraphics.h"
#include "toolkit/dataview/dataview.h"
#include "zov/patcherview.h"

namespace zov::toolkit {

namespace {

CellSeams g_cellSeams;

} // namespace

// Replaces the whole set, so a caller that wants to change one entry should start from a copy of
// cellSeams().
void setCellSeams(const CellSeams &seams) { g_cellSeams = seams; }
const CellSeams &cellSeams() { return g_cellSeams; }

// Kinds outside 1 to 5 give null. The option bits mean different things to each class: 1 is
// noTextBox for the slider but indexValue for the menu.
DataTableComponent *newDataViewCell(DataViewComponent &owner, long kind, long options, t_symbol *symbol)
{
    switch (kind) {
    case 1: return new CheckBoxCustomComponent(owner, options, symbol);
    case 2: return new LabelCustomComponent(owner, options, symbol);
    case 3: return new SliderCustomComponent(owner, options, symbol);
    case 4: return new ColorCustomComponent(owner, options, symbol);
    case 5: return new MenuCustomComponent(owner, options, symbol);
    default: return nullptr;
    }
}

// The view's earlier context is put back after painting, so a nested call does not leave the view
// pointing at a destroyed one. If no context can be made, `paint` is not called.
void withViewContext(juce::Graphics &g, t_object *view, int width, int height, void (*paint)(void *), void *argument)
{
    t_jgraphics *jg = jgraphics_create_internal(g, juce::AffineTransform(), width, height);
    if (!jg)
        return;
    t_jgraphics *before = patcherview_get_jgraphics(view);
    patcherview_set_jgraphics(view, jg);
    paint(argument);
    patcherview_set_jgraphics(view, before);
    jgraphics_destroy(jg);
}

void installDataViewCells()
{
    // Starts from the current seams so that entries not touched here survive.
    DataViewSeams seams = dataViewSeams();
    seams.newCell = &newDataViewCell;
    if (!seams.withViewContext)
        seams.withViewContext = &withViewContext;
    setDataViewSeams(seams);
}

t_symbol *columnOf(DataTableComponent &c) { return jdataview_id2colname(c.getOwner().getDataView(), c.getColumnId()); }

void *rowOf(DataTableComponent &c) { return jdataview_id2row(c.getOwner().getDataView(), c.getSection(), c.getRow()); }

CellValue readCellValue(DataTableComponent &cell)
{
    CellValue v;
    // The count goes in as the room available and comes back as the number of atoms. A missing
    // column, an error or a negative count all read as an empty value.
    v.count = 16;
    t_object *dv = cell.getOwner().getDataView();
    t_symbol *column = jdataview_id2colname(dv, cell.getColumnId());
    t_rowref row = jdataview_id2row(dv, cell.getSection(), cell.getRow());
    if (!column || jdataview_getcellvalue(dv, column, row, &v.count, v.atoms) != 0 || v.count < 0)
        v.count = 0;
    // Keeps callers that loop up to count inside the array: a reported 20 becomes 16.
    if (v.count > 16)
        v.count = 16;
    return v;
}

t_jrgba schemeColour(const char *name, t_jrgba fallback)
{
    // Both colours start as the fallback, so it remains the answer if the lookup writes nothing.
    t_jrgba on = fallback, off = fallback;
    jcolor_getcolor(gensym(name), &on, &off);
    return on;
}

int cellMenuFontHeight() { return static_cast<int>(jpopupmenu_standardstyle_fontheight(1, 0)); }

int showCellMenu(DataViewComponent &owner, t_jpopupmenu *menu, juce::Rectangle<int> area, int item)
{
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    t_jrgba header = schemeColour("inspector_menuheader", {0.7, 0.7, 0.7, 1.0});
    jpopupmenu_setheadercolor(menu, &header);
    // The owner can be deleted while the menu is open, so the flag is cleared only through this
    // pointer.
    juce::Component::SafePointer<DataViewComponent> alive(&owner);
    owner.setMenuShowing(true);
    const t_rect r{static_cast<double>(area.getX()), static_cast<double>(area.getY()),
                   static_cast<double>(area.getWidth()), static_cast<double>(area.getHeight())};
    const int chosen = jpopupmenu_popup_belowrect(menu, r, item);
    if (alive)
        alive->setMenuShowing(false);
    return chosen;
}

} // namespace zov::toolkit
