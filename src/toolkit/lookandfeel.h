/* The program's look and feel, on JUCE's old-school look: buttons, scroll bars, the viewport
   corner, popup menus, tooltips, tab bars, table headers, window borders and toolbars drawn the
   program's way, plus the painters its own bars, lists and section headers call directly
   (painters.cpp), so that they look alike everywhere.
   Typefaces come from the font service, so that every JUCE widget (labels, text editors, menus)
   measures and draws through it; "Sans Serif" is JUCE's default sans-serif. The viewports'
   scroll-bar mode comes from the application object's "scrollbarmode" (the "Show Scroll Bars"
   preference): 0 "Dynamically" is overlay mode, 1 "Always" normal mode, 2 "System Default" the
   system's style, which on X is normal mode. Without the application object the preference's
   default, 0, holds. zov::toolkit::start() makes it the default.
   Named colours ("patcher_inactive_tab", "toolbar_background_active") are interface colours read
   at paint time, each with a fallback while the drawing layer has not filled the lookup.
   Popup-menu items are sized by two fields: an item is the font height times the item height
   factor high (rounded) unless the menu gives a standard height, and its text width plus
   twice the item margin wide, or plus twice its height while the margin is 0.
   Menu-bar titles are their text plus a third of the bar's height on each side (the toolkit's
   half would not fit the program's six titles in a patcher window 400 pixels wide). Main
   thread. */
#ifndef ZOV_TOOLKIT_LOOKANDFEEL_H
#define ZOV_TOOLKIT_LOOKANDFEEL_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace zov::toolkit {

/* A tabbed component that lists the tabs that do not fit itself: the tab bar's button for them
   shows this menu instead of the toolkit's, which lists every hidden tab. */
class TabExtrasMenu {
public:
    virtual ~TabExtrasMenu() = default;
    virtual void showExtraItemsMenu(juce::Component &button) = 0;
};

class ZovLookAndFeel : public juce::LookAndFeel_V1 {
public:
    ZovLookAndFeel();

    juce::Typeface::Ptr getTypefaceForFont(const juce::Font &font) override;

    void drawButtonBackground(juce::Graphics &g, juce::Button &button, const juce::Colour &backgroundColour,
                              bool isMouseOver, bool isButtonDown) override;
    juce::Font getTextButtonFont(juce::TextButton &button, int buttonHeight) override;
    void drawButtonText(juce::Graphics &g, juce::TextButton &button, bool isMouseOver, bool isButtonDown) override;

    void drawScrollbarButton(juce::Graphics &g, juce::ScrollBar &bar, int width, int height, int buttonDirection,
                             bool isScrollbarVertical, bool isMouseOver, bool isButtonDown) override;
    void drawScrollbar(juce::Graphics &g, juce::ScrollBar &bar, int x, int y, int width, int height, bool isVertical,
                       int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;
    int getScrollbarButtonSize(juce::ScrollBar &bar) override;
    bool getViewportMouseoverScrollMode() override;
    void drawViewportCorner(juce::Graphics &g, int x, int y, int width, int height) override;

    void drawPopupMenuBackground(juce::Graphics &g, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics &g, const juce::Rectangle<int> &area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String &text,
                           const juce::String &shortcutText, const juce::Drawable *image,
                           const juce::Colour *textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String &text, bool isSeparator, int standardMenuItemHeight,
                                   int &idealWidth, int &idealHeight) override;
    int getMenuBarItemWidth(juce::MenuBarComponent &bar, int itemIndex, const juce::String &itemText) override;
    int getMenuWindowFlags() override;

    juce::Label *createSliderTextBox(juce::Slider &slider) override;

    /* The tip's size: its layout's plus 8 wide and 4 high; getTooltipBounds places that size. */
    void getTooltipSize(const juce::String &text, int &width, int &height);
    juce::Rectangle<int> getTooltipBounds(const juce::String &text, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics &g, const juce::String &text, int width, int height) override;

    void drawResizableWindowBorder(juce::Graphics &g, int width, int height, const juce::BorderSize<int> &border,
                                   juce::ResizableWindow &window) override;

    void createTabButtonShape(juce::TabBarButton &button, juce::Path &path, bool isMouseOver,
                              bool isMouseDown) override;
    void fillTabButtonShape(juce::TabBarButton &button, juce::Graphics &g, const juce::Path &path, bool isMouseOver,
                            bool isMouseDown) override;
    void drawTabButtonText(juce::TabBarButton &button, juce::Graphics &g, bool isMouseOver, bool isMouseDown) override;
    int getTabButtonOverlap(int tabDepth) override;
    int getTabButtonSpaceAroundImage() override;
    int getTabButtonBestWidth(juce::TabBarButton &button, int tabDepth) override;
    void drawTabButton(juce::TabBarButton &button, juce::Graphics &g, bool isMouseOver, bool isMouseDown) override;
    void drawTabAreaBehindFrontButton(juce::TabbedButtonBar &bar, juce::Graphics &g, int width, int height) override;
    juce::Button *createTabBarExtrasButton() override;

    void drawTableHeaderBackground(juce::Graphics &g, juce::TableHeaderComponent &header) override;
    void drawTableHeaderColumn(juce::Graphics &g, juce::TableHeaderComponent &header, const juce::String &name,
                               int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                               int columnFlags) override;

    void paintToolbarBackground(juce::Graphics &g, int width, int height, juce::Toolbar &toolbar) override;
    void paintToolbarButtonBackground(juce::Graphics &g, int width, int height, bool isMouseOver, bool isMouseDown,
                                      juce::ToolbarItemComponent &component) override;

    /* Set around the toolkit's handling of a toolbar's own buttons: its overflow menu then gets
       the bar's grey gradient instead of the rounded translucent background. */
    void setDrawPopupMenuBackgroundIsInToolbar(bool inToolbar) { popupMenuIsInToolbar = inToolbar; }

    /* The painters (painters.cpp). The flags the callers pass that change nothing are kept so
       that every caller states the same things. */
    void paintBarBackground(juce::Graphics &g, int width, int height, bool unusedFlag1, bool unusedFlag2);
    /* The caller sets the row's background colour on the context before calling. */
    void paintRowItem(juce::Graphics &g, int width, int height, bool unusedSelected, bool unusedFlag,
                      const juce::Font &font, const juce::Image &image, const juce::String &name,
                      const juce::String &description);
    void paintSectionHeader(juce::Graphics &g, int width, int height, bool selected, const juce::String &name,
                            bool hasTriangle, bool isOpen, const juce::Font &font, const juce::String &detail,
                            bool bottomLine);
    void fillHeaderBackground(juce::Graphics &g, int width, int height, bool selected, bool bottomLine);
    void drawDisclosureTriangle(juce::Graphics &g, juce::Colour colour, int unusedWidth, int height, bool isOpen,
                                bool unusedFlag);

    /* The two ends of a tab's gradient ("patcher_active_tab" for the front tab, else
       "patcher_inactive_tab"), which the bar background shares. */
    static std::pair<juce::Colour, juce::Colour> tabColours(bool front);

    double itemHeightFactor = 1.5;
    /* The column left of an item's text, for ticks and images; 0 means the item's height. */
    int itemMargin = 0;
    bool popupMenuIsInToolbar = false;
};

/* Adds a closed rectangle to the path whose chosen corners are arcs of the radius (clockwise
   from the top-left) and whose others are square. */
void createRoundedPath(juce::Path &path, float x, float y, float width, float height, float radius, bool topLeft,
                       bool topRight, bool bottomLeft, bool bottomRight);

/* A tooltip's text laid out: the system font at 13, at most 400 wide, left-aligned, with
   balanced line lengths. */
juce::TextLayout zovLookAndFeelLayoutTooltipText(const juce::String &text,
                                                 juce::Colour colour = juce::Colours::black);

} // namespace zov::toolkit

#endif
