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

using Guard = std::lock_guard<std::recursive_mutex>;

void markUsedSlots(t_jpreset *x)
{
    long count = 0;
    t_atom *atoms = nullptr;
    auto failed = reinterpret_cast<t_ptr_int>(object_method(x->p_storage, names().usedslotlist, &count, &atoms));
    if (!failed && atoms) {
        for (long i = 0; i < count; ++i) {
            const t_atom_long n = atom_getlong(atoms + i);
            if (n > kMostSlots)
                object_error(&x->p_box.b_ob, "preset: slot %ld out of range", static_cast<long>(n));
            else if (t_preobj *slot = n > 0 ? growTo(x, n) : nullptr)
                slot->stored = 1;
        }
    }
    if (atoms)
        sysmem_freeptr(atoms);
    redraw(x);
}

void makeLink(t_jpreset *x, t_symbol *name)
{
    auto *patcher = reinterpret_cast<t_jpatcher *>(x->p_box.b_patcher);
    t_object *box = patcher ? jpatcher_resolvebox(patcher, name, nullptr) : nullptr;
    if (!box)
        return;
    object_attach_byptr_register(x, box, names().box);
    x->p_private->storageBox = box;
    x->p_storagename = name;
    x->p_storage = jbox_get_object(box);
    if (x->p_storage)
        markUsedSlots(x);
}

/* Forgets the link; the local slots are cleared as "clearall" does. */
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
    {
        Guard hold(*x->p_private->lock);
        t_object *patcher = nullptr;
        if (name != names().empty) {
            if (object_obex_lookup(x, names().poundP, &patcher) == ZOV_ERR_NONE && patcher) {
                dropLink(x);
                makeLink(x, name);
            }
        } else {
            dropLink(x);
        }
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

void dropLink(t_jpreset *x)
{
    Guard hold(*x->p_private->lock);
    if (!x->p_storagename || x->p_storagename == names().empty)
        return;
    if (t_object *box = x->p_private->storageBox; box && live_object_contains(box))
        object_detach_byptr(x, box);
    forgetLink(x);
}

void storageNotify(t_jpreset *x, t_symbol *msg, void *sender)
{
    Guard hold(*x->p_private->lock);
    t_object *box = x->p_private->storageBox;
    if (!box || sender != box)
        return;
    if (msg == gensym("free")) {
        forgetLink(x);
    } else if (msg == names().slot_modified && x->p_storage && jbox_get_object(box) == x->p_storage) {
        t_symbol *name = x->p_storagename;
        dropLink(x);
        makeLink(x, name);
    }
}

} // namespace zov::objects::preset
