/*
 * Holds a patcher view's component in a floating popover window, with an optional arrow, and makes
 * it available as the "jpopupholder" object that is driven by messages and attributes. Creation
 * takes the view's component as a child, applies a dictionary of attributes through one shared
 * getter and setter, then places the popover beside the owner view's toolbar button. "vis"
 * corrects the bounds for the screen, shows the popover and may make it modal; "invis" undoes
 * those steps, and a dismissed modal popover takes the same path. While shown, a follower can move
 * it along with the owner's window. The placement functions are pure rectangle arithmetic, and the
 * component stores their arrow side and tip for its border layout and painting.
 */
#include "window/popoverholder.h"

#include <cmath>
#include <cstddef>
#include <string>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/registration.h"
#include "view/patcherview.h"
#include "window/childwindows.h"
#include "window/patcherholder.h"
#include "kernel/atomtext.h"
#include "object/attributes.h"
#include "zov/dictionaryattributes.h"
#include "zov/patcher.h"

namespace zov::window {

/* The follower. */

WindowFollower::WindowFollower(juce::Component *fr, juce::Component *fd, int e)
    : follower(fr), followed(fd ? fd->getTopLevelComponent() : nullptr), edges(e)
{
    // The follower listens to both windows, and the bounds noted here are the baseline from which
    // the first move is measured.
    if (followed) {
        followed->addComponentListener(this);
        lastBounds = followed->getBounds();
    }
    follower->addComponentListener(this);
}

WindowFollower::~WindowFollower()
{
    // A followed window that was deleted has already been set to null by componentBeingDeleted, so
    // its listener list is not touched again here.
    if (followed)
        followed->removeComponentListener(this);
    follower->removeComponentListener(this);
}

void WindowFollower::componentMovedOrResized(juce::Component &c, bool, bool)
{
    // Each chosen edge passes its own shift on. With the right edge, a window at x 100 widened
    // from 400 to 450 moves its right side from 500 to 550, so the follower goes 50 to the right;
    // with the left edge it would stay. Left wins over right and top over bottom when both flags
    // are set.
    if (&c == followed) {
        const juce::Rectangle<int> n = c.getBounds(), l = lastBounds;
        const int dx = (edges & left) ? n.getX() - l.getX() : (edges & right) ? n.getRight() - l.getRight() : 0;
        const int dy = (edges & top) ? n.getY() - l.getY() : (edges & bottom) ? n.getBottom() - l.getBottom() : 0;
        lastBounds = n;
        if (dx != 0 || dy != 0)
            follower->setTopLeftPosition(follower->getPosition() + juce::Point<int>(dx, dy));
    } else if (&c == follower && followed) {
        // When the follower itself moves, by a drag for instance, the baseline is taken afresh, so
        // the new distance between the two windows is the one kept from then on.
        lastBounds = followed->getBounds();
    }
}

void WindowFollower::componentBroughtToFront(juce::Component &c)
{
    // The false raises the follower without activating it, so the followed window keeps the
    // keyboard.
    if (&c == followed)
        follower->toFront(false);
}

void WindowFollower::componentVisibilityChanged(juce::Component &c)
{
    if (&c == followed)
        follower->setVisible(c.isVisible());
}

void WindowFollower::componentBeingDeleted(juce::Component &c)
{
    if (&c != followed)
        return;
    // After this getFollowed() gives null, which is why the popover tests it before each use of
    // the followed window.
    c.removeComponentListener(this);
    followed = nullptr;
}

/* Placement. */

namespace {

/* One axis of the placement: centred on the button when the popover is less than twice its
   length, else on the owner view, but always reaching 15 pixels beyond both of its ends. */
int popoverAlong(int length, int buttonStart, int buttonLength, double ownerStart, double ownerLength)
{
    // A popover of 50 on a button of 30 at 200 is below the limit of 60 and starts at 200 + 15 -
    // 25 = 190, centred on the button.
    if (length < 2 * buttonLength)
        return buttonStart + buttonLength / 2 - length / 2;
    // A popover of 300 on an owner from 100 with length 800 starts at 100 + 250 = 350. For a
    // button of 30 at 200 the next line pulls it back to 185; for one at 700 the start stays 350,
    // but the end 650 falls short of 745, so it moves to 445.
    int p = static_cast<int>(ownerStart) + static_cast<int>(std::trunc(ownerLength - length)) / 2;
    p = std::min(p, buttonStart - 15);
    // This test runs last and so wins when the popover is too short to pass both ends: length 25
    // on a button of 10 at 200 goes to 185 first and then to 200.
    if (p + length < buttonStart + buttonLength + 15)
        p = buttonStart + buttonLength + 15 - length;
    return p;
}

} // namespace

PopoverPlacement placeNearToolbarButton(juce::Rectangle<int> popover, juce::Rectangle<double> owner,
                                        juce::Rectangle<int> button, long bar, bool inside, bool arrow, int a,
                                        float offset)
{
    int x = popover.getX(), y = popover.getY(), w = popover.getWidth(), h = popover.getHeight();
    // The arrow's length is added on all four sides here, and the end of the function takes it off
    // again along the button's edge. With an arrow of 10, a popover of 200 by 100 becomes 220 by
    // 120 and, beside the button, ends as 220 by 100.
    if (arrow) {
        x -= a, y -= a;
        w = std::max(0, w + 2 * a), h = std::max(0, h + 2 * a);
    }
    const juce::Rectangle<int> b = button;
    PopoverPlacement p;
    if (bar >= 2 || bar < 0) {
        // The arrow side names the popover's own edge, as in getBorderSize: 0 top, 1 left, 2
        // bottom, 3 right. Side 1 therefore puts the popover to the right of the button and side 3
        // to its left. A negative bar matches neither case and gets side 1.
        p.arrowSide = ((bar == 3 && inside) || (bar == 2 && !inside)) ? 3 : 1;
        if (p.arrowSide == 1) {
            // The offset is the gap between button and popover, while the tip stays on the
            // button's edge: a button ending at 130 with offset 6 gives a popover from 136 and a
            // tip at 130.
            x = b.getRight() + static_cast<int>(offset);
            p.arrowTip.x = b.getRight();
        } else {
            x = b.getX() - static_cast<int>(w + offset);
            p.arrowTip.x = b.getX();
        }
        y = popoverAlong(h, b.getY(), b.getHeight(), owner.getY(), owner.getHeight());
        p.arrowTip.y = b.getY() + b.getHeight() / 2;
    } else {
        // Bar 0 opens upwards when inside and downwards when not; bar 1 does the opposite. Side 0
        // means below the button, with the arrow on the popover's top edge.
        p.arrowSide = ((bar == 0 && !inside) || (bar == 1 && inside)) ? 0 : 2;
        if (p.arrowSide == 0) {
            y = b.getBottom() + static_cast<int>(offset);
            p.arrowTip.y = b.getBottom();
        } else {
            y = b.getY() - static_cast<int>(h + offset);
            p.arrowTip.y = b.getY();
        }
        x = popoverAlong(w, b.getX(), b.getWidth(), owner.getX(), owner.getWidth());
        p.arrowTip.x = b.getX() + b.getWidth() / 2;
    }
    // The y was worked out for the enlarged height, so adding the arrow's length to it and taking
    // twice that from the height keeps the popover's centre where popoverAlong put it.
    if (arrow && (p.arrowSide == 1 || p.arrowSide == 3))
        p.bounds = {x, y + a, w, std::max(0, h - 2 * a)};
    else if (arrow)
        p.bounds = {x + a, y, std::max(0, w - 2 * a), h};
    else
        p.bounds = {x, y, w, h};
    return p;
}

juce::Rectangle<int> keepPopoverOnScreen(juce::Rectangle<int> r, juce::Rectangle<int> b, juce::Rectangle<int> m)
{
    // A popover that is partly visible may stay where it is. One 300 wide at 1800 on an area
    // ending at 1920 shrinks to 1820 to 2080 for the test, still meets the area and is returned
    // unmoved, button or not.
    if (!m.isEmpty() && r.reduced(20).intersects(m))
        return r;
    // Right is corrected before left, and bottom before top, so a popover larger than the area
    // ends up aligned with its left and top edges and runs over at the other end.
    if (r.getRight() > m.getRight())
        r.setX(m.getRight() - r.getWidth());
    if (r.getX() < m.getX())
        r.setX(m.getX());
    if (r.getBottom() > m.getBottom())
        r.setY(m.getBottom() - r.getHeight());
    if (r.getY() < m.getY())
        r.setY(m.getY());
    // A popover that was moved must not cover its button. With a width of 300 and an area ending
    // at 1920, a button ending at 130 sends it to 135; one from 1800 to 1830 has no room on the
    // right, so it goes to 1800 - 5 - 300 = 1495.
    if (!b.isEmpty() && b.intersects(r))
        r.setX(b.getRight() + r.getWidth() + 5 < m.getRight() ? b.getRight() + 5 : b.getX() - 5 - r.getWidth());
    return r;
}

juce::Rectangle<int> collapsedPopoverBounds(juce::Rectangle<int> r, int growPos)
{
    // The result is the one-pixel strip from which the popover grows and into which it shrinks.
    // Bounds of 200 by 80 at (100, 50) give for 2 a strip at x 299, the right edge. Any other
    // value returns the full bounds, so nothing changes size.
    switch (growPos) {
    case 0: return r.withWidth(1);
    case 1: return r.withHeight(1);
    case 2: return {r.getRight() - 1, r.getY(), 1, r.getHeight()};
    case 3: return {r.getX(), r.getBottom() - 1, r.getWidth(), 1};
    default: return r;
    }
}

/* The popover. */

JPopupHolderComponent::JPopupHolderComponent(t_object *v) : view(v)
{
    // The view fills in the pointer; if it stays null, setPatcherComponent returns at once and the
    // popover has no content.
    juce::Component *pc = nullptr;
    object_method(view, gensym("patchercomponent"), &pc);
    setPatcherComponent(pc);
    setWantsKeyboardFocus(false);
    juce::Component *content = nullptr;
    object_method(view, gensym("patchercontentcomponent"), &content);
    contentComponent = content;
    // Presses on the patcher's content thus reach mouseDown and mouseDrag here, so the popover can
    // be dragged by its background. The false leaves out events of components nested in the
    // content.
    if (content)
        content->addMouseListener(this, false);
}

JPopupHolderComponent::~JPopupHolderComponent()
{
    // The animation and the modal state are ended first, while the component is still whole. Then
    // each listener is taken off, since the content component can outlive the popover.
    juce::Desktop::getInstance().getAnimator().cancelAnimation(this, false);
    if (isCurrentlyModal(false))
        exitModalState(0);
    follower.reset();
    if (contentComponent)
        contentComponent->removeMouseListener(this);
    if (clickScreen)
        clickScreen->removeMouseListener(this);
    releasePatcherComponent();
}

t_object *JPopupHolderComponent::getOwnerView() const
{
    // An owner view freed since it was set is no owner.
    return ownerView && live_object_contains(ownerView) ? ownerView : nullptr;
}

void JPopupHolderComponent::setPatcherComponent(juce::Component *c)
{
    if (!c)
        return;
    // The screen position has to be read before the component becomes a child here, because from
    // then on its bounds are relative to the popover.
    const juce::Rectangle<int> at = c->getScreenBounds();
    patcherComponent = c;
    addAndMakeVisible(c);
    // A component just added lies on top, so the click screen is raised above it again to go on
    // catching the mouse.
    if (clickScreen)
        clickScreen->toFront(false);
    setPatcherComponentBounds(at);
}

void JPopupHolderComponent::releasePatcherComponent()
{
    // The component is borrowed from the view, so it is detached and not deleted. If it has
    // meanwhile been given another parent, it is left there.
    if (patcherComponent && patcherComponent->getParentComponent() == this)
        removeChildComponent(patcherComponent);
    patcherComponent = nullptr;
}

juce::BorderSize<int> JPopupHolderComponent::getBorderSize() const
{
    // With a thickness of 2, an arrow of 10 and the arrow on side 1, the border is 12 on the left
    // and 2 elsewhere. The patcher sits inside that border.
    const int t = juce::roundToInt(borderThickness);
    juce::BorderSize<int> b(t);
    if (drawArrow) {
        switch (arrowSide) {
        case 0: b.setTop(t + arrowSize); break;
        case 1: b.setLeft(t + arrowSize); break;
        case 2: b.setBottom(t + arrowSize); break;
        case 3: b.setRight(t + arrowSize); break;
        default: break;
        }
    }
    return b;
}

void JPopupHolderComponent::setPatcherComponentBounds(juce::Rectangle<int> r)
{
    // The rectangle is the patcher's, and the popover's bounds grow around it. The explicit
    // resized() is needed because setBounds lays nothing out when the size is unchanged, though
    // the patcher inside may be new.
    setBounds(getBorderSize().addedTo(r));
    resized();
}

void JPopupHolderComponent::resized()
{
    const juce::Rectangle<int> inner = getBorderSize().subtractedFrom(getLocalBounds());
    if (patcherComponent)
        patcherComponent->setBounds(inner);
    if (clickScreen)
        clickScreen->setBounds(inner);
}

void JPopupHolderComponent::setBorderThickness(float t)
{
    t = std::isfinite(t) ? juce::jlimit(0.0f, 100.0f, t) : borderThickness;
    if (t != borderThickness) {
        // The popover grows or shrinks by the difference on every side so that the patcher keeps
        // its place. From 2 to 5 the difference is -3, and reducing by -3 adds 3 on each side. The
        // new thickness is stored after that, so the layout is done once more below.
        const int d = static_cast<int>(borderThickness - t);
        setBounds(getBounds().reduced(d));
        borderThickness = t;
    }
    resized();
    repaint();
}

void JPopupHolderComponent::setCornerSize(float c)
{
    if (std::isfinite(c))
        cornerSize = juce::jlimit(0.0f, 1000.0f, c);
    repaint();
}

void JPopupHolderComponent::setBorderColour(juce::Colour c)
{
    borderColour = c;
    repaint();
}

void JPopupHolderComponent::setToolbarOffset(float o)
{
    if (std::isfinite(o))
        toolbarOffset = juce::jlimit(-1000.0f, 1000.0f, o);
    repaint();
}

void JPopupHolderComponent::setAnimationTime(double ms)
{
    // The fraction is cut off, so any time below one millisecond becomes 0, which vis() and
    // invis() take as no animation.
    if (std::isfinite(ms))
        animationTime = static_cast<int>(juce::jlimit(0.0, 10000.0, ms));
}

void JPopupHolderComponent::setFollowEdges(int e)
{
    followEdges = e;
    if (follower)
        follower->setEdges(e);
}

void JPopupHolderComponent::setDrawArrow(bool on)
{
    drawArrow = on;
    repaint();
}

void JPopupHolderComponent::setClickScreenBlocksMouse(bool on)
{
    clickScreenBlocksMouse = on;
    setupClickScreenComponent();
}

void JPopupHolderComponent::setupClickScreenComponent()
{
    // The screen is made on first need and then kept; turning the setting off merely makes it
    // transparent to the mouse. It covers the patcher and reports presses to this component, so
    // dragging still works through it.
    if (!clickScreen && clickScreenBlocksMouse) {
        clickScreen = std::make_unique<juce::Component>("clickscreen");
        addAndMakeVisible(clickScreen.get());
        clickScreen->addMouseListener(this, false);
    }
    // Turned off, the screen lets clicks through again.
    if (clickScreen)
        clickScreen->setInterceptsMouseClicks(clickScreenBlocksMouse, false);
    resized();
}

juce::Rectangle<int> JPopupHolderComponent::toolbarButton(long &bar) const
{
    bar = 0;
    t_object *owner = getOwnerView();
    if (!owner || !toolbarCommand)
        return {};
    // The rectangle starts at zero, so a view that does not fill it in gives an empty button, the
    // same result as for a missing owner or command.
    t_rect r{};
    object_method(owner, gensym("gettoolbaritemscreenboundsandbar"), toolbarCommand, &r, &bar);
    const juce::Rectangle<int> b(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                                 static_cast<int>(r.height));
    return b.getWidth() > 0 && b.getHeight() > 0 ? b : juce::Rectangle<int>();
}

void JPopupHolderComponent::positionNearToolbarButton()
{
    if (!toolbarCommand)
        return;
    t_rect v{};
    if (t_object *owner = getOwnerView())
        patcherview_get_rect(owner, &v);
    long bar = 0;
    const juce::Rectangle<int> button = toolbarButton(bar);
    const PopoverPlacement p = placeNearToolbarButton(getBounds(), {v.x, v.y, v.width, v.height}, button, bar,
                                                      positionInsideToolbar, drawArrow, arrowSize, toolbarOffset);
    // The side is stored before setBounds because the resize it causes reads the side through
    // getBorderSize. The tip is kept in screen coordinates, and setupBorderPath converts it when
    // painting.
    arrowSide = p.arrowSide;
    arrowTipX = p.arrowTip.x;
    arrowTipY = p.arrowTip.y;
    setBounds(p.bounds);
}

void JPopupHolderComponent::adjustBoundsToKeepOnScreen()
{
    long bar = 0;
    const juce::Rectangle<int> button = toolbarButton(bar);
    const juce::Rectangle<int> r = getBounds();
    juce::Rectangle<int> area;
    // The display is chosen by the popover's centre, and its user area leaves out parts such as
    // the menu bar or taskbar.
    if (const juce::Displays::Display *d = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(r.getCentre()))
        area = d->userArea;
    setBounds(keepPopoverOnScreen(r, button, area));
}

void JPopupHolderComponent::followComponent(juce::Component *c)
{
    juce::Component *top = c ? c->getTopLevelComponent() : nullptr;
    // A follower already on this window is kept, together with its baseline. Otherwise a new one
    // replaces it, or none when there is no component.
    if (follower && follower->getFollowed() == top)
        return;
    follower = top ? std::make_unique<WindowFollower>(this, top, followEdges) : nullptr;
}

void JPopupHolderComponent::vis(bool autodismiss)
{
    t_object *owner = getOwnerView();
    if (owner && followOwnerView) {
        juce::Component *c = nullptr;
        object_method(owner, gensym("getcomponent"), &c);
        if (c)
            followComponent(c);
    }
    // This comes before the animation, which takes the current bounds as the size to grow to.
    adjustBoundsToKeepOnScreen();
    if (animationTime != 0)
        animateVisible();
    else
        setVisible(true);
    // The native window has to exist before the next step, which ties it to the followed window so
    // that the two stay together.
    addToDesktop(ignoreKeyPresses ? juce::ComponentPeer::windowIgnoresKeyPresses : 0);
    if (follower && follower->getFollowed() && follower->getFollowed()->getPeer())
        AssociateWithParent(this, follower->getFollowed());
    if (wantsFocus)
        grabKeyboardFocus();
    // The flag records that this showing closes by itself; inputAttemptWhenModal and
    // focusOfChildComponentChanged do nothing without it. The last argument below keeps the
    // component alive when the modal state ends, since the window object deletes it.
    modal = autodismiss;
    if (modal && !isCurrentlyModal(false))
        enterModalState(true, nullptr, false);
}

void JPopupHolderComponent::invis()
{
    if (hiding)
        return;
    // The calls below can lead back into this method, so the flag makes the inner call return at
    // once. It is cleared at the very end, when the popover can be shown and hidden again.
    hiding = true;
    juce::Component::SafePointer<JPopupHolderComponent> self(this);
    // Hiding the view sends "invis" back here, which finds the popover hiding already.
    if (object_attr_getchar(view, gensym("visible")))
        patcherview_set_visible(view, 0);
    // Hiding the view can delete this popover, and in that case no member may be touched any more.
    if (!self)
        return;
    if (follower && follower->getFollowed())
        follower.reset();
    DisassociateFromParent(this);
    if (isCurrentlyModal(false))
        exitModalState(0);
    // The closing animation takes its picture of the popover, so it has to start before the
    // component is hidden and leaves the desktop.
    if (animationTime != 0 && isVisible())
        animateInvisible();
    setVisible(false);
    DisassociateFromParent(this);
    if (isOnDesktop())
        removeFromDesktop();
    hiding = false;
}

void JPopupHolderComponent::animateVisible()
{
    const juce::Rectangle<int> full = getBounds();
    // The strip is set before the component becomes visible, so the full size does not flash up
    // first. The speeds 3.0 and 0.0 make the growth start fast and come to rest.
    setBounds(collapsedPopoverBounds(full, animationGrowPos));
    setVisible(true);
    juce::Desktop::getInstance().getAnimator().animateComponent(this, full, 1.0f, animationTime, false, 3.0, 0.0);
}

void JPopupHolderComponent::animateInvisible()
{
    const juce::Rectangle<int> full = getBounds();
    juce::Desktop::getInstance().getAnimator().animateComponent(
        this, collapsedPopoverBounds(full, animationGrowPos), 1.0f, animationTime, true, 3.0, 0.0);
    // The proxy takes the picture away; the popover itself keeps its bounds for the next show.
    setBounds(full);
}

void JPopupHolderComponent::inputAttemptWhenModal()
{
    if (!modal)
        return;
    juce::Component::SafePointer<JPopupHolderComponent> self(this);
    // Ending the modal state and hiding both move the keyboard focus, which would make
    // focusOfChildComponentChanged close the popover a second time; the flag stops that. The
    // pointer check guards the reset, as the popover may be deleted by then.
    closing = true;
    exitModalState(0);
    invis();
    if (self)
        closing = false;
}

void JPopupHolderComponent::focusOfChildComponentChanged(FocusChangeType)
{
    // An automatically closing popover that took the keyboard closes once the focus is neither on
    // it nor on one of its children. Focus moving between its own children does not count.
    if (!modal || !wantsFocus || closing || hasKeyboardFocus(true))
        return;
    exitModalState(0);
    invis();
}

void JPopupHolderComponent::mouseDown(const juce::MouseEvent &)
{
    // Raising the followed window also raises this one through componentBroughtToFront, so a click
    // brings both forward.
    if (follower && follower->getFollowed())
        follower->getFollowed()->toFront(true);
    dragStartX = getX();
    dragStartY = getY();
}

void JPopupHolderComponent::mouseDrag(const juce::MouseEvent &e)
{
    // Each position is the start plus the whole distance since the press, so nothing adds up:
    // pressed at x 300 and dragged by 25, it is at 325.
    if (canDragBackground)
        setTopLeftPosition(dragStartX + e.getDistanceFromDragStartX(), dragStartY + e.getDistanceFromDragStartY());
}

juce::Colour JPopupHolderComponent::getBackgroundColour() const { return heldPatcherBackground(view); }

void JPopupHolderComponent::setupBorderPath(juce::Path &path) const
{
    if (!patcherComponent)
        return;
    const juce::Rectangle<float> b = patcherComponent->getBounds().toFloat();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    if (w <= 1 || h <= 1)
        return;
    const float r = cornerSize, a = float(arrowSize);
    // The tip is stored in screen coordinates; converting it at each paint keeps the path in the
    // component's own space.
    const juce::Point<float> t = getLocalPoint(nullptr, juce::Point<int>(arrowTipX, arrowTipY)).toFloat();
    const float pi = juce::MathConstants<float>::pi;
    // The outline runs clockwise from the top left and follows the patcher's bounds, not the
    // popover's, so the arrow reaches into the border. On its side the line leaves the edge half
    // an arrow before the tip and returns half after: with a size of 10 and a tip at 80, at 75 and
    // 85.
    path.startNewSubPath(x + r, y);
    if (drawArrow && arrowSide == 0) {
        path.lineTo(t.x - a / 2, y);
        path.lineTo(t);
        path.lineTo(t.x + a / 2, y);
    }
    path.lineTo(x + w - r, y);
    if (r > 0)
        path.addArc(x + w - 2 * r, y, 2 * r, 2 * r, 0, pi / 2);
    if (drawArrow && arrowSide == 3) {
        path.lineTo(x + w, t.y - a / 2);
        path.lineTo(t);
        path.lineTo(x + w, t.y + a / 2);
    }
    path.lineTo(x + w, y + h - r);
    if (r > 0)
        path.addArc(x + w - 2 * r, y + h - 2 * r, 2 * r, 2 * r, pi / 2, pi);
    // The bottom is drawn from right to left, and the left side upwards, so the arrow's two base
    // points come in the opposite order to those on the top and right.
    if (drawArrow && arrowSide == 2) {
        path.lineTo(t.x + a / 2, y + h);
        path.lineTo(t);
        path.lineTo(t.x - a / 2, y + h);
    }
    path.lineTo(x + r, y + h);
    if (r > 0)
        path.addArc(x, y + h - 2 * r, 2 * r, 2 * r, pi, 3 * pi / 2);
    if (drawArrow && arrowSide == 1) {
        path.lineTo(x, t.y + a / 2);
        path.lineTo(t);
        path.lineTo(x, t.y - a / 2);
    }
    path.lineTo(x, y + r);
    if (r > 0)
        path.addArc(x, y, 2 * r, 2 * r, 3 * pi / 2, 6.2331853f);
    path.closeSubPath();
}

void JPopupHolderComponent::paint(juce::Graphics &g)
{
    const juce::Colour fill = getBackgroundColour();
    const bool frame = borderThickness > 0 && !borderColour.isTransparent();
    if (drawArrow) {
        juce::Path path;
        setupBorderPath(path);
        if (!fill.isTransparent()) {
            g.setColour(fill);
            g.fillPath(path);
        }
        if (frame) {
            g.setColour(borderColour);
            g.strokePath(path, juce::PathStrokeType(borderThickness, juce::PathStrokeType::mitered,
                                                    juce::PathStrokeType::butt));
        }
        return;
    }
    if (!fill.isTransparent()) {
        g.setColour(fill);
        g.fillRoundedRectangle(getLocalBounds().toFloat(), cornerSize);
    }
    if (frame) {
        // A stroke lies half on each side of its line, so the rectangle is inset by half the
        // thickness: 4 pixels of border start at 2 and stay inside the bounds.
        const float t = borderThickness;
        g.setColour(borderColour);
        g.drawRoundedRectangle(t / 2, t / 2, getWidth() - t, getHeight() - t, cornerSize, t);
    }
}

/* The window object and its attributes. */

namespace {

// The object header must come first, as object pointers are cast to this type. The component
// belongs to this object and is deleted in popupHolderFree, while the view is only referred to.
struct t_jpopupholder {
    t_object ob;
    void *obex;
    t_object *view;
    JPopupHolderComponent *component;
    char autodismiss;
};

t_class *g_popupHolderClass = nullptr;

t_jpopupholder *asPopupHolder(t_object *o)
{
    // The class is compared before the cast, so an object of another kind, a null one or any
    // before registration gives null.
    return o && g_popupHolderClass && object_class(o) == g_popupHolderClass ? reinterpret_cast<t_jpopupholder *>(o)
                                                                            : nullptr;
}

t_symbol *popAttrName(t_object *attr) { return static_cast<t_symbol *>(object_method(attr, gensym("getname"))); }

t_zov_err popAttrGive(long *ac, t_atom **av, long n)
{
    char alloc = 0;
    if (atom_alloc_array(n, ac, av, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    *ac = n;
    return ZOV_ERR_NONE;
}

t_zov_err popAttrGet(t_jpopupholder *x, t_object *attr, long *ac, t_atom **av)
{
    JPopupHolderComponent *c = x->component;
    if (!c)
        return ZOV_ERR_GENERIC;
    // One getter serves all attributes and tells them apart by name, because their values live in
    // the component; autodismiss alone is kept in the object.
    const std::string name = popAttrName(attr)->s_name;
    if (name == "bordercolor") {
        if (popAttrGive(ac, av, 4) != ZOV_ERR_NONE)
            return ZOV_ERR_GENERIC;
        const juce::Colour k = c->getBorderColour();
        const float v[4] = {k.getFloatRed(), k.getFloatGreen(), k.getFloatBlue(), k.getFloatAlpha()};
        for (int i = 0; i < 4; ++i)
            atom_setfloat(*av + i, v[i]);
        return ZOV_ERR_NONE;
    }
    if (popAttrGive(ac, av, 1) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    t_atom *a = *av;
    if (name == "ownerview")
        atom_setobj(a, c->getOwnerView());
    else if (name == "toolbarcmd")
        atom_setsym(a, c->getToolbarCommand() ? c->getToolbarCommand() : gensym(""));
    else if (name == "autodismiss")
        atom_setlong(a, x->autodismiss);
    else if (name == "followownerview")
        atom_setlong(a, c->followOwnerView);
    else if (name == "ignorekeypresses")
        atom_setlong(a, c->ignoreKeyPresses);
    else if (name == "positioninsidetoolbar")
        atom_setlong(a, c->positionInsideToolbar);
    else if (name == "drawarrow")
        atom_setlong(a, c->getDrawArrow());
    else if (name == "candragbackground")
        atom_setlong(a, c->canDragBackground);
    else if (name == "clickscreenshouldblockmouse")
        atom_setlong(a, c->getClickScreenBlocksMouse());
    else if (name == "borderthickness")
        atom_setfloat(a, c->getBorderThickness());
    else if (name == "bordercornersize")
        atom_setfloat(a, c->getCornerSize());
    else if (name == "toolbaroffset")
        atom_setfloat(a, c->getToolbarOffset());
    else if (name == "animationtime")
        atom_setfloat(a, c->getAnimationTime());
    else if (name == "animationgrowpos")
        atom_setlong(a, c->getAnimationGrowPos());
    else if (name == "followedges")
        atom_setlong(a, c->getFollowEdges());
    return ZOV_ERR_NONE;
}

/* A number given to a setting: false for no atom, a non-number or one that is not finite. */
bool popAttrNumber(long argc, t_atom *argv, double &out)
{
    if (argc < 1 || !argv || (atom_gettype(argv) != ATOM_LONG && atom_gettype(argv) != ATOM_FLOAT))
        return false;
    out = atom_getfloat(argv);
    return std::isfinite(out);
}

t_zov_err popAttrSet(t_jpopupholder *x, t_object *attr, long argc, t_atom *argv)
{
    JPopupHolderComponent *c = x->component;
    if (!c || argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    const std::string name = popAttrName(attr)->s_name;
    if (name == "ownerview") {
        // An argument that is not an object clears the owner, and in the same way a non-symbol or
        // empty command clears the toolbar command below.
        c->setOwnerView(atom_gettype(argv) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(argv)) : nullptr);
        return ZOV_ERR_NONE;
    }
    if (name == "toolbarcmd") {
        t_symbol *s = atom_gettype(argv) == ATOM_SYMBOL ? atom_getsym(argv) : nullptr;
        c->setToolbarCommand(s && *s->s_name ? s : nullptr);
        return ZOV_ERR_NONE;
    }
    if (name == "bordercolor") {
        // Four numbers, each from 0 to 1; anything less leaves the colour.
        double v[4];
        if (argc < 4)
            return ZOV_ERR_GENERIC;
        for (int i = 0; i < 4; ++i)
            if (!popAttrNumber(1, argv + i, v[i]))
                return ZOV_ERR_GENERIC;
        // Numbers outside the range are clamped, not refused: 1.5 becomes 1. All four are checked
        // before the colour is set, so a bad one leaves the old colour whole.
        auto unit = [](double d) { return float(juce::jlimit(0.0, 1.0, d)); };
        c->setBorderColour(juce::Colour::fromFloatRGBA(unit(v[0]), unit(v[1]), unit(v[2]), unit(v[3])));
        return ZOV_ERR_NONE;
    }
    double v = 0;
    if (!popAttrNumber(argc, argv, v))
        return ZOV_ERR_GENERIC;
    // Any number other than 0 turns a switch on, 0.2 included. The settings that take whole
    // numbers cut off the fraction after clamping, so a grow position of 2.7 is 2.
    const bool on = v != 0;
    if (name == "autodismiss")
        x->autodismiss = on;
    else if (name == "followownerview")
        c->followOwnerView = on;
    else if (name == "ignorekeypresses")
        c->ignoreKeyPresses = on;
    else if (name == "positioninsidetoolbar")
        c->positionInsideToolbar = on;
    else if (name == "drawarrow")
        c->setDrawArrow(on);
    else if (name == "candragbackground")
        c->canDragBackground = on;
    else if (name == "clickscreenshouldblockmouse")
        c->setClickScreenBlocksMouse(on);
    else if (name == "borderthickness")
        c->setBorderThickness(float(v));
    else if (name == "bordercornersize")
        c->setCornerSize(float(v));
    else if (name == "toolbaroffset")
        c->setToolbarOffset(float(v));
    else if (name == "animationtime")
        c->setAnimationTime(v);
    else if (name == "animationgrowpos")
        c->setAnimationGrowPos(static_cast<int>(juce::jlimit(0.0, 127.0, v)));
    else if (name == "followedges")
        c->setFollowEdges(static_cast<int>(juce::jlimit(0.0, 15.0, v)));
    return ZOV_ERR_NONE;
}

void *popupHolderNew(t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_OBJECT || !atom_getobj(argv))
        return nullptr;
    auto *x = static_cast<t_jpopupholder *>(object_alloc(g_popupHolderClass));
    if (!x)
        return nullptr;
    x->view = static_cast<t_object *>(atom_getobj(argv));
    // The rectangle is read before the constructor moves the view's component into the popover,
    // and it is applied afterwards as the patcher's place on the screen.
    t_rect r{};
    const bool placed = patcherview_get_rect(x->view, &r) == ZOV_ERR_NONE;
    x->component = new JPopupHolderComponent(x->view);
    if (placed)
        object_method(x, gensym("setrect"), &r);
    // The attributes can be applied only now, because popAttrSet fails while there is no
    // component.
    if (argc > 1 && atom_gettype(argv + 1) == ATOM_OBJECT && atom_getobj(argv + 1))
        attr_dictionary_process(x, static_cast<t_dictionary *>(atom_getobj(argv + 1)));
    // Placement comes last because the owner, the command, the arrow and the offset may all have
    // come from the dictionary. Without a command the popover stays where the view was.
    x->component->positionNearToolbarButton();
    return x;
}

void popupHolderFree(t_jpopupholder *x)
{
    if (JPopupHolderComponent *c = x->component) {
        // The pointer is cleared before the deletion, so messages that arrive while the component
        // goes away find none and do nothing.
        x->component = nullptr;
        c->releasePatcherComponent();
        delete c;
    }
}

void popupHolderVis(t_jpopupholder *x)
{
    if (x->component)
        x->component->vis(x->autodismiss != 0);
}

void popupHolderInvis(t_jpopupholder *x)
{
    JPopupHolderComponent *c = x->component;
    if (!c)
        return;
    // The bounds are stored in the patcher as "defrect" before hiding starts, since that can
    // change or remove the popover. They include the border.
    const juce::Rectangle<int> b = c->getBounds();
    t_rect r{double(b.getX()), double(b.getY()), double(b.getWidth()), double(b.getHeight())};
    if (t_object *patcher = patcherview_get_patcher(x->view))
        object_attr_set_rect(patcher, gensym("defrect"), &r);
    c->invis();
}

t_atom_long popupHolderGetRect(t_jpopupholder *x, t_rect *r)
{
    if (!r || !x->component)
        return 0;
    // These are the outer bounds, while "setrect" takes the patcher's. With a border of 2 and no
    // arrow, setting 200 by 100 at (100, 100) reads back as 204 by 104 at (98, 98).
    const juce::Rectangle<int> b = x->component->getBounds();
    *r = {double(b.getX()), double(b.getY()), double(b.getWidth()), double(b.getHeight())};
    return 1;
}

void popupHolderSetRect(t_jpopupholder *x, t_rect *r)
{
    t_rect g{};
    if (x->component && holderRectGiven(r, g))
        x->component->setPatcherComponentBounds({juce::roundToInt(g.x), juce::roundToInt(g.y),
                                                 juce::roundToInt(g.width), juce::roundToInt(g.height)});
}

void popupHolderFocusComponent(t_jpopupholder *, juce::Component **out)
{
    if (out)
        *out = nullptr; // the popover never wants the keyboard
}

void popupHolderPeer(t_jpopupholder *x, juce::ComponentPeer **out)
{
    if (out)
        *out = x->component ? x->component->getPeer() : nullptr;
}

// These two give fixed answers: 1 to "paintsbackground" and 0 to "notify".
t_atom_long popupHolderOne(t_jpopupholder *) { return 1; }
t_atom_long popupHolderZero(t_jpopupholder *) { return 0; }

void popupHolderHelpOk(t_jpopupholder *, t_atom_long *out)
{
    if (out)
        *out = 0;
}

void popupHolderNothing(t_jpopupholder *) {}
void *popupHolderGetWind(t_jpopupholder *x) { return x; }

} // namespace

void jpopupholder_initclass()
{
    // A second call leaves the registered class alone; the class pointer set on the last line
    // serves as the mark.
    if (g_popupHolderClass)
        return;
    t_class *c = class_new("jpopupholder", zov::asMethod(&popupHolderNew), zov::asMethod(&popupHolderFree),
                           sizeof(t_jpopupholder), nullptr, ATOM_VARLIST, 0);
    class_obexoffset_set(c, offsetof(t_jpopupholder, obex));
    auto add = [c](method m, const char *name) { class_addmethod(c, m, name, ATOM_NOTCALLABLE, 0); };
    add(zov::asMethod(&popupHolderVis), "vis");
    add(zov::asMethod(&popupHolderInvis), "invis");
    add(zov::asMethod(&popupHolderGetRect), "getrect");
    add(zov::asMethod(&popupHolderSetRect), "setrect");
    add(zov::asMethod(&popupHolderFocusComponent), "getdefaultfocuscomponent");
    add(zov::asMethod(&popupHolderPeer), "getcomponentpeer");
    add(zov::asMethod(&popupHolderOne), "paintsbackground");
    add(zov::asMethod(&popupHolderHelpOk), "helpok");
    add(zov::asMethod(&popupHolderZero), "notify");
    add(zov::asMethod(&popupHolderNothing), "settitle");
    add(zov::asMethod(&popupHolderNothing), "updatecomponent");
    add(zov::asMethod(&popupHolderGetWind), "getwind");
    // The table gives each attribute's name, type and number of values. The setter converts and
    // limits what comes in, so the type here does not restrict it to a range.
    const struct {
        const char *name, *type;
        long size;
    } attrs[] = {{"ownerview", "object", 1},         {"toolbarcmd", "symbol", 1},
                 {"autodismiss", "char", 1},         {"followownerview", "char", 1},
                 {"ignorekeypresses", "char", 1},    {"positioninsidetoolbar", "char", 1},
                 {"drawarrow", "char", 1},           {"candragbackground", "char", 1},
                 {"clickscreenshouldblockmouse", "char", 1}, {"borderthickness", "float32", 1},
                 {"bordercornersize", "float32", 1}, {"bordercolor", "float32", 4},
                 {"toolbaroffset", "float32", 1},    {"animationtime", "float32", 1},
                 {"animationgrowpos", "char", 1},    {"followedges", "char", 1}};
    for (const auto &a : attrs) {
        // An attribute with several values, here the colour with its four, needs the array form.
        // The zero offsets stand for no field of the struct, as both accessors go to the
        // component.
        if (a.size == 1)
            class_addattr(c, attribute_new(a.name, gensym(a.type), 0, zov::asMethod(&popAttrGet),
                                           zov::asMethod(&popAttrSet)));
        else
            class_addattr(c, attr_offset_array_new(a.name, gensym(a.type), a.size, 0, zov::asMethod(&popAttrGet),
                                                   zov::asMethod(&popAttrSet), 0, 0));
    }
    class_register(gensym("nobox"), c);
    g_popupHolderClass = c;
}

JPopupHolderComponent *popupHolderComponent(t_object *holder)
{
    // The component still belongs to the holder, so a caller must not delete it; null comes back
    // for an object of another class.
    t_jpopupholder *x = asPopupHolder(holder);
    return x ? x->component : nullptr;
}

} // namespace zov::window
