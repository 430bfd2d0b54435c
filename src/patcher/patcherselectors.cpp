/* Filters over candidate lists: each keeps the boxes its selector answers non-zero for,
   compacting the caller's atoms in place in their order. Rectangles are read from the box
   record (the kinds "patching_rect" and "presentation_rect"). */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "box/boxseams.h"
#include "box/jbox.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patchergeometry.h"
#include "patcher/patchermarks.h"
#include "patcher/patcherrecord.h"

using namespace zov::patcher;

namespace {

// Any kind other than presentation_rect, null included, means the patching rectangle. Symbols are
// unique per name, so comparing pointers is enough. The result refers into the box record and is
// good only while the box lives.
const t_rect &rectOf(t_object *box, t_symbol *which)
{
    static const t_symbol *const presentation = gensym("presentation_rect");
    const t_jbox *b = reinterpret_cast<t_jbox *>(box);
    return which == presentation ? b->b_presentation_rect : b->b_patching_rect;
}

// Both ends count: a centre of 100 with tolerance 5 accepts 95 to 105.
bool within(double v, double centre, double tolerance) { return v >= centre - tolerance && v <= centre + tolerance; }

/* Every filter: -1 without what it needs, 0 at once for an empty list. */
long filter(t_jpatcher *x, long *count, t_atom *atoms, t_jpatcher_selector selector, void *data)
{
    // The pointers are tested before the count is read through one of them.
    if (!count || !atoms)
        return -1;
    if (*count == 0)
        return 0;
    return jpatcher_apply_selector(x, selector, data, count, atoms);
}

// The cast drops the data type, so the compiler no longer checks it: the pointer given to filter
// must be of the very type the selector function takes.
template <class Data>
t_jpatcher_selector asSelector(long (*fn)(t_object *, Data *))
{
    return reinterpret_cast<t_jpatcher_selector>(fn);
}

// The caller's own box and one of its ports, which stay the same while the candidates change.
struct CanConnect {
    t_jbox *box;
    long port;
};

long outletFeeds(t_object *candidate, CanConnect *c)
{
    t_jbox *b = asListedBox(candidate);
    return b && jbox_outletcanconnect(b, c->box, c->port);
}

long inletFedBy(t_object *candidate, CanConnect *c)
{
    t_jbox *b = asListedBox(candidate);
    return b && jbox_inletcanconnect(b, c->box, c->port);
}

// The message symbol is itself the selector data, so no struct is needed around it.
long understands(t_object *candidate, t_symbol *message) { return hasMethod(candidate, message) ? 1 : 0; }

struct PatcherData {
    t_jpatcher *patcher;
};

long unmarked(t_object *candidate, PatcherData *d) { return boxMarked(d->patcher, candidate) ? 0 : 1; }

// Compares addresses only and never looks inside the candidate.
long notExcluded(t_object *candidate, std::unordered_set<const void *> *excluded)
{
    return excluded->count(candidate) ? 0 : 1;
}

struct RectData {
    t_rect *r;
    t_symbol *which;
};
struct PointData {
    t_pt *pt;
    t_symbol *which;
};

// A candidate that isn't a listed box never matches, so the cast below is reached only for real
// boxes.
long rectIntersects(t_object *candidate, RectData *d)
{
    return asListedBox(candidate) ? jbox_intersectsrect(reinterpret_cast<t_jbox *>(candidate), d->which, d->r) : 0;
}

long pointInside(t_object *candidate, PointData *d)
{
    return asListedBox(candidate) ? jbox_intersectspt(reinterpret_cast<t_jbox *>(candidate), d->which, d->pt) : 0;
}

/* Which side of the line a-b the point lies on: 1, -1, or 0 on it. */
int sideOf(double ax, double ay, double bx, double by, double px, double py)
{
    const double cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    return cross > 0 ? 1 : cross < 0 ? -1 : 0;
}

// The fixed side of a search between two lines. With inlets set, port is an outlet of box and the
// candidates' inlets are tried; otherwise port is an inlet and their outlets are tried. Each line
// is held as x1, y1, x2, y2.
struct BetweenLines {
    t_object *view;
    t_jbox *box;
    long port;
    bool inlets;
    double px, py;
    double a[4];
    double b[4];
};

// A candidate matches as soon as one of its ports can connect to the fixed port and has its centre
// on the same side of both lines as the reference point.
long hasPortBetween(t_object *candidate, BetweenLines *d)
{
    t_jbox *c = asListedBox(candidate);
    if (!c)
        return 0;
    const t_rect r = boxRectForView(candidate, d->view);
    const long n = d->inlets ? jbox_numinlets(c) : jbox_numoutlets(c);
    // The sides of the reference point don't depend on the port, so they are worked out once
    // before the loop.
    const int sideA = sideOf(d->a[0], d->a[1], d->a[2], d->a[3], d->px, d->py);
    const int sideB = sideOf(d->b[0], d->b[1], d->b[2], d->b[3], d->px, d->py);
    for (long i = 0; i < n; ++i) {
        // The box that owns the inlet goes first and the one that owns the outlet second, so the
        // two cases swap both the boxes and the port numbers.
        const bool connectable = d->inlets ? jbox_outletcanconnecttoinlet(c, d->box, d->port, i)
                                           : jbox_outletcanconnecttoinlet(d->box, c, i, d->port);
        if (!connectable)
            continue;
        t_rect p;
        if (jbox_ioplacement(c, d->view, i, &p, nullptr, d->inlets ? 0 : 1) != ZOV_ERR_NONE)
            continue;
        // The port rectangle is relative to the box, so the box origin is added: a box at x 100
        // with a port at 20, 10 wide, has that port's centre at 125.
        const double cx = r.x + p.x + p.width / 2, cy = r.y + p.y + p.height / 2;
        if (sideOf(d->a[0], d->a[1], d->a[2], d->a[3], cx, cy) == sideA &&
            sideOf(d->b[0], d->b[1], d->b[2], d->b[3], cx, cy) == sideB)
            return 1;
    }
    return 0;
}

long betweenLines(t_jpatcher *x, bool inlets, t_object *view, t_object *box, long port, long *count, t_atom *atoms,
                  double px, double py, const double a[4], const double b[4])
{
    t_jbox *own = asListedBox(box);
    if (!own)
        return count && atoms ? 0 : -1;
    // The line ends are copied into the struct, which lives on the stack and is needed only until
    // filter returns.
    BetweenLines d{view, own, port, inlets, px, py, {a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}};
    return filter(x, count, atoms, asSelector(&hasPortBetween), &d);
}

/* Whether two atoms hold the same type and the same 8 bytes. */
bool sameAtom(const t_atom &a, const t_atom &b)
{
    return a.a_type == b.a_type && std::memcmp(&a.a_w, &b.a_w, sizeof(a.a_w)) == 0;
}

} // namespace

namespace zov::patcher {

// Without a view the patching rectangle is used; the view services are asked only when there is a
// view.
t_rect boxRectForView(t_object *box, t_object *view)
{
    static t_symbol *const presentation = gensym("presentation_rect");
    static t_symbol *const patching = gensym("patching_rect");
    const bool inPresentation = view && zov::box::boxServices().viewIsPresentation(view);
    return rectOf(box, inPresentation ? presentation : patching);
}

} // namespace zov::patcher

extern "C" {

long jpatcher_apply_selector(t_jpatcher *, t_jpatcher_selector selector, void *data, long *count, t_atom *atoms)
{
    if (!selector || !count || !atoms)
        return -1;
    // kept never runs ahead of i, so writing can't overwrite an atom that is still to be read.
    // From A B C D, keeping B and D leaves B D with a count of 2; the slots after that hold old
    // atoms and must not be read. Atoms that aren't objects are dropped too.
    long kept = 0;
    for (long i = 0; i < *count; ++i) {
        auto *box = static_cast<t_object *>(atom_gettype(atoms + i) == ATOM_OBJECT ? atom_getobj(atoms + i) : nullptr);
        if (box && selector(box, data))
            atoms[kept++] = atoms[i];
    }
    *count = kept;
    return 0;
}

// Makes one selector per edge. The coordinate is an expression over the local r, and point names
// the member of the edge data, x or y, that it is compared with.
#define ZOV_EDGE_SELECTOR(name, coordinate, point)                                                                   \
    long name(t_object *box, t_jpatcher_edgedata *d)                                                                  \
    {                                                                                                                  \
        if (!asListedBox(box) || !d)                                                                                  \
            return 0;                                                                                                  \
        const t_rect &r = rectOf(box, d->which);                                                                      \
        return within(coordinate, d->point, d->tolerance) ? 1 : 0;                                                     \
    }
// For a box at x 20 that is 60 wide, the left edge is 20, the centre 50 and the right edge 80. The
// vertical three work the same way with y and height.
ZOV_EDGE_SELECTOR(jpatcher_leftedgeisnearto_selector, r.x, x)
ZOV_EDGE_SELECTOR(jpatcher_hcenterisnearto_selector, r.x + r.width * 0.5, x)
ZOV_EDGE_SELECTOR(jpatcher_rightedgeisnearto_selector, r.x + r.width, x)
ZOV_EDGE_SELECTOR(jpatcher_topedgeisnearto_selector, r.y, y)
ZOV_EDGE_SELECTOR(jpatcher_vcenterisnearto_selector, r.y + r.height * 0.5, y)
ZOV_EDGE_SELECTOR(jpatcher_bottomedgeisnearto_selector, r.y + r.height, y)
#undef ZOV_EDGE_SELECTOR

long jpatcher_boxverticalposition_selector(t_object *box, t_jpatcher_verticaldata *d)
{
    t_jbox *b = asListedBox(box);
    if (!b || !d)
        return 0;
    // Always measured in the patching rectangle, whichever view is in use.
    const double e = d->topedge ? b->b_patching_rect.y : b->b_patching_rect.y + b->b_patching_rect.height;
    // An edge exactly at y counts as not above, so the two settings of above split the boxes
    // without overlap.
    return (d->above ? e < d->y : e >= d->y) ? 1 : 0;
}

// Reads the attribute as newly allocated atoms, tests them against the given values and applies
// invert last.
long jpatcher_queryattr_selector(t_object *box, t_jpatcher_queryattrdata *d)
{
    if (!box || !d)
        return 0;
    long ac = 0;
    t_atom *av = nullptr;
    // A box whose attribute can't be read is dropped even when invert is set, because this return
    // comes before invert is looked at.
    if (object_attr_getvalueof(box, d->attribute, &ac, &av) != ZOV_ERR_NONE) {
        if (av)
            sysmem_freeptr(av);
        return 0;
    }
    // A test that cannot be made is no match; the box stays when that differs from invert.
    bool match = false;
    long invert = d->invert;
    // A different number of values counts as no match, so such a box stays only with invert set.
    // It also ensures that the loop below never reads past the given values.
    if (ac != d->count) {
        match = false;
    } else if (d->operation == 0) {
        match = true;
        for (long i = 0; i < ac && match; ++i)
            match = sameAtom(av[i], d->values[i]);
    } else if (d->operation == -1 || d->operation == 1) {
        // Operation 1 is made from the same less-than test by flipping invert, so it means "not
        // less": with the value 3 to compare with, attributes of 3 and 5 stay and 2 goes.
        if (d->operation == 1)
            invert = !invert;
        // The attribute's own type chooses the comparison, and the given value is read as that
        // type.
        if (ac > 1)
            error("jpatcher_queryattr: can't test array attr in this way");
        else if (ac == 1 && atom_gettype(av) == ATOM_LONG)
            match = atom_getlong(av) < atom_getlong(d->values);
        else if (ac == 1 && atom_gettype(av) == ATOM_FLOAT)
            match = atom_getfloat(av) < atom_getfloat(d->values);
        else
            error("jpatcher_queryattr: not meaningful on this data type");
    } else {
        error("jpatcher_queryattr: unknown attr_op");
    }
    if (av)
        sysmem_freeptr(av);
    // Keeps the box when exactly one of match and invert holds. Comparing invert with 0 first lets
    // any non-zero value count as true.
    return match != (invert != 0) ? 1 : 0;
}

// Refuses an empty value list, because the less-than tests read the first value without checking
// for it.
long jpatcher_queryattr(t_jpatcher *x, t_symbol *attribute, long operation, long invert, long valuecount,
                        t_atom *values, long *count, t_atom *atoms)
{
    if (!x || !attribute || valuecount <= 0 || !values || !count || !atoms)
        return -1;
    t_jpatcher_queryattrdata d{attribute, operation, invert, valuecount, values};
    return filter(x, count, atoms, asSelector(&jpatcher_queryattr_selector), &d);
}

// The struct only points at the caller's rectangle, which is read during the call and not kept.
long jpatcher_rectintersectsboxrect(t_jpatcher *x, t_rect *r, t_symbol *which, long *count, t_atom *atoms)
{
    if (!r)
        return -1;
    RectData d{r, which};
    return filter(x, count, atoms, asSelector(&rectIntersects), &d);
}

long jpatcher_ptintersectsboxrect(t_jpatcher *x, t_pt *pt, t_symbol *which, long *count, t_atom *atoms)
{
    if (!pt)
        return -1;
    PointData d{pt, which};
    return filter(x, count, atoms, asSelector(&pointInside), &d);
}

// A box that isn't listed answers -1 before the candidates are touched, so the list comes back
// unchanged.
long jpatcher_outletcanconnect(t_jpatcher *x, t_object *box, long outlet, long *count, t_atom *atoms)
{
    t_jbox *b = asListedBox(box);
    if (!b)
        return -1;
    CanConnect d{b, outlet};
    return filter(x, count, atoms, asSelector(&outletFeeds), &d);
}

long jpatcher_inletcanconnect(t_jpatcher *x, t_object *box, long inlet, long *count, t_atom *atoms)
{
    t_jbox *b = asListedBox(box);
    if (!b)
        return -1;
    CanConnect d{b, inlet};
    return filter(x, count, atoms, asSelector(&inletFedBy), &d);
}

long jpatcher_boxverticalposition(t_jpatcher *x, long above, long topedge, long *count, t_atom *atoms, double y)
{
    t_jpatcher_verticaldata d{y, above, topedge};
    return filter(x, count, atoms, asSelector(&jpatcher_boxverticalposition_selector), &d);
}

// Here port is an outlet of box, and the candidates' inlets are searched.
long jpatcher_hasconnectableinletbetweenlines(t_jpatcher *x, t_object *view, t_object *box, long port, long *count,
                                              t_atom *atoms, double px, double py, double ax1, double ay1, double ax2,
                                              double ay2, double bx1, double by1, double bx2, double by2)
{
    const double a[4] = {ax1, ay1, ax2, ay2}, b[4] = {bx1, by1, bx2, by2};
    return betweenLines(x, true, view, box, port, count, atoms, px, py, a, b);
}

// The mirror case: port is an inlet of box, and the candidates' outlets are searched.
long jpatcher_hasconnectableoutletbetweenlines(t_jpatcher *x, t_object *view, t_object *box, long port, long *count,
                                               t_atom *atoms, double px, double py, double ax1, double ay1, double ax2,
                                               double ay2, double bx1, double by1, double bx2, double by2)
{
    const double a[4] = {ax1, ay1, ax2, ay2}, b[4] = {bx1, by1, bx2, by2};
    return betweenLines(x, false, view, box, port, count, atoms, px, py, a, b);
}

long jpatcher_understands(t_jpatcher *x, t_symbol *message, long *count, t_atom *atoms)
{
    if (!message)
        return -1;
    return filter(x, count, atoms, asSelector(&understands), message);
}

// Missing arguments answer 0 here, where the neighbouring filters answer -1.
long jpatcher_excludemarkedboxes(t_jpatcher *x, long *count, t_atom *atoms)
{
    if (!x || !count || !atoms)
        return 0;
    PatcherData d{x};
    return filter(x, count, atoms, asSelector(&unmarked), &d);
}

long jpatcher_excludeboxes(t_jpatcher *x, long excount, t_atom *excluded, long *count, t_atom *atoms)
{
    if (!count || !atoms)
        return -1;
    // A hash set makes the cost grow with the sum of the two lists, not their product. A null
    // excluded list leaves the set empty, so no box is excluded.
    std::unordered_set<const void *> set;
    for (long i = 0; excluded && i < excount; ++i)
        if (atom_gettype(excluded + i) == ATOM_OBJECT)
            set.insert(atom_getobj(excluded + i));
    return filter(x, count, atoms, asSelector(&notExcluded), &set);
}

// Orders lines by their leftmost end, whichever way they were drawn: a line from x 200 to x 50
// counts as 50. The y values all go into one variable that is never read.
long jpatcher_sortlines_cmpfun(void *a, void *b)
{
    auto *la = static_cast<t_jpatchline *>(a);
    auto *lb = static_cast<t_jpatchline *>(b);
    double ax1 = 0, ay = 0, ax2 = 0, bx1 = 0, bx2 = 0;
    jpatchline_getstartpoint(la, &ax1, &ay);
    jpatchline_getendpoint(la, &ax2, &ay);
    jpatchline_getstartpoint(lb, &bx1, &ay);
    jpatchline_getendpoint(lb, &bx2, &ay);
    // Must stay a strict less-than, since std::stable_sort needs a comparison that answers false
    // for equal items.
    return std::min(ax1, ax2) < std::min(bx1, bx2) ? 1 : 0;
}

long jpatcher_sortlines(t_jpatcher *, long count, t_atom *atoms)
{
    if (!atoms || count < 2)
        return 0;
    std::vector<t_jpatchline *> lines;
    for (long i = 0; i < count; ++i)
        if (auto *line = static_cast<t_jpatchline *>(atom_getobj(atoms + i)))
            lines.push_back(line);
    // A stable sort keeps lines with the same leftmost x in the order they came in.
    std::stable_sort(lines.begin(), lines.end(),
                     [](t_jpatchline *a, t_jpatchline *b) { return jpatcher_sortlines_cmpfun(a, b) != 0; });
    for (size_t i = 0; i < lines.size(); ++i)
        atoms[i] = zov::objectAtom(lines[i]);
    return 0;
}

// Answers 1 when a goes before b or equals it. A null a goes first, also against another null; a
// null b alone gives 0.
long jpatcher_string_cmpfn(const char *a, const char *b)
{
    if (!a || !b)
        return a ? 0 : 1;
    const size_t la = std::strlen(a), lb = std::strlen(b);
    const size_t n = std::min(la, lb);
    for (size_t i = 0; i < n; ++i) {
        // Bytes are compared as signed, so those from 0x80 up are negative and sort before all
        // ASCII characters.
        const auto ca = static_cast<signed char>(a[i]), cb = static_cast<signed char>(b[i]);
        if (ca != cb)
            return ca < cb ? 1 : 0;
    }
    // With a common prefix the shorter string goes first: "ab" before "abc". Equal strings answer
    // 1, unlike ties in jpatcher_sortlines_cmpfun.
    return la <= lb ? 1 : 0;
}

} // extern "C"
