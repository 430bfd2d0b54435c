/* The patcher's notification entry points and temporary marks. The model changes at once on
   the calling thread; only delivery to the views goes through the main thread.

   A box's "free" does its model work at once (the new-object log, the box seam); only the
   delivery to views is deferred, owned by the patcher and dropped when it is gone. On the main
   thread, where delivery runs at once, a patcher with no view skips it; from other threads it
   waits and reaches the views open when it runs. */
#include "patcher/patchernotify.h"

#include <vector>

#include "kernel/console.h"
#include "kernel/seamdefaults.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "patcher/filewatching.h"
#include "patcher/oldtext.h"
#include "patcher/patchernames.h"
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
    g_seams = s;
}

const BoxSeams &boxSeams() { return g_seams; }

} // namespace zov::patcher

extern "C" {

void jpatcher_patchernotify(t_jpatcher *x, t_symbol *what)
{
    if (x && what)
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
    deferToViews(x, asMethod(&doBoxNotify), what, box);
}

void jpatcher_linenotify(t_jpatcher *x, t_object *line, t_symbol *what)
{
    if (x && line && what)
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
    if (x)
        x->markbit = x->markbit ? x->markbit << 1 : 1;
}

void jpatcher_box_poptemp(t_jpatcher *x)
{
    if (x)
        x->markbit >>= 1;
}

} // extern "C"
