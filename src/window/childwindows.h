/* Windows tied to a parent window: they stay above it (transient for it) and follow its moves,
   and can hand the keyboard back to it. The device holder keeps a borderless window carrying a
   device component over a spot of a host window's content area. On X11 the parent is a native
   window id; a parent shown by this program is followed as it moves, a foreign one is only
   kept below (the manager keeps a transient window above its owner). Coordinates are the
   screen's, from its top-left. Main thread only. */
#ifndef ZOV_WINDOW_CHILDWINDOWS_H
#define ZOV_WINDOW_CHILDWINDOWS_H

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::window {

/* The holder of a device component over a host window's content area (not owning the
   component); it deletes itself when the component is hidden. */
class UvraDeviceCompHolder : public juce::Component, public juce::ComponentListener {
public:
    explicit UvraDeviceCompHolder(juce::Component &device);
    ~UvraDeviceCompHolder() override;

    /* Places the holder for the parent's content area (top-left coordinates). */
    void preReposition(unsigned long parentWindow);
    void reposition();
    juce::Rectangle<int> getDeviceBounds() const { return deviceBounds_; }
    unsigned long parentWindow() const { return parent_; }

    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
    void componentVisibilityChanged(juce::Component &c) override;

private:
    juce::Rectangle<int> boundsFor(unsigned long parentWindow) const;

    juce::Rectangle<int> deviceBounds_;
    bool updating_ = false;
    juce::Component::SafePointer<juce::Component> device_;
    unsigned long parent_ = 0;
};

/* Makes a holder for the device component over the parent window, shows it and ties it to the
   parent; the holder, or null without a native window. */
UvraDeviceCompHolder *AddAsChildWindow(juce::Component *device, unsigned long parentWindow);
/* Ties the component's native window to the parent component's (both need native windows). */
void AssociateWithParent(juce::Component *component, juce::Component *parent);
/* Unties it; nothing for a component without a native window or without a parent. */
void DisassociateFromParent(juce::Component *component);
/* Activates the parent window of the component's native window. */
void MakeParentKeyWindow(juce::Component *component);
/* The native parent the component's window is tied to (0: none). */
unsigned long parentWindowOf(juce::Component *component);

} // namespace zov::window

#endif
