/* The data view's component: the sectioned table's model over the data view. Every answer is
   asked of the data view when it is needed; painting asks only for the rows on screen. Client
   messages go through the data view's functions, which know how each is sent. The client may
   free rows, the data view or this component from any message, so nothing of a row or cell is
   used after a message that could have removed it. */

#include "toolkit/dataview/dataviewcomponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/notify.h"
#include "object/objects.h"
#include "toolkit/dataview/cellcomponent.h"
#include "toolkit/dataview/dataviewinternal.h"
#include "toolkit/fontresolve.h"

namespace zov::toolkit {

namespace {

juce::Colour colourOf(const t_jrgba &c)
{
    auto channel = [](double v) {
        return static_cast<juce::uint8>(std::floor(juce::jlimit(0.0, 1.0, std::isfinite(v) ? v : 0.0) * 255.0 + 0.5 + 1.5e-8));
    };
    return juce::Colour(channel(c.red), channel(c.green), channel(c.blue), channel(c.alpha));
}

// Rounds halves upward rather than away from zero: 2.5 gives 3 but -2.5 gives -2. Row heights,
// header heights and text positions all go through it, so they agree on the same pixel.
int nearest(double v) { return static_cast<int>(std::floor(v + 0.5)); }


/* Header property bits of the toolkit's table header. */
constexpr int propertyVisible = juce::TableHeaderComponent::visible;
constexpr int propertyResizable = juce::TableHeaderComponent::resizable;
constexpr int propertyDraggable = juce::TableHeaderComponent::draggable;
constexpr int propertyAppearsOnMenu = juce::TableHeaderComponent::appearsOnColumnMenu;
constexpr int propertySortable = juce::TableHeaderComponent::sortable;
constexpr int propertySortedForwards = juce::TableHeaderComponent::sortedForwards;

// The arguments of one client paint message, packed so that they can pass through a callback that
// takes a single untyped pointer. customPaint keeps it on its own stack, so it must be used before
// that call returns.
struct ClientPaint {
    t_object *dataView;
    t_symbol *selector;
    t_object *patcherView;
    t_symbol *column;
    t_rowref row;
    int width;
    int height;
    bool selected;
    int index;
};

// The callback half of customPaint. The argument must be the ClientPaint that customPaint passed
// in, since the cast is not checked.
void callClientPaint(void *argument)
{
    auto *p = static_cast<ClientPaint *>(argument);
    jdataview_clientpaintcell(p->dataView, p->selector, p->patcherView, p->column, p->row, p->width, p->height,
                              p->selected ? 1 : 0, p->index);
}

/* Files dropped on the table's rows are the component's: the drag recipient asks up to it. */
class DataViewTable : public HierarchicalTableListBox {
public:
    explicit DataViewTable(DataViewComponent &owner) : HierarchicalTableListBox({}, &owner) {}
};

} // namespace

// The property that marks a component as one of this view's cells. The code that looks up cells
// tests for it before casting, so a cell without the mark is ignored by editing, enabling and the
// return key.
const juce::Identifier DataViewComponent::cellProperty("dataViewCell");

// Gives back the same pointer when the component carries the mark, and null when it does not or
// when the argument is null. Callers can therefore pass a lookup result straight in and cast what
// comes out.
juce::Component *DataViewComponent::cellComponentOf(juce::Component *c)
{
    return c && c->getProperties().contains(cellProperty) ? c : nullptr;
}

// No table is made here: that waits for patchervis. Until then the table is null, which is why so
// many of the methods below test it first.
DataViewComponent::DataViewComponent(t_object *dv)
    : DragRecipient(this), dataView(dv), fontName(gensym(systemFontName().toRawUTF8()))
{
}

// The order matters. The listeners come off while the table and its header still exist, and the
// children are deleted last.
DataViewComponent::~DataViewComponent()
{
    closing = true;
    patcherinvis(patcherView);
    /* The click screen goes first and is forgotten: a colour cell deleted with the table hides
       its popup and would delete the screen again. */
    removeClickScreen();
    deleteAllChildren();
}

// Builds the table and ties it to its surroundings. The font is made before the table so that the
// first measurement or paint finds it, and resized() comes last because a new table has no bounds
// until then.
void DataViewComponent::patchervis(t_object *view)
{
    patcherView = view;
    rebuildFont(fontName);
    table = new DataViewTable(*this);
    addAndMakeVisible(table);
    table->setFocusContainerType(juce::Component::FocusContainerType::focusContainer);
    // Clicks do not move the focus by themselves; sectionCellClicked and the cells decide that,
    // through grabKeyboardFocus.
    table->setMouseClickGrabsKeyboardFocus(false);
    // A height of 0.3 would round to 0, so the row height is held to at least one pixel.
    table->setRowHeight(std::max(1, nearest(rowHeight)));
    table->getHeader().setSize(table->getHeader().getWidth(),
                               std::max(0, nearest(jdataview_getcolumnheaderheight(dataView))));
    table->setHeaderHeight(std::max(0, nearest(jdataview_getcolumnheaderheight(dataView))));
    table->getHeader().addListener(this);
    DataView *d = dataViewOf(dataView);
    // The horizontal bar is left out when the right column sizes itself, because that column is
    // fitted to the visible width. Without a data view the vertical bar is shown and the
    // horizontal one is not.
    table->getViewport()->setScrollBarsShown(d ? d->vscroll : true,
                                             d ? d->hscroll && !jdataview_getautosizerightcolumn(dataView) : false);
    table->setOutlineThickness(static_cast<int>(jdataview_getborderthickness(dataView)));
    selectionIsCircular = false;
    topIsSelectable = false;
    juce::Component *found = nullptr;
    // The view answers by writing its component through the pointer. With no view, or no answer,
    // the pointer stays null and nothing is listened to.
    if (patcherView)
        object_method(patcherView, gensym("patchercomponent"), &found);
    patcherComponent = found;
    // Listening here is what brings componentMovedOrResized, so the right column follows a change
    // in the patcher's size. patcherinvis must undo it.
    if (found)
        found->addComponentListener(this);
    context = jdataview_getcontext(dataView);
    resized();
}

// Undoes the listening set up by patchervis but keeps the table. The destructor runs it as well,
// so it has to bear a second call: the patcher component is forgotten once released, and removing
// a header listener that is already gone does nothing.
void DataViewComponent::patcherinvis(t_object *)
{
    infoButton.reset();
    if (juce::Component *c = patcherComponent.getComponent())
        c->removeComponentListener(this);
    patcherComponent = nullptr;
    if (table)
        table->getHeader().removeListener(this);
}

// Closes the popup of the cell that last registered through setPopupCell. The pointer is cleared
// before the cell is told, so a nested call made while it closes finds nothing left to close.
void DataViewComponent::obscuring(t_object *, bool flag)
{
    if (DataTableComponent *cell = popupCell.getComponent()) {
        popupCell = nullptr;
        cell->ownerClosing(flag);
    }
}

// Replaces the font used for both drawing and measuring cell text. A null or empty name falls back
// to the system font, and usePlainFontHeight chooses how fontSize is read: as the plain font
// height or through CharacterHeightFont.
void DataViewComponent::rebuildFont(t_symbol *name)
{
    const juce::String family = name && name->s_name[0] ? juce::String::fromUTF8(name->s_name) : systemFontName();
    if (usePlainFontHeight)
        font = std::make_unique<Font>(juce::Font(family, fontSize, juce::Font::plain));
    else
        font = std::make_unique<CharacterHeightFont>(family, fontSize, juce::Font::plain);
}

// The font is rebuilt only when the data view follows the system font; a font chosen by name is
// left as it is.
void DataViewComponent::lookAndFeelChanged()
{
    if (jdataview_getusesystemfont(dataView))
        rebuildFont(gensym(systemFontName().toRawUTF8()));
}

// Translates a position in a section into the client's own reference for the row. The result
// should not be kept against a position: after a sort the same section and row number can stand
// for another reference, which is what refreshComponentForSectionCell checks for.
void *DataViewComponent::rowRef(void *section, int row) { return jdataview_id2row(dataView, section, row); }

// Header columns are known by number and the client's columns by name. This is the step between
// them for nearly every message sent below.
t_symbol *DataViewComponent::columnName(int columnId) { return jdataview_id2colname(dataView, columnId); }

int DataViewComponent::getNumSections() { return static_cast<int>(jdataview_numsections(dataView)); }
void *DataViewComponent::getSectionAtIndex(int index) { return jdataview_getnthsection(dataView, index); }
bool DataViewComponent::isSectionOpen(void *s) { return jdataview_section_isopen(dataView, s) != 0; }
void DataViewComponent::sectionSetOpen(void *s, bool open) { jdataview_section_setopen(dataView, s, open ? 1 : 0); }
bool DataViewComponent::sectionShowsAll(void *) { return true; }
bool DataViewComponent::isSectionHeaderVisible(void *s) { return jdataview_section_headervisible(dataView, s) != 0; }
// The setting is the opposite of the question: a solid header colour means no gradient.
bool DataViewComponent::sectionHeaderDrawsGradient(void *) { return !jdataview_getheadersolidcolor(dataView); }

// The data view counts in long and the table in int, so the count is clamped before it is
// narrowed. A negative count becomes 0 rather than reaching the table.
int DataViewComponent::getNumRowsForSection(void *s)
{
    return static_cast<int>(std::clamp<long>(jdataview_section_getnumrows(dataView, s), 0, INT_MAX));
}

// A section without a name gets an empty header. Other names are made valid UTF-8 first, because
// the text comes from the client and juce::String expects well-formed input.
juce::String DataViewComponent::getSectionHeaderName(void *s)
{
    t_symbol *name = jdataview_section_getname(dataView, s);
    return name ? juce::String::fromUTF8(validUtf8(name->s_name).c_str()) : juce::String();
}

int DataViewComponent::getSectionDefaultShowingItemCount(void *) { return 0; }
juce::Image DataViewComponent::getSectionHeaderIcon(void *) { return {}; }

juce::Font DataViewComponent::getSectionHeaderFont(void *)
{
    return juce::Font(systemFontName(), 15.0f, juce::Font::plain);
}

juce::Colour DataViewComponent::getSectionHeaderBackgroundColour(void *, bool)
{
    t_jrgba c{};
    jdataview_getheaderbgcolor(dataView, &c);
    return colourOf(c);
}

juce::Colour DataViewComponent::getSectionHeaderTextColour(void *, bool)
{
    t_jrgba c{};
    jdataview_getheadertextcolor(dataView, &c);
    return colourOf(c);
}

void DataViewComponent::getSectionHeaderOutline(bool &top, bool &bottom)
{
    top = true;
    bottom = false;
}

// Passes no row reference, so the answer is the stripe colour alone: rows 0, 2, 4 take the even
// colour and rows 1, 3, 5 the odd one. The selected state is ignored.
juce::Colour DataViewComponent::getSectionItemBackgroundColour(void *, int row, bool)
{
    t_jrgba c{};
    jdataview_getrowcolor(dataView, nullptr, row & 1, &c);
    return colourOf(c);
}

// Asks the patcher view, and answers true when there is no view or it has no such attribute, so
// that a selection is not dimmed without cause. inActiveWindow differs: it looks at the parent
// windows and answers false when it finds none.
bool DataViewComponent::windowActive()
{
    if (!patcherView || !object_attr_get(patcherView, gensym("active")))
        return true;
    return object_attr_getlong(patcherView, gensym("active")) != 0;
}

// Paints what lies behind a row's cells in one of three ways: the selection colour, one colour per
// cell, or one fill for the whole row. The first two return early, so their order decides which
// one wins.
void DataViewComponent::paintSectionRowBackground(juce::Graphics &g, void *section, int row, int w, int h,
                                                  bool selected)
{
    const t_rowref ref = rowRef(section, row);
    long top = 0;
    long bottom = 0;
    jdataview_getrowinset(dataView, &top, &bottom);
    // The insets trim the painted band at the top and bottom. A row 20 high with insets 2 and 3
    // gets a band from 2 that is 15 high; insets 15 and 10 would give -5, which is held to 0.
    const int bandTop = static_cast<int>(std::clamp(top, 0L, static_cast<long>(h)));
    const int band = std::max(0, h - bandTop - static_cast<int>(std::clamp(bottom, 0L, static_cast<long>(h))));
    const bool gradient = jdataview_getusegradient(dataView) != 0;
    // Draws a one-pixel line on the row's outer edge wherever there is an inset, however large
    // that inset is.
    auto whiteLines = [&](int x, int width) {
        g.setColour(juce::Colours::white);
        if (top != 0)
            g.fillRect(x, 0, width, 1);
        if (bottom != 0)
            g.fillRect(x, h - 1, width, 1);
    };
    // With a custom select colour this branch is skipped, so a selected row is painted in its
    // ordinary colours here.
    if (selected && !jdataview_getcustomselectcolor(dataView)) {
        t_jrgba c{};
        jdataview_getselectcolor(dataView, &c);
        juce::Colour colour = colourOf(c);
        // A selection in an inactive window keeps its colour at 80 percent of its opacity.
        if (!windowActive())
            colour = colour.withMultipliedAlpha(0.8f);
        if (gradient)
            g.setGradientFill(juce::ColourGradient(colour.brighter(0.5f), 0.0f, 0.0f, colour, 0.0f,
                                                   static_cast<float>(h), false));
        else
            g.setColour(colour);
        g.fillRect(0, bandTop, w, band);
        return;
    }
    if (jdataview_colorbycell(dataView) && table) {
        juce::TableHeaderComponent &header = table->getHeader();
        int x = 0;
        const int count = header.getNumColumns(true);
        for (int i = 0; i < count; ++i) {
            const int id = header.getColumnIdOfIndex(i, true);
            // Both header calls count visible columns only, so i must stay an index among those
            // and not a column number.
            const juce::Rectangle<int> span = header.getColumnPosition(i);
            t_jrgba c{};
            jdataview_getcellcolor(dataView, columnName(id), ref, row & 1, &c);
            g.setColour(colourOf(c));
            g.fillRect(span.getX(), bandTop, span.getWidth(), band);
            whiteLines(span.getX(), span.getWidth());
            x = span.getRight();
        }
        // By now x is the right edge of the last visible column, or 0 when there is none. The
        // space beyond it belongs to no cell and takes the row's own colour.
        t_jrgba c{};
        jdataview_getrowcolor(dataView, ref, row & 1, &c);
        g.setColour(colourOf(c));
        g.fillRect(x, bandTop, getWidth() - x, band);
        whiteLines(x, getWidth() - x);
        return;
    }
    if (!gradient) {
        t_jrgba c{};
        jdataview_getrowcolor(dataView, ref, row & 1, &c);
        g.setColour(colourOf(c));
    } else {
        // With a gradient the two stripe colours become the ends of one blend, from even at the
        // top to odd at the bottom. Rows then no longer alternate, and the colour of the single
        // row is not asked for.
        t_jrgba even{};
        t_jrgba odd{};
        jdataview_getrowcolor(dataView, nullptr, 0, &even);
        jdataview_getrowcolor(dataView, nullptr, 1, &odd);
        g.setGradientFill(juce::ColourGradient(colourOf(even), 0.0f, 0.0f, colourOf(odd), 0.0f, static_cast<float>(h),
                                               false));
    }
    g.fillRect(0, bandTop, w, band);
    whiteLines(0, w);
}

// A column with a paint message hands the whole cell to the client; otherwise the text is drawn
// here in the cell's own colour and style. The grid and separator lines come after either one, so
// they lie on top.
void DataViewComponent::paintSectionCell(juce::Graphics &g, void *section, int row, int columnId, int w, int h,
                                         bool selected)
{
    if (DataView *d = dataViewOf(dataView))
        ++d->cellsPainted;
    // An id without a column gives null, and the cell is then treated as plain text with no paint
    // message.
    t_object *column = jdataview_id2column(dataView, columnId);
    /* The client may free the data view, and this component with it, from any message. */
    juce::Component::SafePointer<DataViewComponent> alive(this);
    if (t_symbol *selector = column ? jcolumn_getcustompaint(column) : nullptr) {
        customPaint(selector, g, section, row, columnId, w, h, selected);
    } else {
        char text[2048];
        text[0] = '\0';
        // Zero means the text was supplied. Any other result leaves the cell blank and spares the
        // calls for colour, style and indent.
        if (getSectionCellText(section, row, columnId, text, sizeof text) == 0) {
            juce::Colour colour;
            getSectionCellTextColour(section, row, columnId, colour);
            long style = 0;
            getSectionCellTextStyle(section, row, columnId, style);
            drawTextInCell(g, colour, juce::String::fromUTF8(validUtf8(text).c_str()),
                           getSectionCellIndent(section, row, columnId), w, h, style, false);
        }
    }
    // dataView is a member, so even the grid settings below cannot be read once the component has
    // gone.
    if (!alive)
        return;
    if (jdataview_getdrawgrid(dataView)) {
        g.setColour(juce::Colours::white.withAlpha(0.2f));
        g.fillRect(w - 1, 0, 1, h);
    }
    if (jdataview_getpaintcellseparator(dataView)) {
        g.setColour(juce::Colours::black.withAlpha(0.2f));
        g.fillRect(0, h - 1, w, 1);
    }
}

// Draws one line of text, shortened with an ellipsis when it does not fit. The return value is the
// full width of the text, not the width that was drawn.
int DataViewComponent::drawTextInCell(juce::Graphics &g, juce::Colour colour, const juce::String &text, double indent,
                                      int width, int height, long styleFlags, bool infoButtonHere)
{
    juce::Font f = font ? font->juceFont() : juce::Font(fontSize);
    // The lowest three bits are JUCE's bold, italic and underlined flags; higher bits are dropped.
    // A style of 0 leaves the font as it was built.
    if (styleFlags != 0)
        f.setStyleFlags(static_cast<int>(styleFlags & 7));
    // Room for the info button comes off the right side: a cell 100 wide and 20 high loses 17
    // pixels, so the text must end at 83.
    const double right = infoButtonHere ? width - (0.5 * height + 7) : width;
    // The indent is the client's number. A non-finite one counts as 0, and the clamp keeps the
    // conversion to int in range. An indent of 10.5 rounds to 11 and, with the margin of 4, starts
    // the text at 15.
    const int x = nearest(std::isfinite(indent) ? std::clamp(indent, -1e6, 1e6) : 0.0) + 4;
    g.setFont(f);
    g.setColour(colour);
    g.drawText(text, x, 0, nearest(right) - x, height, juce::Justification::centredLeft, true);
    return f.getStringWidth(text);
}

// Measures with the same font and style bits that drawTextInCell uses, so the info button lands
// just after the drawn text. The buffer starts empty, so a cell that supplies no text measures as
// nothing.
float DataViewComponent::getSectionCellTextWidth(void *section, int row, int columnId)
{
    char text[1024];
    text[0] = '\0';
    getSectionCellText(section, row, columnId, text, sizeof text);
    juce::Font f = font ? font->juceFont() : juce::Font(fontSize);
    long style = 0;
    getSectionCellTextStyle(section, row, columnId, style);
    if (style != 0)
        f.setStyleFlags(static_cast<int>(style & 7));
    return f.getStringWidthFloat(juce::String::fromUTF8(validUtf8(text).c_str()));
}

// Places the button 7 pixels after the text, but no further right than the cell allows. In a cell
// 100 by 20 without indent, text 30 wide puts it at 37, while text 95 wide would give 102 and is
// held to 86. The button is 10 square, 4 from the top.
juce::Rectangle<int> DataViewComponent::getSectionCellInfoButtonRect(void *section, int row, int columnId, int width,
                                                                     int height)
{
    const double indent = getSectionCellIndent(section, row, columnId);
    const double x = std::min(std::trunc(getSectionCellTextWidth(section, row, columnId)) + indent + 7,
                              width - (0.5 * height + 4));
    const int side = static_cast<int>(0.5 * height);
    return {static_cast<int>(x), static_cast<int>(0.2 * height), side, side};
}

bool DataViewComponent::shouldDrawBottomLine(void *, int, int) { return jdataview_getpaintcellseparator(dataView) != 0; }

// Client painting needs the patcher view's drawing context, which a function supplied from
// elsewhere sets up around the callback. When none is installed the cell stays unpainted.
void DataViewComponent::customPaint(t_symbol *selector, juce::Graphics &g, void *section, int row, int columnId, int w,
                                    int h, bool selected)
{
    auto with = dataViewSeams().withViewContext;
    if (!with)
        return;
    ClientPaint p{dataView, selector, patcherView, columnName(columnId), rowRef(section, row), w, h, selected, row};
    with(g, patcherView, w, h, &callClientPaint, &p);
}

// Continues the stripes below the last row, down to the bottom of the area. With 5 rows of height
// 20 it starts at y 100 with index 5, so the first extra stripe is odd, as a sixth row would be.
void DataViewComponent::paintBackground(juce::Graphics &g, int, int, int w, int h)
{
    // A step of 0 would leave y where it is and the loop below would not end.
    if (!table || nearest(rowHeight) < 1)
        return;
    const int n = table->getNumRows();
    const int step = nearest(rowHeight);
    const int stripe = static_cast<int>(std::trunc(rowHeight));
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(0, 0, w, h);
    const bool gradient = jdataview_getusegradient(dataView) != 0;
    t_jrgba even{};
    t_jrgba odd{};
    jdataview_getrowcolor(dataView, nullptr, 0, &even);
    jdataview_getrowcolor(dataView, nullptr, 1, &odd);
    if (gradient)
        g.setGradientFill(juce::ColourGradient(colourOf(even), 0.0f, 0.0f, colourOf(odd), 0.0f,
                                               static_cast<float>(rowHeight), false));
    // Worked out in 64 bits, because many rows times their height can exceed an int. The narrowing
    // inside the loop is in range, as y is no larger than h there.
    long long y = static_cast<long long>(std::llround(n * rowHeight));
    for (long long i = n; y <= h; y += step, ++i) {
        if (!gradient)
            g.setColour(colourOf((i & 1) != 0 ? odd : even));
        g.fillRect(0, static_cast<int>(y), w, stripe);
    }
}

// The result is passed on unchanged: zero means the buffer was filled, which is how
// paintSectionCell reads it.
long DataViewComponent::getSectionCellText(void *section, int row, int columnId, char *buffer, int size)
{
    return jdataview_getcelltext(dataView, columnName(columnId), rowRef(section, row), buffer, size);
}

// Opaque black is set beforehand, so it stands as the colour if the data view leaves the value
// untouched.
void DataViewComponent::getSectionCellTextColour(void *section, int row, int columnId, juce::Colour &colour)
{
    t_jrgba c{0.0, 0.0, 0.0, 1.0};
    jdataview_getcelltextcolor(dataView, columnName(columnId), rowRef(section, row), &c);
    colour = colourOf(c);
}

// The data view reports style and justification together; the justification is dropped, since
// drawTextInCell draws to the left in every case.
void DataViewComponent::getSectionCellTextStyle(void *section, int row, int columnId, long &style)
{
    long justification = 0;
    style = 0;
    jdataview_getcelltextstyle(dataView, columnName(columnId), rowRef(section, row), &style, &justification);
}

double DataViewComponent::getSectionCellIndent(void *section, int row, int columnId)
{
    return jdataview_getcellindent(dataView, columnName(columnId), rowRef(section, row));
}

bool DataViewComponent::canEditSectionCell(void *section, int row, int columnId)
{
    return jdataview_getcelleditable(dataView, columnName(columnId), rowRef(section, row)) != 0;
}

// When several rows may be selected, the row is not selected here and the focus is not taken; the
// client is told of the click in both modes.
void DataViewComponent::sectionCellClicked(void *section, int row, int columnId, const juce::MouseEvent &)
{
    t_symbol *name = columnName(columnId);
    const t_rowref ref = rowRef(section, row);
    if (!jdataview_getcanselectmultiple(dataView) && table) {
        table->selectRowInSection(section, row, false, true);
        grabKeyboardFocus();
    }
    jdataview_selected(dataView, name, ref);
}

void DataViewComponent::sectionCellDoubleClicked(void *section, int row, int columnId, const juce::MouseEvent &)
{
    jdataview_doubleclick(dataView, columnName(columnId), rowRef(section, row));
}

void DataViewComponent::backgroundClicked()
{
    if (table)
        table->deselectAllRows();
}

// A negative row means that no row is meant, so nothing is reported to the client.
void DataViewComponent::selectedRowsChangedInSection(void *section, int row)
{
    if (row >= 0)
        jdataview_selectedrow(dataView, rowRef(section, row));
}

// Records the cell under the mouse, offers the info button if the column wants one, then tells the
// client. The hover fields are set first, so that the next move within the same cell is not taken
// for a new entry.
void DataViewComponent::mouseEnteredSectionCell(void *section, int row, int columnId, const juce::MouseEvent &e)
{
    hoverRow = row;
    hoverColumnId = columnId;
    hoverSection = section;
    /* The cell and its listener both report an entry: the button is made once per cell. */
    t_object *column = jdataview_id2column(dataView, columnId);
    if (column && table && jcolumn_getshowinfobutton(column) && inActiveWindow() &&
        !(infoButton && infoButton->isFor(section, row, columnId))) {
        juce::Colour text = juce::Colours::black;
        getSectionCellTextColour(section, row, columnId, text);
        const juce::Colour background =
            getSectionItemBackgroundColour(section, row, table->isRowSelectedInSection(section, row));
        const juce::Rectangle<int> cell = table->getSectionCellPosition(section, columnId, row, true);
        const juce::Rectangle<int> button =
            getSectionCellInfoButtonRect(section, row, columnId, cell.getWidth(), cell.getHeight());
        infoButton = std::make_unique<InfoButtonComponent>(*this, section, row, columnId, text, background);
        // The button's place is relative to its cell, so the cell's position in the table is added
        // before the change to screen coordinates. A button at (86, 4) in a cell at (200, 60) lies
        // at (286, 64) in the table.
        infoButton->setBounds(table->localAreaToGlobal(button + cell.getPosition()));
    }
    jdataview_cellenter(dataView, columnName(columnId), rowRef(section, row), e.position.x, e.position.y);
}

// Clears the hover fields, so coming back to the same cell by a move counts as an entry again. The
// info button is left alone here.
void DataViewComponent::mouseExitedSectionCell(void *section, int row, int columnId, const juce::MouseEvent &e)
{
    hoverRow = -1;
    hoverColumnId = -1;
    hoverSection = nullptr;
    jdataview_cellexit(dataView, columnName(columnId), rowRef(section, row), e.position.x, e.position.y);
}

// A move can arrive in a cell whose entry was not reported. The client is then sent the entry
// first, so that it does not see a move in a cell it has not been told about.
void DataViewComponent::mouseMovedInSectionCell(void *section, int row, int columnId, const juce::MouseEvent &e)
{
    if (section != hoverSection || row != hoverRow || columnId != hoverColumnId) {
        hoverRow = row;
        hoverColumnId = columnId;
        hoverSection = section;
        juce::Component::SafePointer<DataViewComponent> alive(this);
        jdataview_cellenter(dataView, columnName(columnId), rowRef(section, row), e.position.x, e.position.y);
        // The entry message may have deleted this component, and the move below reads its members.
        if (!alive)
            return;
    }
    jdataview_cellmove(dataView, columnName(columnId), rowRef(section, row), e.position.x, e.position.y);
}

// The cell's rectangle goes along by pointer as table coordinates. Any result other than zero
// means no tooltip.
juce::String DataViewComponent::getSectionCellTooltip(void *section, int row, int columnId)
{
    if (!table)
        return {};
    const juce::Rectangle<int> cell = table->getSectionCellPosition(section, columnId, row, true);
    t_rect r{static_cast<double>(cell.getX()), static_cast<double>(cell.getY()), static_cast<double>(cell.getWidth()),
             static_cast<double>(cell.getHeight())};
    char text[2048];
    text[0] = '\0';
    if (jdataview_getcelltooltip(dataView, columnName(columnId), rowRef(section, row), &r, text, sizeof text) != 0)
        return {};
    return juce::String::fromUTF8(validUtf8(text).c_str());
}

// Hides the JUCE function of the same name and sends the focus to the table, unless the data view
// overrides that or there is no table yet. The qualified call is needed: without it the function
// would call itself.
void DataViewComponent::grabKeyboardFocus()
{
    if (!table || jdataview_getoverridefocus(dataView))
        juce::Component::grabKeyboardFocus();
    else
        table->grabKeyboardFocus();
}

// A column chosen for the return key gets the key alone, and nothing more is tried even if it has
// no cell in this row. Otherwise the visible cells are asked from left to right until one reports
// that it used the key.
void DataViewComponent::returnKeyPressedInSection(void *section, int row)
{
    if (!table || !table->isRowSelectedInSection(section, row))
        return;
    auto cellAt = [&](int columnId) {
        return dynamic_cast<DataTableComponent *>(cellComponentOf(table->getSectionCellComponent(section, columnId, row)));
    };
    if (t_object *column = jdataview_getreturnkeycolumn(dataView)) {
        if (DataTableComponent *cell = cellAt(static_cast<int>(jcolumn_getid(column))))
            cell->returnKeyPressed();
        return;
    }
    juce::TableHeaderComponent &header = table->getHeader();
    for (int i = 0; i < header.getNumColumns(true); ++i)
        if (DataTableComponent *cell = cellAt(header.getColumnIdOfIndex(i, true)); cell && cell->returnKeyPressed())
            return;
}

void DataViewComponent::deleteKeyPressedInSection(void *, int)
{
    /* This view's selection: what the person selected here is what goes. */
    if (jdataview_getenabledeletekey(dataView))
        jdataview_deleteselectedrowsforview(dataView, patcherView);
}

// Return has no row to act on here. Other keys go to the type-ahead search with a null section,
// which tells it that no row is selected.
bool DataViewComponent::keyPressedWhenNothingSelected(const juce::KeyPress &key)
{
    if (key.isKeyCode(juce::KeyPress::returnKey))
        return false;
    return otherKeyPressedInSection(key, nullptr, 0);
}

// Collects typed letters into a search. A typed at 5000 and B at 5600 search for "ab", or whatever
// case was typed; a key at 6700 is more than 1000 later and starts afresh. It returns false even
// after a search, so the key is not marked as used.
bool DataViewComponent::otherKeyPressedInSection(const juce::KeyPress &key, void *section, int)
{
    const juce::uint32 t = dataViewNow();
    // This runs before the key is looked at, so after a pause even a shortcut or Tab clears the
    // old search.
    if (t > lastKeyTime + 1000) {
        searchText.clear();
        jdataview_keynavigate(dataView, "");
    }
    // Tab, and Space on a selected row, are marked as used and do not join the search text.
    if ((key.getKeyCode() == ' ' && section) || key.isKeyCode(juce::KeyPress::tabKey))
        return true;
    /* Shortcuts (Ctrl+C, Alt+...) are commands, not typing. */
    if (key.getModifiers().isCommandDown() || key.getModifiers().isCtrlDown() || key.getModifiers().isAltDown())
        return false;
    const juce::String typed = juce::String::charToString(key.getTextCharacter());
    // Drops keys that carry no visible character, such as arrows, along with spaces and control
    // codes. They do not extend the time limit either.
    if (typed.trim().isEmpty() || key.getTextCharacter() < ' ')
        return false;
    searchText += typed;
    lastKeyTime = t;
    jdataview_keynavigate(dataView, searchText.toRawUTF8());
    return false;
}

bool DataViewComponent::ignoreAllKeyPresses() { return ignoreKeys; }

// The data view sorts first and the table refreshes second, since the refresh asks again which row
// stands at each position.
void DataViewComponent::sortOrderChanged(int columnId, bool forwards)
{
    jdataview_sort(dataView, columnName(columnId), forwards ? 1 : 0);
    updateContent();
}

juce::String DataViewComponent::getSectionDragSourceDescription(void *, const juce::SparseSet<int> &)
{
    /* Row drags start once the drag descriptions are in place; files still drop. */
    return {};
}

// Supplies the component for one cell under JUCE's rule for table cells: the old one must be
// handed back or deleted here, and the table owns what is returned. A null result means that the
// cell is drawn by paintSectionCell alone.
juce::Component *DataViewComponent::refreshComponentForSectionCell(void *section, int row, int columnId, bool,
                                                                   juce::Component *existing)
{
    t_object *column = jdataview_id2column(dataView, columnId);
    t_symbol *name = columnName(columnId);
    const t_rowref ref = rowRef(section, row);
    long flags = 0;
    t_symbol *symbol = gensym("");
    // Either the client picks a component for each cell by message, or the column has one kind for
    // all its rows. Only the message can fill in the flags and symbol; otherwise they keep the
    // values set above.
    const long kind = column && jcolumn_getrowcomponentmsg(column)
                          ? jdataview_getcellcomponent(dataView, name, ref, &flags, &symbol)
                          : column ? jcolumn_getcomponent(column) : 0;
    auto *cell = dynamic_cast<DataTableComponent *>(cellComponentOf(existing));
    if (kind == 0) {
        delete cell;
        return nullptr;
    }
    // Read before the old cell may be deleted, so that a replacement at the same position can go
    // back into editing.
    bool wasEditing = false;
    if (cell) {
        wasEditing = cell->isEditing();
        // After a sort or an insertion the same position can hold another row. A cell bound to the
        // old row is thrown away rather than pointed at the new one.
        if (cell->getRowRef() != ref) {
            delete cell;
            cell = nullptr;
        }
    }
    if (!cell)
        cell = newCustomComponent(kind, flags, symbol);
    if (!cell)
        return nullptr;
    if (table)
        if (juce::Component *rowComponent = table->getSectionRowComponent(section, row))
            rowComponent->setMouseClickGrabsKeyboardFocus(false);
    // Position and row reference must be in place before edit() starts, because the cell relies on
    // them to know what it is editing.
    cell->setSectionRowAndColumn(section, row, columnId);
    cell->setRowRef(ref);
    if (wasEditing)
        cell->edit();
    return cell;
}

// Kinds outside 1 to 5, or a missing factory, give null. The caller then returns no component and
// the cell stays plain.
DataTableComponent *DataViewComponent::newCustomComponent(long kind, long flags, t_symbol *symbol)
{
    auto make = dataViewSeams().newCell;
    if (kind < 1 || kind > 5 || !make)
        return nullptr;
    return make(*this, kind, flags, symbol);
}

// For clicks that land on a cell's own component rather than on the table. The row is selected in
// either selection mode, and then the client is told.
void DataViewComponent::notifySectionCellClicked(void *section, int row, int columnId)
{
    if (table)
        table->selectRowInSection(section, row, false, true);
    jdataview_selected(dataView, columnName(columnId), rowRef(section, row));
}

void DataViewComponent::notifySectionCellContextualClicked(void *section, int row, int columnId)
{
    if (table)
        table->selectRowInSection(section, row, false, true);
    jdataview_contextualclick(dataView, columnName(columnId), rowRef(section, row));
}

namespace {

/* The first of up to 16 atoms of the cell's value, or null when there is none. */
bool firstValue(t_object *dv, t_symbol *column, t_rowref row, t_atom &first)
{
    // The count goes in as the room in the array and comes back as the number of values, so it has
    // to be tested along with the result.
    t_atom values[16] = {};
    long count = 16;
    if (jdataview_getcellvalue(dv, column, row, &count, values) != 0 || count < 1)
        return false;
    first = values[0];
    return true;
}

} // namespace

// A missing value reads as 0, so a caller cannot tell it from a stored 0.
int DataViewComponent::getSectionCellIntegerValue(void *section, int row, int columnId)
{
    t_atom first{};
    return firstValue(dataView, columnName(columnId), rowRef(section, row), first)
               ? static_cast<int>(atom_getlong(&first))
               : 0;
}

double DataViewComponent::getSectionCellDoubleValue(void *section, int row, int columnId)
{
    t_atom first{};
    return firstValue(dataView, columnName(columnId), rowRef(section, row), first) ? atom_getfloat(&first) : 0.0;
}

void DataViewComponent::setSectionCellIntegerValue(void *section, int row, int columnId, int value)
{
    t_atom a{};
    atom_setlong(&a, value);
    setSectionCellValues(section, row, columnId, 1, &a);
}

void DataViewComponent::setSectionCellDoubleValue(void *section, int row, int columnId, double value)
{
    t_atom a{};
    atom_setfloat(&a, value);
    setSectionCellValues(section, row, columnId, 1, &a);
}

// The integer and double setters wrap their number in one atom and end here, so these writes share
// a single route to the data view.
void DataViewComponent::setSectionCellValues(void *section, int row, int columnId, long count, t_atom *values)
{
    jdataview_setcellvalue(dataView, columnName(columnId), rowRef(section, row), count, values);
}

void DataViewComponent::notifyBeginChange(void *section, int row, int columnId)
{
    jdataview_begincellchange(dataView, columnName(columnId), rowRef(section, row));
}

// Closes what notifyBeginChange opened. It is dropped when wantFree is set or when the column id
// no longer has a name, as there is then nothing to report the change against.
void DataViewComponent::notifyEndChange(void *section, int row, int columnId)
{
    t_symbol *name = columnName(columnId);
    if (wantFree || !name)
        return;
    jdataview_endcellchange(dataView, name, rowRef(section, row));
}

void DataViewComponent::setPopupCell(DataTableComponent *cell) { popupCell = cell; }

// Remembers which cell is being edited, for the clipboard commands. A row or column of -1 means
// none, and getSectionCellTextEditor tests for that.
void DataViewComponent::setEditCell(void *section, int row, int columnId)
{
    editSection = section;
    editRow = row;
    editColumnId = columnId;
}

// The editor is found through the keyboard focus, and the cell's component only has to exist. The
// result is null when the focused component is not a text editor, so the clipboard functions then
// do nothing.
juce::TextEditor *DataViewComponent::getSectionCellTextEditor(void *section, int row, int columnId)
{
    if (!table || editRow == -1 || editColumnId == -1 || !table->getSectionCellComponent(section, columnId, row))
        return nullptr;
    return dynamic_cast<juce::TextEditor *>(juce::Component::getCurrentlyFocusedComponent());
}

bool DataViewComponent::enableCellTextMenu(bool forCutOrCopy)
{
    juce::TextEditor *editor = getSectionCellTextEditor(editSection, editRow, editColumnId);
    if (!editor)
        return false;
    return forCutOrCopy || !editor->getHighlightedRegion().isEmpty();
}

void DataViewComponent::cellCut()
{
    if (juce::TextEditor *editor = getSectionCellTextEditor(editSection, editRow, editColumnId)) {
        editor->copyToClipboard();
        editor->cutToClipboard();
    }
}

void DataViewComponent::cellCopy()
{
    if (juce::TextEditor *editor = getSectionCellTextEditor(editSection, editRow, editColumnId))
        editor->copyToClipboard();
}

void DataViewComponent::cellPaste()
{
    if (juce::TextEditor *editor = getSectionCellTextEditor(editSection, editRow, editColumnId))
        editor->pasteFromClipboard();
}

// Lays a component over the whole view at its present size. An earlier screen is deleted first, so
// there is at most one.
void DataViewComponent::addClickScreen(t_object *target)
{
    delete clickScreen;
    clickScreen = new DataViewClickScreenComponent(*this, target);
    clickScreen->setBounds(0, 0, getWidth(), getHeight());
    addAndMakeVisible(clickScreen);
    setAlwaysOnTop(true);
}

// Clearing the pointer makes a second call harmless, since deleting null does nothing.
void DataViewComponent::removeClickScreen()
{
    delete clickScreen;
    clickScreen = nullptr;
}

// Gives the width a column wants. Without automatic sizing that is its own width, or 100 if that
// is 0. Otherwise the text of every row in the section is fetched and measured, which costs more
// as rows are added: a widest text of 50 gives 58, and the least is 32 plus 8, or 40.
int DataViewComponent::getColumnAutoSizeWidthForSection(void *section, int columnId)
{
    t_object *column = jdataview_id2column(dataView, columnId);
    if (!column)
        return 0;
    if (!jcolumn_getautosize(column)) {
        const long w = jcolumn_getwidth(column);
        return static_cast<int>(w == 0 ? 100 : w);
    }
    int widest = 32;
    const juce::Font f = font ? font->juceFont() : juce::Font(fontSize);
    for (int r = getNumRowsForSection(section) - 1; r >= 0; --r) {
        char text[2048];
        text[0] = '\0';
        getSectionCellText(section, r, columnId, text, sizeof text);
        if (text[0])
            widest = std::max(widest, f.getStringWidth(juce::String::fromUTF8(validUtf8(text).c_str())));
    }
    return widest + 8;
}

// Returns the selected rows as a null-terminated array in sysmem memory that the caller must free.
// Three rows take four pointers. It returns null when nothing is selected, there is no table or
// memory runs out.
void **DataViewComponent::getSelection()
{
    if (!table)
        return nullptr;
    const juce::SparseSet<int> rows = table->getSelectedRows();
    std::vector<void *> refs;
    for (int i = 0; i < rows.size(); ++i) {
        void *section = nullptr;
        int inSection = 0;
        bool header = false;
        // The table numbers section headers and rows in one sequence. This splits such a number
        // into a section and a row within it, and headers are passed over because they have no row
        // reference.
        table->rowToSectionAndRow(rows[i], &section, inSection, header);
        if (section && !header)
            if (void *ref = rowRef(section, inSection))
                refs.push_back(ref);
    }
    if (refs.empty())
        return nullptr;
    auto **out = reinterpret_cast<void **>(sysmem_newptr((refs.size() + 1) * sizeof(void *)));
    if (!out)
        return nullptr;
    std::copy(refs.begin(), refs.end(), out);
    out[refs.size()] = nullptr;
    return out;
}

// Like getSelection, this gives a null-terminated array that the caller must free, but an empty
// section yields an array holding only the terminator. The count is written before the allocation,
// so it is set even when null is returned.
void **DataViewComponent::getRowsForSection(void *section, long *count)
{
    const int n = getNumRowsForSection(section);
    if (count)
        *count = n;
    auto **out = reinterpret_cast<void **>(sysmem_newptr((static_cast<std::size_t>(n) + 1) * sizeof(void *)));
    if (!out)
        return nullptr;
    for (int i = 0; i < n; ++i)
        out[i] = rowRef(section, i);
    out[n] = nullptr;
    return out;
}

// The selection is kept as ranges, so their lengths are added up: rows 2 to 4 and row 7 give 3
// plus 1, or 4.
long DataViewComponent::selectedRowCount()
{
    if (!table)
        return 0;
    const juce::SparseSet<int> rows = table->getSelectedRows();
    long n = 0;
    for (int i = 0; i < rows.getNumRanges(); ++i)
        n += rows.getRange(i).getLength();
    return n;
}

// An empty table is left alone, as the last row would be -1.
void DataViewComponent::selectAll()
{
    if (table && table->getNumRows() > 0)
        table->selectRangeOfRows(0, table->getNumRows() - 1, true);
}

void DataViewComponent::deselect()
{
    if (table)
        table->deselectAllRows();
}

// Column ids start at 1 in the JUCE header, so 0 stands for no sorted column as well as for no
// table.
int DataViewComponent::getSortColumn() { return table ? table->getHeader().getSortColumnId() : 0; }

// The JUCE header ignores a request for the column and direction it already has. The old state is
// read first, so that this case can be noticed and the sort forced.
void DataViewComponent::sortColumn(int columnId, bool forwards)
{
    if (!table)
        return;
    juce::TableHeaderComponent &header = table->getHeader();
    const int before = header.getSortColumnId();
    const bool wasForwards = header.isSortedForwards();
    header.setSortColumnId(columnId, forwards);
    if (before == columnId && wasForwards == forwards)
        header.reSortTable();
}

// Asks for the order already in force, which takes sortColumn down its forced path. This is how
// changed values are put back in order.
void DataViewComponent::resort()
{
    if (table)
        sortColumn(table->getHeader().getSortColumnId(), table->getHeader().isSortedForwards());
}

// Translates a column's settings into JUCE header flags. A column is resizable only when its
// limits leave room: a minimum and maximum both of 50 make it fixed. The initial sort direction
// counts only for a sortable column.
int DataViewComponent::determineColumnFlags(t_object *column)
{
    int flags = 0;
    if (jcolumn_getvisible(column))
        flags |= propertyVisible;
    if (jcolumn_getmaxwidth(column) > jcolumn_getminwidth(column))
        flags |= propertyResizable;
    if (jcolumn_gethideable(column))
        flags |= propertyAppearsOnMenu;
    if (jcolumn_getsortable(column)) {
        flags |= propertySortable;
        if (jcolumn_getinitiallysorted(column))
            flags |= propertySortedForwards;
    }
    if (jcolumn_getdraggable(column))
        flags |= propertyDraggable;
    return flags;
}

// Adds a column to the header once; an id that is already there, even on a hidden column, is
// ignored.
void DataViewComponent::addColumn(t_object *column)
{
    if (!table || !column)
        return;
    juce::TableHeaderComponent &header = table->getHeader();
    const int id = static_cast<int>(jcolumn_getid(column));
    if (header.getIndexOfColumnId(id, false) >= 0)
        return;
    // -1 means at the end. It also stands when the column to insert before is not named, does not
    // exist or is not found in the header.
    int at = -1;
    if (t_symbol *before = jcolumn_getinsertbefore(column))
        if (t_object *other = jdataview_getnamedcolumn(dataView, before))
            at = header.getIndexOfColumnId(static_cast<int>(jcolumn_getid(other)), true);
    t_symbol *label = jcolumn_getlabel(column);
    header.addColumn(juce::String::fromUTF8(validUtf8(label ? label->s_name : "").c_str()), id,
                     static_cast<int>(jcolumn_getwidth(column)), static_cast<int>(jcolumn_getminwidth(column)),
                     static_cast<int>(jcolumn_getmaxwidth(column)), determineColumnFlags(column), at);
}

// Brings in the columns that the data view already holds, since a column can be created before
// there is a table. It can be run again without adding any twice.
void DataViewComponent::initializeTable()
{
    DataView *d = dataViewOf(dataView);
    if (!d || !table)
        return;
    for (Column *c : d->columns)
        if (table->getHeader().getIndexOfColumnId(static_cast<int>(c->id), false) < 0)
            addColumn(&c->ob);
}

void DataViewComponent::setColumnName(t_object *column, t_symbol *label)
{
    if (table && column && label)
        table->getHeader().setColumnName(static_cast<int>(jcolumn_getid(column)),
                                         juce::String::fromUTF8(validUtf8(label->s_name).c_str()));
}

// The column's own field is set before the header is changed, so that when the header reports the
// change updateColumnVisibility finds the two in agreement.
void DataViewComponent::showInvisibleColumns()
{
    DataView *d = dataViewOf(dataView);
    if (!d || !table)
        return;
    for (Column *c : d->columns)
        if (!c->visible) {
            c->visible = true;
            table->getHeader().setColumnVisible(static_cast<int>(c->id), true);
        }
}

// Copies visibility from the header back to the columns, so that a column hidden through the
// header's menu is known to be hidden. Invisible columns are included in the count, or they would
// be missed.
void DataViewComponent::updateColumnVisibility()
{
    if (!table)
        return;
    juce::TableHeaderComponent &header = table->getHeader();
    for (int i = 0; i < header.getNumColumns(false); ++i) {
        const int id = header.getColumnIdOfIndex(i, false);
        if (t_object *column = jdataview_id2column(dataView, id)) {
            const bool shown = header.isColumnVisible(id);
            if ((jcolumn_getvisible(column) != 0) != shown)
                columnOf(column)->visible = shown;
        }
    }
}

int DataViewComponent::getColumnIdOfIndex(int index, int onlyVisible)
{
    return table ? table->getHeader().getColumnIdOfIndex(index, onlyVisible != 0) : 0;
}

// Gives the last visible column the width the others leave, within its limits. With a content
// width of 400, no inset and other columns of 100 and 120, 179 is left. A maximum of 150 makes it
// 150; a minimum of 200 leaves the column as it is.
void DataViewComponent::autoSizeRightColumn()
{
    if (!table || !jdataview_getautosizerightcolumn(dataView))
        return;
    juce::TableHeaderComponent &header = table->getHeader();
    const int visible = header.getNumColumns(true);
    if (visible < 1)
        return;
    long used = jdataview_getinset(dataView) + 1;
    for (int i = 0; i + 1 < visible; ++i)
        used += header.getColumnWidth(header.getColumnIdOfIndex(i, true));
    const int lastId = header.getColumnIdOfIndex(visible - 1, true);
    const long available = table->getVisibleContentWidth() - used;
    if (available <= 0)
        return;
    t_object *column = jdataview_id2column(dataView, lastId);
    // Without a column object the limits become the available width and 0, so the column may grow
    // to fill the space.
    const long maxWidth = column ? jcolumn_getmaxwidth(column) : available;
    const long minWidth = column ? jcolumn_getminwidth(column) : 0;
    // Widths are set only when they would change. A new width makes the header report a resize,
    // which calls this function again, and the comparison is what ends that cycle.
    if (available >= maxWidth) {
        if (header.getColumnWidth(lastId) < maxWidth)
            header.setColumnWidth(lastId, static_cast<int>(maxWidth));
    } else if (available >= minWidth && header.getColumnWidth(lastId) != available) {
        header.setColumnWidth(lastId, static_cast<int>(available));
    }
}

// Runs when header columns are added, removed, moved, shown or hidden. The last visible column may
// now be a different one, so it is fitted again before the visibility is copied back.
void DataViewComponent::tableColumnsChanged(juce::TableHeaderComponent *)
{
    autoSizeRightColumn();
    updateColumnVisibility();
}

void DataViewComponent::tableColumnsResized(juce::TableHeaderComponent *) { autoSizeRightColumn(); }
void DataViewComponent::tableSortOrderChanged(juce::TableHeaderComponent *) { autoSizeRightColumn(); }

void DataViewComponent::resized()
{
    if (!table)
        return;
    // Clamped while still a long, so the conversion to int cannot overflow and the table is not
    // pushed outside the component by a negative inset.
    const int inset = static_cast<int>(std::clamp(jdataview_getinset(dataView), 0L, 10000L));
    table->setBounds(getLocalBounds().reduced(inset));
    // Must follow setBounds, because it reads the table's visible width.
    autoSizeRightColumn();
}

// Comes from the patcher's component, which patchervis listens to. A move alone does not alter the
// width, so it is ignored.
void DataViewComponent::componentMovedOrResized(juce::Component &, bool, bool wasResized)
{
    if (wasResized)
        autoSizeRightColumn();
}

// The right column is fitted first, so the table lays out its rows and cells with the final
// widths.
void DataViewComponent::updateContent()
{
    if (!table)
        return;
    autoSizeRightColumn();
    table->updateContent();
}

// Both scroll bars belong to the table, so the pointers must not be deleted or kept beyond it.
juce::ScrollBar *DataViewComponent::getHorizScrollBar() { return table ? &table->getHorizontalScrollBar() : nullptr; }
juce::ScrollBar *DataViewComponent::getVertScrollBar() { return table ? &table->getVerticalScrollBar() : nullptr; }

// Climbs from the parent to the nearest top-level window and asks that one. A view that is in no
// window counts as inactive, so no info button appears.
bool DataViewComponent::inActiveWindow()
{
    for (juce::Component *c = getParentComponent(); c; c = c->getParentComponent())
        if (auto *w = dynamic_cast<juce::TopLevelWindow *>(c))
            return w->isActiveWindow();
    return false;
}

t_object *DataViewComponent::getDragReceiver() { return jdataview_getdragreceiver(dataView); }

void DataViewComponent::refreshCustomComponentsForRowInSection(void *section, int row, int selected)
{
    juce::Component *rowComponent = table ? table->getSectionRowComponent(section, row) : nullptr;
    if (!rowComponent)
        return;
    for (int i = rowComponent->getNumChildComponents() - 1; i >= 0; --i) {
        juce::Component *child = rowComponent->getChildComponent(i);
        // JUCE's table stores the column id on each cell component under this name. A child
        // without it reads as 0, which is no valid id, and is skipped.
        const int id = static_cast<int>(child->getProperties()["_tableColumnId"]);
        if (id != 0 && cellComponentOf(child))
            refreshCellInPlace(section, row, id, selected != 0, child);
    }
}

void DataViewComponent::refreshCellInPlace(void *section, int row, int columnId, bool selected, juce::Component *existing)
{
    /* The table owns the cells it holds: one that stays is told to read its state again; any
       other change goes through the table's own refresh, which may replace it. */
    auto *cell = dynamic_cast<DataTableComponent *>(cellComponentOf(existing));
    // The same reference means the cell still shows its own row, so setting its position again is
    // enough and an edit in progress is not thrown away.
    if (cell && cell->getRowRef() == rowRef(section, row)) {
        cell->setSectionRowAndColumn(section, row, columnId);
        return;
    }
    juce::ignoreUnused(selected);
    if (table)
        table->updateContent();
}

// Goes through the visible columns only, since hidden ones have no cell component to enable.
void DataViewComponent::enableRowInSection(void *section, int row, int enabled)
{
    if (!table)
        return;
    juce::TableHeaderComponent &header = table->getHeader();
    for (int i = 0; i < header.getNumColumns(true); ++i)
        setSectionCellEnabled(section, row, header.getColumnIdOfIndex(i, true), enabled);
}

// Acts on the component that exists now. A cell without one, such as in a row that is off screen,
// is left unchanged and nothing is remembered for later.
void DataViewComponent::setSectionCellEnabled(void *section, int row, int columnId, int enabled)
{
    if (juce::Component *c = table ? cellComponentOf(table->getSectionCellComponent(section, columnId, row)) : nullptr)
        c->setEnabled(enabled != 0);
}

void DataViewComponent::editSectionCell(void *section, int row, int columnId)
{
    if (!table)
        return;
    juce::Component *c = cellComponentOf(table->getSectionCellComponent(section, columnId, row));
    // Rows off screen have no components, so a miss is answered by scrolling the row into view and
    // looking again. If there is still none, as in a plain text column, nothing happens.
    if (!c) {
        table->scrollToEnsureSectionRowIsOnscreen(section, row);
        c = cellComponentOf(table->getSectionCellComponent(section, columnId, row));
    }
    if (auto *cell = dynamic_cast<DataTableComponent *>(c))
        cell->edit();
}

} // namespace zov::toolkit
