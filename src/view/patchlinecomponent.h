/* One patch cord shown in one view: a component in the canvas's cord layer spanning the cord's
   bounds, which hands the cord a drawing context to paint itself, answers the canvas's hit
   tests by asking the cord and keeps the cord's badge (a disc marking a watchpoint or a
   disabled cord). It never takes clicks itself: the canvas hit-tests cords, so the toolkit's
   own search never walks thousands of cords. Message thread only. */
#ifndef ZOV_VIEW_PATCHLINECOMPONENT_H
#define ZOV_VIEW_PATCHLINECOMPONENT_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "patcher/patchline.h"
#include "view/selection.h"

namespace zov::view {

class PatcherComponent;
class PatchlineBadgeComponent;

class PatchlineComponent : public SelectableComponent, public juce::ChangeBroadcaster {
public:
    /* "PatchlineComponent", true on every cord component. */
    static const juce::Identifier PROP_PATCHLINECOMPONENT;

    PatchlineComponent(PatcherComponent *canvas, t_object *cord);
    ~PatchlineComponent() override;

    void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    t_object *getObject() override { return cord; }
    t_symbol *getType() override;

    /* The side in pixels of the square the canvas tests cords with: 3.5 units, at least 1. */
    static int hitSquareSide(double zoom);
    /* The test square at x, y of the canvas component, in the layer's coordinates (the
       canvas's without a layer). */
    static juce::Rectangle<int> hitSquare(PatcherComponent *canvas, juce::Component *layer, int x, int y);
    /* x, y in the canvas component's coordinates; part receives the segment hit. */
    bool hitTest(int x, int y, int *part);
    /* r in the cord layer's coordinates (world pixels). */
    bool intersects(const juce::Rectangle<int> &r, int *part);
    void getLongestSegmentCanvasRelative(double &x1, double &y1, double &x2, double &y2);
    void notify_linechanged();
    void updateBadge();
    void setMouseIsOver(bool over);
    bool getMouseIsOver() const { return mouseOver; }
    void shadow();
    void noShadow();
    PatchlineBadgeComponent *getBadge() const { return badge.getComponent(); }

    PatcherComponent *const canvas;
    t_object *const cord;

private:
    t_jpatchline *line() const { return reinterpret_cast<t_jpatchline *>(cord); }

    bool mouseOver = false;
    juce::Component::SafePointer<PatchlineBadgeComponent> badge;
    std::unique_ptr<juce::DropShadowEffect> dropShadow;

    JUCE_DECLARE_NON_COPYABLE(PatchlineComponent)
};

/* The disc on a cord's longest segment: the watchpoint's id, or "x" for a disabled cord. */
class PatchlineBadgeComponent : public toolkit::ZoomableComponent, public juce::ChangeListener {
public:
    static const juce::Colour monitorColour, breakColour, disabledColour;
    static constexpr float kSize = 16.0f;

    explicit PatchlineBadgeComponent(PatchlineComponent *owner);
    ~PatchlineBadgeComponent() override;
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
    void changeListenerCallback(juce::ChangeBroadcaster *) override { updateComponentBounds(); }
    float getPathPosition() const { return pathPosition; }
    /* What paint draws (tests read it): the label, or empty. */
    juce::String label() const;
    /* Repaints every badge of every view: the trace switch changes how badges draw. */
    static void repaintAll();

private:
    PatchlineComponent *const owner;
    float pathPosition = 0;
    juce::DropShadowEffect shadowEffect;
};

} // namespace zov::view

#endif
