/* The canvas's own mouse: presses that meet no box. A press decides the gesture: pending cords
   get a corner, a target or are abandoned; a press on a cord selects it (and may drag one of
   its segments); a press on the opening rectangle's right or bottom edge drags it; anything
   else deselects and may become a rubber band at the first drag. The release ends whatever the
   press began, and a double click on the empty canvas asks for a new object box. */
#include <cmath>

#include "editing/controller.h"
#include "box/boxaccessors.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "kernel/dispatch.h"
#include "object/methodforms.h"
#include "object/notify.h"
#include "object/objects.h"
#include "patcher/controllerseam.h"
#include "patcher/patcher.h"
#include "view/boxcomponent.h"
#include "view/canvaslisteners.h"
#include "view/mousemodifiers.h"
#include "view/patchercomponent.h"
#include "view/handles.h"
#include "view/patchercontent.h"
#include "view/patchlinecomponent.h"

namespace zov::view {

namespace {

// Newest first: addMousePositionToHistory inserts at the front, so once ten points are held the
// next one pushes out the oldest.
constexpr size_t kHistory = 10;
// In canvas units. dragOpenRect applies this floor to both sides, the one not being dragged
// included.
constexpr double kMinOpenSide = 5.0;

/* Shift, Control or the right button: the press keeps the selection. */
bool keepsSelection(const juce::ModifierKeys &m) { return shiftHeld(m) || contextClick(m); }

/* The opening rectangle's size: the patcher's "openrect", or the device width and height. */
void openSize(t_object *patcher, bool device, double &w, double &h)
{
    // Zeroed first, so a value the read does not fill counts as size 0, which canSizeOpenRect
    // takes as no edge to grab.
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(patcher, gensym("openrect"), 4, r);
    w = r[2], h = r[3];
    if (device) {
        w = object_attr_getfloat(patcher, gensym("devicewidth"));
        h = object_attr_getfloat(patcher, gensym("deviceheight"));
    }
}

} // namespace

void PatcherComponent::addMousePositionToHistory(juce::Point<int> world)
{
    double cx = 0, cy = 0;
    worldToCanvas(world.x, world.y, cx, cy);
    mouseHistory.insert(mouseHistory.begin(), {static_cast<float>(cx), static_cast<float>(cy)});
    if (mouseHistory.size() > kHistory)
        mouseHistory.resize(kHistory);
}

// Raises width and height for an edge that is hit but does not clear them on a miss, so callers
// must pass both in as false. Device is always written.
bool PatcherComponent::canSizeOpenRect(const juce::MouseEvent &e, bool &width, bool &height, bool &device)
{
    // Both edges can be sized unless the view's owner has a "cansizeopenrect" method that says
    // otherwise; with no view or no owner both stay allowed.
    long canW = 1, canH = 1;
    device = false;
    if (t_object *owner = view ? object_attr_getobj(view, gensym("owner")) : nullptr) {
        if (zgetfn(owner, gensym("cansizeopenrect")))
            object_method(owner, gensym("cansizeopenrect"), &canW, &canH);
        if (canW == 0)
            width = false;
        // An owner that refuses the height switches the test below to the device's width and
        // height, so only the width can then be hit.
        if (canH == 0)
            height = false, device = true;
    }
    double x = 0, y = 0, w = 0, h = 0;
    const juce::Point<int> p = e.getEventRelativeTo(getWorld()).getPosition();
    worldToCanvas(p.x, p.y, x, y);
    openSize(patcher, device, w, h);
    // The fraction is cut before comparing, so the reach is just under 3 units each way: for w =
    // 400, x = 402.9 gives 2 and hits, x = 403 gives 3 and misses. The edge ends 2 units past the
    // height, unless the height is under 1, which sets no limit. Near the corner this test and the
    // next can both pass.
    if (canW && w > 0 && std::abs(std::trunc(x - w)) <= 2 && (h < 1 || y < h + 2))
        width = true;
    if (canH && h != 0 && std::abs(std::trunc(y - h)) <= 2 && (w < 1 || x < w + 2))
        height = true;
    return width || height;
}

void PatcherComponent::mouseDown(const juce::MouseEvent &e)
{
    // A press while one is still marked down means the earlier release never arrived; that gesture
    // is ended first so its state does not leak into this one.
    if (mouseIsDown)
        endUnfinishedGesture();
    watchFocusForGestures();
    gestureChangedSelection = false;
    mouseIsDown = true;
    grabKeyboardFocus();
    contextClickSeen = cordAddedAtMouseDown = false;
    const juce::Point<int> p = e.getEventRelativeTo(getWorld()).getPosition();
    // Both start at the press, so a drag event that has not moved yet does nothing in mouseDrag.
    mouseDownPoint = lastMousePoint = p;
    mouseHistory.clear();
    addMousePositionToHistory(p);
    dragRect = {p.x, p.y, 0, 0};
    // Clicking away from a box being typed into enters its text, as Return would.
    juce::Component::SafePointer<PatcherComponent> self(this);
    // Entering the text may end with this canvas deleted, so no member may be touched afterwards
    // until self is checked.
    endTextEditing();
    if (!self)
        return;
    setCurrentUseBox(nullptr);
    // Kept for the release: mouseUp goes by the lock state at the press, even if the canvas is
    // locked or unlocked in between.
    lockedAtMouseDown = getLocked();
    if (lockedAtMouseDown)
        return;
    // Paired with "enddrag" in mouseUp. A locked press returns before this line, and its release
    // returns before sending the other.
    if (view)
        object_notify(view, gensym("startdrag"), nullptr);
    // Comes before any deselecting, so clicks that place corners or finish a cord leave the
    // selection alone.
    if (hasPendingLines()) {
        pressWhilePending(e, p);
        return;
    }
    // Only boxes are deselected here. Cords wait until the hit is known, because a press on an
    // already selected cord keeps the other selected cords.
    if (!keepsSelection(e.mods))
        selectedBoxes.deselectAll();
    int segment = 0;
    if (PatchlineComponent *line = getPatchLineForMouseEvent(e, &segment)) {
        handleClickOnPatchline(e, line, segment);
        return;
    }
    bool width = false, height = false, device = false;
    // No flag is set for a press on nothing: mouseDrag falls through to the rubber band when no
    // other gesture claims the drag.
    if (!canSizeOpenRect(e, width, height, device)) {
        if (!keepsSelection(e.mods))
            selectedLines.deselectAll();
        return;
    }
    sizingOpenWidth = width, sizingOpenHeight = height, sizingDeviceWidth = device;
    // The size at the press is the fixed base from which dragOpenRect works out every later size.
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(patcher, gensym("openrect"), 4, r);
    openRectAtMouseDown = {r[0], r[1], r[2], r[3]};
    if (device)
        openRectAtMouseDown.width = object_attr_getfloat(patcher, gensym("devicewidth"));
    jpatchercontroller_begintransaction_localized(
        controller(), gensym(device ? "Change Device Width" : "Change Initial Window Position"));
    // Also keeps mouseUp from taking this release as the double click that opens the object
    // palette.
    transactionOpen = true;
}

// Call only while cords are pending: the first one is read without a check for an empty list.
void PatcherComponent::pressWhilePending(const juce::MouseEvent &e, juce::Point<int> p)
{
    t_object *first = pendingLines.front();
    if (connectSegmented && optionHeld(e.mods)) {
        // Option takes back the corner added last.
        const long corners = object_attr_getlong(first, gensym("nummidpoints"));
        // The end taken from depends on where the cord was started: with a count of 4, a cord
        // begun at an outlet loses segment 2, one begun at an inlet loses segment 1. Below 2
        // nothing is removed.
        if (corners >= 2)
            object_method_long(first, gensym("removesegment"), pendingFromOutlet ? corners - 2 : 1, nullptr);
        return;
    }
    auto *target = dynamic_cast<BoxComponent *>(mouseNearComponent.getComponent());
    // Command makes a press on a port count as a press on empty canvas: in segmented mode it adds
    // a corner there, otherwise the cords are abandoned.
    if (!commandHeld(e.mods) && (mouseNearHitCode == HIT_INLET || mouseNearHitCode == HIT_OUTLET) && target)
        finishPendingLine(e);
    else if (!connectSegmented)
        abandonPendingLine(false);
    else
        insertPendingLineEndpoint(first, p);
}

void PatcherComponent::handleClickOnPatchline(const juce::MouseEvent &e, PatchlineComponent *c, int segment)
{
    mouseDownHitCode = HIT_LINE;
    mouseDownModifiers = e.mods;
    pressedLine = c;
    tellListeners(&PatcherComponentListener::mouseDownOverLine);
    // Segments count from 1 here but the controller is given an index from 0, so a Command click
    // on segment 3 removes index 2.
    if (commandHeld(e.mods) && segment >= 1) {
        jpatchercontroller_removesegment(controller(), c->getObject(), segment - 1);
        return;
    }
    if (!shiftHeld(e.mods)) {
        // A press on an unselected cord replaces the whole selection; on a selected one the others
        // stay selected.
        if (!c->isSelected()) {
            selectedLines.deselectAll();
            selectedBoxes.deselectAll();
        }
        selectedLines.addToSelection(c);
        if (contextClick(e.mods)) {
            // Only segments from 1 to one below the midpoint count can be dragged: with a count of
            // 4 those are 1, 2 and 3.
            contextClickSeen = !contextClickSeen;
        } else if (segment > 0 && segment < jpatchline_get_nummidpoints(c->getObject())) {
            draggedCord = c;
            draggedSegment = segment;
            if (!transactionOpen) {
                jpatchercontroller_begintransaction_localized(controller(), gensym("movesegment"));
                transactionOpen = true;
            }
            firstSegmentMove = true;
        }
        return;
    }
    if (!c->isSelected()) {
        selectedLines.addToSelection(c);
        // Tells mouseUp that this press did the adding. Without it the release of the same Shift
        // click would deselect the cord again.
        cordAddedAtMouseDown = true;
    }
    if (selectedLines.getNumSelected() > 0 && contextClick(e.mods))
        contextClickSeen = !contextClickSeen;
}

void PatcherComponent::handleDragPatchline(juce::Point<int> p)
{
    boundsUpdateSuspended = true;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The controller gets the step since the last event, not the distance from the press, so
    // mouseDrag must update lastMousePoint only after this call.
    worldToCanvas(lastMousePoint.x, lastMousePoint.y, x0, y0);
    worldToCanvas(p.x, p.y, x1, y1);
    if (PatchlineComponent *c = draggedCord.getComponent())
        jpatchercontroller_movesegment(controller(), c->getObject(), firstSegmentMove, draggedSegment,
                                       x1 - x0, y1 - y0);
    firstSegmentMove = false;
}

void PatcherComponent::mouseDrag(const juce::MouseEvent &e)
{
    if (isCurrentlyBlockedByAnotherModalComponent() || getLocked() || !mouseIsDown)
        return;
    inCanvasDrag = true;
    handleDragAutoScroll(e);
    // Read after the auto-scroll, so that a scroll it makes is already counted in the world
    // position.
    const juce::Point<int> p = e.getEventRelativeTo(getWorld()).getPosition();
    if (p != lastMousePoint) {
        // The order is the priority: pending cords win over a segment drag, then a cord handle,
        // then the opening rectangle, and the rubber band takes what is left.
        if (hasPendingLines())
            updatePendingLinesEndpoint(p);
        else if (draggedCord)
            handleDragPatchline(p);
        else if (cordHandleComponent)
            handleDragConnection(e);
        else if (sizingOpenWidth || sizingOpenHeight)
            dragOpenRect(p);
        else
            dragRubberBand(e, p);
        lastMousePoint = p;
        addMousePositionToHistory(p);
    }
    inCanvasDrag = false;
}

void PatcherComponent::dragOpenRect(juce::Point<int> p)
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    worldToCanvas(mouseDownPoint.x, mouseDownPoint.y, x0, y0);
    worldToCanvas(p.x, p.y, x1, y1);
    const t_rect &r = openRectAtMouseDown;
    // Measured from the press rather than step by step, so the minimum loses nothing: a width of
    // 400 dragged left by 500 stays at 5, and coming back to 100 left of the press gives 300.
    const double w = std::max(kMinOpenSide, sizingOpenWidth ? r.width + x1 - x0 : r.width);
    const double h = std::max(kMinOpenSide, sizingOpenHeight ? r.height + y1 - y0 : r.height);
    t_object *const editor = controller();
    if (sizingDeviceWidth) {
        t_atom a = {};
        atom_setfloat(&a, w);
        jpatchercontroller_setpatcherattr(editor, gensym("devicewidth"), 1, &a);
        return;
    }
    t_atom a[4] = {};
    atom_setfloat(a, r.x);
    atom_setfloat(a + 1, r.y);
    atom_setfloat(a + 2, w);
    atom_setfloat(a + 3, h);
    jpatchercontroller_setpatcherattr(editor, gensym("openrect"), 4, a);
}

void PatcherComponent::dragRubberBand(const juce::MouseEvent &e, juce::Point<int> p)
{
    static const juce::Identifier selectedAtStart("selected_at_drag_start");
    // Built from two corners, so the band has a positive size whichever way the mouse is dragged.
    const juce::Rectangle<int> band = juce::Rectangle<int>(mouseDownPoint, p);
    if (!rubberBandActive) {
        rubberBandActive = true;
        // Each box's and cord's selection is noted once, before the band first changes it.
        for (BoxComponent *c : boxComponents)
            c->getProperties().set(selectedAtStart, c->isSelected());
        for (PatchlineComponent *c : lineComponents)
            c->getProperties().set(selectedAtStart, c->isSelected());
    } else {
        // Repaints the old band's area while dragRect still holds it; the call after the
        // assignment repaints the new one.
        repaintDragRect();
    }
    dragRect = band;
    repaintDragRect();
    selectWithin(true, optionHeld(e.mods), &dragRect, shiftHeld(e.mods));
}

void PatcherComponent::mouseUp(const juce::MouseEvent &e)
{
    juce::Component::SafePointer<PatcherComponent> self(this);
    if (!mouseIsDown)
        return;
    if (lockedAtMouseDown) {
        if (contextClick(e.mods) && contextClickSeen)
            contextClickSeen = false;
        mouseIsDown = false;
        return;
    }
    // Copied before it is cleared, since the double click and Command tests below still need to
    // know whether a band was drawn.
    const bool band = rubberBandActive;
    rubberBandActive = false;
    // In segmented or keep-connecting mode a release without Command leaves the cords pending and
    // goes on below; any other release finishes them, or abandons them with Command.
    if (hasPendingLines() && !((connectSegmented || keepConnecting) && !commandHeld(e.mods))) {
        if (commandHeld(e.mods))
            abandonPendingLine(false);
        else
            finishPendingLine(e);
        if (!self)
            return;
        mouseIsDown = false;
        if (view)
            object_notify(view, gensym("enddrag"), nullptr);
        return;
    }
    // Both this press and the one before must have met nothing, so a double click whose first
    // click hit something else opens no palette.
    if (!transactionOpen && !band && !e.mods.isAnyModifierKeyDown() && mouseDownHitCode == HIT_NOTHING &&
        lastMouseDownHitCode == HIT_NOTHING && e.getNumberOfClicks() == 2 &&
        e.getLengthOfMousePress() < juce::MouseEvent::getDoubleClickTimeout())
        showObjectPalette(e);
    if (!self)
        return;
    PatchlineComponent *line = pressedLine.getComponent();
    // The second half of the Shift toggle: a cord that was selected before the press is deselected
    // only at the release.
    if (!cordAddedAtMouseDown && mouseDownHitCode == HIT_LINE && shiftHeld(e.mods) && line && line->isSelected())
        selectedLines.deselect(line);
    if (band && commandHeld(e.mods))
        menu_scale();
    endGestureState();
    if (!self)
        return;
    repaintDragRect();
    if (view)
        object_notify(view, gensym("enddrag"), nullptr);
    mouseIsDown = false;
    int segment = 0;
    // The hover state is worked out afresh, as the gesture may have left the mouse over something
    // else; with cords still pending no cord counts as hovered.
    PatchlineComponent *under = hasPendingLines() ? nullptr : getPatchLineForMouseEvent(e, &segment);
    if (under) {
        updateMouseNearParameters(HIT_LINE, under, segment);
        if (self)
            tellListeners(&PatcherComponentListener::mouseUpOverLine);
    } else
        updateMouseNearParameters(HIT_NOTHING, nullptr, 0);
}

void PatcherComponent::mouseMove(const juce::MouseEvent &e)
{
    const juce::Point<int> p = e.getEventRelativeTo(getWorld()).getPosition();
    lastMousePoint = p;
    addMousePositionToHistory(p);
    // Pending cords follow the mouse with no button held, and hover tracking rests until they are
    // finished or abandoned.
    if (hasPendingLines()) {
        updatePendingLinesEndpoint(p);
        return;
    }
    int segment = 0;
    if (PatchlineComponent *line = getPatchLineForMouseEvent(e, &segment)) {
        updateMouseNearParameters(getLocked() ? HIT_LINE_LOCKED : HIT_LINE, line, segment);
        if (!getLocked())
            tellListeners(&PatcherComponentListener::mouseMoveOverLine);
        if (getLocked() && object_attr_getchar(patcher, gensym("lockededit")))
            lockedLineEditMouseMove(e);
        return;
    }
    // Told before the lock check, so leaving a cord is noticed on a locked canvas too.
    updateMouseNearParameters(HIT_NOTHING, nullptr, 0);
    if (getLocked())
        return;
    bool width = false, height = false, device = false;
    canSizeOpenRect(e, width, height, device);
    content->setMouseCursor(width && height ? juce::MouseCursor::BottomRightCornerResizeCursor
                            : width         ? juce::MouseCursor::RightEdgeResizeCursor
                            : height        ? juce::MouseCursor::BottomEdgeResizeCursor
                                            : juce::MouseCursor::NormalCursor);
}

} // namespace zov::view
