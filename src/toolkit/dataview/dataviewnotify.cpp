/* What the data view tells its components: each name's effect, then whether the table's
   content is rebuilt and repainted, then the same notification to the data view's attached
   clients (once per component that handled it). Names that need the table do nothing before
   the table exists, apart from the values they store. */

#include <cstring>

#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/notify.h"
#include "toolkit/dataview/dataviewcomponent.h"
#include "toolkit/dataview/dataviewinternal.h"

namespace zov::toolkit {

namespace {

// The values are bits: "numrowschanged" sets 1 | 2 = 3, and the end of handleNotification tests
// each bit by itself. A name that leaves the rule at none gets neither the content update nor the
// whole-table repaint there.
enum Rule { none = 0, rebuild = 1, redraw = 2 };

// The notification's name alone decides what data points to: a column object, a cell descriptor
// or, for "showrow", the row reference itself. Nothing checks the cast, so each branch must pick
// the one that fits its name.
t_object *columnData(void *data) { return static_cast<t_object *>(data); }
const t_celldesc *cellData(void *data) { return static_cast<const t_celldesc *>(data); }

juce::TableHeaderComponent *headerOf(DataViewComponent &c)
{
    return c.getTable() ? &c.getTable()->getHeader() : nullptr;
}

/* The header column of a data view column, or 0 when the header lacks it. */
int headerIdOf(DataViewComponent &c, t_object *column)
{
    juce::TableHeaderComponent *header = headerOf(c);
    if (!header || !column)
        return 0;
    // Passing false makes the header count hidden columns too; with true, "visibilitychanged"
    // could not find a hidden column to show it again. JUCE does not allow 0 as a column id, which
    // leaves it free to mean "not there".
    const int id = static_cast<int>(jcolumn_getid(column));
    return header->getIndexOfColumnId(id, false) >= 0 ? id : 0;
}

// Turns one header flag of a column on or off by removing the column and adding it again at the
// same place. A column the header lacks is left alone.
void setProperty(DataViewComponent &c, t_object *column, int bit, bool on)
{
    if (const int id = headerIdOf(c, column)) {
        juce::TableHeaderComponent &header = *headerOf(c);
        /* The header has no property setter: its column is rebuilt with the new flags. */
        const int index = header.getIndexOfColumnId(id, false);
        // The other flags come from the column's own settings, not from the header; only the given
        // bit is forced to the state the caller read.
        int flags = c.determineColumnFlags(column);
        flags = on ? (flags | bit) : (flags & ~bit);
        // Name, width and visibility must be read before removeColumn, because afterwards the
        // header no longer knows the id.
        const juce::String name = header.getColumnName(id);
        const int width = header.getColumnWidth(id);
        const bool wasVisible = header.isColumnVisible(id);
        header.removeColumn(id);
        // The limits are read afresh from the column, which is how "columnminmaxchanged" takes
        // effect. The visible flag follows the header's earlier state, so changing a property
        // neither shows nor hides the column.
        header.addColumn(name, id, width, static_cast<int>(jcolumn_getminwidth(column)),
                         static_cast<int>(jcolumn_getmaxwidth(column)),
                         wasVisible ? (flags | juce::TableHeaderComponent::visible)
                                    : (flags & ~juce::TableHeaderComponent::visible),
                         index);
    }
}

} // namespace

// Compares the name with each known one in turn, lets the matching branch act and set the rule,
// then applies the rule once at the end. A null name counts as the empty string and lands in the
// unknown branch. No branch returns early, so the final object_notify is always reached.
void DataViewComponent::handleNotification(t_object *dv, t_symbol *name, void *data)
{
    const char *n = name ? name->s_name : "";
    // Null before the table exists. Branches use it only after headerIdOf gave a non-zero id,
    // which proves that a header is there.
    juce::TableHeaderComponent *header = headerOf(*this);
    int rule = none;
    auto is = [n](const char *known) { return std::strcmp(n, known) == 0; };

    if (is("update")) {
        // The table is tested again at the end, after this call, so a table that exists only from
        // here on still gets its content update.
        initializeTable();
        rule = rebuild;
    } else if (is("insetchanged")) {
        resized();
        rule = rebuild;
    } else if (is("numrowschanged")) {
        rule = rebuild | redraw;
    } else if (is("columnadded")) {
        addColumn(columnData(data));
        rule = rebuild;
    } else if (is("columnadded_hidden")) {
        // Unlike "columnadded", this leaves the rule at none, so no content update follows.
        addColumn(columnData(data));
    } else if (is("columndeleted")) {
        if (const int id = headerIdOf(*this, columnData(data)))
            header->removeColumn(id);
        rule = rebuild;
    } else if (is("columnnamechanged")) {
        if (data)
            setColumnName(columnData(data), jcolumn_getlabel(columnData(data)));
        rule = rebuild;
    } else if (is("rowheightchanged")) {
        // The unrounded height is stored even without a table; the table gets whole pixels and at
        // least one, so a height of 0 becomes a row of 1 pixel.
        rowHeight = static_cast<double>(jdataview_getheight(dv));
        if (table)
            table->setRowHeight(std::max(1, static_cast<int>(std::lround(rowHeight))));
        rule = rebuild;
    } else if (is("columnwidthchanged")) {
        if (const int id = headerIdOf(*this, columnData(data))) {
            // The header reports a new width to its listeners later, through an asynchronous
            // update. Calling the table's handler directly brings the table in step before the
            // rebuild below.
            header->setColumnWidth(id, static_cast<int>(jcolumn_getwidth(columnData(data))));
            table->tableColumnsResized(header);
        }
        rule = rebuild;
    } else if (is("columnminmaxchanged") || is("sortablechanged") || is("draggablechanged") ||
               is("hideablechanged")) {
        t_object *column = columnData(data);
        if (headerIdOf(*this, column)) {
            // "columnminmaxchanged" matches neither test and so falls to the last choice: the
            // hideable flag is set to its current value, and the new limits arrive with the column
            // that setProperty adds.
            const int bit = is("sortablechanged")    ? juce::TableHeaderComponent::sortable
                            : is("draggablechanged") ? juce::TableHeaderComponent::draggable
                                                     : juce::TableHeaderComponent::appearsOnColumnMenu;
            const bool on = is("sortablechanged")    ? jcolumn_getsortable(column) != 0
                            : is("draggablechanged") ? jcolumn_getdraggable(column) != 0
                                                     : jcolumn_gethideable(column) != 0;
            setProperty(*this, column, bit, on);
        }
    } else if (is("visibilitychanged")) {
        if (const int id = headerIdOf(*this, columnData(data)))
            header->setColumnVisible(id, jcolumn_getvisible(columnData(data)) != 0);
        rule = rebuild;
    } else if (is("fontnamechanged")) {
        // Name and size are announced separately. Each branch stores its own value before
        // rebuildFont, and the size branch passes the name stored here.
        fontName = jdataview_getfontname(dv);
        rebuildFont(fontName);
        rule = rebuild;
    } else if (is("fontsizechanged")) {
        fontSize = static_cast<float>(jdataview_getfontsize(dv));
        rebuildFont(fontName);
        rule = rebuild;
    } else if (is("canselectchanged")) {
        if (table)
            table->setMultipleSelectionEnabled(jdataview_getcanselectmultiple(dv) != 0);
    } else if (is("showrow")) {
        void *section = nullptr;
        // The row is turned into a section and index, then back into a row; the table scrolls only
        // if that gives the same reference, so a stale or unknown row moves nothing.
        const long index = jdataview_row2id(dv, static_cast<t_rowref>(data), &section);
        if (table && index != -1 && jdataview_id2row(dv, section, index) == data)
            table->scrollToEnsureSectionRowIsOnscreen(section, static_cast<int>(index));
    } else if (is("selectcell")) {
        if (const t_celldesc *cell = cellData(data); cell && table)
            table->selectRowInSection(cell->section, static_cast<int>(cell->row), false, true);
    } else if (is("1cellchanged")) {
        if (const t_celldesc *cell = cellData(data); cell && table) {
            const int row = static_cast<int>(cell->row);
            const int column = static_cast<int>(cell->column);
            // A cell that has its own component is refreshed through it, then the cell's rectangle
            // is repainted in either case. The rule stays none, so one changed cell does not cost
            // a rebuild of the table.
            if (juce::Component *existing = cellComponentOf(table->getSectionCellComponent(cell->section, column, row)))
                refreshCellInPlace(cell->section, row, column, table->isRowSelectedInSection(cell->section, row),
                                   existing);
            table->repaint(table->getSectionCellPosition(cell->section, column, row, true));
        }
    } else if (is("rowchanged")) {
        if (const t_celldesc *cell = cellData(data); cell && table) {
            const int row = static_cast<int>(cell->row);
            // A row with no component at the moment is skipped. Otherwise its custom components
            // are refreshed before the row is repainted.
            if (juce::Component *rowComponent = table->getSectionRowComponent(cell->section, row)) {
                refreshCustomComponentsForRowInSection(cell->section, row,
                                                       table->isRowSelectedInSection(cell->section, row));
                rowComponent->repaint();
            }
        }
    } else if (is("cellschanged") || is("rowcolorchanged")) {
        rule = redraw;
    } else if (is("sortcolumn")) {
        // Only a value of exactly 1 sorts forwards; any other value sorts backwards.
        if (t_object *column = columnData(data))
            sortColumn(static_cast<int>(jcolumn_getid(column)), jcolumn_getsortforwards(column) == 1);
        rule = rebuild;
    } else if (is("resort")) {
        resort();
        rule = rebuild;
    } else if (is("rowenabled")) {
        if (const t_celldesc *cell = cellData(data))
            enableRowInSection(cell->section, static_cast<int>(cell->row), static_cast<int>(cell->flag));
    } else if (is("cellenabled")) {
        if (const t_celldesc *cell = cellData(data))
            setSectionCellEnabled(cell->section, static_cast<int>(cell->row), static_cast<int>(cell->column),
                                  static_cast<int>(cell->flag));
        rule = redraw;
    } else if (is("editcell")) {
        if (const t_celldesc *cell = cellData(data))
            editSectionCell(cell->section, static_cast<int>(cell->row), static_cast<int>(cell->column));
    } else if (is("keyfocuschanged")) {
        const bool focusable = jdataview_getkeyfocusable(dv) != 0;
        if (table)
            table->setWantsKeyboardFocus(focusable);
        // Kept outside the table test, so the key setting is stored even before there is a table.
        ignoreKeys = !focusable;
    } else if (is("borderchanged")) {
        if (table) {
            table->setOutlineThickness(static_cast<int>(jdataview_getborderthickness(dv)));
            t_jrgba c{};
            // The thickness is applied in any case, but the outline keeps its present colour when
            // the view reports none.
            if (jdataview_getbordercolor(dv, &c))
                table->setColour(juce::ListBox::outlineColourId,
                                 juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                                             static_cast<float>(c.blue), static_cast<float>(c.alpha)));
        }
    } else if (is("wantfree")) {
        wantFree = true;
    } else if (is("showallcolumns")) {
        showInvisibleColumns();
    } else if (is("usecharheight")) {
        usePlainFontHeight = false;
    } else if (is("columnheaderheightchanged")) {
        // Zero is allowed here, unlike for rows: a height of -3 gives 0, and 23.5 rounds to 24.
        // The layout is redone afterwards because the header's share of the space may have
        // changed.
        if (table)
            table->setHeaderHeight(std::max(0, static_cast<int>(std::lround(jdataview_getcolumnheaderheight(dv)))));
        resized();
        rule = rebuild;
    } else {
        post("DataViewComponent::handleNotification: unknown notification [%s]", n);
    }

    // Content comes before the repaint, so that "numrowschanged", which asks for both, paints the
    // new rows. The two counters go up only when the work is really done.
    if ((rule & rebuild) && table) {
        ++updates;
        updateContent();
    }
    if ((rule & redraw) && table) {
        ++repaints;
        table->repaint();
    }
    // Sent last, so attached clients hear of the change after this component has acted on it.
    // Unknown names are passed on as well.
    object_notify(dv, name, data);
}

} // namespace zov::toolkit
