/* The scaling overlay: a frame with eight handles around the boxes that were selected when the
   canvas's menu_scale turned it on. Dragging a handle scales the boxes' positions, and unless
   Command is held their sizes and fonts, and the corners of the cords between them, all from
   where they were at the press; dragging inside moves them with the canvas's move gesture. The
   whole drag is one step ("Scale"), with its readout in a bubble. A start width or height of 0
   leaves that axis unscaled (its ratio would divide by zero). Message thread only. */
#ifndef ZOV_VIEW_BOXSCALING_H
#define ZOV_VIEW_BOXSCALING_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

#include "kernel/types.h"
#include "patcher/patchertypes.h"
#include "toolkit/bubble.h"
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
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    ~BoxScalingComponent() override;

    /* The handle (0-7), the inside (8) or -1 at a point in this component's pixels. */
    int whichSizingRect(int x, int y) const;

    PatcherComponent *const owner;
    const int kind;
    std::vector<t_atom> boxes;  // the boxes selected when the overlay was made
    std::vector<t_atom> lines;  // the cords with both ends among them
    t_rect rect{};              // the span of the boxes, canvas units
    t_rect startRect{};         // rect at the press
    int hitRect = -1;
    bool moving = false;  // the canvas's move gesture was begun for this drag
    // The cords' corner points at the first scaling step of a drag (x, y pairs), by cord.
    std::vector<std::vector<double>> midpointLists;
    juce::Component::SafePointer<toolkit::MyBubbleMessageComponent> bubble;

private:
    void scaleStep(const juce::MouseEvent &e);
    void showReadout();
    void freeBubble();
    std::array<juce::Rectangle<float>, 9> handleRects{};  // relative to rect's corner, units
};

} // namespace zov::view

#endif
