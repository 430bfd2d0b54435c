/* What the patcher's notifications need of the box and cord layers, which come later. */
#ifndef ZOV_PATCHER_PATCHERNOTIFY_H
#define ZOV_PATCHER_PATCHERNOTIFY_H

#include "kernel/types.h"

struct t_jpatcher;

namespace zov::patcher {

/* Seams filled by the box layer (ids, names, offsets, hiding) and the cord layer (a freed
   box's cords). A member left null keeps its default, which does nothing. */
struct BoxSeams {
    /* The model work of a box's "free", on the calling thread: its cords, its scripting name. */
    void (*boxFreed)(t_jpatcher *patcher, t_object *box) = nullptr;
    /* Moves a made box by the patcher's paste offset. */
    void (*offsetObject)(t_jpatcher *patcher, t_object *box) = nullptr;
    /* Sets the placeholder flag of a box that stands for an object that could not be made. */
    void (*markPlaceholder)(t_object *box) = nullptr;
    /* Hides a box made while the hide-next flag is set. */
    void (*setHidden)(t_object *box, long hidden) = nullptr;
    /* Writes one box into its inner dictionary ("appendtodictionary" on the box by default). */
    void (*appendBox)(t_object *box, t_object *inner) = nullptr;
    /* Writes one cord into its inner dictionary ("appendtodictionary" on the cord by default). */
    void (*appendLine)(t_object *line, t_object *inner) = nullptr;
    /* Whether a box or cord carries the patcher's current temporary mark. */
    bool (*isMarked)(t_jpatcher *patcher, t_object *boxOrLine) = nullptr;
    /* Makes a control or message box above the box, connected to the inlet, for a message or
       attribute name, as one undoable step of the view's patcher (jbox_quickref_makeobject).
       Default: nothing is made. */
    void (*quickControl)(t_object *box, t_object *view, long inlet, t_symbol *name) = nullptr;
};
void setBoxSeams(const BoxSeams &seams);
const BoxSeams &boxSeams();

/* True from the start of the free functions of a box freed off the main thread until its
   memory goes (cords: from their release until then). A reader on the main thread asks under
   the box's timer region, which the free holds while the box is torn down. */
bool objectIsGoing(t_object *x);
/* Installs the release hooks that keep such objects' memory until their "free" reached the
   views (patcher class set-up). */
void installFreeDelivery();

} // namespace zov::patcher

#endif
