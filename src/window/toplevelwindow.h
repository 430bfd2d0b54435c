/* ZovTopLevelWindow: the toolkit document window a window object owns. It shows the component
   its owner hands it without owning it, keeps the title and modified mark in step with the
   owner, places new windows on a cascade of six positions, moves windows back onto a display
   and rebuilds the native window when its style changes. It is the drag container of what it
   shows, so that a row or an icon dragged out of one window's lists can be let go over another
   window. ChildComponentBoundsConstrainer limits the canvas inside while the user drags the
   window's edges. */
#ifndef ZOV_WINDOW_TOPLEVELWINDOW_H
#define ZOV_WINDOW_TOPLEVELWINDOW_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

#include "kernel/types.h"

namespace zov::window {

/* Style bits of our own beside the toolkit's. JUCE already uses 0x800 (synchronous rendering,
   ignored on Linux) and 1 << 30 (semi-transparency): the window's booleans are the truth, these
   only answer the attribute getters. */
constexpr int kStyleResizable = 0x10;
constexpr int kStyleMinimise = 0x20;
constexpr int kStyleMaximise = 0x40;
constexpr int kStyleClose = 0x80;
constexpr int kStyleFloating = 0x800;
constexpr int kStyleNoTitle = 0x1000;
constexpr int kStyleHeadsUp = 0x2000;

constexpr int kNoCascadeSlot = 127;
constexpr int kCascadePositions = 6;

class ChildComponentBoundsConstrainer : public juce::ComponentBoundsConstrainer {
public:
    void setChild(juce::Component *child) { child_ = child; }
    juce::Component *child() const { return child_.getComponent(); }
    void checkBounds(juce::Rectangle<int> &bounds, const juce::Rectangle<int> &previous,
                     const juce::Rectangle<int> &limits, bool top, bool left, bool bottom, bool right) override;

private:
    juce::Component::SafePointer<juce::Component> child_;
};

/* What the window asks of the window manager; the X layer fills it (tests count its calls). */
struct WindowManagerCalls {
    bool (*setTitle)(unsigned long window, const std::string &utf8) = nullptr;
    bool (*setDecorations)(unsigned long window, unsigned decorations) = nullptr;
    bool (*setUtility)(unsigned long window, bool utility) = nullptr;
    bool (*setTransientFor)(unsigned long window, unsigned long owner) = nullptr;
    /* left, right, top, bottom; zeros until the manager publishes them */
    std::array<int, 4> (*frameExtents)(unsigned long window) = nullptr;
    /* x, y, width, height of the work area; false when none is published */
    bool (*workArea)(int area[4]) = nullptr;
    std::vector<unsigned long> (*stackingOrder)() = nullptr;
    bool (*restackBelow)(unsigned long window, unsigned long sibling) = nullptr;
    bool (*wake)(unsigned long window) = nullptr;
    bool (*setMaximised)(unsigned long window, bool on) = nullptr;
    bool (*isMaximised)(unsigned long window) = nullptr;
    bool (*activate)(unsigned long window) = nullptr;
    /* Whether the window is viewable, and where its origin is on the screen (physical pixels). */
    bool (*shownAt)(unsigned long window, int &x, int &y) = nullptr;
};
void setWindowManagerCalls(const WindowManagerCalls &calls);
const WindowManagerCalls &windowManagerCalls();

class ZovTopLevelWindow;

/* The menu bar a window with a title bar carries: the layer above hands each window the model
   its bar shows (null for none); the window does not own it. Until one is installed, windows
   have no bar. */
using MenuBarMaker = juce::MenuBarModel *(*)(ZovTopLevelWindow &window);
void setMenuBarMaker(MenuBarMaker maker);

class ZovTopLevelWindow : public juce::DocumentWindow, public juce::DragAndDropContainer, private juce::AsyncUpdater {
public:
    /* Placed on the cascade, without a native window until createNativeWindow. */
    ZovTopLevelWindow(t_object *windowObject, t_object *owner);
    ~ZovTopLevelWindow() override;
    /* Makes the native window at the bounds given so far, with the manager's hints and title. */
    void createNativeWindow();

    t_object *windowObject() const { return windowObject_; }
    t_object *owner() const { return owner_; }

    void makeVisible();
    void makeInvisible(long flag);
    void updateComponent();
    void updateDirty();
    void updateTitle();
    void setReallyFullScreen(bool on);
    /* Gives the window the bar the maker hands it, or takes it away (floating, heads-up and
       title-less windows have none). The bar sits above the rectangle the window reports, which
       stays where it was. */
    void setUpMenuBar();
    /* The height of the bar above the reported rectangle (0 without a bar). */
    int menuBarHeight() const;
    /* The rectangle the window reports and saves (its bounds below the bar), and setting it. */
    juce::Rectangle<int> reportedBounds() const { return getBounds().withTrimmedTop(menuBarHeight()); }
    void setReportedBounds(juce::Rectangle<int> r)
    {
        const int bar = menuBarHeight();
        place({r.getX(), r.getY() - bar, r.getWidth(), r.getHeight() + bar});
    }
    /* Zoom is the window manager's maximised state; with nobody to ask, the window fills the
       work area itself and goes back to its bounds. */
    void setZoomed(bool on);
    bool isZoomed() const;
    void moveIfOffDisplay();
    void updateBackgroundColor();
    juce::Colour getOwnerBackgroundColor() const;
    /* Rebuilds the native window with the current style (held back during a batch). */
    void recreateNativeWindow();
    /* Brackets flag changes so that the native window is rebuilt at most once. */
    void beginBatch() { batch_ = true; }
    void endBatch();

    bool floating = false, noTitle = false, headsUp = false;
    bool zoomButton = true, closeButton = true, minimiseButton = true;
    bool reallyFullScreen() const { return reallyFullScreen_; }
    bool dirty() const { return dirty_; }
    int cascadeSlot() const { return cascadeSlot_; }
    int styleFlags() const { return getDesktopWindowStyleFlags(); }
    bool hasChildConstrainer() { return getConstrainer() == &constrainer_; }
    ChildComponentBoundsConstrainer &childConstrainer() { return constrainer_; }
    /* Counts kept for tests and benchmarks: native rebuilds, and title writes to the manager. */
    int recreations() const { return recreations_; }
    int titleWrites() const { return titleWrites_; }
    /* The native window's id for the X layer (0 without a peer). */
    unsigned long nativeId() const;
    /* The frame border (left, right, top, bottom) as the window manager publishes it. */
    juce::BorderSize<int> frameBorder() const;
    /* Whether the window manager's first placement of the native window is over: from then on
       a move frees the cascade slot. */
    bool placementSettled() const { return placementSettled_; }
    /* Brings the window to the front with the focus (our own raise, not the native window's
       first mapping). */
    void raise();
    /* The work area of the display holding the point, or of the main display. */
    static juce::Rectangle<int> workAreaAt(juce::Point<int> p);

    void setName(const juce::String &name) override;
    void paint(juce::Graphics &g) override;
    void focusGained(FocusChangeType) override {}
    void focusLost(FocusChangeType) override {}
    void resized() override;
    void moved() override;
    void broughtToFront() override;
    void activeWindowStatusChanged() override;
    int getDesktopWindowStyleFlags() const override;
    juce::BorderSize<int> getBorderThickness() override { return {}; }
    void closeButtonPressed() override;
    bool keyPressed(const juce::KeyPress &key) override;
    void maximiseButtonPressed() override;

private:
    void handleAsyncUpdate() override { updateBackgroundColor(); }
    void settleIfPlaced();
    void place(juce::Rectangle<int> bounds);
    void takeCascadeSlot();
    void releaseCascadeSlot();
    bool onCascadePosition() const;
    void applyWindowManagerHints();
    void writeTitle();
    void awaitToolkitWrites();

    t_object *windowObject_;
    t_object *owner_;
    ChildComponentBoundsConstrainer constrainer_;
    int cascadeSlot_ = kNoCascadeSlot;
    juce::Point<int> cascadeAt_; /* where the cascade position put the window (below any bar) */
    bool dirty_ = false;
    bool reallyFullScreen_ = false;
    bool batch_ = false;
    bool recreatePending_ = false;
    bool placementSettled_ = false;
    bool raising_ = false;         /* inside our own toFront: a bring-to-front that is not the mapping */
    bool restoringBounds_ = false; /* a rebuild puts the same bounds back: not a move off the cascade */
    std::optional<juce::Rectangle<int>> unzoomedBounds_; /* zoomed without a manager: the bounds to go back to */
    /* Bounds given to a shown window before the manager placed it, put back once it has. */
    std::optional<juce::Rectangle<int>> unplacedBounds_;
    /* A move back onto the display made before the manager placed the window, with its frame not
       yet known: made again once it is. */
    bool offDisplayCheckPending_ = false;
    int recreations_ = 0;
    int titleWrites_ = 0;
    juce::MenuBarModel *menuBarModel_ = nullptr; /* the bar's, not owned */
    std::string writtenTitle_;
    bool titleWritten_ = false;
    /* What the window manager's properties hold now; a new native window's defaults. */
    struct Hints {
        unsigned decorations = 31;
        bool utility = false;
        unsigned long transientFor = 0;
        bool typeKnown = true; /* false: the type is written whatever `utility` says */
    } hints_;
};

/* The six cascade counters, for tests: how many windows hold each position. */
std::array<int, kCascadePositions> cascadeCounters();

/* The program-wide flag raised while a window sets its name. */
bool insideTitleSet();

} // namespace zov::window

#endif
