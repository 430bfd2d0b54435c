/* Tells the object of a box when its component moves or resizes, changes window
   ("boxscreenrectchanged") or shows and hides ("boxvisibilitychanged"), each only when the
   object has that method. */
#ifndef ZOV_VIEW_BOXMOVEMENTWATCHER_H
#define ZOV_VIEW_BOXMOVEMENTWATCHER_H

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::view {

class BoxComponent;

class MyComponentMovementWatcher : public juce::ComponentMovementWatcher {
public:
    explicit MyComponentMovementWatcher(BoxComponent *owner);

    void componentMovedOrResized(bool, bool) override { screenRectChanged(); }
    void componentPeerChanged() override { screenRectChanged(); }
    void componentVisibilityChanged() override;
    void screenRectChanged();

private:
    BoxComponent *const owner;
};

} // namespace zov::view

#endif
