/* The mapping between a patcher view's canvas (unzoomed patcher units, doubles) and its world
   component (integer pixels, canvas (0, 0) at world (32768, 32768)) at the view's zoom factor,
   and the walk that re-places every zoomable component after a zoom change. One controller per
   patcher component, owned by it. Message thread only. */
#ifndef ZOV_TOOLKIT_ZOOMCONTROLLER_H
#define ZOV_TOOLKIT_ZOOMCONTROLLER_H

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::toolkit {

class ZoomController {
public:
    /* root: the component whose tree notifyZoom walks (the patcher component); world: the
       reference of world coordinates. Neither is owned. */
    ZoomController(juce::Component *root, juce::Component *world);

    /* Stores the factor, makes the transform a plain scale by it (narrowed to float) and the
       inverse its inverse, then re-places the root's tree. A factor whose float is not finite
       and above 0 would make the transform singular, mirrored or NaN: it is refused and the
       previous one kept, nothing re-placed. */
    void ZoomTo(double zoom);
    /* Updates c if it is zoomable, then its children from the last to the first, recursively.
       c must not be null. */
    void notifyZoom(juce::Component *c);

    /* Canvas to world: the float transform applied in double, plus 1.5e-8, rounded to the
       nearest integer (halves up), plus the origin; saturated at the int range (NaN is the
       origin). */
    void canvasToWorld(double x, double y, int &wx, int &wy) const;
    /* World to canvas: the origin taken off, the inverse applied in double, no rounding. */
    void worldToCanvas(int wx, int wy, double &x, double &y) const;
    /* canvasToWorld, then into target's coordinates (a null target: screen coordinates). */
    void canvasToComponentPosition(juce::Component *target, double x, double y, int &px, int &py) const;
    /* From source's coordinates (null: screen) into the world's, then worldToCanvas. */
    void componentPositionToCanvas(juce::Component *source, int px, int py, double &x, double &y) const;

    double getZoom() const { return zoom_; }
    const juce::AffineTransform &getTransform() const { return transform_; }
    const juce::AffineTransform &getInverseTransform() const { return inverse_; }
    int getOriginX() const { return originX_; }
    int getOriginY() const { return originY_; }
    juce::Component *getRootComponent() const { return root_; }
    juce::Component *getWorldComponent() const { return world_; }
    juce::ComponentAnimator &getAnimator() { return animator_; }
    /* Milliseconds; while not 0, showing zoomable components move through the animator. */
    int getAnimationDuration() const { return animationDuration_; }
    void setAnimationDuration(int ms) { animationDuration_ = ms; }

private:
    juce::Component *root_;
    juce::Component *world_;
    double zoom_ = 1.0;
    juce::AffineTransform transform_;
    juce::AffineTransform inverse_;
    int originX_ = 32768;
    int originY_ = 32768;
    juce::ComponentAnimator animator_;
    int animationDuration_ = 0;

    JUCE_DECLARE_NON_COPYABLE(ZoomController)
};

} // namespace zov::toolkit

#endif
