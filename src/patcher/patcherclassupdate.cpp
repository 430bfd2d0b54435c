/* "classupdate": a file that changed on disk is reloaded in every box whose subpatcher was
   made from it. The box's object is sent "pupdate", which may free boxes or the patcher, so
   the walk survives it (BoxWalk) and asks for the box again after each. */
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"

using namespace zov::patcher;

extern "C" {

void jpatcher_classupdate(t_jpatcher *x, t_symbol *name)
{
    if (!x || !name || x->collective)
        return;
    static t_symbol *const pupdate = gensym("pupdate");
    BoxWalk walk(x);
    for (size_t i = 0; i < walk.size() && !walk.patcherGone(); ++i) {
        long index = 0;
        for (t_object *box = walk.box(i); box && !walk.patcherGone(); box = walk.box(i)) {
            t_object *o = heldObject(box);
            auto *sub = static_cast<t_jpatcher *>(object_subpatcher(o, &index, nullptr));
            if (!sub)
                break;
            if (!jpatcher_is_patcher(sub) || sub->editedabstraction)
                continue;
            if (sub->filename == name || sub->oldsource == name)
                object_method(o, pupdate, box, sub);
        }
    }
}

} // extern "C"
