/* The grips of selected things: the sizing handles on a selected box's corners (and, in the
   presentation, the edges it can stretch) and the end grips of a selected cord. They are
   placed and painted here; dragging them is the canvas's sizing and reconnecting, which hand
   the press on. Message thread only. */
#ifndef ZOV_VIEW_HANDLES_H
#define ZOV_VIEW_HANDLES_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/jgraphics.h"
#include "toolkit/zoomablecomponent.h"

namespace zov::view {

class BoxComponent;
class PatcherComponent;
class PatchlineComponent;

/* The edge or corner a sizing moves: 0 top-left, clockwise to 7 left; 9 none. */
enum SizingMode : int { SIZING_NONE = 9 };

class BoxSizingComponent : public toolkit::ZoomableComponent, public juce::ComponentListener {
public:
    BoxSizingComponent(BoxComponent *box, int behaviour, int position, int setsCursor);
    ~BoxSizingComponent() override;

    /* Adds the handles a selected box gets in this view; removes all of a box's handles. */
    static void addFor(PatcherComponent *canvas, BoxComponent *box);
    static void removeFor(PatcherComponent *canvas, BoxComponent *box);
    static void getBoundsCanvasRelativeForBox(BoxComponent *box, int position, double &x, double &y, double &w,
                                              double &h);

    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
    void componentMovedOrResized(juce::Component &, bool, bool) override;
    /* The clue window tells what a sizing handle does while the mouse is over it. */
    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    /* The press, drags and release are the canvas's sizing of the box (hit code 4). */
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;

    BoxComponent *const boxComponent;
    const int behaviour;
    const int position;
};

class PatchlineHandleComponent : public toolkit::ZoomableComponent, public juce::ComponentListener {
public:
    PatchlineHandleComponent(PatcherComponent *owner, PatchlineComponent *cord, int pointIndex);
    ~PatchlineHandleComponent() override;

    void moveHandleToPatchline(PatchlineComponent *c);
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
    void componentMovedOrResized(juce::Component &, bool, bool) override { updateComponentBounds(); }
    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    /* The canvas moves or duplicates the cord ends of the grip (the events relative to it). */
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    bool hitTest(int x, int y) override;
    /* The box and the outlet (start grip) or inlet number at the grip's end: null and -1
       without a cord. */
    t_object *getBox() const;
    long getIndex() const;
    /* Option shows that a drag copies the cords. */
    void updateMouseCursor();
    void placeOnPath(t_jpath *path, double &x, double &y, double &w, double &h);

    PatcherComponent *const owner;
    PatchlineComponent *cordComponent = nullptr;
    const int pointIndex;
    juce::Point<double> centre;
    juce::Colour outlineColour, fillColour;
};

} // namespace zov::view

#endif
