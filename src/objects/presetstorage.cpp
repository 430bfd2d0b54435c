/* The preset box's link to a storage object (class "pattrstorage", an outside class): the
   attribute's change runs on the main thread's low-priority queue, finds the storage's box by
   name in the preset's patcher, attaches to it and marks the slots its "usedslotlist" names.
   The deferred step finds its box by serial, so a box freed before it runs is skipped. The
   box attached to is remembered, so that the link lets go of that same box even after it was
   renamed, and a storage box that is freed drops the link. */

#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/liveobjects.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "objects/presetinternal.h"
#include "patcher/patchernames.h"
#include "time/deferred.h"

namespace zov::objects::preset {

namespace {

/* Marks the slots the storage's "usedslotlist" names. The storage is asked without the box's
   lock, like every other call out of the box. */
void markUsedSlots(t_jpreset *x, t_object *storage)
{
    long count = 0;
    t_atom *atoms = nullptr;
    auto failed = reinterpret_cast<t_ptr_int>(object_method(storage, names().usedslotlist, &count, &atoms));
    if (!failed && atoms) {
        for (long i = 0; i < count; ++i)
            if (const t_atom_long n = atom_getlong(atoms + i); n > kMostSlots)
                object_error(&x->p_box.b_ob, "preset: slot %ld out of range", static_cast<long>(n));
        BoxLock hold(x);
        for (long i = 0; i < count; ++i) {
            const t_atom_long n = atom_getlong(atoms + i);
            if (t_preobj *slot = n > 0 && n <= kMostSlots ? growTo(x, n) : nullptr)
                slot->stored = 1;
        }
    }
    if (atoms)
        sysmem_freeptr(atoms);
    BoxLock hold(x);
    redraw(x);
}

/* Attaches to the storage's box before the link is recorded, both outside the box's lock
   (attaching enters the global region, where the storage's notifications come from). A
   notification in between finds no link yet and is ignored. */
void makeLink(t_jpreset *x, t_symbol *name)
{
    auto *patcher = reinterpret_cast<t_jpatcher *>(x->p_box.b_patcher);
    t_object *box = patcher ? jpatcher_resolvebox(patcher, name, nullptr) : nullptr;
    if (!box)
        return;
    object_attach_byptr_register(x, box, names().box);
    t_object *storage = jbox_get_object(box);
    {
        BoxLock hold(x);
        x->p_private->storageBox = box;
        x->p_storagename = name;
        x->p_storage = storage;
    }
    if (storage)
        markUsedSlots(x, storage);
}

/* Forgets the link (under the box's lock); the local slots are cleared as "clearall" does. */
void forgetLink(t_jpreset *x)
{
    x->p_storagename = names().empty;
    x->p_storage = nullptr;
    x->p_private->storageBox = nullptr;
    clear(x, -1);
}

void linkDeferred(void *, t_symbol *, short argc, t_atom *argv)
{
    t_jpreset *x = argc >= 1 ? presetForSerial(atom_getlong(argv)) : nullptr;
    if (!x)
        return;
    t_symbol *name = argc >= 2 && argv[1].a_type == ATOM_SYMBOL && argv[1].a_w.w_sym ? argv[1].a_w.w_sym : names().empty;
    t_object *patcher = nullptr;
    if (name == names().empty) {
        dropLink(x);
    } else if (object_obex_lookup(x, names().poundP, &patcher) == ZOV_ERR_NONE && patcher) {
        dropLink(x);
        makeLink(x, name);
    }
    object_notify(x, names().attr_modified, object_attr_get(&x->p_box.b_ob, names().pattrstorage));
}

} // namespace

void deferStorageLink(t_jpreset *x, long argc, t_atom *argv)
{
    t_atom args[2] = {zov::longAtom(x->p_private->serial), zov::symbolAtom(names().empty)};
    short count = 1;
    if (argc >= 1 && argv) {
        args[1] = argv[0];
        count = 2;
    }
    defer_low(nullptr, asMethod(&linkDeferred), nullptr, count, args);
}

/* The link is forgotten first and the box detached after: a notification in between finds no
   link and is ignored. */
void dropLink(t_jpreset *x)
{
    t_object *box = nullptr;
    {
        BoxLock hold(x);
        if (!x->p_storagename || x->p_storagename == names().empty)
            return;
        box = x->p_private->storageBox;
        forgetLink(x);
    }
    if (box && live_object_contains(box))
        object_detach_byptr(x, box);
}

/* Arrives inside the global region: only the box's own state is touched under its lock. */
void storageNotify(t_jpreset *x, t_symbol *msg, void *sender)
{
    t_object *box = nullptr;
    t_object *storage = nullptr;
    t_symbol *name = nullptr;
    {
        BoxLock hold(x);
        box = x->p_private->storageBox;
        if (!box || sender != box)
            return;
        if (msg == gensym("free")) {
            forgetLink(x);
            return;
        }
        storage = x->p_storage;
        name = x->p_storagename;
    }
    if (msg == names().slot_modified && storage && jbox_get_object(box) == storage) {
        dropLink(x);
        makeLink(x, name);
    }
}

} // namespace zov::objects::preset
