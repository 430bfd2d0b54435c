/* The base of the interactive cells a data view places in table cells: it ties a component to
   its data view component, its section, row and column and the client's row reference,
   reports the mouse entering and leaving the cell (and everything inside it), reports
   clicks, and places popup menus over the cell. The transparent click screen covers a data
   view while a cell's popup is open. Main thread. */
#ifndef ZOV_TOOLKIT_DATAVIEW_CELLCOMPONENT_H
#define ZOV_TOOLKIT_DATAVIEW_CELLCOMPONENT_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "kernel/types.h"

namespace zov::toolkit {

class DataViewComponent;
class DataTableComponent;

/* Hears the mouse entering and leaving the cell's children for the cell. */
class DataTableMouseListener : public juce::MouseListener {
public:
    explicit DataTableMouseListener(DataTableComponent &cell) : cell(cell) {}
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;

private:
    DataTableComponent &cell;
};

class DataTableComponent : public juce::Component {
public:
    /* Option bit: the cell starts disabled. */
    static constexpr long startsDisabled = 0x1000;

    DataTableComponent(DataViewComponent &owner, long options, t_symbol *symbol);
    ~DataTableComponent() override;

    virtual void initialize();
    virtual void setState() = 0;
    virtual void notifyClicked();
    virtual void notifyDrag();
    virtual void notifyContextualClicked();
    virtual bool returnKeyPressed();
    virtual void setRowRef(void *ref);
    virtual void *getRowRef();
    virtual void edit();
    virtual bool isEditing();
    virtual bool shouldNotPaint();
    virtual void ownerClosing(bool flag);

    void setSectionRowAndColumn(void *section, int row, int columnId);
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    void resized() override;

    void labelWentAway();
    bool labelJustWentAway();
    void drawArrows(juce::Graphics &g, int x, int y);
    static void calculateScreenRect(juce::Rectangle<int> &area, int selectedIndex, int xOffset, int fontHeight,
                                    int extraLines);

    DataViewComponent &getOwner() const { return owner; }
    void *getSection() const { return section; }
    int getRow() const { return row; }
    int getColumnId() const { return columnId; }
    long getOptions() const { return options; }
    t_symbol *getSymbol() const { return symbol; }

protected:
    DataViewComponent &owner;
    void *section = nullptr;
    int row = -1;
    int columnId = -1;
    void *rowRef = nullptr;
    juce::int32 options;
    std::unique_ptr<DataTableMouseListener> mouseListener;
    juce::uint32 labelGoneTime;
    t_symbol *symbol;
};

/* Covers the data view while a cell's popup is open; a click tells the target "clickinscreen". */
class DataViewClickScreenComponent : public juce::Component {
public:
    DataViewClickScreenComponent(DataViewComponent &owner, t_object *target);
    ~DataViewClickScreenComponent() override;

    void mouseDown(const juce::MouseEvent &e) override;
    void forgetTarget() { target = nullptr; }

private:
    DataViewComponent &owner;
    t_object *target;
};

/* The round "i" over a cell of a column that shows info buttons: made when the mouse enters
   the cell, shown on the desktop 200 ms later (a window of its own that takes no keys), its
   bubble showing the cell's clue while the mouse is over it. */
class InfoButtonComponent : public juce::Component, private juce::Timer {
public:
    InfoButtonComponent(DataViewComponent &owner, void *section, int row, int columnId, juce::Colour fill,
                        juce::Colour text);
    ~InfoButtonComponent() override;

    bool isFor(void *s, int r, int c) const { return s == section && r == row && c == columnId; }
    bool hasBubble() const { return bubble != nullptr; }
    /* The 200 ms after making: public so suites count its firing instead of waiting. */
    void timerCallback() override;
    void paint(juce::Graphics &g) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &) override {}
    void showBubble();
    void hideBubble();

private:
    DataViewComponent &owner;
    juce::Colour fill;
    juce::Colour text;
    void *section;
    int row;
    int columnId;
    void *bubble = nullptr;
};

} // namespace zov::toolkit

#endif
