/* The patcher's notification entry points and temporary marks. The model changes at once on
   the calling thread; only delivery to the views goes through the main thread.

   A box's "free" does its model work at once (the new-object log, the box seam); only the
   delivery to views is deferred. On the main thread, where delivery runs at once, a patcher
   with no view skips it; from other threads it waits and reaches the views open when it runs.

   A box or cord freed off the main thread keeps its memory until its "free" has reached the
   views: a view finds its component by the address, and an address released early could be
   reused by a new box before the view lets go. A patcher with no view at that moment has no one
   to tell, and the memory goes at once. That delivery names the patcher by id, so it
   still runs (and releases the memory) when the patcher went first and no view is left. From
   the moment such a box's free functions start, under its timer region, it counts as going
   (`objectIsGoing`): a view that reads boxes under that region stops reading it. */
#include "patcher/patchernotify.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/objectfree.h"
#include "kernel/seamdefaults.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patchertabs.h"
#include "patcher/patcherrecord.h"
#include "patcher/filewatching.h"
#include "patcher/oldtext.h"
#include "patcher/patchermarks.h"
#include "patcher/patchernames.h"
#include "patcher/patchline.h"
#include "time/deferred.h"

using zov::asMethod;
using namespace zov::patcher;

namespace zov::patcher {

namespace {

BoxSeams makeDefaults()
{
    BoxSeams s;
    s.boxFreed = [](t_jpatcher *, t_object *) {};
    s.offsetObject = [](t_jpatcher *, t_object *) {};
    s.markPlaceholder = [](t_object *) {};
    s.setHidden = [](t_object *, long) {};
    s.appendBox = [](t_object *box, t_object *inner) { object_method(box, gensym("appendtodictionary"), inner); };
    s.appendLine = [](t_object *line, t_object *inner) { object_method(line, gensym("appendtodictionary"), inner); };
    s.isMarked = [](t_jpatcher *, t_object *) { return false; };
    s.quickControl = [](t_object *, t_object *, long, t_symbol *) {};
    return s;
}

BoxSeams g_seams = makeDefaults();

/* Sends the typed message with (what, subject) to every view, in list order. The walk runs
   over a copy, and a view freed by an earlier one's handling (a view closing another) has
   left the list by then: it is skipped, never told. */
void tellViews(t_jpatcher *x, t_symbol *message, long argc, t_atom *argv)
{
    if (argc < 2 || !x->views)
        return;
    const t_atom_long count = linklist_getsize(x->views);
    if (count <= 0)
        return;
    std::vector<void *> views(static_cast<size_t>(count));
    linklist_makearray(x->views, views.data(), count);
    for (void *view : views)
        if (x->views && linklist_objptr2index(x->views, view) >= 0)
            object_method_typed(view, message, 2, argv, nullptr);
}

void doPatcherNotify(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) { tellViews(x, names().patchernotify, argc, argv); }
void doBoxNotify(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) { tellViews(x, names().boxnotify, argc, argv); }
void doLineNotify(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) { tellViews(x, names().linenotify, argc, argv); }

/* (what, box): a box's patching rectangle changed, so each cord ending at it drops its path
   and tells the views, which re-place it in the same paint as the box. The box is only looked
   up: one freed before this runs has no cords left in the index. */
void doRefreshCords(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 2)
        return;
    auto *box = static_cast<t_object *>(atom_getobj(argv + 1));
    for (t_jpatchline *line : linesOfBox(x, box))
        refreshCord(line, box);
}

/* Objects freed off the main thread whose "free" is on its way to the views; guarded by
   `keptLock`. An entry goes when no delivery is pending and the memory is released or was
   never kept. */
struct KeptObject {
    int pendingDeliveries = 0;
    bool going = false;         // its free functions have started
    bool memoryWaiting = false; // released but for its memory
};
std::mutex keptLock;
std::unordered_map<t_object *, KeptObject> kept;
// Entries in `kept`: most frees find none without taking the lock.
std::atomic<size_t> keptCount{0};

void forgetIfDone(std::unordered_map<t_object *, KeptObject>::iterator it)
{
    const KeptObject &k = it->second;
    if (k.pendingDeliveries == 0 && !k.going && !k.memoryWaiting) {
        kept.erase(it);
        keptCount.fetch_sub(1);
    }
}

KeptObject &keptEntry(t_object *x)
{
    auto [it, made] = kept.try_emplace(x);
    if (made)
        keptCount.fetch_add(1);
    return it->second;
}

void markGoing(t_object *box)
{
    if (systhread_ismainthread())
        return;
    std::lock_guard<std::mutex> hold(keptLock);
    keptEntry(box).going = true;
}

bool keepMemory(t_object *x)
{
    if (keptCount.load() == 0)
        return false;
    std::lock_guard<std::mutex> hold(keptLock);
    auto it = kept.find(x);
    if (it == kept.end())
        return false;
    it->second.going = false;
    if (it->second.pendingDeliveries > 0) {
        it->second.memoryWaiting = true;
        return true;
    }
    forgetIfDone(it);
    return false;
}

/* One delivery of a "free" sent off the main thread has run. */
void deliveryDone(t_object *x)
{
    bool release = false;
    {
        std::lock_guard<std::mutex> hold(keptLock);
        auto it = kept.find(x);
        if (it == kept.end())
            return;
        if (--it->second.pendingDeliveries == 0 && it->second.memoryWaiting) {
            it->second.memoryWaiting = false;
            release = true;
        }
        forgetIfDone(it);
    }
    if (release)
        sysmem_freeptr(x);
}

/* (what, subject, patcher id): the views of the patcher, when it is still there, hear the
   "free"; then the subject's memory may go. */
void doFreeNotify(void *, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 4)
        return;
    auto *subject = static_cast<t_object *>(atom_getobj(argv + 1));
    t_symbol *message = atom_getsym(argv + 3);
    if (t_jpatcher *x = patcherForId(atom_getsym(argv + 2)))
        tellViews(x, message, 2, argv);
    deliveryDone(subject);
}

/* A "free" from another thread: the subject's memory waits for this delivery. */
void deferFreeToViews(t_jpatcher *x, t_symbol *message, t_symbol *what, t_object *subject)
{
    /* No view, no one to tell: a view opened meanwhile reads each box under the box's timer
       region, which this free holds, and leaves a going one alone. */
    if (linklist_getsize(x->views) <= 0)
        return;
    {
        std::lock_guard<std::mutex> hold(keptLock);
        keptEntry(subject).pendingDeliveries++;
    }
    t_atom args[4] = {zov::symbolAtom(what), zov::objectAtom(subject), zov::symbolAtom(x->patcherid),
                      zov::symbolAtom(message)};
    // Owned by no one: it must run even when the patcher goes first.
    if (!defer(nullptr, asMethod(&doFreeNotify), nullptr, 4, args))
        deliveryDone(subject);
}

void deferToViews(t_jpatcher *x, method fn, t_symbol *what, void *subject)
{
    /* On the main thread the call would run at once and find no view to tell: a patcher
       being loaded with no view open skips it for each of its boxes. Elsewhere the views are
       read when the call runs, so it goes as ever. */
    if (systhread_ismainthread() && (!x->views || linklist_getsize(x->views) <= 0))
        return;
    t_atom args[2] = {zov::symbolAtom(what), zov::objectAtom(subject)};
    // The deferred call is owned by the patcher: it is dropped when the patcher goes first.
    defer(x, fn, nullptr, 2, args);
}

void tellTransaction(t_jpatcher *x, t_object *target, t_symbol *what)
{
    if (target) {
        object_method(target, gensym("notify"), x->patcherid, what, x, nullptr);
        return;
    }
    const t_atom_long count = linklist_getsize(x->views);
    std::vector<void *> views(static_cast<size_t>(count > 0 ? count : 0));
    if (count > 0)
        linklist_makearray(x->views, views.data(), count);
    for (void *view : views)
        object_method(view, gensym("notify"), x->patcherid, what, x, nullptr);
}

} // namespace

void setBoxSeams(const BoxSeams &seams)
{
    BoxSeams d = makeDefaults();
    BoxSeams s = seams;
    zov::keepDefaultWhenNull(s.boxFreed, d.boxFreed);
    zov::keepDefaultWhenNull(s.offsetObject, d.offsetObject);
    zov::keepDefaultWhenNull(s.markPlaceholder, d.markPlaceholder);
    zov::keepDefaultWhenNull(s.setHidden, d.setHidden);
    zov::keepDefaultWhenNull(s.appendBox, d.appendBox);
    zov::keepDefaultWhenNull(s.appendLine, d.appendLine);
    zov::keepDefaultWhenNull(s.isMarked, d.isMarked);
    zov::keepDefaultWhenNull(s.quickControl, d.quickControl);
    g_seams = s;
}

const BoxSeams &boxSeams() { return g_seams; }

bool objectIsGoing(t_object *x)
{
    if (keptCount.load() == 0)
        return false;
    std::lock_guard<std::mutex> hold(keptLock);
    auto it = kept.find(x);
    return it != kept.end() && (it->second.going || it->second.memoryWaiting);
}

void installFreeDelivery()
{
    zov::FreeObjectHooks hooks = zov::freeObjectHooks();
    hooks.boxFreeing = &markGoing;
    hooks.keepMemory = &keepMemory;
    zov::setFreeObjectHooks(hooks);
}

} // namespace zov::patcher

extern "C" {

void jpatcher_patchernotify(t_jpatcher *x, t_symbol *what)
{
    if (!x || !what)
        return;
    if (what == names().title)
        tabTitleChanged(x);
    deferToViews(x, asMethod(&doPatcherNotify), what, x);
}

void jpatcher_boxnotify(t_jpatcher *x, t_object *box, t_symbol *what)
{
    if (!x || !box || !what)
        return;
    if (what == names().free) {
        // The model forgets the box now; a deferred step must never meet it again.
        if (x->newboxes) {
            const t_atom_long index = linklist_objptr2index(x->newboxes, box);
            if (index >= 0)
                linklist_chuckindex(x->newboxes, index);
        }
        boxSeams().boxFreed(x, box);
    }
    static t_symbol *const zorder = gensym("zorder");
    if (what == zorder)
        noteBoxOrderChanged(x);
    noteBoxName(x, box, what);
    if (what == names().free && !systhread_ismainthread())
        deferFreeToViews(x, names().boxnotify, what, box);
    else
        deferToViews(x, asMethod(&doBoxNotify), what, box);
    static t_symbol *const patchingRect = gensym("patching_rect");
    // During a bulk update the box is marked; its cords are refreshed once, at the finish.
    if (what == patchingRect && !(systhread_ismainthread() && markMovedInBulk(x, box))) {
        // Even with no view: a path cached now would draw the cord at the old place later.
        t_atom args[2] = {zov::symbolAtom(what), zov::objectAtom(box)};
        defer(x, asMethod(&doRefreshCords), nullptr, 2, args);
    }
}

void jpatcher_linenotify(t_jpatcher *x, t_object *line, t_symbol *what)
{
    if (!x || !line || !what)
        return;
    if (what == names().free && !systhread_ismainthread())
        deferFreeToViews(x, names().linenotify, what, line);
    else
        deferToViews(x, asMethod(&doLineNotify), what, line);
}

void jpatcher_viewnotify(t_jpatcher *, t_object *, t_symbol *) {}

void jpatcher_redraw(t_jpatcher *x) { jpatcher_patchernotify(x, names().redraw); }

void jpatcher_updatedirty(t_jpatcher *x)
{
    // Up the tree to the first patcher with a file of its own.
    for (t_jpatcher *p = x; p; p = static_cast<t_jpatcher *>(static_cast<void *>(jpatcher_getparentpatcher(p)))) {
        jpatcher_patchernotify(p, names().dirty);
        if (p->filename && p->filename != names().empty && p->vol)
            break;
    }
}

void jpatcher_notifybegintransaction(t_jpatcher *x, t_object *target)
{
    if (x)
        tellTransaction(x, target, gensym("begintransaction"));
}

void jpatcher_notifyendtransaction(t_jpatcher *x, t_object *target)
{
    if (x)
        tellTransaction(x, target, gensym("endtransaction"));
}

void jpatcher_box_pushtemp(t_jpatcher *x)
{
    if (!x)
        return;
    // Doubling the 64th bit would give 0: no level at all, and the next pop would close the
    // outer one. The push is refused and counted, and no level is open until it is popped.
    if (x->marksrefused > 0 || x->markbit == (uint64_t{1} << 63)) {
        ++x->marksrefused;
        bug("jpatcher_box_pushtemp: more than 64 temporary mark levels");
        x->markbit = 0;
        return;
    }
    x->markbit = x->markbit ? x->markbit << 1 : 1;
}

void jpatcher_box_poptemp(t_jpatcher *x)
{
    if (!x)
        return;
    if (x->marksrefused > 0) {
        if (--x->marksrefused == 0)
            x->markbit = uint64_t{1} << 63;
        return;
    }
    x->markbit >>= 1;
}

} // extern "C"
