/* What the preset box's files share: the private part of the record (the box's lock, the slot
   index, the calls out in progress), slot access, the record walk and the steps of loading. */
#ifndef ZOV_OBJECTS_PRESETINTERNAL_H
#define ZOV_OBJECTS_PRESETINTERNAL_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "objects/preset.h"

/* The box's lock is a leaf: whatever runs under it calls nothing outside the box, because the
   box is freed inside the construction lock and the global region, and storage notifications
   arrive inside the global region. So a recall's sends, a collection and every message to the
   storage run with the lock released, each in a frame listed on the box meanwhile: freeing
   the box marks every listed frame gone, and the caller, taking the lock back, leaves the
   box alone. A recall sends a copy of its slot's records rather than the slot's own array
   under a count that free and store wait on: such a wait would be the lock again, held
   across the sends. */
struct PresetCall {
    std::thread::id thread = std::this_thread::get_id();
    bool recalling = false; /* a recall: store and clear from its thread are ignored meanwhile */
    /* Set by the box's free; atomic because a recall reads it between its sends unlocked. */
    std::atomic<bool> gone{false};
    PresetCall *next = nullptr;
};

struct preset_private {
    /* Guards the slots, their arrays, the calls out and the spare copy. Shared so that a
       caller can take it back after a message freed the box. */
    std::shared_ptr<std::recursive_mutex> lock = std::make_shared<std::recursive_mutex>();
    std::vector<t_preobj *> slots; /* the slot list as an index: slot n is slots[n - 1] */
    PresetCall *calls = nullptr;   /* the calls out in progress, newest first */
    /* The records a recall sends are copied here under the lock; kept between recalls so that
       a recall does not allocate. */
    std::vector<t_atom> spare;
    long redraws = 0;
    t_object *storageBox = nullptr; /* the storage's box while linked */
    t_atom_long serial = 0;        /* names the box to its deferred steps */
};

namespace zov::objects::preset {

/* The box's lock, held from construction; keeps the lock alive after the box is freed. */
class BoxLock {
public:
    explicit BoxLock(t_jpreset *x) : lock_(x->p_private->lock), hold_(*lock_) {}
    void lock() { hold_.lock(); }
    void unlock() { hold_.unlock(); }

private:
    std::shared_ptr<std::recursive_mutex> lock_;
    std::unique_lock<std::recursive_mutex> hold_;
};

/* Runs call(frame) with the lock released (the caller holds it once, through hold) and takes
   it back. False when the box was freed meanwhile: x must not be touched again. */
template <typename Call>
bool callOut(t_jpreset *x, BoxLock &hold, bool recalling, Call call)
{
    PresetCall frame;
    frame.recalling = recalling;
    frame.next = x->p_private->calls;
    x->p_private->calls = &frame;
    x->p_recalling = recalling || x->p_recalling;
    hold.unlock();
    call(static_cast<const PresetCall &>(frame));
    hold.lock();
    if (frame.gone.load(std::memory_order_relaxed))
        return false;
    bool anyRecall = false;
    for (PresetCall **link = &x->p_private->calls; *link;) {
        if (*link == &frame)
            *link = frame.next;
        else {
            anyRecall = anyRecall || (*link)->recalling;
            link = &(*link)->next;
        }
    }
    x->p_recalling = anyRecall;
    return true;
}

/* A recall runs on this thread (under the lock). */
bool recallingHere(const t_jpreset *x);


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

/* Replaces a slot's atoms (under the lock). */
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

/* The storage link. dropLink is called without the box's lock. */
void deferStorageLink(t_jpreset *x, long argc, t_atom *argv);
void dropLink(t_jpreset *x);
void storageNotify(t_jpreset *x, t_symbol *msg, void *sender);

/* Files. */
void presetRead(t_jpreset *x, t_symbol *s, long argc, t_atom *argv);
void presetWrite(t_jpreset *x, t_symbol *s, long argc, t_atom *argv);

/* Messages the mouse uses; each is called without the box's lock, and answers false when
   the box was freed meanwhile. With storedOnly, recall also answers false for an empty slot
   and recalls nothing. */
bool recall(t_jpreset *x, t_atom_long n, bool storedOnly);
bool store(t_jpreset *x, t_atom_long n);
bool clear(t_jpreset *x, t_atom_long n);

/* Takes over the slot list of a "vpreset" bound to "#X"; null when there is none. */
t_linklist *takeLegacySlots();

} // namespace zov::objects::preset

#endif
