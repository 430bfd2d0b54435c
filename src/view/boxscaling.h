/* The scaling overlay: a frame with eight handles around the boxes that were selected when the
   canvas's menu_scale turned it on. It is placed and painted here and answers which handle is
   under a point; scaling and moving the boxes with it are the editing gestures', which this
   view does not make yet. Message thread only. */
#ifndef ZOV_VIEW_BOXSCALING_H
#define ZOV_VIEW_BOXSCALING_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

#include "kernel/types.h"
#include "patcher/patchertypes.h"
#include "toolkit/zoomablecomponent.h"

namespace zov::view {

class PatcherComponent;

class BoxScalingComponent : public toolkit::ZoomableComponent {
public:
    static constexpr double kInset = 6.0;
    static constexpr float kHandleSize = 6.0f;
    /* Index of the inside among the handle rectangles (0-7 are the sizing positions). */
    static constexpr int kInside = 8;

    BoxScalingComponent(PatcherComponent *owner, int kind);

    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
    void resized() override;
    bool hitTest(int x, int y) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &) override;
    void mouseDown(const juce::MouseEvent &e) override;

    /* The handle (0-7), the inside (8) or -1 at a point in this component's pixels. */
    int whichSizingRect(int x, int y) const;

    PatcherComponent *const owner;
    const int kind;
    std::vector<t_atom> boxes;  // the boxes selected when the overlay was made
    std::vector<t_atom> lines;  // the cords with both ends among them
    t_rect rect{};              // the span of the boxes, canvas units
    t_rect startRect{};         // rect at the press
    int hitRect = -1;
    std::array<juce::Rectangle<float>, 9> handleRects{};  // relative to rect's corner, units
};

} // namespace zov::view

#endif
