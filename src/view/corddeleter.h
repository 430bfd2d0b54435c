/* The cord deleter: a small red button with a white cross shown over a cord under the mouse in
   a locked view whose patcher allows cord editing ("lockededit"). Clicking it removes the cord
   through the patcher's controller (one undo step that marks the patcher changed); leaving it
   removes the button. Message thread only. */
#ifndef ZOV_VIEW_CORDDELETER_H
#define ZOV_VIEW_CORDDELETER_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/zoomablecomponent.h"

namespace zov::view {

class PatcherComponent;
class PatchlineComponent;

class PatchlineDeleterComponent : public toolkit::ZoomableComponent {
public:
    PatchlineDeleterComponent(PatcherComponent *owner, PatchlineComponent *cord, int x, int y);

    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
    void mouseEnter(const juce::MouseEvent &) override {}
    void mouseExit(const juce::MouseEvent &) override;
    void mouseDown(const juce::MouseEvent &) override;
    void mouseUp(const juce::MouseEvent &) override;

    PatcherComponent *const owner;
    juce::Component::SafePointer<PatchlineComponent> cordComponent;
    const float size = 13.0f;
    const int x, y;
    bool pressed = false;

private:
    juce::DropShadowEffect shadow;
};

} // namespace zov::view

#endif
