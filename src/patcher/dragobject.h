/* The drag object as the layers below the editing layer use it (the patcher's boxes, the
   projects): whether any dragged item has a drag role, an item's source object and text, and
   offering a drop action. The drag object itself ("jdrag") belongs to the editing layer, which
   installs these once it has one; until then no role matches and no drag is accepted. Set at
   start-up, read on the main thread. */
#ifndef ZOV_PATCHER_DRAGOBJECT_H
#define ZOV_PATCHER_DRAGOBJECT_H

#include "kernel/types.h"

namespace zov::patcher {

struct DragSeams {
    long (*matchDragRole)(t_object *drag, t_symbol *role) = nullptr;
    t_object *(*sourceObject)(t_object *drag, long index) = nullptr;
    /* The plain text of an item (a file name, a symbol), or null. */
    const char *(*itemName)(t_object *drag, long index) = nullptr;
    /* Offers the drop action: on a drop, selector is sent to owner. */
    void (*addAction)(t_object *drag, t_object *owner, t_symbol *selector, const char *description,
                      t_symbol *argument) = nullptr;
};
void setDragSeams(const DragSeams &seams);
const DragSeams &dragSeams();

} // namespace zov::patcher

#endif
