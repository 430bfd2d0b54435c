/* Walks over the patcher tree: boxes with optional descent (jpatcher_iterate), patchers before
   or after their contents (jpatcher_traverse_flags), each patcher once (jpatcher_traverseunique),
   and the small accessors code uses to walk upward. Every walk survives boxes and patchers
   freed by its own callbacks (BoxWalk).

   Also here: jpatcher_traverseclear, object_subpatcher, jpatcher_containedwithin, the upward
   accessors ("getvnewobj", "getdspchain", ...), atom_copyargv and jpatcher_atomrealloc. */
#include <cstring>
#include <vector>

#include "box/jbox.h"
#include "kernel/appservices.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"

using namespace zov::patcher;

namespace zov::patcher {

namespace {

/* The walks running on this thread, innermost first. Callbacks run on the walking thread, so
   whatever they free is noted here before anything reads it again. */
thread_local BoxWalk *t_innermost = nullptr;

} // namespace

// Runs callbacks over a patcher's boxes and nested patchers while those callbacks may free what is
// being walked. A BoxWalk copies the box list and links itself into the thread's chain of walks;
// noteBoxUnlinked and notePatcherFreed mark the walks of the patcher concerned, and box() then
// answers null. On top of it, iterateStep calls back for boxes, and traverseStep for the patchers
// that object_subpatcher finds in a box. After a callback, patchers are looked up by id and boxes
// through their walk before they are read again. The remaining functions climb to parents and
// signal chains, or copy and resize atoms.
bool hasMethod(void *o, t_symbol *s)
{
    method m = o ? object_getmethod(o, s) : nullptr;
    return m && m != reinterpret_cast<method>(reinterpret_cast<void (*)()>(&method_false));
}

// The list is copied, so a box added during the walk is not visited and an unlinked one keeps its
// index. The second resize cuts the array to what was really copied.
BoxWalk::BoxWalk(t_jpatcher *x) : patcher_(x), outer_(t_innermost)
{
    const t_atom_long count = x && x->boxes ? linklist_getsize(x->boxes) : 0;
    if (count > 0) {
        boxes_.resize(static_cast<size_t>(count));
        boxes_.resize(static_cast<size_t>(
            linklist_makearray(x->boxes, reinterpret_cast<void **>(boxes_.data()), count)));
    }
    t_innermost = this;
}

// Walks must end in the reverse order of their start, as locals in nested calls do; otherwise
// t_innermost would point at a finished walk.
BoxWalk::~BoxWalk() { t_innermost = outer_; }

t_object *BoxWalk::box(size_t i) const
{
    if (gone_ || i >= boxes_.size())
        return nullptr;
    // Only the address is looked up, not the box behind it, so this works for a box already freed.
    // A box that left and came back stays out of this walk.
    t_object *b = boxes_[i];
    return left_.count(b) ? nullptr : b;
}

t_object *heldObject(t_object *box) { return class_is_ui(object_class(box)) ? jbox_get_object(box) : box; }

void noteBoxUnlinked(t_jpatcher *x, t_object *box)
{
    for (BoxWalk *w = t_innermost; w; w = w->outer_) {
        if (w->patcher_ == x)
            w->left_.insert(box);
    }
}

void notePatcherFreed(t_jpatcher *x)
{
    for (BoxWalk *w = t_innermost; w; w = w->outer_) {
        if (w->patcher_ == x)
            w->gone_ = true;
    }
}

} // namespace zov::patcher

namespace {

using BoxFn = long (*)(void *arg, t_object *x);
using SelfFn = long (*)(void *arg, t_object *x, void *arg2, long flags, t_object **result);
using PatcherFn = long (*)(t_jpatcher *x, void *arg);

template <typename Fn>
Fn callable(method fn)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(fn));
}

/* Patchers are registered objects with a unique id for life: a patcher that a callback freed
   is no longer under its id. */
bool stillThere(t_jpatcher *x, t_symbol *id) { return id && patcherForId(id) == x; }

/* Whether the box a step works on is still in its patcher: the walk that took it knows. A
   step called from outside any walk trusts its caller. */
struct BoxLife {
    const BoxWalk *walk;
    size_t index;
    bool alive() const { return !walk || walk->box(index); }
};

// Stop ends the whole traversal, through every level. Gone ends only the level whose patcher was
// freed: traverseSubpatcher hands it up as Go.
enum class Walk { Go, Stop, Gone };

long iterateStep(t_object *box, t_jpatcher_iteratecontext *ctx, BoxLife life);
long traverseStep(t_object *box, t_jpatcher_traversecontext *ctx, BoxLife life);

/* The box walk of the traversal: stops when a callback asks to, or when the patcher being
   walked was freed meanwhile (Gone: nothing of it is read again). */
Walk traverseBoxes(t_jpatcher *x, t_jpatcher_traversecontext *ctx)
{
    BoxWalk walk(x);
    for (size_t i = 0; i < walk.size(); ++i) {
        if (t_object *box = walk.box(i); box && traverseStep(box, ctx, BoxLife{&walk, i}))
            return Walk::Stop;
        // Asked after each step and not before the next, so that a patcher freed at its last box
        // is noticed too; a post-order callback would otherwise be given it.
        if (walk.patcherGone())
            return Walk::Gone;
    }
    return Walk::Go;
}

/* One subpatcher with its contents. A subpatcher freed by its own callbacks ends its part of
   the walk quietly; the walk above goes on with what is left. */
Walk traverseSubpatcher(t_jpatcher *sub, t_jpatcher_traversecontext *ctx)
{
    if ((ctx->flags & JPATCHER_TRAVERSE_NOFILES) && sub->vol != 0)
        return Walk::Go;
    if (ctx->visited) {
        t_object *seen = nullptr;
        if (hashtab_lookup(ctx->visited, reinterpret_cast<t_symbol *>(sub), &seen) == ZOV_ERR_NONE)
            return Walk::Go;
        // Noted before fn runs, so a patcher reached again from within its own contents is not
        // entered twice.
        hashtab_storeflags(ctx->visited, reinterpret_cast<t_symbol *>(sub), &sub->ob, OBJ_FLAG_REF);
    }
    t_symbol *const id = sub->patcherid;
    auto fn = callable<PatcherFn>(ctx->fn);
    if (!(ctx->flags & JPATCHER_TRAVERSE_POSTORDER)) {
        // With PRUNE a non-zero answer skips the contents of this patcher and the walk goes on
        // beside it; without PRUNE it ends everything. In post-order a non-zero answer stops the
        // walk whatever that flag says.
        if (fn(sub, ctx->arg))
            return (ctx->flags & JPATCHER_TRAVERSE_PRUNE) ? Walk::Go : Walk::Stop;
        if (!stillThere(sub, id))
            return Walk::Go;
    }
    const Walk inner = traverseBoxes(sub, ctx);
    if (inner != Walk::Go)
        return inner == Walk::Stop ? Walk::Stop : Walk::Go;
    if ((ctx->flags & JPATCHER_TRAVERSE_POSTORDER) && fn(sub, ctx->arg))
        return Walk::Stop;
    return Walk::Go;
}

long traverseStep(t_object *box, t_jpatcher_traversecontext *ctx, BoxLife life)
{
    t_object *o = separateObject(box);
    if (!o)
        return 0;
    long index = 0;
    while (auto *sub = static_cast<t_jpatcher *>(object_subpatcher(o, &index, ctx->arg))) {
        if (jpatcher_is_patcher(sub) && traverseSubpatcher(sub, ctx) == Walk::Stop)
            return 1;
        // The box, and with it its object, may have gone with what the callbacks freed.
        if (!life.alive() || heldObject(box) != o)
            return 0;
    }
    return 0;
}

long iterateStep(t_object *box, t_jpatcher_iteratecontext *ctx, BoxLife life)
{
    t_object *called = box;
    if (!(ctx->flags & JPATCHER_ITERATE_BOXES)) {
        // Without BOXES the callback gets the object apart from its box, or the box itself when
        // there is none. With SKIPPLAIN such a box is left out, and nothing below it is visited.
        t_object *o = separateObject(box);
        if (!o && (ctx->flags & JPATCHER_ITERATE_SKIPPLAIN))
            return 0;
        called = o ? o : box;
    }
    if (callable<BoxFn>(ctx->fn)(ctx->arg, called))
        return 1;
    if (!(ctx->flags & JPATCHER_ITERATE_DESCEND) || !life.alive())
        return 0;
    t_object *o = heldObject(box);
    long index = 0;
    while (auto *sub = static_cast<t_jpatcher *>(object_subpatcher(o, &index, ctx->arg))) {
        if (!jpatcher_is_patcher(sub) ||
            ((ctx->flags & JPATCHER_ITERATE_BOXSPACE) && sub->classnamespace != names().box))
            continue;
        t_object *stopped = nullptr;
        // SELF is taken off so that fn gets the contents of the subpatcher but not the subpatcher
        // itself; the other flags go down unchanged.
        jpatcher_iterate(sub, ctx->fn, ctx->arg, ctx->flags & ~JPATCHER_ITERATE_SELF, &stopped);
        if (stopped)
            return 1;
        if (!life.alive() || heldObject(box) != o)
            return 0;
    }
    return 0;
}

long clearVisitedStep(t_jpatcher *x, void *arg) { return jpatcher_clearvisited(x, arg); }

} // namespace

extern "C" {

void *object_subpatcher(t_object *o, long *index, void *arg)
{
    if (!o || !index)
        return nullptr;
    static t_symbol *const subpatcher = gensym("subpatcher");
    t_messlist *m = object_mess(o, subpatcher);
    if (!m || m->m_sym != subpatcher || !m->m_fun)
        return nullptr;
    void *sub = nullptr;
    // There are two calling conventions. A method of the typed kind gets the index as an atom and
    // answers through one, where anything but an object counts as null; arg does not reach it.
    // Other methods get index and arg directly.
    if (m->m_type[0] == ATOM_VARLIST_RESULT) {
        t_atom which = zov::longAtom(*index);
        t_atom answer = zov::longAtom(0);
        object_method_typed(o, subpatcher, 1, &which, &answer);
        sub = atom_gettype(&answer) == ATOM_OBJECT ? atom_getobj(&answer) : nullptr;
    } else {
        sub = object_method(o, subpatcher, reinterpret_cast<void *>(*index), arg);
    }
    ++*index;
    return sub;
}

long jpatcher_iterate_iterfun(t_object *box, t_jpatcher_iteratecontext *context)
{
    return box && context && context->fn ? iterateStep(box, context, BoxLife{nullptr, 0}) : 0;
}

t_jpatcher *jpatcher_iterate(t_jpatcher *x, method fn, void *arg, long flags, t_object **result)
{
    if (result)
        *result = nullptr;
    if (!x || !fn)
        return nullptr;
    t_object *stopped = nullptr;
    t_symbol *const id = x->patcherid;
    // A stop at x itself returns x and leaves result null; every later way out returns null.
    if ((flags & JPATCHER_ITERATE_SELF) && callable<SelfFn>(fn)(arg, &x->ob, arg, flags, &stopped))
        return x;
    if (!stillThere(x, id))
        return nullptr;
    t_jpatcher_iteratecontext ctx{fn, arg, flags, result};
    BoxWalk walk(x);
    for (size_t i = 0; i < walk.size() && !walk.patcherGone(); ++i) {
        t_object *box = walk.box(i);
        if (box && iterateStep(box, &ctx, BoxLife{&walk, i})) {
            // Names a box of x itself, even when the callback that stopped the walk sits deeper in
            // a subpatcher. The walk is asked again because that callback may have unlinked the
            // box, and then the result is null.
            if (result)
                *result = walk.box(i);
            break;
        }
    }
    return nullptr;
}

long jpatcher_traverse_iterfun(t_object *box, t_jpatcher_traversecontext *context)
{
    return box && context && context->fn ? traverseStep(box, context, BoxLife{nullptr, 0}) : 0;
}

long jpatcher_traverse_flags(t_jpatcher *x, method fn, void *arg, long *result, long flags)
{
    long ignored = 0;
    long *answer = result ? result : &ignored;
    *answer = 0;
    if (!x || !fn)
        return 0;
    auto call = callable<PatcherFn>(fn);
    t_symbol *const id = x->patcherid;
    if (!(flags & JPATCHER_TRAVERSE_POSTORDER)) {
        // An answer from x is passed on as it is: 5 gives a *result of 5. The same 5 from a
        // subpatcher, without PRUNE, gives 1, as set after the walk. PRUNE has no effect at x: a
        // non-zero answer leaves its contents unwalked and is still reported.
        if ((*answer = call(x, arg)) != 0 || !stillThere(x, id))
            return 0;
    }
    t_jpatcher_traversecontext ctx{fn, arg, flags, nullptr};
    const Walk w = traverseBoxes(x, &ctx);
    *answer = w == Walk::Stop ? 1 : 0;
    // In post-order x comes last, and only if nothing stopped the walk and x was not freed during
    // it; its answer is ignored.
    if ((flags & JPATCHER_TRAVERSE_POSTORDER) && w == Walk::Go)
        call(x, arg);
    return 0;
}

long jpatcher_traverse(t_jpatcher *x, method fn, void *arg, long *result)
{
    return jpatcher_traverse_flags(x, fn, arg, result, 0);
}

void jpatcher_traverseunique(t_jpatcher *x, method fn, void *arg, t_hashtab *visited, long *result)
{
    if (!x || !fn || !visited)
        return;
    t_object *seen = nullptr;
    // *result is left untouched here, so the caller must set it beforehand, as patcher_eachdo does
    // with stop.
    if (hashtab_lookup(visited, reinterpret_cast<t_symbol *>(x), &seen) == ZOV_ERR_NONE)
        return;
    t_symbol *const id = x->patcherid;
    const long r = callable<PatcherFn>(fn)(x, arg);
    if (result)
        *result = r;
    if (!stillThere(x, id))
        return;
    // Stored after the callback, once x is known to be alive, and also when fn asked to stop. The
    // key is the address of the patcher, cast to a symbol pointer.
    hashtab_storeflags(visited, reinterpret_cast<t_symbol *>(x), &x->ob, OBJ_FLAG_REF);
    if (r)
        return;
    t_jpatcher_traversecontext ctx{fn, arg, 0, visited};
    const Walk w = traverseBoxes(x, &ctx);
    if (result)
        *result = w == Walk::Stop ? 1 : 0;
}

long jpatcher_clearvisited(t_jpatcher *x, void *)
{
    if (x)
        x->visited = 0;
    return 0;
}

void patcher_eachdo(method fn, void *arg)
{
    if (!fn)
        return;
    t_hashtab *visited = hashtab_new(0);
    if (!visited)
        return;
    hashtab_flags(visited, OBJ_FLAG_REF);
    if (zov::patcher::eachWindowDo(fn, arg, visited)) {
        object_free(visited);
        return;
    }
    // Patchers no window shows (hidden, or a headless program) are open too.
    std::vector<t_symbol *> ids; // a call may free later patchers: each is found again by id
    for (t_object *p : topLevelPatchers())
        ids.push_back(reinterpret_cast<t_jpatcher *>(p)->patcherid);
    for (t_symbol *id : ids) {
        t_jpatcher *x = patcherForId(id);
        if (!x)
            continue;
        long stop = 0;
        jpatcher_traverseunique(x, fn, arg, visited, &stop);
        if (stop)
            break;
    }
    object_free(visited);
}

void jpatcher_traverseclear(t_jpatcher *x)
{
    if (!x)
        return;
    x->visited = 0;
    long ignored = 0;
    jpatcher_traverse(x, zov::asMethod(&clearVisitedStep), nullptr, &ignored);
}

long jpatcher_containedwithin(t_jpatcher *x, t_symbol *classname, long onlydirect)
{
    // Climbs from box to box. For a patcher in box A of a patcher in box B, the class of A is
    // tested first, then that of B; with onlydirect just A. A patcher without a box ends the climb
    // with 0.
    for (t_jpatcher *p = x; p;) {
        t_object *box = jpatcher_get_box(p);
        if (!box)
            return 0;
        if (object_classname(box) == classname)
            return 1;
        if (onlydirect)
            return 0;
        p = asPatcher(jpatcher_getparentpatcher(p));
    }
    return 0;
}

t_object *jpatcher_getparent(t_jpatcher *, t_object **out)
{
    if (out)
        *out = nullptr;
    return nullptr;
}

t_object *jpatcher_getvnewobj(t_jpatcher *x, t_object **out)
{
    t_object *box = x ? jpatcher_get_box(x) : nullptr;
    if (out)
        *out = box;
    return box;
}

t_object *jpatcher_getvnewobjparent(t_jpatcher *x, t_object **out)
{
    t_object *box = x ? jpatcher_get_box(x) : nullptr;
    t_object *parent = box ? jbox_get_patcher(box) : nullptr;
    if (out)
        *out = parent;
    return parent;
}

long jpatcher_getfreed(t_jpatcher *x, long *out)
{
    const long freed = x ? x->freed : 0;
    if (out)
        *out = freed;
    return freed;
}

long jpatcher_getlocked(t_jpatcher *, long *out)
{
    if (out)
        *out = 0;
    return 0;
}

long jpatcher_getcompiledflag(t_jpatcher *x, long *out)
{
    const long compiled = x ? x->compiled : 0;
    if (out)
        *out = compiled;
    return compiled;
}

void jpatcher_setcompiledflag(t_jpatcher *x, long value)
{
    if (x)
        x->compiled = value != 0;
}

t_object *jpatcher_getdspchain(t_jpatcher *x, t_object **out)
{
    t_object *chain = nullptr;
    static t_symbol *const poly = gensym("__poly~__");
    static t_symbol *const pfft = gensym("__pfft~__");
    // The nearest chain wins. A patcher in a box asks the patcher holding that box; only one
    // without a box goes through the two tests below, either of which ends the search with null,
    // and then on to its parent patcher.
    for (t_jpatcher *p = x; p && !chain;) {
        if (p->dspchain) {
            chain = p->dspchain;
            break;
        }
        if (t_object *box = jpatcher_get_box(p)) {
            p = asPatcher(jbox_get_patcher(box));
            continue;
        }
        if (poly->s_thing || pfft->s_thing)
            break;
        if (p->assoc && object_attr_getlong(p->assoc, gensym("ownsdspchain")))
            break;
        p = asPatcher(jpatcher_getparentpatcher(p));
    }
    if (out)
        *out = chain;
    return chain;
}

void jpatcher_setdspchain(t_jpatcher *x, t_object *chain)
{
    if (!x || x->dspchain == chain)
        return;
    // The old chain hears "derefpatcher" while x still names it, the new one "refpatcher" once x
    // names it. Setting the same chain again sends neither, which keeps the two messages paired.
    if (x->dspchain)
        object_method(x->dspchain, gensym("derefpatcher"), x);
    x->dspchain = chain;
    if (chain)
        object_method(chain, gensym("refpatcher"), x);
}

void *jpatcher_subpatcher(t_jpatcher *x, long index, void *)
{
    // A patcher is its own only subpatcher: index 0 gives x, and index 1 gives null, which ends a
    // loop over object_subpatcher.
    return index == 0 ? x : nullptr;
}

t_zov_err atom_copyargv(long argc, t_atom *argv, t_atom **dst)
{
    if (argc <= 0)
        return ZOV_ERR_NONE;
    if (!argv || !dst)
        return ZOV_ERR_GENERIC;
    // Only a null *dst is allocated, and the caller then owns the block. A buffer passed in is
    // neither measured nor enlarged: it must have room for argc atoms.
    if (!*dst) {
        *dst = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<long>(argc * sizeof(t_atom))));
        if (!*dst)
            return ZOV_ERR_GENERIC;
    }
    std::memcpy(*dst, argv, static_cast<size_t>(argc) * sizeof(t_atom));
    return ZOV_ERR_NONE;
}

t_zov_err jpatcher_atomrealloc(long n, long *count, t_atom **atoms)
{
    if (!count || !atoms)
        return ZOV_ERR_GENERIC;
    // The block itself is kept for later use; only the count drops to 0.
    if (n <= 0) {
        *count = 0;
        return ZOV_ERR_NONE;
    }
    // With a count of 4, asking for 4 does nothing, while 6 or 3 resizes the block. Added atoms
    // are not given a value here.
    if (*atoms && *count == n)
        return ZOV_ERR_NONE;
    const long bytes = static_cast<long>(n * sizeof(t_atom));
    t_atom *fresh = reinterpret_cast<t_atom *>(*atoms ? sysmem_resizeptr(*atoms, bytes) : sysmem_newptr(bytes));
    if (!fresh) {
        *count = 0;
        return ZOV_ERR_GENERIC;
    }
    *atoms = fresh;
    *count = n;
    return ZOV_ERR_NONE;
}

} // extern "C"
