/* Box redraws coalesced per patcher. A box stores its pending kind (1 contents, 2 the whole
   box; a later request overwrites an earlier one) and sets the patcher's redraw queue element,
   which is queued at most once however often it is set; on the main thread the element walks
   the box list once and tells the views "redrawcontents" or "redraw" for each pending box.

   The pending kind is written by requesters on any thread (the scheduler's included) and taken
   on the main thread, each as one atomic access: a request made during the walk is either
   taken by it or left for the next. */
#include <atomic>

#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "box/jbox.h"
#include "time/lowqueue.h"

using namespace zov::patcher;

namespace {

std::atomic_ref<int32_t> pendingKind(t_jbox *b) { return std::atomic_ref<int32_t>(b->b_redrawkind); }

void runPending(t_jpatcher *x, t_jbox *b)
{
    const int32_t kind = pendingKind(b).exchange(0);
    if (kind == 0)
        return;
    static t_symbol *const contents = gensym("redrawcontents");
    jpatcher_boxnotify(x, &b->b_ob, (kind & 1) ? contents : names().redraw);
}

bool isBox(t_object *o) { return o && class_is_box(object_class(o)); }

} // namespace

namespace zov::patcher {

void requestBoxRedraw(t_jpatcher *x, t_jbox *b, long kind, bool queue)
{
    pendingKind(b).store(static_cast<int32_t>(kind));
    if (queue && x && x->redrawq)
        sysqelem_set(static_cast<t_sysqelem *>(x->redrawq));
}

} // namespace zov::patcher

extern "C" {

void jpatcher_redrawqfn(t_jpatcher *x)
{
    if (!x || !x->boxes || x->freed)
        return;
    // Notifications go to views only; the walk still survives a view that frees a box.
    BoxWalk walk(x);
    for (size_t i = 0; i < walk.size() && !walk.patcherGone(); ++i)
        if (t_object *box = walk.box(i); isBox(box))
            runPending(x, reinterpret_cast<t_jbox *>(box));
}

void jpatcher_redrawpendingnow(t_jpatcher *x) { jpatcher_redrawqfn(x); }

void jbox_boxnotifyredrawifspooled(t_jbox *b)
{
    if (b && b->b_patcher)
        runPending(asPatcher(b->b_patcher), b);
}

} // extern "C"
