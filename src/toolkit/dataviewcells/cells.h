/* The interactive cells a data view places over its table cells: check box, text (with its
   dragging label and its button), slider, colour swatch and menu. Each reads its value from
   the client in setState and writes every change back through the data view component, which
   sends the column's value message between the begin-change and end-change messages. They
   stand above the drawing layer (menus, the mouse) and reach the panels, bubbles, drags and
   style menus of later layers through CellSeams, answering as a silent client until those
   are filled. Main thread only. */
#ifndef ZOV_TOOLKIT_DATAVIEWCELLS_CELLS_H
#define ZOV_TOOLKIT_DATAVIEWCELLS_CELLS_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "box/fill.h"
#include "graphics/jpopupmenu.h"
#include "kernel/types.h"
#include "toolkit/dataview/cellcomponent.h"
#include "toolkit/dataview/dataviewcomponent.h"

namespace zov::toolkit {

/* What later layers give the cells. Every member may be null: the cell then acts as if the
   client or panel gave nothing (no fonts, no style menu, no chooser, no edit window). */
struct CellSeams {
    /* The recent fonts after adding the current one, and the favourites. */
    std::vector<t_symbol *> (*recentFonts)(t_symbol *current) = nullptr;
    std::vector<t_symbol *> (*favouriteFonts)() = nullptr;
    void (*addFavouriteFont)(t_symbol *font) = nullptr;
    /* Sends the client's font target to the font panel and shows it. */
    void (*showFontPanel)(t_object *dataView) = nullptr;
    /* A style menu for the context and current style (null: none), and the style an item
       chosen from it names (null: none). The menu is destroyed by the cell. */
    t_jpopupmenu *(*styleMenu)(t_object *context, t_symbol *current) = nullptr;
    t_symbol *(*styleForItem)(t_object *context, long item) = nullptr;
    /* A modal text window titled by the description; true when confirmed, the text edited. */
    bool (*editText)(const juce::String &title, juce::String &text) = nullptr;
    /* A file (types given) or a folder chosen: true and the path, false when cancelled. */
    bool (*chooseFile)(const std::vector<uint32_t> &types, juce::String &path) = nullptr;
    bool (*chooseFolder)(juce::String &path) = nullptr;
    /* Whether the search path finds a file by its bare name. */
    bool (*foundByName)(const juce::String &name) = nullptr;
    /* A colour drag's description, and the colour a dropped description carries (true when it
       names an object whose "color" has values). */
    juce::String (*colourDragDescription)(t_symbol *attribute, const t_jrgba &colour) = nullptr;
    bool (*droppedColour)(const juce::String &description, t_jrgba &colour) = nullptr;
};
void setCellSeams(const CellSeams &seams);
const CellSeams &cellSeams();

/* A custom cell paints through the view's drawing context, made around the table's Graphics
   for the one call (the data view's withViewContext seam). */
void withViewContext(juce::Graphics &g, t_object *view, int width, int height, void (*paint)(void *), void *argument);

/* Fills the data view's cell maker with the kinds below and, when empty, its view-context
   seam (the application's start-up). */
void installDataViewCells();
DataTableComponent *newDataViewCell(DataViewComponent &owner, long kind, long options, t_symbol *symbol);

/* The value of a cell as the client gives it (16 atoms of room). */
struct CellValue {
    t_atom atoms[16]{};
    long count = 0;
};
CellValue readCellValue(DataTableComponent &cell);
/* The cell's column name and row reference, asked of the data view (null when gone). */
t_symbol *columnOf(DataTableComponent &cell);
void *rowOf(DataTableComponent &cell);
/* The owner's standard menu look with the inspector's header colour, shown over the screen
   area with the item (0: none) visible; the view's menu-showing flag is set meanwhile. The
   cell or the owner may be gone when it returns: callers guard both. */
int showCellMenu(DataViewComponent &owner, t_jpopupmenu *menu, juce::Rectangle<int> area, int item);
/* The font height of the standard menu style. */
int cellMenuFontHeight();
/* A colour of the scheme by name, else the fallback. */
t_jrgba schemeColour(const char *name, t_jrgba fallback);

class CheckBoxCustomComponent : public DataTableComponent, private juce::Button::Listener {
public:
    CheckBoxCustomComponent(DataViewComponent &owner, long options, t_symbol *symbol);
    void setState() override;
    bool returnKeyPressed() override;
    void resized() override;
    juce::ToggleButton &getButton() { return button; }

private:
    void buttonClicked(juce::Button *) override;
    void buttonStateChanged(juce::Button *) override;

    juce::ToggleButton button;
    juce::int32 value = 0;
    bool clicked = false;
};

class SliderCustomComponent : public DataTableComponent, private juce::Slider::Listener {
public:
    static constexpr long noTextBox = 1;
    static constexpr long unitRange = 2;

    SliderCustomComponent(DataViewComponent &owner, long options, t_symbol *symbol);
    void setState() override;
    void resized() override;
    juce::Slider &getSlider() { return slider; }

private:
    void sliderValueChanged(juce::Slider *) override;

    juce::Slider slider;
};

class MenuCustomComponent : public DataTableComponent {
public:
    static constexpr long indexValue = 1;
    static constexpr long fontMenu = 2;
    static constexpr long paintedAsText = 4;
    static constexpr long noShowFonts = 16;
    static constexpr long clearItem = 32;
    static constexpr long styleMenu = 64;

    MenuCustomComponent(DataViewComponent &owner, long options, t_symbol *symbol);
    void setState() override;
    bool returnKeyPressed() override;
    void mouseDown(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;

    void popupMenu();
    /* The font items into the menu; answers the index that places the menu over the cell
       (-1 none) and whether the current font is among the recent ones. */
    int populateFontMenu(t_jpopupmenu *menu, t_symbol *current, bool &found);
    juce::int64 getCurrentIndex() const { return current; }

private:
    juce::String shownText();

    juce::int64 current = 0;
    std::vector<t_symbol *> recent;
    std::vector<t_symbol *> favourites;
};

class LabelCustomComponent;

class BoxyTextButton : public juce::TextButton {
public:
    explicit BoxyTextButton(const juce::String &text);
    /* The system font in bold, at 0.6 of the height up to 15. */
    void paintButton(juce::Graphics &g, bool highlighted, bool down) override;
};

class BoxyLabel : public juce::Label, private juce::Timer {
public:
    BoxyLabel(LabelCustomComponent &cell);
    ~BoxyLabel() override;
    void setDragging(bool enabled, bool fractional);
    bool dragEnabled() const { return drag; }
    bool dragsFractions() const { return fractional; }
    /* The increment a drag pressed at x (label coordinates) changes the value by. */
    double determineIncrement(int x);

    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    void inputAttemptWhenModal() override;
    /* Opens the editor only when the label is enabled and the cell editable. */
    void showEditor();
    /* The 200 ms after a press: public so suites count its firings instead of waiting. */
    void timerCallback() override;
    bool isDragging() const { return dragging; }

protected:
    juce::TextEditor *createEditorComponent() override;
    void editorShown(juce::TextEditor *) override;
    void editorAboutToBeHidden(juce::TextEditor *) override;

private:
    void beginDrag(const juce::MouseEvent &e);
    void endDrag();

    LabelCustomComponent &cell;
    bool drag = false;
    bool fractional = false;
    bool dragging = false;
    bool released = true;
    int lastY = 0;
    juce::Point<int> downAt;
    juce::int64 intValue = 0;
    double floatValue = 0.0;
    double increment = 0.01;
    bool cursorHidden = false;
};

class LabelCustomComponent : public DataTableComponent,
                             private juce::Label::Listener,
                             private juce::Button::Listener {
public:
    static constexpr long asSymbol = 1;
    static constexpr long icon = 4;
    static constexpr long button = 8;
    static constexpr long chooseButton = 16;
    static constexpr long viewButton = 32;
    static constexpr long editButton = 64;
    static constexpr long unitDragged = 0x80;
    static constexpr long fractionDrag = 0x100;
    static constexpr long integerDrag = 0x200;
    static constexpr long noDoubleClickEdit = 0x400;
    static constexpr long valueMenu = 0x800;
    static constexpr long filtered = 0x2000;
    static constexpr long asString = 0x4000;
    static constexpr long unitFixed = 0x8000;

    LabelCustomComponent(DataViewComponent &owner, long options, t_symbol *symbol);
    ~LabelCustomComponent() override;
    void setState() override;
    bool returnKeyPressed() override;
    void edit() override;
    bool isEditing() override;
    bool shouldNotPaint() override;
    void notifyDrag() override;
    void resized() override;
    void paint(juce::Graphics &g) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void lookAndFeelChanged() override;

    /* The menu of units or values over the cell. */
    void doMouseDown();
    bool hasUnit() const { return (options & (unitDragged | unitFixed)) != 0; }
    BoxyLabel &getLabel() { return label; }
    BoxyTextButton *getButton() { return textButton.get(); }
    int getButtonWidth() const { return buttonWidth; }
    t_symbol *filterCharacters();
    void labelTextChanged(juce::Label *) override;

private:
    void buttonClicked(juce::Button *) override;
    int unitX() const;

    BoxyLabel label;
    std::unique_ptr<BoxyTextButton> textButton;
    int buttonWidth = 0;
    bool mouseOver = false;
};

class ColorCustomComponent : public DataTableComponent, public juce::DragAndDropTarget {
public:
    ColorCustomComponent(DataViewComponent &owner, long options, t_symbol *symbol);
    ~ColorCustomComponent() override;
    void setState() override;
    bool returnKeyPressed() override;
    void ownerClosing(bool) override;
    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    bool isInterestedInDragSource(const SourceDetails &details) override;
    void itemDragEnter(const SourceDetails &details) override;
    void itemDragExit(const SourceDetails &details) override;
    void itemDropped(const SourceDetails &details) override;

    void popUpColourSelector();
    void handleColorChange(const t_jrgba &colour);
    void handleGradientColorChange(t_fillspec *fill, bool inTransaction);
    bool notifyBegin();
    void notifyEnd();
    void hidePopup();
    /* What the proxy tells the cell. */
    void popupHiding();
    void popupFreed() { popup = nullptr; }

    const t_jrgba &getColour() const { return colour; }
    bool hasFillSpec() const { return fillSpecSet; }
    bool isPopupActive() const { return popupActive; }
    t_object *getProxy() const { return proxy; }

private:
    t_jrgba colour{0, 0, 0, 0};
    bool inChange = false;
    bool popupActive = false;
    bool dragHover = false;
    bool fillSpecSet = false;
    t_fillspec fill{};
    bool dragStarted = false;
    t_object *well = nullptr;
    t_object *popup = nullptr;
    t_object *proxy = nullptr;
};

/* The "colorcomponentproxy" class (made on first use) and its record. */
struct ColorComponentProxy {
    t_object ob;
    ColorCustomComponent *cell;
    double lastHideTime;
    bool inTransaction;
    bool popupGone;
};
t_object *colorcomponentproxy_new(ColorCustomComponent *cell);
void colorcomponentproxy_initclass();

} // namespace zov::toolkit

#endif
