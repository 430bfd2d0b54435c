/* The base of every component placed on a patcher canvas (boxes, cords, the text field's
   editor, overlays): it asks its subclass for its canvas rectangle and its controller for the
   pixels, and paints through the controller's zoom. A zoomable component owns its children. */
#ifndef ZOV_TOOLKIT_ZOOMABLECOMPONENT_H
#define ZOV_TOOLKIT_ZOOMABLECOMPONENT_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/zoomcontroller.h"

namespace zov::toolkit {

class ZoomableComponent : public juce::Component {
public:
    /* "ZoomableComponent", true in the property set of every zoomable component. */
    static const juce::Identifier PROP_ZOOMABLECOMPONENT;

    /* The controller is not owned and outlives the component. */
    explicit ZoomableComponent(ZoomController *controller);
    /* Deletes the children still attached. */
    ~ZoomableComponent() override;

    /* Maps each corner of the canvas rectangle on its own into the parent's pixels; a showing
       component moves through the controller's animator while an animation duration is set,
       anything else cancels its animation where it stands and jumps. */
    void updateComponentBounds();

    void paint(juce::Graphics &g) override;
    void paintOverChildren(juce::Graphics &g) override;
    /* transform: the controller's plain scale; the component's origin is already at its
       rectangle's corner. Both paint nothing by default. */
    virtual void paint(juce::Graphics &g, const juce::AffineTransform &transform);
    virtual void paintOverChildren(juce::Graphics &g, const juce::AffineTransform &transform);
    /* The component's rectangle in canvas coordinates. */
    virtual void getBoundsCanvasRelative(double &x, double &y, double &width, double &height) = 0;

    ZoomController *getZoomController() const { return controller_; }

private:
    ZoomController *const controller_;

    JUCE_DECLARE_NON_COPYABLE(ZoomableComponent)
};

} // namespace zov::toolkit

#endif
