/* What the preset box's files share: the private part of the record (the box's lock, the slot
   index, the running recall), slot access, the record walk and the steps of loading. */
#ifndef ZOV_OBJECTS_PRESETINTERNAL_H
#define ZOV_OBJECTS_PRESETINTERNAL_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "objects/preset.h"

/* A recall in progress. The box may be freed by a message the recall sends: then `gone` is
   set and the slot list (and every array replaced meanwhile) waits here until the walk ends. */
struct PresetWalk {
    bool gone = false;
    t_linklist *orphanedSlots = nullptr;
    std::vector<t_atomarray *> retired;
};

struct preset_private {
    /* Guards the slots, their arrays and the flags; recall holds it across its walk. Shared
       so that a walk can let it go after a message freed the box. */
    std::shared_ptr<std::recursive_mutex> lock = std::make_shared<std::recursive_mutex>();
    std::vector<t_preobj *> slots; /* the slot list as an index: slot n is slots[n - 1] */
    PresetWalk *walk = nullptr;    /* the running recall, or null */
    long redraws = 0;
    t_object *storageBox = nullptr; /* the storage's box while linked */
    t_atom_long serial = 0;        /* names the box to its deferred steps */
};

namespace zov::objects::preset {

/* Slot numbers from documents, files, old data and the storage above this are refused. */
constexpr t_atom_long kMostSlots = 65536;
/* "store" and "clear" reach slots up to this. */
constexpr t_atom_long kMostStored = 2048;

struct Names {
    t_symbol *preset, *preobj, *vpreset, *bufferName, *invalid, *number, *data, *preset_data, *pattrstorage,
        *realclass, *clear, *store, *intSym, *set, *deleteSym, *read, *write, *usedslotlist, *slotname_get,
        *slot_modified, *poundX, *poundB, *poundP, *newobj, *box, *empty, *semicolon, *attr_modified, *binbuf;
};
const Names &names();

t_class *preobjClass();
t_preobj *newSlot();

/* Slot n (from 1), or null. */
t_preobj *slotAt(const t_jpreset *x, t_atom_long n);
/* Grows the list to n slots (n at most kMostSlots); slot n, or null. */
t_preobj *growTo(t_jpreset *x, t_atom_long n);
/* Rebuilds the index after the list was replaced. */
void indexSlots(t_jpreset *x);

/* Replaces a slot's atoms; while a recall walks, the old array is kept until it ends. */
void replaceAtoms(t_jpreset *x, t_preobj *slot, long ac, t_atom *av);

/* The record at i of ac atoms is walkable: 4 <= L and it ends within the atoms. Its length. */
t_atom_long recordLength(const t_atom *av, t_atom_long ac, t_atom_long i);

void redraw(t_jpreset *x);
/* The loadbang step, when something is pending. */
void finishLoading(t_jpreset *x);
void resolveIds(t_jpreset *x);
void convertLegacy(t_jpreset *x);
/* Loads "preset_data" entries (dictionaries with "number" and "data"). */
void loadSlotData(t_jpreset *x, long argc, t_atom *argv);
/* Fills a dictionary as "jsave" does. */
void saveSlots(t_jpreset *x, t_dictionary *d);

/* The box with that serial, or null once it is freed. Takes the registry's lock. */
t_jpreset *presetForSerial(t_atom_long serial);

/* The storage link. */
void deferStorageLink(t_jpreset *x, long argc, t_atom *argv);
void dropLink(t_jpreset *x);
void storageNotify(t_jpreset *x, t_symbol *msg, void *sender);

/* Files. */
void presetRead(t_jpreset *x, t_symbol *s, long argc, t_atom *argv);
void presetWrite(t_jpreset *x, t_symbol *s, long argc, t_atom *argv);

/* Messages the mouse uses. */
/* False when a recalled message freed the box. */
bool recall(t_jpreset *x, t_atom_long n);
void store(t_jpreset *x, t_atom_long n);
void clear(t_jpreset *x, t_atom_long n);

/* Takes over the slot list of a "vpreset" bound to "#X"; null when there is none. */
t_linklist *takeLegacySlots();

} // namespace zov::objects::preset

#endif
