/* Views, the close guard and the deferred window actions of a patcher. */
#include "patcher/patcherwindows.h"

#include <vector>

#include "kernel/console.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "messaging/messagetrace.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "patcher/oldtext.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherseams.h"
#include "time/deferred.h"

using namespace zov::patcher;

namespace {

// The requested conditions must all hold, and flags of 0 accept any view. Flag 4 is not looked at
// here: it steers the climb in findView.
bool viewMatches(t_object *view, long flags)
{
    if ((flags & 1) && !object_attr_getlong(view, gensym("visible")))
        return false;
    if (flags & 2) {
        // The frame comes back through the pointer (and, from some views, as the answer).
        void *frame = nullptr;
        const void *answer = object_method(view, gensym("getframecomponent"), &frame);
        if (!frame && !answer)
            return false;
    }
    return true;
}

/* Runs a deferred body for the patcher the id names, if it still exists. */
template <void (*Body)(t_jpatcher *)>
void byId(void *, t_symbol *id, long, t_atom *)
{
    if (t_jpatcher *x = patcherForId(id))
        Body(x);
}

template <void (*Body)(t_jpatcher *)>
void queue(t_jpatcher *x)
{
    // The deferred call carries the id symbol and a null object, so nothing in the queue points at
    // the patcher. A patcher without an id is not queued at all.
    if (x && x->patcherid)
        defer_low(nullptr, zov::asMethod(&byId<Body>), x->patcherid, 0, nullptr);
}

// Carries the result from jpatcher_forbid_cb to jpatcher_forbidclose. While found is null the walk
// over the boxes goes on.
struct ForbidRecord {
    t_object *found;
};

} // namespace

namespace zov::patcher {

t_object *findView(t_jpatcher *x, long flags, t_jpatcher **shows)
{
    if (shows)
        *shows = nullptr;
    // Without flag 4 this runs once, for x alone. With it the search climbs parent by parent, so a
    // view of the nearest patcher wins.
    for (t_jpatcher *p = x; p; p = (flags & 4) ? asPatcher(jpatcher_getparentpatcher(p)) : nullptr) {
        const t_atom_long count = p->views ? linklist_getsize(p->views) : 0;
        std::vector<void *> views(static_cast<size_t>(count > 0 ? count : 0));
        // The views are copied out because viewMatches sends them messages, which could change the
        // list. The vector is then cut to the number that was really filled in.
        if (count > 0)
            views.resize(static_cast<size_t>(linklist_makearray(p->views, views.data(), count)));
        for (void *v : views) {
            auto *view = static_cast<t_object *>(v);
            if (!viewMatches(view, flags))
                continue;
            if (shows) {
                // When the view's answer is not a patcher, p is reported. Under flag 4 that may be
                // an ancestor of x and not x itself.
                t_object *shown = patcherSeams().viewPatcher(view);
                *shows = shown && jpatcher_is_patcher(shown) ? asPatcher(shown) : p;
            }
            return view;
        }
    }
    return nullptr;
}

/* "vis": shown now (the loader sends it right after a load). */
void showNow(t_jpatcher *x) { jpatcher_vis_imp(x, 1); }

void addWindowMessages(t_class *c)
{
    // "vis" acts within the call, while the other three queue their work and return before it is
    // done.
    class_addmethod(c, zov::asMethod(&showNow), "vis", 0);
    class_addmethod(c, zov::asMethod(&jpatcher_front), "front", 0);
    class_addmethod(c, zov::asMethod(&jpatcher_frontnocheck), "frontnocheck", 0);
    class_addmethod(c, zov::asMethod(&jpatcher_select), "select", 0);
}

} // namespace zov::patcher

extern "C" {

t_object *jpatcher_getview(t_jpatcher *x, long flags) { return x ? findView(x, flags, nullptr) : nullptr; }

// The record must be a ForbidRecord. A box that holds no object answers 0, so the walk passes on.
long jpatcher_forbid_cb(t_object *box, void *record)
{
    t_object *o = heldObject(box);
    if (!o || !msg_stack_contains_object(o))
        return 0;
    static_cast<ForbidRecord *>(record)->found = o;
    return 1;
}

long jpatcher_forbidclose(t_jpatcher *x)
{
    if (!x || msg_stack_objectcount() == 0)
        return 0;
    ForbidRecord record{nullptr};
    BoxWalk walk(x);
    // The loop ends through record.found, which the callback fills in; its return value is not
    // needed here.
    for (size_t i = 0; i < walk.size() && !record.found; ++i)
        if (t_object *box = walk.box(i))
            jpatcher_forbid_cb(box, &record);
    if (!record.found)
        return 0;
    object_error_obtrusive(record.found, "%s", str_tr("patcher cannot be closed because objects are in use by debugger"));
    return 1;
}

void jpatcher_dodispose(t_jpatcher *x)
{
    if (!x)
        return;
    // A patcher that sits in a box is disposed of through that box. The caller must not use x
    // after either branch.
    if (x->box)
        object_free(x->box);
    else
        object_free(x);
}

void jpatcher_dofront(t_jpatcher *x) { jpatcher_vis_imp(x, 1); }
void jpatcher_dofrontnocheck(t_jpatcher *x) { jpatcher_vis_imp(x, 0); }

void jpatcher_doselect(t_jpatcher *x)
{
    // The queued body may run when another window has come to the top. The message is therefore
    // sent only if the top window is active and its view shows this very patcher; otherwise the
    // request is dropped.
    t_object *top = patcherSeams().topWindow();
    if (!x || !top || !object_attr_getlong(top, gensym("active")))
        return;
    t_object *view = object_attr_getobj(top, gensym("assoc"));
    if (view && patcherSeams().viewPatcher(view) == &x->ob)
        object_method(view, gensym("select"));
}

void jpatcher_front(t_jpatcher *x) { queue<jpatcher_dofront>(x); }
void jpatcher_frontnocheck(t_jpatcher *x) { queue<jpatcher_dofrontnocheck>(x); }
void jpatcher_select(t_jpatcher *x) { queue<jpatcher_doselect>(x); }

void jpatcher_call_object_method_typed(t_object *view, t_jpatcher_typedmessage *record)
{
    // A record without a selector is ignored, and the result of the message is discarded.
    if (view && record && record->selector)
        object_method_typed(view, record->selector, record->argc, record->argv, nullptr);
}

} // extern "C"
