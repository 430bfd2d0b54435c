/* The sectioned list box: the mapping and keyboard stepping are sectionrows.h's; the painting
   of headers (triangle, name with its row count, the show-more offer where it fits) and items
   (icon, bold text, plain detail) is the model's defaults unless the model paints. */

#include "toolkit/dataview/sectionedlist.h"

#include "object/translationlookup.h"
#include "toolkit/dataview/sectionedtable.h"
#include "toolkit/dataview/sectionrows.h"

namespace zov::toolkit {

// Presents a sectioned model through juce::ListBox, which knows only flat row numbers. The list
// acts as its own ListBoxModel: each row callback asks place() which section and row a flat number
// stands for, then paints, forwards the event to the section model, or does nothing when there is
// no such place. Open and show-all state belongs to the section model. The toggles change it
// there, notify the model, and then call updateContent so that getNumRows lays the rows out again.
// The model's default methods describe an empty, unselectable list with a plain look.
int HierarchicalListBoxModel::getNumSections() { return 0; }
void *HierarchicalListBoxModel::getSectionAtIndex(int) { return nullptr; }
bool HierarchicalListBoxModel::sectionHeaderIsSelectable(void *) { return false; }
bool HierarchicalListBoxModel::isSectionOpen(void *) { return false; }
void HierarchicalListBoxModel::sectionSetOpen(void *, bool) {}
bool HierarchicalListBoxModel::sectionShowsAll(void *) { return false; }
void HierarchicalListBoxModel::sectionSetShowsAll(void *, bool) {}
bool HierarchicalListBoxModel::isSectionHeaderVisible(void *) { return false; }
void HierarchicalListBoxModel::topWasSelected() {}
int HierarchicalListBoxModel::getNumRowsForSection(void *) { return 0; }

// A default count of 0 turns the offer off however long the section is. The comparison is strict:
// with the default of 20, a section of 20 rows gets no offer and one of 21 does.
bool HierarchicalListBoxModel::sectionShowsMoreOrLess(void *section)
{
    const int d = getSectionDefaultShowingItemCount(section);
    return d != 0 && getNumRowsForSection(section) > d;
}

juce::String HierarchicalListBoxModel::getSectionHeaderName(void *) { return {}; }
int HierarchicalListBoxModel::getSectionDefaultShowingItemCount(void *) { return 20; }

// The label names what the next click will do, not the present state, so a section already showing
// all its rows reads "Show Less". The looked-up text is read as UTF-8, which keeps accented
// translations intact.
juce::String HierarchicalListBoxModel::getSectionHeaderShowMoreText(void *section)
{
    return juce::String::fromUTF8(str_tr(sectionShowsAll(section) ? "Show Less" : "Show More"));
}

bool HierarchicalListBoxModel::getSectionHeaderShowItemCount(void *) { return true; }
juce::Image HierarchicalListBoxModel::getSectionHeaderIcon(void *) { return {}; }
juce::Font HierarchicalListBoxModel::getSectionHeaderFont(void *)
{
    return juce::Font(systemFontName(), 13.0f, juce::Font::bold);
}

// Clearing all three outputs matters to paintItem, which skips an invalid icon and an empty
// detail.
void HierarchicalListBoxModel::getSectionItem(void *, int, juce::Image &icon, juce::String &text, juce::String &detail)
{
    icon = {};
    text = {};
    detail = {};
}

juce::Font HierarchicalListBoxModel::getSectionItemFont(void *, int)
{
    return juce::Font(systemFontName(), 13.0f, juce::Font::plain);
}

void HierarchicalListBoxModel::sectionOpeningChanged(void *) {}
void HierarchicalListBoxModel::sectionShowingAllChanged(void *) {}
void HierarchicalListBoxModel::sectionItemSelected(void *, int) {}
void HierarchicalListBoxModel::sectionItemClicked(void *, int, const juce::MouseEvent &) {}
void HierarchicalListBoxModel::sectionItemDoubleClicked(void *, int, const juce::MouseEvent &) {}
void HierarchicalListBoxModel::sectionHeaderSelected(void *) {}
// False lets listBoxItemClicked go on to its own toggling; true means the model has used up the
// click.
bool HierarchicalListBoxModel::sectionHeaderClicked(void *, const juce::MouseEvent &) { return false; }
bool HierarchicalListBoxModel::sectionHeaderDoubleClicked(void *, const juce::MouseEvent &) { return false; }
void HierarchicalListBoxModel::selectedRowsChangedInSection(void *, int) {}
// False here and in paintSectionHeader hands the painting back to the list, so a model need
// override only the kind of row it wants to draw itself.
bool HierarchicalListBoxModel::paintSectionRowItem(void *, int, juce::Graphics &, int, int, bool) { return false; }
bool HierarchicalListBoxModel::paintSectionHeader(void *, juce::Graphics &, int, int, bool) { return false; }

void HierarchicalListBoxModel::drawDisclosureTriangle(void *section, juce::Graphics &g, int, int height, bool isOpen,
                                                      bool selected, bool)
{
    g.setColour(getSectionHeaderTextColour(section, selected));
    g.fillPath(disclosureTriangle(height, isOpen));
}

// The text is measured with whatever font is current in g, so the caller must set the header font
// first. The label ends 5 pixels before the right edge: with a width of 200 and a label 60 wide, x
// is 135.
void HierarchicalListBoxModel::drawMoreOrLess(void *section, juce::Graphics &g, int width, int height)
{
    const juce::String text = getSectionHeaderShowMoreText(section);
    const int x = width - 5 - g.getCurrentFont().getStringWidth(text);
    g.drawText(text, x, 0, width - x, height, juce::Justification::centredLeft, true);
}

juce::Component *HierarchicalListBoxModel::refreshComponentForSectionRow(void *, int, bool, juce::Component *)
{
    return nullptr;
}

juce::Colour HierarchicalListBoxModel::getSectionHeaderBackgroundColour(void *, bool) { return juce::Colours::lightgrey; }
juce::Colour HierarchicalListBoxModel::getSectionHeaderTextColour(void *, bool) { return juce::Colours::darkgrey; }
juce::Colour HierarchicalListBoxModel::getSectionItemTextColour(void *, int, bool) { return juce::Colours::black; }

// paintItem passes the row within the section, so the banding starts afresh in each section: row 0
// is whitesmoke, row 1 white, row 2 whitesmoke again. Selection overrides the banding.
juce::Colour HierarchicalListBoxModel::getSectionItemBackgroundColour(void *, int row, bool selected)
{
    if (selected)
        return juce::Colours::lightblue;
    return (row & 1) != 0 ? juce::Colours::white : juce::Colours::whitesmoke;
}

int HierarchicalListBoxModel::getRowHeight() { return 20; }
bool HierarchicalListBoxModel::otherKeyPressed(const juce::KeyPress &, int) { return false; }
bool HierarchicalListBoxModel::getSelectionIsCircular() { return true; }
bool HierarchicalListBoxModel::getTopIsSelectable() { return false; }
juce::String HierarchicalListBoxModel::getSectionDragSourceDescription(void *, const juce::SparseSet<int> &) { return {}; }
void HierarchicalListBoxModel::paintBackground(juce::Graphics &, int, int, int, int) {}

// The ListBox base is given no model because the ListBoxModel part of this object is not yet built
// at that point. setModel waits for the body, when the mapping base that getNumRows relies on
// exists too.
HierarchicalListBox::HierarchicalListBox(const juce::String &name, HierarchicalListBoxModel *m)
    : juce::ListBox(name, nullptr), sections::Mapping<HierarchicalListBoxModel>(m)
{
    setModel(this);
    // Without a section model the row height stays at the ListBox default.
    if (sectionModel)
        setRowHeight(sectionModel->getRowHeight());
}

// No count is kept here, so the updateContent after a toggle picks up the new number of rows.
int HierarchicalListBox::getNumRows() { return layoutRows(getRowHeight()); }

void HierarchicalListBox::setHeaderOpen(void *section, bool open)
{
    if (!sectionModel)
        return;
    // The model must change before updateContent, which counts the rows from the model's state.
    // The notification goes out in between, when the model is new but the list still holds its old
    // row count. It is sent even if the section already was in the requested state.
    sectionModel->sectionSetOpen(section, open);
    sectionModel->sectionOpeningChanged(section);
    updateContent();
    // The header's triangle has to be redrawn even when the section is empty and the row count
    // stays the same.
    repaint();
}

void HierarchicalListBox::toggleHeaderOpen(void *section)
{
    if (sectionModel)
        setHeaderOpen(section, !sectionModel->isSectionOpen(section));
}

void HierarchicalListBox::toggleMoreOrLess(void *section)
{
    if (!sectionModel)
        return;
    // The new value is the opposite of what the model reports, since the list keeps no copy of the
    // flag. The order of the steps matters for the same reason as in setHeaderOpen.
    sectionModel->sectionSetShowsAll(section, !sectionModel->sectionShowsAll(section));
    sectionModel->sectionShowingAllChanged(section);
    updateContent();
    repaint();
}

void HierarchicalListBox::scrollToSectionHeader(void *section) { scrollListToSection(*this, section); }

void HierarchicalListBox::selectPrevious()
{
    // The two selection options are read from the model at each step, so a change in them takes
    // effect on the next key press.
    if (sectionModel)
        sections::selectPrevious(*sectionModel, *this, getNumRows(),
                                 {sectionModel->getSelectionIsCircular(), sectionModel->getTopIsSelectable()});
}

void HierarchicalListBox::selectNext()
{
    if (sectionModel)
        sections::selectNext(*sectionModel, *this, getNumRows(),
                             {sectionModel->getSelectionIsCircular(), sectionModel->getTopIsSelectable()});
}

void HierarchicalListBox::paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool selected)
{
    // ListBox may ask for rows beyond the last one to fill its visible area. Such a row has
    // neither header nor section, and nothing is drawn for it.
    const sections::Place p = place(row);
    if (p.header)
        paintHeader(p.section, g, width, height, selected);
    else if (p.section)
        paintItem(p.section, p.row, g, width, height, selected);
}

void HierarchicalListBox::paintHeader(void *section, juce::Graphics &g, int w, int h, bool selected)
{
    if (sectionModel->paintSectionHeader(section, g, w, h, selected))
        return;
    // The background shows selection only if the model lets headers be selected, while the
    // triangle and the text colour receive the plain selected flag.
    g.setColour(sectionModel->getSectionHeaderBackgroundColour(section, sectionModel->sectionHeaderIsSelectable(section) && selected));
    g.fillRect(0, 0, w, h);
    sectionModel->drawDisclosureTriangle(section, g, w, h, sectionModel->isSectionOpen(section), selected, false);
    g.setFont(sectionModel->getSectionHeaderFont(section));
    // The colour is set again because drawing the triangle has changed it.
    g.setColour(sectionModel->getSectionHeaderTextColour(section, selected));
    juce::String name = sectionModel->getSectionHeaderName(section);
    // The count covers the whole section, not just the rows on show: a section of 45 rows showing
    // 20 still reads (45).
    if (sectionModel->getSectionHeaderShowItemCount(section))
        name << " (" << sectionModel->getNumRowsForSection(section) << ")";
    // The name starts at 26 to clear the triangle, which reaches as far as x = 18.
    g.drawText(name, 26, 0, w - 26, h, juce::Justification::centredLeft, true);
    if (sectionModel->isSectionOpen(section) && sectionModel->sectionShowsMoreOrLess(section)) {
        const juce::Font &font = g.getCurrentFont();
        // The offer is left out rather than drawn over the name. With w = 300 and a name 150 wide,
        // 124 pixels remain, so a label of 123 is drawn and one of 124 is not. Both widths use the
        // header font still set in g.
        if (font.getStringWidth(sectionModel->getSectionHeaderShowMoreText(section)) < (w - 26) - font.getStringWidth(name))
            sectionModel->drawMoreOrLess(section, g, w, h);
    }
}

void HierarchicalListBox::paintItem(void *section, int row, juce::Graphics &g, int w, int h, bool selected)
{
    if (sectionModel->paintSectionRowItem(section, row, g, w, h, selected))
        return;
    g.setColour(sectionModel->getSectionItemBackgroundColour(section, row, selected));
    g.fillRect(0, 0, w, h);
    const juce::Font font = sectionModel->getSectionItemFont(section, row);
    g.setColour(sectionModel->getSectionItemTextColour(section, row, selected));
    juce::Image icon;
    juce::String text;
    juce::String detail;
    sectionModel->getSectionItem(section, row, icon, text, detail);
    // The text starts at 36 with or without an icon, so the names in a section line up.
    if (icon.isValid())
        g.drawImageAt(icon, 16, 4);
    const juce::Font bold = font.boldened();
    g.setFont(bold);
    g.drawText(text, 36, 0, w - 36, h, juce::Justification::centredLeft, true);
    if (detail.isNotEmpty()) {
        // The detail follows straight after the bold text, so the width must be measured with the
        // bold font: a text 80 wide puts the detail at 116. The leading space separates the two.
        const int x = 36 + bold.getStringWidth(text);
        g.setFont(font);
        g.drawText(" " + detail, x, 0, w - x, h, juce::Justification::centredLeft, true);
    }
}

void HierarchicalListBox::paintBackground(juce::Graphics &g, int x, int y, int width, int height)
{
    if (sectionModel)
        sectionModel->paintBackground(g, x, y, width, height);
}

void HierarchicalListBox::listBoxItemClicked(int row, const juce::MouseEvent &e)
{
    const sections::Place p = place(row);
    if (p.isItem()) {
        sectionModel->sectionItemClicked(p.section, p.row, e);
        return;
    }
    // The model sees a header click first, and by returning true it stops both toggles below.
    if (!p.section || sectionModel->sectionHeaderClicked(p.section, e))
        return;
    // The limit of 17 roughly matches the triangle's right edge. A click at x = 17 opens or closes
    // the section; from x = 18 on, the rest of the header switches between all rows and the
    // default count.
    if (e.x <= 17)
        toggleHeaderOpen(p.section);
    else if (sectionModel->sectionShowsMoreOrLess(p.section))
        toggleMoreOrLess(p.section);
}

void HierarchicalListBox::listBoxItemDoubleClicked(int row, const juce::MouseEvent &e)
{
    const sections::Place p = place(row);
    if (p.header)
        toggleHeaderOpen(p.section);
    else if (p.section)
        sectionModel->sectionItemDoubleClicked(p.section, p.row, e);
}

bool HierarchicalListBox::otherKeyPressed(const juce::KeyPress &key, int lastRowSelected)
{
    if (!sectionModel)
        return false;
    // isKeyCode ignores modifiers, so the arrow keys are taken here with Shift or Ctrl held as
    // well, and the model's own handler gets neither of them.
    if (key.isKeyCode(juce::KeyPress::upKey)) {
        selectPrevious();
        return true;
    }
    if (key.isKeyCode(juce::KeyPress::downKey)) {
        selectNext();
        return true;
    }
    return sectionModel->otherKeyPressed(key, lastRowSelected);
}

juce::Component *HierarchicalListBox::refreshComponentForRow(int row, bool selected, juce::Component *existing)
{
    // For an item row the model takes over existing, and must reuse it or delete it, as JUCE
    // expects of this callback.
    if (const sections::Place p = place(row); p.isItem())
        return sectionModel->refreshComponentForSectionRow(p.section, p.row, selected, existing);
    // A flat row that showed an item may become a header after a toggle. The item's component is
    // then deleted, because returning null tells ListBox to keep none for this row. Deleting null
    // is harmless.
    delete existing;
    return nullptr;
}

juce::var HierarchicalListBox::getDragSourceDescription(const juce::SparseSet<int> &rows)
{
    return dragDescription(rows);
}

void HierarchicalListBox::selectedRowsChanged(int lastRowSelected)
{
    // Only an item is reported; when the last selected row is a header, the model gets no call
    // from here.
    if (const sections::Place p = place(lastRowSelected); p.isItem())
        sectionModel->selectedRowsChangedInSection(p.section, p.row);
}

} // namespace zov::toolkit
