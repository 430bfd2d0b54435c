/* The drag object as the patcher's boxes and the projects use it: whether any dragged item has
   a drag role, an item's source object and text, and offering a drop action. They start as the
   toolkit's drag object ("jdrag", toolkit/dragobject.h); tests put fakes in their place. Read on
   the main thread. */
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
