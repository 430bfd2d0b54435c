/* Saving and loading the preset box's slots: "jsave" into the box dictionary, the
   "preset_data" entries a document or file gives back, the box ids of saved targets resolved
   to objects once per load, and preset files (JSON dictionaries holding "preset_data").

   Slot data from documents and files are outside input: object atoms in them become
   "<invalid>" (a document names no object), a target that is not a symbol becomes
   "<invalid>", slot numbers above 65,536 are refused, and a record that is too short or runs
   past the end of its slot ends the walk of that slot. */

#include <cstring>
#include <vector>

#include "box/boxaccessors.h"
#include "data/dictionary.h"
#include "data/stringobject.h"
#include "files/dictionaryfiles.h"
#include "files/filedialogs.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "files/typelist.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "objects/presetinternal.h"
#include "patcher/patcherboxes.h"
#include "time/deferred.h"

using zov::asMethod;
using zov::longAtom;
using zov::objectAtom;
using zov::symbolAtom;

namespace zov::objects::preset {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr uint32_t fourcc(const char *t)
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

/* The saved form of a target: its box id, the id of the box holding it, or "<invalid>". */
t_symbol *savedTarget(const t_atom &a)
{
    if (a.a_type == ATOM_SYMBOL && a.a_w.w_sym)
        return a.a_w.w_sym; /* still an id: loaded and not resolved */
    t_object *target = a.a_type == ATOM_OBJECT ? a.a_w.w_obj : nullptr;
    if (!target || !live_object_contains(target) || target->o_magic != OBJECT_VALIDITY)
        return names().invalid;
    t_symbol *id = jbox_get_id(target);
    if (!id || id == names().empty) {
        t_object *box = nullptr;
        if (object_obex_lookup(target, names().poundB, &box) == ZOV_ERR_NONE && box && live_object_contains(box))
            id = jbox_get_id(box);
    }
    return id && id != names().empty ? id : names().invalid;
}

/* A slot's atoms in saved form: the walkable records, targets as ids, no object atoms. */
std::vector<t_atom> savedRecords(t_atom *av, long ac)
{
    std::vector<t_atom> out(av, av + ac);
    long i = 0;
    while (i < ac) {
        const t_atom_long length = recordLength(av, ac, i);
        if (!length) {
            cpost("overwrite detected");
            break;
        }
        out[static_cast<size_t>(i + 1)] = symbolAtom(savedTarget(av[i + 1]));
        for (long k = i + 2; k < i + length; ++k)
            if (out[static_cast<size_t>(k)].a_type == ATOM_OBJECT)
                out[static_cast<size_t>(k)] = symbolAtom(names().invalid);
        i += static_cast<long>(length);
    }
    out.resize(static_cast<size_t>(i));
    return out;
}

/* Loaded atoms as records may hold them: texts as symbols, no objects, symbol targets. */
std::vector<t_atom> loadedRecords(const t_atom *av, long ac)
{
    std::vector<t_atom> out(av, av + ac);
    for (t_atom &a : out) {
        if (a.a_type != ATOM_OBJECT)
            continue;
        t_string *text = zov::data::stringInAtom(&a);
        a = symbolAtom(text ? gensym(text->s_text ? text->s_text : "") : names().invalid);
    }
    for (long i = 0; i < ac;) {
        const t_atom_long length = recordLength(out.data(), ac, i);
        if (!length)
            break;
        if (out[static_cast<size_t>(i + 1)].a_type != ATOM_SYMBOL)
            out[static_cast<size_t>(i + 1)] = symbolAtom(names().invalid);
        i += static_cast<long>(length);
    }
    return out;
}

/* The slot number of an entry; 0 for anything that names no slot. */
t_atom_long entryNumber(t_object *entry)
{
    t_atom a;
    if (dictionary_getatom(reinterpret_cast<t_dictionary *>(entry), names().number, &a) != ZOV_ERR_NONE ||
        a.a_type != ATOM_LONG)
        return 0;
    return a.a_w.w_long;
}

bool isDictionary(const t_atom &a)
{
    return a.a_type == ATOM_OBJECT && live_object_contains(a.a_w.w_obj) &&
           object_classname(a.a_w.w_obj) == gensym("dictionary");
}

/* The slot number and file name of "read" and "write". */
void fileArguments(long argc, t_atom *argv, t_atom_long *slot, t_symbol **name)
{
    *slot = 0;
    *name = nullptr;
    if (argc < 1 || !argv)
        return;
    if (argv[0].a_type == ATOM_LONG) {
        *slot = argv[0].a_w.w_long;
        if (argc > 1 && argv[1].a_type == ATOM_SYMBOL)
            *name = argv[1].a_w.w_sym;
    } else if (argv[0].a_type == ATOM_SYMBOL) {
        *name = argv[0].a_w.w_sym;
    }
}

void writeDeferred(void *, t_symbol *s, short argc, t_atom *argv)
{
    t_jpreset *x = argc >= 2 ? presetForSerial(atom_getlong(argv)) : nullptr;
    if (!x)
        return;
    char filename[MAX_PATH_CHARS] = "untitled.zovpresets";
    short path = 0;
    if (s) {
        snprintf(filename, sizeof filename, "%s", s->s_name);
    } else {
        uint32_t type = fourcc("JSON"), types[1] = {fourcc("JSON")};
        if (saveasdialog_extended(filename, &path, &type, types, 1) != 0)
            return;
    }
    t_dictionary *d = dictionary_new();
    if (!d)
        return;
    x->p_writeslot = atom_getlong(argv + 1);
    saveSlots(x, d);
    x->p_writeslot = 0;
    dictionary_write(d, filename, path);
    object_free(d);
}

void readDeferred(void *, t_symbol *s, short argc, t_atom *argv)
{
    t_jpreset *x = argc >= 1 ? presetForSerial(atom_getlong(argv)) : nullptr;
    if (!x)
        return;
    uint32_t types[TYPELIST_MAX] = {0};
    short count = 0;
    if (x->p_readtype && x->p_readtype != names().empty) {
        /* A shorter name is padded with zero bytes. */
        char code[5] = {0, 0, 0, 0, 0};
        std::strncpy(code, x->p_readtype->s_name, 4);
        types[0] = fourcc(code);
        count = 1;
    } else {
        typelist_make(types, TYPELIST_PATCHERS, &count);
    }
    char filename[MAX_PATH_CHARS] = "";
    short path = 0;
    uint32_t type = 0;
    if (s) {
        snprintf(filename, sizeof filename, "%s", s->s_name);
        if (locatefile_extended(filename, &path, &type, types, count) != 0) {
            object_error(&x->p_box.b_ob, "preset: file %s not found", s->s_name);
            return;
        }
    } else if (open_dialog(filename, &path, &type, types, count) != 0) {
        return;
    }
    if (type != fourcc("JSON")) {
        object_error(&x->p_box.b_ob, "importing old preset files not implemented");
        return;
    }
    t_dictionary *d = nullptr;
    if (dictionary_read(filename, path, &d) != ZOV_ERR_NONE || !d)
        return;
    long ac = 0;
    t_atom *av = nullptr;
    if (dictionary_hasentry(d, names().preset_data) &&
        dictionary_getatoms(d, names().preset_data, &ac, &av) == ZOV_ERR_NONE) {
        loadSlotData(x, ac, av);
        finishLoading(x);
    }
    object_free(d);
}

} // namespace

void saveSlots(t_jpreset *x, t_dictionary *d)
{
    if (!d)
        return;
    Guard hold(*x->p_private->lock);
    if (x->p_legacypending || x->p_idspending)
        finishLoading(x);
    if (x->p_storagename && x->p_storagename != names().empty) {
        dictionary_appendsym(d, names().pattrstorage, x->p_storagename);
        return;
    }
    bool anyStored = false;
    std::vector<t_atom> entries;
    const auto &slots = x->p_private->slots;
    for (size_t i = 0; i < slots.size(); ++i) {
        const t_atom_long n = static_cast<t_atom_long>(i) + 1;
        t_preobj *slot = slots[i];
        if (!slot->atoms || !slot->stored)
            continue;
        anyStored = true;
        if (x->p_writeslot != 0 && x->p_writeslot != n)
            continue;
        long ac = 0;
        t_atom *av = nullptr;
        atomarray_getatoms(slot->atoms, &ac, &av);
        std::vector<t_atom> records = savedRecords(av, ac);
        if (records.empty())
            continue;
        t_dictionary *entry = dictionary_new();
        dictionary_appendlong(entry, names().number, n);
        dictionary_appendatoms(entry, names().data, static_cast<long>(records.size()), records.data());
        entries.push_back(objectAtom(entry));
    }
    if (!anyStored)
        return;
    t_atomarray *array = atomarray_new(static_cast<long>(entries.size()), entries.data());
    atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
    dictionary_appendatomarray(d, names().preset_data, &array->ob);
}

void loadSlotData(t_jpreset *x, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return;
    Guard hold(*x->p_private->lock);
    for (long i = 0; i < argc; ++i) {
        if (!isDictionary(argv[i]))
            continue;
        t_object *entry = argv[i].a_w.w_obj;
        const t_atom_long n = entryNumber(entry);
        long ac = 0;
        t_atom *av = nullptr;
        if (n < 1 || dictionary_getatoms(reinterpret_cast<t_dictionary *>(entry), names().data, &ac, &av) != ZOV_ERR_NONE ||
            ac < 1)
            continue;
        if (n > kMostSlots) {
            object_error(&x->p_box.b_ob, "preset: slot %ld out of range", static_cast<long>(n));
            continue;
        }
        t_preobj *slot = growTo(x, n);
        if (!slot)
            continue;
        std::vector<t_atom> records = loadedRecords(av, ac);
        replaceAtoms(x, slot, static_cast<long>(records.size()), records.data());
        slot->stored = 1;
        x->p_idspending = 1;
    }
    redraw(x);
}

void resolveIds(t_jpreset *x)
{
    auto *patcher = reinterpret_cast<t_jpatcher *>(x->p_box.b_patcher);
    for (t_preobj *slot : x->p_private->slots) {
        long ac = 0;
        t_atom *av = nullptr;
        if (!slot->stored || !slot->atoms || atomarray_getatoms(slot->atoms, &ac, &av) != ZOV_ERR_NONE)
            continue;
        for (long i = 0; i < ac;) {
            const t_atom_long length = recordLength(av, ac, i);
            if (!length)
                break;
            t_atom &target = av[i + 1];
            if (target.a_type == ATOM_SYMBOL) {
                t_object *box = nullptr;
                if (target.a_w.w_sym != names().invalid && patcher)
                    box = jpatcher_getboxfromid(patcher, target.a_w.w_sym);
                if (box && object_classname(box) == names().newobj)
                    box = jbox_get_object(box);
                target = objectAtom(box);
            }
            i += static_cast<long>(length);
        }
    }
}

namespace {

/* "read" and "write": handed to the storage when one is attached, else run deferred with
   the box's serial, the slot number and the file name (none: a dialog). */
void fileStep(t_jpreset *x, t_symbol *selector, long argc, t_atom *argv, void (*step)(void *, t_symbol *, short, t_atom *))
{
    if (x->p_storage) {
        object_method_typed(x->p_storage, selector, argc, argv, nullptr);
        return;
    }
    t_atom_long slot = 0;
    t_symbol *name = nullptr;
    fileArguments(argc, argv, &slot, &name);
    t_atom args[2] = {longAtom(x->p_private->serial), longAtom(slot)};
    defer(nullptr, asMethod(step), name, 2, args);
}

} // namespace

void presetWrite(t_jpreset *x, t_symbol *, long argc, t_atom *argv) { fileStep(x, names().write, argc, argv, &writeDeferred); }

void presetRead(t_jpreset *x, t_symbol *, long argc, t_atom *argv) { fileStep(x, names().read, argc, argv, &readDeferred); }

} // namespace zov::objects::preset
