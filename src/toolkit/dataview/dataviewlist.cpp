/* The list a patcher view shows a table in: a ListBox, so only rows on screen are asked for
   and painted. Each row is painted column by column: the client's colours, then its custom
   paint through the view's drawing context, or the cell's text. The mouse over a cell is told
   to the column's enter, moved and exit messages; files dropped from a file manager go to the
   client's drag receiver as full paths. */

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "toolkit/dataview/dataviewinternal.h"

namespace zov::toolkit {

// Draws the rows and turns mouse, key and drop events into messages to the client. Painting, cell
// repaints and hit tests share the geometry of columnSpans, so a column is hit where it was drawn.
// Painting runs from the row's colours down to paintCell, which either goes through
// callCustomPaint or draws text. Hover is one remembered pair of column name and row reference:
// trackHover sets it, leaveHover clears it and sends the exit message, and rowsChanged drops it
// silently when its row is gone.
const DataViewSeams &dataViewSeams();

namespace {

juce::Colour colourOf(const t_jrgba &c)
{
    // Clamps before the cast, since converting an out-of-range double to uint8 is undefined; the
    // 0.5 rounds to nearest, so 0.95 gives 242.75 and becomes 242.
    auto channel = [](double v) { return static_cast<juce::uint8>(juce::jlimit(0.0, 1.0, v) * 255.0 + 0.5); };
    return juce::Colour(channel(c.red), channel(c.green), channel(c.blue), channel(c.alpha));
}

// Carries one cell's arguments through the single void pointer that the drawing callback takes.
struct CustomPaint {
    DataView *owner;
    Column *column;
    t_object *view;
    t_rowref row;
    long selected;
    long index;
    int width;
    int height;
};

void callCustomPaint(void *argument)
{
    auto *p = static_cast<CustomPaint *>(argument);
    // The cell's rectangle starts at 0, 0 because paintCell has already moved the origin to the
    // cell's corner.
    t_rect cell{0.0, 0.0, static_cast<double>(p->width), static_cast<double>(p->height)};
    object_method(p->owner->client, p->column->paintMsg, p->view, &cell, p->row, p->selected, p->index,
                  static_cast<long>(p->width), static_cast<long>(p->height));
}

} // namespace

DataViewList::DataViewList(DataView &owner, t_object *view) : juce::ListBox("dataview", nullptr), owner(owner), view(view)
{
    setModel(this);
    // Listening to nested children too brings in the events of the row components that cover the
    // list; handlers therefore convert positions with getEventRelativeTo(this).
    addMouseListener(this, true);
    applySettings();
}

// Reads owner.shown, so the data view must outlive its lists. The entry itself stays; only its
// pointer is cleared.
DataViewList::~DataViewList()
{
    for (Shown &s : owner.shown)
        if (s.list.getComponent() == this)
            s.list = nullptr;
}

void DataViewList::applySettings()
{
    // The fraction is cut off, so 18.9 gives 18, and a height below 1 becomes 1 rather than 0.
    setRowHeight(juce::jmax(1, static_cast<int>(owner.rowHeight)));
    setMultipleSelectionEnabled(owner.multiSelect);
    setWantsKeyboardFocus(owner.keyFocusable);
    getViewport()->setScrollBarsShown(owner.vscroll, owner.hscroll);
    // The area below the last row takes the colour of the even rows.
    setColour(juce::ListBox::backgroundColourId, colourOf(owner.rowColor1));
    repaint();
}

void DataViewList::rowsChanged()
{
    /* A row that went is never told it was left: its client may have freed it. */
    if (hoverRow && std::find(owner.rows.begin(), owner.rows.end(), hoverRow) == owner.rows.end()) {
        hoverRow = nullptr;
        hoverColumn = nullptr;
    }
    updateContent();
    repaint();
}

void DataViewList::repaintCell(t_symbol *column, int row)
{
    // The row's position is relative to the list, so adding a span's x gives the one cell to
    // redraw, not the whole row.
    const juce::Rectangle<int> rowArea = getRowPosition(row, true);
    for (const ColumnSpan &span : columnSpans(owner, getVisibleRowWidth()))
        if (span.column->name == column)
            repaint(rowArea.getX() + span.x, rowArea.getY(), span.width, rowArea.getHeight());
}

int DataViewList::getNumRows() { return static_cast<int>(owner.rows.size()); }

void DataViewList::paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool selected)
{
    // A ListBox may ask for rows past the end to fill its visible area; those keep the list's
    // background.
    if (row < 0 || row >= static_cast<int>(owner.rows.size()))
        return;
    const bool odd = (row & 1) != 0;
    // Selection wins over striping: row 0 takes rowColor1, row 1 rowColor2. Both colours go to the
    // client by address as defaults it may overwrite, once per row before any cell is drawn.
    t_jrgba background = selected ? owner.selectColor : odd ? owner.rowColor2 : owner.rowColor1;
    t_jrgba text{0.0, 0.0, 0.0, 1.0};
    if (owner.client)
        object_method(owner.client, gensym("getrowcolor"), owner.rows[static_cast<std::size_t>(row)],
                      static_cast<long>(odd), static_cast<long>(selected), &background, &text);
    g.fillAll(colourOf(background));
    for (const ColumnSpan &span : columnSpans(owner, width))
        paintCell(g, span, row, height, selected, text);
}

void DataViewList::paintCell(juce::Graphics &g, const ColumnSpan &span, int row, int height, bool selected,
                             const t_jrgba &text)
{
    ++owner.cellsPainted;
    const t_rowref ref = owner.rows[static_cast<std::size_t>(row)];
    juce::Graphics::ScopedSaveState saved(g);
    // Clip first, then move the origin: with x 100 and width 50 this clips 100 to 150, while the
    // reverse order would clip 200 to 250. The saved state undoes both before the next column.
    g.reduceClipRegion(span.x, 0, span.width, height);
    g.setOrigin(span.x, 0);
    if (span.column->paintMsg && owner.client) {
        if (auto with = dataViewSeams().withViewContext) {
            // p lives on the stack, so the callback has to run before this call returns.
            CustomPaint p{&owner, span.column, view, ref, selected ? 1L : 0L, static_cast<long>(row), span.width, height};
            with(g, view, span.width, height, &callCustomPaint, &p);
        }
        // A column with a paint message never falls back to text, even when no drawing context is
        // available.
        return;
    }
    const std::string cell = cellText(owner, span.column->name, ref);
    g.setColour(colourOf(text));
    g.setFont(juce::Font(owner.fontName ? owner.fontName->s_name : juce::Font::getDefaultSansSerifFontName(),
                         static_cast<float>(owner.fontSize), juce::Font::plain));
    // The inset grows with the row: height 18 leaves 9 pixels on the left. A column narrower than
    // the inset gets width 0, not a negative one.
    const int inset = height / 2;
    g.drawText(juce::String::fromUTF8(cell.data(), static_cast<int>(cell.size())), inset, 0,
               juce::jmax(0, span.width - inset), height, juce::Justification::centredLeft, true);
}

void DataViewList::listBoxItemDoubleClicked(int row, const juce::MouseEvent &e)
{
    if (!owner.client || row < 0 || row >= static_cast<int>(owner.rows.size()))
        return;
    const int x = e.getEventRelativeTo(this).x;
    for (const ColumnSpan &span : columnSpans(owner, getVisibleRowWidth()))
        if (x >= span.x && x < span.x + span.width) {
            object_method(owner.client, gensym("doubleclick"), span.column->name, owner.rows[static_cast<std::size_t>(row)]);
            return;
        }
}

// The row passed in is ignored: the deletion covers this view's whole selection.
void DataViewList::deleteKeyPressed(int)
{
    if (owner.deleteKey)
        jdataview_deleteselectedrowsforview(owner.self, view);
}

void DataViewList::backgroundClicked(const juce::MouseEvent &) { deselectAllRows(); }

void DataViewList::mouseMove(const juce::MouseEvent &e) { trackHover(e.getEventRelativeTo(this).getPosition()); }

void DataViewList::mouseExit(const juce::MouseEvent &e)
{
    // Exits from row components arrive here as well; moving from one row to the next stays inside
    // the list and must not end the hover.
    if (!getLocalBounds().contains(e.getEventRelativeTo(this).getPosition()))
        leaveHover();
}

void DataViewList::trackHover(juce::Point<int> position)
{
    const int row = getRowContainingPosition(position.x, position.y);
    if (row < 0 || row >= static_cast<int>(owner.rows.size()) || !owner.client) {
        leaveHover();
        return;
    }
    const t_rowref ref = owner.rows[static_cast<std::size_t>(row)];
    // Spans are measured from the row's left edge, so the horizontal scroll is added: position 40
    // scrolled by 60 is x 100.
    const int x = position.x + getViewport()->getViewPositionX();
    for (const ColumnSpan &span : columnSpans(owner, getVisibleRowWidth())) {
        if (x < span.x || x >= span.x + span.width)
            continue;
        const long inCell = x - span.x;
        // Compares the row's reference, not its index, so another row arriving under a still
        // pointer counts as a new cell at the next move.
        if (span.column->name == hoverColumn && ref == hoverRow) {
            if (span.column->movedMsg)
                object_method(owner.client, span.column->movedMsg, span.column->name, ref, inCell);
            return;
        }
        // The old cell's exit goes out before the new cell's enter, and before the pair is
        // overwritten. The event that enters a cell sends no moved message.
        leaveHover();
        hoverColumn = span.column->name;
        hoverRow = ref;
        if (span.column->enterMsg)
            object_method(owner.client, span.column->enterMsg, span.column->name, ref, inCell);
        return;
    }
    leaveHover();
}

void DataViewList::leaveHover()
{
    if (!hoverColumn)
        return;
    // Copies and clears the pair before sending, so a client whose exit handler leads back here
    // finds nothing hovered and gets no second exit.
    t_symbol *column = hoverColumn;
    t_rowref row = hoverRow;
    hoverColumn = nullptr;
    hoverRow = nullptr;
    // Looks the column up by name instead of keeping a pointer, so one no longer in the list is
    // simply not told.
    for (Column *c : owner.columns)
        if (c->name == column && c->exitMsg && owner.client)
            object_method(owner.client, c->exitMsg, column, row);
}

bool DataViewList::isInterestedInFileDrag(const juce::StringArray &)
{
    // Only checks that the client has the method; the receiver itself is asked for at the drop and
    // may still be null.
    return owner.client && zgetfn(owner.client, gensym("dragreceiver")) != nullptr;
}

void DataViewList::filesDropped(const juce::StringArray &files, int, int)
{
    if (!owner.client)
        return;
    auto *receiver = static_cast<t_object *>(object_method(owner.client, gensym("dragreceiver")));
    if (!receiver)
        return;
    std::vector<t_atom> paths(static_cast<std::size_t>(files.size()));
    for (int i = 0; i < files.size(); ++i)
        atom_setsym(&paths[static_cast<std::size_t>(i)], gensym(files[i].toRawUTF8()));
    // The count travels as a short, so it is capped: of 40000 files the first 32767 are sent.
    typedmess(receiver, gensym("dropfiles"), static_cast<short>(juce::jmin(files.size(), 32767)), paths.data());
}

} // namespace zov::toolkit
