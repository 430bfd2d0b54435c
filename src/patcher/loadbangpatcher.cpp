/* What a patcher tells its boxes: "loadbang" once loaded (in three phases, once per queue
   service pass), "closebang" when its window closes and "freebang" before it is freed; and
   loadbang_patcher, which sends "loadbang" through a freshly loaded tree, each patcher after
   the patchers inside it. Every walk here survives boxes and patchers that the messages it
   sends free (BoxWalk).

   The phases of "loadbang" are preset, the others, then "loadbang" "loadmess" "patcherargs",
   each from the head of the box list, with the clients' notifications. "freebang" goes to
   subpatchers first, once in a lifetime. "closebang" skips objects that are patchers: closing a
   window tells only its own patcher. Each walk takes its patcher's boxes when it starts and
   skips a box that left the list; a freed patcher ends its part of the walk (the walk above
   goes on); a subpatcher or queued patcher is known alive by its id. Drains nest; a queued
   patcher freed by its own "loadbang" is not told "clean". */
#include "box/jbox.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/notify.h"
#include "object/objects.h"
#include "patcher/snapshots.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "time/mainqueue.h"

using namespace zov::patcher;

namespace {

struct BangNames {
    t_symbol *loadbang, *closebang, *freebang, *bang, *preset, *loadmess, *patcherargs, *jpatcher, *start,
        *parameter, *pattr, *internal, *loadbangPhase, *end, *afterSnapshot;
};

const BangNames &bangNames()
{
    static const BangNames n{gensym("loadbang"),          gensym("closebang"),        gensym("freebang"),
                             gensym("bang"),              gensym("preset"),           gensym("loadmess"),
                             gensym("patcherargs"),       gensym("jpatcher"),         gensym("loadbang_start"),
                             gensym("loadbang_parameter"), gensym("loadbang_pattr"),  gensym("loadbang_internal"),
                             gensym("loadbang_loadbang"), gensym("loadbang_end"),     gensym("aftersnapshotrestore")};
    return n;
}

using OneArg = void (*)(t_object *);
using TwoArgs = void (*)(t_object *, t_symbol *);

template <typename Fn>
Fn callable(method fn)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(fn));
}

/* The box's own method of that name with the box, else its object's with the object. */
void callBoxOrObject(t_object *box, t_symbol *name)
{
    if (method m = zgetfn(box, name)) {
        callable<OneArg>(m)(box);
        return;
    }
    if (t_object *o = separateObject(box)) {
        if (method m = zgetfn(o, name))
            callable<OneArg>(m)(o);
    }
}

/* 0 the preset boxes, 2 the boxes that report a finished load, 1 all others. */
long loadbangPhase(t_object *box)
{
    const BangNames &n = bangNames();
    t_symbol *cls = object_classname(heldObject(box));
    if (cls == n.preset)
        return 0;
    if (cls == n.loadbang || cls == n.loadmess || cls == n.patcherargs)
        return 2;
    return 1;
}

bool stillThere(t_jpatcher *x, t_symbol *id) { return patcherForId(id) == x; }

/* Calls step(box) for every box of the patcher in list order; false when the patcher was
   freed on the way. */
template <typename Step>
bool eachBox(t_jpatcher *x, Step step)
{
    BoxWalk walk(x);
    for (size_t i = 0; i < walk.size() && !walk.patcherGone(); ++i) {
        if (t_object *box = walk.box(i))
            step(box);
    }
    return !walk.patcherGone();
}

/* Tells the patcher's clients; false when one of them freed it. */
bool tell(t_jpatcher *x, t_symbol *what)
{
    t_symbol *const id = x->patcherid;
    object_notify(x, what, nullptr);
    return stillThere(x, id);
}

} // namespace

extern "C" {

void jpatcher_loadbangfun(t_object *box, long phase)
{
    if (box && loadbangPhase(box) == phase)
        callBoxOrObject(box, bangNames().loadbang);
}

void jpatcher_loadbang(t_jpatcher *x)
{
    if (!x)
        return;
    // Reached both from the queue and through its containing box: once per service pass.
    const t_atom_long pass = serialno();
    if (x->loadpass == pass)
        return;
    x->loadpass = pass;
    const BangNames &n = bangNames();
    for (t_symbol *what : {n.start, n.parameter, n.pattr}) {
        if (!tell(x, what))
            return;
    }
    struct Phase {
        t_symbol *before;
        long phase;
    };
    for (const Phase &p : {Phase{nullptr, 0}, Phase{n.internal, 1}, Phase{n.loadbangPhase, 2}}) {
        if (p.before && !tell(x, p.before))
            return;
        if (!eachBox(x, [&p](t_object *box) { jpatcher_loadbangfun(box, p.phase); }))
            return;
    }
    if (!tell(x, n.end))
        return;
    t_symbol *const id = x->patcherid;
    restoreAtLoad(x);
    if (!stillThere(x, id) || !tell(x, n.afterSnapshot))
        return;
    eachBox(x, [&n](t_object *box) { callBoxOrObject(box, n.afterSnapshot); });
}

void jpatcher_closebangfun(t_object *box)
{
    t_object *o = box ? separateObject(box) : nullptr;
    // A subpatcher answers "closebang" too, but closing a window tells only its own patcher.
    if (!o || object_classname(o) == bangNames().jpatcher)
        return;
    if (method m = zgetfn(o, bangNames().closebang))
        callable<TwoArgs>(m)(o, bangNames().bang);
}

void jpatcher_closebang(t_jpatcher *x)
{
    if (x)
        eachBox(x, [](t_object *box) { jpatcher_closebangfun(box); });
}

long jpatcher_freebang_iterfun1(void *, t_object *object)
{
    long index = 0;
    while (void *sub = object_subpatcher(object, &index, nullptr)) {
        if (jpatcher_is_patcher(sub))
            jpatcher_freebang(static_cast<t_jpatcher *>(sub));
    }
    return 0;
}

long jpatcher_freebang_iterfun2(void *, t_object *box)
{
    t_object *o = separateObject(box);
    if (!o)
        return 0;
    if (method m = zgetfn(o, bangNames().freebang))
        callable<OneArg>(m)(o);
    return 0;
}

void jpatcher_freebang(t_jpatcher *x)
{
    if (!x || x->freebangdone)
        return;
    t_symbol *const id = x->patcherid;
    t_object *stopped = nullptr;
    jpatcher_iterate(x, zov::asMethod(&jpatcher_freebang_iterfun1), x, JPATCHER_ITERATE_SKIPPLAIN,
                     &stopped);
    if (!stillThere(x, id))
        return;
    jpatcher_iterate(x, zov::asMethod(&jpatcher_freebang_iterfun2), x,
                     JPATCHER_ITERATE_SKIPPLAIN | JPATCHER_ITERATE_BOXES, &stopped);
    if (stillThere(x, id))
        x->freebangdone = 1;
}

long jpatcher_doloadbang(t_jpatcher *x, void *)
{
    object_method(x, bangNames().loadbang);
    return 0;
}

void loadbang_patcher(t_object *x)
{
    if (!x || !jpatcher_is_patcher(x))
        return;
    long ignored = 0;
    jpatcher_traverse_flags(reinterpret_cast<t_jpatcher *>(x), zov::asMethod(&jpatcher_doloadbang),
                            nullptr, &ignored, JPATCHER_TRAVERSE_POSTORDER);
}

} // extern "C"
