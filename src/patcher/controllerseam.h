/* What the patcher needs of its editing controller, which the editing layer (above this one)
   provides. The patcher calls the controller only through the exported jpatchercontroller_
   functions declared here, which dispatch to the members below. Defaults: the stand-in of
   standins.cpp (nesting transactions and a serial count), so the patcher model runs alone. */
#ifndef ZOV_PATCHER_CONTROLLERSEAM_H
#define ZOV_PATCHER_CONTROLLERSEAM_H

#include "data/dictionary.h"
#include "kernel/types.h"

struct t_jpatcher;

extern "C" {
t_object *jpatchercontroller_new(t_object *patcher);
t_atom_long jpatchercontroller_topserialnumber(t_object *c);
long jpatchercontroller_begintransaction_localized(t_object *c, t_symbol *key);
long jpatchercontroller_endtransaction(t_object *c);
long jpatchercontroller_insidetransaction(t_object *c);
void jpatchercontroller_restoreundofromdictionary(t_object *c, t_dictionary *d);
long jpatchercontroller_setdefaults(t_object *c, long count, t_atom *boxes);
/* Records the attribute of the boxes or cords into list which (0 undo, 1 do) of the open
   transaction; -1 when none is open. */
long jpatchercontroller_saveattr(t_object *c, long which, long count, t_atom *objects, t_symbol *attr);
/* Moves the undo history to a position ("setundoredopos"). */
void jpatchercontroller_undo_or_redo_to_position_at(t_object *c, double position);
}

namespace zov::patcher {

struct ControllerSeams {
    t_object *(*make)(t_object *patcher) = nullptr;
    t_atom_long (*topSerial)(t_object *controller) = nullptr;
    long (*beginLocalized)(t_object *controller, t_symbol *key) = nullptr;
    long (*end)(t_object *controller) = nullptr;
    long (*inside)(t_object *controller) = nullptr;
    void (*restoreUndo)(t_object *controller, t_dictionary *d) = nullptr;
    long (*setDefaults)(t_object *controller, long count, t_atom *boxes) = nullptr;
    void (*undoToPosition)(t_object *controller, double position) = nullptr;
    long (*saveAttr)(t_object *controller, long which, long count, t_atom *objects, t_symbol *attr) = nullptr;
    /* jpatchercontroller_pastefromdictionary: the dictionary's boxes and cords pasted as one
       undo step. The stand-in pastes them into the patcher. */
    long (*pasteFromDictionary)(t_object *controller, t_dictionary *d, long flags) = nullptr;
};
/* A null member keeps the stand-in's. */
void setControllerSeams(const ControllerSeams &seams);
const ControllerSeams &controllerSeams();

/* The serial number of the patcher's last saved state (the controller's top serial then). */
t_atom_long savedSerial(const t_jpatcher *x);
void setSavedSerial(t_jpatcher *x, t_atom_long serial);
/* Marks the patcher changed by something its undo history does not hold (dependencies, an
   embedded snapshot): it reads dirty until the next save, whatever is undone. */
void markChanged(t_jpatcher *x);

} // namespace zov::patcher

#endif
