/*
 * Arranges the inside of a patcher window and resizes the window itself when a toolbar, the drawer
 * or the toolbar mode changes. Such a change first ends a running animation, records what is
 * changing in subject_ or modeChange_, then calls updateWindowBounds(), which hands the target
 * bounds to the desktop animator. Each animation step that resizes the frame comes back through
 * resized() to layout(), which keeps the canvas width while animating_ is set. When the animator
 * has finished, changeListenerCallback() clears that state and lays out once more, now fitting the
 * canvas to the frame.
 */
#include "window/patcherframe.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/errorrecords.h"
#include "patcher/patcher.h"
#include "patcher/patchertabs.h"
#include "patcher/patcherwindows.h"
#include "toolkit/fontresolve.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/patcherviewport.h"
#include "window/patchertabbed.h"
#include "window/toplevelwindow.h"

namespace zov::window {

namespace {

// Read once by each frame's constructor, so a maker set later does not reach frames that already
// exist. While it is null, findBar_ stays empty and setFindVisible() returns at once.
FindBarMaker g_findBarMaker = nullptr;

constexpr int kWindowAnimationMs = 200;
constexpr int kFindSlideMs = 150;
constexpr int kMessageSlideMs = 250;

// A null view gives a null patcher, so callers can test one pointer for both cases.
t_jpatcher *patcherOfView(t_object *view)
{
    return reinterpret_cast<t_jpatcher *>(view ? patcherview_get_patcher(view) : nullptr);
}

/* Record texts come from any object: made valid UTF-8 (and cut at a NUL) before the toolkit
   sees them. */
juce::String recordText(const char *s)
{
    if (!s)
        return {};
    return juce::String::fromUTF8(zov::toolkit::validUtf8(std::string(s)).c_str());
}

// The canvas comes back through the message's out argument. It stays null for a null view and for
// a view that writes nothing there, so callers must test the result.
juce::Component *viewCanvas(t_object *view)
{
    juce::Component *c = nullptr;
    if (view)
        object_method(view, zov::sym("patchercomponent"), &c);
    return c;
}

zov::view::ViewFrame *makeFrameForView(t_object *view) { return new PatcherFrameComponent(view); }

} // namespace

void setFindBarMaker(FindBarMaker maker) { g_findBarMaker = maker; }

// Two states count as full: the flag kept by our own window class, which is asked first, and
// JUCE's kiosk mode, which can hold a top-level component of another class.
bool nativeWindowIsFullScreen(juce::Component &topLevel)
{
    if (auto *w = dynamic_cast<ZovTopLevelWindow *>(&topLevel); w && w->reallyFullScreen())
        return true;
    return juce::Desktop::getInstance().getKioskModeComponent() == &topLevel;
}

void installFrames() { zov::view::setFrameMaker(&makeFrameForView); }

// The toolbars must exist before the containers, which take references to them. The containers
// form a chain: containers_[0] hangs under the top toolbar, containers_[1] under containers_[0]
// and containers_[2] under containers_[1], so each has to be made before the next.
PatcherFrameComponent::PatcherFrameComponent(t_object *owner) : owner_(owner)
{
    setWantsKeyboardFocus(false);
    // Parent of the canvas or tabs, the toolbars and the bar containers. The drawer, the divider
    // and the click screen are children of the frame itself, so layout() can shift this container
    // during an animation without moving them.
    focus_ = std::make_unique<PatcherFrameComponentFocusContainer>(*this);
    addAndMakeVisible(*focus_);
    canvas_ = viewCanvas(owner_);
    if (canvas_)
        focus_->addAndMakeVisible(canvas_.getComponent());
    // Runs before the toolbars exist. That works because animate is false and animating_ still has
    // its initial false, so neither updateWindowBounds() nor layout() is reached from here.
    setToolbarMode(owner_ && object_attr_getchar(owner_, zov::sym("toolbarvisible")) ? 2 : 0, false);
    for (int i = 0; i < 4; ++i)
        toolbars_[static_cast<size_t>(i)] = std::make_unique<PatcherToolbarComponent>(*this, i);
    favoriteSave_ = std::make_unique<FavoriteSaveComponent>(
        *this, [this](t_symbol *command) { return getToolbarItemForCommand(command); });
    auto &left = *toolbars_[PatcherToolbarComponent::left], &right = *toolbars_[PatcherToolbarComponent::right];
    containers_[0] = std::make_unique<PatcherFrameBarContainerComponent>(
        left, *toolbars_[PatcherToolbarComponent::top], right, nullptr);
    // The frame owns what the maker returns. The bar is not put into containers_[1] until the
    // first setFindVisible().
    if (g_findBarMaker)
        findBar_.reset(g_findBarMaker(owner_));
    containers_[1] = std::make_unique<PatcherFrameBarContainerComponent>(left, *containers_[0], right, nullptr);
    messageBar_ = std::make_unique<MessageBarComponent>();
    messageBar_->addListener(this);
    containers_[2] = std::make_unique<PatcherFrameBarContainerComponent>(left, *containers_[1], right,
                                                                        messageBar_.get());
    // Added back to front: canvas, left, right, message bar, find bar, format palette, top, bottom.
    for (int position : {PatcherToolbarComponent::left, PatcherToolbarComponent::right})
        focus_->addChildComponent(*toolbars_[static_cast<size_t>(position)]);
    // A child added later is drawn in front, so counting down puts an upper bar over the one below
    // it.
    for (int i = 2; i >= 0; --i)
        focus_->addAndMakeVisible(*containers_[static_cast<size_t>(i)]);
    for (int position : {PatcherToolbarComponent::top, PatcherToolbarComponent::bottom})
        focus_->addChildComponent(*toolbars_[static_cast<size_t>(position)]);
    // A toolbar without items is hidden, and a hidden toolbar counts as zero thickness in the
    // layout.
    for (auto &t : toolbars_)
        t->setVisible(t->numItems() > 0);
    // The canvas belongs to its view and may be deleted before the frame. The SafePointer then
    // reads as null, so later uses have to test it.
    if (canvas_)
        canvas_->addComponentListener(this);
    juce::Desktop::getInstance().getAnimator().addChangeListener(this);
}

// Callbacks are cut off first, then components owned elsewhere are detached, and the owned parts
// go last. A part that refers to another is destroyed before it: the containers before the bars,
// and focus_ after its children.
PatcherFrameComponent::~PatcherFrameComponent()
{
    // An update still waiting in the message queue must not reach a frame that is being torn down.
    cancelPendingUpdate();
    if (drawer_)
        drawer_->forgetController();
    auto &animator = juce::Desktop::getInstance().getAnimator();
    animator.removeChangeListener(this);
    // With false the window stays where the animation has brought it. Jumping to the final bounds
    // would resize the frame in the middle of its destruction.
    if (animating_ && animatedWindow_)
        animator.cancelAnimation(animatedWindow_, false);
    messageBar_->removeListener(this);
    if (canvas_)
        canvas_->removeComponentListener(this);
    if (tabs_)
        tabs_->removeComponentListener(this);
    // The canvas and the views' canvases in the tabs are their views': none is deleted here.
    if (canvas_)
        if (juce::Component *parent = canvas_->getParentComponent())
            parent->removeChildComponent(canvas_.getComponent());
    if (tabs_)
        focus_->removeChildComponent(tabs_.get());
    tabs_.reset();
    removeClickScreen();
    if (divider_)
        removeChildComponent(divider_.get());
    if (drawer_) {
        drawer_->setContentComponent(nullptr);
        removeChildComponent(drawer_.get());
    }
    drawer_.reset();
    divider_.reset();
    favoriteSave_.reset();
    // The containers hold the bars without owning them: they go before the bars.
    for (auto &c : containers_) {
        focus_->removeChildComponent(c.get());
        c.reset();
    }
    findBar_.reset();
    messageBar_.reset();
    for (auto &t : toolbars_) {
        focus_->removeChildComponent(t.get());
        t.reset();
    }
    removeChildComponent(focus_.get());
    focus_.reset();
}

// The component that fills the middle of the frame. While tabs_ exists the owner's canvas is no
// longer a direct child of focus_, so layout and bounds code must go through here and not use
// canvas_.
juce::Component *PatcherFrameComponent::canvasOrTabs() const
{
    if (tabs_)
        return tabs_.get();
    return canvas_.getComponent();
}

/* The user sizes the window with Ctrl held (a drag the program did not start): the drawer
   takes the change and the canvas keeps its width. */
bool PatcherFrameComponent::drawerResizeGesture(bool fullScreen) const
{
    // While the animator runs, the size changes come from the program, so a Ctrl key that happens
    // to be down must not send them to the drawer.
    if (!drawerOpen_ || fullScreen || animating_)
        return false;
    // The live state of keys and buttons is read because a drag on the native window border need
    // not send any mouse event to this component.
    const juce::ModifierKeys mods = juce::ModifierKeys::getCurrentModifiersRealtime();
    return mods.isCtrlDown() && mods.isAnyMouseButtonDown();
}

// Works out the thickness of the bars and the drawer, then the canvas, and places everything else
// from the canvas's final bounds. Without an animation the canvas takes the width that is left: a
// frame 1000 wide with side bars of 40 each, a divider of 8 and a drawer of 200 gives it 712, the
// divider starts at 792 and the drawer at 800.
void PatcherFrameComponent::layout()
{
    // Setting the canvas bounds below fires componentMovedOrResized(), which calls layout() again.
    // The flag stops that recursion, and the scoped setter restores it on the early return as
    // well.
    if (inLayout_ || !focus_)
        return;
    const juce::ScopedValueSetter<bool> once(inLayout_, true);
    focus_->setBounds(getLocalBounds());
    juce::Component *top = getTopLevelComponent();
    const bool full = top && top != this && top->isOnDesktop() && nativeWindowIsFullScreen(*top);
    // The drawer and divider are hidden on entering full screen and shown again on leaving it if
    // the drawer is still open. Acting on the change alone keeps the other passes from touching
    // their visibility.
    if (full != cachedFullScreen_) {
        if (divider_)
            divider_->setVisible(!full && drawerOpen_);
        if (drawer_)
            drawer_->setVisible(!full && drawerOpen_);
        cachedFullScreen_ = full;
    }
    auto &leftBar = *toolbars_[PatcherToolbarComponent::left], &rightBar = *toolbars_[PatcherToolbarComponent::right];
    auto &topBar = *toolbars_[PatcherToolbarComponent::top], &bottomBar = *toolbars_[PatcherToolbarComponent::bottom];
    int L = full ? 0 : getToolbarWidthForLayout(leftBar);
    int R = full ? 0 : getToolbarWidthForLayout(rightBar);
    const int T = full ? 0 : getToolbarHeightForLayout(topBar);
    const int B = full ? 0 : getToolbarHeightForLayout(bottomBar);
    // The bars under the top toolbar still count in full screen, where the four toolbars and the
    // drawer are set to nothing.
    const int A = getHeightOfTopBarsThatCurrentlyConsumePatcherSpace();
    const bool drawerShown = drawerOpen_ && !full && drawer_ && divider_;
    const int D = drawerShown ? divider_->getWidth() : 0;
    int W = drawerShown ? drawer_->getWidth() : 0;
    juce::Component *C = canvasOrTabs();
    if (!C)
        return;
    const juce::Rectangle<int> F = getLocalBounds();
    int cw = C->getWidth(), ch = C->getHeight();
    if (!animating_) {
        // A frame narrower than its side bars still holds the canvas.
        L = std::min(L, F.getWidth());
        R = std::min(R, F.getWidth() - L);
        // Here the canvas width is the fixed part. Growing the frame of the example from 1000 to
        // 1100 leaves the canvas at 712 and widens the drawer from 200 to 300.
        if (drawerResizeGesture(full))
            W = std::max(0, F.getWidth() - (L + D + R + cw));
        else
            cw = F.getWidth() - L - R - (drawerShown ? W + D : 0);
        ch = F.getHeight() - T - A - B;
    } else if (drawerShown) {
        // The canvas and drawer keep their widths, so the changing side bar gets the rest and the
        // drawer stays flush with the right edge. With a canvas of 712, a right bar of 40 and 208
        // for drawer and divider, L goes from 0 to 40 while the frame grows from 960 to 1000.
        if (subject_ == &leftBar)
            L = F.getWidth() - (W + D + R + cw);
        else if (subject_ == &rightBar)
            R = F.getWidth() - (W + D + L + cw);
        // Both side bars change together in a mode change, so they share the spare width equally:
        // (1000 - 208 - 712) / 2 gives 40 each.
        if (modeChange_)
            L = R = (F.getWidth() - (W + D + cw)) / 2;
    }
    cw = std::max(0, cw);
    ch = std::max(0, ch);
    C->setBounds(L, T + A, cw, ch);
    // The container is moved against the window's motion so that the canvas stays at savedCanvas_
    // on the screen. Take a left bar of 40 being pinned, with frame and canvas both at screen x
    // 300. At the start L is 40, dx is 40 and the container sits at -40; when the frame has
    // reached 280, dx is 20 and the canvas is still at 300.
    if (animating_ && subject_ != drawer_.get()) {
        const juce::Point<int> at = getScreenPosition() + juce::Point<int>(L, T + A);
        const int dx = at.x - savedCanvas_.getX(), dy = at.y - savedCanvas_.getY();
        focus_->setBounds(-dx, -dy, F.getWidth() + dx, F.getHeight() + dy);
    }
    if (drawerShown) {
        divider_->setBounds(L + R + cw, 0, D, F.getHeight());
        drawer_->setBounds(L + R + cw + D, 0, W, F.getHeight());
    }
    // The toolbars are children of focus_, so the positions from here on are in its coordinates.
    // There the frame's own left edge is -fc.getX() and its top edge is -fc.getY().
    const juce::Rectangle<int> c = C->getBounds();
    const juce::Rectangle<int> fc = focus_->getBounds();
    const int X = subject_ == &leftBar || (drawer_ && subject_ == drawer_.get()) ? -fc.getX() : 0;
    // The bar whose pin is being set follows the frame's edge as the window grows, while the
    // others stay attached to the canvas.
    auto pinnedSubject = [this](PatcherToolbarComponent &t) { return subject_ == &t && t.isPinned(); };
    // A toolbar that is slid in without being pinned keeps its present bounds, because laying it
    // out here would disturb the slide.
    auto place = [](PatcherToolbarComponent &t) { return t.isPinned() || !t.isSlidIn(); };
    if (place(bottomBar)) {
        const int h = bottomBar.getHeight();
        bottomBar.setBounds(X, pinnedSubject(bottomBar) ? fc.getHeight() - h : c.getBottom(), L + R + c.getWidth(), h);
    }
    if (place(topBar)) {
        const int h = topBar.getHeight();
        topBar.setBounds(X, pinnedSubject(topBar) ? -fc.getY() : c.getY() - A - h, L + R + c.getWidth(), h);
    }
    const int sideY = c.getY() - A - T, sideH = T + A + c.getHeight() + B;
    if (place(leftBar)) {
        const int w = leftBar.getWidth();
        leftBar.setBounds(pinnedSubject(leftBar) ? -fc.getX() : c.getX() - w, sideY, w, sideH);
    }
    if (place(rightBar)) {
        const int w = rightBar.getWidth();
        rightBar.setBounds(pinnedSubject(rightBar) ? fc.getWidth() - w : c.getRight(), sideY, w, sideH);
    }
    // The containers are positioned from the toolbars and from each other, so they come after the
    // toolbars and run from the upper one to the lower.
    for (auto &container : containers_)
        container->updatePositions();
}

// From how the layout reads it, mode 0 gives the toolbars no room, 1 gives room to each visible
// one and 2 to the pinned ones. Mode 2 falls back to 1 unless the owner's toolbar id is one of the
// two named here; a null owner falls back too.
void PatcherFrameComponent::setToolbarMode(int mode, bool animate)
{
    // Has to come before the new mode is stored: ending an animation runs a layout, which should
    // still see the old mode, and it clears modeChange_, which is set further down.
    cancelCurrentWindowAnimation();
    if (mode == 2) {
        t_symbol *id = owner_ ? object_attr_getsym(owner_, zov::sym("toolbarid")) : nullptr;
        if (id != zov::sym("patchereditor") && id != zov::sym("uvraeditor9"))
            mode = 1;
    }
    toolbarMode_ = mode;
    if (animate) {
        modeChange_ = true;
        updateWindowBounds();
    }
}

// New items can change both the thickness and the visibility of a toolbar, so the frame is laid
// out after all four have been refreshed.
void PatcherFrameComponent::toolbarChanged()
{
    for (auto &t : toolbars_) {
        t->toolbarChanged();
        t->setVisible(t->numItems() > 0);
    }
    layout();
}

void PatcherFrameComponent::invalidateToolbar()
{
    for (auto &t : toolbars_)
        t->updateToolbar();
}

void PatcherFrameComponent::updateToolbarTimers()
{
    for (auto &t : toolbars_)
        t->updateTimer();
}

PatcherToolbarComponent *PatcherFrameComponent::getPatcherToolbarComponent(int position)
{
    return position >= 0 && position < 4 ? toolbars_[static_cast<size_t>(position)].get() : nullptr;
}

juce::Component *PatcherFrameComponent::getToolbarItemForCommand(t_symbol *command)
{
    int position = 0;
    return toolbarItemFor(command, position);
}

// The first toolbar in index order that holds the command wins. When none does, the result is null
// and position keeps the caller's value.
juce::Component *PatcherFrameComponent::toolbarItemFor(t_symbol *command, int &position)
{
    for (auto &t : toolbars_)
        if (juce::Component *item = t->getToolbarItemComponent(command)) {
            position = t->getPosition();
            return item;
        }
    return nullptr;
}

void PatcherFrameComponent::notifyToolbarPinChanged(PatcherToolbarComponent *toolbar)
{
    cancelCurrentWindowAnimation();
    // Set after the cancel, which resets subject_ to null. From here until the animation ends,
    // this toolbar takes its full thickness in the layout even if it was just unpinned, so it can
    // slide out with the window edge.
    subject_ = toolbar;
    updateWindowBounds();
}

// Finishes the animation instead of dropping it: the window jumps to its target bounds. The
// animator's change message arrives later, so the callback is called directly and the caller finds
// animating_, modeChange_ and subject_ already cleared.
void PatcherFrameComponent::cancelCurrentWindowAnimation()
{
    if (!animating_)
        return;
    auto &animator = juce::Desktop::getInstance().getAnimator();
    if (animatedWindow_)
        animator.cancelAnimation(animatedWindow_, true);
    changeListenerCallback(&animator);
}

// Focus is sampled before the bar slides, because once it is hidden there would be nothing left to
// tell that the user was typing in it. If it had the focus and is closing, the focus goes to the
// active canvas.
void PatcherFrameComponent::setFindVisible(bool show, bool selectAll)
{
    juce::Component *bar = findBar_.get();
    if (!bar)
        return;
    const bool hadFocus = bar->hasKeyboardFocus(true);
    zov::view::ViewFindBar *driven = findBar();
    if (driven)
        driven->setSelectAllVisible(selectAll);
    if (containers_[1]->getBarComponent() != bar)
        containers_[1]->setBarComponent(bar);
    bar->setVisible(true);
    if (driven)
        driven->activateFind(show);
    containers_[1]->animateBar(show, kFindSlideMs);
    if (hadFocus && !show)
        if (juce::Component *canvas = getActivePatcherComponent())
            canvas->grabKeyboardFocus();
    layout();
}

bool PatcherFrameComponent::isFindVisible() const { return containers_[1]->isBarShown(); }

// False means the view has no tab here, including when the window has no tabs, and the caller has
// to show it some other way.
bool PatcherFrameComponent::showTabOf(t_object *view)
{
    if (!tabs_)
        return false;
    const int index = tabs_->getIndexForPatcherview(view);
    if (index < 0)
        return false;
    tabs_->setCurrentTabIndex(index);
    return true;
}
bool PatcherFrameComponent::isFormatPaletteVisible() const { return containers_[0]->isBarShown(); }

void PatcherFrameComponent::showFavoriteSave(t_object *owner)
{
    favoriteSave_->setOwner(owner);
    favoriteSave_->activate(true);
}

// The view in the current tab, or the owner when there are no tabs or the current tab has no view.
t_object *PatcherFrameComponent::getActivePatcherview()
{
    if (tabs_)
        if (t_object *v = tabs_->getCurrentTabPatcherview())
            return v;
    return owner_;
}

juce::Component *PatcherFrameComponent::getActivePatcherComponent() { return viewCanvas(getActivePatcherview()); }

t_object *PatcherFrameComponent::currentTabView() { return tabs_ ? tabs_->getCurrentTabPatcherview() : nullptr; }
juce::Component *PatcherFrameComponent::tabsComponent() { return tabs_.get(); }

// Compares the patcher's tab list with tabs_ and covers three changes: the list became empty and
// the canvas returns, the list appeared and the tabs replace the canvas, or both exist and the
// tabs are refreshed. The replacement takes over the child index and the bounds, so the toolbars
// and bars stay in front of it.
void PatcherFrameComponent::updateTabs()
{
    t_jpatcher *p = patcherOfView(owner_);
    const bool listed = p && !zov::patcher::patcherTabs(p).empty();
    if (!listed && tabs_) {
        tabs_->removeComponentListener(this);
        tabs_->clearTabs();
        // The index has to be read while the tabs are still a child; after the removal it would be
        // -1.
        const int index = focus_->getIndexOfChildComponent(tabs_.get());
        focus_->removeChildComponent(tabs_.get());
        if (canvas_) {
            focus_->addChildComponent(canvas_.getComponent(), index);
            canvas_->setVisible(true);
            canvas_->setBounds(tabs_->getBounds());
        }
        tabs_.reset();
        layout();
    } else if (listed && !tabs_) {
        tabs_ = std::make_unique<PatcherTabbedComponent>(owner_);
        tabs_->setTabBarDepth(kTabBarDepth);
        tabs_->addComponentListener(this);
        int index = 0;
        if (canvas_) {
            index = focus_->getIndexOfChildComponent(canvas_.getComponent());
            tabs_->setBounds(canvas_->getBounds());
            focus_->removeChildComponent(canvas_.getComponent());
        }
        // Without a canvas the index stays 0, and a canvas that was not a child of focus_ gives
        // -1. Both end up at the back, behind the bars.
        focus_->addAndMakeVisible(*tabs_, std::max(0, index));
        layout();
        tabs_->updateTabs();
    } else if (tabs_) {
        tabs_->updateTabs();
    }
}

// The drawer and divider are made on first use. Asking for the content already on show changes
// nothing, so the window is not animated again. In full screen the drawer is marked open but stays
// hidden until layout() sees the window leave that state.
void PatcherFrameComponent::openDrawer(juce::Component *content)
{
    if (!drawer_) {
        drawer_ = std::make_unique<DrawerComponent>(
            *this, owner_ ? object_attr_getobj(owner_, zov::sym("drawercontroller")) : nullptr);
        addChildComponent(*drawer_);
        divider_ = std::make_unique<DividerComponent>(drawer_.get(), this);
        addChildComponent(*divider_);
    }
    if (drawerOpen_ && drawer_->getContentComponent() == content)
        return;
    cancelCurrentWindowAnimation();
    drawer_->setContentComponent(content);
    drawerOpen_ = true;
    divider_->setVisible(!cachedFullScreen_);
    drawer_->setVisible(!cachedFullScreen_);
    subject_ = drawer_.get();
    updateWindowBounds();
}

int PatcherFrameComponent::getDrawerWidth() const { return drawerOpen_ && drawer_ ? drawer_->getWidth() : 0; }

// From another thread the work is posted to the message thread. Several calls made before it runs
// end in a single update, which is enough because the record is read at that time.
void PatcherFrameComponent::updateObtrusiveErrors()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        showObtrusiveErrors();
    else
        triggerAsyncUpdate();
}

void PatcherFrameComponent::handleAsyncUpdate() { showObtrusiveErrors(); }

// Shows the record at index 0. A null text becomes an empty string through recordText(), and what
// setMessage() returns decides whether the bar slides in or out.
void PatcherFrameComponent::showObtrusiveErrors()
{
    t_jpatcher *p = patcherOfView(owner_);
    if (!p || !messageBar_)
        return;
    t_object *obj = nullptr;
    char *text = nullptr, *linkText = nullptr, *hyperlink = nullptr;
    t_symbol *key = nullptr;
    jpatcher_get_obtrusiveerror(p, 0, &obj, &text, nullptr, nullptr, &linkText, &hyperlink, &key);
    juce::String prefix;
    // The record may outlive its object, so the pointer is checked against the live objects before
    // its class name is read.
    if (obj && zov::live_object_contains(obj))
        if (t_symbol *name = object_classname(obj))
            prefix = recordText(name->s_name);
    const bool hidden = messageBar_->setMessage(prefix, recordText(text), recordText(linkText),
                                                recordText(hyperlink), key);
    if (messageBar_->getHeight() > 0)
        containers_[2]->animateBar(!hidden, kMessageSlideMs);
    layout();
}

// Leads the user to the object behind the message. The object must still be alive and must have a
// patcher under "#P"; otherwise the click does nothing.
void PatcherFrameComponent::messageBarClicked(MessageBarComponent *)
{
    t_jpatcher *p = patcherOfView(owner_);
    if (!p)
        return;
    t_object *obj = nullptr;
    jpatcher_get_obtrusiveerror(p, 0, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!obj || !zov::live_object_contains(obj))
        return;
    t_object *home = nullptr;
    if (object_obex_lookup(obj, zov::sym("#P"), &home) != ZOV_ERR_NONE || !home)
        return;
    t_object *view = owner_;
    // The object may sit in another patcher than the one shown here. That patcher is told to show
    // itself before its view is asked for, and the message then goes to that view and not to the
    // owner.
    if (home != reinterpret_cast<t_object *>(p)) {
        object_method(home, zov::sym("vis"));
        view = jpatcher_getview(reinterpret_cast<t_jpatcher *>(home), 1);
    }
    if (!view)
        return;
    t_atom named;
    atom_setobj(&named, obj);
    object_method(view, zov::sym("tinge"), reinterpret_cast<void *>(static_cast<t_atom_long>(1)), &named, nullptr,
                  reinterpret_cast<void *>(static_cast<t_atom_long>(1)),
                  reinterpret_cast<void *>(static_cast<t_atom_long>(1)), nullptr);
}

void PatcherFrameComponent::messageBarClearButtonClicked(MessageBarComponent *)
{
    if (t_jpatcher *p = patcherOfView(owner_))
        jpatcher_clear_obtrusiveerror(p, 0);
}

void PatcherFrameComponent::messageBarLinkButtonClicked(MessageBarComponent *, juce::Button *button)
{
    auto *link = dynamic_cast<juce::HyperlinkButton *>(button);
    t_jpatcher *p = patcherOfView(owner_);
    if (!link || !p)
        return;
    // The raw UTF-8 pointers belong to temporary strings that live until the end of this
    // statement, so they are valid during the call and not after it.
    jpatcher_obtrusiveerror_linkclicked(p, link->getButtonText().toRawUTF8(), link->getURL().toString(false).toRawUTF8());
}

// An earlier click screen is replaced, so there is at most one. Note the order: the arguments come
// as left, top, right, bottom, but clickEdges_ stores top, left, bottom, right. A nonzero value
// keeps the screen off the toolbar on that edge.
void PatcherFrameComponent::addClickScreen(t_object *target, long left, long top, long right, long bottom)
{
    removeClickScreen();
    clickScreen_ = std::make_unique<PatcherFrameClickScreenComponent>(*this, target);
    clickEdges_ = {top, left, bottom, right};
    sizeClickScreen();
    addAndMakeVisible(*clickScreen_);
    clickScreen_->toFront(false);
}

void PatcherFrameComponent::removeClickScreen() { clickScreen_.reset(); }

void PatcherFrameComponent::sizeClickScreen()
{
    if (!clickScreen_)
        return;
    juce::Rectangle<int> r = getLocalBounds();
    const auto &top = *toolbars_[PatcherToolbarComponent::top], &left = *toolbars_[PatcherToolbarComponent::left];
    const auto &right = *toolbars_[PatcherToolbarComponent::right],
               &bottom = *toolbars_[PatcherToolbarComponent::bottom];
    // A hidden toolbar (one without items) keeps its thickness but covers nothing.
    auto width = [](const PatcherToolbarComponent &t) { return t.isVisible() ? t.getWidth() : 0; };
    auto height = [](const PatcherToolbarComponent &t) { return t.isVisible() ? t.getHeight() : 0; };
    if (clickEdges_[1]) {
        r.setX(width(left));
        r.setWidth(r.getWidth() - 7);
    }
    // With a frame 600 high, a top toolbar of 30, a bottom one of 20 and shown bars of 24, and
    // both edges set, the height goes 570, 550 and finally 526, starting at y 54.
    if (clickEdges_[0]) {
        r.setY(height(top));
        r.setHeight(getHeight() - height(top));
    }
    if (clickEdges_[3])
        r.setWidth(r.getWidth() - width(right));
    if (clickEdges_[2])
        r.setHeight(r.getHeight() - height(bottom));
    const int bars = getHeightOfAllTopBars();
    r = {r.getX(), r.getY() + bars, std::max(0, r.getWidth()), std::max(0, r.getHeight() - bars)};
    clickScreen_->setBounds(r);
}

// Extends the rectangle upwards over the bars and leaves its bottom edge in place: y 100 and
// height 400 with bars of 24 become y 76 and height 424.
void PatcherFrameComponent::adjustPatcherRectForSave(t_rect &r)
{
    const int h = getHeightOfTopBarsThatCurrentlyConsumePatcherSpace();
    r.y -= h;
    r.height += h;
}

/* What the toolbars and the top bars take around the canvas now (the top: toolbar and bars). */
juce::BorderSize<int> PatcherFrameComponent::barsAround() const
{
    return {getToolbarHeightForLayout(*toolbars_[PatcherToolbarComponent::top]) +
                getHeightOfTopBarsThatCurrentlyConsumePatcherSpace(),
            getToolbarWidthForLayout(*toolbars_[PatcherToolbarComponent::left]),
            getToolbarHeightForLayout(*toolbars_[PatcherToolbarComponent::bottom]),
            getToolbarWidthForLayout(*toolbars_[PatcherToolbarComponent::right])};
}

// Turns canvas bounds into the frame bounds that would surround them, in the same coordinates. A
// canvas at 300, 200 of 600 x 400 with a top toolbar of 30 and side bars of 40 gives 260, 170 and
// 680 x 430; an open drawer of 200 with a divider of 8 makes the width 888.
juce::Rectangle<int> PatcherFrameComponent::getBoundsForPatcherComponentBounds(juce::Rectangle<int> r)
{
    const juce::BorderSize<int> b = barsAround();
    const int top = r.getY() - b.getTop(), left = r.getX() - b.getLeft();
    int right = r.getRight() + b.getRight();
    if (drawerOpen_ && divider_ && divider_->isVisible())
        right += divider_->getWidth();
    if (drawer_ && drawer_->isVisible())
        right += drawer_->getWidth();
    const int bottom = r.getBottom() + b.getBottom();
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// Unlike the function above, this leaves the drawer out and works in the coordinates of the
// canvas's parent.
juce::Rectangle<int> PatcherFrameComponent::getBoundsForPatcherAndVisibleBars()
{
    juce::Component *C = canvasOrTabs();
    if (!C)
        return {};
    const juce::BorderSize<int> b = barsAround();
    const juce::Rectangle<int> r = C->getBounds();
    return {r.getX() - b.getLeft(), r.getY() - b.getTop(), std::max(0, r.getWidth() + b.getLeftAndRight()),
            std::max(0, r.getHeight() + b.getTopAndBottom())};
}

juce::Rectangle<int> PatcherFrameComponent::getMonitorRectReducedByWindowBorders(juce::Rectangle<int> r)
{
    // The centre of the rectangle picks the display, so a window lying across two displays is
    // fitted to the one that holds its middle.
    juce::Rectangle<int> area = ZovTopLevelWindow::workAreaAt(r.getCentre());
    // The manager's frame (its title bar on top) and the window's menu bar lie outside the
    // frame component: a frame placed in the result keeps the whole window on the display.
    if (auto *w = dynamic_cast<ZovTopLevelWindow *>(getTopLevelComponent())) {
        const juce::BorderSize<int> border = w->frameBorder();
        area.removeFromTop(border.getTop() + w->menuBarHeight());
        area.removeFromLeft(border.getLeft());
        area.removeFromRight(border.getRight());
        area.removeFromBottom(border.getBottom());
    }
    return area;
}

int PatcherFrameComponent::getHeightOfTopBarsThatCurrentlyConsumePatcherSpace() const
{
    const auto &top = *toolbars_[PatcherToolbarComponent::top];
    const int message = containers_[2]->isBarShown() ? containers_[2]->getHeight() : 0;
    // While the top toolbar is visible but not pinned, the format palette and the find bar take no
    // room from the canvas, and the message bar alone pushes it down. In mode 0, or with the
    // toolbar pinned or hidden, each shown bar counts.
    if (top.isVisible() && toolbarMode_ != 0 && !top.isPinned())
        return message;
    return getHeightOfAllTopBars();
}

int PatcherFrameComponent::getHeightOfAllTopBars() const
{
    int h = 0;
    for (const auto &c : containers_)
        if (c->isBarShown())
            h += c->getHeight();
    return h;
}

int PatcherFrameComponent::getHeightOfTopBarsThatShouldHideWithTheTopPatcherToolbar() const
{
    return containers_[0]->isBarShown() ? containers_[0]->getHeight() : 0;
}

// True as well when a child of a bar has the focus, such as a text field inside it.
bool PatcherFrameComponent::anyTopBarsHaveFocus() const
{
    for (const auto &c : containers_)
        if (c->hasKeyboardFocus(true))
            return true;
    return false;
}

/* A toolbar that should show (mode 1, or pinned in the dynamic mode 2) takes its thickness; a
   running mode change or the toolbar's own pin change takes it whatever it shows. */
int PatcherFrameComponent::getToolbarHeightForLayout(const PatcherToolbarComponent &t) const
{
    // Tested before the animation case, so a hidden toolbar takes no room even during a mode
    // change.
    if (!t.isVisible() || t.isVertical())
        return 0;
    if (animating_ && (modeChange_ || subject_ == &t))
        return t.getHeight();
    const bool showing = toolbarMode_ == 1 || (toolbarMode_ == 2 && t.isPinned());
    return showing ? t.getHeight() : 0;
}

int PatcherFrameComponent::getToolbarWidthForLayout(const PatcherToolbarComponent &t) const
{
    if (!t.isVisible() || !t.isVertical())
        return 0;
    if (animating_ && (modeChange_ || subject_ == &t))
        return t.getWidth();
    const bool showing = toolbarMode_ == 1 || (toolbarMode_ == 2 && t.isPinned());
    return showing ? t.getWidth() : 0;
}

// Computes the frame that fits the current canvas and the new bars, fits it to the display and
// starts the animation. It must be entered with animating_ false, since otherwise the thickness
// functions would count the changing bar at full size and not in its new state.
void PatcherFrameComponent::updateWindowBounds()
{
    juce::Component *C = canvasOrTabs();
    juce::Component *top = getTopLevelComponent();
    if (!C || !top)
        return;
    savedCanvas_ = C->getScreenBounds();
    juce::Rectangle<int> wanted = getBoundsForPatcherComponentBounds(savedCanvas_);
    const juce::Point<int> asked = wanted.getPosition();
    int duration = kWindowAnimationMs;
    const bool drawer = drawer_ && subject_ == drawer_.get();
    // The canvas lost widthCut_ when the drawer last opened on a narrow display, so that width is
    // asked for again. If 1308 was wanted and 1200 fitted, the cut was 108 and the canvas shrank
    // from 1100 to 992; new content then asks for 992 + 208 + 108, again 1308.
    if (drawer && widthCut_ > 0) {
        wanted.setWidth(wanted.getWidth() + widthCut_);
        duration = 0;
    }
    widthCut_ = 0;
    juce::Rectangle<int> area = getMonitorRectReducedByWindowBorders(getScreenBounds());
    // For the drawer the room is measured from the frame's present left edge, so the window grows
    // to the right and does not move left to make space.
    if (drawer)
        area = area.withLeft(std::min(area.getRight(), getScreenX()));
    if (wanted.getWidth() > area.getWidth()) {
        // The canvas must shrink by the missing width, so it cannot hold its place during a slide.
        // A duration of 0 makes the change a jump.
        if (drawer) {
            widthCut_ = wanted.getWidth() - area.getWidth();
            duration = 0;
        }
        wanted.setWidth(area.getWidth());
    }
    if (wanted.getHeight() > area.getHeight())
        wanted.setHeight(area.getHeight());
    // The size already fits the area at this point, so moving the window back from the right or
    // bottom edge cannot push it past the left or top one.
    wanted.setX(std::max(wanted.getX(), area.getX()));
    wanted.setY(std::max(wanted.getY(), area.getY()));
    if (wanted.getRight() > area.getRight())
        wanted.setX(area.getRight() - wanted.getWidth());
    if (wanted.getBottom() > area.getBottom())
        wanted.setY(area.getBottom() - wanted.getHeight());
    // If fitting to the display moved the frame, the canvas's saved place moves with it. A frame
    // wanted at x -40 and put at 0 shifts it 40 to the right.
    savedCanvas_ += wanted.getPosition() - asked;
    // The window is the frame grown by what lies around it (the menu bar, a title bar of its own).
    const juce::Rectangle<int> frameNow = getScreenBounds(), windowNow = top->getScreenBounds();
    const juce::Rectangle<int> target(wanted.getX() - (frameNow.getX() - windowNow.getX()),
                                      wanted.getY() - (frameNow.getY() - windowNow.getY()),
                                      wanted.getWidth() + windowNow.getWidth() - frameNow.getWidth(),
                                      wanted.getHeight() + windowNow.getHeight() - frameNow.getHeight());
    juce::Rectangle<int> local = target;
    // The animator works in the parent's coordinates. A window on the desktop has no parent and
    // uses the screen bounds as they are.
    if (juce::Component *parent = top->getParentComponent())
        local = parent->getLocalArea(nullptr, target);
    animating_ = true;
    animatedWindow_ = top;
    lastDuration_ = duration;
    juce::Desktop::getInstance().getAnimator().animateComponent(top, local, 1.0f, duration, false, 1.0, 1.0);
}

void PatcherFrameComponent::changeListenerCallback(juce::ChangeBroadcaster *)
{
    auto &animator = juce::Desktop::getInstance().getAnimator();
    // The animator broadcasts when an animation starts as well as when it ends, and also for other
    // components. The frame waits until its own window is no longer being animated.
    if (!animating_ || (animatedWindow_ && animator.isAnimating(animatedWindow_)))
        return;
    // Cleared before layout(), which would otherwise keep the old canvas width and leave focus_
    // shifted.
    animating_ = modeChange_ = false;
    subject_ = nullptr;
    animatedWindow_ = nullptr;
    if (!drawerOpen_) {
        if (divider_)
            divider_->setVisible(false);
        if (drawer_)
            drawer_->setVisible(false);
    }
    layout();
    auto *canvas = dynamic_cast<zov::view::PatcherComponent *>(getActivePatcherComponent());
    if (!canvas)
        return;
    juce::Viewport *vp = canvas->getViewport();
    // Undoes the scroll made when the drawer narrowed the canvas, provided the view is still
    // exactly where that scroll left it. If the user has scrolled since, the position is left
    // alone.
    if (!drawerOpen_) {
        if (vp && vp->getViewPosition() == viewAfter_ && viewAfter_ != viewBefore_)
            vp->setViewPosition(viewBefore_);
    } else if (widthCut_ > 0 && vp) {
        // The canvas has just become narrower, so selected objects may have gone out of sight. The
        // positions before and after the scroll are kept for the branch above.
        viewBefore_ = vp->getViewPosition();
        canvas->scrollSelectedObjectsIntoView(false);
        viewAfter_ = vp->getViewPosition();
    }
}

void PatcherFrameComponent::paint(juce::Graphics &g)
{
    t_object *p = owner_ ? patcherview_get_patcher(owner_) : nullptr;
    if (!p)
        return;
    const bool locked = owner_ && object_attr_getchar(owner_, zov::sym("locked"));
    // Opaque white is the starting value, used if the attribute call writes no colour.
    double c[4] = {1, 1, 1, 1};
    object_attr_getdouble_array(p, zov::sym(locked ? "locked_bgcolor" : "bgcolor"), 4, c);
    g.fillAll(juce::Colour::fromFloatRGBA(float(c[0]), float(c[1]), float(c[2]), float(c[3])));
}

// The click screen is sized after the layout because it depends on the toolbar and bar sizes set
// there.
void PatcherFrameComponent::resized()
{
    layout();
    sizeClickScreen();
}

void PatcherFrameComponent::componentMovedOrResized(juce::Component &c, bool, bool resized)
{
    // A canvas or tabs resized from outside brings the bars back around it. Plain moves are
    // ignored, and changes made by layout() itself stop at its own guard.
    if (resized && (&c == canvas_.getComponent() || &c == tabs_.get()))
        layout();
}

// Mode 2 alone reacts. A toolbar hidden here counts as zero thickness in the layout until it is
// made visible again.
void PatcherFrameComponent::dividerBarDragStart()
{
    if (toolbarMode_ != 2)
        return;
    for (int position : {PatcherToolbarComponent::right, PatcherToolbarComponent::left, PatcherToolbarComponent::top,
                         PatcherToolbarComponent::bottom})
        if (toolbars_[static_cast<size_t>(position)]->isVisible())
            toolbars_[static_cast<size_t>(position)]->setVisible(false);
}

} // namespace zov::window
