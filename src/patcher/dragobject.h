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

/* The edits a drop on a box makes, each through the patcher's controller (undoable), filled by
   the editing layer's start; without them those drop actions do nothing. */
struct DropEdits {
    void (*setBoxAttr)(t_object *box, t_symbol *attr, long argc, t_atom *argv) = nullptr;
    void (*connect)(t_object *controller, t_object *view, t_object *from, long outlet, t_object *to,
                    long inlet) = nullptr;
    /* A message box of selector and atoms at the drop point (jdrag_createmessage). */
    t_object *(*createMessage)(t_object *drag, t_object *view, t_symbol *selector, long argc,
                               t_atom *argv) = nullptr;
    void (*applyPrototype)(t_object *box, t_symbol *name) = nullptr;
};
void setDropEdits(const DropEdits &edits);
const DropEdits &dropEdits();
const DragSeams &dragSeams();

} // namespace zov::patcher

#endif
