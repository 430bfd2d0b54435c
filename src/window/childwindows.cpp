/*
 * Shows components in desktop windows of their own that belong to a parent native window, which
 * may be another program's. A shared map holds one tie per child: the tie keeps the parent's id
 * and, when the parent is a component of this program, listens to it and moves the child along.
 * The holder wraps a device, places it relative to the parent's content area and goes away once
 * the device is hidden. The map has no lock, so everything here belongs on the message thread.
 */
#include "window/childwindows.h"

#include <map>
#include <memory>

#include "platform/x11window.h"

namespace zov::window {

namespace {

namespace x11 = zov::platform::x11;

// 0 stands for "no window" throughout, both for a null component and for one without a peer.
unsigned long nativeIdOf(juce::Component *c)
{
    juce::ComponentPeer *peer = c ? c->getPeer() : nullptr;
    return peer ? reinterpret_cast<unsigned long>(peer->getNativeHandle()) : 0;
}

/* The program's own top-level component shown in that native window, or null. */
juce::Component *componentOfWindow(unsigned long id)
{
    for (int i = 0; id && i < juce::ComponentPeer::getNumPeers(); ++i)
        if (juce::ComponentPeer *peer = juce::ComponentPeer::getPeer(i))
            if (reinterpret_cast<unsigned long>(peer->getNativeHandle()) == id)
                return &peer->getComponent();
    return nullptr;
}

/* A child window tied to its parent: moved by as much as the parent moves. */
struct Tie : juce::ComponentListener {
    // A foreign parent leaves the pointer null, so nothing is listened to and the child doesn't
    // follow it. The position is taken before listening, as the first move is measured from it.
    Tie(juce::Component &child, unsigned long parentId) : child(&child), parentId(parentId)
    {
        parent = componentOfWindow(parentId);
        if (parent) {
            lastParentAt = parent->getScreenPosition();
            parent->addComponentListener(this);
        }
    }
    ~Tie() override
    {
        if (parent)
            parent->removeComponentListener(this);
    }
    // Adding the difference keeps any offset the child has: a parent going from (100, 50) to (130,
    // 40) takes a child at (400, 300) to (430, 290).
    void componentMovedOrResized(juce::Component &c, bool moved, bool) override
    {
        if (!moved || !child)
            return;
        const juce::Point<int> now = c.getScreenPosition();
        child->setTopLeftPosition(child->getPosition() + (now - lastParentAt));
        lastParentAt = now;
    }

    juce::Component::SafePointer<juce::Component> child;
    juce::Component::SafePointer<juce::Component> parent;
    unsigned long parentId;
    juce::Point<int> lastParentAt;
};

// The keys are plain pointers and do not keep a component alive; the tie's own SafePointer tells
// whether the child still exists.
std::map<juce::Component *, std::unique_ptr<Tie>> &ties()
{
    static std::map<juce::Component *, std::unique_ptr<Tie>> all;
    return all;
}

// Both callers check that the child has a peer first. A second tie replaces the earlier one, whose
// destructor stops listening to the old parent.
void tie(juce::Component &child, unsigned long parentId)
{
    x11::setTransientFor(nativeIdOf(&child), parentId);
    ties()[&child] = std::make_unique<Tie>(child, parentId);
}

// An untied component is left alone, so the holder's destructor can call this unconditionally.
void untie(juce::Component *child)
{
    auto found = ties().find(child);
    if (found == ties().end())
        return;
    if (unsigned long id = nativeIdOf(child))
        x11::setTransientFor(id, 0);
    ties().erase(found);
}

/* The top-left of the parent's content area on the screen: the program's own window's client
   area, else where the server shows the foreign window. */
juce::Point<int> contentOrigin(unsigned long parentId)
{
    if (juce::Component *c = componentOfWindow(parentId))
        return c->getScreenPosition();
    int x = 0, y = 0;
    if (parentId && x11::shownAt(parentId, x, y))
        return {x, y};
    return {};
}

} // namespace

// The bounds are read before the device moves to (0, 0), or its place would be lost. Listening
// starts last, so that move isn't taken for the device's own.
UvraDeviceCompHolder::UvraDeviceCompHolder(juce::Component &device) : device_(&device)
{
    deviceBounds_ = device.getBounds();
    setSize(deviceBounds_.getWidth(), deviceBounds_.getHeight());
    addAndMakeVisible(device);
    device.setBounds(0, 0, deviceBounds_.getWidth(), deviceBounds_.getHeight());
    device.addComponentListener(this);
}

// The device is handed back, not deleted. Untying comes before leaving the desktop because it
// needs the native window.
UvraDeviceCompHolder::~UvraDeviceCompHolder()
{
    if (device_) {
        device_->removeComponentListener(this);
        removeChildComponent(device_.getComponent());
    }
    untie(this);
    if (isOnDesktop())
        removeFromDesktop();
}

// Device bounds (20, 30, 400, 300) with the content at (100, 200) give (120, 230, 400, 300).
juce::Rectangle<int> UvraDeviceCompHolder::boundsFor(unsigned long parentWindow) const
{
    return deviceBounds_ + contentOrigin(parentWindow);
}

void UvraDeviceCompHolder::preReposition(unsigned long parentWindow)
{
    parent_ = parentWindow;
    setBounds(boundsFor(parentWindow));
}

// The tie's parent wins, since AssociateWithParent may have changed it; parent_ serves until a tie
// exists.
void UvraDeviceCompHolder::reposition()
{
    auto found = ties().find(this);
    setBounds(boundsFor(found != ties().end() ? found->second->parentId : parent_));
}

void UvraDeviceCompHolder::componentMovedOrResized(juce::Component &c, bool, bool)
{
    if (updating_ || &c != device_.getComponent())
        return;
    // Setting the device's bounds calls this listener again; unguarded, that call would record (0,
    // 0) as the device's place.
    const juce::ScopedValueSetter<bool> guard(updating_, true);
    deviceBounds_ = c.getBounds();
    c.setBounds(0, 0, deviceBounds_.getWidth(), deviceBounds_.getHeight());
    reposition();
}

void UvraDeviceCompHolder::componentVisibilityChanged(juce::Component &c)
{
    if (&c != device_.getComponent() || c.isVisible())
        return;
    // Deleted after the toolkit has finished telling of the change.
    juce::Component::SafePointer<UvraDeviceCompHolder> self(this);
    // If the holder is deleted in the meantime the pointer is null and the delete does nothing.
    juce::MessageManager::callAsync([self] { delete self.getComponent(); });
}

// The place is set before the window opens, and the tie needs the window. On failure, deleting the
// holder releases the device.
UvraDeviceCompHolder *AddAsChildWindow(juce::Component *device, unsigned long parentWindow)
{
    if (!device)
        return nullptr;
    auto *holder = new UvraDeviceCompHolder(*device);
    holder->preReposition(parentWindow);
    holder->addToDesktop(0);
    holder->setVisible(true);
    if (!holder->getPeer()) {
        delete holder;
        return nullptr;
    }
    tie(*holder, parentWindow);
    holder->reposition();
    return holder;
}

void AssociateWithParent(juce::Component *component, juce::Component *parent)
{
    const unsigned long parentId = nativeIdOf(parent ? parent->getTopLevelComponent() : nullptr);
    if (!component || !component->getPeer() || !parentId)
        return;
    tie(*component, parentId);
}

void DisassociateFromParent(juce::Component *component)
{
    if (!component || !component->getPeer())
        return;
    untie(component);
}

// A parent of this program is also raised through the toolkit with keyboard focus; a foreign one
// gets the server request only.
void MakeParentKeyWindow(juce::Component *component)
{
    const unsigned long parentId = parentWindowOf(component);
    if (!parentId)
        return;
    if (juce::Component *parent = componentOfWindow(parentId))
        parent->toFront(true);
    x11::activate(parentId);
}

unsigned long parentWindowOf(juce::Component *component)
{
    auto found = ties().find(component);
    // An entry whose child has died counts as no tie, even if a new component has the same
    // address.
    return found != ties().end() && found->second->child ? found->second->parentId : 0;
}

} // namespace zov::window
