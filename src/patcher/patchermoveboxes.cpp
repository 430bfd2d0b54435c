/* Moving and sizing sets of boxes, the paste offset and the box sorts. Sorting works on the
   boxes' atoms in place: the caller's array comes back in the new order. */
#include "patcher/patchermoveboxes.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchline.h"

using namespace zov::patcher;

namespace {

// Starts from a zero rectangle, so a getter that writes nothing leaves all four values at 0.
t_rect rectOf(void *box, t_symbol *which)
{
    t_rect r = {0, 0, 0, 0};
    jbox_get_rect_for_sym(static_cast<t_object *>(box), which, &r);
    return r;
}

// gensym gives the same pointer for the same text, so the tests below can compare a rectangle name
// with == instead of comparing strings.
t_symbol *patchingRect() { return gensym("patching_rect"); }
t_symbol *presentationRect() { return gensym("presentation_rect"); }

/* The cords that go from one moved box to another keep their shape: their midpoints move. */
void offsetLines(t_jpatcher *x, const std::unordered_set<t_object *> &moved, double dx, double dy)
{
    // The cords are gathered first and changed afterwards, so the patcher's list is not being
    // walked while the notifications below run.
    std::vector<t_jpatchline *> lines;
    linklist_funall(x->lines, zov::asMethod(+[](t_jpatchline *l, std::vector<t_jpatchline *> *v) {
                        v->push_back(l);
                        return 0L;
                    }),
                    &lines);
    for (t_jpatchline *line : lines) {
        if (!line->midpoints || line->midpoints->count == 0)
            continue;
        // Both ends must be among the moved boxes. A cord with only one moved end keeps its
        // midpoints where they are.
        if (!moved.count(reinterpret_cast<t_object *>(line->box1)) || !moved.count(reinterpret_cast<t_object *>(line->box2)))
            continue;
        // count is the number of points, while xy holds two doubles for each. With dx 10 and dy 5,
        // a first point of 100, 50 in xy[0] and xy[1] becomes 110, 55.
        for (t_atom_long i = 0; i < line->midpoints->count; ++i) {
            line->midpoints->xy[2 * i] += dx;
            line->midpoints->xy[2 * i + 1] += dy;
        }
        jpatcher_linenotify(x, &line->ob, gensym("midpoints"));
    }
}

// The arguments are the rectangle's name, two deltas and then the boxes, so fewer than four means
// that no box was given. Moving answers with the result of the last box set; sizing answers
// ZOV_ERR_NONE once the arguments pass the test.
t_zov_err changeBoxes(t_jpatcher *x, long argc, t_atom *argv, bool size)
{
    if (!x || argc < 4 || !argv)
        return ZOV_ERR_GENERIC;
    t_symbol *which = atom_getsym(argv);
    const double dx = atom_getfloat(argv + 1), dy = atom_getfloat(argv + 2);
    t_zov_err result = ZOV_ERR_NONE;
    std::unordered_set<t_object *> moved;
    for (long i = 3; i < argc; ++i) {
        t_object *box = jpatcher_boxfromatom(x, argv + i);
        // An atom that names no box is skipped and the rest are still changed.
        if (!box)
            continue;
        t_rect r = rectOf(box, which);
        // Sizing adds the deltas to width and height and keeps the top left corner. No lower limit
        // is applied here, so a width of 20 with a delta of -30 is passed on as -10.
        if (size) {
            r.width += dx;
            r.height += dy;
        } else {
            r.x += dx;
            r.y += dy;
        }
        result = jbox_set_rect_for_sym(box, which, &r);
        moved.insert(box);
    }
    // Midpoints follow only a move of the patching rectangle. Sizing, or moving boxes in
    // presentation, leaves the cords alone.
    if (!size && which == patchingRect() && x->lines && !moved.empty())
        offsetLines(x, moved, dx, dy);
    return size ? static_cast<t_zov_err>(ZOV_ERR_NONE) : result;
}

// Answers 1 when a lies left of b or level with it, so equal positions count as already in order:
// 10 against 10 gives 1.
long compareX(void *a, void *b, t_symbol *which) { return rectOf(a, which).x <= rectOf(b, which).x; }
long compareY(void *a, void *b, t_symbol *which) { return rectOf(a, which).y <= rectOf(b, which).y; }

} // namespace

extern "C" {

t_zov_err jpatcher_moveboxes(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    return changeBoxes(x, argc, argv, false);
}

t_zov_err jpatcher_sizeboxes(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    return changeBoxes(x, argc, argv, true);
}

// With an offset of 0, 0 nothing is set at all. Otherwise the patching rectangle always moves, and
// the presentation rectangle moves only if it has a size.
void jpatcher_offsetobject(t_jpatcher *x, t_object *box)
{
    if (!x || !box || (x->offset[0] == 0 && x->offset[1] == 0))
        return;
    t_rect r = rectOf(box, patchingRect());
    r.x += x->offset[0];
    r.y += x->offset[1];
    jbox_set_rect_for_sym(box, patchingRect(), &r);
    t_rect p = rectOf(box, presentationRect());
    // A presentation rectangle with no width or no height is left as it is, so the paste does not
    // give it a position.
    if (p.width != 0 && p.height != 0) {
        p.x += x->offset[0];
        p.y += x->offset[1];
        jbox_set_rect_for_sym(box, presentationRect(), &p);
    }
}

long jbox_cmpfn_patching_rect_leftright(void *a, void *b) { return compareX(a, b, patchingRect()); }
// The negated forms test for strictly greater: x positions 30 and 10 give 1, while 10 and 10 give
// 0. The other reversed comparators work the same way.
long jbox_cmpfn_patching_rect_rightleft(void *a, void *b) { return !compareX(a, b, patchingRect()); }
long jbox_cmpfn_presentation_rect_leftright(void *a, void *b) { return compareX(a, b, presentationRect()); }
long jbox_cmpfn_presentation_rect_rightleft(void *a, void *b) { return !compareX(a, b, presentationRect()); }
long jbox_cmpfn_patching_rect_topbottom(void *a, void *b) { return compareY(a, b, patchingRect()); }
long jbox_cmpfn_patching_rect_bottomtop(void *a, void *b) { return !compareY(a, b, patchingRect()); }
long jbox_cmpfn_presentation_rect_topbottom(void *a, void *b) { return compareY(a, b, presentationRect()); }
long jbox_cmpfn_presentation_rect_bottomtop(void *a, void *b) { return !compareY(a, b, presentationRect()); }

// Sorts through a temporary list and writes the result back over the front of the caller's array.
// Atoms that hold no object are left out: of five atoms with one number among them, four are
// written back and the fifth place keeps its old value. The comparator gets the bare box pointers.
long jpatcher_sortboxes(t_jpatcher *x, long count, t_atom *atoms, t_llcmpfn cmpfn)
{
    if (!x || !atoms || !cmpfn || count < 0)
        return -1;
    t_linklist *work = linklist_new();
    if (!work)
        return -1;
    for (long i = 0; i < count; ++i)
        if (atom_gettype(atoms + i) == ATOM_OBJECT && atom_getobj(atoms + i))
            linklist_append(work, atom_getobj(atoms + i));
    linklist_sort(work, cmpfn);
    const t_atom_long n = linklist_getsize(work);
    if (n > 0)
        linklist_makeatomarray(work, n, atoms);
    // Frees the working list only; the boxes were merely referenced by it.
    linklist_chuck(work);
    return 0;
}

// Any name other than "patching_rect" sorts by the presentation rectangle, including a null one.
// Ascending means left to right.
long jpatcher_sortboxes_byxpos_sym(t_jpatcher *x, t_symbol *which, long ascending, long count, t_atom *atoms)
{
    const bool patching = which == patchingRect();
    t_llcmpfn fn = patching ? (ascending ? &jbox_cmpfn_patching_rect_leftright : &jbox_cmpfn_patching_rect_rightleft)
                            : (ascending ? &jbox_cmpfn_presentation_rect_leftright
                                         : &jbox_cmpfn_presentation_rect_rightleft);
    return jpatcher_sortboxes(x, count, atoms, fn);
}

// Chooses the rectangle as the sort by x does; ascending means top to bottom here.
long jpatcher_sortboxes_byypos_sym(t_jpatcher *x, t_symbol *which, long ascending, long count, t_atom *atoms)
{
    const bool patching = which == patchingRect();
    t_llcmpfn fn = patching ? (ascending ? &jbox_cmpfn_patching_rect_topbottom : &jbox_cmpfn_patching_rect_bottomtop)
                            : (ascending ? &jbox_cmpfn_presentation_rect_topbottom
                                         : &jbox_cmpfn_presentation_rect_bottomtop);
    return jpatcher_sortboxes(x, count, atoms, fn);
}

// Takes the order from the patcher's box list instead of comparing boxes. For a list A, B, C and
// the given atoms C, A the result is A, C, or C, A when frontfirst is set, as the end of the list
// counts as the front.
long jpatcher_sortboxes_byzorder(t_jpatcher *x, long frontfirst, long count, t_atom *atoms)
{
    if (!x || !atoms)
        return -1;
    // One box is already in order. A negative count also ends here with 0, whereas
    // jpatcher_sortboxes answers -1 for it.
    if (count < 2)
        return 0;
    // Serves as a set of the boxes asked for; the mapped value is not used.
    std::unordered_map<t_object *, t_atom_long> given;
    for (long i = 0; i < count; ++i)
        if (atom_gettype(atoms + i) == ATOM_OBJECT && atom_getobj(atoms + i))
            given.emplace(static_cast<t_object *>(atom_getobj(atoms + i)), 0);
    const t_atom_long n = linklist_getsize(x->boxes);
    std::vector<void *> order(static_cast<size_t>(n > 0 ? n : 0));
    if (n > 0)
        linklist_makearray(x->boxes, order.data(), n);
    if (frontfirst)
        std::reverse(order.begin(), order.end());
    long written = 0;
    for (void *o : order)
        if (given.erase(static_cast<t_object *>(o)))
            atoms[written++] = zov::objectAtom(o);
    return 0;
}

} // extern "C"

namespace zov::patcher {

// Both handlers take a symbol, a count and an atom array, which is the call form that ATOM_VARLIST
// asks for.
void addMoveBoxesMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&jpatcher_moveboxes), "moveboxes", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_sizeboxes), "sizeboxes", ATOM_VARLIST, 0);
}

} // namespace zov::patcher
