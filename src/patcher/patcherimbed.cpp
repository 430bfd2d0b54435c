/* What the box that holds a patcher tells it. "patcher" and "p" (the object box's text): the
   patcher's name. "imbed": a box now holds the patcher. The patcher remembers the box as its containing box
   and passes the box on to each of its boxes that takes "imbed" (inlet and outlet boxes hand
   their ports to it), then takes the parent's editing flags it does not set itself. The tab
   record of the parent is left for the tabs' layer. */
#include "box/jbox.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchertabs.h"

using namespace zov::patcher;

namespace {

t_symbol *imbedName()
{
    static t_symbol *const s = gensym("imbed");
    return s;
}

/* The patcher the holding box lies in; null for an object that is no box. */
t_jpatcher *patcherOfBox(t_object *box)
{
    t_class *c = object_class(box);
    if (!c || !class_is_ui(c))
        return nullptr;
    t_object *p = reinterpret_cast<t_jbox *>(box)->b_patcher;
    return jpatcher_is_patcher(p) ? asPatcher(p) : nullptr;
}

} // namespace

extern "C" {

void jpatcher_setname_fromtext(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    if (!x)
        return;
    object_attr_setvalueof(x, gensym("name"), argc, argv);
    jpatcher_patchernotify(x, names().title);
}

void jpatcher_imbedboxes(t_object *box, void *arg)
{
    if (!box)
        return;
    if (method imbed = zgetfn(box, imbedName()))
        imbed(box, arg);
}

void jpatcher_imbed(t_jpatcher *x, t_object *box)
{
    if (!x || !box)
        return;
    if (x->box && !x->editedabstraction) {
        object_error(&x->ob, "patcher: already in a box");
        return;
    }
    x->box = box;
    BoxWalk walk(x);
    for (size_t i = 0; i < walk.size(); ++i)
        if (t_object *b = walk.box(i))
            jpatcher_imbedboxes(b, box);
    jpatcher_patchernotify(x, imbedName());
    object_notify(x, imbedName(), nullptr);
    // A subpatcher read with "showontab" had no box to find its host by until now.
    if (x->showontab)
        zov::patcher::showOnTabChanged(x);
    if (t_jpatcher *parent = patcherOfBox(box)) {
        if (!x->noedit)
            x->noedit = parent->noedit;
        if (!x->abstraction)
            x->abstraction = parent->abstraction;
        if (!x->editedabstraction)
            x->editedabstraction = parent->editedabstraction;
    }
}

} // extern "C"
