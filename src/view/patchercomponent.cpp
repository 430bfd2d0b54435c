/*
 * Builds and runs the canvas on which a patcher view shows its boxes. Model changes reach
 * boxnotify by name and go on to the component that boxComponentsByBox holds for the box;
 * "newobject" makes that component and "free" deletes it. Resizing, zooming, mode switches and box
 * changes lead to doUpdateBounds, run directly or queued through boundsQelem, which refits the
 * content to the boxes. A pixel position holds only until the next zoom or refit, so methods that
 * span one keep a canvas point and convert it again afterwards. A box can be freed on another
 * thread, so boxnotify and the loops that read box fields take a BoxRead first and skip the box
 * when it fails.
 */
#include "view/patchercomponent.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "graphics/imagecodecs.h"
#include "kernel/dispatch.h"
#include "platform/x11minimised.h"
#include "kernel/memory.h"
#include "kernel/objectfree.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/notify.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherviews.h"
#include "view/boxcomponent.h"
#include "view/canvaslisteners.h"
#include "view/handles.h"
#include "view/patchercontent.h"
#include "view/patcherview.h"
#include "view/patcherviewport.h"
#include "toolkit/fadeout.h"
#include "view/viewholderboxcomponent.h"

using zov::asMethod;

namespace zov::view {

int nearestPixel(double v)
{
    // NaN passes through std::clamp unchanged, and converting it to int is undefined, so it is
    // answered here.
    if (std::isnan(v))
        return 0;
    // The small bias lifts values that arithmetic left just under a half: 2.49999999 becomes
    // 3.000000005 and gives 3, as 2.5 does. Negative halves go up as well: -2.5 gives -2.
    const double r = std::floor(v + 1.5e-8 + 0.5);
    // The clamp comes before the cast because converting a double outside the int range is
    // undefined.
    return static_cast<int>(std::clamp(r, double(INT_MIN), double(INT_MAX)));
}

// Shared by all canvases, so a value set for one of them holds for the others until it is put
// back.
int PatcherComponent::s_boxfadetime = 200;

namespace {

void boundsTask(PatcherComponent *c) { c->doUpdateBounds(); }
void cordHandlesTask(PatcherComponent *c) { c->doUpdatePatchlineHandleComponents(); }

constexpr int kWorld = 65536;

} // namespace

// The order matters: the zoom controller needs the world, the layers are stacked in the order they
// are added, and freeCachedImages at the end uses the viewport.
PatcherComponent::PatcherComponent(t_object *patcher, t_object *view)
    : toolkit::DragRecipient(this), patcher(patcher), view(view)
{
    boundsQelem = qelem_new(this, asMethod(&boundsTask));
    cordHandlesQelem = qelem_new(this, asMethod(&cordHandlesTask));
    selectedBoxes.owner = selectedLines.owner = this;
    content = new PatcherContentComponent(this);
    world = new juce::Component();
    // The world takes no clicks itself but lets its children take them, so a press that meets no
    // box falls through to the content, where this canvas listens.
    world->setInterceptsMouseClicks(false, true);
    zoomController = std::make_unique<toolkit::ZoomController>(this, world);
    for (auto **layer : {&backgroundLayer, &boxLayer, &cordLayer, &overlayLayer, &patchingOverlayLayer,
                         &presentationOverlayLayer}) {
        *layer = new PatcherLayerComponent(this);
        world->addAndMakeVisible(*layer);
        (*layer)->setBounds(0, 0, kWorld, kWorld);
    }
    // Neither the layer nor its cords take the mouse. While editing the layer lies above the
    // boxes, and would otherwise keep presses from them.
    cordLayer->setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(true);  // keys a box does not use come back here
    content->addMouseListener(this, false);  // presses on the empty canvas are the canvas's
    content->addAndMakeVisible(world);
    // Puts world pixel 32768, which is canvas 0, at the content's top left, and leaves room for
    // negative canvas positions on both axes.
    world->setBounds(-kWorld / 2, -kWorld / 2, kWorld, kWorld);
    viewport = new PatcherViewport(this);
    addAndMakeVisible(viewport);
    // The false leaves ownership of the content with the canvas; the destructor deletes it after
    // the viewport.
    viewport->setViewedComponent(content, false);
    freeCachedImages();
    listeners = makeStandardListeners(this);
}

void PatcherComponent::visibilityChanged()
{
    if (!isShowing())
        freeCachedImages();
}

bool PatcherComponent::hitTest(int x, int y)
{
    // Inside a holder that drag-scrolls, a Command-Shift press is the holder's.
    if (auto *holder = dynamic_cast<ViewHolderBoxComponent *>(getParentComponent()); holder && holder->takesDragScroll())
        return false;
    return juce::Component::hitTest(x, y);
}

void PatcherComponent::freeCachedImages()
{
    for (BoxComponent *c : boxComponents) {
        BoxRead read(c->box, c->boxRegion);
        if (read && reinterpret_cast<t_jbox *>(c->box)->b_useimagebuffer) {
            // Turning buffering off drops the old image; updateImageBuffer then sets buffering up
            // again.
            c->setBufferedToImage(false);
            c->updateImageBuffer();
        }
    }
    // Switched off first so that the old image goes even when buffering is turned on again below.
    // A patcher in no box, or in a box that is not a bpatcher, gets it back.
    viewport->bufferToImage(false);
    t_object *holder = jpatcher_get_box(patcher);
    if (!holder || !isbpatcher(holder))
        viewport->bufferToImage(true);
}

t_zov_err PatcherComponent::getHiddenBoxes(long *count, t_atom **atoms)
{
    std::vector<t_object *> hidden;
    for (BoxComponent *c : boxComponents)
        if (BoxRead read(c->box, c->boxRegion); read && reinterpret_cast<t_jbox *>(c->box)->b_hidden)
            hidden.push_back(c->box);
    return newObjectAtoms(hidden, count, atoms);
}

t_zov_err PatcherComponent::setHiddenBoxes(long n, t_atom *argv)
{
    std::vector<t_object *> boxes;
    // Works on a copy of the box pointers, so a change to boxComponents while the attributes are
    // being set does not disturb the walk.
    for (BoxComponent *c : boxComponents)
        boxes.push_back(c->box);
    setHiddenAmong(boxes, n, argv);
    return ZOV_ERR_NONE;
}

PatcherComponent::~PatcherComponent()
{
    endUnfinishedGesture();  // no pending cord nor open transaction outlives the canvas
    // Each listener deletes itself; none is told anything more while they go.
    const std::vector<PatcherComponentListener *> going = std::move(listeners);
    listeners.clear();
    for (size_t i = going.size(); i-- > 0;)
        going[i]->freeingPatcherComponent(this);
    mouseListeners.clear();
    // The queue elements hold a bare pointer to this canvas, so they go before the components
    // their tasks would touch.
    qelem_free(boundsQelem);
    qelem_free(cordHandlesQelem);
    // Without an owner the sets have no canvas to turn to while they are emptied during
    // destruction.
    selectedBoxes.owner = selectedLines.owner = nullptr;
    selectedBoxes.deselectAll();
    freePatchlineHandleComponents();  // grips listen to their cords: they go first
    delete cordHandleComponent.getComponent();
    deleteLineComponents();
    for (auto *layer : {overlayLayer, patchingOverlayLayer, presentationOverlayLayer}) {
        layer->deleteAllChildren();  // overlays (handles) go with the canvas
        delete layer;
    }
    // Deleting a JUCE component does not delete its children, so the box components are deleted
    // here one by one, before the layers that hold them.
    for (auto it = boxComponents.rbegin(); it != boxComponents.rend(); ++it)
        delete *it;
    boxComponents.clear();
    boxComponentsByBox.clear();
    for (auto *layer : {backgroundLayer, boxLayer, cordLayer})
        delete layer;
    delete viewport;
    delete content;  // deletes the world
}

void PatcherComponent::initBoundsAndVisibility()
{
    // Gives the viewport its size first, because the visibility pass reads the view position and
    // refits the content.
    resized();
    updateVisibilityOfContent(false, true);
}

void PatcherComponent::resized()
{
    viewport->setBounds(0, 0, getWidth(), getHeight());
    if (view)
        object_method(view, gensym("resizenotify"));
    doUpdateBounds();
}

// The mode is asked of the view at each call, not kept here. Without a view the canvas counts as
// unlocked and outside presentation.
bool PatcherComponent::getLocked() const { return view && object_attr_getchar(view, gensym("locked")) != 0; }
bool PatcherComponent::getPresentation() const { return view && object_attr_getchar(view, gensym("presentation")) != 0; }
bool PatcherComponent::getUnlockedInteraction() const
{
    return view && object_attr_getchar(view, gensym("unlockedinteraction")) != 0;
}

void PatcherComponent::componentPositionToCanvas(juce::Component *c, int x, int y, double &cx, double &cy) const
{
    zoomController->componentPositionToCanvas(c, x, y, cx, cy);
}

void PatcherComponent::canvasToComponentPosition(juce::Component *c, double cx, double cy, int &x, int &y) const
{
    zoomController->canvasToComponentPosition(c, cx, cy, x, y);
}

void PatcherComponent::worldToCanvas(int wx, int wy, double &cx, double &cy) const
{
    zoomController->worldToCanvas(wx, wy, cx, cy);
}

void PatcherComponent::screenToCanvas(int sx, int sy, double &cx, double &cy) const
{
    // A null source means screen coordinates. The box layer fills the world from its origin, so
    // its local points are world pixels.
    const juce::Point<int> p = boxLayer->getLocalPoint(nullptr, juce::Point<int>(sx, sy));
    zoomController->worldToCanvas(p.x, p.y, cx, cy);
}

void PatcherComponent::canvasToScreen(double cx, double cy, int &sx, int &sy) const
{
    int wx = 0, wy = 0;
    zoomController->canvasToWorld(cx, cy, wx, wy);
    const juce::Point<int> p = boxLayer->localPointToGlobal(juce::Point<int>(wx, wy));
    sx = p.x, sy = p.y;
}

t_rect PatcherComponent::visibleCanvasRect() const
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Both corners are converted and then subtracted, so the size comes out in canvas units: 800
    // visible pixels at zoom 2 span 400 units.
    const int vx = viewport->getViewPositionX(), vy = viewport->getViewPositionY();
    componentPositionToCanvas(content, vx, vy, x0, y0);
    componentPositionToCanvas(content, vx + viewport->getMaximumVisibleWidth(), vy + viewport->getMaximumVisibleHeight(),
                              x1, y1);
    return {x0, y0, x1 - x0, y1 - y0};
}

t_rect PatcherComponent::viewSpan() const
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    componentPositionToCanvas(content, 0, 0, x0, y0);
    componentPositionToCanvas(content, content->getWidth(), content->getHeight(), x1, y1);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Leaves the work to the queue, so a notification does not refit the content on the spot. A direct
// run of doUpdateBounds unsets the element at its end and so replaces the queued one.
void PatcherComponent::scheduleBoundsUpdate() { qelem_set(boundsQelem); }

// Takes the union of the origin, the boxes, the component's size, the view's minimum span and what
// is visible now, sizes the content to it, and shifts the world so that the union's top left is
// content pixel 0. Afterwards it scrolls so that the canvas point formerly at the top left is
// there again.
void PatcherComponent::doUpdateBounds()
{
    // A call made during suspension is dropped, not remembered; whoever ends the suspension has to
    // ask for the update again.
    if (boundsUpdateSuspended)
        return;
    // The visible rectangle and the top-left canvas point are read before anything moves, since
    // the content's pixels mean other canvas positions afterwards.
    const t_rect visible = visibleCanvasRect();
    const int oldX = viewport->getViewPositionX(), oldY = viewport->getViewPositionY();
    double oldCx = 0, oldCy = 0;
    componentPositionToCanvas(content, oldX, oldY, oldCx, oldCy);
    t_rect b{};
    jpatcher_boxspan(reinterpret_cast<t_jpatcher *>(patcher), view, 0, nullptr, &b);
    double left = std::min(0.0, b.x), top = std::min(0.0, b.y);
    double right = std::max(double(getWidth()), b.x + b.width), bottom = std::max(double(getHeight()), b.y + b.height);
    double m[4] = {0, 0, 0, 0};
    // Four values: x, y, width and height. The span counts only when all four are delivered, and
    // it can widen the extent but not narrow it.
    if (view && object_attr_getdouble_array(view, gensym("minimumviewspan"), 4, m) == 4) {
        left = std::min(left, m[0]), top = std::min(top, m[1]);
        right = std::max(right, m[0] + m[2]), bottom = std::max(bottom, m[1] + m[3]);
    }
    // Only right and bottom are held out to what is visible, so the content does not shrink from
    // under the current view on those sides.
    right = std::max(right, visible.x + visible.width);
    bottom = std::max(bottom, visible.y + visible.height);
    if (getZoomFactor() <= 1.0) {
        const double t = viewport->getScrollBarThickness();
        const double W = viewport->getWidth(), H = viewport->getHeight();
        const bool hOn = viewport->isHorizontalScrollBarShown(), vOn = viewport->isVerticalScrollBarShown();
        const double bw = nearestPixel(b.x + b.width) - nearestPixel(std::min(0.0, b.x));
        const double bh = nearestPixel(b.y + b.height) - nearestPixel(std::min(0.0, b.y));
        // A shown horizontal bar takes t pixels of height. Unless the boxes alone overflow what is
        // left and the vertical bar is shown, the bottom is pulled in by t so that the bar does
        // not itself create vertical overflow. At zoom 1 with H 600, t 10 and boxes 300 high, an
        // extent of 600 becomes 590, which fits beside the bar. The other branch does the same for
        // the width.
        if (right - left > W && hOn) {
            if (bh > H - t && vOn)
                bottom += t;
            else
                bottom -= t;
        } else if (bottom - top > H && vOn) {
            if (bw > W - t && hOn)
                right += t;
            else
                right -= t;
        }
    }
    // The trimming above may have cut into the boxes, so the edges go back out to them at least:
    // with boxes ending at 595 and a bottom trimmed to 590, the bottom is 595 again.
    right = std::max(right, b.x + b.width);
    bottom = std::max(bottom, b.y + b.height);
    int wx0 = 0, wy0 = 0, wx1 = 0, wy1 = 0;
    zoomController->canvasToWorld(left, top, wx0, wy0);
    zoomController->canvasToWorld(right, bottom, wx1, wy1);
    // The size is the difference of two converted corners, so it agrees with where boxes are
    // drawn. At zoom 0.5, left -100 and right 800 become 32718 and 33168, a width of 450; moving
    // the world to -32718 then puts canvas -100 at content pixel 0.
    const int w = std::max(0, wx1 - wx0), h = std::max(0, wy1 - wy0);
    if (content->getWidth() != w || content->getHeight() != h)
        content->setBounds(0, 0, w, h);
    world->setTopLeftPosition(-wx0, -wy0);
    int nx = 0, ny = 0;
    // If the left edge went from 0 to -100 at zoom 1, everything lies 100 pixels further right in
    // the content, so a view position of 0 becomes 100 and the picture stays still.
    canvasToComponentPosition(content, oldCx, oldCy, nx, ny);
    viewport->setViewPosition(nx, ny);
    viewport->constrainVisibleArea();
    qelem_unset(boundsQelem);
}

// Applies the view's mode to each box and to the layers. A canvas that is not showing changes at
// once, with duration 0; otherwise boxes fade for the patcher's "boxanimatetime" when animate is
// set, else for s_boxfadetime.
void PatcherComponent::updateVisibilityOfContent(bool animate, bool updateBounds)
{
    zov::platform::x11::HeldMinimisedAnswers heldShowing; // asked by every box placed again
    int d = 0;
    if (isShowing())
        d = animate ? static_cast<int>(object_attr_getlong(patcher, gensym("boxanimatetime"))) : s_boxfadetime;
    viewport->repaint();
    const bool locked = getLocked(), presentation = getPresentation();
    // Covers the box placements in the loop below; it is set back to 0 after them so that later
    // placements are not animated.
    if (animate)
        zoomController->setAnimationDuration(d);
    auto &animator = zoomController->getAnimator();
    for (BoxComponent *c : boxComponents) {
        BoxRead read(c->box, c->boxRegion);
        if (!read)
            continue;
        auto *b = reinterpret_cast<t_jbox *>(c->box);
        bool visible = true;
        // "Hidden" counts only in a locked view, so a hidden box can still be edited. Presentation
        // then drops boxes that are not part of it, locked or not.
        if (locked)
            visible = !b->b_hidden;
        if (visible && presentation)
            visible = jbox_get_presentation(c->box) != 0;
        c->notify_locked(locked);
        if (visible) {
            if (!c->isVisible()) {
                if (d > 0)
                    animator.fadeIn(c, d);
                else
                    c->setVisible(true);
            }
            c->repaint();
        } else if (c->isVisible()) {
            toolkit::fadeOutWhereShown(animator, *c, d);
        }
        if (updateBounds)
            c->updateComponentBounds();
        // A box ignores clicks only while the view is locked; unlocked, it must take them to be
        // selected and moved.
        const bool takesClicks = !(locked && b->b_ignoreclick);
        c->setInterceptsMouseClicks(takesClicks, takesClicks);
    }
    if (view)
        object_notify(view, gensym("startdrag"), nullptr);
    selectedBoxes.deselectAll();  // selections belong to one mode: none survives a switch
    selectedLines.deselectAll();
    if (view)
        object_notify(view, gensym("enddrag"), nullptr);
    if (animate)
        zoomController->setAnimationDuration(0);
    // Cords over boxes while editing, under them while running.
    world->removeChildComponent(cordLayer);
    // Looked up after the removal, because taking the cord layer out shifts the indices of the
    // layers above it. Inserting at the found index puts the cords just below that layer.
    const int below = world->getIndexOfChildComponent(locked ? boxLayer : overlayLayer);
    world->addChildComponent(cordLayer, below);
    cordLayer->setVisible(true);
    updateLineVisibility();
    patchingOverlayLayer->setVisible(!presentation);
    presentationOverlayLayer->setVisible(presentation);
    patchernotify_bglocked();
    double c0x = 0, c0y = 0;
    // The view goes to the canvas origin for the refit because doUpdateBounds keeps the right and
    // bottom out to what is visible; from the old position the extent of the former mode would
    // survive. The remembered canvas point is then scrolled back to.
    componentPositionToCanvas(content, viewport->getViewPositionX(), viewport->getViewPositionY(), c0x, c0y);
    int px = 0, py = 0;
    canvasToComponentPosition(content, 0, 0, px, py);
    viewport->setViewPosition(px, py);
    doUpdateBounds();
    canvasToComponentPosition(content, c0x, c0y, px, py);
    viewport->setViewPosition(px, py);
    viewport->constrainVisibleArea();
    content->repaint();
}

// Chooses a canvas point to hold on to, zooms, refits, then scrolls by that point. The point is
// the given one, else the centre of the selected boxes, else the middle of the view; the last two
// end up in the middle of the viewport.
void PatcherComponent::ZoomTo(double zoom, bool atPoint, juce::Point<double> point)
{
    if (!std::isfinite(zoom) || zoom <= 0)
        return;
    // Snapping comes before the comparison, so 1.005 asked for at zoom 1 counts as no change.
    if (zoom > 0.99 && zoom < 1.01)
        zoom = 1.0;
    if (std::abs(zoom - getZoomFactor()) < 0.001)
        return;
    zov::platform::x11::HeldMinimisedAnswers heldShowing; // asked by every box and cord placed again
    double fx = 0, fy = 0;
    int p0x = 0, p0y = 0;
    const int vx = viewport->getViewPositionX(), vy = viewport->getViewPositionY();
    if (atPoint) {
        fx = point.x, fy = point.y;
        canvasToComponentPosition(content, fx, fy, p0x, p0y);
    } else if (selectedBoxes.getNumSelected() > 0) {
        long n = 0;
        // The array is made for this call and must be freed here, after the span has been
        // measured.
        t_atom *atoms = selectedBoxes.getSelectedObjects(n);
        t_rect r{};
        jpatcher_boxspan(reinterpret_cast<t_jpatcher *>(patcher), view, n, atoms, &r);
        sysmem_freeptr(atoms);
        fx = r.x + r.width / 2, fy = r.y + r.height / 2;
    } else {
        componentPositionToCanvas(content, vx + nearestPixel(viewport->getMaximumVisibleWidth() / 2.0),
                                  vy + nearestPixel(viewport->getMaximumVisibleHeight() / 2.0), fx, fy);
    }
    zoomController->ZoomTo(zoom);
    // The old scroll position is in pixels of the former zoom and would be misread by
    // doUpdateBounds: with the content starting at canvas 0, pixel 1000 was canvas 500 at zoom 2
    // but is 2000 at zoom 0.5, and would stretch the extent.
    viewport->setViewPosition(0, 0);
    doUpdateBounds();
    int nx = 0, ny = 0;
    canvasToComponentPosition(content, fx, fy, nx, ny);
    if (atPoint)
        viewport->setViewPosition(vx + (nx - p0x), vy + (ny - p0y));
    else
        viewport->setViewPosition(nx - nearestPixel(viewport->getMaximumVisibleWidth() / 2.0),
                                  ny - nearestPixel(viewport->getMaximumVisibleHeight() / 2.0));
    viewport->constrainVisibleArea();
    // The layers were drawn for the former zoom and have to be drawn again.
    for (BoxComponent *c : boxComponents)
        c->invalidateAllLayers();
    repaint();
}

void PatcherComponent::scrollViewportTo(const t_pt *point, bool animate)
{
    if (!point)
        return;
    int x = 0, y = 0;
    canvasToComponentPosition(content, point->x, point->y, x, y);
    viewport->setViewPosition(x, y, animate ? s_scrollanimatetime : 0);
    viewport->constrainVisibleArea();
}

// Scrolls no further than needed on each axis. With 0 to 400 visible, a rectangle at 380 of width
// 60 ends at 440, so the view's left becomes 40. A rectangle wider than the view shows its left
// edge if that lay off to the left, else its right edge if that lies beyond the view.
void PatcherComponent::scrollViewportToShow(const t_rect *r, bool animate)
{
    if (!r)
        return;
    // Run now, not queued, so that the content already reaches a box just made or moved before the
    // view is scrolled to it.
    doUpdateBounds();
    const t_rect v = visibleCanvasRect();
    const double right = v.x + v.width, bottom = v.y + v.height;
    double left = v.x, top = v.y;
    if (r->x < v.x)
        left = r->x;
    else if (r->x + r->width > right)
        left = r->x + r->width - v.width;
    if (r->y < v.y)
        top = r->y;
    else if (r->y + r->height > bottom)
        top = r->y + r->height - v.height;
    int x = 0, y = 0;
    canvasToComponentPosition(content, left, top, x, y);
    if (x != viewport->getViewPositionX() || y != viewport->getViewPositionY())
        viewport->setViewPosition(x, y, animate ? s_scrollanimatetime : 0);
    viewport->constrainVisibleArea();
}

juce::Image PatcherComponent::createPatcherSnapshot(const t_rect *rect, bool selectedOnly, bool noFade)
{
    juce::Rectangle<int> area = content->getLocalBounds();
    // A null or empty rectangle means the whole content. Refusal for size returns before any state
    // is changed, so there is nothing to restore on that path.
    if (rect && rect->width > 0 && rect->height > 0) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        canvasToComponentPosition(content, rect->x, rect->y, x0, y0);
        canvasToComponentPosition(content, rect->x + rect->width, rect->y + rect->height, x1, y1);
        area = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    }
    // A zoomed export can ask for more pixels than any surface may hold.
    if (!graphics::imageSizeAllowed(area.getWidth(), area.getHeight()))
        return {};
    std::vector<BoxComponent *> hidden;
    if (selectedOnly)
        for (BoxComponent *c : boxComponents)
            if (c->isVisible() && !c->isSelected()) {
                c->setVisible(false);
                hidden.push_back(c);
            }
    // Kept so that the picture is taken with nothing selected and the same components can be added
    // back in their order afterwards.
    const juce::Array<SelectableComponent *> selected = selectedBoxes.getItemArray();
    selectedBoxes.deselectAll();
    const int fade = s_boxfadetime;
    if (noFade)
        s_boxfadetime = 0;
    snapshotInProgress = true;
    juce::Image image = area.isEmpty() ? juce::Image() : content->createComponentSnapshot(area, true, 1.0f);
    snapshotInProgress = false;
    s_boxfadetime = fade;
    for (SelectableComponent *c : selected)
        selectedBoxes.addToSelection(c);
    for (BoxComponent *c : hidden)
        c->setVisible(true);
    return image;
}

BoxComponent *PatcherComponent::boxComponentFromBox(t_object *box) const
{
    auto it = boxComponentsByBox.find(box);
    return it == boxComponentsByBox.end() ? nullptr : it->second;
}

t_zov_err PatcherComponent::getSelectedBoxes(long *count, t_atom **atoms, long before, long after)
{
    return selectedBoxes.getSelectedObjects(count, atoms, before, after);
}

/* Notifications. */

t_critical PatcherComponent::regionOfBox(t_object *box) const
{
    const BoxComponent *c = boxComponentFromBox(box);
    // The component keeps the region itself, so a box already gone need not be read to find it.
    return c ? c->boxRegion : zov::timerCriticalOf(box);
}

void PatcherComponent::boxnotify(t_symbol *what, t_object *box)
{
    // Done for each notification, even one that is then ignored, since any of them may mean that
    // the remembered edges no longer match the boxes.
    snapEdges.forget();
    const std::string w = what->s_name;
    BoxComponent *c = boxComponentFromBox(box);
    // Handled before the BoxRead, which fails for a box that has gone; the component must be
    // removed all the same.
    if (w == "free") {
        boxnotify_free(box);
        return;
    }
    // Notifications sent before a box freed on another thread went: only its "free" counts.
    BoxRead read(box, regionOfBox(box));
    if (!read)
        return;
    if (w == "newobject")
        boxnotify_newobject(box);
    else if (w == "zorder")
        boxnotify_zorder(box);
    else if (w == "background") {
        // Changing between background and foreground also changes the layer, which
        // boxnotify_zorder assigns.
        boxnotify_zorder(box);
        scheduleBoundsUpdate();
    } else if (w == "hidden")
        boxnotify_hidden(box);
    else if (w == "presentation")
        boxnotify_presentation(box);
    else if (w == "canhilite")
        boxnotify_canhilite(box);
    else if (w == "ignoreclick")
        boxnotify_ignoreclick(box);
    else if (!c)
        return;
    else if (w == "patching_rect") {
        c->notify_rect();
        scheduleBoundsUpdate();
    } else if (w == "presentation_rect") {
        c->notify_presentation_rect();
        scheduleBoundsUpdate();
    } else if (w == "redraw")
        c->repaintCanvasInset(0.0);
    else if (w == "redrawcontents") {
        t_jboxdrawparams p{};
        // Repaints only inside the border, where "redraw" with inset 0 covers the whole box.
        jbox_getdrawparams(reinterpret_cast<t_jbox *>(box), view, &p);
        c->repaintCanvasInset(p.d_borderthickness);
    } else if (w == "color")
        c->repaint();
    else if (w == "outline")
        jbox_redraw(reinterpret_cast<t_jbox *>(box));
    else if (w == "inletoutlet")
        c->invalidateFrame();
    else if (w == "annotation") {
        c->invalidateFrame();
        c->repaint();
    } else if (w == "opaque")
        c->setOpaque(reinterpret_cast<t_jbox *>(box)->b_opaque != 0);
    else if (w == "useimagebuffer")
        c->updateImageBuffer();
    else if (w == "textchanged" || w == "textcolor" || w == "readonly" || w == "wordwrap" || w == "useellipsis" ||
             w == "autoscroll" || w == "wantsreturn" || w == "wantstab" || w == "textmargins" || w == "editonclick")
        c->notify_textchanged();
}

void PatcherComponent::boxnotify_newobject(t_object *box)
{
    // A box freed on another thread while this view opens is skipped (its free told no one).
    BoxRead read(box, zov::timerCriticalOf(box));
    // A second notification for a box that already has a component is ignored, so no duplicate is
    // made.
    if (!read || boxComponentFromBox(box))
        return;
    selectedBoxes.deselectAll();
    BoxComponent *c = makeBoxComponent(this, box);
    // Registered before the calls below, which find the component through this map and do nothing
    // without it.
    boxComponentsByBox[box] = c;
    boxComponents.push_back(c);
    boxnotify_canhilite(box);
    boxnotify_zorder(box);
    scheduleBoundsUpdate();
    boxnotify_ignoreclick(box);
    boxnotify_hidden(box);
    boxnotify_presentation(box);
    c->updateComponentBounds();
    if (view) {
        // The internal method is asked only when the box has no "newpatcherview";
        // "patcherview_vis" is sent in either case. All come after the component is placed in its
        // layer.
        if (method m = zgetfn(box, gensym("newpatcherview")))
            m(box, view);
        else if (method m2 = zgetfn(box, gensym("internalnewpatcherview")))
            m2(box, view);
        if (method m3 = zgetfn(box, gensym("patcherview_vis")))
            m3(box, view);
    }
    scheduleBoundsUpdate();
}

void PatcherComponent::boxnotify_free(t_object *box)
{
    BoxComponent *c = boxComponentFromBox(box);
    if (!c) {
        scheduleBoundsUpdate();
        return;
    }
    // The gesture is ended while the component still exists, as it may refer to it.
    finishGestureOnFreedBox(c);
    if (mouseNearComponent.getComponent() == c)
        updateMouseNearParameters(HIT_NOTHING, nullptr, 0);
    if (currentUseBox.getComponent() == c)
        currentUseBox = nullptr;
    // A box that went on another thread is torn down: there is nothing left to fade.
    if (s_boxfadetime > 0 && c->isShowing())
        if (BoxRead read(box, c->boxRegion); read)
            toolkit::fadeOutWhereShown(zoomController->getAnimator(), *c, s_boxfadetime);
    removeBoxComponent(c);
    scheduleBoundsUpdate();
}

void PatcherComponent::removeBoxComponent(BoxComponent *c)
{
    // Leaves the selection and both containers before it is deleted; the map entry is found
    // through c->box, so that erase cannot come later.
    selectedBoxes.deselect(c);
    boxComponents.erase(std::remove(boxComponents.begin(), boxComponents.end(), c), boxComponents.end());
    boxComponentsByBox.erase(c->box);
    delete c;
}

// Finds the next box of the same kind, background or not, and puts this one directly behind it. In
// the order A, B, C, D with only C in the background, B skips C and goes behind D. With no such
// box, it goes to the front of its layer.
void PatcherComponent::boxnotify_zorder(t_object *box)
{
    BoxComponent *c = boxComponentFromBox(box);
    const bool hidden = jbox_hiddenforview(reinterpret_cast<t_jbox *>(box), view) != 0;
    const bool bg = jbox_get_background(box) != 0;
    t_object *n = jbox_get_nextobject(box);
    if (bg && n && !jbox_get_background(n))
        n = nullptr;
    else if (!bg)
        while (n && jbox_get_background(n))
            n = jbox_get_nextobject(n);
    BoxComponent *behind = n ? boxComponentFromBox(n) : nullptr;
    if (!c)
        return;
    PatcherLayerComponent *layer = bg ? backgroundLayer : boxLayer;
    if (c->getParentComponent() != layer) {
        layer->addChildComponent(c);
        // A box moved into a layer that is not shown leaves the selection.
        if (!layer->isVisible())
            selectedBoxes.deselect(c);
    }
    if (behind && behind->getParentComponent() == layer)
        c->toBehind(behind);
    else
        c->toFront(false);
    if (!hidden)
        c->setVisible(true);
}

// Takes effect at once, without the fade that a mode switch uses. The extent is refitted even when
// the box has no component here.
void PatcherComponent::boxnotify_hidden(t_object *box)
{
    if (BoxComponent *c = boxComponentFromBox(box)) {
        const bool visible = !jbox_hiddenforview(reinterpret_cast<t_jbox *>(box), view);
        c->setVisible(visible);
        if (visible)
            c->repaint();
    }
    scheduleBoundsUpdate();
}

void PatcherComponent::boxnotify_presentation(t_object *box)
{
    if (BoxComponent *c = boxComponentFromBox(box)) {
        c->notify_presentation();
        if (!c->isVisible())
            selectedBoxes.deselect(c);
    }
}

void PatcherComponent::boxnotify_canhilite(t_object *box)
{
    if (BoxComponent *c = boxComponentFromBox(box))
        c->notify_canhilite(getLocked());
}

void PatcherComponent::boxnotify_ignoreclick(t_object *box)
{
    BoxComponent *c = boxComponentFromBox(box);
    // Nothing to do while unlocked, where boxes take clicks regardless; updateVisibilityOfContent
    // applies the attribute when the view is locked.
    if (!c || !getLocked())
        return;
    const bool takes = !jbox_get_ignoreclick(box);
    c->setInterceptsMouseClicks(takes, takes);
}

void PatcherComponent::patchernotify_bgcolor() { content->repaint(); }

void PatcherComponent::patchernotify_bglocked()
{
    // The layer itself takes no clicks. Its boxes refuse them only in an unlocked view with
    // "bglocked" set, so presses there pass through to what lies beneath.
    backgroundLayer->setInterceptsMouseClicks(false, getLocked() || !jpatcher_get_bglocked(patcher));
}

void PatcherComponent::patcherviewnotify_presentation() { updateVisibilityOfContent(true, true); }

} // namespace zov::view
