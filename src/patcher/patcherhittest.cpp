/* The nearest box, the hit test, snapping a point to a box edge and a box to a cord, the
   nearest inlet or outlet, a box's neighbours and the boxes a set feeds.

   The hit test tries the boxes under the point front-most first, then the others nearest
   first (the earlier in the list on a tie) until one claims the point through an enlarged
   inlet or outlet zone or its selection margin. It sorts the candidates once instead of
   picking the nearest again after each refusal, and stops at boxes too far away to claim
   anything (no zone reaches 64 units beyond a box): the result is the same, and a click on
   an empty canvas among 10,000 boxes costs one sort, not 10,000 passes. A box whose rectangle
   is not finite, and a point that is not, are never hit nor nearest. */
#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "box/boxseams.h"
#include "box/jbox.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patchergeometry.h"
#include "patcher/patchermarks.h"
#include "patcher/patchermonikers.h"
#include "patcher/patchermoveboxes.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherviews.h"
#include "patcher/patchline.h"

using namespace zov::patcher;

namespace {

constexpr double kFarthest = kNearestBoxReach2;
// The near pass asks only boxes at most 64 * 64 = 4096 away in squared distance: one 60 units off
// (3600) is asked, one 70 off (4900) is not. If a zone ever reaches farther, raise this, or clicks
// there are missed.
constexpr double kClaimReach = 64 * 64;  // squared: no zone of a box reaches farther

// A count of 0 or a null array stands for all boxes of the patcher. The atoms are copied, so the
// snap's filters can shrink the list in place without touching the caller's array.
std::vector<t_atom> candidates(t_jpatcher *x, long count, t_atom *atoms)
{
    std::vector<t_atom> out;
    if (count > 0 && atoms) {
        out.assign(atoms, atoms + count);
    } else {
        for (t_object *box : listedBoxes(x))
            out.push_back(zov::objectAtom(box));
    }
    return out;
}

t_object *objectOf(const t_atom &a)
{
    return atom_gettype(&a) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(&a)) : nullptr;
}

/* A port's centre in the view's coordinates. */
bool portCentre(t_jbox *b, t_object *view, long index, bool outlet, double *cx, double *cy)
{
    t_rect p;
    // The placement is relative to the box's corner: with the box at x 100 and a port at 10 that
    // is 8 wide, the centre is 100 + 10 + 4 = 114.
    if (jbox_ioplacement(b, view, index, &p, nullptr, outlet ? 1 : 0) != ZOV_ERR_NONE)
        return false;
    const t_rect r = boxRectForView(&b->b_ob, view);
    *cx = r.x + p.x + p.width / 2;
    *cy = r.y + p.y + p.height / 2;
    return std::isfinite(*cx) && std::isfinite(*cy);
}

t_symbol *rectKind(t_object *view)
{
    return view && zov::box::boxServices().viewIsPresentation(view) ? gensym("presentation_rect")
                                                                     : gensym("patching_rect");
}

/* The patcher's box records in list order (null for anything else listed), kept while the
   list keeps its stamp: a hit test runs on every mouse move, the list changes far less often.
   Stamps are unique in the process, so a stamp met again is the same list. Main thread. */
const std::vector<t_jbox *> &boxRecords(t_jpatcher *x)
{
    static t_atom_long stamp = 0;
    static std::vector<t_jbox *> records;
    const t_atom_long count = x->boxes ? linklist_getsize(x->boxes) : 0;
    // One cache serves all patchers, so a call for another one refills it, and a stamp of 0
    // refills each time. Nulls stay in the list so that its size can be compared with the box
    // count. The returned reference is good only until the next refill.
    if (x->boxorder == 0 || x->boxorder != stamp || count != static_cast<t_atom_long>(records.size())) {
        records.clear();
        for (t_object *o : listedBoxes(x))
            records.push_back(asListedBox(o));
        stamp = x->boxorder;
    }
    return records;
}

struct Neighbour {
    t_object *box;
    double distance;
};

t_symbol *heldClassName(t_object *box)
{
    t_object *o = heldObject(box);
    return o ? object_classname(o) : nullptr;
}

// Symbols are unique per text, so comparing pointers compares names. No count is passed: the list
// must carry its own terminator, or the loop runs past its end.
bool excludedClass(t_symbol *name, t_symbol **excluded)
{
    if (!excluded || !name)
        return false;
    for (t_symbol **s = excluded; *s && *s != gensym(""); ++s)
        if (*s == name)
            return true;
    return false;
}

/* Marks (with the plain word 1) every box downstream of those already marked on the stack. */
void markDownstream(t_jpatcher *x, std::vector<t_jbox *> &pending)
{
    while (!pending.empty()) {
        t_jbox *b = pending.back();
        pending.pop_back();
        // Only lines that start at the box are followed, so the walk never goes back up a cord. A
        // box is marked before it is pushed, so it is pushed once at most and a feedback loop
        // ends.
        for (t_jpatchline *line : linesOfBox(x, &b->b_ob))
            if (line->box1 == b && line->box2 && line->box2->b_temp == 0) {
                line->box2->b_temp = 1;
                pending.push_back(line->box2);
            }
    }
}

t_zov_err boxSpanMessage(t_jpatcher *x, t_object *view, long count, t_atom *atoms, t_rect *r)
{
    return jpatcher_boxspan(x, view, count, atoms, r);
}

void offsetMessage(t_jpatcher *x, long px, long py) { jpatcher_offset(x, px, py); }
void borderMessage(t_jpatcher *x, long border) { jpatcher_border(x, border); }

} // namespace

namespace zov::patcher {

std::vector<t_object *> listedBoxes(t_jpatcher *x)
{
    std::vector<t_object *> boxes;
    const t_atom_long n = x && x->boxes ? linklist_getsize(x->boxes) : 0;
    if (n > 0) {
        boxes.resize(static_cast<size_t>(n));
        // The first resize makes room for n pointers; the second trims to the number really
        // copied, so no null tail is left when fewer came.
        boxes.resize(static_cast<size_t>(linklist_makearray(x->boxes, reinterpret_cast<void **>(boxes.data()), n)));
    }
    return boxes;
}

std::vector<t_jpatchline *> listedLines(t_jpatcher *x)
{
    std::vector<t_jpatchline *> lines;
    const t_atom_long n = x && x->lines ? linklist_getsize(x->lines) : 0;
    if (n > 0) {
        lines.resize(static_cast<size_t>(n));
        lines.resize(static_cast<size_t>(linklist_makearray(x->lines, reinterpret_cast<void **>(lines.data()), n)));
    }
    return lines;
}

void addGeometryQueryMessages(t_class *c)
{
    // The messages marked not callable take pointers, so they are for C callers that pass exactly
    // these argument types. Only offset and border, with plain integers, can be sent as ordinary
    // messages.
    class_addmethod(c, zov::asMethod(&jpatcher_hittest), "hittest", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&boxSpanMessage), "boxspan", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_getneighbors), "getneighbors", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_findconnected), "findconnected", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&offsetMessage), "offset", ATOM_LONG, ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&borderMessage), "border", ATOM_LONG, 0);
}

} // namespace zov::patcher

extern "C" {

// Returns -1 for a missing argument and 0 otherwise, even when no box is near, so the caller must
// test the result for null. A box under the point beats those beside it at whatever distance.
long jpatcher_nearestbox(t_jpatcher *x, t_object *view, long count, t_atom *atoms, t_object **result, double px,
                         double py)
{
    if (!x || !atoms || !result)
        return -1;
    *result = nullptr;
    // A point that is not finite is near nothing.
    if (count <= 0 || !std::isfinite(px) || !std::isfinite(py))
        return 0;
    const bool presentation = view && zov::box::boxServices().viewIsPresentation(view);
    t_object *front = nullptr;
    t_object *best = nullptr;
    double bestDistance = kFarthest;
    std::unordered_set<const void *> inside;
    for (long i = 0; i < count; ++i) {
        t_jbox *b = asListedBox(objectOf(atoms[i]));
        if (!b)
            continue;
        const t_rect &r = presentation ? b->b_presentation_rect : b->b_patching_rect;
        if (!finiteBoxRect(r))
            continue;
        if (rectHoldsPoint(r, px, py)) {
            // The order of the atoms says nothing about depth, so boxes under the point are only
            // gathered here and the box list decides below. Looking them up by object address
            // works because the object header starts the box record.
            inside.insert(b);
            continue;
        }
        const double d = pointToRectDistance2(r, px, py);
        if (d < bestDistance) {
            bestDistance = d;
            best = &b->b_ob;
        }
    }
    if (!inside.empty()) {
        // The front-most of those under the point: the latest in the box list.
        for (t_object *box : listedBoxes(x))
            if (inside.count(box))
                front = box;
        *result = front;
        return 0;
    }
    *result = best;
    return 0;
}

// Each output may be null and is cleared before the first return. A return of 0 does not mean a
// hit: only a nonzero hit code does, and a box can be reported along with code 0.
long jpatcher_hittest(t_jpatcher *x, t_object *view, int32_t *hit, t_object **box, long *index, double px, double py)
{
    if (hit)
        *hit = 0;
    if (box)
        *box = nullptr;
    if (index)
        *index = 0;
    if (!x || !view)
        return -1;
    if (!std::isfinite(px) || !std::isfinite(py))
        return 0;
    const bool presentation = zov::box::boxServices().viewIsPresentation(view);
    struct Tried {
        t_jbox *box;
        double distance;
        size_t order;
    };
    std::vector<Tried> under, near;
    t_jbox *farthest = nullptr;
    double farthestDistance = -1;
    // The cached list is read only in the loop below, before any box is asked about the point. A
    // refill during those calls therefore cannot disturb the walk over the candidates.
    const std::vector<t_jbox *> &boxes = boxRecords(x);
    for (size_t i = 0; i < boxes.size(); ++i) {
        t_jbox *b = boxes[i];
        if (!b || b->b_hidden || b->b_ignoreclick || (x->bglocked && b->b_background))
            continue;
        const t_rect &r = presentation ? b->b_presentation_rect : b->b_patching_rect;
        if (!finiteBoxRect(r))
            continue;
        if (rectHoldsPoint(r, px, py)) {
            // Counting from the end reverses the list order: of 5 boxes the last (i = 4) gets 1
            // and the first (i = 0) gets 5, so an ascending sort puts the front-most first.
            under.push_back({b, 0, boxes.size() - i});
            continue;
        }
        const double d = pointToRectDistance2(r, px, py);
        if (!(d < kFarthest))
            continue;
        // On a tie the later box wins, which agrees with the near list, where the later of two
        // equals is tried last. Boxes beyond the claim reach count here although they are never
        // asked.
        if (d >= farthestDistance) {
            farthestDistance = d;
            farthest = b;
        }
        if (d <= kClaimReach)
            near.push_back({b, d, i});
    }
    auto byOrder = [](const Tried &a, const Tried &b) { return a.order < b.order; };
    std::sort(under.begin(), under.end(), byOrder);
    std::sort(near.begin(), near.end(), [](const Tried &a, const Tried &b) {
        return a.distance < b.distance || (a.distance == b.distance && a.order < b.order);
    });
    t_jbox *last = nullptr;
    long code = 0, port = 0;
    for (const std::vector<Tried> *list : {&under, &near}) {
        for (const Tried &t : *list) {
            last = t.box;
            code = 0;
            port = 0;
            // A nonzero return ends this list. After a refusal the code is reset, so a value left
            // behind by the refusing box cannot pass for a hit.
            if (jbox_hittest(t.box, view, 0, &code, &port, px, py) != 0)
                break;
            code = 0;
        }
        if (code)
            break;
    }
    // Nothing claimed the point: the box tried last would have been the farthest in reach.
    if (!code && farthest)
        last = farthest, port = 0;
    if (hit)
        *hit = static_cast<int32_t>(code);
    // With no box beside the point in reach, a refused point still reports the rearmost box under
    // it, the last one tried. Null means that there was no candidate at all.
    if (box)
        *box = last ? &last->b_ob : nullptr;
    if (index)
        *index = port;
    return 0;
}

// Moves one coordinate of the point onto an edge or centre line of the nearest box that passes the
// filters, and returns that box; on null the point is unchanged. The filters share one array and
// each may lower n: exclusions first, then the visible canvas, then nearness to the edge.
t_object *jpatcher_snappointtoobject(t_jpatcher *x, t_object *view, double *px, double *py, long count, t_atom *atoms,
                                     double tolerance, long excount, t_atom *excluded, long mode)
{
    if (!x || !px || !py)
        return nullptr;
    std::vector<t_atom> c = candidates(x, count, atoms);
    if (c.empty())
        return nullptr;
    long n = static_cast<long>(c.size());
    jpatcher_excludeboxes(x, excount, excluded, &n, c.data());
    static t_symbol *const getvisiblecanvasrect = gensym("getvisiblecanvasrect");
    t_symbol *kind = rectKind(view);
    if (view && hasMethod(view, getvisiblecanvasrect)) {
        t_rect visible{};
        object_method(view, getvisiblecanvasrect, &visible);
        jpatcher_rectintersectsboxrect(x, &visible, kind, &n, c.data());
    }
    t_jpatcher_edgedata d{kind, *px, *py, tolerance};
    using Edge = long (*)(t_object *, t_jpatcher_edgedata *);
    // Indexed by mode, with slot 0 unused, so the range check must stay ahead of the lookup. The
    // order has to agree with the switch at the end, which moves the point to the same edge.
    static const Edge edges[] = {nullptr,
                                 &jpatcher_leftedgeisnearto_selector,
                                 &jpatcher_topedgeisnearto_selector,
                                 &jpatcher_rightedgeisnearto_selector,
                                 &jpatcher_bottomedgeisnearto_selector,
                                 &jpatcher_vcenterisnearto_selector,
                                 &jpatcher_hcenterisnearto_selector};
    if (mode < 1 || mode > 6 || n == 0)
        return nullptr;
    jpatcher_apply_selector(x, reinterpret_cast<t_jpatcher_selector>(edges[mode]), &d, &n, c.data());
    t_object *found = nullptr;
    if (n == 0 || jpatcher_nearestbox(x, view, n, c.data(), &found, *px, *py) != 0 || !found)
        return nullptr;
    const t_rect r = boxRectForView(found, view);
    // For a box at x 40 that is 80 wide, mode 1 gives x = 40, mode 3 gives 120 and mode 6 gives
    // 80. Mode 5 takes the middle of the height and so changes y, not x.
    switch (mode) {
    case 1: *px = r.x; break;
    case 2: *py = r.y; break;
    case 3: *px = r.x + r.width; break;
    case 4: *py = r.y + r.height; break;
    case 5: *py = r.y + r.height * 0.5; break;
    default: *px = r.x + r.width * 0.5; break;
    }
    return found;
}

// Looks for a nearly vertical cord at the box and reports its two ends as the box's own and the
// other one. If none qualifies, only port is written, as -1, so test it before reading the rest.
void jpatcher_snapobjecttoconnection(t_jpatcher *x, t_object *box, long excount, t_atom *excluded, double tolerance,
                                     long skipzero, long *port, double *ownx, double *owny, long *isinlet,
                                     double *otherx, double *othery)
{
    if (port)
        *port = -1;
    if (!x || !box || !x->lines)
        return;
    std::unordered_set<const void *> skip;
    for (long i = 0; excluded && i < excount; ++i)
        if (atom_gettype(excluded + i) == ATOM_OBJECT)
            skip.insert(atom_getobj(excluded + i));
    bool held = false, heldInlet = false;
    long heldPort = -1;
    double own[2] = {0, 0}, other[2] = {0, 0};
    for (t_jpatchline *line : listedLines(x)) {
        const bool inlet = reinterpret_cast<t_object *>(line->box2) == box;
        if (!inlet && reinterpret_cast<t_object *>(line->box1) != box)
            continue;
        const long p = static_cast<long>(inlet ? line->inletnum : line->outletnum);
        const void *otherBox = inlet ? static_cast<void *>(line->box1) : static_cast<void *>(line->box2);
        if (line->midpoints && line->midpoints->count > 0)
            continue;
        if (p == 0 && skipzero)
            continue;
        // An outlet never replaces a held inlet, and a lower port never replaces a higher one.
        // With outlet 2 held, inlet 1 is passed over but inlet 2 is taken; after that outlet 3 is
        // refused.
        if (held && ((heldInlet && !inlet) || heldPort > p))
            continue;
        if (!otherBox || skip.count(otherBox))
            continue;
        double sx = 0, sy = 0, ex = 0, ey = 0;
        if (jpatchline_getstartpoint(line, &sx, &sy) != ZOV_ERR_NONE || jpatchline_getendpoint(line, &ex, &ey) != ZOV_ERR_NONE)
            continue;
        // The cord must run downward and drift sideways no more than the tolerance: from (100, 50)
        // to (103, 90) passes with 4 and fails with 2. Written as negations, the tests also refuse
        // a NaN.
        if (!(sy < ey) || !(std::fabs(sx - ex) <= tolerance))
            continue;
        held = true;
        heldInlet = inlet;
        heldPort = p;
        own[0] = inlet ? ex : sx, own[1] = inlet ? ey : sy;
        other[0] = inlet ? sx : ex, other[1] = inlet ? sy : ey;
    }
    if (!held)
        return;
    if (port)
        *port = heldPort;
    if (isinlet)
        *isinlet = heldInlet ? 1 : 0;
    if (ownx)
        *ownx = own[0];
    if (owny)
        *owny = own[1];
    if (otherx)
        *otherx = other[0];
    if (othery)
        *othery = other[1];
}

// Finds the port centre closest to the point among the candidates' outlets, inlets or both. When
// nothing is found, port is -1 and box is null, but isinlet is not written.
long jpatcher_nearestconnectableio(t_jpatcher *x, t_object *view, t_object *refbox, long refport, long outlets,
                                   long inlets, long count, t_atom *atoms, t_object **box, long *port, long *isinlet,
                                   double px, double py)
{
    if (box)
        *box = nullptr;
    if (port)
        *port = -1;
    if (!x || !atoms)
        return -1;
    t_jbox *ref = asListedBox(refbox);
    double best = kFarthest;
    for (long i = 0; i < count; ++i) {
        t_jbox *b = asListedBox(objectOf(atoms[i]));
        if (!b || (refbox && &b->b_ob == refbox))
            continue;
        for (int outlet = 1; outlet >= 0; --outlet) {
            if (outlet ? !outlets : !inlets)
                continue;
            const long n = outlet ? jbox_numoutlets(b) : jbox_numinlets(b);
            for (long p = 0; p < n; ++p) {
                // The meaning of refport depends on the side tried: against an outlet of the
                // candidate it is an inlet of the reference box, against an inlet it is an outlet.
                // Without a reference box no connection test is made.
                if (ref && !(outlet ? jbox_outletcanconnecttoinlet(ref, b, p, refport)
                                    : jbox_outletcanconnecttoinlet(b, ref, refport, p)))
                    continue;
                double cx = 0, cy = 0;
                if (!portCentre(b, view, p, outlet != 0, &cx, &cy))
                    continue;
                const double d = (cx - px) * (cx - px) + (cy - py) * (cy - py);
                // The test is strict, so at equal distance the first found stays: the earlier
                // candidate, then outlets before inlets, then the lower port.
                if (d < best) {
                    best = d;
                    if (box)
                        *box = &b->b_ob;
                    if (port)
                        *port = p;
                    if (isinlet)
                        *isinlet = outlet ? 0 : 1;
                }
            }
        }
    }
    return 0;
}

long jpatcher_nearestinlet(t_jpatcher *x, t_object *view, long count, t_atom *atoms, t_object **box, long *port,
                           double px, double py)
{
    long isinlet = 0;
    return jpatcher_nearestconnectableio(x, view, nullptr, 0, 0, 1, count, atoms, box, port, &isinlet, px, py);
}

long jpatcher_nearestoutlet(t_jpatcher *x, t_object *view, long count, t_atom *atoms, t_object **box, long *port,
                            double px, double py)
{
    long isinlet = 0;
    return jpatcher_nearestconnectableio(x, view, nullptr, 0, 1, 0, count, atoms, box, port, &isinlet, px, py);
}

// On success the array comes from sysmem_newptr and the caller must free it. It is not sorted by
// distance. When nothing is found atoms is not written, so look at count first.
void jpatcher_getneighbors(t_jpatcher *x, t_object *box, long flags, long maximum, t_symbol **excluded, long *count,
                           t_atom **atoms)
{
    if (count)
        *count = 0;
    t_jbox *own = asListedBox(box);
    if (!x || !own || maximum <= 0 || !count || !atoms)
        return;
    const t_rect &r = own->b_patching_rect;
    const double px = r.x + r.width / 2, py = r.y + r.height;
    std::vector<Neighbour> kept;
    for (t_object *o : listedBoxes(x)) {
        t_jbox *b = asListedBox(o);
        if (!b || b == own)
            continue;
        if (!(flags & 1) && jbox_numinlets(b) == 0)
            continue;
        if (excludedClass(heldClassName(o), excluded))
            continue;
        const t_rect &c = b->b_patching_rect;
        // Measured from the bottom centre of the given box to the top centre of the other,
        // sideways plus vertical. From a box at (100, 100) sized 60 by 20, the point is (130,
        // 120); a 40 wide box at (120, 150) is 10 + 30 = 40 away.
        const double d = std::fabs(c.x + c.width / 2 - px) + std::fabs(c.y - py);
        if (!std::isfinite(d))
            continue;
        if (static_cast<long>(kept.size()) < maximum) {
            kept.push_back({o, d});
            continue;
        }
        // Replace the farthest of those farther than the new box (the first such on a tie).
        size_t worst = kept.size();
        // With distances 10, 50 and 30 kept and a maximum of 3, a box at 20 takes the place of the
        // one at 50, while a box at 60 finds none farther and is dropped.
        for (size_t i = 0; i < kept.size(); ++i)
            if (kept[i].distance > d && (worst == kept.size() || kept[i].distance > kept[worst].distance))
                worst = i;
        if (worst < kept.size())
            kept[worst] = {o, d};
    }
    if (kept.empty())
        return;
    auto *out = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<long>(kept.size() * sizeof(t_atom))));
    if (!out)
        return;
    for (size_t i = 0; i < kept.size(); ++i)
        out[i] = zov::objectAtom(kept[i].box);
    *count = static_cast<long>(kept.size());
    *atoms = out;
}

// Returns the given boxes and what they feed, directly or through others: with cords A to B, B to
// C and D to B, giving A yields A, B and C but not D. The caller must free the array.
void jpatcher_findconnected(t_jpatcher *x, long count, t_atom *atoms, long *outcount, t_atom **outatoms)
{
    if (outcount)
        *outcount = 0;
    if (outatoms)
        *outatoms = nullptr;
    if (!x || !outcount || !outatoms || !x->lines)
        return;
    // The closure uses the mark words as plain flags: inside a level it would wipe the marks
    // of the operation that opened it.
    if (x->markbit || x->marksrefused) {
        bug("jpatcher_findconnected: called inside jpatcher_box_pushtemp");
        return;
    }
    const std::vector<t_object *> boxes = listedBoxes(x);
    for (t_object *o : boxes)
        if (t_jbox *b = asListedBox(o))
            b->b_temp = 0;
    std::vector<t_jbox *> pending;
    for (long i = 0; atoms && i < count; ++i) {
        t_object *given = atom_gettype(atoms + i) == ATOM_OBJECT
                              ? jpatcher_objectformoniker(x, static_cast<t_object *>(atom_getobj(atoms + i)))
                              : nullptr;
        t_jbox *b = asListedBox(given);
        // Only boxes of this patcher may be marked, because the sweep below clears marks in its
        // own list alone. The test for 0 drops a box given twice.
        if (b && b->b_patcher == &x->ob && b->b_temp == 0) {
            b->b_temp = 1;
            pending.push_back(b);
        }
    }
    markDownstream(x, pending);
    std::vector<t_atom> found;
    for (t_object *o : boxes)
        if (t_jbox *b = asListedBox(o); b && b->b_temp) {
            // Clearing while collecting leaves the marks at zero even if the allocation below
            // fails, and puts the result in list order.
            b->b_temp = 0;
            found.push_back(zov::objectAtom(o));
        }
    if (found.empty())
        return;
    auto *out = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<long>(found.size() * sizeof(t_atom))));
    if (!out)
        return;
    std::copy(found.begin(), found.end(), out);
    *outcount = static_cast<long>(found.size());
    *outatoms = out;
}

// Unlike the search above, this neither clears marks first nor removes them afterwards; both are
// up to the caller. The walk stops at boxes already marked, and the starting box gets a mark only
// if a loop of cords leads back to it.
void jpatcher_markconnected(t_jpatcher *x, t_object *box)
{
    t_jbox *b = asListedBox(box);
    if (!x || !b)
        return;
    std::vector<t_jbox *> pending{b};
    markDownstream(x, pending);
}

void jpatcher_offset(t_jpatcher *x, long px, long py)
{
    static t_symbol *const offset = gensym("offset");
    // Without a containing box, or when that box has no such attribute, the call does nothing.
    if (!x || !x->box || !object_attr_get(x->box, offset))
        return;
    t_atom a[2] = {zov::floatAtom(static_cast<double>(px)), zov::floatAtom(static_cast<double>(py))};
    object_attr_setvalueof(x->box, offset, 2, a);
}

void jpatcher_border(t_jpatcher *x, long border)
{
    static t_symbol *const name = gensym("border");
    if (x && x->box && object_attr_get(x->box, name))
        object_attr_setlong(x->box, name, border);
}

} // extern "C"
