/*
 * Makes a component tree behave as a window of its own while it is painted inside another
 * component. Putting the holder on the desktop makes the toolkit ask it for a peer, and that peer
 * answers questions of position, hits and focus from the owner. Pointer events go from the owner
 * through the peer to the content; repaint requests come back the same way, and the next paint
 * draws the holder through the path. Owner, holder and content share one size and origin, so local
 * coordinates pass between them unchanged.
 */
#include "window/magnifierclip.h"

namespace zov::window {

void PeerHolderComp::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel)
{
    // A wheel move the content leaves unused climbs to the holder, which has no parent. It goes on
    // to the owner's parent and not to the owner, whose wheel handler would feed it to the peer
    // again, round and round.
    if (juce::Component *lens = owner.getParentComponent())
        lens->mouseWheelMove(e.getEventRelativeTo(lens), wheel);
}

juce::ComponentPeer *PeerHolderComp::createNewPeer(int styleFlags, void *)
{
    return new ClippedToPathPeer(*this, owner, styleFlags);
}

ClippedToPathPeer::ClippedToPathPeer(juce::Component &holder, ClippedToPathComponent &owner, int styleFlags)
    : juce::ComponentPeer(holder, styleFlags), owner(owner)
{
    juce::ComponentPeer::setWindowIsTransparentToHitTest(true);
}

juce::Rectangle<int> ClippedToPathPeer::getBounds() const
{
    return owner.getScreenBounds();
}

juce::Point<float> ClippedToPathPeer::localToGlobal(juce::Point<float> p)
{
    return owner.localPointToGlobal(p);
}

juce::Point<float> ClippedToPathPeer::globalToLocal(juce::Point<float> p)
{
    return owner.getLocalPoint(nullptr, p);
}

bool ClippedToPathPeer::contains(juce::Point<int> p, bool) const
{
    return const_cast<ClippedToPathComponent &>(owner).hitTest(p.x, p.y);
}

bool ClippedToPathPeer::isFocused() const
{
    juce::ComponentPeer *real = owner.getPeer();
    return real && real->isFocused();
}

void ClippedToPathPeer::grabFocus()
{
    // A window that takes no keys (the lens) never takes the focus from the window below it.
    juce::ComponentPeer *real = owner.getPeer();
    if (real && (real->getStyleFlags() & juce::ComponentPeer::windowIgnoresKeyPresses) == 0)
        real->grabFocus();
}

// The real peer finds the focused text target itself (the toolkit keeps its own request private).
void ClippedToPathPeer::textInputRequired(juce::Point<int>, juce::TextInputTarget &)
{
    if (juce::ComponentPeer *real = owner.getPeer())
        real->refreshTextInputTarget();
}

void ClippedToPathPeer::repaint(const juce::Rectangle<int> &area) { owner.repaint(area); }

ClippedToPathComponent::ClippedToPathComponent() : holder(std::make_unique<PeerHolderComp>(*this))
{
    // addToDesktop is what calls createNewPeer, so the peer can be fetched only after it. The
    // pointer kept here does not own the peer, which lasts as long as the holder stays on the
    // desktop.
    holder->addToDesktop(0);
    peer = dynamic_cast<ClippedToPathPeer *>(holder->getPeer());
    holder->setVisible(true);
    resized();
}

ClippedToPathComponent::~ClippedToPathComponent()
{
    if (juce::Component *c = content.getComponent())
        holder->removeChildComponent(c);
    // Reset here and not left to the member destructors: those run in reverse order and would end
    // the paths and the content pointer while the holder's peer could still call its owner.
    holder.reset();
}

void ClippedToPathComponent::setContentComponent(juce::Component *c)
{
    if (juce::Component *old = content.getComponent())
        holder->removeChildComponent(old);
    content = c;
    if (c)
        holder->addAndMakeVisible(c);
    resized();
    repaint();
}

void ClippedToPathComponent::setClippingPath(const juce::Path &path)
{
    clipPath = path;
    clipStroke.clear();
    // The stroke is centred on the path, so its width of 5 reaches 2.5 to either side.
    juce::PathStrokeType(5.0f).createStrokedPath(clipStroke, clipPath);
    repaint();
}

bool ClippedToPathComponent::isComponentContentComponentOrHolderComponent(juce::Component *c) const
{
    // The null test comes first because an empty content pointer is null too and would otherwise
    // match.
    return c && (c == content.getComponent() || c == holder.get());
}

bool ClippedToPathComponent::hitTest(int x, int y)
{
    return juce::Component::hitTest(x, y) && clipPath.contains(float(x), float(y), 1.0f);
}

void ClippedToPathComponent::resized()
{
    holder->setSize(getWidth(), getHeight());
    if (juce::Component *c = content.getComponent())
        c->setBounds(holder->getLocalBounds());
}

void ClippedToPathComponent::paint(juce::Graphics &g)
{
    // The holder painted straight through the path (the same pixels as painting it offscreen
    // and filling the path with that picture, without the copy: a lens repaints at every move).
    if (holder->getWidth() > 0 && holder->getHeight() > 0) {
        // The saved state ends with this block, which lifts the clip before the edge is drawn;
        // under the clip the outer half of the stroke would be cut away.
        juce::Graphics::ScopedSaveState kept(g);
        g.reduceClipRegion(clipPath);
        holder->paintEntireComponent(g, true);
    }
    g.setColour(juce::Colours::grey);
    g.fillPath(clipStroke);
}

void ClippedToPathComponent::passOnMouseEventToPeer(const juce::MouseEvent &e)
{
    if (!peer)
        return;
    // The event may be relative to another component, so it is converted first. Down, drag, move
    // and up need no separate calls: the toolkit tells them apart by comparing the buttons in the
    // modifiers with those of the event before.
    const juce::Point<float> at = e.getEventRelativeTo(this).position;
    peer->handleMouseEvent(kSourceType, at, juce::ModifierKeys::currentModifiers, e.pressure, e.orientation,
                           e.eventTime.toMilliseconds());
}

void ClippedToPathComponent::mouseExit(const juce::MouseEvent &e)
{
    if (peer)
        peer->handleMouseEvent(kSourceType, {-100000.0f, -100000.0f}, juce::ModifierKeys::currentModifiers, e.pressure,
                               e.orientation, e.eventTime.toMilliseconds());
}

void ClippedToPathComponent::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel)
{
    if (!peer) {
        juce::Component::mouseWheelMove(e, wheel);
        return;
    }
    peer->handleMouseWheel(kSourceType, e.getEventRelativeTo(this).position, e.eventTime.toMilliseconds(), wheel);
}

} // namespace zov::window
