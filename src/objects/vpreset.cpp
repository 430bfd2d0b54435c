/* Slots ("preobj") and the slot data of old documents: the carrier "vpreset" that the object
   maker's "#N vpreset" makes and that "#X append" lines fill, the preset box's takeover of its
   slot list, and the conversion of the old records into the box's records.

   An old record is [box position, three unused atoms, selector, arguments...] ended by the
   symbol ";". It becomes [L, box, the box's class, selector, arguments...] with L its old
   length less one. Old records with fewer than five atoms carry no selector and are dropped;
   every write is checked against the output's size. */

#include <vector>

#include "kernel/classicseams.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "objects/presetinternal.h"
#include "patcher/oldtext.h"
#include "patcher/patcherboxes.h"

using zov::asMethod;
using namespace zov::objects::preset;

namespace {

t_class *g_preobj = nullptr;
t_class *g_vpreset = nullptr;

void preobjFree(t_preobj *x)
{
    if (x->atoms)
        object_free(x->atoms);
    x->atoms = nullptr;
}

/* Slot n of a carrier's list, grown to it. */
t_preobj *carrierSlot(t_vpreset *x, t_atom_long n)
{
    while (linklist_getsize(x->slots) < n) {
        t_preobj *slot = newSlot();
        if (!slot)
            return nullptr;
        linklist_append(x->slots, slot);
    }
    return static_cast<t_preobj *>(linklist_getindex(x->slots, n - 1));
}

bool isSemicolonSymbol(const t_atom &a) { return a.a_type == ATOM_SYMBOL && a.a_w.w_sym == names().semicolon; }

/* The converted records of one slot's old atoms; empty when nothing converts. */
std::vector<t_atom> convertedRecords(t_jpatcher *patcher, const t_atom *av, long ac)
{
    std::vector<t_atom> out(static_cast<size_t>(ac));
    size_t written = 0;
    long start = 0;
    for (long i = 0; i < ac; ++i) {
        if (!isSemicolonSymbol(av[i]))
            continue;
        const long oldLength = i - start;
        const long recordStart = start;
        start = i + 1;
        if (oldLength < 5)
            continue;
        const t_atom_long length = oldLength - 1;
        if (written + static_cast<size_t>(length) > out.size())
            break;
        t_object *box = jpatcher_getnthobject(patcher, atom_getlong(av + recordStart));
        out[written++] = zov::longAtom(length);
        out[written++] = zov::objectAtom(box);
        out[written++] = zov::symbolAtom(box ? object_classname(box) : names().invalid);
        for (long k = recordStart + 4; k < i; ++k)
            out[written++] = av[k];
    }
    out.resize(written);
    return out;
}

} // namespace

namespace zov::objects::preset {

t_class *preobjClass() { return g_preobj; }

t_preobj *newSlot()
{
    auto *x = static_cast<t_preobj *>(object_alloc(g_preobj));
    if (!x)
        return nullptr;
    x->stored = 0;
    x->legacy = 0;
    t_atom zero = zov::longAtom(0);
    x->atoms = atomarray_new(1, &zero);
    return x;
}

t_linklist *takeLegacySlots()
{
    t_object *bound = zov::symbol_bound_object(names().poundX);
    if (!bound || object_classname(bound) != names().vpreset)
        return nullptr;
    auto *carrier = reinterpret_cast<t_vpreset *>(bound);
    t_linklist *slots = carrier->slots;
    carrier->slots = nullptr;
    zov::patcher::noteObjectTakenOver(&carrier->ob);
    object_free(carrier);
    names().poundX->s_thing = nullptr;
    return slots;
}

void convertLegacy(t_jpreset *x)
{
    auto *patcher = reinterpret_cast<t_jpatcher *>(x->p_box.b_patcher);
    for (t_preobj *slot : x->p_private->slots) {
        long ac = 0;
        t_atom *av = nullptr;
        if (!slot->stored || atomarray_getatoms(slot->atoms, &ac, &av) != ZOV_ERR_NONE || ac < 1)
            continue;
        std::vector<t_atom> records = convertedRecords(patcher, av, ac);
        if (!records.empty())
            replaceAtoms(x, slot, static_cast<long>(records.size()), records.data());
    }
}

} // namespace zov::objects::preset

extern "C" {

void preobj_initclass(void)
{
    if (!g_preobj)
        g_preobj = class_new("preobj", nullptr, asMethod(&preobjFree), sizeof(t_preobj), nullptr, 0);
}

void vpreset_initclass(void)
{
    if (g_vpreset)
        return;
    t_class *c = class_new("vpreset", asMethod(&vpreset_new), asMethod(&vpreset_free), sizeof(t_vpreset), nullptr,
                           ATOM_LONG, 0);
    if (!c)
        return;
    class_addmethod(c, asMethod(&vpreset_append), "append", ATOM_VARLIST, 0);
    g_vpreset = c;
}

void *vpreset_new(t_atom_long)
{
    if (!g_vpreset)
        return nullptr;
    auto *x = static_cast<t_vpreset *>(object_alloc(g_vpreset));
    if (!x)
        return nullptr;
    x->slots = linklist_new();
    names().poundX->s_thing = &x->ob;
    return x;
}

/* A carrier no preset box took over still owns its slots. */
void vpreset_free(t_vpreset *x)
{
    if (names().poundX->s_thing == &x->ob)
        names().poundX->s_thing = nullptr;
    if (x->slots)
        object_free(x->slots);
    x->slots = nullptr;
}

void vpreset_append(t_vpreset *x, t_symbol *, long argc, t_atom *argv)
{
    if (!x->slots || argc < 2 || !argv)
        return;
    const t_atom_long n = atom_getlong(argv);
    if (n < 1)
        return;
    if (n > kMostSlots) {
        object_error(&x->ob, "preset: slot %ld out of range", static_cast<long>(n));
        return;
    }
    t_preobj *slot = carrierSlot(x, n);
    if (!slot)
        return;
    slot->stored = 1;
    slot->legacy = static_cast<char>(atom_getlong(argv + 1));
    if (atomarray_getsize(slot->atoms) < 2)
        atomarray_setatoms(slot->atoms, argc - 2, argv + 2);
    else
        atomarray_appendatoms(slot->atoms, argc - 2, argv + 2);
}

} // extern "C"
