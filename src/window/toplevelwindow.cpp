/* The window's native style lives in two places on Linux: the toolkit's peer (created from the
   style flags) and the window manager's properties, which the X layer writes after each
   creation (decorations, utility type, transient owner, title). The modified mark is the title's
   "* " prefix, written only when the dirty state or the title changes. */
#include "window/toplevelwindow.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "toolkit/desktop.h"
#include "time/deferred.h"
#include "window/jwind.h"
#include "window/jwindrecord.h"
#include "window/windowseams.h"

namespace zov::window {

namespace {

std::array<int, kCascadePositions> g_cascade{}; /* main thread */
bool g_zov_inside_titleset = false;
WindowManagerCalls g_calls;

t_object *topLevelApplication() { return static_cast<t_object *>(gensym("zov")->s_thing); }

/* The first toolkit window of the program that is another one's owner for floating panels: the
   active document (non-floating) window. */
unsigned long activeDocumentWindow()
{
    t_object *app = topLevelApplication();
    t_object *w = app ? object_attr_getobj(app, sym("activenonfloatingwindow")) : nullptr;
    ZovTopLevelWindow *t = w && isWindowObject(w) ? topLevelOf(w) : nullptr;
    return t ? t->nativeId() : 0;
}

} // namespace

MenuBarMaker g_menuBarMaker = nullptr;

void setMenuBarMaker(MenuBarMaker maker) { g_menuBarMaker = maker; }

void setWindowManagerCalls(const WindowManagerCalls &calls) { g_calls = calls; }
const WindowManagerCalls &windowManagerCalls() { return g_calls; }
std::array<int, kCascadePositions> cascadeCounters() { return g_cascade; }
bool insideTitleSet() { return g_zov_inside_titleset; }

void ChildComponentBoundsConstrainer::checkBounds(juce::Rectangle<int> &bounds, const juce::Rectangle<int> &previous,
                                                  const juce::Rectangle<int> &, bool top, bool left, bool bottom,
                                                  bool right)
{
    juce::Component *c = child();
    if (!c)
        return;
    const int cx = c->getX(), cy = c->getY(), cw = c->getWidth(), ch = c->getHeight();
    const int minW = getMinimumWidth(), maxW = getMaximumWidth();
    const int minH = getMinimumHeight(), maxH = getMaximumHeight();
    if (left) {
        const int wanted = cx + (bounds.getX() - previous.getX());
        const int fixed = std::clamp(wanted, cx + cw - maxW, std::max(cx + cw - maxW, cx + cw - minW));
        bounds.setLeft(bounds.getX() + (fixed - wanted));
    } else if (right) {
        const int wanted = cw + (bounds.getWidth() - previous.getWidth());
        const int fixed = std::clamp(wanted, minW, std::max(minW, maxW));
        bounds.setWidth(bounds.getWidth() + (fixed - wanted));
    }
    if (top) {
        const int wanted = cy + (bounds.getY() - previous.getY());
        const int fixed = std::clamp(wanted, cy + ch - maxH, std::max(cy + ch - maxH, cy + ch - minH));
        bounds.setTop(bounds.getY() + (fixed - wanted));
    } else if (bottom) {
        bounds.setHeight(std::clamp(bounds.getHeight(), minH, std::max(minH, maxH)));
    }
}

ZovTopLevelWindow::ZovTopLevelWindow(t_object *windowObject, t_object *owner)
    : juce::DocumentWindow("", juce::Colours::white, juce::DocumentWindow::allButtons, false),
      windowObject_(windowObject), owner_(owner)
{
    setWantsKeyboardFocus(false);
    setUsingNativeTitleBar(true);
    setDropShadowEnabled(false);
    setResizable(true, false);
    juce::Component *canvas = nullptr;
    if (owner_)
        object_method(owner_, sym("patchercomponent"), &canvas);
    if (canvas) {
        constrainer_.setChild(canvas);
        setConstrainer(&constrainer_);
    }
    constrainer_.setSizeLimits(50, 50, 32768, 32768);
    setBounds(0, 0, 800, 600);
    takeCascadeSlot();
    updateTitle();
    updateDirty();
    updateBackgroundColor();
    setUpMenuBar();
}

/* Each move or resize of a native window reaches the toolkit as a notice on the root window,
   which it answers with a round trip per open window: a window placed before its native
   window exists costs none. */
void ZovTopLevelWindow::createNativeWindow()
{
    addToDesktop(getDesktopWindowStyleFlags());
    applyWindowManagerHints();
    writeTitle();
}

ZovTopLevelWindow::~ZovTopLevelWindow()
{
    menuBarModel_ = nullptr;
    setMenuBar(nullptr);
    cancelPendingUpdate();
    makeInvisible(0);
    if (reallyFullScreen_ && juce::Desktop::getInstance().getKioskModeComponent() == this)
        juce::Desktop::getInstance().setKioskModeComponent(nullptr, false);
    setConstrainer(nullptr);
    constrainer_.setChild(nullptr);
    removeFromDesktop();
}

unsigned long ZovTopLevelWindow::nativeId() const
{
    juce::ComponentPeer *peer = getPeer();
    return peer ? reinterpret_cast<unsigned long>(peer->getNativeHandle()) : 0;
}

juce::BorderSize<int> ZovTopLevelWindow::frameBorder() const
{
    if (juce::ComponentPeer *peer = getPeer()) {
        if (g_calls.frameExtents) {
            const std::array<int, 4> e = g_calls.frameExtents(nativeId());
            return {e[2], e[0], e[3], e[1]};
        }
        if (auto border = peer->getFrameSizeIfPresent())
            return *border;
    }
    return {};
}

juce::Rectangle<int> ZovTopLevelWindow::workAreaAt(juce::Point<int> p)
{
    int area[4] = {0, 0, 0, 0};
    if (g_calls.workArea && g_calls.workArea(area) && area[2] > 0 && area[3] > 0)
        return {area[0], area[1], area[2], area[3]};
    const juce::Displays &displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display *d = displays.getDisplayForPoint(p);
    if (!d)
        d = displays.getPrimaryDisplay();
    return d ? d->userArea : juce::Rectangle<int>(0, 0, 1024, 768);
}

void ZovTopLevelWindow::takeCascadeSlot()
{
    int k = 0;
    int least = 255;
    for (int i = 0; i < kCascadePositions; ++i) {
        if (g_cascade[static_cast<std::size_t>(i)] < least) {
            least = g_cascade[static_cast<std::size_t>(i)];
            k = i;
        }
    }
    const juce::Rectangle<int> area = workAreaAt({0, 0});
    const juce::BorderSize<int> border = frameBorder();
    setTopLeftPosition(area.getX() + 25 * (k + 1) + border.getLeft(), area.getY() + 25 * (k + 1) + border.getTop());
    ++g_cascade[static_cast<std::size_t>(k)];
    cascadeSlot_ = k;
    cascadeAt_ = reportedBounds().getPosition();
}

/* Where the cascade put it, as the toolkit placed it or as a manager does, by its frame. */
bool ZovTopLevelWindow::onCascadePosition() const
{
    if (cascadeSlot_ == kNoCascadeSlot)
        return false;
    const juce::Point<int> at = reportedBounds().getPosition();
    const juce::BorderSize<int> frame = frameBorder();
    return at == cascadeAt_ || at - juce::Point<int>(frame.getLeft(), frame.getTop()) == cascadeAt_;
}

void ZovTopLevelWindow::releaseCascadeSlot()
{
    if (cascadeSlot_ == kNoCascadeSlot)
        return;
    int &counter = g_cascade[static_cast<std::size_t>(cascadeSlot_)];
    if (counter > 0)
        --counter;
    cascadeSlot_ = kNoCascadeSlot;
}

void ZovTopLevelWindow::makeVisible()
{
    if (!owner_)
        return;
    const juce::Rectangle<int> bounds = getBounds();
    juce::Component *content = nullptr;
    object_method(owner_, sym("getcomponent"), &content);
    setContentNonOwned(content, false);
    setBounds(bounds);
    {
        const juce::ScopedValueSetter<bool> ours(raising_, true);
        setVisible(true);
        toFront(true);
    }
    setAlwaysOnTop(isAlwaysOnTop());
    applyWindowManagerHints();
    writeTitle();
}

void checkLastWindowLater() { checkLastWindow(); }

void ZovTopLevelWindow::makeInvisible(long)
{
    const bool wasVisible = isVisible();
    setVisible(false);
    if (wasVisible)
        defer_low(nullptr, asMethod(&checkLastWindowLater), nullptr, 0, nullptr);
    jwind_checkactive(windowObject_);
    clearContentComponent();
    releaseCascadeSlot();
}

void ZovTopLevelWindow::updateComponent()
{
    if (!owner_)
        return;
    juce::Component *content = nullptr;
    object_method(owner_, sym("getcomponent"), &content);
    setContentNonOwned(content, false);
    resized();
}

void ZovTopLevelWindow::updateDirty()
{
    const bool now = owner_ && object_attr_getchar(owner_, sym("dirty")) != 0;
    if (now == dirty_)
        return;
    dirty_ = now;
    writeTitle();
}

void ZovTopLevelWindow::updateTitle()
{
    t_symbol *title = owner_ ? object_attr_getsym(owner_, sym("title")) : nullptr;
    setName(juce::String::fromUTF8(title ? title->s_name : ""));
    writeTitle();
}

/* The component name stays the title; the manager's title carries the modified mark. */
void ZovTopLevelWindow::writeTitle()
{
    const std::string text = (dirty_ ? "* " : "") + getName().toStdString();
    if (titleWritten_ && text == writtenTitle_)
        return;
    const unsigned long id = nativeId();
    if (!id || !g_calls.setTitle)
        return;
    awaitToolkitWrites();
    g_calls.setTitle(id, text);
    ++titleWrites_;
    writtenTitle_ = text;
    titleWritten_ = true;
}

/* The toolkit writes some of the same properties (the plain name, and the frame and type of a
   new native window) through a display connection of its own that sends them later than ours.
   A query on that connection is a round trip: it returns once the server has handled every
   earlier write of the toolkit's, so what is written after it stays. The round trip also reads
   the events waiting on that connection off its socket, where the toolkit, which reads only
   when the socket has data, would leave them (a new window's map and placement among them)
   until some later event: a wake-up message after it makes the toolkit handle them now. */
void ZovTopLevelWindow::awaitToolkitWrites()
{
    juce::ComponentPeer *peer = getPeer();
    if (!peer)
        return;
    peer->isMinimised();
    if (g_calls.wake)
        g_calls.wake(nativeId());
}

/* Each property is written only when it differs from what the native window has: a new native
   window starts as the toolkit makes it (a normal, fully decorated window, no owner; one
   without the native title bar gets a type of the toolkit's own, see recreateNativeWindow). */
void ZovTopLevelWindow::applyWindowManagerHints()
{
    const unsigned long id = nativeId();
    if (!id)
        return;
    awaitToolkitWrites();
    unsigned d = 0;
    if (!noTitle && !reallyFullScreen_) {
        d = 1u | (closeButton ? 2u : 0u) | (minimiseButton ? 4u : 0u) | (zoomButton ? 8u : 0u);
        if (isResizable())
            d |= 16u;
    }
    if (g_calls.setDecorations && d != hints_.decorations && g_calls.setDecorations(id, d))
        hints_.decorations = d;
    const bool utility = floating || headsUp;
    if (g_calls.setUtility && (utility != hints_.utility || !hints_.typeKnown) && g_calls.setUtility(id, utility)) {
        hints_.utility = utility;
        hints_.typeKnown = true;
    }
    unsigned long owner = utility ? activeDocumentWindow() : 0;
    if (owner == id)
        owner = 0;
    if (g_calls.setTransientFor && owner != hints_.transientFor && g_calls.setTransientFor(id, owner))
        hints_.transientFor = owner;
}

void ZovTopLevelWindow::setName(const juce::String &name)
{
    const bool was = g_zov_inside_titleset;
    g_zov_inside_titleset = true;
    const bool changed = name != getName();
    juce::DocumentWindow::setName(name);
    g_zov_inside_titleset = was;
    // The toolkit's peer writes the plain name over the manager's title.
    if (changed)
        titleWritten_ = false;
    writeTitle();
}

void ZovTopLevelWindow::setReallyFullScreen(bool on)
{
    if (on == reallyFullScreen_)
        return;
    const bool titled = !noTitle;
    reallyFullScreen_ = on;
    if (titled && on)
        recreateNativeWindow();
    juce::Desktop::getInstance().setKioskModeComponent(on ? this : nullptr, false);
    if (titled && !on)
        recreateNativeWindow();
}

juce::Colour ZovTopLevelWindow::getOwnerBackgroundColor() const
{
    t_object *target = windowObject_ ? object_attr_getobj(windowObject_, sym("commandtarget")) : nullptr;
    double c[4] = {1, 1, 1, 1};
    if (!target || object_attr_getdouble_array(target, sym("bgcolor"), 4, c) != 4)
        return juce::Colours::white;
    auto unit = [](double v) { return std::isfinite(v) ? static_cast<float>(std::clamp(v, 0.0, 1.0)) : 1.0f; };
    return juce::Colour::fromFloatRGBA(unit(c[0]), unit(c[1]), unit(c[2]), unit(c[3]));
}

void ZovTopLevelWindow::updateBackgroundColor()
{
    juce::Colour colour = getOwnerBackgroundColor();
    if (!noTitle && !reallyFullScreen_)
        colour = colour.withAlpha(1.0f);
    // A change of opacity rebuilds the peer, which must not happen inside full screen; off the
    // desktop (during a rebuild) there is no full screen to leave.
    if (reallyFullScreen_ && juce::Desktop::getInstance().getKioskModeComponent() == this &&
        colour.getAlpha() != getBackgroundColour().getAlpha()) {
        juce::Desktop::getInstance().setKioskModeComponent(nullptr, false);
        setBackgroundColour(colour);
        juce::Desktop::getInstance().setKioskModeComponent(this, false);
    } else {
        setBackgroundColour(colour);
    }
}

void ZovTopLevelWindow::paint(juce::Graphics &g)
{
    juce::Colour colour = getOwnerBackgroundColor();
    const bool translucent = noTitle || reallyFullScreen_;
    if (!translucent)
        colour = colour.withAlpha(1.0f);
    else if (colour.getAlpha() != getBackgroundColour().getAlpha())
        triggerAsyncUpdate();
    g.fillAll(colour);
}

void ZovTopLevelWindow::resized()
{
    juce::DocumentWindow::resized();
    const int bar = menuBarHeight();
    if (juce::Component *content = getContentComponent())
        content->setBounds(0, bar, std::max(0, getWidth()), std::max(0, getHeight() - bar));
}

void ZovTopLevelWindow::moved()
{
    juce::DocumentWindow::moved();
    // The manager moves every new window when it maps it: only moves after that, or the
    // program's own moves of a window not shown yet, take it off its cascade position. A
    // loaded manager may show the window somewhere of its own choosing first and only then
    // move it to the place asked for: a move onto the cascade position keeps it.
    if (restoringBounds_)
        return;
    if ((placementSettled_ || !isVisible()) && !onCascadePosition())
        releaseCascadeSlot();
    else
        settleIfPlaced();
}

void ZovTopLevelWindow::raise()
{
    const juce::ScopedValueSetter<bool> ours(raising_, true);
    toFront(true);
}

/* The first placement has settled once the window is viewable (a window manager maps it only
   after placing it) and the toolkit holds the position the server shows now: then no move of
   the placing is still waiting to be handled. Checked when the toolkit reports a move or a
   bring-to-front (the map notification comes as one) that is not our own raise. */
void ZovTopLevelWindow::settleIfPlaced()
{
    if (placementSettled_ || raising_ || !isVisible() || !nativeId() || !g_calls.shownAt)
        return;
    juce::Point<int> at;
    if (!g_calls.shownAt(nativeId(), at.x, at.y))
        return;
    if (juce::Desktop::getInstance().getDisplays().physicalToLogical(at) != getScreenPosition())
        return;
    placementSettled_ = true;
    // The window goes where the program last put it (the toolkit allows for the frame, known
    // now, when it moves it).
    if (unplacedBounds_) {
        const juce::ScopedValueSetter<bool> same(restoringBounds_, true);
        setBounds(*unplacedBounds_);
        unplacedBounds_.reset();
    }
    /* The frame counted as none then: a window let stand one frame border off the edge. */
    if (std::exchange(offDisplayCheckPending_, false))
        moveIfOffDisplay();
}

/* Until the manager has placed a shown window, the toolkit does not know its frame and moves it
   by the client's origin, which the manager takes for its frame's: the window would land a
   frame's width and title's height away from where it was put, by as much as the manager was
   late. So the bounds are put again once it is placed (a new window, or one rebuilt, which a
   manager places as a new one). */
void ZovTopLevelWindow::place(juce::Rectangle<int> bounds)
{
    setBounds(bounds);
    if (isVisible() && !placementSettled_ && nativeId() && g_calls.shownAt)
        unplacedBounds_ = bounds;
}

void ZovTopLevelWindow::broughtToFront()
{
    juce::DocumentWindow::broughtToFront();
    settleIfPlaced();
    t_object *app = topLevelApplication();
    if (!isActiveWindow()) {
        zov::toolkit::Desktop::notifyBeginEventContext(zov::toolkit::EventContextListener::windowContext,
                                                       windowObject_);
        activeWindowStatusChanged();
        zov::toolkit::Desktop::notifyEndEventContext();
    } else if (app && object_attr_getobj(app, sym("activewindow")) != windowObject_) {
        activeWindowStatusChanged();
    }
}

void ZovTopLevelWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();
    // While its window object is freed the window hides, and must not be published again.
    if (!isWindowObject(windowObject_))
        return;
    t_object *target = windowObject_ ? object_attr_getobj(windowObject_, sym("commandtarget")) : nullptr;
    t_object *app = topLevelApplication();
    if (isActiveWindow() || (isVisible() && app && object_attr_getobj(app, sym("activewindow")) != windowObject_ &&
                             juce::TopLevelWindow::getActiveTopLevelWindow() == this)) {
        object_attr_setchar(windowObject_, sym("active"), 1);
        if (app)
            object_attr_setobj(app, sym("activewindow"), windowObject_);
        if (target)
            object_method(target, sym("activate"), reinterpret_cast<void *>(static_cast<t_atom_long>(-1)));
        if (app && !floating)
            object_attr_setobj(app, sym("activenonfloatingwindow"), windowObject_);
    } else if (object_attr_getchar(windowObject_, sym("active"))) {
        // Only a window that was active is told it is not (the toolkit also calls this when it
        // makes or hides a window that never was).
        object_attr_setchar(windowObject_, sym("active"), 0);
        if (target)
            object_method(target, sym("activate"), reinterpret_cast<void *>(static_cast<t_atom_long>(0)));
    }
    repaint();
}

int ZovTopLevelWindow::getDesktopWindowStyleFlags() const
{
    int flags = juce::DocumentWindow::getDesktopWindowStyleFlags();
    if (floating)
        flags |= kStyleFloating;
    if (noTitle)
        flags |= kStyleNoTitle;
    if (headsUp)
        flags |= kStyleHeadsUp;
    return flags;
}

void ZovTopLevelWindow::closeButtonPressed()
{
    // The close may free this window through its window object: nothing is touched after it.
    jwind_close(windowObject_);
}

void ZovTopLevelWindow::maximiseButtonPressed() { setZoomed(!isZoomed()); }

void ZovTopLevelWindow::setZoomed(bool on)
{
    const unsigned long id = nativeId();
    if (id && g_calls.setMaximised && g_calls.setMaximised(id, on))
        return;
    if (on == unzoomedBounds_.has_value())
        return;
    // The toolkit only asks a manager to maximise a window with a native title bar.
    if (on) {
        const juce::Rectangle<int> bounds = getBounds();
        setBounds(workAreaAt(bounds.getCentre()));
        unzoomedBounds_ = bounds;
    } else {
        const juce::Rectangle<int> bounds = *unzoomedBounds_;
        unzoomedBounds_.reset();
        setBounds(bounds);
    }
}

bool ZovTopLevelWindow::isZoomed() const
{
    const unsigned long id = nativeId();
    return unzoomedBounds_.has_value() || (id && g_calls.isMaximised && g_calls.isMaximised(id));
}

void ZovTopLevelWindow::endBatch()
{
    batch_ = false;
    if (recreatePending_) {
        recreatePending_ = false;
        recreateNativeWindow();
    }
}

void ZovTopLevelWindow::recreateNativeWindow()
{
    if (!isOnDesktop())
        return;
    if (batch_) {
        recreatePending_ = true;
        return;
    }
    ++recreations_;
    // Leaving full screen first puts back the windowed bounds, which the new window keeps
    // (and full screen remembers again when it is entered at the end).
    auto &desktop = juce::Desktop::getInstance();
    if (desktop.getKioskModeComponent() == this)
        desktop.setKioskModeComponent(nullptr, false);
    const juce::Rectangle<int> bounds = getBounds();
    const bool wasVisible = isVisible();
    if (owner_)
        object_method(owner_, sym("recreate_invis"));
    setVisible(false);
    removeFromDesktop();
    hints_ = {};
    placementSettled_ = false; // the manager places the new native window again
    unplacedBounds_.reset();
    updateBackgroundColor();
    const bool native = !noTitle && !reallyFullScreen_;
    int buttons = 0;
    if (native) {
        if (closeButton)
            buttons |= juce::DocumentWindow::closeButton;
        if (zoomButton)
            buttons |= juce::DocumentWindow::maximiseButton;
        if (minimiseButton)
            buttons |= juce::DocumentWindow::minimiseButton;
    }
    setTitleBarButtonsRequired(buttons, false);
    setUsingNativeTitleBar(native);
    if (!native) {
        setTitleBarHeight(0);
        // Undecorated, the toolkit types the window as an override of a desktop's own, not as
        // a normal window.
        hints_.typeKnown = false;
    }
    addToDesktop(getDesktopWindowStyleFlags());
    // The manager reads the frame and type when it maps the window.
    applyWindowManagerHints();
    setVisible(wasVisible);
    titleWritten_ = false; // a new native window has no title of ours yet
    writeTitle();
    if (owner_)
        object_method(owner_, sym("recreate_vis"));
    {
        const juce::ScopedValueSetter<bool> same(restoringBounds_, true);
        setBounds(bounds.expanded(1));
        setBounds(bounds);
    }
    if (wasVisible && !reallyFullScreen_)
        unplacedBounds_ = bounds;
    if (reallyFullScreen_)
        desktop.setKioskModeComponent(this, false);
    setUpMenuBar();
}

int ZovTopLevelWindow::menuBarHeight() const
{
    juce::Component *bar = getMenuBarComponent();
    return bar ? bar->getHeight() : 0;
}

void ZovTopLevelWindow::setUpMenuBar()
{
    juce::MenuBarModel *model = g_menuBarMaker && !floating && !noTitle && !headsUp ? g_menuBarMaker(*this) : nullptr;
    if (model == menuBarModel_)
        return;
    const juce::Rectangle<int> reported = reportedBounds();
    menuBarModel_ = model;
    setMenuBar(model);
    {
        // Our own change of the outer bounds: neither a placement settling nor a move by the user.
        const juce::ScopedValueSetter<bool> same(restoringBounds_, true);
        setReportedBounds(reported);
    }
}

void ZovTopLevelWindow::moveIfOffDisplay()
{
    if (!getPeer())
        return;
    if (isVisible() && !placementSettled_ && nativeId() && g_calls.shownAt)
        offDisplayCheckPending_ = true;
    juce::RectangleList<int> areas;
    std::vector<juce::Rectangle<int>> displays;
    for (const juce::Displays::Display &d : juce::Desktop::getInstance().getDisplays().displays) {
        areas.add(d.userArea);
        displays.push_back(d.userArea);
    }
    if (displays.empty())
        return;
    juce::BorderSize<int> border = frameBorder();
    if (!noTitle && border.getTop() == 0)
        border.setTop(20);
    const juce::Rectangle<int> strip(getX() - border.getLeft(), getY() - border.getTop(),
                                     getWidth() + border.getLeftAndRight(), border.getTop());
    if (areas.containsRectangle(strip))
        return;
    long best = 1000000;
    juce::Rectangle<int> display = displays.front();
    for (const juce::Rectangle<int> &d : displays) {
        const long distance = static_cast<long>(d.getTopLeft().getDistanceFrom(strip.getTopLeft()));
        if (distance < best) {
            best = distance;
            display = d;
        }
    }
    int dx = 0, dy = 0;
    if (display.getX() > strip.getX())
        dx = display.getX() - strip.getX();
    else if (strip.getRight() > display.getRight())
        dx = display.getRight() - strip.getRight();
    if (display.getY() > strip.getY())
        dy = display.getY() - strip.getY();
    else if (strip.getBottom() > display.getBottom())
        dy = (display.getBottom() - strip.getBottom()) - getHeight() / 2;
    place(getBounds().translated(dx, dy));
}

bool ZovTopLevelWindow::keyPressed(const juce::KeyPress &key)
{
    return runKeyEquivalent(windowObject_, key) || juce::DocumentWindow::keyPressed(key);
}

} // namespace zov::window
