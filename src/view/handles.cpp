/*
 * Places, paints and removes the grips over selected boxes and cords, and hands their mouse events
 * on to the canvas. Grips are children of the canvas's overlay layer, where the removal code looks
 * for them, and each listens to its box or cord so as to follow it. Their places are worked out
 * afresh in canvas units, from the box's bounds or the cord's path. Cord grips are rebuilt from
 * the selection, but the one under the mouse, kept in cordHandleComponent, survives a rebuild and
 * holds back new ones until it is let go.
 */
#include "view/handles.h"

#include <algorithm>

#include "box/boxaccessors.h"
#include "box/boxseams.h"
#include "box/jbox.h"
#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "toolkit/zoomcontroller.h"
#include "view/boxcomponent.h"
#include "view/boxscaling.h"
#include "view/cordpaths.h"
#include "view/patchercomponent.h"
#include "view/patchlinecomponent.h"

namespace zov::view {

namespace {

constexpr double kGripInset = 3.6;
constexpr double kGripLength = 6.0;

/* The side of a sizing handle: 8 units, but never under 2 pixels. */
double handleSide(double zoom) { return 8 * zoom < 2 ? 2 / zoom : 8.0; }

// Opposite corners and opposite edges share a cursor; 3 and 7, the side edges, take the default.
juce::MouseCursor::StandardCursorType cursorFor(int behaviour)
{
    switch (behaviour) {
    case 0: case 4: return juce::MouseCursor::BottomRightCornerResizeCursor;
    case 1: case 5: return juce::MouseCursor::UpDownResizeCursor;
    case 2: case 6: return juce::MouseCursor::BottomLeftCornerResizeCursor;
    default: return juce::MouseCursor::LeftRightResizeCursor;
    }
}

void addHandle(PatcherComponent *canvas, BoxComponent *box, int behaviour, int position)
{
    // Adding a child gives the overlay no ownership: removeFor finds the handle among the children
    // and deletes it.
    auto *h = new BoxSizingComponent(box, behaviour, position, 1);
    // Placed while hidden: the toolkit asks the X server whether a shown component's window is
    // minimised at every move, a round trip per handle.
    canvas->overlayLayer->addChildComponent(h);
    h->updateComponentBounds();
    h->setVisible(true);
}

} // namespace

/* ---- sizing handles ---- */

BoxSizingComponent::BoxSizingComponent(BoxComponent *box, int behaviour, int position, int setsCursor)
    : ZoomableComponent(box->getZoomController()), boxComponent(box), behaviour(behaviour), position(position)
{
    setMouseClickGrabsKeyboardFocus(false);
    setWantsKeyboardFocus(false);
    // Undone in the destructor through the same pointer, so the box component must outlive its
    // handles.
    box->addComponentListener(this);
    if (setsCursor)
        setMouseCursor(box->patcherComponent->sizingCursor(cursorFor(behaviour)));
}

const juce::MouseCursor &PatcherComponent::sizingCursor(juce::MouseCursor::StandardCursorType type)
{
    // The cursor is built on the first request for its type; later handles get the stored one.
    return sizingCursors.try_emplace(type, type).first->second;
}

BoxSizingComponent::~BoxSizingComponent() { boxComponent->removeComponentListener(this); }

/* A handle follows its box hidden: at every move of a shown component the toolkit asks the X
   server whether its window is minimised, a round trip per handle in a drag of many boxes.
   Hiding and showing repaints the same two areas the move would. */
void BoxSizingComponent::componentMovedOrResized(juce::Component &, bool, bool)
{
    // An already hidden handle must take this way, since the setVisible(true) below would show it.
    // While the zoom controller has an animation duration, handles move without being hidden.
    if (getZoomController()->getAnimationDuration() != 0 || !isVisible()) {
        updateComponentBounds();
        return;
    }
    setVisible(false);
    updateComponentBounds();
    setVisible(true);
}

void BoxSizingComponent::mouseEnter(const juce::MouseEvent &)
{
    box::boxServices().writeClueMessage(gensym("jpatcher"), gensym("growbox"));
}

void BoxSizingComponent::mouseExit(const juce::MouseEvent &) { box::boxServices().showClue(-1, "", ""); }

void BoxSizingComponent::mouseDown(const juce::MouseEvent &e)
{
    // The event stays in the handle's own coordinates, unlike those of the cord grips. The canvas
    // learns what to size from the box and from behaviour, not from position.
    boxComponent->patcherComponent->mouseDown(e, boxComponent, PatcherComponent::HIT_RESIZE, behaviour, false);
}

void BoxSizingComponent::mouseDrag(const juce::MouseEvent &e) { boxComponent->patcherComponent->mouseDrag(e, boxComponent); }

void BoxSizingComponent::mouseUp(const juce::MouseEvent &e) { boxComponent->patcherComponent->mouseUp(e, boxComponent); }

// Position says where a handle sits, behaviour which edges it moves, and the two can differ. In
// the presentation they are equal, and edge handles appear as the box's grow flags allow.
// Elsewhere a box always gets four corner handles, but with neither flag set they act as side
// edges: the one at corner 4 gets behaviour 3 and changes only the width. A box that can't be read
// gets no handles.
void BoxSizingComponent::addFor(PatcherComponent *canvas, BoxComponent *box)
{
    BoxRead read(box->box, box->boxRegion);
    if (!read)
        return;
    const bool growy = jbox_get_growy(box->box), growboth = jbox_get_growboth(box->box);
    if (canvas->getPresentation()) {
        if (!growy) {
            addHandle(canvas, box, 3, 3);
            addHandle(canvas, box, 7, 7);
        }
        if (growboth) {
            addHandle(canvas, box, 1, 1);
            addHandle(canvas, box, 5, 5);
        }
        if (growy || growboth)
            for (int p : {0, 2, 4, 6})
                addHandle(canvas, box, p, p);
        return;
    }
    const bool both = growy || growboth;
    addHandle(canvas, box, both ? 0 : 7, 0);
    addHandle(canvas, box, both ? 2 : 3, 2);
    addHandle(canvas, box, both ? 4 : 3, 4);
    addHandle(canvas, box, both ? 6 : 7, 6);
}

void BoxSizingComponent::removeFor(PatcherComponent *canvas, BoxComponent *box)
{
    // Counts down because deleting a component takes it out of its parent and shifts the children
    // after it.
    for (int i = canvas->overlayLayer->getNumChildComponents(); --i >= 0;) {
        auto *h = dynamic_cast<BoxSizingComponent *>(canvas->overlayLayer->getChildComponent(i));
        if (h && h->boxComponent == box) {
            h->setVisible(false);  // hidden first, so that removing it asks the X server nothing
            delete h;
        }
    }
}

// Centres the handle on the middle of the box's border. With a width of 100, a border of 2 and a
// side of 8, half is 1: a left handle starts at 1 - 4 = -3, a middle one at 50 - 4 = 46 and a
// right one at 100 - 1 - 4 = 95, so the outer centres lie 1 unit inside the edges.
void BoxSizingComponent::getBoundsCanvasRelativeForBox(BoxComponent *box, int position, double &x, double &y,
                                                       double &w, double &h)
{
    const double zoom = box->patcherComponent->getZoomFactor();
    const double s = handleSide(zoom);
    const juce::Rectangle<int> b = box->getBounds();
    double l = 0, t = 0, r = 0, bottom = 0;
    box->getZoomController()->worldToCanvas(b.getX(), b.getY(), l, t);
    box->getZoomController()->worldToCanvas(b.getRight(), b.getBottom(), r, bottom);
    // The component is larger than the box by this margin on each side, so it comes off before
    // anything is measured.
    const double m = BoxComponent::kMargin;
    const double X = l + m, Y = t + m, W = r - l - 2 * m, H = bottom - t - 2 * m;
    double half = 0;
    // If the box can't be read, half stays 0 and the handle is centred on the bare edge.
    if (BoxRead read(box->box, box->boxRegion); read) {
        t_jboxdrawparams p{};
        jbox_getdrawparams(reinterpret_cast<t_jbox *>(box->box), box->patcherComponent->view, &p);
        half = p.d_borderthickness / 2;
    }
    // Starts out as the bottom right corner; the tests below replace only the coordinate that
    // differs, so position 4 passes through unchanged.
    double dx = W - half - s / 2, dy = H - half - s / 2;
    if (position == 0 || position == 6 || position == 7)
        dx = half - s / 2;
    else if (position == 1 || position == 5)
        dx = W / 2 - s / 2;
    if (position == 0 || position == 1 || position == 2)
        dy = half - s / 2;
    else if (position == 3 || position == 7)
        dy = H / 2 - s / 2;
    x = X + dx;
    y = Y + dy;
    w = h = s;
}

void BoxSizingComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    getBoundsCanvasRelativeForBox(boxComponent, position, x, y, w, h);
}

void BoxSizingComponent::paint(juce::Graphics &g, const juce::AffineTransform &t)
{
    const double zoom = boxComponent->patcherComponent->getZoomFactor();
    // One unit less than handleSide gives, so that the outline, half a unit wide on either side of
    // the path, just fills the component: 0.5 to 7.5 is stroked from 0 to 8. At zoom 0.2 the side
    // is 10 units and d is 9.
    const float d = static_cast<float>(8 * zoom < 2 ? 2 / zoom - 1 : 7.0);
    juce::Path square;
    square.addRectangle(0.5f, 0.5f, d, d);
    g.setColour(juce::Colours::white.withAlpha(0.7f));
    g.fillPath(square, t);
    g.setColour(juce::Colours::black.withAlpha(boxComponent->patcherComponent->getPresentation() ? 1.0f : 0.5f));
    g.strokePath(square, juce::PathStrokeType(1.0f), t);
}

/* ---- cord end grips ---- */

PatchlineHandleComponent::PatchlineHandleComponent(PatcherComponent *owner, PatchlineComponent *cord, int pointIndex)
    : ZoomableComponent(owner->getZoomController()), owner(owner), pointIndex(pointIndex)
{
    setMouseClickGrabsKeyboardFocus(false);
    setWantsKeyboardFocus(false);
    moveHandleToPatchline(cord);
}

// Passing null takes the grip off its cord's listener list.
PatchlineHandleComponent::~PatchlineHandleComponent() { moveHandleToPatchline(nullptr); }

// The old cord is left before the new one is joined, so a grip listens to one cord at most. With
// null it stays in the overlay but has no size, paints nothing and can't be hit.
void PatchlineHandleComponent::moveHandleToPatchline(PatchlineComponent *c)
{
    if (cordComponent)
        cordComponent->removeComponentListener(this);
    cordComponent = c;
    if (c)
        c->addComponentListener(this);
}

void PatchlineHandleComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    // A zero size is the sign for "no grip" that paint and hitTest test for.
    x = y = w = h = 0;
    auto *cord = cordComponent ? reinterpret_cast<t_jpatchline *>(cordComponent->getObject()) : nullptr;
    if (!cord)
        return;
    // The midpoints plus the two ends. An end grip made with three midpoints has index 4; if one
    // is removed, points falls to 4 and that grip disappears until it is made anew.
    const long points = (cord->midpoints ? static_cast<long>(cord->midpoints->count) : 0) + 2;
    // The grip never makes the path: a cord not yet drawn has no grips.
    withCordPath(cord, false, [&](t_jpath *path) {
        if (pointIndex < points && path)
            placeOnPath(path, x, y, w, h);
    });
}

// Runs under the path cache's lock, and sets centre and the colours as well as the bounds, so
// paint and hitTest call for the bounds before they use those.
void PatchlineHandleComponent::placeOnPath(t_jpath *path, double &x, double &y, double &w, double &h)
{
    const double len = jgraphics_path_getlength(path);
    // On shorter cords the two 6-unit stretches meet in the middle: a length of 14 gives d = 1, so
    // the grips cover 1 to 7 and 7 to 13. Below 12 d turns negative, and it stops at -3 from
    // length 6 down.
    const double d = len >= 17.4 ? kGripInset : std::max(-3.0, (len - 12) / 2);
    juce::Point<double> a, b;
    if (pointIndex == 0) {
        fillColour = juce::Colours::lightgreen.withAlpha(0.3f);
        outlineColour = juce::Colours::darkgreen;
    } else {
        fillColour = juce::Colours::red.withAlpha(0.3f);
        outlineColour = juce::Colours::darkred;
    }
    if (d >= 0) {
        const double s = pointIndex == 0 ? std::max(0.0, d) : len - d - kGripLength;
        jgraphics_path_getpointalongpath(path, s, &a.x, &a.y);
        jgraphics_path_getpointalongpath(path, s + kGripLength, &b.x, &b.y);
    } else if (pointIndex == 0) {
        // Too short for two stretches along the path, so the grip is laid out vertically from the
        // path's end. With length 8, d is -2 and the centres fall 1 unit below the start and 1
        // unit above the end; at -3 they lie on the ends themselves.
        jgraphics_path_getpointalongpath(path, 0, &a.x, &a.y);
        a.y += d;
        b = a.translated(0, kGripLength);
    } else {
        jgraphics_path_getpointalongpath(path, len, &b.x, &b.y);
        b.y -= d;
        a = b.translated(0, -kGripLength);
    }
    const double dist = a.getDistanceFrom(b);
    // Three units from a towards b, the middle of a straight stretch. Where a and b coincide there
    // is no direction, and dividing by dist would fail.
    centre = dist > 0 ? a + (b - a) * (3.0 / dist) : a;
    // The square is twice the circle's 6 units across, which leaves room for the outline; hitTest
    // narrows the mouse area down to the circle again.
    x = centre.x - 6;
    y = centre.y - 6;
    w = h = 12;
}

void PatchlineHandleComponent::paint(juce::Graphics &g, const juce::AffineTransform &t)
{
    if (isMouseButtonDown())
        return;
    double x = 0, y = 0, w = 0, h = 0;
    getBoundsCanvasRelative(x, y, w, h);
    if (w <= 0)
        return;
    juce::Path grip;
    grip.addEllipse(static_cast<float>(centre.x - 3), static_cast<float>(centre.y - 3), 6.0f, 6.0f);
    // The circle is in canvas units, so it is first shifted to the component's own origin and only
    // then goes through t.
    const auto tr = juce::AffineTransform::translation(static_cast<float>(-x), static_cast<float>(-y)).followedBy(t);
    g.setColour(isMouseOver() ? fillColour.withAlpha(1.0f) : fillColour);
    g.fillPath(grip, tr);
    g.setColour(outlineColour);
    g.strokePath(grip, juce::PathStrokeType(1.0f), tr);
}

void PatchlineHandleComponent::mouseEnter(const juce::MouseEvent &)
{
    updateMouseCursor();
    owner->setPatchlineHandleComponent(this);
}

void PatchlineHandleComponent::mouseMove(const juce::MouseEvent &e)
{
    // Repeated at each move, because the key can be pressed or let go while the mouse is already
    // over the grip.
    updateMouseCursor();
    owner->mouseMove(e.getEventRelativeTo(owner));
}

void PatchlineHandleComponent::mouseDown(const juce::MouseEvent &e) { owner->mouseDown(e.getEventRelativeTo(owner)); }

void PatchlineHandleComponent::mouseDrag(const juce::MouseEvent &e) { owner->mouseDrag(e.getEventRelativeTo(owner)); }

void PatchlineHandleComponent::mouseUp(const juce::MouseEvent &e) { owner->mouseUp(e.getEventRelativeTo(owner)); }

bool PatchlineHandleComponent::hitTest(int x, int y)
{
    double w = 0, h = 0, bx = 0, by = 0;
    // Called for its side effect too: it brings centre up to date with the cord's present path.
    getBoundsCanvasRelative(bx, by, w, h);
    if (w <= 0)
        return false;
    double cx = 0, cy = 0;
    getZoomController()->componentPositionToCanvas(this, x, y, cx, cy);
    return juce::Point<double>(cx, cy).getDistanceFrom(centre) <= 3.0;
}

t_object *PatchlineHandleComponent::getBox() const
{
    t_object *cord = cordComponent ? cordComponent->getObject() : nullptr;
    if (!cord)
        return nullptr;
    return pointIndex == 0 ? jpatchline_get_box1(cord) : jpatchline_get_box2(cord);
}

long PatchlineHandleComponent::getIndex() const
{
    t_object *cord = cordComponent ? cordComponent->getObject() : nullptr;
    if (!cord)
        return -1;
    return pointIndex == 0 ? jpatchline_get_outletnum(cord) : jpatchline_get_inletnum(cord);
}

void PatchlineHandleComponent::updateMouseCursor()
{
    setMouseCursor(juce::ModifierKeys::currentModifiers.isAltDown() ? juce::MouseCursor::CopyingCursor
                                                                    : juce::MouseCursor::NormalCursor);
}

// Keep this call last: if the cord is gone or no longer selected, the canvas deletes the active
// grip inside it, which can be this one.
void PatchlineHandleComponent::mouseExit(const juce::MouseEvent &) { owner->setPatchlineHandleComponent(nullptr); }

/* ---- the canvas's side ---- */

void PatcherComponent::notifySelectionChanged(t_symbol *type)
{
    // The offset and the overlay are reset for a change of either kind; the badges and cord grips
    // are touched only when cords changed.
    std::fill(std::begin(duplicateOffset), std::end(duplicateOffset), 0.0);
    dropScalingOverlay();
    if (type == gensym("patchline")) {
        for (int i = 0; i < selectedLines.getNumSelected(); ++i)
            static_cast<PatchlineComponent *>(selectedLines.getSelectedItem(i))->updateBadge();
        // Setting a qelem again before it has run doesn't queue it twice, so a burst of changes
        // costs one run.
        qelem_set(cordHandlesQelem);
    }
    tellSelectionChangeListener(this);
}

void PatcherComponent::setPatchlineHandleComponent(PatchlineHandleComponent *h)
{
    if (h) {
        cordHandleComponent = h;
        return;
    }
    // A grip kept alive only by the mouse goes now, if its cord has left the selection or it has
    // none.
    if (PatchlineHandleComponent *active = cordHandleComponent.getComponent())
        if (!active->cordComponent || !active->cordComponent->isSelected())
            delete active;
    // Cleared before the rebuild that is queued next, since an active grip would stop that from
    // making new ones.
    cordHandleComponent = nullptr;
    qelem_set(cordHandlesQelem);
}

void PatcherComponent::doUpdatePatchlineHandleComponents()
{
    // Frees first, sparing the active grip, so that a rebuild never doubles the grips of a cord.
    // With an active grip only its place is renewed; the rest return after
    // setPatchlineHandleComponent(nullptr).
    freePatchlineHandleComponents();
    if (PatchlineHandleComponent *active = cordHandleComponent.getComponent()) {
        active->updateComponentBounds();
        return;
    }
    for (int i = 0; i < selectedLines.getNumSelected(); ++i)
        createPatchlineHandleComponent(static_cast<PatchlineComponent *>(selectedLines.getSelectedItem(i)));
}

void PatcherComponent::freePatchlineHandleComponents()
{
    for (int i = overlayLayer->getNumChildComponents(); --i >= 0;) {
        auto *h = dynamic_cast<PatchlineHandleComponent *>(overlayLayer->getChildComponent(i));
        if (h && h != cordHandleComponent.getComponent())
            delete h;
    }
}

void PatcherComponent::createPatchlineHandleComponent(PatchlineComponent *c)
{
    if (cordHandleComponent)
        return;
    auto *cord = reinterpret_cast<t_jpatchline *>(c->getObject());
    const int points = static_cast<int>(cord->midpoints ? cord->midpoints->count : 0) + 2;
    // Only the two ends get grips, not the midpoints: with two midpoints the indexes are 0 and 3.
    for (int index : {0, points - 1}) {
        auto *h = new PatchlineHandleComponent(this, c, index);
        overlayLayer->addAndMakeVisible(h);
        h->updateComponentBounds();
    }
}

// Grips hold a plain pointer to their cord and use it once more when they detach, so this must run
// while c still exists. The grips themselves stay until the next rebuild frees them.
void PatcherComponent::releasePatchlineHandleComponentLine(PatchlineComponent *c)
{
    for (int i = overlayLayer->getNumChildComponents(); --i >= 0;)
        if (auto *h = dynamic_cast<PatchlineHandleComponent *>(overlayLayer->getChildComponent(i));
            h && h->cordComponent == c)
            h->moveHandleToPatchline(nullptr);
}

} // namespace zov::view
