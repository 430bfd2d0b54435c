/* Drags onto a subpatcher box in an unlocked view: a patcher or help file dragged onto it
   offers "Set Patcher", which loads that file into the box as one undoable step. */
#include "box/bpatcher.h"

#include "box/boxinternal.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/translationlookup.h"
#include "patcher/controllerseam.h"
#include "patcher/dragobject.h"
#include "patcher/patcher.h"

using zov::patcher::dragSeams;

extern "C" {

long jbpatcher_acceptsdrag_unlocked(t_jbpatcher *x, t_object *drag, t_object *)
{
    const zov::patcher::DragSeams &d = dragSeams();
    if (!x || !drag || !d.matchDragRole || !d.addAction)
        return 0;
    if (!d.matchDragRole(drag, gensym("patcher")) && !d.matchDragRole(drag, gensym("helpfile")))
        return 0;
    d.addAction(drag, &x->b_box.b_ob, gensym("drag_replace"), str_tr("Set Patcher"), nullptr);
    return 1;
}

void jbpatcher_drag_replace(t_jbpatcher *x, t_object *drag, long index)
{
    const char *text = x && drag && dragSeams().itemName ? dragSeams().itemName(drag, index) : nullptr;
    if (!text || !*text)
        return;
    t_jpatcher *parent = zov::box::patcherOf(&x->b_box);
    t_object *controller = parent ? jpatcher_get_controller(parent) : nullptr;
    if (controller)
        jpatchercontroller_begintransaction_localized(controller, gensym("dragpatcher"));
    t_atom box = zov::objectAtom(&x->b_box.b_ob);
    if (controller)
        jpatchercontroller_saveattr(controller, 0, 1, &box, gensym("name"));
    object_attr_setsym(x, gensym("name"), gensym(text));
    if (controller) {
        jpatchercontroller_saveattr(controller, 1, 1, &box, gensym("name"));
        jpatchercontroller_endtransaction(controller);
    }
}

} // extern "C"
