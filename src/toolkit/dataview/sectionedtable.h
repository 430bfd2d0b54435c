/* A table whose rows are grouped into sections, each with an optional header row (a disclosure
   triangle, an icon, the name and an offer to show more or fewer rows) that opens and closes
   it. The table sees flat rows only; the list box maps them to (section, row in section,
   header) on every call, asking its model afresh, and forwards every table callback to the
   model in section terms. A section is an opaque pointer only the model reads. Main thread. */
#ifndef ZOV_TOOLKIT_DATAVIEW_SECTIONEDTABLE_H
#define ZOV_TOOLKIT_DATAVIEW_SECTIONEDTABLE_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/dataview/sectionrows.h"

namespace zov::toolkit {

/* The font name sectioned lists draw their headers in; the application sets it to the system
   font at start-up (JUCE's sans-serif until then). */
void setSystemFontName(const juce::String &name);
juce::String systemFontName();

class HierarchicalTableListBoxModel {
public:
    HierarchicalTableListBoxModel() = default;
    virtual ~HierarchicalTableListBoxModel() = default;

    virtual int getNumSections() = 0;
    virtual void *getSectionAtIndex(int index) = 0;
    virtual bool sectionHeaderIsSelectable(void *section);
    virtual bool isSectionOpen(void *section) = 0;
    virtual void sectionSetOpen(void *section, bool open) = 0;
    virtual bool sectionShowsAll(void *section) = 0;
    virtual void sectionSetShowsAll(void *section, bool showsAll);
    virtual bool isSectionHeaderVisible(void *section) = 0;
    virtual void topWasSelected();
    virtual bool sectionHeaderDrawsGradient(void *section) = 0;
    virtual int getNumRowsForSection(void *section) = 0;
    virtual bool sectionShowsMoreOrLess(void *section);
    virtual juce::String getSectionHeaderName(void *section) = 0;
    virtual int getSectionDefaultShowingItemCount(void *section) = 0;
    virtual juce::String getSectionHeaderShowMoreText(void *section);
    virtual juce::Image getSectionHeaderIcon(void *section) = 0;
    virtual juce::Font getSectionHeaderFont(void *section) = 0;
    virtual void paintSectionCell(juce::Graphics &g, void *section, int row, int columnId, int width, int height,
                                  bool rowIsSelected) = 0;
    virtual void paintSectionRowBackground(juce::Graphics &g, void *section, int row, int width, int height,
                                           bool rowIsSelected) = 0;
    virtual juce::Component *refreshComponentForSectionCell(void *section, int row, int columnId, bool isRowSelected,
                                                            juce::Component *existing) = 0;
    virtual void sectionOpeningChanged(void *section);
    virtual void sectionShowsAllChanged(void *section);
    virtual void sectionHeaderSelected(void *section);
    virtual bool sectionHeaderClicked(void *section, const juce::MouseEvent &e);
    virtual bool sectionHeaderDoubleClicked(void *section, const juce::MouseEvent &e);
    virtual void sectionCellClicked(void *section, int row, int columnId, const juce::MouseEvent &e) = 0;
    virtual void sectionCellDoubleClicked(void *section, int row, int columnId, const juce::MouseEvent &e) = 0;
    virtual void backgroundClicked() = 0;
    virtual void sortOrderChanged(int newSortColumnId, bool isForwards) = 0;
    virtual juce::String getSectionCellTooltip(void *section, int row, int columnId) = 0;
    virtual juce::String getSectionDragSourceDescription(void *section, const juce::SparseSet<int> &rowsInSection) = 0;
    virtual void mouseEnteredSectionCell(void *section, int row, int columnId, const juce::MouseEvent &e) = 0;
    virtual void mouseExitedSectionCell(void *section, int row, int columnId, const juce::MouseEvent &e) = 0;
    virtual void mouseMovedInSectionCell(void *section, int row, int columnId, const juce::MouseEvent &e) = 0;
    virtual void paintBackground(juce::Graphics &g, int x, int y, int width, int height) = 0;
    virtual void returnKeyPressedInSection(void *section, int row) = 0;
    virtual void deleteKeyPressedInSection(void *section, int row) = 0;
    virtual bool otherKeyPressedInSection(const juce::KeyPress &key, void *section, int row) = 0;
    virtual bool keyPressedWhenNothingSelected(const juce::KeyPress &key) = 0;
    virtual bool ignoreAllKeyPresses() = 0;
    virtual juce::Colour getSectionHeaderBackgroundColour(void *section, bool selected) = 0;
    virtual juce::Colour getSectionHeaderTextColour(void *section, bool selected) = 0;
    virtual juce::Colour getSectionItemTextColour(void *section, int row, bool selected);
    virtual juce::Colour getSectionItemBackgroundColour(void *section, int row, bool selected) = 0;
    virtual void getSectionHeaderOutline(bool &top, bool &bottom) = 0;
    virtual int getRowHeight();
    virtual void selectedRowsChangedInSection(void *section, int row) = 0;
    virtual int getColumnAutoSizeWidthForSection(void *section, int columnId) = 0;

    /* Keyboard selection wraps from the last row to the first and back. */
    bool selectionIsCircular = false;
    /* Stepping past either end deselects everything and calls topWasSelected. */
    bool topIsSelectable = false;
};

class HierarchicalTableListBox : public juce::TableListBox,
                                 public juce::TableListBoxModel,
                                 public sections::Mapping<HierarchicalTableListBoxModel> {
public:
    HierarchicalTableListBox(const juce::String &name, HierarchicalTableListBoxModel *model);

    /* sectionRowCount, rowToSectionAndRow, sectionAndRowToRow and transformRows: Mapping's. */

    juce::Component *getSectionCellComponent(void *section, int columnId, int rowInSection);
    juce::Rectangle<int> getSectionCellPosition(void *section, int columnId, int rowInSection,
                                                bool relativeToComponentTopLeft);
    juce::Component *getSectionRowComponent(void *section, int rowInSection);
    void scrollToEnsureSectionRowIsOnscreen(void *section, int rowInSection);
    void selectRowInSection(void *section, int rowInSection, bool dontScroll, bool deselectOthersFirst);
    bool isRowSelectedInSection(void *section, int rowInSection);
    void getSelectedRowsAndSection(juce::SparseSet<int> &rows, void **section);
    void reportRowInSection(void *section, int row);
    void scrollToSectionHeader(void *section);
    void toggleHeaderOpen(void *section);
    void toggleMoreOrLess(void *section);
    void selectPrevious();
    void selectNext();

    /* The table model: every call is mapped to its section first. */
    int getNumRows() override;
    void paintRowBackground(juce::Graphics &g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics &g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component *refreshComponentForCell(int row, int columnId, bool selected, juce::Component *existing) override;
    void cellClicked(int row, int columnId, const juce::MouseEvent &e) override;
    void cellDoubleClicked(int row, int columnId, const juce::MouseEvent &e) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void returnKeyPressed(int lastRowSelected) override;
    void deleteKeyPressed(int lastRowSelected) override;
    bool otherKeyPressed(const juce::KeyPress &key, int lastRowSelected) override;
    bool ignoreAllKeyPresses() override;
    void backgroundClicked(const juce::MouseEvent &e) override;
    void sortOrderChanged(int columnId, bool forwards) override;
    void paintBackground(juce::Graphics &g, int x, int y, int width, int height) override;
    int getColumnAutoSizeWidth(int columnId) override;
    juce::String getCellTooltip(int row, int columnId) override;
    void mouseEnteredCell(int row, int columnId, const juce::MouseEvent &e) override;
    void mouseExitedCell(int row, int columnId, const juce::MouseEvent &e) override;
    void mouseMovedInCell(int row, int columnId, const juce::MouseEvent &e) override;
    juce::var getDragSourceDescription(const juce::SparseSet<int> &rows) override;
};

/* The component that fills a header row across the whole table. */
class HTLBSectionHeaderComponent : public juce::Component {
public:
    HTLBSectionHeaderComponent(int row, HierarchicalTableListBox *owner, HierarchicalTableListBoxModel *model,
                               void *section, bool isRowSelected);

    void paint(juce::Graphics &g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;
    void drawDisclosureTriangle(void *section, juce::Graphics &g, int width, int height, bool isOpen, bool selected);

    void *getSection() const { return section; }
    int getShowMoreX() const { return showMoreX; }

    int row;
    HierarchicalTableListBox *owner;
    HierarchicalTableListBoxModel *model;
    void *section;
    bool isRowSelected;
    bool inResize = false;
    int showMoreX = 0;
};

/* The disclosure triangle both sectioned lists draw: pointing down when open, right when closed. */
juce::Path disclosureTriangle(int height, bool isOpen);

} // namespace zov::toolkit

#endif
