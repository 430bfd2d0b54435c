/* A one-column list whose rows are grouped into sections, each with an optional header row
   that opens and closes it and, for long sections, offers all rows or the default count. It
   maps flat rows to sections on every call, as the sectioned table does, and paints headers and
   items itself unless the model paints them. Main thread. */
#ifndef ZOV_TOOLKIT_DATAVIEW_SECTIONEDLIST_H
#define ZOV_TOOLKIT_DATAVIEW_SECTIONEDLIST_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/dataview/sectionrows.h"

namespace zov::toolkit {

// Declares the questions a sectioned list asks its model and the list that asks them. A section is
// an opaque pointer that the model hands out and the list passes back without looking inside. Each
// model method has a default, so a subclass overrides what it needs, but the open and show-all
// flags are stored only if it does so. The list joins the JUCE widget, the row callbacks and the
// section mapping in one object, so its callbacks can use the mapping directly.
class HierarchicalListBoxModel {
public:
    HierarchicalListBoxModel() = default;
    virtual ~HierarchicalListBoxModel() = default;

    virtual int getNumSections();
    // The list's click and item callbacks take a null section to mean that there is no such row,
    // so a real section needs a non-null pointer.
    virtual void *getSectionAtIndex(int index);
    virtual bool sectionHeaderIsSelectable(void *section);
    virtual bool isSectionOpen(void *section);
    // After this call isSectionOpen must return the new value. toggleHeaderOpen works by inverting
    // that answer, so a model that drops the change can never be toggled.
    virtual void sectionSetOpen(void *section, bool open);
    virtual bool sectionShowsAll(void *section);
    // The same bond holds with sectionShowsAll, which toggleMoreOrLess inverts and the default
    // label text reads.
    virtual void sectionSetShowsAll(void *section, bool showsAll);
    virtual bool isSectionHeaderVisible(void *section);
    virtual void topWasSelected();
    // This is the full count, whether or not all the rows are on show. If a section of 45 returned
    // only the 20 visible ones, sectionShowsMoreOrLess would find nothing more to offer.
    virtual int getNumRowsForSection(void *section);
    virtual bool sectionShowsMoreOrLess(void *section);
    virtual juce::String getSectionHeaderName(void *section);
    // Zero means the section has no show-more offer.
    virtual int getSectionDefaultShowingItemCount(void *section);
    virtual juce::String getSectionHeaderShowMoreText(void *section);
    virtual bool getSectionHeaderShowItemCount(void *section);
    virtual juce::Image getSectionHeaderIcon(void *section);
    virtual juce::Font getSectionHeaderFont(void *section);
    virtual void getSectionItem(void *section, int row, juce::Image &icon, juce::String &text, juce::String &detail);
    virtual juce::Font getSectionItemFont(void *section, int row);
    // This runs after the model's state has changed but before the list has counted its rows
    // again, so flat row numbers taken from the list may be out of date here. The same goes for
    // sectionShowingAllChanged.
    virtual void sectionOpeningChanged(void *section);
    virtual void sectionShowingAllChanged(void *section);
    virtual void sectionItemSelected(void *section, int row);
    virtual void sectionItemClicked(void *section, int row, const juce::MouseEvent &e);
    virtual void sectionItemDoubleClicked(void *section, int row, const juce::MouseEvent &e);
    virtual void sectionHeaderSelected(void *section);
    virtual bool sectionHeaderClicked(void *section, const juce::MouseEvent &e);
    virtual bool sectionHeaderDoubleClicked(void *section, const juce::MouseEvent &e);
    virtual void selectedRowsChangedInSection(void *section, int row);
    // Returning true means the whole row has been painted, background included, since the list
    // then draws nothing more.
    virtual bool paintSectionRowItem(void *section, int row, juce::Graphics &g, int width, int height, bool selected);
    virtual bool paintSectionHeader(void *section, juce::Graphics &g, int width, int height, bool selected);
    virtual void drawDisclosureTriangle(void *section, juce::Graphics &g, int width, int height, bool isOpen,
                                        bool selected, bool unused);
    // An override should measure its text with the font already set in g, as paintHeader uses that
    // font to decide whether the label fits.
    virtual void drawMoreOrLess(void *section, juce::Graphics &g, int width, int height);
    // The model owns existing once this is called: it returns the component for reuse, or deletes
    // it and returns another or null.
    virtual juce::Component *refreshComponentForSectionRow(void *section, int row, bool selected,
                                                           juce::Component *existing);
    virtual juce::Colour getSectionHeaderBackgroundColour(void *section, bool selected);
    virtual juce::Colour getSectionHeaderTextColour(void *section, bool selected);
    virtual juce::Colour getSectionItemTextColour(void *section, int row, bool selected);
    virtual juce::Colour getSectionItemBackgroundColour(void *section, int row, bool selected);
    // The list's constructor applies this value, so the model must be able to answer before the
    // list is in use.
    virtual int getRowHeight();
    virtual bool otherKeyPressed(const juce::KeyPress &key, int lastRowSelected);
    virtual bool getSelectionIsCircular();
    virtual bool getTopIsSelectable();
    virtual juce::String getSectionDragSourceDescription(void *section, const juce::SparseSet<int> &rowsInSection);
    virtual void paintBackground(juce::Graphics &g, int x, int y, int width, int height);
};

// The section model may be null, and the methods that use it directly test for that first. The
// list does not delete the model here, so whoever creates it must keep it alive as long as the
// list.
class HierarchicalListBox : public juce::ListBox,
                            public juce::ListBoxModel,
                            public sections::Mapping<HierarchicalListBoxModel> {
public:
    HierarchicalListBox(const juce::String &name, HierarchicalListBoxModel *model);

    /* sectionRowCount, rowToSectionAndRow, sectionAndRowToRow and transformRows: Mapping's. */
    void setHeaderOpen(void *section, bool open);
    void toggleHeaderOpen(void *section);
    void toggleMoreOrLess(void *section);
    void scrollToSectionHeader(void *section);
    void selectPrevious();
    void selectNext();

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool selected) override;
    void paintBackground(juce::Graphics &g, int x, int y, int width, int height) override;
    void listBoxItemClicked(int row, const juce::MouseEvent &e) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent &e) override;
    bool otherKeyPressed(const juce::KeyPress &key, int lastRowSelected) override;
    juce::Component *refreshComponentForRow(int row, bool selected, juce::Component *existing) override;
    juce::var getDragSourceDescription(const juce::SparseSet<int> &rows) override;
    void selectedRowsChanged(int lastRowSelected) override;

private:
    // This and paintItem use the section model without a null test; they are reached only through
    // paintListBoxItem, after place() has found a header or a section.
    void paintHeader(void *section, juce::Graphics &g, int width, int height, bool selected);
    void paintItem(void *section, int row, juce::Graphics &g, int width, int height, bool selected);
};

} // namespace zov::toolkit

#endif
