/* What the patcher hears from what it is attached to: its views (the selection shown tinted
   in the views of the other mode), the object defaults and its project.

   The views are references: a tinge kept between a view's "startmoveboxes" and
   "endmoveboxes" names its patcher by id, and a view that left the patcher meanwhile is not
   sent "fadetinge". */
#include "patcher/patchertinges.h"

#include <cstring>
#include <vector>

#include "box/boxseams.h"
#include "box/jbox.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/classes.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "patcher/patchergeometry.h"
#include "patcher/patchermarks.h"
#include "patcher/patcherrecord.h"

using namespace zov::patcher;

// Turns what a patcher is notified of into new default values, a dropped project link and tinted
// selections in its views. jpatcher_notify sorts by message and sender: a changed default goes to
// the patcher and its listed boxes, a notification from a linked view to heardFromView. There a
// changed selection or an ended drag tinges the views of the other mode at once, while moving
// boxes takes two steps: startmoveboxes keeps the tinge list in g_pending, and endmoveboxes takes
// it out and fades it. The list holds bare view pointers, so they are checked against the
// patcher's view list before that fade.
struct _tingelist {
    std::vector<std::pair<t_object *, void *>> entries;
};

namespace zov::patcher {

namespace {

// Compares without any conversion: the count, each type and the bytes of each value word must
// match. A long 1 and a float 1.0 differ by type, and symbols match only as the same pointer. Two
// empty values are equal.
bool sameValue(long ac, const t_atom *av, long bc, const t_atom *bv)
{
    if (ac != bc)
        return false;
    for (long i = 0; i < ac; ++i) {
        if (av[i].a_type != bv[i].a_type)
            return false;
        if (std::memcmp(&av[i].a_w, &bv[i].a_w, sizeof(av[i].a_w)) != 0)
            return false;
    }
    return true;
}

// Moves the attribute to the new default only while it still holds the old one. With an old
// default of 12 and a new one of 14, an object at 12 goes to 14 and an object at 10 keeps 10; a 12
// set by hand cannot be told from the default and moves too.
void compareAndSet(t_object *o, t_symbol *attribute, long oldcount, t_atom *oldvalue, long newcount, t_atom *newvalue)
{
    long ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(o, attribute, &ac, &av) != ZOV_ERR_NONE)
        return;
    const bool same = sameValue(ac, av, oldcount, oldvalue);
    // The null pointer passed above makes the getter allocate the copy, so it is freed here, after
    // the comparison and before the setter runs.
    if (av)
        sysmem_freeptr(av);
    if (same)
        object_attr_setvalueof(o, attribute, newcount, newvalue);
}

DefaultValueSeams g_defaults{&compareAndSet};

/* The pending tinge of the last "startmoveboxes": process-wide, as only one move runs. */
struct PendingTinge {
    t_symbol *patcherid = nullptr;
    // Owned here: jpatcher_fadetinges frees it at the end of the move, or forgetPending deletes
    // it. Null while nothing is waiting.
    t_tingelist *tinges = nullptr;
};
PendingTinge g_pending;

struct Names {
    t_symbol *attr_modified = gensym("attr_modified"), *getname = gensym("getname"),
             *selectedboxes = gensym("selectedboxes"), *startdrag = gensym("startdrag"),
             *enddrag = gensym("enddrag"), *startmoveboxes = gensym("startmoveboxes"),
             *endmoveboxes = gensym("endmoveboxes"), *tinge = gensym("tinge"), *fadetinge = gensym("fadetinge"),
             *defaultvaluechanged = gensym("defaultvaluechanged"), *defaults = gensym("defaults"),
             *defaultname = gensym("defaultname"), *notifypreview = gensym("notifypreview"),
             *snaptogrid = gensym("snaptogrid"), *bgmode = gensym("bgmode"), *bgcolor = gensym("bgcolor");
};
const Names &n()
{
    // Made on the first call and not during static initialisation, so gensym is not needed before
    // the program runs.
    static const Names names;
    return names;
}

bool isViewOf(t_jpatcher *x, void *o) { return x && x->views && o && linklist_objptr2index(x->views, o) >= 0; }

std::vector<t_object *> viewsOf(t_jpatcher *x)
{
    std::vector<t_object *> views;
    const t_atom_long count = x && x->views ? linklist_getsize(x->views) : 0;
    if (count > 0) {
        views.resize(static_cast<size_t>(count));
        // The second resize cuts the copy to the number of views really written.
        views.resize(static_cast<size_t>(
            linklist_makearray(x->views, reinterpret_cast<void **>(views.data()), count)));
    }
    return views;
}

bool hasDefaultName(t_object *o, t_symbol *attribute)
{
    return object_attr_get(o, attribute) && object_attr_attr_get(o, attribute, n().defaultname);
}

void defaultValueChanged(t_jpatcher *x, t_object *sender, t_defaultvaluechange *r)
{
    if (!r || !r->attribute)
        return;
    // A local "defaults" object that defines the entry speaks for this patcher instead.
    t_object *local = nullptr;
    // A notification sent by the local object itself passes, and so does one that names no entry.
    if (object_obex_lookup(x, n().defaults, &local) == ZOV_ERR_NONE && local && local != sender && r->entry &&
        object_attr_get(local, r->entry))
        return;
    // The record speaks of one class, so the patcher takes the value only if its own class
    // matches; the boxes are tested the same way one by one below.
    if (hasDefaultName(&x->ob, r->attribute) && r->classname == object_classname(x))
        g_defaults.setDefaultValue(&x->ob, r->attribute, r->oldcount, r->oldvalue, r->newcount, r->newvalue);
    for (t_object *box : listedBoxes(x))
        jpatcher_box_updatedefaultvalue(r, box);
}

void forgetPending()
{
    delete g_pending.tinges;
    g_pending = {};
}

void fadePending()
{
    t_tingelist *tinges = g_pending.tinges;
    t_jpatcher *x = patcherForId(g_pending.patcherid);
    // Emptied before any view is called, so a new startmoveboxes arriving during the fade cannot
    // delete the list being worked on. If the patcher is gone, x is null and every entry is
    // dropped.
    g_pending = {};
    if (!tinges)
        return;
    // Views that left their patcher meanwhile are dropped before the fade reaches them.
    std::erase_if(tinges->entries, [x](const auto &e) { return !isViewOf(x, e.first); });
    jpatcher_fadetinges(tinges);
}

void heardFromView(t_jpatcher *x, t_object *view, t_symbol *msg, void *data)
{
    if (!x->views || linklist_getsize(x->views) < 2)
        return;
    const Names &s = n();
    if (msg == s.attr_modified) {
        auto *attr = static_cast<t_object *>(data);
        // While a drag runs, selection changes are passed over; enddrag then tinges once with the
        // final selection.
        if (!x->dragging && attr && object_method(attr, s.getname) == s.selectedboxes)
            jpatcher_checktinge(x, view, 0);
    } else if (msg == s.startdrag) {
        x->dragging = 1;
    } else if (msg == s.enddrag) {
        x->dragging = 0;
        jpatcher_checktinge(x, view, 0);
    } else if (msg == s.startmoveboxes) {
        // A second start before the end replaces the first without fading it.
        forgetPending();
        g_pending.tinges = jpatcher_checktinge(x, view, 1);
        g_pending.patcherid = g_pending.tinges ? x->patcherid : nullptr;
    } else if (msg == s.endmoveboxes) {
        fadePending();
    }
}

/* A step of the walk: 0 goes on. */
long notifyPreviewStep(void *arg, t_object *o)
{
    if (o && hasMethod(o, n().notifypreview))
        object_method(o, n().notifypreview, arg);
    return 0;
}

void notifyPreviewMessage(t_jpatcher *x, void *arg) { jpatcher_notifypreview(x, arg); }

} // namespace

void setDefaultValueSeams(const DefaultValueSeams &seams)
{
    g_defaults.setDefaultValue = seams.setDefaultValue ? seams.setDefaultValue : &compareAndSet;
}

void attachToView(t_jpatcher *x, t_object *view)
{
    t_symbol *ns = nullptr, *name = nullptr;
    // Views the patcher cannot attach to (not registered) are told, but not heard from.
    if (x && view && object_findregisteredbyptr(&ns, &name, view) == ZOV_ERR_NONE)
        object_attach_byptr(x, view);
}

void detachFromView(t_jpatcher *x, t_object *view)
{
    t_symbol *ns = nullptr, *name = nullptr;
    if (x && view && object_findregisteredbyptr(&ns, &name, view) == ZOV_ERR_NONE)
        object_detach_byptr(x, view);
}

void addTingeMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&notifyPreviewMessage), "notifypreview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_snaptogrid_notify), "snaptogrid_notify", 0);
}

} // namespace zov::patcher

extern "C" {

t_zov_err jpatcher_notify(t_jpatcher *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    if (!x || !msg || sender == x)
        return ZOV_ERR_NONE;
    if (msg == n().defaultvaluechanged) {
        defaultValueChanged(x, static_cast<t_object *>(sender), static_cast<t_defaultvaluechange *>(data));
    } else if (msg == names().free && sender && sender == x->project) {
        // A freed project must not be reached again through the patcher.
        object_detach_byptr(x, x->project);
        x->project = nullptr;
    } else if (isViewOf(x, sender)) {
        heardFromView(x, static_cast<t_object *>(sender), msg, data);
    }
    return ZOV_ERR_NONE;
}

t_tingelist *jpatcher_checktinge(t_jpatcher *x, t_object *source, long fade)
{
    if (!x || !source)
        return nullptr;
    const zov::box::BoxServices &s = zov::box::boxServices();
    const long sourcePresentation = s.viewIsPresentation(source) ? 1 : 0;
    std::vector<t_object *> targets;
    // A target is an unlocked view in the other mode than the source. With a patching source, an
    // unlocked presentation view is tinged; a second patching view and a locked presentation view
    // are not.
    for (t_object *view : viewsOf(x))
        if (view != source && !s.viewIsLocked(view) && (s.viewIsPresentation(view) ? 1 : 0) != sourcePresentation)
            targets.push_back(view);
    if (targets.empty())
        return nullptr;
    long count = 0;
    t_atom *boxes = nullptr;
    // An empty selection sends nothing to the targets and gives no list, the same as having no
    // targets.
    if (object_attr_getvalueof(source, n().selectedboxes, &count, &boxes) != ZOV_ERR_NONE || count <= 0 || !boxes) {
        if (boxes)
            sysmem_freeptr(boxes);
        return nullptr;
    }
    t_tingelist *tinges = fade ? new t_tingelist : nullptr;
    for (t_object *view : targets) {
        // The view's "tinge" takes (count, boxes, actions, scroll, animate, persistent): a
        // tinge to be faded later stays until then.
        void *value = object_method(view, n().tinge, reinterpret_cast<void *>(static_cast<t_ptr_int>(count)), boxes,
                                    nullptr, nullptr, nullptr, reinterpret_cast<void *>(static_cast<t_ptr_int>(fade ? 1 : 0)));
        if (tinges)
            tinges->entries.emplace_back(view, value);
    }
    // The atoms last only until the last target has answered, so a view that needs them longer
    // must copy them in its "tinge".
    sysmem_freeptr(boxes);
    return tinges;
}

void jpatcher_fadetinges(t_tingelist *tinges)
{
    if (!tinges)
        return;
    // Views are called without a check, so the caller must have removed those that no longer
    // exist, as fadePending does.
    for (const auto &[view, value] : tinges->entries)
        object_method(view, n().fadetinge, value);
    delete tinges;
}

long jpatcher_box_updatedefaultvalue(t_defaultvaluechange *record, t_object *box)
{
    if (!record || !box || !record->attribute || !asListedBox(box))
        return 0;
    if (object_classname(box) == record->classname && hasDefaultName(box, record->attribute))
        g_defaults.setDefaultValue(box, record->attribute, record->oldcount, record->oldvalue, record->newcount,
                                   record->newvalue);
    return 0;
}

void jpatcher_bgcolor_override(t_jpatcher *x, t_jrgba *colour)
{
    t_object *box = x ? x->box : nullptr;
    // Only a box that shows the patcher has a background mode of its own.
    if (!colour || !box || !object_attr_get(box, n().bgmode))
        return;
    // Mode 1 leaves the colour as it is. Mode 2 takes the box's own bgcolor, or leaves the colour
    // alone when that has fewer than four atoms. Every other mode clears only the alpha: {0.2,
    // 0.4, 0.6, 1} becomes {0.2, 0.4, 0.6, 0}.
    const t_atom_long mode = object_attr_getlong(box, n().bgmode);
    if (mode == 1)
        return;
    if (mode == 2) {
        long ac = 0;
        t_atom *av = nullptr;
        if (object_attr_getvalueof(box, n().bgcolor, &ac, &av) == ZOV_ERR_NONE && ac >= 4 && av)
            *colour = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
        if (av)
            sysmem_freeptr(av);
        return;
    }
    colour->alpha = 0;
}

void jpatcher_notifypreview(t_jpatcher *x, void *arg)
{
    // Stays null, as notifyPreviewStep answers 0 each time and so does not end the walk early.
    t_object *stopped = nullptr;
    if (x)
        jpatcher_iterate(x, zov::asMethod(&notifyPreviewStep), arg, JPATCHER_ITERATE_DESCEND,
                         &stopped);
}

void jpatcher_snaptogrid_notify(t_jpatcher *x) { jpatcher_patchernotify(x, n().snaptogrid); }

} // extern "C"
