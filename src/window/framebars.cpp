/*
 * Moves and paints the small parts around a window frame's content. A positioner listens to one
 * reference component and recomputes the bounds of another when the reference moves. A bar
 * container owns three positioners and shows or hides its bar by changing the vertical one's
 * offset, then sliding to the bounds that gives. Dragging the divider resizes the drawer, whose
 * resize handler stores the width in the controller and has the frame lay itself out again. Tab
 * titles and the active tab come from the controller, and tab clicks go back to it. The focus
 * container remembers which descendant last had the keyboard and returns it there.
 */
#include "window/framebars.h"

#include <algorithm>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "window/drawercontroller.h"
#include "window/patcherframe.h"

namespace zov::window {

ComponentPositioner::ComponentPositioner(juce::Component &reference, juce::Component &positioned, ReferenceEdge edge,
                                         PositioningMode mode)
    : reference_(&reference), positioned_(&positioned), edge_(edge), mode_(mode)
{
    // Just the reference is watched. If the positioned component is moved by other code, it stays
    // there until the reference moves or updateBounds is called.
    reference.addComponentListener(this);
    updateBounds();
}

ComponentPositioner::~ComponentPositioner()
{
    // The safe pointer is null when the reference was destroyed first, and then there is no
    // listener left to remove.
    if (reference_)
        reference_->removeComponentListener(this);
}

// Computes without moving anything, so animateBar can ask for a destination first. Attach moves
// the component and keeps its size; follow moves one edge and keeps the opposite one. With the
// reference's left edge at 300 and a component at x 50, 100 wide, attach gives x 200, width 100,
// and follow gives x 50, width 250. If either component is gone the answer is an empty rectangle.
juce::Rectangle<int> ComponentPositioner::targetBounds() const
{
    if (!reference_ || !positioned_)
        return {};
    const juce::Rectangle<int> ref = reference_->getBounds();
    juce::Rectangle<int> b = positioned_->getBounds();
    switch (edge_) {
    case left: {
        const int e = ref.getX() + offset_;
        if (mode_ == attach)
            b.setX(e - b.getWidth());
        else {
            // When the component starts beyond the edge, its start is pulled back to the edge and
            // the width becomes 0 instead of negative.
            const int x = std::min(b.getX(), e);
            b = {x, b.getY(), e - x, b.getHeight()};
        }
        break;
    }
    case right: {
        const int e = ref.getRight() + offset_;
        if (mode_ == attach)
            b.setX(e);
        else
            b = {e, b.getY(), std::max(0, b.getRight() - e), b.getHeight()};
        break;
    }
    case top: {
        const int e = ref.getY() + offset_;
        if (mode_ == attach)
            b.setY(e - b.getHeight());
        else {
            const int y = std::min(b.getY(), e);
            b = {b.getX(), y, b.getWidth(), e - y};
        }
        break;
    }
    case bottom: {
        const int e = ref.getBottom() + offset_;
        if (mode_ == attach)
            b.setY(e);
        else
            b = {b.getX(), e, b.getWidth(), std::max(0, b.getBottom() - e)};
        break;
    }
    }
    return b;
}

void ComponentPositioner::updateBounds()
{
    if (positioned_)
        positioned_->setBounds(targetBounds());
}

PatcherFrameBarContainerComponent::PatcherFrameBarContainerComponent(juce::Component &leftToolbar,
                                                                     juce::Component &above,
                                                                     juce::Component &rightToolbar,
                                                                     juce::Component *bar)
{
    // Left and right follow the toolbars, so together they stretch the container across the gap
    // between them. The vertical one attaches, so it changes y and leaves the height to the bar.
    left_ = std::make_unique<ComponentPositioner>(leftToolbar, *this, ComponentPositioner::right,
                                                  ComponentPositioner::follow);
    vertical_ = std::make_unique<ComponentPositioner>(above, *this, ComponentPositioner::bottom,
                                                      ComponentPositioner::attach);
    right_ = std::make_unique<ComponentPositioner>(rightToolbar, *this, ComponentPositioner::left,
                                                   ComponentPositioner::follow);
    setBarComponent(bar);
}

PatcherFrameBarContainerComponent::~PatcherFrameBarContainerComponent()
{
    // The animator belongs to the desktop and is shared, so a slide still running is cancelled
    // before this component goes. The bar is detached but not deleted, because the container does
    // not own it.
    juce::Desktop::getInstance().getAnimator().cancelAnimation(this, false);
    if (bar_)
        removeChildComponent(bar_);
}

// Sets the offset without moving anything. If the component above ends at y 40 and the container
// is 24 high, shown puts its top at 40, while hidden puts it at 16, with its bottom level with the
// one above.
void PatcherFrameBarContainerComponent::setOffsetFromShown() { vertical_->setOffset(shown_ ? 0 : -getHeight()); }

void PatcherFrameBarContainerComponent::updatePositions()
{
    left_->updateBounds();
    vertical_->updateBounds();
    right_->updateBounds();
}

void PatcherFrameBarContainerComponent::setBarComponent(juce::Component *bar)
{
    // The picture must be taken while the bar is still a child, or it would come out without the
    // bar. A container of zero width or height has nothing to capture.
    if (bar_ && !bar && getWidth() > 0 && getHeight() > 0)
        snapshot_ = createComponentSnapshot(getLocalBounds());
    if (bar_)
        removeChildComponent(bar_);
    bar_ = bar;
    if (bar_) {
        snapshot_ = {};
        // With a new bar the container takes that bar's height. With null it keeps its old height,
        // which the picture needs to slide away.
        setSize(getWidth(), bar_->getHeight());
        addAndMakeVisible(bar_);
    }
    // This follows the resize because the hidden offset is derived from the height. The explicit
    // resized() is for a container whose size did not change, where setSize does not call it.
    setOffsetFromShown();
    resized();
    updatePositions();
}

void PatcherFrameBarContainerComponent::animateBar(bool show, int milliseconds)
{
    if (shown_ == show)
        return;
    shown_ = show;
    // The order matters here: the present bounds are noted, the offset is switched, and the
    // destination is then read from the positioner without moving the container.
    const juce::Rectangle<int> from = getBounds();
    setOffsetFromShown();
    const juce::Rectangle<int> to = vertical_->targetBounds();
    auto &animator = juce::Desktop::getInstance().getAnimator();
    // A duration below 1 means a jump. A slide under way is cancelled first, since it would
    // otherwise go on moving the container after the jump.
    if (milliseconds < 1) {
        animator.cancelAnimation(this, false);
        setBounds(to);
        return;
    }
    setBounds(from);
    // The speeds 3.0 and 0.0 make the slide start fast and slow to a stop. The component itself
    // moves, not a proxy image.
    animator.animateComponent(this, to, 1.0f, milliseconds, false, 3.0, 0.0);
}

void PatcherFrameBarContainerComponent::resized()
{
    if (bar_)
        bar_->setBounds(getLocalBounds());
}

void PatcherFrameBarContainerComponent::paint(juce::Graphics &g)
{
    if (!bar_ && snapshot_.isValid())
        g.drawImageAt(snapshot_, 0, 0);
}

DividerComponent::DividerComponent(juce::Component *target, DividerComponentListener *listener)
    : target_(target), listener_(listener)
{
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    setSize(kWidth, 0);
}

void DividerComponent::mouseEnter(const juce::MouseEvent &) { setMouseCursor(juce::MouseCursor::LeftRightResizeCursor); }
void DividerComponent::mouseExit(const juce::MouseEvent &) { setMouseCursor(juce::MouseCursor::NormalCursor); }

void DividerComponent::mouseDown(const juce::MouseEvent &)
{
    // The listener is told before the bounds are read, so a change it makes to the target counts
    // as part of the starting width.
    if (listener_)
        listener_->dividerBarDragStart();
    if (target_)
        startBounds_ = target_->getBounds();
}

void DividerComponent::mouseDrag(const juce::MouseEvent &e)
{
    if (!target_)
        return;
    const int parentWidth = getParentComponent() ? getParentComponent()->getWidth() : 0;
    const int most = std::max(0, parentWidth - getWidth());
    // The width is worked out from the start of the drag, not from the previous event, so
    // overshooting a limit is undone as the pointer returns. Starting at 400, moving 50 to the
    // left is a distance of -50 and gives 450. In a parent 1000 wide the limit is 994, which
    // leaves room for the divider.
    const int width = std::clamp(startBounds_.getWidth() - e.getDistanceFromDragStartX(), 0, most);
    target_->setSize(width, target_->getHeight());
}

void DividerComponent::mouseUp(const juce::MouseEvent &e)
{
    // The pointer's last move can come with the release alone (the toolkit sends no drag for
    // it): the divider stops where the button was let go, not at the move before.
    mouseDrag(e);
    if (listener_)
        listener_->dividerBarDragStop();
}

void DividerComponent::paint(juce::Graphics &g)
{
    const juce::Colour grey(202, 202, 202);
    g.setGradientFill(juce::ColourGradient(grey, 0.0f, 0.0f, grey.darker(0.3f), float(getWidth() - 1), 0.0f, false));
    g.fillAll();
    if (!target_)
        return;
    // The round grip is drawn just when there is something to drag. At 6 pixels wide, in a taller
    // divider, its radius is 2.4.
    const float r = 0.4f * float(std::min(getWidth(), getHeight()));
    const float cx = getWidth() * 0.5f, cy = getHeight() * 0.5f;
    g.setGradientFill(juce::ColourGradient(juce::Colours::white, cx + 0.1f * r, cy + r, juce::Colours::black, cx,
                                           cy - 4.0f * r, true));
    g.fillEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r);
}

DrawerComponent::DrawerComponent(PatcherFrameComponent &frame, t_object *controller)
    : frame_(frame), controller_(controller)
{
    addAndMakeVisible(tabs_);
    const t_atom_long width = controller_ ? object_attr_getlong(controller_, zov::sym("drawerwidth")) : 0;
    // A width above 0 makes setSize call resized() at once, so the clamped width is written back
    // and the frame's layout() runs before this constructor returns.
    setSize(static_cast<int>(std::clamp<t_atom_long>(width, 0, 16384)), 0);
}

void DrawerComponent::setContentComponent(juce::Component *content)
{
    if (content == content_.getComponent())
        return;
    if (content_)
        removeChildComponent(content_.getComponent());
    // The content is held by a safe pointer and not owned: it is removed here but not deleted, and
    // it reads as null if its owner deletes it. Null content leaves the tabs over an empty area.
    content_ = content;
    if (content) {
        content->setTopLeftPosition(0, kTabHeight);
        addAndMakeVisible(content);
    }
    resized();
    // The tab that opened this content is the active one now.
    tabs_.repaint();
}

void DrawerComponent::resized()
{
    // A width of 0 is not stored, so closing the drawer keeps the last open width for the next
    // time.
    if (controller_ && getWidth() > 0)
        object_attr_setlong(controller_, zov::sym("drawerwidth"), getWidth());
    tabs_.setBounds(getLocalBounds().withHeight(kTabHeight));
    if (content_)
        content_->setBounds(getLocalBounds().withTrimmedTop(kTabHeight));
    frame_.layout();
}

std::vector<t_symbol *> DrawerComponent::titles() const
{
    std::vector<t_symbol *> out;
    if (!controller_)
        return out;
    long n = 0;
    t_atom *a = nullptr;
    // Atoms that are not symbols and empty names are skipped, so a list of "a", 3 and "" yields
    // one title. The array received is freed here, while the symbols in it stay usable.
    if (object_attr_getvalueof(controller_, zov::sym("tabs"), &n, &a) == ZOV_ERR_NONE)
        for (long i = 0; i < n; ++i)
            if (atom_gettype(a + i) == ATOM_SYMBOL && atom_getsym(a + i)->s_name[0])
                out.push_back(atom_getsym(a + i));
    sysmem_freeptr(a);
    return out;
}

/* Each tab as wide as its title and a margin, from the left. */
std::vector<std::pair<juce::String, juce::Rectangle<int>>> DrawerComponent::tabPlaces() const
{
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> places;
    // This must be the font TabBar::paint draws with, or the titles would not fit their places. A
    // title 40 pixels wide gets a tab of 56, and the next tab starts at x 56. Painting and
    // clicking both use these places, so they agree.
    const juce::Font font(12.0f);
    int x = 0;
    for (t_symbol *title : titles()) {
        const juce::String text = juce::String::fromUTF8(title->s_name);
        const int w = juce::roundToInt(font.getStringWidthFloat(text)) + 16;
        places.emplace_back(text, juce::Rectangle<int>(x, 0, w, kTabHeight));
        x += w;
    }
    return places;
}

void DrawerComponent::TabBar::paint(juce::Graphics &g)
{
    g.fillAll(juce::Colour(83, 88, 95));
    t_object *controller = drawer.controller_;
    t_symbol *active = controller ? object_attr_getsym(controller, zov::sym("activeviewname")) : nullptr;
    g.setFont(juce::Font(12.0f));
    for (const auto &[text, place] : drawer.tabPlaces()) {
        const bool lit = active && text == juce::String::fromUTF8(active->s_name);
        if (lit) {
            g.setColour(juce::Colour(149, 149, 149));
            g.fillRect(place);
        }
        g.setColour(lit ? juce::Colours::black : juce::Colour(229, 229, 229));
        g.drawText(text, place, juce::Justification::centred, true);
    }
    g.setColour(juce::Colour(60, 60, 60));
    g.fillRect(0, getHeight() - 1, getWidth(), 1);
}

void DrawerComponent::TabBar::mouseUp(const juce::MouseEvent &e)
{
    // A press that turned into a drag is not a click and chooses no tab.
    if (!e.mouseWasClicked() || !drawer.controller_)
        return;
    for (const auto &[text, place] : drawer.tabPlaces())
        if (place.contains(e.getPosition())) {
            // The click may change the drawer's content, and with it this bar's paint.
            drawercontroller_clicked(drawer.controller_, zov::sym(text.toRawUTF8()));
            repaint();
            return;
        }
}

PatcherFrameComponentFocusContainer::PatcherFrameComponentFocusContainer(PatcherFrameComponent &frame)
    : frame_(frame)
{
    // Clicks on the container's own empty area pass through it, while its children still get
    // theirs.
    setInterceptsMouseClicks(false, true);
    setWantsKeyboardFocus(true);
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

PatcherFrameComponentFocusContainer::~PatcherFrameComponentFocusContainer()
{
    // Unregistering comes first, because deleting a focused child changes the focus and would call
    // back into an object being torn down. The children are owned here and deleted.
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    deleteAllChildren();
}

void PatcherFrameComponentFocusContainer::focusGained(FocusChangeType)
{
    // The remembered component may have been deleted, moved elsewhere or hidden, so it is checked
    // before use. Otherwise the active patcher's canvas gets the keyboard, and if that is not
    // showing either, the container keeps it.
    if (juce::Component *last = lastFocused_.getComponent(); last && isParentOf(last) && last->isShowing())
        last->grabKeyboardFocus();
    else if (juce::Component *canvas = frame_.getActivePatcherComponent(); canvas && canvas->isShowing())
        canvas->grabKeyboardFocus();
}

void PatcherFrameComponentFocusContainer::globalFocusChanged(juce::Component *focused)
{
    // The desktop reports focus changes from the whole program. Ones outside this frame, and the
    // container itself, are ignored, so the remembered descendant survives them.
    if (focused && isParentOf(focused))
        lastFocused_ = focused;
}

void PatcherFrameComponentFocusContainer::focusOfChildComponentChanged(FocusChangeType)
{
    juce::Component *focused = juce::Component::getCurrentlyFocusedComponent();
    if (!focused || !isParentOf(focused))
        return;
    // Focus landing anywhere inside makes the frame's active view the active one. The test of
    // "active" avoids sending the message again while focus moves between children.
    t_object *view = frame_.getActivePatcherview();
    if (view && !object_attr_getchar(view, zov::sym("active")))
        object_method(view, zov::sym("activate"), reinterpret_cast<void *>(static_cast<t_atom_long>(1)));
}

PatcherFrameClickScreenComponent::PatcherFrameClickScreenComponent(PatcherFrameComponent &frame, t_object *target)
    : frame_(frame), target_(target)
{
    setInterceptsMouseClicks(true, false);
}

PatcherFrameClickScreenComponent::~PatcherFrameClickScreenComponent()
{
    if (juce::Component *parent = getParentComponent())
        parent->removeChildComponent(this);
}

void PatcherFrameClickScreenComponent::mouseDown(const juce::MouseEvent &)
{
    // The target is a plain pointer that may be freed while this screen is still up, so it is
    // looked up among the live objects before the message is sent.
    if (target_ && zov::live_object_contains(target_))
        object_method(target_, zov::sym("clickinscreen"));
}

} // namespace zov::window
