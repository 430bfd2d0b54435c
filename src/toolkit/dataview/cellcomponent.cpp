/* The cell component base and the click screen. A cell hears the mouse enter and leave twice
   for itself (its own handler and its listener, which also hears its children), as the data
   view expects; the data view keeps its hover state through both. */

#include "toolkit/dataview/cellcomponent.h"

#include <cmath>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "toolkit/dataview/dataviewcomponent.h"
#include "toolkit/dataview/dataviewinternal.h"
#include "toolkit/dataview/sectionedtable.h"
#include "toolkit/fontresolve.h"

namespace zov::toolkit {

// Goes through the cell's virtual handler, so an override in a derived cell gets the children's
// events too.
void DataTableMouseListener::mouseEnter(const juce::MouseEvent &e) { cell.mouseEnter(e); }
void DataTableMouseListener::mouseExit(const juce::MouseEvent &e) { cell.mouseExit(e); }

// labelGoneTime starts at the present, so labelJustWentAway is true for a moment after
// construction. setState is not called here, being pure virtual; it first runs from
// setSectionRowAndColumn.
DataTableComponent::DataTableComponent(DataViewComponent &o, long opts, t_symbol *s)
    : owner(o), options(static_cast<juce::int32>(opts)), mouseListener(std::make_unique<DataTableMouseListener>(*this)),
      labelGoneTime(dataViewNow()), symbol(s ? s : gensym(""))
{
    getProperties().set(DataViewComponent::cellProperty, true);
    // The true asks for the events of all nested children as well, not just the cell's own.
    addMouseListener(mouseListener.get(), true);
    if (options & startsDisabled)
        setEnabled(false);
}

// The listener is taken off while it still exists, since the member is destroyed before the
// juce::Component base. Children still attached are then deleted, so they must be heap-allocated
// and not owned elsewhere; a child held as a member of a derived cell has already detached itself
// by now.
DataTableComponent::~DataTableComponent()
{
    removeMouseListener(mouseListener.get());
    deleteAllChildren();
}

void DataTableComponent::initialize() {}
void DataTableComponent::notifyClicked() { owner.notifySectionCellClicked(section, row, columnId); }
void DataTableComponent::notifyDrag() {}
void DataTableComponent::notifyContextualClicked() { owner.notifySectionCellContextualClicked(section, row, columnId); }
bool DataTableComponent::returnKeyPressed() { return false; }
void DataTableComponent::setRowRef(void *ref) { rowRef = ref; }
void *DataTableComponent::getRowRef() { return rowRef; }
void DataTableComponent::edit() {}
bool DataTableComponent::isEditing() { return false; }
bool DataTableComponent::shouldNotPaint() { return false; }
void DataTableComponent::ownerClosing(bool) {}

// setState comes last because a derived cell may read its section, row and column there. It runs
// on every call, even when the position is unchanged.
void DataTableComponent::setSectionRowAndColumn(void *s, int r, int c)
{
    section = s;
    row = r;
    columnId = c;
    setState();
}

void DataTableComponent::mouseEnter(const juce::MouseEvent &e)
{
    owner.mouseEnteredSectionCell(section, row, columnId, e);
}

void DataTableComponent::mouseExit(const juce::MouseEvent &e) { owner.mouseExitedSectionCell(section, row, columnId, e); }

void DataTableComponent::paint(juce::Graphics &g)
{
    if (owner.shouldDrawBottomLine(section, row, columnId))
        g.fillRect(0, getHeight() - 1, getWidth(), 1);
}

void DataTableComponent::resized() {}

void DataTableComponent::labelWentAway() { labelGoneTime = dataViewNow(); }

// With the label gone at 1000, a call at 1049 gives true and one at 1050 gives false.
bool DataTableComponent::labelJustWentAway() { return dataViewNow() - labelGoneTime < 50; }

// Sizes follow the cell's height, and the last parameter is unused. At height 20 the centre is 10:
// the upper triangle has its base at 8 and its tip at 4, the lower one its base at 12 and its tip
// at 16, both 5.2 wide.
void DataTableComponent::drawArrows(juce::Graphics &g, int x, int)
{
    const float h = static_cast<float>(getHeight());
    const float c = 0.5f * h;
    const float left = static_cast<float>(x);
    juce::Path arrows;
    arrows.addTriangle(left, c - 0.1f * h, left + 0.26f * h, c - 0.1f * h, left + 0.13f * h, c - 0.3f * h);
    arrows.addTriangle(left, c + 0.1f * h, left + 0.26f * h, c + 0.1f * h, left + 0.13f * h, c + 0.3f * h);
    g.setColour(juce::Colours::white.withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
    g.fillPath(arrows);
}

// Moves the area up by the height of the items above the selected one, so that a popup opened
// there has that item over the cell. An index of -1 means no selection and leaves the area
// untouched.
void DataTableComponent::calculateScreenRect(juce::Rectangle<int> &area, int selectedIndex, int xOffset, int fontHeight,
                                             int extraLines)
{
    if (selectedIndex == -1)
        return;
    int idealWidth = 0;
    int itemHeight = 0;
    // Only the item height is used from this; the text and the width it yields do not matter.
    juce::LookAndFeel::getDefaultLookAndFeel().getIdealPopupMenuItemSize(
        "Foo", false, static_cast<int>(1.6 * fontHeight), idealWidth, itemHeight);
    // For index 2, item height 20, font height 12 and one extra line this is -40 - (6 + 2) = -48,
    // so the area moves up 48 pixels.
    const double dy = -static_cast<double>(selectedIndex) * itemHeight - (fontHeight * 0.5 * extraLines + 2);
    area.setX(area.getX() + xOffset);
    area.setY(area.getY() + static_cast<int>(std::trunc(dy)));
    area.setHeight(1);
}

DataViewClickScreenComponent::DataViewClickScreenComponent(DataViewComponent &o, t_object *t) : owner(o), target(t)
{
    // The screen takes clicks itself, but would not pass them to children.
    setInterceptsMouseClicks(true, false);
}

DataViewClickScreenComponent::~DataViewClickScreenComponent()
{
    if (juce::Component *parent = getParentComponent())
        parent->removeChildComponent(this);
}

// The target is a plain pointer, so forgetTarget has to be called before that object is freed if
// the screen outlives it.
void DataViewClickScreenComponent::mouseDown(const juce::MouseEvent &)
{
    if (target)
        object_method(target, gensym("clickinscreen"));
}

InfoButtonComponent::InfoButtonComponent(DataViewComponent &o, void *s, int r, int c, juce::Colour f, juce::Colour t)
    : owner(o), fill(f), text(t), section(s), row(r), columnId(c)
{
    setOpaque(false);
    startTimer(200);
}

InfoButtonComponent::~InfoButtonComponent() { hideBubble(); }

void InfoButtonComponent::timerCallback()
{
    // A juce::Timer repeats until stopped, and the button is to appear just once.
    stopTimer();
    addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    setVisible(true);
}

void InfoButtonComponent::paint(juce::Graphics &g)
{
    // The fill depends on the mouse, which is why mouseEnter and mouseExit both repaint.
    g.setColour(isMouseOver() ? fill.darker(0.3f) : fill);
    g.fillEllipse(getLocalBounds().toFloat());
    g.setColour(text);
    g.setFont(juce::Font(systemFontName(), 11.5f, juce::Font::bold));
    g.drawText("i", juce::Rectangle<int>(0, 1, getWidth(), std::max(0, getHeight() - 2)),
               juce::Justification::centred, false);
}

void InfoButtonComponent::mouseEnter(const juce::MouseEvent &)
{
    showBubble();
    repaint();
}

void InfoButtonComponent::mouseExit(const juce::MouseEvent &)
{
    hideBubble();
    repaint();
}

// Translates the column id and the section and row into the name and row reference the client
// knows, then asks it for the cell's clue. The first text is the one shown; the second is fetched
// only because the call returns both. With no clue or no show function, no new bubble is made.
void InfoButtonComponent::showBubble()
{
    auto show = dataViewSeams().showBubble;
    t_object *dv = owner.getDataView();
    t_symbol *column = jdataview_id2colname(dv, columnId);
    char *first = nullptr, *second = nullptr;
    char message = 0, astext = 0;
    /* The client allocates both texts; they are the button's to free. */
    jdataview_getcellclue(dv, column, jdataview_id2row(dv, section, row), &first, &second, &message, &astext);
    const juce::String clue = first ? juce::String::fromUTF8(validUtf8(first).c_str()) : juce::String();
    sysmem_freeptr(first);
    sysmem_freeptr(second);
    if (clue.isEmpty() || !show)
        return;
    // There is room for one bubble handle, so the old bubble is hidden before its handle is
    // overwritten.
    hideBubble();
    bubble = show(clue, getScreenBounds());
}

// The handle is cleared even without a hide function, so a second call, as from the destructor
// after mouseExit, does nothing.
void InfoButtonComponent::hideBubble()
{
    if (bubble)
        if (auto hide = dataViewSeams().hideBubble)
            hide(bubble);
    bubble = nullptr;
}

} // namespace zov::toolkit
