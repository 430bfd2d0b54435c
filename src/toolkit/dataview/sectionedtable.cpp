/* The sectioned table: the mapping lives in sectionrows.h; here the table callbacks are turned
   into section callbacks, and the header rows get their component. A header component may be
   deleted by any toggle it starts (the table refreshes its row), so it touches nothing of
   itself after calling its owner. */

#include "toolkit/dataview/sectionedtable.h"

#include "toolkit/dataview/sectionrows.h"

#include <cstdio>

namespace zov::toolkit {

namespace {

// Carries a sectioned model on juce::TableListBox by translating in both directions: callbacks
// with a flat row go through place(), and requests for a row in a section go through flatRow.
// Header rows have no cells of their own; a component in the first visible column is stretched
// over the table's width and paints the header. Its clicks return to the table's toggles, which
// change the model and then call updateContent, so the rows are counted and the components made
// anew. The font name, kept in one static string, and the triangle shape also serve the sectioned
// list.
juce::String &fontNameSetting()
{
    static juce::String name;
    return name;
}

/* The delete key's code in the key presses the model hears when nothing is selected. */
constexpr int deleteKeyCode = 63272;

} // namespace

// Nothing is repainted here. Fonts are built from the name while painting, so a new name shows at
// the next repaint.
void setSystemFontName(const juce::String &name) { fontNameSetting() = name; }

// An empty setting stands for JUCE's default sans serif font, so the function gives a usable name
// before any has been set, and setting an empty name returns to the default.
juce::String systemFontName()
{
    const juce::String &name = fontNameSetting();
    return name.isEmpty() ? juce::Font::getDefaultSansSerifFontName() : name;
}

// The x positions are fixed and only the centre line follows the height. For a height of 20 the
// centre is 10: the open shape has corners (9, 6), (13.5, 14) and (18, 6) and points down, the
// closed one (10, 5.5), (17, 10) and (10, 14.5) and points right. Click handling in the list and
// the header component counts x up to 17 as the triangle, so move both together.
juce::Path disclosureTriangle(int height, bool isOpen)
{
    const float cy = static_cast<float>(height) * 0.5f;
    juce::Path p;
    if (isOpen)
        p.addTriangle(9.0f, cy - 4.0f, 13.5f, cy + 4.0f, 18.0f, cy - 4.0f);
    else
        p.addTriangle(10.0f, cy - 4.5f, 17.0f, cy, 10.0f, cy + 4.5f);
    return p;
}

/* Interface defaults. */
bool HierarchicalTableListBoxModel::sectionHeaderIsSelectable(void *) { return false; }
void HierarchicalTableListBoxModel::sectionSetShowsAll(void *, bool) {}
void HierarchicalTableListBoxModel::topWasSelected() {}

// A default count of 0 means no offer at all, and a section exactly as long as its default count
// has nothing more to show.
bool HierarchicalTableListBoxModel::sectionShowsMoreOrLess(void *section)
{
    const int n = getNumRowsForSection(section);
    const int d = getSectionDefaultShowingItemCount(section);
    return d != 0 && n - d > 0;
}

// The label tells what a click will bring. With 45 rows and a default count of 20 it reads "Show
// 25 More", and once all are shown, "Show First 20 Results".
juce::String HierarchicalTableListBoxModel::getSectionHeaderShowMoreText(void *section)
{
    const int n = getNumRowsForSection(section);
    const int d = getSectionDefaultShowingItemCount(section);
    // The longest result, with a full-length int, is about 30 characters, and snprintf would cut
    // off and terminate anything longer.
    char text[64];
    if (sectionShowsAll(section))
        std::snprintf(text, sizeof text, "Show First %d Results", d);
    else
        std::snprintf(text, sizeof text, "Show %d More", d != 0 && n - d > 0 ? n - d : 0);
    return juce::String(text);
}

void HierarchicalTableListBoxModel::sectionOpeningChanged(void *) {}
void HierarchicalTableListBoxModel::sectionShowsAllChanged(void *) {}
void HierarchicalTableListBoxModel::sectionHeaderSelected(void *) {}
bool HierarchicalTableListBoxModel::sectionHeaderClicked(void *, const juce::MouseEvent &) { return false; }
bool HierarchicalTableListBoxModel::sectionHeaderDoubleClicked(void *, const juce::MouseEvent &) { return false; }
juce::Colour HierarchicalTableListBoxModel::getSectionItemTextColour(void *, int, bool) { return juce::Colours::black; }
int HierarchicalTableListBoxModel::getRowHeight() { return 20; }

HierarchicalTableListBox::HierarchicalTableListBox(const juce::String &name, HierarchicalTableListBoxModel *m)
    : juce::TableListBox(name, nullptr), sections::Mapping<HierarchicalTableListBoxModel>(m)
{
    // The table becomes its own model only now, when its TableListBoxModel part and the mapping
    // are built; the base constructor had to be given null.
    setModel(this);
    if (sectionModel)
        setRowHeight(sectionModel->getRowHeight());
}

// This and the section methods below work out the flat row afresh at each call. Opening, closing
// or extending a section shifts the flat numbers of the rows after it, so callers should hold on
// to the section and the row within it, not to a flat row.
juce::Component *HierarchicalTableListBox::getSectionCellComponent(void *section, int columnId, int rowInSection)
{
    return getCellComponent(columnId, flatRow(section, rowInSection));
}

juce::Rectangle<int> HierarchicalTableListBox::getSectionCellPosition(void *section, int columnId, int rowInSection,
                                                                      bool relativeToComponentTopLeft)
{
    return getCellPosition(columnId, flatRow(section, rowInSection), relativeToComponentTopLeft);
}

juce::Component *HierarchicalTableListBox::getSectionRowComponent(void *section, int rowInSection)
{
    return getComponentForRowNumber(flatRow(section, rowInSection));
}

void HierarchicalTableListBox::scrollToEnsureSectionRowIsOnscreen(void *section, int rowInSection)
{
    scrollToEnsureRowIsOnscreen(flatRow(section, rowInSection));
}

void HierarchicalTableListBox::selectRowInSection(void *section, int rowInSection, bool dontScroll,
                                                  bool deselectOthersFirst)
{
    selectRow(flatRow(section, rowInSection), dontScroll, deselectOthersFirst);
}

bool HierarchicalTableListBox::isRowSelectedInSection(void *section, int rowInSection)
{
    return isRowSelected(flatRow(section, rowInSection));
}

void HierarchicalTableListBox::getSelectedRowsAndSection(juce::SparseSet<int> &rows, void **section)
{
    rows = transformRows(getSelectedRows(), section);
}

void HierarchicalTableListBox::reportRowInSection(void *, int) {}

void HierarchicalTableListBox::scrollToSectionHeader(void *section) { scrollListToSection(*this, section); }

void HierarchicalTableListBox::toggleHeaderOpen(void *section)
{
    if (!sectionModel)
        return;
    // The model comes first, because updateContent below counts rows and builds header components
    // from its state.
    sectionModel->sectionSetOpen(section, !sectionModel->isSectionOpen(section));
    sectionModel->sectionOpeningChanged(section);
    // This refreshes the cells, and refreshComponentForCell deletes the header component whose
    // click may have led here. Only the table and the section pointer may be used from this point
    // on.
    updateContent();
    repaint();
}

void HierarchicalTableListBox::toggleMoreOrLess(void *section)
{
    if (!sectionModel)
        return;
    // The same order applies as in toggleHeaderOpen: the model's flag, the notice to the model,
    // then the refresh that may delete the clicked header.
    sectionModel->sectionSetShowsAll(section, !sectionModel->sectionShowsAll(section));
    sectionModel->sectionShowsAllChanged(section);
    updateContent();
    repaint();
}

void HierarchicalTableListBox::selectPrevious()
{
    // Unlike the list, which asks through methods, the table reads both options from the model's
    // fields.
    if (sectionModel)
        sections::selectPrevious(*sectionModel, *this, getNumRows(),
                                 {sectionModel->selectionIsCircular, sectionModel->topIsSelectable});
}

void HierarchicalTableListBox::selectNext()
{
    if (sectionModel)
        sections::selectNext(*sectionModel, *this, getNumRows(),
                             {sectionModel->selectionIsCircular, sectionModel->topIsSelectable});
}

int HierarchicalTableListBox::getNumRows() { return layoutRows(getRowHeight()); }

void HierarchicalTableListBox::paintRowBackground(juce::Graphics &g, int row, int width, int height, bool selected)
{
    // Header rows are left unpainted here, since their component covers the row with its own
    // background.
    if (const sections::Place p = place(row); p.isItem())
        sectionModel->paintSectionRowBackground(g, p.section, p.row, width, height, selected);
}

void HierarchicalTableListBox::paintCell(juce::Graphics &g, int row, int columnId, int width, int height,
                                         bool selected)
{
    if (const sections::Place p = place(row); p.isItem())
        sectionModel->paintSectionCell(g, p.section, p.row, columnId, width, height, selected);
}

juce::Component *HierarchicalTableListBox::refreshComponentForCell(int row, int columnId, bool selected,
                                                                   juce::Component *existing)
{
    // JUCE hands over existing with this call, so each path must return it, pass it on to the
    // model or delete it.
    const sections::Place p = place(row);
    if (p.header) {
        // A header is rebuilt at each refresh and not updated in place, because its row, section
        // and selected flag are set only by its constructor.
        delete existing;
        // The index counts visible columns only, so the header moves to whichever column now comes
        // first when columns are reordered or hidden. The other columns of the row get no
        // component; one per column would stack several full-width headers.
        if (getHeader().getIndexOfColumnId(columnId, true) != 0)
            return nullptr;
        return new HTLBSectionHeaderComponent(row, this, sectionModel, p.section, selected);
    }
    // A row that was a header may now hold an item, and the model must not be given a header
    // component as if it were one of its own cells. The cast picks out just that type, so the
    // model's components pass through for reuse. A row without a section also loses whatever
    // component it had.
    if (!p.section || dynamic_cast<HTLBSectionHeaderComponent *>(existing)) {
        delete existing;
        existing = nullptr;
    }
    return p.section ? sectionModel->refreshComponentForSectionCell(p.section, p.row, columnId, selected, existing)
                     : nullptr;
}

void HierarchicalTableListBox::cellClicked(int row, int columnId, const juce::MouseEvent &e)
{
    // Clicks on a header are not reported to the model from here; the header component handles its
    // own mouse presses.
    if (const sections::Place p = place(row); p.isItem())
        sectionModel->sectionCellClicked(p.section, p.row, columnId, e);
}

void HierarchicalTableListBox::cellDoubleClicked(int row, int columnId, const juce::MouseEvent &e)
{
    if (const sections::Place p = place(row); p.isItem())
        sectionModel->sectionCellDoubleClicked(p.section, p.row, columnId, e);
}

void HierarchicalTableListBox::selectedRowsChanged(int lastRowSelected)
{
    // When the last selected row is a header or no row at all, the model is not told.
    if (const sections::Place p = place(lastRowSelected); p.isItem())
        sectionModel->selectedRowsChangedInSection(p.section, p.row);
}

void HierarchicalTableListBox::returnKeyPressed(int lastRowSelected)
{
    // This tests for a section and not for an item, so Return on a selected header reaches the
    // model as well. The model's handler has to allow for a row that is no item.
    if (const sections::Place p = place(lastRowSelected); p.section)
        sectionModel->returnKeyPressedInSection(p.section, p.row);
}

void HierarchicalTableListBox::deleteKeyPressed(int lastRowSelected)
{
    // As with Return, headers are included here.
    if (const sections::Place p = place(lastRowSelected); p.section)
        sectionModel->deleteKeyPressedInSection(p.section, p.row);
    else if (sectionModel)
        sectionModel->keyPressedWhenNothingSelected(juce::KeyPress(deleteKeyCode));
}

bool HierarchicalTableListBox::otherKeyPressed(const juce::KeyPress &key, int lastRowSelected)
{
    if (!sectionModel)
        return false;
    const sections::Place p = place(lastRowSelected);
    // This test comes before the arrow keys, so with nothing selected the model gets those too and
    // no stepping takes place.
    if (!p.section)
        return sectionModel->keyPressedWhenNothingSelected(key);
    // Returning true marks the arrow as handled, and otherKeyPressedInSection sees neither up nor
    // down.
    if (key.isKeyCode(juce::KeyPress::upKey)) {
        selectPrevious();
        return true;
    }
    if (key.isKeyCode(juce::KeyPress::downKey)) {
        selectNext();
        return true;
    }
    return sectionModel->otherKeyPressedInSection(key, p.section, p.row);
}

bool HierarchicalTableListBox::ignoreAllKeyPresses() { return sectionModel && sectionModel->ignoreAllKeyPresses(); }

void HierarchicalTableListBox::backgroundClicked(const juce::MouseEvent &)
{
    if (sectionModel)
        sectionModel->backgroundClicked();
}

void HierarchicalTableListBox::sortOrderChanged(int columnId, bool forwards)
{
    if (sectionModel)
        sectionModel->sortOrderChanged(columnId, forwards);
}

void HierarchicalTableListBox::paintBackground(juce::Graphics &g, int x, int y, int width, int height)
{
    if (sectionModel)
        sectionModel->paintBackground(g, x, y, width, height);
}

int HierarchicalTableListBox::getColumnAutoSizeWidth(int columnId)
{
    // The widest answer of all sections wins: 80, 120 and 95 give 120. Closed sections are asked
    // too, so the column need not grow when one is opened. With no model or no sections the result
    // is 0, which JUCE takes as leaving the column's width alone.
    int widest = 0;
    const int count = sectionModel ? sectionModel->getNumSections() : 0;
    for (int i = 0; i < count; ++i)
        widest = std::max(widest, sectionModel->getColumnAutoSizeWidthForSection(sectionModel->getSectionAtIndex(i),
                                                                                 columnId));
    return widest;
}

juce::String HierarchicalTableListBox::getCellTooltip(int row, int columnId)
{
    const sections::Place p = place(row);
    // Headers and empty rows give an empty string, which means no tooltip.
    return p.isItem() ? sectionModel->getSectionCellTooltip(p.section, p.row, columnId) : juce::String();
}

void HierarchicalTableListBox::mouseEnteredCell(int row, int columnId, const juce::MouseEvent &e)
{
    if (const sections::Place p = place(row); p.isItem())
        sectionModel->mouseEnteredSectionCell(p.section, p.row, columnId, e);
}

void HierarchicalTableListBox::mouseExitedCell(int row, int columnId, const juce::MouseEvent &e)
{
    if (const sections::Place p = place(row); p.isItem())
        sectionModel->mouseExitedSectionCell(p.section, p.row, columnId, e);
}

void HierarchicalTableListBox::mouseMovedInCell(int row, int columnId, const juce::MouseEvent &e)
{
    if (const sections::Place p = place(row); p.isItem())
        sectionModel->mouseMovedInSectionCell(p.section, p.row, columnId, e);
}

juce::var HierarchicalTableListBox::getDragSourceDescription(const juce::SparseSet<int> &rows)
{
    return dragDescription(rows);
}

// The component only borrows the table, the model and the section. The row and the selected flag
// are a snapshot, good until the next refresh replaces the component.
HTLBSectionHeaderComponent::HTLBSectionHeaderComponent(int r, HierarchicalTableListBox *o,
                                                       HierarchicalTableListBoxModel *m, void *s, bool selected)
    : row(r), owner(o), model(m), section(s), isRowSelected(selected)
{
}

void HTLBSectionHeaderComponent::resized()
{
    // setSize calls resized again when it changes the width, and the flag ends that recursion at
    // the first level.
    if (inResize || !owner)
        return;
    inResize = true;
    // The table sizes this component to its one cell; taking the table's full width instead lets
    // the header run across the other columns.
    setSize(owner->getWidth(), getHeight());
    inResize = false;
}

void HTLBSectionHeaderComponent::paint(juce::Graphics &g)
{
    const int w = getWidth();
    const int h = getHeight();
    // The selected background is requested only if the header can be selected, though the text and
    // triangle colours follow the row's selection in any case.
    const juce::Colour background =
        model->getSectionHeaderBackgroundColour(section, model->sectionHeaderIsSelectable(section) && isRowSelected);
    // The gradient runs from top to bottom, from a lighter shade of the item colour for row 1 to a
    // darker shade of that for row 2, so it follows the model's row banding.
    if (model->sectionHeaderDrawsGradient(section)) {
        g.setGradientFill(juce::ColourGradient(model->getSectionItemBackgroundColour(section, 1, false).brighter(0.1f),
                                               0.0f, 0.0f,
                                               model->getSectionItemBackgroundColour(section, 2, false).darker(0.1f),
                                               0.0f, static_cast<float>(h), false));
        g.fillRect(0, 0, w, h);
    } else {
        g.fillAll(background);
    }
    // The outline uses the header background colour, so it stands out against the gradient, while
    // on the plain fill it has the same colour as its surroundings.
    g.setColour(background);
    // Both start as false, so a model that leaves them untouched gets no outline.
    bool top = false;
    bool bottom = false;
    model->getSectionHeaderOutline(top, bottom);
    if (top)
        g.fillRect(0, 0, w, 1);
    if (bottom)
        g.fillRect(0, h - 1, w, 1);
    drawDisclosureTriangle(section, g, w, h, model->isSectionOpen(section), isRowSelected);

    // This font must be set before the label is measured below, since its width decides where the
    // label starts.
    g.setFont(juce::Font(systemFontName(), 15.0f, juce::Font::bold));
    g.setColour(model->getSectionHeaderTextColour(section, isRowSelected));
    int x = 26;
    const juce::Image icon = model->getSectionHeaderIcon(section);
    // The icon is scaled to a square with 2 pixels free above and below, and the name moves right
    // to clear it. At a height of 20 the icon is 16 wide and ends at 42, and the name starts at 52
    // instead of 26.
    if (icon.isValid()) {
        g.drawImage(icon, juce::Rectangle<float>(26.0f, 2.0f, static_cast<float>(h - 4), static_cast<float>(h - 4)));
        x = h + 32;
    }
    g.drawText(model->getSectionHeaderName(section), x, 0, w - x, h - 1, juce::Justification::centredLeft, true);
    if (model->isSectionOpen(section) && model->sectionShowsMoreOrLess(section)) {
        const juce::String more = model->getSectionHeaderShowMoreText(section);
        // The position is kept in a field because mouseDown needs it to tell a click on the label
        // from one on the name. With a width of 400 and a label 90 wide it is 305.
        showMoreX = w - 5 - g.getCurrentFont().getStringWidth(more);
        g.drawText(more, showMoreX, 0, w - showMoreX, h, juce::Justification::centredLeft, true);
    }
}

void HTLBSectionHeaderComponent::drawDisclosureTriangle(void *s, juce::Graphics &g, int, int height, bool isOpen,
                                                        bool selected)
{
    g.setColour(model->getSectionHeaderTextColour(s, selected));
    g.fillPath(disclosureTriangle(height, isOpen));
}

void HTLBSectionHeaderComponent::mouseDown(const juce::MouseEvent &e)
{
    // The table and the section are copied to locals so that the toggle works with values that
    // outlive this component, which the refresh may delete before the call returns.
    HierarchicalTableListBox *list = owner;
    void *s = section;
    if (e.x <= 17)
        list->toggleHeaderOpen(s);
    else if (model->sectionShowsMoreOrLess(s) && e.x > showMoreX)
        list->toggleMoreOrLess(s);
}

void HTLBSectionHeaderComponent::mouseDoubleClick(const juce::MouseEvent &) { owner->toggleHeaderOpen(section); }

} // namespace zov::toolkit
