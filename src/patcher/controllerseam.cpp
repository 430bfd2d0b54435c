/* The exported controller calls the patcher makes, dispatched to the editing layer's
   controller, or to the stand-in until that layer starts. */
#include "patcher/controllerseam.h"

#include "kernel/seamdefaults.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "patcher/standins.h"

namespace zov::patcher {

namespace {

ControllerSeams &current()
{
    static ControllerSeams seams = standInControllerSeams();
    return seams;
}

} // namespace

void setControllerSeams(const ControllerSeams &seams)
{
    const ControllerSeams d = standInControllerSeams();
    ControllerSeams s = seams;
    zov::keepDefaultWhenNull(s.make, d.make);
    zov::keepDefaultWhenNull(s.topSerial, d.topSerial);
    zov::keepDefaultWhenNull(s.beginLocalized, d.beginLocalized);
    zov::keepDefaultWhenNull(s.end, d.end);
    zov::keepDefaultWhenNull(s.inside, d.inside);
    zov::keepDefaultWhenNull(s.restoreUndo, d.restoreUndo);
    zov::keepDefaultWhenNull(s.setDefaults, d.setDefaults);
    zov::keepDefaultWhenNull(s.undoToPosition, d.undoToPosition);
    zov::keepDefaultWhenNull(s.saveAttr, d.saveAttr);
    zov::keepDefaultWhenNull(s.pasteFromDictionary, d.pasteFromDictionary);
    current() = s;
}

const ControllerSeams &controllerSeams() { return current(); }

t_atom_long savedSerial(const t_jpatcher *x) { return x ? x->savedserial : 0; }

void setSavedSerial(t_jpatcher *x, t_atom_long serial)
{
    if (x)
        x->savedserial = serial;
}

void markChanged(t_jpatcher *x)
{
    if (!x)
        return;
    // The dirty state is worked out again only after the serial is replaced; in the other order it
    // would still reflect the old one.
    x->savedserial = -1; // no command has this serial
    jpatcher_updatedirty(x);
}

} // namespace zov::patcher

using zov::patcher::controllerSeams;

extern "C" {

t_object *jpatchercontroller_new(t_object *patcher) { return controllerSeams().make(patcher); }

t_atom_long jpatchercontroller_topserialnumber(t_object *c) { return c ? controllerSeams().topSerial(c) : 0; }

long jpatchercontroller_begintransaction_localized(t_object *c, t_symbol *key)
{
    // -1 reports failure here, while the two queries, for the top serial and for an open
    // transaction, answer 0 without a controller.
    return c ? controllerSeams().beginLocalized(c, key) : -1;
}

long jpatchercontroller_endtransaction(t_object *c) { return c ? controllerSeams().end(c) : -1; }

long jpatchercontroller_insidetransaction(t_object *c) { return c ? controllerSeams().inside(c) : 0; }

void jpatchercontroller_restoreundofromdictionary(t_object *c, t_dictionary *d)
{
    if (c)
        controllerSeams().restoreUndo(c, d);
}

long jpatchercontroller_setdefaults(t_object *c, long count, t_atom *boxes)
{
    return c ? controllerSeams().setDefaults(c, count, boxes) : -1;
}

long jpatchercontroller_saveattr(t_object *c, long which, long count, t_atom *objects, t_symbol *attr)
{
    return c ? controllerSeams().saveAttr(c, which, count, objects, attr) : -1;
}

void jpatchercontroller_undo_or_redo_to_position_at(t_object *c, double position)
{
    if (c)
        controllerSeams().undoToPosition(c, position);
}

} // extern "C"
