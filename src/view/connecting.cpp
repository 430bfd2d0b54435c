/* Connecting cords. A connection is drawn as pending cords: real cords with one end on an
   outlet (or an inlet, drawn backwards) whose loose end, the last corner point (or the first),
   follows the mouse. The target is found ahead of the mouse: every box within 100 units, kept
   to those in the fan of the mouse's direction, that the fixed end may connect to, on the far
   side of the fixed box; the nearest inlet (or outlet) of those wins. Completing goes through
   the patcher's controller, so each connection is an undo step; cord-end handle drags remove
   the old cords and complete new ones inside one transaction. */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "editing/controller.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/methodforms.h"
#include "object/objects.h"
#include "patcher/controllerseam.h"
#include "patcher/patcher.h"
#include "patcher/patchline.h"
#include "patcher/patchlineanimation.h"
#include "view/boxcomponent.h"
#include "view/canvaslisteners.h"
#include "view/gestureinput.h"
#include "view/handles.h"
#include "view/mousemodifiers.h"
#include "view/patchercomponent.h"
#include "view/patchlinecomponent.h"
#include "zov/inputstate.h"

namespace zov::view {

namespace {

// Given to a cord drawn in segments; other cords get 0, which lets the first stretch of a
// half-connected cord be drawn curved when curved cords are on.
constexpr double kSegmentedThreshold = 5.0;
// Gap between spread cords when the box that sets the gap has no two ports to measure.
constexpr double kFallbackSpacing = 40.0;
// Half the side of the search square round the mouse, in canvas units; segmented drawing uses 1
// instead.
constexpr double kMagnet = 100.0;
// Corner storage grows by this many points, two doubles each.
constexpr long kPointGrowth = 20;
constexpr long kRetractionMs = 125;
constexpr long kSlowRetractionMs = 2000; // Shift held as the cord is let go

t_jpatchline *asLine(t_object *o) { return reinterpret_cast<t_jpatchline *>(o); }
t_jbox *asBox(t_object *o) { return reinterpret_cast<t_jbox *>(o); }

/* The fixed end of a pending cord: its box and port number. */
t_jbox *fixedBox(t_object *cord, bool fromOutlet) { return fromOutlet ? asLine(cord)->box1 : asLine(cord)->box2; }
long fixedIndex(t_object *cord, bool fromOutlet)
{
    return static_cast<long>(fromOutlet ? asLine(cord)->outletnum : asLine(cord)->inletnum);
}

t_rect patchingRect(t_jbox *b)
{
    t_rect r{};
    jbox_get_rect_for_sym(reinterpret_cast<t_object *>(b), gensym("patching_rect"), &r);
    return r;
}

/* The middle of inlet (or outlet) i of b, in canvas units; false when it has none such. */
bool portCentre(t_jbox *b, long i, bool outlet, juce::Point<double> &at)
{
    t_rect io{};
    // The port's rectangle is relative to the box, so the box's own corner is added. A box at x
    // 100 with a port at 10, 8 wide, gives 100 + 10 + 4 = 114. When placement fails, at is left
    // untouched.
    if (jbox_ioplacement(b, nullptr, i, &io, nullptr, outlet ? 1 : 0) != ZOV_ERR_NONE)
        return false;
    const t_rect r = patchingRect(b);
    at = {r.x + io.x + io.width / 2, r.y + io.y + io.height / 2};
    return true;
}

long portCount(t_jbox *b, bool outlet) { return outlet ? jbox_numoutlets(b) : jbox_numinlets(b); }

/* Whether the fixed end may reach port i of box b (an inlet when the fixed end is an
   outlet). */
bool mayConnect(t_jbox *fixed, long fixedPort, bool fromOutlet, t_jbox *b, long i)
{
    // A loose end carries port -1, and adding a spread offset to a hovered port can go below zero,
    // so negative numbers are refused before the boxes are asked.
    if (fixedPort < 0 || i < 0)
        return false;
    // The order of arguments is the inlet's box, the outlet's box, the outlet number and the inlet
    // number, so the two branches swap the fixed and the free side.
    return fromOutlet ? jbox_outletcanconnecttoinlet(b, fixed, fixedPort, i) != 0
                      : jbox_outletcanconnecttoinlet(fixed, b, i, fixedPort) != 0;
}

// True when at least one port on the facing side accepts the fixed end; a box with no such ports
// gives false.
bool mayConnectAny(t_jbox *fixed, long fixedPort, bool fromOutlet, t_jbox *b)
{
    for (long i = 0, n = portCount(b, !fromOutlet); i < n; ++i)
        if (mayConnect(fixed, fixedPort, fromOutlet, b, i))
            return true;
    return false;
}

/* Inside the wedge at s between the rays to a and b, on the side of f. */
bool inFan(juce::Point<double> p, juce::Point<double> s, juce::Point<double> a, juce::Point<double> b,
           juce::Point<double> f)
{
    auto cross = [](juce::Point<double> o, juce::Point<double> u, juce::Point<double> v) {
        return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x);
    };
    // The sign of a cross product tells the side of a ray, so p is inside when it shares f's side
    // of both. With s (0,0), a (1,1), b (-1,1) and f (0,1), the point (0,5) passes, while (3,1)
    // gives -2 against 1 for ray a and fails. Points on a ray count as inside.
    const double sideA = cross(s, a, f), sideB = cross(s, b, f);
    return cross(s, a, p) * sideA >= 0 && cross(s, b, p) * sideB >= 0;
}

/* The point of the world component at the desktop mouse. */
juce::Point<int> mouseInWorld(PatcherComponent *pc)
{
    return pc->getWorld()->getLocalPoint(nullptr, gestureMousePosition());
}

} // namespace

// Makes a cord with one end on the given port and adds it to pendingLines. The loose end gets a
// null box and port -1. pendingFromOutlet must be set before the first corner goes in, because it
// decides which end of the corner list is the loose one; it is changed even when no cord could be
// made, in which case null comes back.
t_object *PatcherComponent::startConnecting(t_object *box, long index, bool fromOutlet)
{
    t_atom a[5] = {};
    atom_setobj(a, patcher);
    atom_setobj(a + 1, fromOutlet ? box : nullptr);
    atom_setlong(a + 2, fromOutlet ? index : -1);
    atom_setobj(a + 3, fromOutlet ? nullptr : box);
    atom_setlong(a + 4, fromOutlet ? -1 : index);
    auto *cord = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 5, a));
    pendingFromOutlet = fromOutlet;
    if (!cord)
        return nullptr;
    pendingLines.push_back(cord);
    tellListeners(&PatcherComponentListener::mouseConnectBegin);
    jpatchline_set_straightthresh(cord, connectSegmented ? kSegmentedThreshold : 0.0);
    const juce::Point<int> p = mouseInWorld(this);
    // The insertion makes the corner that follows the mouse; the update then places it for a
    // spread gesture and looks for a target at once, without waiting for the next mouse move.
    insertPendingLineEndpoint(cord, p);
    updatePendingLinesEndpoint(p);
    return cord;
}

// Adds a corner at the loose end. Corners run from the outlet to the inlet, so it goes last for a
// cord drawn from an outlet and first for one drawn from an inlet. The corner that was loose
// before stays where it is as a bend. A null line is accepted and does nothing.
t_zov_err PatcherComponent::insertPendingLineEndpoint(t_object *line, juce::Point<int> p)
{
    if (!line)
        return ZOV_ERR_NONE;
    double x = 0, y = 0;
    worldToCanvas(p.x, p.y, x, y);
    t_jpatchline *l = asLine(line);
    t_jpatchline_points *pts = l->midpoints;
    if (!pts || pts->count >= pts->capacity) {
        const t_atom_long capacity = (pts ? pts->capacity : 0) + kPointGrowth;
        // The struct itself already holds one double of xy, hence the minus one: a capacity of 20
        // points needs 39 more doubles.
        const size_t bytes = sizeof(t_jpatchline_points) + sizeof(double) * (2 * static_cast<size_t>(capacity) - 1);
        auto *bigger = reinterpret_cast<t_jpatchline_points *>(sysmem_newptrclear(bytes));
        if (!bigger)
            return ZOV_ERR_OUT_OF_MEM;
        bigger->capacity = capacity;
        // The new block is cleared, so without an old one the count starts at 0. The old corners
        // are copied before their block is freed.
        if (pts) {
            bigger->count = pts->count;
            std::memcpy(bigger->xy, pts->xy, sizeof(double) * 2 * static_cast<size_t>(pts->count));
            sysmem_freeptr(pts);
        }
        l->midpoints = pts = bigger;
    }
    const t_atom_long at = pendingFromOutlet ? pts->count : 0;
    // Source and destination overlap, so this must be memmove. With three corners and at 0, six
    // doubles move up by two places; when appending, zero bytes move.
    std::memmove(pts->xy + 2 * (at + 1), pts->xy + 2 * at, sizeof(double) * 2 * static_cast<size_t>(pts->count - at));
    pts->xy[2 * at] = x;
    pts->xy[2 * at + 1] = y;
    ++pts->count;
    jpatchline_notifychanged(l);
    return ZOV_ERR_NONE;
}

// Moves the loose corner of each pending cord to the mouse, then searches for a target from the
// mouse point itself. In a spread gesture the cords stand side by side at the distance between
// ports.
void PatcherComponent::updatePendingLinesEndpoint(juce::Point<int> p)
{
    if (pendingLines.empty())
        return;
    double x = 0, y = 0;
    worldToCanvas(p.x, p.y, x, y);
    auto *hovered = dynamic_cast<BoxComponent *>(mouseNearComponent.getComponent());
    // The box near the mouse sets the gap, or else the box the handle was dragged from. With
    // neither, the last gap is kept.
    t_jbox *spacingBox = hovered ? asBox(hovered->box) : asBox(handleBox);
    if (spacingBox) {
        juce::Point<double> a, b;
        // The gap is the distance between the centres of the first two ports: centres at 14 and 44
        // give 30. Cords from an outlet try the inlets first and go on to the outlets when there
        // are fewer than two.
        if (pendingFromOutlet && portCentre(spacingBox, 0, false, a) && portCentre(spacingBox, 1, false, b))
            pendingSpacing = b.x - a.x;
        else if (portCentre(spacingBox, 0, true, a) && portCentre(spacingBox, 1, true, b))
            pendingSpacing = b.x - a.x;
        else
            pendingSpacing = kFallbackSpacing;
    }
    // A copy is walked, so that a change to pendingLines caused by a message sent in the loop
    // cannot upset the iteration.
    const std::vector<t_object *> cords = pendingLines;
    for (t_object *cord : cords) {
        t_jpatchline *l = asLine(cord);
        t_jpatchline_points *pts = l->midpoints;
        if (!pts || pts->count == 0)
            continue;
        // The cord that came from the handle's own port stays under the mouse and the others keep
        // their order round it. With handleIndex 1 and a gap of 30, the cord from port 3 sits 60
        // to the right and the one from port 0 sits 30 to the left.
        const double offset = spreadPendingLines ? static_cast<double>(pendingIndex[cord] - handleIndex) * pendingSpacing : 0.0;
        const t_atom_long at = pendingFromOutlet ? pts->count - 1 : 0;
        pts->xy[2 * at] = x + offset;
        pts->xy[2 * at + 1] = y;
        if (moveCordEnds)
            object_method_long(cord, gensym("straighten"), 1, nullptr);
        jpatchline_notifychanged(l);
    }
    updateHighlightedInletOrOutlet(x, y);
}

// Gives the direction of recent mouse travel as a line from the newest position to a point 200
// further on. It fails with fewer than two positions, or when the oldest and newest are less than
// 4 apart; that second test also keeps the division below away from zero.
bool PatcherComponent::getMouseDragLine(juce::Line<float> &line) const
{
    if (mouseHistory.size() < 2)
        return false;
    const juce::Point<float> newest = mouseHistory.front(), oldest = mouseHistory.back();
    if (newest.getDistanceSquaredFrom(oldest) < 16.0f)
        return false;
    const juce::Point<float> d = (newest - oldest) / newest.getDistanceFrom(oldest);
    line = {newest, newest + d * 200.0f};
    return true;
}

// Finds the port the pending cords would connect to and records it with updateMouseNearParameters.
// Nothing is connected here: finishPendingLine reads the recorded box, hit code and index when the
// cords are let go. The candidates are narrowed in stages, so a box must pass each filter before
// its ports are measured.
void PatcherComponent::updateHighlightedInletOrOutlet(double x, double y)
{
    if (pendingLines.empty())
        return;
    t_object *first = pendingLines.front();
    // A pending cord has one box only, so whichever is set is the fixed one.
    t_jbox *fixed = asLine(first)->box1 ? asLine(first)->box1 : asLine(first)->box2;
    long hitCode = HIT_NOTHING, hitIndex = 0;
    t_jbox *hitBox = nullptr;
    // Boxes are tried from last to first and the first hit ends the search. Without a fixed box
    // the hit test is skipped.
    for (auto it = boxComponents.rbegin(); fixed && it != boxComponents.rend() && !hitBox; ++it) {
        BoxRead read((*it)->box, (*it)->boxRegion);
        if (!read || !(*it)->isVisible())
            continue;
        long code = 0, index = 0;
        jbox_hittest(reinterpret_cast<t_jbox *>((*it)->box), view, 0, &code, &index, x, y);
        if (code != HIT_NOTHING)
            hitBox = reinterpret_cast<t_jbox *>((*it)->box), hitCode = code, hitIndex = index;
    }
    // Over the fixed box itself the hit is recorded as a plain box, not as a port, so letting go
    // there completes nothing.
    if (hitBox && hitBox == fixed) {
        updateMouseNearParameters(HIT_BOX, boxComponentFromBox(reinterpret_cast<t_object *>(fixed)), 0);
        return;
    }
    std::vector<t_jbox *> fixedBoxes;
    for (t_object *cord : pendingLines)
        fixedBoxes.push_back(fixedBox(cord, pendingFromOutlet));
    const double half = connectSegmented ? 1.0 : kMagnet;
    std::vector<t_jbox *> candidates;
    for (BoxComponent *c : boxComponents) {
        BoxRead read(c->box, c->boxRegion);
        if (!read)
            continue;
        const t_rect r = patchingRect(asBox(c->box));
        // The test is that the box overlaps the square round the mouse. With the mouse at x 300
        // and half 100, a box from 380 to 430 overlaps in x, while one from 150 to 200 only
        // touches the edge and is left out.
        if (r.x < x + half && x - half < r.x + r.width && r.y < y + half && y - half < r.y + r.height)
            candidates.push_back(asBox(c->box));
    }
    t_jbox *fixedOfFirst = fixedBox(first, pendingFromOutlet);
    const long fixedPortOfFirst = fixedIndex(first, pendingFromOutlet);
    juce::Line<float> drag;
    // While the mouse has hardly moved there is no direction to go by, and the candidates pass on
    // unfiltered.
    if (!candidates.empty() && getMouseDragLine(drag)) {
        const juce::Point<double> s0 = drag.getStart().toDouble(), e = drag.getEnd().toDouble();
        const juce::Point<double> d = e - s0;
        // With x given first, the angle is measured from the vertical. The start of the fan is
        // then moved back behind the mouse by 30 for vertical travel, 50 for horizontal and 40 for
        // a diagonal, so ports beside or just behind the mouse still count.
        const double angle = std::atan2(d.x, d.y);
        const double back = 30 * std::cos(angle) * std::cos(angle) + 50 * std::sin(angle) * std::sin(angle);
        const juce::Point<double> s = s0 - d * (back / d.getDistanceFromOrigin());
        const juce::Line<double> ahead(s, e);
        const juce::Point<double> f = s + (e - s) * (200.0 / (e - s).getDistanceFromOrigin());
        // The rays pass 20 ahead of the start and 200 to either side, which opens the fan to about
        // 84 degrees each way; f lies on its axis and marks the inner side.
        const juce::Point<double> a = ahead.getPointAlongLine(20, 200), b = ahead.getPointAlongLine(20, -200);
        std::vector<t_jbox *> kept;
        for (t_jbox *box : candidates) {
            // One port that accepts the first cord and lies in the fan is enough to keep the box.
            for (long i = 0, n = portCount(box, !pendingFromOutlet); i < n; ++i) {
                juce::Point<double> at;
                if (mayConnect(fixedOfFirst, fixedPortOfFirst, pendingFromOutlet, box, i) &&
                    portCentre(box, i, !pendingFromOutlet, at) && inFan(at, s, a, b, f)) {
                    kept.push_back(box);
                    break;
                }
            }
        }
        candidates.swap(kept);
    }
    const bool bglocked = jpatcher_get_bglocked(patcher) != 0;
    std::vector<t_jbox *> kept;
    for (t_jbox *box : candidates) {
        // No box at the fixed end of a pending cord can be a target, not even for another cord of
        // the group.
        if (std::find(fixedBoxes.begin(), fixedBoxes.end(), box) != fixedBoxes.end())
            continue;
        if (bglocked && jbox_get_background(reinterpret_cast<t_object *>(box)))
            continue;
        // Every pending cord must find some port on the box. Whether it can reach the exact port
        // it would land on is tested once the nearest port is known.
        const bool all = std::all_of(pendingLines.begin(), pendingLines.end(), [&](t_object *cord) {
            return mayConnectAny(fixedBox(cord, pendingFromOutlet), fixedIndex(cord, pendingFromOutlet),
                                 pendingFromOutlet, box);
        });
        if (all)
            kept.push_back(box);
    }
    if (!kept.empty() && fixedOfFirst) {
        // Only boxes on the mouse's side of the fixed box's outlet (or inlet) edge.
        const t_rect fr = patchingRect(fixedOfFirst);
        // For a cord from an outlet the edge is the fixed box's bottom. With that at 120 and the
        // mouse at y 200, a box whose top is at 110 is dropped and one whose top is at 150 stays.
        // From an inlet, the fixed box's top is compared with the candidates' bottoms.
        const double edge = pendingFromOutlet ? fr.y + fr.height : fr.y;
        const bool mouseAbove = y < edge;
        const bool hitWasKept = hitBox && std::find(kept.begin(), kept.end(), hitBox) != kept.end();
        std::vector<t_jbox *> sided;
        for (t_jbox *box : kept) {
            const t_rect r = patchingRect(box);
            const double near = pendingFromOutlet ? r.y : r.y + r.height;
            if ((near < edge) == mouseAbove)
                sided.push_back(box);
        }
        // The box right under the mouse stays a candidate on either side, provided it passed the
        // earlier filters.
        if (hitWasKept && std::find(sided.begin(), sided.end(), hitBox) == sided.end())
            sided.push_back(hitBox);
        kept.swap(sided);
    }
    t_jbox *target = nullptr;
    long number = -1;
    double best = 0;
    for (t_jbox *box : kept) {
        for (long i = 0, n = portCount(box, !pendingFromOutlet); i < n; ++i) {
            juce::Point<double> at;
            if (!portCentre(box, i, !pendingFromOutlet, at))
                continue;
            // Squared distances are enough for comparing. On a tie the port found first stays.
            const double d2 = (at.x - x) * (at.x - x) + (at.y - y) * (at.y - y);
            if (!target || d2 < best)
                target = box, number = i, best = d2;
        }
    }
    // The cords keep their spacing in ports: with the nearest port 2 and handleIndex 1, the cord
    // from port 0 goes to port 1. If a single cord cannot reach its port, the target is dropped
    // for the whole group.
    for (size_t k = 0; target && k < pendingLines.size(); ++k) {
        t_object *cord = pendingLines[k];
        const long offset = spreadPendingLines ? pendingIndex[cord] - handleIndex : 0;
        if (!mayConnect(fixedBox(cord, pendingFromOutlet), fixedIndex(cord, pendingFromOutlet), pendingFromOutlet,
                        target, number + offset))
            target = nullptr;
    }
    if (target)
        updateMouseNearParameters(pendingFromOutlet ? HIT_INLET : HIT_OUTLET,
                                  boxComponentFromBox(reinterpret_cast<t_object *>(target)), number);
    else
        updateMouseNearParameters(hitBox ? static_cast<int>(hitCode) : HIT_NOTHING, nullptr, hitIndex);
}

// Completes the pending cords on the port recorded by the last mouse move, then leaves the rest to
// abandonPendingLine, which retracts cords that found no port and closes the transaction. With
// Shift held, a new cord is started from the same fixed port.
void PatcherComponent::finishPendingLine(const juce::MouseEvent &e)
{
    // Completing a connection can lead to this view being deleted, so self is tested before
    // members are touched again.
    juce::Component::SafePointer<PatcherComponent> self(this);
    gestureChangedSelection = true;
    bool useController = true, restart = false, completed = false;
    t_object *restartBox = nullptr;
    long restartIndex = -1;
    auto *target = dynamic_cast<BoxComponent *>(mouseNearComponent.getComponent());
    t_object *const editor = controller();
    if ((mouseNearHitCode == HIT_INLET || mouseNearHitCode == HIT_OUTLET) && target && !pendingLines.empty()) {
        const long hover = mouseNearIndex;
        if (moveCordEnds && cordHandleComponent && target->box == handleBox && hover == handleIndex) {
            // Dropped back where they were: the old cords come back as new ones, with no step.
            useController = false;
            // Clearing the flag along with the cancel keeps abandonPendingLine from closing the
            // same transaction again.
            if (transactionOpen) {
                jpatchercontroller_canceltransaction(editor, 0);
                transactionOpen = false;
            }
        }
        t_object *first = pendingLines.front();
        // The fixed end is noted now, because the loop below empties pendingLines.
        restartBox = reinterpret_cast<t_object *>(fixedBox(first, pendingFromOutlet));
        restartIndex = fixedIndex(first, pendingFromOutlet);
        restart = shiftHeld(e.mods) && restartBox && restartIndex >= 0;
        std::vector<t_object *> failed;
        while (self && !pendingLines.empty()) {
            // The cord leaves pendingLines before it is completed, so each pass shortens the list
            // whether or not the connection succeeds.
            t_object *cord = pendingLines.front();
            pendingLines.erase(pendingLines.begin());
            const long number = hover + (spreadPendingLines ? pendingIndex[cord] - handleIndex : 0);
            if (!restart)
                if (PatchlineComponent *c = lineComponentFromLine(cord))
                    selectedLines.addToSelection(c);
            const long result =
                useController ? jpatchercontroller_completeconnection(editor, cord, target->box, number)
                              : jpatchline_completeconnection(asLine(cord), asBox(target->box), number);
            if (result == 0)
                completed = true;
            else
                failed.push_back(cord);
        }
        if (!self)
            return;
        // Cords that were refused go back on the list so that abandonPendingLine disposes of them.
        pendingLines.insert(pendingLines.end(), failed.begin(), failed.end());
    }
    // When moved cords land nowhere, what remains in the transaction is the removal of the old
    // ones, so the undo step is named after that.
    if (!completed && useController && transactionOpen)
        jpatchercontroller_renametransaction_localized(editor, gensym("removeline"));
    const bool fromOutlet = pendingFromOutlet;
    // This must come before the restart: it empties pendingLines and clears keepConnecting, which
    // is set again only once the new cord exists.
    abandonPendingLine(false);
    if (self && restart) {
        startConnecting(restartBox, restartIndex, fromOutlet);
        keepConnecting = true;
    }
}

// Ends the gesture: disposes of the cords still pending, closes an open transaction and resets the
// drag state. It also runs after a successful completion, when the list is already empty, and that
// is what ends the transaction then.
void PatcherComponent::abandonPendingLine(bool immediately)
{
    // Counted before the loop empties the list, since the choice between cancelling and ending
    // depends on it.
    const size_t n = pendingLines.size();
    gestureChangedSelection = true;
    const long retraction = immediately ? 0 : ShiftKeyDown() ? kSlowRetractionMs : kRetractionMs;
    while (!pendingLines.empty()) {
        t_object *cord = pendingLines.front();
        pendingLines.erase(pendingLines.begin());
        pendingIndex.erase(cord);
        /* A retracting cord is no longer the gesture's: out of the selection and off the
           handle, so no later command (delete, copy, a handle drag) reaches it before the
           animator frees it. */
        if (PatchlineComponent *c = lineComponentFromLine(cord)) {
            selectedLines.deselect(c);
            releasePatchlineHandleComponentLine(c);
        }
        if (retraction > 0)
            jpatchline_free_animated(asLine(cord), retraction);
        else
            object_free(cord);
    }
    tellListeners(&PatcherComponentListener::mouseConnectEnd);
    if (transactionOpen) {
        t_object *const editor = controller();
        jpatchercontroller_setpatcherview(editor, view);
        // Only a move broken off at once, with cords still pending, is cancelled, which undoes the
        // removal of the old cords. Otherwise the transaction is ended and its changes stay as an
        // undo step.
        if (n > 0 && moveCordEnds && immediately)
            jpatchercontroller_canceltransaction(editor, 1);
        else
            jpatchercontroller_endtransaction(editor);
        jpatchercontroller_setpatcherview(editor, nullptr);
        transactionOpen = false;
    }
    moveCordEnds = spreadPendingLines = keepConnecting = false;
    handleBox = nullptr;
    pendingSpacing = 0;
}

// Drops a cord from the gesture's records without freeing it; a cord that is not pending is
// ignored.
void PatcherComponent::forgetPendingLine(t_object *cord)
{
    pendingLines.erase(std::remove(pendingLines.begin(), pendingLines.end(), cord), pendingLines.end());
    pendingIndex.erase(cord);
}

// Turns the drag of a cord-end handle into pending cords, one for each selected cord whose end is
// on the handle's box. spreadPendingLines doubles as the guard: once set, later drag events return
// at once until abandonPendingLine clears it.
void PatcherComponent::handleDragConnection(const juce::MouseEvent &e)
{
    auto *handle = dynamic_cast<PatchlineHandleComponent *>(cordHandleComponent.getComponent());
    if (spreadPendingLines || !handle)
        return;
    const bool outletEnd = handle->pointIndex == 0;
    const bool duplicate = optionHeld(e.mods);
    spreadPendingLines = true;
    moveCordEnds = !duplicate;
    pendingSpacing = 0;
    connectSegmented = false;
    t_object *const editor = controller();
    // Opened before any cord is touched, so that the removals below and the later completions fall
    // into one undo step.
    if (!transactionOpen) {
        jpatchercontroller_begintransaction_localized(editor, gensym(duplicate ? "dupconnection" : "movelines"));
        transactionOpen = true;
    }
    handleBox = handle->getBox();
    handleIndex = handle->getIndex();
    // The cords are gathered first because the loop below adds the new cords to the same
    // selection.
    std::vector<t_object *> cords;
    for (int i = 0; i < selectedLines.getNumSelected(); ++i)
        if (auto *c = static_cast<PatchlineComponent *>(selectedLines.getSelectedItem(i)))
            if (t_object *cord = c->getObject();
                cord && (outletEnd ? jpatchline_get_box1(cord) : jpatchline_get_box2(cord)) == handleBox)
                cords.push_back(cord);
    if (duplicate)
        selectedLines.deselectAll();
    std::vector<t_atom> removed;
    juce::Component::SafePointer<PatcherComponent> self(this);
    double mx = 0, my = 0;
    const juce::Point<int> p = e.getEventRelativeTo(getWorld()).getPosition();
    worldToCanvas(p.x, p.y, mx, my);
    for (t_object *cord : cords) {
        t_jpatchline *old = asLine(cord);
        t_symbol *type = jpatchline_gettype(old);
        const t_jrgba colour = old->color;
        const char ownColour = old->hasowncolor, disabled = old->disabled, hidden = old->hidden;
        std::vector<double> corners;
        // Corners are carried over only for a move; a duplicate starts with just the corner that
        // startConnecting made.
        if (!duplicate && old->midpoints)
            corners.assign(old->midpoints->xy, old->midpoints->xy + 2 * old->midpoints->count);
        if (!duplicate) {
            t_atom a = {};
            atom_setobj(&a, cord);
            removed.push_back(a);
        }
        // The end that is not dragged becomes the fixed end, so dragging an outlet end starts a
        // cord from the inlet.
        t_object *otherBox = reinterpret_cast<t_object *>(outletEnd ? old->box2 : old->box1);
        const long otherIndex = static_cast<long>(outletEnd ? old->inletnum : old->outletnum);
        const long ownIndex = static_cast<long>(outletEnd ? old->outletnum : old->inletnum);
        t_object *fresh = startConnecting(otherBox, otherIndex, !outletEnd);
        if (!self)
            return;
        if (!fresh)
            continue;
        t_jpatchline *nl = asLine(fresh);
        // The port the dragged end came from sets this cord's place in the spread and its port
        // offset on the target.
        pendingIndex[fresh] = ownIndex;
        if (PatchlineComponent *c = lineComponentFromLine(fresh)) {
            // The handle passes to the cord that replaces the one it was on.
            if (ownIndex == handleIndex)
                handle->moveHandleToPatchline(c);
            selectedLines.addToSelection(c);
        }
        object_attr_setsym(fresh, gensym("defpaintmethod"), type);
        // The mouse point is added at the loose end because that corner is overwritten at each
        // mouse move; without it a real bend would be lost. Dragging an outlet end at (5,5) with
        // bends (10,20) and (30,40) gives 5, 5, 10, 20, 30, 40.
        if (!corners.empty()) {
            std::vector<double> points;
            if (outletEnd)
                points = {mx, my};
            points.insert(points.end(), corners.begin(), corners.end());
            if (!outletEnd)
                points.insert(points.end(), {mx, my});
            object_attr_setdouble_array(fresh, gensym("midpoints"), static_cast<long>(points.size()), points.data());
        }
        if (ownColour) {
            nl->color = colour;
            nl->hasowncolor = 1;
        }
        if (hidden)
            object_attr_setchar(fresh, gensym("hidden"), 1);
        if (disabled)
            object_attr_setchar(fresh, gensym("disabled"), 1);
    }
    // The old cords go only after the loop, which still reads their ends, corners and colours. For
    // a duplicate the list is empty and they stay.
    if (!removed.empty())
        jpatchercontroller_removelines(editor, static_cast<long>(removed.size()), removed.data());
    // Each cord was first placed before its pendingIndex was known; now that all are recorded,
    // this puts them at their proper offsets.
    if (self)
        updatePendingLinesEndpoint(p);
}

} // namespace zov::view
