/* The text cell: a label edited in place (on a double click), dragged as a number, with a unit
   or value menu at its right and a button at its left. The editor, the menus and the choosers
   run while the client may change or free the row: each step after one checks the cell. */
#include <algorithm>
#include <cstring>

#include "graphics/jgraphics.h"
#include "graphics/jmouse.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/translationlookup.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataviewcells/cells.h"
#include "zov/patcher.h"
#include "zov/atomformats.h"
#include "zov/atomtext.h"
#include "zov/stringobject.h"

namespace zov::toolkit {

namespace {

// Buffer size in bytes for a cell whose client reports no text length: 2047 bytes of text and the
// terminator. setState also cuts the text of a unit cell to textRoom - 1 characters.
constexpr int textRoom = 2048;


// Joins the atoms with single spaces, so 1, 2 and foo become "1 2 foo". A count of zero gives an
// empty string, which setState relies on for a unit cell without a value.
juce::String atomsText(const t_atom *atoms, long count)
{
    juce::String out;
    for (long i = 0; i < count; ++i) {
        if (i > 0)
            out << " ";
        out << juce::String::fromUTF8(atom_string(&atoms[i]));
    }
    return out;
}

/* Removes the client's refused characters from whatever is typed or pasted. */
class RefusedCharacters : public juce::TextEditor::InputFilter {
public:
    explicit RefusedCharacters(juce::String chars) : refused(std::move(chars)) {}
    juce::String filterNewText(juce::TextEditor &, const juce::String &text) override
    {
        // With "/:" refused, a pasted "a/b:c" goes in as "abc": the rest of the text is kept
        // rather than the whole paste being rejected.
        return text.removeCharacters(refused);
    }

private:
    juce::String refused;
};

// True when the column exists and has custom painting turned on. The cell's paint and the label's
// paint both ask this through shouldNotPaint, so the label does not draw its text over the
// client's drawing.
bool columnPaintsItself(DataTableComponent &c)
{
    t_object *column = jdataview_id2column(c.getOwner().getDataView(), c.getColumnId());
    return column && jcolumn_getcustompaint(column);
}

} // namespace

// The button refuses keyboard focus, so clicking it does not take the focus away from the
// component that has it.
BoxyTextButton::BoxyTextButton(const juce::String &text) : juce::TextButton(text) { setWantsKeyboardFocus(false); }

void BoxyTextButton::paintButton(juce::Graphics &g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground(g, *this, findColour(buttonColourId), highlighted, down);
    // The text is 0.6 of the height and at most 15: a button 20 high gets size 12, while one 30
    // high would get 18 and is held at 15.
    const float size = std::min(0.6f * static_cast<float>(getHeight()), 15.0f);
    g.setFont(juce::Font(juce::String::fromUTF8(systemfontsym()->s_name), size, juce::Font::bold));
    g.setColour(findColour(textColourOffId).withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
    g.drawText(getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

BoxyLabel::BoxyLabel(LabelCustomComponent &c) : juce::Label({}, {}), cell(c) {}

// A label destroyed in mid-drag still ends the drag, so the pointer comes back and the begin
// notice sent by beginDrag gets its matching end.
BoxyLabel::~BoxyLabel()
{
    if (dragging)
        endDrag();
}

// Sets whether a press starts a drag and whether that drag works on the double value or the
// integer value of the cell. The cell's constructor calls it according to its options.
void BoxyLabel::setDragging(bool enabled, bool fractions)
{
    drag = enabled;
    fractional = fractions;
}

// Picks the drag step from the character under x, which is relative to the label. It adds up
// character widths from the left border, so it fits left-aligned text. With "12.5", a border of 5
// and characters 7 wide, x = 15 falls on the 2, before the point, and gives 1.0. Text without a
// point gives 0.01 wherever it is pressed.
double BoxyLabel::determineIncrement(int x)
{
    const juce::String text = getText();
    const int point = text.lastIndexOfChar('.');
    if (point < 0)
        return 0.01;
    const int start = getBorderSize().getLeft();
    if (x < start)
        return 1.0;
    const juce::Font f = getFont();
    float at = static_cast<float>(start);
    for (int i = 0; i < text.length(); ++i) {
        at += f.getStringWidthFloat(juce::String::charToString(text[i]));
        if (static_cast<float>(x) < at) {
            if (i < point)
                return 1.0;
            if (i == point)
                return 0.1;
            return 1.0 / (10.0 * (i - point));
        }
    }
    // The press was to the right of the last character.
    return 0.01;
}

// Opens a change that endDrag closes, and records the starting value. The step is fixed here by
// where the press landed and does not vary during the drag. downAt is kept in screen coordinates
// so endDrag can put the pointer back there.
void BoxyLabel::beginDrag(const juce::MouseEvent &e)
{
    dragging = true;
    downAt = e.getScreenPosition();
    lastY = downAt.getY();
    cell.getOwner().notifyBeginChange(cell.getSection(), cell.getRow(), cell.getColumnId());
    if (fractional) {
        increment = determineIncrement(e.getPosition().getX());
        floatValue = cell.getOwner().getSectionCellDoubleValue(cell.getSection(), cell.getRow(), cell.getColumnId());
    } else {
        intValue = cell.getOwner().getSectionCellIntegerValue(cell.getSection(), cell.getRow(), cell.getColumnId());
    }
    setMouseCursor(juce::MouseCursor::NoCursor);
    cursorHidden = true;
}

// Clears the flag first so that the destructor will not end the same drag again. The client is
// told last, after the pointer and cursor are restored, because its handler may free the row and
// this label with it.
void BoxyLabel::endDrag()
{
    dragging = false;
    jmouse_setposition_global(downAt.getX(), downAt.getY());
    if (cursorHidden) {
        setMouseCursor(juce::MouseCursor::NormalCursor);
        cursorHidden = false;
    }
    cell.getOwner().notifyEndChange(cell.getSection(), cell.getRow(), cell.getColumnId());
}

void BoxyLabel::mouseDown(const juce::MouseEvent &e)
{
    // The safe pointer turns null when the label is deleted. The click notice and the edit query
    // below can both reach the client, so it is tested again after them.
    juce::Component::SafePointer<BoxyLabel> self(this);
    cell.notifyClicked();
    if (!self)
        return;
    if (isEnabled() && cell.getOwner().canEditSectionCell(cell.getSection(), cell.getRow(), cell.getColumnId())) {
        if (!self)
            return;
        if (drag)
            beginDrag(e);
        if (self && e.mods.isPopupMenu())
            cell.notifyContextualClicked();
    }
    if (!self)
        return;
    // A press is not acted on at once: the 200 ms leave time for a double click to open the editor
    // instead. The timer is started even where editing is refused, so a value menu can still open
    // there. A second press restarts the wait.
    startTimer(200);
    released = false;
}

// One shot per press. A press already released and not turned into an edit counts as a plain
// click, and notifyDrag then opens the value menu. If the button is still down after 200 ms,
// nothing happens. The call comes last because the menu may outlive this label.
void BoxyLabel::timerCallback()
{
    stopTimer();
    if (!isBeingEdited() && released)
        cell.notifyDrag();
}

// Turns vertical movement into value changes, one step per pixel. Each move works from the
// difference to the previous position, not from the start of the drag, which lets the pointer be
// moved elsewhere on the display in between.
void BoxyLabel::mouseDrag(const juce::MouseEvent &e)
{
    if (!dragging)
        return;
    const int y = e.getScreenY();
    // Screen y grows downwards, so moving up gives a positive difference and raises the value.
    const int d = lastY - y;
    lastY = y;
    DataViewComponent &o = cell.getOwner();
    void *s = cell.getSection();
    const int r = cell.getRow(), c = cell.getColumnId();
    juce::Component::SafePointer<BoxyLabel> self(this);
    if (d != 0) {
        if (fractional) {
            // With a step of 0.1 and a value of 2.5, moving up 3 pixels writes 2.8.
            o.setSectionCellDoubleValue(s, r, c, d * increment + floatValue);
            if (!self)
                return;
            // The value is read back rather than assumed, so if the client limits or rounds it,
            // the next move starts from what the cell really holds.
            floatValue = o.getSectionCellDoubleValue(s, r, c);
        } else {
            o.setSectionCellIntegerValue(s, r, c, static_cast<int>(d + intValue));
            if (!self)
                return;
            intValue = o.getSectionCellIntegerValue(s, r, c);
        }
    }
    if (!self)
        return;
    /* The hidden pointer stays inside its display so the drag never stops at an edge. */
    t_rect display{};
    jmonitor_getdisplayrect_forpoint(0, &display, downAt.getX(), downAt.getY());
    juce::Rectangle<int> area(static_cast<int>(display.x), static_cast<int>(display.y),
                              static_cast<int>(display.width), static_cast<int>(display.height));
    // The margin is 10 pixels, or half the side on a tiny display so that the rectangle cannot
    // turn inside out. A 1920 by 1080 display at 0, 0 leaves x from 10 to 1910 and y from 10 to
    // 1070.
    area = area.reduced(std::min(10, area.getWidth() / 2), std::min(10, area.getHeight() / 2));
    const juce::Point<int> at = e.getScreenPosition();
    if (!area.contains(at)) {
        jmouse_setposition_global(area.getCentreX(), area.getCentreY());
        // The jump to the centre must not count as movement. On that display lastY becomes 540;
        // keeping the old edge position would add hundreds of steps to the value at the next move.
        lastY = area.getCentreY();
    }
}

void BoxyLabel::mouseUp(const juce::MouseEvent &)
{
    // Set before the drag ends, since ending it may free the label. timerCallback reads this flag
    // to tell a click from a held button.
    released = true;
    if (dragging)
        endDrag();
}

void BoxyLabel::mouseDoubleClick(const juce::MouseEvent &)
{
    if (isEditableOnDoubleClick() && isEnabled())
        showEditor();
}

void BoxyLabel::paint(juce::Graphics &g)
{
    if (!cell.shouldNotPaint())
        juce::Label::paint(g);
}

// Runs when the user clicks elsewhere while the editor is open. The base deals with the editor,
// then the cell is told, and its mouseDown tests labelJustWentAway before it opens a menu.
void BoxyLabel::inputAttemptWhenModal()
{
    juce::Label::inputAttemptWhenModal();
    cell.labelWentAway();
}

// The double click, the Return key, edit() and the "Other..." menu entry all come through here, so
// the client's permission is asked in one place. When it is refused, nothing opens and the caller
// is not told.
void BoxyLabel::showEditor()
{
    if (isEnabled() && cell.getOwner().canEditSectionCell(cell.getSection(), cell.getRow(), cell.getColumnId()))
        juce::Label::showEditor();
}

juce::TextEditor *BoxyLabel::createEditorComponent()
{
    juce::TextEditor *editor = juce::Label::createEditorComponent();
    editor->setFont(getFont());
    const t_jrgba bg = schemeColour("inspector_texteditor_background", {1, 1, 1, 1});
    const t_jrgba sel = schemeColour("inspector_selection", {0.6, 0.75, 0.95, 1});
    editor->setColour(juce::TextEditor::backgroundColourId, juce_color_from_jrgba(&bg));
    editor->setColour(juce::TextEditor::highlightColourId, juce_color_from_jrgba(&sel));
    editor->setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    editor->setColour(juce::TextEditor::textColourId, findColour(juce::TextEditor::textColourId));
    editor->setColour(juce::TextEditor::outlineColourId, findColour(juce::TextEditor::textColourId));
    editor->setColour(juce::TextEditor::focusedOutlineColourId, findColour(juce::TextEditor::focusedOutlineColourId));
    editor->setColour(juce::CaretComponent::caretColourId, findColour(juce::CaretComponent::caretColourId));
    if (cell.getOptions() & LabelCustomComponent::filtered)
        if (t_symbol *refused = cell.filterCharacters())
            editor->setInputFilter(new RefusedCharacters(juce::String::fromUTF8(refused->s_name)), true);
    return editor;
}

// Tells the view which cell is being edited; editorAboutToBeHidden clears it again with a null
// section and -1 for row and column.
void BoxyLabel::editorShown(juce::TextEditor *)
{
    cell.getOwner().setEditCell(cell.getSection(), cell.getRow(), cell.getColumnId());
}

void BoxyLabel::editorAboutToBeHidden(juce::TextEditor *) { cell.getOwner().setEditCell(nullptr, -1, -1); }

// The option bits decide which children exist and how they behave. The cell listens to both: a
// finished edit arrives in labelTextChanged and a press of the button in buttonClicked.
LabelCustomComponent::LabelCustomComponent(DataViewComponent &o, long opts, t_symbol *s)
    : DataTableComponent(o, opts, s), label(*this)
{
    label.addListener(this);
    // The three flags are edit on single click, edit on double click, and discard on loss of
    // focus. With the last one false, text typed before the focus moves away is kept.
    label.setEditable(false, !(options & noDoubleClickEdit), false);
    if (const Font *f = owner.getFont())
        label.setFont(f->juceFont());
    if (options & button) {
        const char *text = nullptr;
        // When several button kinds are set, choose wins over view and view over edit.
        if (options & chooseButton) {
            text = "choose";
            buttonWidth = 60;
        } else if (options & viewButton) {
            text = "view";
            buttonWidth = 35;
        } else if (options & editButton) {
            text = "edit";
            buttonWidth = 35;
        }
        textButton = std::make_unique<BoxyTextButton>(juce::String::fromUTF8(text ? str_tr(text) : ""));
        textButton->addListener(this);
        addAndMakeVisible(*textButton);
    }
    // Integer dragging takes precedence if a fractional option is set as well. Without these
    // options the label is not draggable.
    if (options & integerDrag)
        label.setDragging(true, false);
    else if (options & (fractionDrag | unitDragged))
        label.setDragging(true, true);
    addAndMakeVisible(label);
}

LabelCustomComponent::~LabelCustomComponent()
{
    if (textButton)
        textButton->removeListener(this);
    label.removeListener(this);
    /* The base deletes every child: the label and the button are members. */
    removeAllChildren();
}

t_symbol *LabelCustomComponent::filterCharacters()
{
    return jdataview_getcellfilterval(owner.getDataView(), columnOf(*this), rowOf(*this));
}

// Splits the cell between the label and whatever stands beside it. The label of a cell with a menu
// takes 0.6 of the width, at most 60: a cell 200 wide gives 60, one 80 wide gives 48. A value menu
// moves the label 10 to the right, clear of the arrows that paint draws at x = 6.
void LabelCustomComponent::resized()
{
    juce::Rectangle<int> area = getLocalBounds().reduced(2);
    if (options & icon) {
        area = area.withTrimmedLeft(20);
    } else if ((options & button) && textButton) {
        textButton->setBounds(area.removeFromLeft(buttonWidth));
    } else if (options & (unitDragged | valueMenu | unitFixed)) {
        const int w = std::min(static_cast<int>(0.6 * getWidth()), 60);
        area = area.withWidth(w);
        if (options & valueMenu)
            area = area.withX(area.getX() + 10);
    }
    label.setBounds(area);
}

// Loads the cell's current value into the label. Notifications are off throughout: otherwise
// labelTextChanged would take the refresh for an edit and write the text back to the client.
void LabelCustomComponent::setState()
{
    if (hasUnit()) {
        CellValue v = readCellValue(*this);
        // The last atom is the unit, which paint draws separately, so 12.5 ms shows as "12.5"
        // here. With no atoms the count is held at zero.
        label.setText(atomsText(v.atoms, std::max(0L, v.count - 1)).substring(0, textRoom - 1),
                      juce::dontSendNotification);
    } else {
        long length = -1;
        t_object *dv = owner.getDataView();
        // A length counts when the call returns 0 and the length is not negative. A known length
        // of zero skips fetching the text.
        const bool given = jdataview_getcelltextlength(dv, columnOf(*this), rowOf(*this), &length) == 0 && length >= 0;
        if (given && length == 0) {
            label.setText({}, juce::dontSendNotification);
        } else {
            // One byte is added for the terminator, so a length of 5 asks for 6 bytes. The cap of
            // 2^24 keeps a huge reported length from causing a huge allocation.
            const long size = given ? std::min(length, 1L << 24) + 1 : textRoom;
            std::vector<char> text(static_cast<std::size_t>(size), '\0');
            owner.getSectionCellText(section, row, columnId, text.data(), static_cast<int>(size));
            // Guarantees a terminated string even if the client fills the whole buffer.
            text.back() = '\0';
            label.setText(juce::String::fromUTF8(text.data()), juce::dontSendNotification);
        }
    }
    repaint();
}

// Where the unit's arrows start: the label's width plus 12, at most 72. In a cell 200 wide the
// label spans 2 to 62 and the arrows start at 72; the unit's text follows 10 further on.
// doMouseDown uses the same offset to place the unit menu.
int LabelCustomComponent::unitX() const { return std::min(static_cast<int>(0.6 * getWidth() + 12), 72); }

// Passes the whole cell to the client if the column paints itself. Otherwise it gives the label
// its colour and font for this row and draws the icon, unit and arrows; the label draws its own
// text as a child.
void LabelCustomComponent::paint(juce::Graphics &g)
{
    if (shouldNotPaint()) {
        const bool selected = owner.getTable() && owner.getTable()->isRowSelectedInSection(section, row);
        owner.paintSectionCell(g, section, row, columnId, getWidth(), getHeight(), selected);
        return;
    }
    juce::Colour colour = juce::Colours::black;
    owner.getSectionCellTextColour(section, row, columnId, colour);
    label.setColour(juce::Label::textColourId, colour);
    long style = 0;
    owner.getSectionCellTextStyle(section, row, columnId, style);
    juce::Font f = label.getFont();
    // Masks the client's style value so that bits other than bold, italic and underlined never
    // reach the font.
    f.setStyleFlags(static_cast<int>(style & (juce::Font::bold | juce::Font::italic | juce::Font::underlined)));
    label.setFont(f);
    if (options & icon) {
        t_jsurface *surface = nullptr;
        jdataview_getcellicon(owner.getDataView(), columnOf(*this), rowOf(*this), &surface);
        if (surface)
            if (juce::Image *image = jgraphics_image_from_surface(surface))
                g.drawImageAt(*image, 1, 1);
    }
    const float alpha = isEnabled() ? 1.0f : 0.5f;
    if (hasUnit()) {
        // The unit is read from the cell on each paint instead of being stored, so it follows the
        // client's value.
        CellValue v = readCellValue(*this);
        const int u = unitX();
        if (v.count > 0) {
            g.setColour(colour.withMultipliedAlpha(alpha));
            g.setFont(label.getFont());
            g.drawText(juce::String::fromUTF8(atom_string(&v.atoms[v.count - 1])), u + 10, 0,
                       std::max(0, getWidth() - u - 10), getHeight(), juce::Justification::centredLeft, true);
        }
        juce::Graphics::ScopedSaveState state(g);
        if (mouseOver)
            g.setOpacity(1.0f);
        drawArrows(g, u, 0);
    } else if (options & valueMenu) {
        drawArrows(g, 6, 0);
    }
    DataTableComponent::paint(g);
}

void LabelCustomComponent::mouseEnter(const juce::MouseEvent &e)
{
    mouseOver = true;
    DataTableComponent::mouseEnter(e);
    repaint();
}

void LabelCustomComponent::mouseExit(const juce::MouseEvent &e)
{
    mouseOver = false;
    DataTableComponent::mouseExit(e);
    repaint();
}

// Skips the press if an editor has just been dismissed or a menu is already open, so that one
// click does not do two things.
void LabelCustomComponent::mouseDown(const juce::MouseEvent &)
{
    if (!labelJustWentAway() && !owner.isMenuShowing())
        doMouseDown();
}

void LabelCustomComponent::notifyDrag()
{
    if (options & valueMenu)
        doMouseDown();
}

// Returns false while the editor is open, leaving the key unhandled here. Otherwise it returns
// true even when showEditor is refused by the client.
bool LabelCustomComponent::returnKeyPressed()
{
    if (label.isBeingEdited())
        return false;
    label.showEditor();
    return true;
}

void LabelCustomComponent::edit() { label.showEditor(); }
bool LabelCustomComponent::isEditing() { return label.isBeingEdited(); }
bool LabelCustomComponent::shouldNotPaint() { return columnPaintsItself(*this); }

void LabelCustomComponent::lookAndFeelChanged()
{
    if (const Font *f = owner.getFont())
        label.setFont(f->juceFont());
}

// Shows the unit menu or the value menu and writes the choice over the cell's last atom. Calls to
// the client and the running menu may delete the cell or the view, so both are held by safe
// pointers and tested before they are used again.
void LabelCustomComponent::doMouseDown()
{
    if (!isEnabled() || !(options & (unitDragged | valueMenu | unitFixed)))
        return;
    juce::Component::SafePointer<LabelCustomComponent> self(this);
    juce::Component::SafePointer<DataViewComponent> view(&owner);
    notifyClicked();
    if (!self || !view)
        return;
    t_object *dv = owner.getDataView();
    std::vector<t_atom> items;
    long current = -1;
    int xOffset = 0;
    if (hasUnit()) {
        long count = 0;
        t_atom *units = nullptr;
        jdataview_getcellunitsyms(dv, columnOf(*this), rowOf(*this), &count, &units);
        if (units) {
            // The client's array is copied, at most 512 entries, and then freed here.
            items.assign(units, units + std::clamp(count, 0L, 512L));
            sysmem_freeptr(units);
        }
        if (!self || !view)
            return;
        CellValue v = readCellValue(*this);
        // Finds the entry equal to the cell's unit so it can be ticked. If none matches, current
        // stays -1.
        for (std::size_t i = 0; v.count > 0 && i < items.size(); ++i)
            if (atom_equal(&items[i], &v.atoms[v.count - 1])) {
                current = static_cast<long>(i);
                break;
            }
        xOffset = unitX();
    } else {
        items.resize(512);
        // The count goes in as the room available and comes back as the number of entries. It is
        // clamped below in case the client returns something outside 0 to 512.
        long count = 512;
        char *enabled = nullptr;
        if (jdataview_getcellmenu(dv, columnOf(*this), rowOf(*this), &count, items.data(), &enabled, &current) != 0)
            count = 0;
        if (enabled)
            sysmem_freeptr(enabled);
        items.resize(static_cast<std::size_t>(std::clamp(count, 0L, 512L)));
    }
    if (!self || !view || items.empty())
        return;
    const bool other = (options & valueMenu) && !hasUnit();
    if (current >= static_cast<long>(items.size()))
        current = -1;
    // Menu ids are the index plus one, because 0 means nothing was chosen. Three entries get 1 to
    // 3 and "Other..." gets 4.
    const int otherId = static_cast<int>(items.size()) + 1;
    t_jpopupmenu *menu = jpopupmenu_create();
    for (std::size_t i = 0; i < items.size(); ++i)
        jpopupmenu_additem(menu, static_cast<int>(i) + 1, atom_string(&items[i]), nullptr,
                           static_cast<long>(i) == current ? 1 : 0, 0, nullptr);
    int placed = static_cast<int>(current);
    if (other) {
        jpopupmenu_additem(menu, otherId, str_tr("Other..."), nullptr, current < 0 ? 1 : 0, 0, nullptr);
        // No entry matches the value, so "Other..." is ticked and the menu is lined up on it. With
        // three entries placed is 3, and placed + 1 gives its id, 4.
        if (current < 0)
            placed = otherId - 1;
    }
    juce::Rectangle<int> area = getScreenBounds();
    if (placed >= 0)
        calculateScreenRect(area, placed, xOffset, cellMenuFontHeight(), 0);
    else
        area = juce::Rectangle<int>(area.getX() + xOffset, area.getBottom(), 1, 1);
    const int r = showCellMenu(owner, menu, area, placed + 1);
    jpopupmenu_destroy(menu);
    if (r == 0 || !self || !view)
        return;
    if (other && r == otherId) {
        // "Other..." lets the user type a value, which then takes the ordinary path through
        // labelTextChanged.
        returnKeyPressed();
        return;
    }
    if (r < 1 || r > static_cast<int>(items.size()))
        return;
    // Read again because the value may have changed while the menu was open.
    CellValue v = readCellValue(*this);
    if (!self || !view || v.count < 1)
        return;
    // The leading atoms are kept: choosing hz for 12 ms writes 12 hz.
    v.atoms[v.count - 1] = items[static_cast<std::size_t>(r - 1)];
    // Copied to locals because the notices below may delete this cell; from here the writes go
    // through the view pointer alone.
    void *s = section;
    const int rw = row, c = columnId;
    view->notifyBeginChange(s, rw, c);
    if (view)
        view->setSectionCellValues(s, rw, c, v.count, v.atoms);
    if (view)
        view->notifyEndChange(s, rw, c);
    if (self) {
        // Reloads from the client, which may have stored something other than what was chosen.
        setState();
        repaint();
    }
}

// Writes the label's text to the client, whether it was typed or set by buttonClicked. The options
// decide the form: number with unit, string object, one symbol, or a parsed list of atoms.
void LabelCustomComponent::labelTextChanged(juce::Label *)
{
    juce::Component::SafePointer<LabelCustomComponent> self(this);
    juce::Component::SafePointer<DataViewComponent> view(&owner);
    void *s = section;
    const int r = row, c = columnId;
    const std::string text = label.getText().toStdString();
    // Read before the change begins, so the unit added back below is the one the cell had before
    // the edit.
    CellValue current = hasUnit() ? readCellValue(*this) : CellValue();
    owner.notifyBeginChange(s, r, c);
    if (!view)
        return;
    if (hasUnit()) {
        long count = 0;
        t_atom *parsed = nullptr;
        atom_setparse(&count, &parsed, text.c_str());
        // The label does not show the unit, so it is put back at the end: typing 15 over 12 ms
        // writes 15 and ms. Text that parses to nothing leaves the value as it was.
        if (parsed && count > 0) {
            std::vector<t_atom> out(parsed, parsed + count);
            if (current.count > 0)
                out.push_back(current.atoms[current.count - 1]);
            view->setSectionCellValues(s, r, c, static_cast<long>(out.size()), out.data());
        }
        if (parsed)
            sysmem_freeptr(parsed);
    } else if (options & asString) {
        /* The string goes to the client, which frees it (as a colour cell's fill dictionary). */
        t_atom a{};
        atom_setobj(&a, reinterpret_cast<t_object *>(string_new(text.c_str())));
        view->setSectionCellValues(s, r, c, 1, &a);
    } else if (options & asSymbol) {
        t_atom a{};
        // The text stays one atom, spaces included: "1 2 foo" is a single symbol here, while the
        // parsing branch below makes three atoms of it.
        atom_setsym(&a, gensym(text.c_str()));
        view->setSectionCellValues(s, r, c, 1, &a);
    } else {
        long count = 0;
        t_atom *parsed = nullptr;
        atom_setparse(&count, &parsed, text.c_str());
        // Unlike the unit branch, empty text is passed on here, as a count of zero.
        view->setSectionCellValues(s, r, c, parsed ? count : 0, parsed);
        if (parsed)
            sysmem_freeptr(parsed);
    }
    if (view)
        view->notifyEndChange(s, r, c);
    juce::ignoreUnused(self);
}

// Gets a new text from a file or folder chooser or from the text editor, then puts it in the label
// as if it had been typed. A view button matches neither branch, so have stays false and nothing
// is written.
void LabelCustomComponent::buttonClicked(juce::Button *)
{
    juce::Component::SafePointer<LabelCustomComponent> self(this);
    t_object *dv = owner.getDataView();
    const CellSeams &seams = cellSeams();
    juce::String chosen;
    bool have = false;
    if (options & chooseButton) {
        long count = 0;
        uint32_t *types = nullptr;
        char mustFree = 0;
        jdataview_getcellfiletypes(dv, columnOf(*this), rowOf(*this), &count, &types, &mustFree);
        std::vector<uint32_t> list;
        if (types)
            list.assign(types, types + std::clamp(count, 0L, 512L));
        // The client says through mustFree whether the array is the caller's to free; the list has
        // been copied by then.
        if (types && mustFree)
            sysmem_freeptr(types);
        const uint32_t folder = ('f' << 24) | ('o' << 16) | ('l' << 8) | 'd';
        // A list holding just the type 'fold' asks for a folder; other lists, the empty one
        // included, go to the file chooser.
        if (list.size() == 1 && list[0] == folder) {
            have = seams.chooseFolder && seams.chooseFolder(chosen);
        } else if (seams.chooseFile && seams.chooseFile(list, chosen)) {
            have = true;
            const juce::String bare = juce::File(chosen).getFileName();
            // The bare name is stored if it can be found by name, otherwise the full path stays:
            // /Media/drums.wav becomes drums.wav when that lookup succeeds.
            if (seams.foundByName && seams.foundByName(bare))
                chosen = bare;
        }
    } else if ((options & editButton) && !(options & viewButton)) {
        char title[512] = {};
        jdataview_getcelldescription(dv, columnOf(*this), rowOf(*this), title);
        title[sizeof title - 1] = '\0';
        juce::String text = label.getText();
        if (seams.editText) {
            jdataview_entermodalstate(dv, 1);
            have = seams.editText(juce::String::fromUTF8(title), text);
            if (self)
                jdataview_entermodalstate(dv, 0);
        }
        chosen = text;
    }
    // The synchronous notification runs labelTextChanged before this returns, and that is what
    // writes the value. A cancelled chooser leaves the label alone.
    if (have && self)
        label.setText(chosen, juce::sendNotificationSync);
}

} // namespace zov::toolkit
