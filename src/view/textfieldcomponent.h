/* The text field of a box while it is not being edited: a zoomable child of the box component
   at the box rectangle less the field's margins, painting the field's text through the view's
   current drawing context. */
#ifndef ZOV_VIEW_TEXTFIELDCOMPONENT_H
#define ZOV_VIEW_TEXTFIELDCOMPONENT_H

#include "kernel/types.h"
#include "toolkit/zoomablecomponent.h"

namespace zov::view {

class BoxComponent;

class TextfieldComponent : public toolkit::ZoomableComponent {
public:
    TextfieldComponent(BoxComponent *owner, t_object *field);
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
    void updateMouseInterception();

    t_object *const field;

private:
    BoxComponent *const owner;
};

} // namespace zov::view

#endif
