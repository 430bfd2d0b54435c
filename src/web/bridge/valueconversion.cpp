/* The atom and dictionary converters (valueconversion.h). */
#include "web/bridge/valueconversion.h"

#include <cstdint>

#include "web/channel/valuecodec.h"
#include "zov/atomaccessors.h"
#include "zov/atomarray.h"
#include "zov/classes.h"
#include "zov/dictionary.h"
#include "zov/memory.h"
#include "zov/stringobject.h"
#include "zov/symbols.h"

namespace {

// Converts in two directions by mutual recursion, which is why these functions are declared ahead.
// Outward, webSlotFromAtom turns one atom into a slot and calls webFillList or webFillDictionary
// for nested containers; inward, webAtomFromSlot does the reverse through webReadSlots and
// webFillZovDictionary. Each nested container is entered with depth + 1 and refused once that
// reaches kMaxValueDepth. The public functions at the end check their arguments and start the
// recursion at depth 0.
void webFillList(long count, t_atom *atoms, CefListValue &list, int offset, int depth);
void webFillDictionary(t_dictionary *source, CefDictionaryValue &destination, int depth);
void webAtomFromSlot(const CefValueSlot &slot, t_atom *atom, int depth);

/* Rule A: one atom into a slot; false for an atom with no engine value (the slot is left). */
bool webSlotFromAtom(const t_atom &atom, CefValueSlot &slot, int depth)
{
    switch (atom.a_type) {
    // Going through uint32_t keeps the low 32 bits: 4294967297 arrives as 1, and 2147483648 as
    // -2147483648.
    case ATOM_LONG: slot.value = static_cast<int32_t>(static_cast<uint32_t>(atom.a_w.w_long)); return true;
    case ATOM_FLOAT: slot.value = static_cast<double>(atom.a_w.w_float); return true;
    case ATOM_SYMBOL:
        slot.value = std::string(atom.a_w.w_sym ? atom.a_w.w_sym->s_name : "");
        return true;
    case ATOM_OBJECT: break;
    default: return false;
    }
    t_object *object = atom.a_w.w_obj;
    if (!object)
        return false;
    t_symbol *cls = object_classname(object);
    // A string object is a leaf, so it is handled before the depth check and still converts at the
    // deepest level.
    if (cls == gensym("string")) {
        const char *text = static_cast<const char *>(object_method(object, gensym("getptr")));
        slot.value = std::string(text ? text : "");
        return true;
    }
    if (depth + 1 >= zov::web::kMaxValueDepth)
        return false;
    if (cls == gensym("atomarray")) {
        long count = 0;
        t_atom *inner = nullptr;
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(object), &count, &inner);
        auto list = CefListValue::Create();
        webFillList(count, inner, *list, 0, depth + 1);
        slot.value = std::move(list);
        return true;
    }
    if (cls == gensym("dictionary")) {
        auto dictionary = CefDictionaryValue::Create();
        webFillDictionary(reinterpret_cast<t_dictionary *>(object), *dictionary, depth + 1);
        slot.value = std::move(dictionary);
        return true;
    }
    return false;
}

void webFillList(long count, t_atom *atoms, CefListValue &list, int offset, int depth)
{
    // The list is sized before anything is written, so atoms that cannot be converted still keep
    // their positions. With offset 2 and count 3 the list has at least 5 slots, even if the last
    // atom is skipped.
    const long wanted = static_cast<long>(offset) + count;
    if (wanted > 0 && static_cast<std::size_t>(wanted) > list.GetSize())
        list.SetSize(static_cast<std::size_t>(wanted));
    if (count <= 0 || !atoms)
        return;
    for (long i = 0; i < count; ++i) {
        // With a negative offset the first atoms fall before the list and are passed over: at
        // offset -1, atom 0 is dropped and atom 1 goes to slot 0.
        const int32_t index = static_cast<int32_t>(offset + i);
        if (index < 0)
            continue;
        CefValueSlot slot;
        if (webSlotFromAtom(atoms[i], slot, depth))
            list.slotForWriting(static_cast<std::size_t>(index)) = std::move(slot);
    }
}

// Adds to the destination without emptying it. A key whose value cannot be read or has no mapping
// is skipped, and the loop goes on with the next one.
void webFillDictionary(t_dictionary *source, CefDictionaryValue &destination, int depth)
{
    long count = 0;
    t_symbol **keys = nullptr;
    if (!source || dictionary_getkeys(source, &count, &keys) != 0 || count <= 0 || !keys)
        return;
    for (long i = 0; i < count; ++i) {
        t_atom value{};
        if (dictionary_getatom(source, keys[i], &value) != 0)
            continue;
        CefValueSlot slot;
        if (webSlotFromAtom(value, slot, depth))
            destination.slotForWriting(keys[i]->s_name) = std::move(slot);
    }
    // The key array came from dictionary_getkeys and has to be given back once the loop has
    // finished with the names.
    dictionary_freekeys(source, count, keys);
}

// Reads the slots from first to the end into a new block, which the caller frees with
// sysmem_freeptr. With 5 slots and first 2 it gives 3 atoms, atom 0 from slot 2. The outputs stay
// 0 and null on every early return.
void webReadSlots(const CefListValue &list, std::size_t first, long *count, t_atom **atoms, int depth)
{
    *count = 0;
    *atoms = nullptr;
    if (first >= list.GetSize())
        return;
    const std::size_t n = list.GetSize() - first;
    auto *block = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_uint>(n * sizeof(t_atom))));
    if (!block)
        return;
    for (std::size_t i = 0; i < n; ++i)
        webAtomFromSlot(list.slot(first + i), &block[i], depth);
    *count = static_cast<long>(n);
    *atoms = block;
}

void webFillZovDictionary(const CefDictionaryValue &source, t_dictionary *destination, int depth)
{
    dictionary_clear(destination);
    for (const auto &[key, slot] : source.entries()) {
        t_atom atom{};
        webAtomFromSlot(slot, &atom, depth);
        // The entry is appended even when its slot has no mapping; the key then holds an ATOM_NONE
        // atom. This differs from the outward direction, which leaves such a key out.
        dictionary_appendatom(destination, gensym(key.c_str()), &atom);
    }
}

/* Rule B: one slot into an atom. */
void webAtomFromSlot(const CefValueSlot &slot, t_atom *atom, int depth)
{
    // Set first, so that each return below that converts nothing leaves a defined, empty atom.
    atom->a_type = ATOM_NONE;
    atom->a_w.w_long = 0;
    switch (slot.type()) {
    case VTYPE_BOOL: atom_setlong(atom, std::get<bool>(slot.value) ? 1 : 0); return;
    case VTYPE_INT: atom_setlong(atom, std::get<int32_t>(slot.value)); return;
    case VTYPE_DOUBLE: atom_setfloat(atom, std::get<double>(slot.value)); return;
    case VTYPE_STRING: atom_setsym(atom, gensym(std::get<std::string>(slot.value).c_str())); return;
    case VTYPE_DICTIONARY: {
        if (depth + 1 >= zov::web::kMaxValueDepth)
            return;
        t_dictionary *d = dictionary_new();
        if (!d)
            return;
        webFillZovDictionary(*std::get<CefRefPtr<CefDictionaryValue>>(slot.value), d, depth + 1);
        // The new dictionary leaves in the atom and nothing here frees it, so it is up to whoever
        // holds the atom.
        atom_setobj(atom, d);
        return;
    }
    case VTYPE_LIST: {
        const CefListValue &list = *std::get<CefRefPtr<CefListValue>>(slot.value);
        // An empty list gives ATOM_NONE, not an empty atom array, so the receiver cannot tell it
        // from a value without a mapping.
        if (list.GetSize() == 0 || depth + 1 >= zov::web::kMaxValueDepth)
            return;
        long count = 0;
        t_atom *inner = nullptr;
        webReadSlots(list, 0, &count, &inner, depth + 1);
        t_atomarray *array = atomarray_new(count, inner);
        // The block is freed as soon as the array is made, which relies on atomarray_new having
        // taken its own copy of the atoms.
        if (inner)
            sysmem_freeptr(inner);
        if (array)
            atom_setobj(atom, array);
        return;
    }
    default: return;
    }
}

} // namespace

void SetListFromAtoms(long count, t_atom *atoms, CefRefPtr<CefListValue> list, int offset)
{
    if (list)
        webFillList(count, atoms, *list, offset, 0);
}

// Entries already in the destination stay unless the source writes the same key; a caller who
// wants an exact copy passes an empty one.
void SetDictionaryFromZovDictionary(t_dictionary *source, CefRefPtr<CefDictionaryValue> destination)
{
    if (destination)
        webFillDictionary(source, *destination, 0);
}

void SetAtomFromCefListValue(CefRefPtr<CefListValue> list, int index, t_atom *atom)
{
    if (!atom)
        return;
    // A missing list or negative index still writes the atom, so the caller never reads an old
    // value.
    if (!list || index < 0) {
        atom->a_type = ATOM_NONE;
        atom->a_w.w_long = 0;
        return;
    }
    webAtomFromSlot(list->slot(static_cast<std::size_t>(index)), atom, 0);
}

void SetAtomFromCefDictionaryValue(CefRefPtr<CefDictionaryValue> dictionary, const std::string &key, t_atom *atom)
{
    if (!atom)
        return;
    atom->a_type = ATOM_NONE;
    atom->a_w.w_long = 0;
    if (!dictionary)
        return;
    // Walks the entries to find the key. A key that is absent and a key whose value has no mapping
    // both leave ATOM_NONE.
    for (const auto &[name, slot] : dictionary->entries())
        if (name == key) {
            webAtomFromSlot(slot, atom, 0);
            return;
        }
}

// Gives the same result as SetAtomsFromList; both leave the argument checks to
// SetAtomsFromListOffset.
void AllocAndSetAtomsFromCefListValue(CefRefPtr<CefListValue> list, long *count, t_atom **atoms)
{
    SetAtomsFromListOffset(list, 0, count, atoms);
}

void SetAtomsFromList(CefRefPtr<CefListValue> list, long *count, t_atom **atoms)
{
    SetAtomsFromListOffset(list, 0, count, atoms);
}

void SetAtomsFromListOffset(CefRefPtr<CefListValue> list, long offset, long *count, t_atom **atoms)
{
    // Without both outputs nothing is done at all. Otherwise they are cleared before the list is
    // looked at, so a null list or negative offset reads as empty.
    if (!count || !atoms)
        return;
    *count = 0;
    *atoms = nullptr;
    if (!list || offset < 0)
        return;
    webReadSlots(*list, static_cast<std::size_t>(offset), count, atoms, 0);
}

void SetZovDictionaryFromDictionary(CefRefPtr<CefDictionaryValue> source, t_dictionary *destination)
{
    // If either side is null nothing happens, so a null source leaves the destination's old
    // entries in place.
    if (source && destination)
        webFillZovDictionary(*source, destination, 0);
}
