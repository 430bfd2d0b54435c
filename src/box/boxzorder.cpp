/* Box z-order. The background count is counted when a move needs it: moves are user actions,
   and a count kept beside the list would have to follow every link, unlink and attribute
   change. A move asked for while the box list is being walked is deferred to the main
   thread, so the walk sees the list it started with. */
#include "box/boxzorder.h"

#include <vector>

#include "box/boxinternal.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"
#include "time/deferred.h"

using namespace zov::box;
using zov::asMethod;

namespace {

// Entries are tested here before any box field is read through asBox. A null pointer, an object
// without a class pointer or an object whose class is not a UI class answers false.
bool isBox(void *o)
{
    auto *ob = static_cast<t_object *>(o);
    t_class *c = ob && ob->o_messlist ? object_class(ob) : nullptr;
    return c && class_is_ui(c);
}

// Gives null for a null box and for a box without a patcher, which the moves turn into their -1
// result.
t_linklist *listOf(t_jbox *b)
{
    t_jpatcher *p = b ? patcherOf(b) : nullptr;
    return p ? p->boxes : nullptr;
}

// Counts the flagged boxes wherever they stand in the list. As the background boxes are kept
// together at the start, the count is also the index of the first foreground box: two background
// and three foreground boxes give 2, and index 2 is the lowest foreground box.
t_atom_long backgroundCount(t_linklist *list)
{
    t_atom_long count = 0;
    linklist_funall(list, zov::asMethod(+[](void *o, t_atom_long *n) {
                        if (isBox(o) && asBox(o)->b_background)
                            ++*n;
                        return 0L;
                    }),
                    &count);
    return count;
}

void notifyZOrder(t_jbox *b) { jpatcher_boxnotify(patcherOf(b), &b->b_ob, gensym("zorder")); }

using Move = long (*)(t_jbox *);

/* Defers the move when the list is being walked; true when it did. */
bool deferred(t_jbox *b, t_linklist *list, Move move)
{
    // The move's function pointer travels in the atom as an integer. When the deferred call runs,
    // the move starts from its beginning, so it finds the list and the index anew and defers once
    // more if another walk is then under way. The 0 its caller returns therefore means accepted,
    // not yet done.
    if (!linklist_isiterating(list))
        return false;
    t_atom a = zov::longAtom(reinterpret_cast<t_atom_long>(move));
    defer_low(b, zov::asMethod(+[](t_jbox *box, t_symbol *, short, t_atom *argv) {
                  reinterpret_cast<Move>(atom_getlong(argv))(box);
              }),
              nullptr, 1, &a);
    return true;
}

} // namespace

extern "C" {

long jbox_bringtofront(t_jbox *b)
{
    t_linklist *list = listOf(b);
    if (!list || linklist_objptr2index(list, b) < 0)
        return -1;
    if (deferred(b, list, &jbox_bringtofront))
        return 0;
    // The box leaves the list before the background boxes are counted, so the count does not
    // include it. With A and B in the background and C in front, bringing A to the front leaves
    // [B, C], counts 1 and gives [B, A, C]. Counting first would give 2 and put A above C.
    linklist_chuckobject(list, b);
    if (b->b_background)
        linklist_insertindex(list, b, backgroundCount(list));
    else
        linklist_append(list, b);
    notifyZOrder(b);
    return 0;
}

long jbox_sendtoback(t_jbox *b)
{
    t_linklist *list = listOf(b);
    if (!list || linklist_objptr2index(list, b) < 0)
        return -1;
    if (deferred(b, list, &jbox_sendtoback))
        return 0;
    linklist_chuckobject(list, b);
    // A background box goes to the very bottom. A foreground box stops just above the last
    // background box, and again the count is taken with the box already off the list.
    linklist_insertindex(list, b, b->b_background ? 0 : backgroundCount(list));
    notifyZOrder(b);
    return 0;
}

long jbox_bringforward(t_jbox *b)
{
    t_linklist *list = listOf(b);
    const t_atom_long i = list ? linklist_objptr2index(list, b) : -1;
    if (i < 0)
        return -1;
    if (deferred(b, list, &jbox_bringforward))
        return 0;
    // Each group has its own ceiling. With two background boxes among five, a background box at
    // index 1 has limit 2 and stays, while a foreground box may climb to index 4. A box already at
    // its ceiling still sends the notification and returns 0.
    const t_atom_long limit = b->b_background ? backgroundCount(list) : linklist_getsize(list);
    if (i < limit - 1)
        linklist_swap(list, i, i + 1);
    notifyZOrder(b);
    return 0;
}

long jbox_sendbackward(t_jbox *b)
{
    t_linklist *list = listOf(b);
    const t_atom_long i = list ? linklist_objptr2index(list, b) : -1;
    // Index 0 is refused together with a box that is not found, so the rear-most box gets -1 here.
    if (i <= 0)
        return -1;
    if (deferred(b, list, &jbox_sendbackward))
        return 0;
    // The foreground box at index backgroundCount is the lowest of its group: swapping it down
    // would put it among the background boxes.
    if (b->b_background || i > backgroundCount(list))
        linklist_swap(list, i, i - 1);
    notifyZOrder(b);
    return 0;
}

// Puts the box directly above the other one. A null other means there is nothing to stand above,
// so the box goes to the back. Both boxes must be in the same patcher, because the move is made
// within one list.
long jbox_orderafter(t_jbox *b, t_jbox *other)
{
    if (!other)
        return jbox_sendtoback(b);
    t_linklist *list = listOf(b);
    if (!list || b->b_patcher != other->b_patcher || b == other)
        return -1;
    if (!linklist_moveafterobjptr(list, b, other))
        return -1;
    notifyZOrder(b);
    return 0;
}

// The mirror of jbox_orderafter: the box goes directly below the other one, and a null other sends
// it to the front.
long jbox_orderbefore(t_jbox *b, t_jbox *other)
{
    if (!other)
        return jbox_bringtofront(b);
    t_linklist *list = listOf(b);
    if (!list || b->b_patcher != other->b_patcher || b == other)
        return -1;
    if (!linklist_movebeforeobjptr(list, b, other))
        return -1;
    notifyZOrder(b);
    return 0;
}

// Steps over the next box in the list by ordering after it. The last box has no next one and gets
// -1 without a notification.
long jbox_orderincrement(t_jbox *b)
{
    void *next = nullptr;
    t_linklist *list = listOf(b);
    if (!list || linklist_next(list, b, &next) < 0 || !next)
        return -1;
    return jbox_orderafter(b, asBox(next));
}

long jbox_orderdecrement(t_jbox *b)
{
    void *prev = nullptr;
    t_linklist *list = listOf(b);
    if (!list || linklist_prev(list, b, &prev) < 0 || !prev)
        return -1;
    return jbox_orderbefore(b, asBox(prev));
}

// Uses the same limit as jbox_bringforward, so it answers non-zero exactly when that move would
// swap the box. A change to the limit in one must be made in the other.
long jbox_canmoveforward(t_jbox *b)
{
    t_linklist *list = listOf(b);
    const t_atom_long i = list ? linklist_objptr2index(list, b) : -1;
    if (i < 0)
        return 0;
    const t_atom_long limit = b->b_background ? backgroundCount(list) : linklist_getsize(list);
    return i < limit - 1;
}

long jbox_canmovebackward(t_jbox *b)
{
    t_linklist *list = listOf(b);
    const t_atom_long i = list ? linklist_objptr2index(list, b) : -1;
    if (i < 1)
        return 0;
    // The same test as in jbox_sendbackward; the check for index 0 above covers the rear-most box.
    return b->b_background || i > backgroundCount(list);
}

} // extern "C"

namespace {

/* Applies a box move to the boxes the atoms name, walking the list front-ward (first to last)
   or back-ward, each box's neighbour taken before it moves. */
long applyToNamed(t_jpatcher *x, long argc, t_atom *argv, bool forward, long (*act)(t_jbox *))
{
    if (!x || !x->boxes)
        return 0;
    // Atoms that name no box of this patcher are skipped, so a list of unknown names moves
    // nothing.
    std::vector<t_object *> named;
    for (long i = 0; i < argc; ++i)
        if (t_object *box = jpatcher_boxfromatom(x, argv + i))
            named.push_back(box);
    // The order is copied before anything moves, because each move rearranges the live list that
    // is being read.
    const t_atom_long n = linklist_getsize(x->boxes);
    std::vector<void *> order(static_cast<size_t>(n > 0 ? n : 0));
    if (n > 0)
        linklist_makearray(x->boxes, order.data(), n);
    // Each box is marked once even when it is named twice, since the inner loop stops at its first
    // match. The order of marking follows the stacking order, not the order of the atoms.
    std::vector<t_jbox *> marked;
    if (forward) {
        for (void *o : order)
            for (t_object *box : named)
                if (box == o && isBox(o)) {
                    marked.push_back(asBox(o));
                    break;
                }
    } else {
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            for (t_object *box : named)
                if (box == *it && isBox(*it)) {
                    marked.push_back(asBox(*it));
                    break;
                }
    }
    // A box that refuses its move does not stop the others, and its result is dropped.
    for (t_jbox *b : marked)
        act(b);
    return 0;
}

// Gives jbox_setbackground the one-argument form that applyToNamed calls.
long includeBackground(t_jbox *b)
{
    jbox_setbackground(b, 1);
    return 0;
}

long excludeBackground(t_jbox *b)
{
    jbox_setbackground(b, 0);
    return 0;
}

} // namespace

extern "C" {

long jpatcher_bringtofront(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    // Going from back to front keeps the named boxes' relative order: naming A and C in [A, B, C,
    // D] moves A, then C, and gives [B, D, A, C].
    return applyToNamed(x, argc, argv, true, &jbox_bringtofront);
}

long jpatcher_sendtoback(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    // Going from front to back keeps the relative order here: for A and C in [A, B, C, D], C goes
    // first, then A, giving [A, C, B, D].
    return applyToNamed(x, argc, argv, false, &jbox_sendtoback);
}

long jpatcher_bringforward(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    return applyToNamed(x, argc, argv, true, &jbox_bringforward);
}

long jpatcher_sendbackward(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    return applyToNamed(x, argc, argv, false, &jbox_sendbackward);
}

long jpatcher_includebg(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    return applyToNamed(x, argc, argv, false, &includeBackground);
}

long jpatcher_excludebg(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    return applyToNamed(x, argc, argv, false, &excludeBackground);
}

} // extern "C"

namespace zov::box {

void addZOrderMessages(t_class *c)
{
    // These methods take C arguments such as a box pointer, or none, and not a typed atom list,
    // hence the not-callable type.
    class_addmethod(c, asMethod(&jbox_bringtofront), "bringtofront", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbox_sendtoback), "sendtoback", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbox_bringforward), "bringforward", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbox_sendbackward), "sendbackward", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbox_orderafter), "orderafter", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbox_orderbefore), "orderbefore", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbox_orderincrement), "orderincrement", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbox_orderdecrement), "orderdecrement", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbox_canmoveforward), "canmoveforward", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbox_canmovebackward), "canmovebackward", ATOM_NOTCALLABLE, 0);
}

void addPatcherZOrderMessages(t_class *c)
{
    // The patcher forms take a list of box names, so they are registered with the variable-list
    // signature (symbol, count, atoms).
    class_addmethod(c, asMethod(&jpatcher_bringtofront), "bringtofront", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&jpatcher_sendtoback), "sendtoback", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&jpatcher_bringforward), "bringforward", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&jpatcher_sendbackward), "sendbackward", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&jpatcher_includebg), "includebg", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&jpatcher_excludebg), "excludebg", ATOM_VARLIST, 0);
}

} // namespace zov::box
