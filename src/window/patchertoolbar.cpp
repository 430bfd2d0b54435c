/*
 * Fills and runs the toolbars that lie along the edges of a patcher frame. A rebuild reads the
 * active view's set id, makes a factory from that set's item definitions and lets juce::Toolbar
 * create one component per id; a timer then refreshes state, enablement and captions while the
 * window is active. In toolbar mode 2 an unpinned toolbar slides: a listener on the frame watches
 * the pointer and starts delayed shows and hides, and the target bounds follow from showing_. The
 * pin changes that state, and the edit menu sends its changes to the patcher and rebuilds. The
 * frame has to outlive its toolbars, since their destructors unregister from it.
 */
#include "window/patchertoolbar.h"

#include <algorithm>
#include <string>

#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/controllerseam.h"
#include "patcher/patcherrecord.h"
#include "view/patcherview.h"
#include "window/jwind.h"
#include "window/patcherframe.h"

namespace zov::window {

namespace {

// When set, showEditMenu calls this in place of the asynchronous menu and takes its return value
// as the chosen item id.
ToolbarMenuShower g_menuShower = nullptr;

juce::Colour interfaceColour(const char *name)
{
    juce::Colour c;
    jcolor_getjucecolor(zov::sym(name), c);
    return c;
}

// A null view gives a null patcher, so callers test only the result.
t_jpatcher *toolbarPatcherOf(t_object *view)
{
    return reinterpret_cast<t_jpatcher *>(view ? patcherview_get_patcher(view) : nullptr);
}

// The target is in screen coordinates. "above" wins over "left"; with neither the menu prefers to
// open downwards, and with "left" alone no direction is set.
juce::PopupMenu::Options editMenuOptions(juce::Rectangle<int> target, bool above, bool left)
{
    auto options = juce::PopupMenu::Options().withTargetScreenArea(target);
    if (above)
        return options.withPreferredPopupDirection(juce::PopupMenu::Options::PopupDirection::upwards);
    if (!left)
        return options.withPreferredPopupDirection(juce::PopupMenu::Options::PopupDirection::downwards);
    return options;
}

} // namespace

void setToolbarMenuShower(ToolbarMenuShower shower) { g_menuShower = shower; }

/* ---------------------------------------------------------------- the factory */

PatcherToolbarItemFactory::PatcherToolbarItemFactory(PatcherToolbarComponent &toolbar, t_symbol *set, int position)
    : toolbar_(toolbar), position_(position)
{
    // A null set leaves the definitions empty, and the toolbar then gets no items at all.
    if (set)
        definitions_ = toolbarCalls().items(set, position);
    // names_ runs parallel to definitions_, and an item's id is its index plus 1, so both must
    // keep the same length and order.
    names_.reserve(definitions_.size());
    for (void *d : definitions_)
        names_.push_back(toolbarCalls().face(d).name);
}

// Returns 0 for an ordinary name. Spacer ids are negative and item ids start at 1, so 0 cannot be
// mistaken for either.
int PatcherToolbarItemFactory::spacerId(t_symbol *name)
{
    if (!name)
        return 0;
    const std::string n = name->s_name;
    if (n == "-")
        return separatorBarId;
    // The qualification is needed: inside this class the plain name spacerId means this function,
    // which hides the JUCE constant.
    if (n == " ")
        return juce::ToolbarItemFactory::spacerId;
    if (n == "--")
        return flexibleSpacerId;
    if (n == ":")
        return quarterSpacerId;
    return 0;
}

// Lists each kind of spacer once, however often the set uses it. The names "a", "-", "b", "-" give
// 1 and 3 from the first loop, then -1 for the separator.
void PatcherToolbarItemFactory::getAllToolbarItemIds(juce::Array<int> &ids)
{
    bool used[4] = {false, false, false, false};
    for (size_t i = 0; i < names_.size(); ++i) {
        // Maps the ids -1 to -4 onto the slots 0 to 3; a new spacer kind needs a larger array and
        // a longer loop below.
        if (const int s = spacerId(names_[i]))
            used[-s - 1] = true;
        else
            ids.add(static_cast<int>(i) + 1);
    }
    for (int s = 0; s < 4; ++s)
        if (used[s])
            ids.add(-s - 1);
    if (toolbar_.isVertical())
        ids.add(kMarginId);
}

// Keeps the set's order and its repeats: "a", "-", "b", "-" becomes 1, -1, 3, -1, with a margin at
// both ends on a vertical toolbar. An empty set returns before the margins are added, so that
// init() sees no items and drops the pin.
void PatcherToolbarItemFactory::getDefaultItemSet(juce::Array<int> &ids)
{
    if (definitions_.empty())
        return;
    const bool vertical = position_ == PatcherToolbarComponent::left || position_ == PatcherToolbarComponent::right;
    if (vertical)
        ids.add(kMarginId);
    for (size_t i = 0; i < names_.size(); ++i) {
        const int s = spacerId(names_[i]);
        ids.add(s ? s : static_cast<int>(i) + 1);
    }
    if (vertical)
        ids.add(kMarginId);
}

// Turns an id back into an index by taking off 1. Spacer entries are refused here because they are
// laid out under their negative ids, not under their place in the set; other unknown ids give null
// too.
juce::ToolbarItemComponent *PatcherToolbarItemFactory::createItem(int id)
{
    if (id >= 1 && id <= static_cast<int>(definitions_.size()) && !spacerId(names_[static_cast<size_t>(id - 1)]))
        return new PatcherToolbarItemComponent(toolbar_, id, definitions_[static_cast<size_t>(id - 1)]);
    if (id == kMarginId)
        return new PatcherToolbarMarginComponent();
    return nullptr;
}

// Asks for the status of each item against the active view. Ids outside 1 to n belong to margins
// and spacers, which have no definition and are skipped.
void PatcherToolbarItemFactory::updateToolbar()
{
    t_object *view = toolbar_.getActivePatcherview();
    const bool active = toolbar_.isWindowActive();
    const int n = static_cast<int>(definitions_.size());
    juce::Component::SafePointer<juce::Component> guard(&toolbar_);
    for (int i = 0; i < toolbar_.getNumItems() && guard; ++i) {
        juce::ToolbarItemComponent *c = toolbar_.getItemComponent(i);
        const int id = c ? c->getItemId() : 0;
        if (id < 1 || id > n)
            continue;
        long state = 0, enabled = 1;
        toolbarCalls().status(definitions_[static_cast<size_t>(id - 1)], view, &state, &enabled);
        // An inactive window disables the item whatever its own status says.
        c->setEnabled(active && enabled != 0);
        if (auto *button = dynamic_cast<PatcherToolbarItemComponent *>(c)) {
            button->setState(state);
            button->updateCaption(view);
        }
    }
}

/* ---------------------------------------------------------------- margin and pin */

PatcherToolbarMarginComponent::PatcherToolbarMarginComponent()
    : juce::ToolbarItemComponent(PatcherToolbarItemFactory::kMarginId, "margin", false)
{
}

// Equal preferred, minimum and maximum sizes make the margin a square as deep as the toolbar,
// which the layout can neither stretch nor shrink.
bool PatcherToolbarMarginComponent::getToolbarItemSizes(int depth, bool, int &preferred, int &minimum, int &maximum)
{
    preferred = minimum = maximum = depth;
    return true;
}

PatcherToolbarPinComponent::PatcherToolbarPinComponent(PatcherToolbarComponent &toolbar) : toolbar_(toolbar)
{
    setWantsKeyboardFocus(false);
    // paint() picks its colour by isMouseOver(), so entering and leaving must cause a repaint.
    setRepaintsOnMouseActivity(true);
}

// Draws only in mode 2 and while the pointer is over the toolbar. The triangle points at the
// window edge the toolbar lies on: for the bottom one, 14 wide and 7 high, the corners are (7, 7),
// (0, 0) and (14, 0), so the tip is down.
void PatcherToolbarPinComponent::paint(juce::Graphics &g)
{
    if (toolbar_.getFrame().getToolbarMode() != 2 || !toolbar_.isPointerOver())
        return;
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    juce::Path p;
    switch (toolbar_.getPosition()) {
    case PatcherToolbarComponent::bottom: p.addTriangle(w / 2, h, 0, 0, w, 0); break;
    case PatcherToolbarComponent::top: p.addTriangle(w / 2, 0, 0, h, w, h); break;
    case PatcherToolbarComponent::left: p.addTriangle(0, h / 2, w, 0, w, h); break;
    default: p.addTriangle(w, h / 2, 0, 0, 0, h); break;
    }
    g.setColour(isMouseOver() ? interfaceColour("yellowpin") : interfaceColour("toolbar_background_active").brighter(0.25f));
    g.fillPath(p);
}

// With Alt the opposite of this toolbar's state goes to the toolbars on all four sides, so ones
// that differed before end up alike.
void PatcherToolbarPinComponent::mouseDown(const juce::MouseEvent &e)
{
    if (toolbar_.getFrame().getToolbarMode() != 2)
        return;
    if (e.mods.isAltDown())
        toolbar_.setAllToolbarsPinned(!toolbar_.isPinned());
    else
        toolbar_.setToolbarPinned(!toolbar_.isPinned(), true);
    repaint();
}

void PatcherToolbarPinComponent::mouseEnter(const juce::MouseEvent &)
{
    if (toolbar_.getFrame().getToolbarMode() == 2)
        expand();
}

void PatcherToolbarPinComponent::mouseExit(const juce::MouseEvent &)
{
    if (toolbar_.getFrame().getToolbarMode() == 2)
        repaint();
    // Outside the mode test, so a caption also goes away if the mode changed while the pointer was
    // on the pin.
    hideCaption();
}

// The caption says what a click would do, not the present state: a pinned toolbar shows "Unpin
// toolbar".
void PatcherToolbarPinComponent::expand()
{
    auto caption = std::make_unique<ToolbarCaptionComponent>(
        this, toolbar_.isPinned() ? "Unpin toolbar" : "Pin toolbar", getScreenBounds(), toolbar_.getPosition(),
        toolbar_.getFrame().getScreenBounds(), interfaceColour("yellowpin"), interfaceColour("toolbar_background_active"),
        toolbar_.captionWouldBeOverTabs());
    // The raw pointer is taken first because holdCaption receives the ownership and leaves the
    // unique_ptr empty.
    ToolbarCaptionComponent *shown = caption.get();
    holdCaption(std::move(caption));
    shown->show(false);
    repaint();
}

/* ---------------------------------------------------------------- the pointer near an edge */

PatcherToolbarPatcherComponentMouseListener::PatcherToolbarPatcherComponentMouseListener(
    PatcherToolbarComponent &toolbar)
    : toolbar_(toolbar)
{
    // The second argument asks for events from nested children too; without it, pointer moves over
    // the patcher's canvas and bars would not arrive here.
    toolbar_.getFrame().addMouseListener(this, true);
    toolbar_.getFrame().addComponentListener(this);
}

PatcherToolbarPatcherComponentMouseListener::~PatcherToolbarPatcherComponentMouseListener()
{
    toolbar_.getFrame().removeMouseListener(this);
    toolbar_.getFrame().removeComponentListener(this);
}

// Tests whether a screen point is close enough to bring in, or keep, a sliding toolbar. Take a
// hidden bottom toolbar 30 thick below an area that ends at 600: its bounds 600 to 630 grow to 596
// to 634, the area grows to end at 604, and their intersection leaves a strip from 596 to 604 to
// hit.
bool PatcherToolbarPatcherComponentMouseListener::isScreenPositionInActivationArea(juce::Point<int> p) const
{
    PatcherFrameComponent &frame = toolbar_.getFrame();
    if (frame.getToolbarMode() != 2 || toolbar_.isPinned())
        return false;
    constexpr int m = 4;
    juce::Rectangle<int> a = toolbar_.getBoundsForDynamicLayout().expanded(m);
    a.setSize(std::max(0, a.getWidth()), std::max(0, a.getHeight()));
    // A hidden top toolbar is parked higher by the height of the bars that hide with it, so that
    // height is added back to bring the strip down to the edge. While it shows, the zone covers
    // the top bars as well, and moving onto them does not hide it.
    if (toolbar_.getPosition() == PatcherToolbarComponent::top)
        a.setBottom(a.getBottom() + (toolbar_.isToolbarShowing()
                                         ? frame.getHeightOfAllTopBars()
                                         : frame.getHeightOfTopBarsThatShouldHideWithTheTopPatcherToolbar()));
    juce::Rectangle<int> b = frame.getBoundsForPatcherAndVisibleBars().expanded(m);
    b.setSize(std::max(0, b.getWidth()), std::max(0, b.getHeight()));
    return a.getIntersection(b).contains(frame.getLocalPoint(nullptr, p));
}

void PatcherToolbarPatcherComponentMouseListener::activateIfMouseEventIsInRange(const juce::MouseEvent &e)
{
    activateAt(e.getScreenPosition(), e.mods.isLeftButtonDown());
}

// One timer serves both delays, and show_ tells timerCallback which one is pending. Nothing is
// started while the toolbar is pinned or while it or the frame is animating.
void PatcherToolbarPatcherComponentMouseListener::activateAt(juce::Point<int> screen, bool leftButtonDown)
{
    if (toolbar_.isPinned() || toolbar_.getFrame().isAnimating() ||
        juce::Desktop::getInstance().getAnimator().isAnimating(&toolbar_))
        return;
    const bool inside = isScreenPositionInActivationArea(screen);
    if (inside && toolbar_.isToolbarShowing()) {
        // The pointer came back before the hide delay ran out, so the pending hide is dropped.
        if (isTimerRunning())
            stopTimer();
    } else if (inside) {
        // A held left button means a drag, which must not pull the toolbar in; a running timer is
        // left alone so that further moves do not restart the delay.
        if (leftButtonDown || isTimerRunning())
            return;
        show_ = true;
        startTimer(kShowDelayMs);
    } else {
        // Keyboard focus in the toolbar or in a top bar keeps it in place even when the pointer
        // has left.
        if (!toolbar_.isToolbarShowing() || isTimerRunning() || toolbar_.hasKeyboardFocus(true) ||
            toolbar_.getFrame().anyTopBarsHaveFocus())
            return;
        show_ = false;
        startTimer(kHideDelayMs);
    }
}

// Events come from any component in the frame, so the position is converted to the toolbar's
// coordinates. Leaving one item for the next therefore still counts as being over the toolbar.
void PatcherToolbarPatcherComponentMouseListener::notePointerOver(const juce::MouseEvent &e)
{
    toolbar_.setPointerOver(toolbar_.getLocalBounds().contains(e.getEventRelativeTo(&toolbar_).getPosition()));
}

void PatcherToolbarPatcherComponentMouseListener::mouseMove(const juce::MouseEvent &e)
{
    activateIfMouseEventIsInRange(e);
}

void PatcherToolbarPatcherComponentMouseListener::mouseEnter(const juce::MouseEvent &e)
{
    notePointerOver(e);
    activateIfMouseEventIsInRange(e);
}

void PatcherToolbarPatcherComponentMouseListener::mouseExit(const juce::MouseEvent &e) { notePointerOver(e); }

// A resize of the frame puts a sliding toolbar away; the frame's own animations are left out, and
// hideDynamicToolbar ignores pinned toolbars.
void PatcherToolbarPatcherComponentMouseListener::componentMovedOrResized(juce::Component &c, bool, bool resized)
{
    PatcherFrameComponent &frame = toolbar_.getFrame();
    if (&c == &frame && resized && frame.getToolbarMode() == 2 && !frame.isAnimating())
        toolbar_.hideDynamicToolbar(true);
}

// Fires once per start. A show checks the pointer again, since it may have left during the delay;
// a hide needs no such check because activateAt stops the timer when the pointer returns.
void PatcherToolbarPatcherComponentMouseListener::timerCallback()
{
    const bool show = show_;
    show_ = false;
    stopTimer();
    if (!show)
        toolbar_.hideDynamicToolbar(true);
    else if (isScreenPositionInActivationArea(toolbarPointer()))
        toolbar_.showDynamicToolbar(true);
}

/* ---------------------------------------------------------------- the edit menu */

void PatcherToolbarEditorMouseListener::mouseDown(const juce::MouseEvent &e)
{
    if (!e.mods.isPopupMenu())
        return;
    PatcherToolbarItemComponent *item = nullptr;
    // The click may land on a child of an item, so the search climbs to the toolbar. If no item is
    // met, it stays null and the menu offers additions only.
    for (juce::Component *c = e.eventComponent; c && c != &toolbar_ && !item; c = c->getParentComponent())
        item = dynamic_cast<PatcherToolbarItemComponent *>(c);
    toolbar_.showEditMenu(e.getScreenPosition(), item);
}

// Offers definitions of the current set that are visible with a last argument of 0 but not with 1.
// Spacers are left out.
std::vector<void *> PatcherToolbarComponent::getItemsToAdd() const
{
    std::vector<void *> allowed, hidden;
    if (!factory_)
        return hidden;
    t_object *view = getActivePatcherview();
    for (void *d : factory_->definitions()) {
        t_symbol *name = toolbarCalls().face(d).name;
        if (!PatcherToolbarItemFactory::spacerId(name) && toolbarCommandVisible(view, name, 0))
            allowed.push_back(d);
    }
    for (void *d : allowed)
        if (!toolbarCommandVisible(view, toolbarCalls().face(d).name, 1))
            hidden.push_back(d);
    return hidden;
}

// Anchors the menu to the toolbar's inner edge at the click's position along it, so that the menu
// opens beside the toolbar and not over it.
void PatcherToolbarComponent::getEditMenuPosition(juce::Point<int> screen, juce::Rectangle<int> &target, bool &above,
                                                  bool &leftOf) const
{
    const juce::Rectangle<int> r = getScreenBounds();
    above = leftOf = false;
    switch (position_) {
    case bottom: target = {screen.x, r.getY(), 1, 1}; above = true; break;
    case top: target = {screen.x, r.getBottom(), 1, 1}; break;
    case left: target = {r.getRight(), screen.y, 50, 1}; break;
    default: target = {r.getX() - 2, screen.y, 1, 1}; leftOf = true; break;
    }
}

void PatcherToolbarComponent::showEditMenu(juce::Point<int> screen, PatcherToolbarItemComponent *item)
{
    t_object *view = getActivePatcherview();
    // A view whose owner is of another class than "uvraowner" gets no edit menu; a view without an
    // owner does.
    if (t_object *owner = view ? object_attr_getobj(view, zov::sym("owner")) : nullptr)
        if (object_classname(owner) != zov::sym("uvraowner"))
            return;
    void *removable = item && !toolbarCalls().permanent(item->getDefinitionName()) ? item->getDefinition() : nullptr;
    const std::vector<void *> adds = getItemsToAdd();
    if (!removable && adds.empty())
        return;
    auto labelOf = [](void *d) {
        // An absent or empty label falls back to the item's name.
        const ToolbarItemFace f = toolbarCalls().face(d);
        return juce::String::fromUTF8(f.label && f.label->s_name[0] ? f.label->s_name : f.name->s_name);
    };
    // Additions use the ids 1 upwards, so that 1 means adds[0]; 0 is what JUCE reports for a
    // dismissed menu, and 5000 is kept for removal. The additions must stay fewer than 5000.
    juce::PopupMenu menu;
    if (removable) {
        menu.addItem(5000, "Remove " + labelOf(removable) + " from Toolbar");
        if (!adds.empty())
            menu.addSeparator();
    }
    for (size_t i = 0; i < adds.size(); ++i)
        menu.addItem(static_cast<int>(i) + 1, "Add " + labelOf(adds[i]));
    juce::Rectangle<int> target;
    bool above = false, leftOf = false;
    getEditMenuPosition(screen, target, above, leftOf);
    /* The names, not the records: the items may be rebuilt before an asynchronous answer. */
    t_symbol *removeName = removable ? toolbarCalls().face(removable).name : nullptr;
    std::vector<t_symbol *> addNames;
    for (void *d : adds)
        addNames.push_back(toolbarCalls().face(d).name);
    // Runs when the answer arrives, perhaps after the toolbar is gone, hence the SafePointer. The
    // view and patcher are looked up again then, so the change goes to the patcher that is active
    // at that moment.
    auto apply = [toolbar = juce::Component::SafePointer<PatcherToolbarComponent>(this), removeName,
                  addNames](int chosen) {
        t_object *v = toolbar ? toolbar->getActivePatcherview() : nullptr;
        t_object *patcher = v ? patcherview_get_patcher(v) : nullptr;
        if (!patcher)
            return;
        if (chosen == 5000 && removeName)
            object_method(patcher, zov::sym("excludetoolbaritem"), removeName);
        else if (chosen >= 1 && chosen <= static_cast<int>(addNames.size()))
            object_method(patcher, zov::sym("includetoolbaritem"), addNames[static_cast<size_t>(chosen - 1)]);
        else
            return;
        toolbar->toolbarChanged();
    };
    if (g_menuShower) {
        apply(g_menuShower(menu, target, above, leftOf));
        return;
    }
    /* Shown without a loop of its own, as the tab bar's menu: the click that chose comes back
       through the callback. */
    menu.showMenuAsync(editMenuOptions(target, above, leftOf), apply);
}

/* ---------------------------------------------------------------- the toolbar */

PatcherToolbarComponent::PatcherToolbarComponent(PatcherFrameComponent &frame, int position)
    : frame_(frame), position_(position)
{
    const bool vertical = position == left || position == right;
    setVertical(vertical);
    // Only the thickness matters here; the length comes with the layout. The size change reaches
    // resized(), which calls init() while there is no factory, so whatever init() uses must be set
    // by now.
    setBounds(0, 0, vertical ? kThickness : 0, vertical ? 0 : kThickness);
    setStyle(iconsOnly);
    setShowsMissingItemsButton(false);
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(true);
    setInterceptsMouseClicks(true, true);
    toolbarChanged();
    patcherListener_ = std::make_unique<PatcherToolbarPatcherComponentMouseListener>(*this);
    editorListener_ = std::make_unique<PatcherToolbarEditorMouseListener>(*this);
    addMouseListener(editorListener_.get(), true);
    // Comes after toolbarChanged because setToolbarPinned does nothing on a toolbar without items.
    // The frame is not notified, as this is the stored state and not a change.
    setToolbarPinned(getPatcherToolbarPinnedAttribute(), false);
}

// The order matters. Listeners are unregistered before they are destroyed, and clear() comes
// before the factory goes: it lays the toolbar out again, and resized() would build a new factory
// and refill the items if none were left.
PatcherToolbarComponent::~PatcherToolbarComponent()
{
    stopTimer();
    juce::Desktop::getInstance().getAnimator().cancelAnimation(this, false);
    pin_.reset();
    patcherListener_.reset();
    removeMouseListener(editorListener_.get());
    editorListener_.reset();
    clear();
    factory_.reset();
}

// Gives each side its own bit: positions 0 to 3 give 8, 2, 1 and 4. Any other position gives 0,
// which getPatcherToolbarPinnedLastSave reads as pinned.
int PatcherToolbarComponent::getSideFlag() const
{
    static constexpr int flags[] = {8, 2, 1, 4};
    return position_ >= 0 && position_ < 4 ? flags[position_] : 0;
}

// Tells whether the toolbar is of the sliding kind at present, not whether it is on screen;
// showing_ has no part in it.
bool PatcherToolbarComponent::isSlidIn() const { return frame_.getToolbarMode() == 2 && !pinned_; }

void PatcherToolbarComponent::setPointerOver(bool over)
{
    if (over == pointerOver_)
        return;
    pointerOver_ = over;
    repaint();
    if (pin_)
        pin_->repaint();
}

t_object *PatcherToolbarComponent::getActivePatcherview() const { return frame_.getActivePatcherview(); }

// The way to force a rebuild: init() returns at once while a factory exists, so the old one is
// dropped first. set_ is not null afterwards.
void PatcherToolbarComponent::toolbarChanged()
{
    t_object *view = getActivePatcherview();
    set_ = view ? object_attr_getsym(view, zov::sym("toolbarid")) : nullptr;
    if (!set_)
        set_ = zov::sym("");
    factory_.reset();
    init();
}

void PatcherToolbarComponent::init()
{
    if (factory_)
        return;
    // Set before addDefaultItems, since filling the toolbar runs resized(), which would call
    // init() again if factory_ were still null.
    factory_ = std::make_unique<PatcherToolbarItemFactory>(*this, set_, position_);
    addDefaultItems(*factory_);
    // The pin survives a rebuild but not an empty toolbar. The items were just added as new
    // children, so the pin is brought to the front again.
    if (getNumItems() > 0) {
        if (!pin_)
            pin_ = std::make_unique<PatcherToolbarPinComponent>(*this);
        addAndMakeVisible(*pin_);
        pin_->toFront(false);
        positionPin();
    } else {
        pin_.reset();
    }
    for (int i = 0; i < getNumItems(); ++i)
        if (juce::ToolbarItemComponent *c = getItemComponent(i)) {
            c->setMouseClickGrabsKeyboardFocus(true);
            c->setWantsKeyboardFocus(false);
        }
}

void PatcherToolbarComponent::updateToolbar()
{
    if (factory_)
        factory_->updateToolbar();
}

// Keeps the refresh timer running only while the toolbar is visible, its window active and the
// patcher outside a transaction. In the other cases a sliding toolbar is put away as well.
void PatcherToolbarComponent::updateTimer()
{
    t_jpatcher *p = toolbarPatcherOf(getActivePatcherview());
    const bool transaction = p && p->controller && jpatchercontroller_insidetransaction(p->controller);
    if (isVisible() && !transaction && isWindowActive()) {
        startTimer(kRefreshMs);
        return;
    }
    // One last refresh, so that the items show as disabled once the window is inactive; it is
    // skipped inside a transaction.
    if (!transaction)
        timerCallback();
    hideDynamicToolbar(true);
    stopTimer();
}

void PatcherToolbarComponent::timerCallback() { updateToolbar(); }

bool PatcherToolbarComponent::shouldToolbarBeShowing() const
{
    const int mode = frame_.getToolbarMode();
    return mode == 0 ? false : mode == 1 ? true : pinned_;
}

// Sets showing_ along with pinned_, so unpinning also marks the toolbar as hidden. The bounds are
// not touched here. Without items the call is ignored.
void PatcherToolbarComponent::setToolbarPinned(bool pinned, bool notify)
{
    if (pinned == pinned_ || getNumItems() == 0)
        return;
    frame_.cancelCurrentWindowAnimation();
    pinned_ = showing_ = pinned;
    if (notify)
        frame_.notifyToolbarPinChanged(this);
}

void PatcherToolbarComponent::setAllToolbarsPinned(bool pinned)
{
    for (int p : {bottom, top, left, right})
        if (PatcherToolbarComponent *t = frame_.getPatcherToolbarComponent(p))
            t->setToolbarPinned(pinned, true);
}

void PatcherToolbarComponent::showDynamicToolbar(bool animate)
{
    if (showing_ || !isVisible() || !isWindowActive())
        return;
    // Must change before updateToolbarBounds, whose target is computed from showing_; the same
    // holds when hiding.
    showing_ = true;
    updateToolbarBounds(animate ? kSlideMs : 0);
}

// Mode 1, a pinned toolbar in mode 2 or any outstanding lock keeps the toolbar in place, so
// callers may ask for a hide without testing these.
void PatcherToolbarComponent::hideDynamicToolbar(bool animate)
{
    const int mode = frame_.getToolbarMode();
    if (!showing_ || mode == 1 || (mode == 2 && pinned_) || lockCount_ != 0)
        return;
    showing_ = false;
    updateToolbarBounds(animate ? kSlideMs : 0);
}

/* A release without a lock is ignored: the count never goes below 0. */
void PatcherToolbarComponent::lockDynamicToolbar(bool lock)
{
    // Locks nest, and a hide refused while one was held is not made up for on release.
    if (lock)
        ++lockCount_;
    else if (lockCount_ > 0)
        --lockCount_;
}

void PatcherToolbarComponent::updateToolbarBounds(int milliseconds)
{
    const juce::Rectangle<int> b = getBoundsForDynamicLayout();
    // The speeds 3.0 and 0.0 make the slide start fast and slow to a stop.
    if (milliseconds >= 1)
        juce::Desktop::getInstance().getAnimator().animateComponent(this, b, 1.0f, milliseconds, false, 3.0, 0.0);
    else
        setBounds(b);
}

// Hiding moves the toolbar just past its edge and keeps its size. With the area's top at 0, a
// thickness of 30 and 20 of bars that hide along, the top toolbar shows at 0 and hides at -50.
juce::Rectangle<int> PatcherToolbarComponent::getBoundsForDynamicLayout() const
{
    const juce::Rectangle<int> r = frame_.getBoundsForPatcherAndVisibleBars();
    const int t = isVertical() ? getWidth() : getHeight();
    switch (position_) {
    case bottom: return {r.getX(), showing_ ? r.getBottom() - t : r.getBottom(), r.getWidth(), t};
    case top:
        return {r.getX(), showing_ ? r.getY() : r.getY() - t - frame_.getHeightOfTopBarsThatShouldHideWithTheTopPatcherToolbar(),
                r.getWidth(), t};
    case left: return {showing_ ? r.getX() : r.getX() - t, r.getY(), t, r.getHeight()};
    default: return {showing_ ? r.getRight() - t : r.getRight(), r.getY(), t, r.getHeight()};
    }
}

juce::ToolbarItemComponent *PatcherToolbarComponent::getToolbarItemComponent(t_symbol *name) const
{
    for (int i = 0; i < getNumItems(); ++i)
        if (auto *b = dynamic_cast<PatcherToolbarItemComponent *>(getItemComponent(i)))
            if (b->getDefinitionName() == name)
                return b;
    return nullptr;
}

// False while the toolbar is not inside a top-level window, for example during construction. A
// floating window counts as active, and so does the active non-floating one behind it.
bool PatcherToolbarComponent::isWindowActive() const
{
    auto *w = dynamic_cast<juce::TopLevelWindow *>(getTopLevelComponent());
    if (!w)
        return false;
    return w->isActiveWindow() || jwind_isactivenonfloatingwindow(w) || jwind_isfloating(w);
}

bool PatcherToolbarComponent::captionWouldBeOverTabs() const
{
    return position_ == top && (frame_.getTabs() != nullptr || frame_.isFindVisible() || frame_.isFormatPaletteVisible());
}

t_symbol *PatcherToolbarComponent::getPinnedPatcherAttributeName() const
{
    static const char *const names[] = {"bottomtoolbarpinned", "toptoolbarpinned", "lefttoolbarpinned",
                                        "righttoolbarpinned"};
    return zov::sym(position_ >= 0 && position_ < 4 ? names[position_] : "");
}

// A stored 1 means pinned and 2 unpinned; any other value defers to the state of the last save.
// Without a patcher the answer is pinned.
bool PatcherToolbarComponent::getPatcherToolbarPinnedAttribute() const
{
    t_object *view = getActivePatcherview();
    t_object *patcher = view ? patcherview_get_patcher(view) : nullptr;
    if (!patcher)
        return true;
    const long stored = static_cast<long>(object_attr_getlong(patcher, getPinnedPatcherAttributeName()));
    if (stored == 1)
        return true;
    if (stored == 2)
        return false;
    return getPatcherToolbarPinnedLastSave(patcher);
}

bool PatcherToolbarComponent::getPatcherToolbarPinnedLastSave(t_object *patcher) const
{
    if (!patcher)
        return true;
    // Holds one bit per unpinned side, as in getSideFlag: 10 is 8 + 2, so positions 0 and 1 are
    // unpinned and 2 and 3 pinned.
    const long unpinned = static_cast<long>(object_attr_getlong(patcher, zov::sym("toolbars_unpinned_last_save")));
    return (unpinned & getSideFlag()) == 0;
}

// Finds a place for the pin near the middle that does not cut into an icon. With a length of 200
// the middle is 100; an icon from 90 to 120 gives 90, its nearer edge, while a plain spacer there
// gives its centre, 105. A tie takes the higher edge.
int PatcherToolbarComponent::findMidpointSpaceBetweenIcons() const
{
    const bool vertical = isVertical();
    const int c = (vertical ? getHeight() : getWidth()) / 2;
    const juce::Point<int> middle = vertical ? juce::Point<int>(getWidth() / 2, c) : juce::Point<int>(c, getHeight() / 2);
    juce::ToolbarItemComponent *under = nullptr;
    for (int i = 0; i < getNumItems() && !under; ++i) {
        juce::ToolbarItemComponent *item = getItemComponent(i);
        if (item && item->isVisible() && item->getBounds().contains(middle))
            under = item;
    }
    if (!under || under->getItemId() == juce::ToolbarItemFactory::flexibleSpacerId)
        return c;
    const juce::Rectangle<int> b = under->getBounds();
    const int low = vertical ? b.getY() : b.getX(), high = vertical ? b.getBottom() : b.getRight();
    if (under->getItemId() == juce::ToolbarItemFactory::spacerId)
        return (low + high) / 2;
    return c - low < high - c ? low : high;
}

// Centres the pin on that point, 14 along the toolbar and 7 deep, against the side that faces the
// patcher.
void PatcherToolbarComponent::positionPin()
{
    if (!pin_)
        return;
    const int m = findMidpointSpaceBetweenIcons();
    switch (position_) {
    case bottom: pin_->setBounds(m - 7, 0, 14, 7); break;
    case top: pin_->setBounds(m - 7, getHeight() - 7, 14, 7); break;
    case left: pin_->setBounds(getWidth() - 7, m - 7, 7, 14); break;
    default: pin_->setBounds(0, m - 7, 7, 14); break;
    }
}

// Takes 16 off the real length and stops at 0: 200 gives 184, and 10 gives 0.
int PatcherToolbarComponent::getLength() const noexcept { return std::max(0, juce::Toolbar::getLength() - 16); }

void PatcherToolbarComponent::paint(juce::Graphics &g)
{
    const bool active = isWindowActive();
    // Painting is where a change of window activation is noticed. The cache is updated first, so
    // the timer and the items are handled once per change and not on every paint.
    if (active != windowActiveCache_) {
        windowActiveCache_ = active;
        updateTimer();
        updateToolbar();
    }
    g.fillAll(interfaceColour(active ? "toolbar_background_active" : "toolbar_background_inactive"));
}

void PatcherToolbarComponent::resized()
{
    if (!factory_)
        init();
    updateToolbar();
    juce::Toolbar::resized();
    // Last, because the pin's place depends on the item bounds that the base class has just laid
    // out.
    positionPin();
}

void PatcherToolbarComponent::moved()
{
    juce::Toolbar::moved();
    positionPin();
}

} // namespace zov::window
