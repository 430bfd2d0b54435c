/* The component that shows one data view in one patcher view: a sectioned table whose model it
   is, answering every section and cell question by asking the data view (and through it the
   client) at the moment of use. It keeps no rows, columns or colours; scrolling, selection,
   hover and the typing search are its own. The data view talks to it only by named
   notifications (handleNotification). Main thread only. */
#ifndef ZOV_TOOLKIT_DATAVIEW_DATAVIEWCOMPONENT_H
#define ZOV_TOOLKIT_DATAVIEW_DATAVIEWCOMPONENT_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "kernel/types.h"
#include "toolkit/dataview/sectionedtable.h"
#include "toolkit/dragrecipient.h"
#include "toolkit/font.h"

namespace zov::toolkit {

class DataTableComponent;
class DataViewClickScreenComponent;
class InfoButtonComponent;

class DataViewComponent : public juce::Component,
                          public HierarchicalTableListBoxModel,
                          public juce::ComponentListener,
                          public juce::TableHeaderComponent::Listener,
                          public DragRecipient {
public:
    explicit DataViewComponent(t_object *dataView);
    ~DataViewComponent() override;

    void patchervis(t_object *patcherView);
    void patcherinvis(t_object *patcherView);
    void obscuring(t_object *patcherView, bool flag);
    void handleNotification(t_object *dataView, t_symbol *name, void *data);

    HierarchicalTableListBox *getTable() const { return table; }

    /* The table also holds components of its own in cells without one of ours (placeholders):
       only ours, marked with this property, are refreshed or deleted by the data view. */
    static const juce::Identifier cellProperty;
    static juce::Component *cellComponentOf(juce::Component *c);

    /* How many notifications rebuilt the content and repainted the table (tests). */
    long contentUpdates() const { return updates; }
    long tableRepaints() const { return repaints; }
    t_object *getPatcherView() const { return patcherView; }
    /* The font cells are drawn in (null before the view is shown). */
    const Font *getFont() const { return font.get(); }

    /* Sections: the data view's. */
    int getNumSections() override;
    void *getSectionAtIndex(int index) override;
    bool isSectionOpen(void *section) override;
    void sectionSetOpen(void *section, bool open) override;
    bool sectionShowsAll(void *section) override;
    bool isSectionHeaderVisible(void *section) override;
    bool sectionHeaderDrawsGradient(void *section) override;
    int getNumRowsForSection(void *section) override;
    juce::String getSectionHeaderName(void *section) override;
    int getSectionDefaultShowingItemCount(void *section) override;
    juce::Image getSectionHeaderIcon(void *section) override;
    juce::Font getSectionHeaderFont(void *section) override;
    juce::Colour getSectionHeaderBackgroundColour(void *section, bool selected) override;
    juce::Colour getSectionHeaderTextColour(void *section, bool selected) override;
    void getSectionHeaderOutline(bool &top, bool &bottom) override;
    juce::Colour getSectionItemBackgroundColour(void *section, int row, bool selected) override;

    /* Painting. */
    void paintSectionRowBackground(juce::Graphics &g, void *section, int row, int width, int height,
                                   bool selected) override;
    void paintSectionCell(juce::Graphics &g, void *section, int row, int columnId, int width, int height,
                          bool selected) override;
    void paintBackground(juce::Graphics &g, int x, int y, int width, int height) override;
    int drawTextInCell(juce::Graphics &g, juce::Colour colour, const juce::String &text, double indent, int width,
                       int height, long styleFlags, bool infoButtonHere);
    juce::Rectangle<int> getSectionCellInfoButtonRect(void *section, int row, int columnId, int width, int height);
    float getSectionCellTextWidth(void *section, int row, int columnId);
    bool shouldDrawBottomLine(void *section, int row, int columnId);

    /* Cell questions, by column name and row reference. */
    long getSectionCellText(void *section, int row, int columnId, char *buffer, int size);
    void getSectionCellTextColour(void *section, int row, int columnId, juce::Colour &colour);
    void getSectionCellTextStyle(void *section, int row, int columnId, long &style);
    double getSectionCellIndent(void *section, int row, int columnId);
    bool canEditSectionCell(void *section, int row, int columnId);

    /* Input. */
    void sectionCellClicked(void *section, int row, int columnId, const juce::MouseEvent &e) override;
    void sectionCellDoubleClicked(void *section, int row, int columnId, const juce::MouseEvent &e) override;
    void backgroundClicked() override;
    void selectedRowsChangedInSection(void *section, int row) override;
    void mouseEnteredSectionCell(void *section, int row, int columnId, const juce::MouseEvent &e) override;
    void mouseExitedSectionCell(void *section, int row, int columnId, const juce::MouseEvent &e) override;
    void mouseMovedInSectionCell(void *section, int row, int columnId, const juce::MouseEvent &e) override;
    juce::String getSectionCellTooltip(void *section, int row, int columnId) override;
    void returnKeyPressedInSection(void *section, int row) override;
    void deleteKeyPressedInSection(void *section, int row) override;
    bool otherKeyPressedInSection(const juce::KeyPress &key, void *section, int row) override;
    bool keyPressedWhenNothingSelected(const juce::KeyPress &key) override;
    bool ignoreAllKeyPresses() override;
    void sortOrderChanged(int columnId, bool forwards) override;
    juce::String getSectionDragSourceDescription(void *section, const juce::SparseSet<int> &rows) override;
    juce::Component *refreshComponentForSectionCell(void *section, int row, int columnId, bool selected,
                                                    juce::Component *existing) override;
    int getColumnAutoSizeWidthForSection(void *section, int columnId) override;
    void grabKeyboardFocus();
    DataTableComponent *newCustomComponent(long kind, long flags, t_symbol *symbol);

    /* What cell components call. */
    void notifySectionCellClicked(void *section, int row, int columnId);
    void notifySectionCellContextualClicked(void *section, int row, int columnId);
    int getSectionCellIntegerValue(void *section, int row, int columnId);
    void setSectionCellIntegerValue(void *section, int row, int columnId, int value);
    double getSectionCellDoubleValue(void *section, int row, int columnId);
    void setSectionCellDoubleValue(void *section, int row, int columnId, double value);
    void setSectionCellValues(void *section, int row, int columnId, long count, t_atom *values);
    void notifyBeginChange(void *section, int row, int columnId);
    void notifyEndChange(void *section, int row, int columnId);
    void addClickScreen(t_object *target);
    void removeClickScreen();
    void setPopupCell(DataTableComponent *cell);
    void setEditCell(void *section, int row, int columnId);
    juce::TextEditor *getSectionCellTextEditor(void *section, int row, int columnId);
    bool enableCellTextMenu(bool forCutOrCopy);
    void cellCut();
    void cellCopy();
    void cellPaste();
    DataViewClickScreenComponent *getClickScreen() const { return clickScreen; }
    bool isMenuShowing() const { return menuShowing; }
    /* The info button of the cell the mouse entered last (null when none). */
    InfoButtonComponent *getInfoButton() const { return infoButton.get(); }
    /* A cell's menu is showing: the view's other cells show none meanwhile. */
    void setMenuShowing(bool on) { menuShowing = on; }
    t_object *getDataView() const { return dataView; }
    /* Deleting its children: the patcher view it shows in may be going too. */
    bool isClosing() const { return closing; }

    /* Selection and sorting, for the data view. The arrays are null-terminated, from the kernel
       allocator, freed by the caller; a selection names each row by its own section. */
    void **getSelection();
    void **getRowsForSection(void *section, long *count);
    long selectedRowCount();
    void selectAll();
    void deselect();
    int getSortColumn();
    void sortColumn(int columnId, bool forwards);
    void resort();

    /* Columns of the header. */
    void initializeTable();
    void addColumn(t_object *column);
    int determineColumnFlags(t_object *column);
    void setColumnName(t_object *column, t_symbol *label);
    void showInvisibleColumns();
    void updateColumnVisibility();
    int getColumnIdOfIndex(int index, int onlyVisible);
    void autoSizeRightColumn();
    void tableColumnsChanged(juce::TableHeaderComponent *) override;
    void tableColumnsResized(juce::TableHeaderComponent *) override;
    void tableSortOrderChanged(juce::TableHeaderComponent *) override;

    void resized() override;
    void componentMovedOrResized(juce::Component &component, bool moved, bool resized) override;
    void lookAndFeelChanged() override;
    void updateContent();
    juce::ScrollBar *getHorizScrollBar();
    juce::ScrollBar *getVertScrollBar();
    bool inActiveWindow();

    /* Drops go to the client's drag receiver ("dragreceiver"), as the drag protocol's. */
    t_object *getDragReceiver() override;

    /* Cell notifications. */
    void refreshCustomComponentsForRowInSection(void *section, int row, int selected);
    void enableRowInSection(void *section, int row, int enabled);
    void setSectionCellEnabled(void *section, int row, int columnId, int enabled);
    void editSectionCell(void *section, int row, int columnId);
    void refreshCellInPlace(void *section, int row, int columnId, bool selected, juce::Component *existing);

private:
    void rebuildFont(t_symbol *name);
    void customPaint(t_symbol *selector, juce::Graphics &g, void *section, int row, int columnId, int w, int h,
                     bool selected);
    void fitToContainer();
    void *rowRef(void *section, int row);
    t_symbol *columnName(int columnId);
    bool windowActive();

    t_object *dataView;
    t_object *patcherView = nullptr;
    HierarchicalTableListBox *table = nullptr;
    std::unique_ptr<Font> font;
    bool wantFree = false;
    t_object *context = nullptr;
    void *editSection = nullptr;
    int editColumnId = -1;
    int editRow = -1;
    double rowHeight = 18.0;
    float fontSize = 14.0f;
    t_symbol *fontName = nullptr;
    juce::Component::SafePointer<juce::Component> patcherComponent;
    int hoverRow = -1;
    int hoverColumnId = -1;
    void *hoverSection = nullptr;
    juce::uint32 lastKeyTime = 0;
    juce::String searchText;
    bool ignoreKeys = false;
    bool usePlainFontHeight = true;
    bool menuShowing = false;
    long updates = 0;
    long repaints = 0;
    DataViewClickScreenComponent *clickScreen = nullptr;
    juce::Component::SafePointer<DataTableComponent> popupCell;
    std::unique_ptr<InfoButtonComponent> infoButton;
    bool closing = false;
};

} // namespace zov::toolkit

#endif
