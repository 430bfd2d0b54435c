/* File tables refer to their records (entry flag 1), as the file database stores them too, so
   a table is freed with freeFileTable. A look-up checks that an entry holds a record before it
   reads it: a table of enumerated values (jmenu_enumerate_data) holds plain numbers. */
#include "files/menufiles.h"

#include <cstring>
#include <vector>

#include "files/fileformats.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/typelist.h"
#include "kernel/memory.h"
#include "kernel/strings.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

// Creates, stores and finds the file records behind menu items, and walks a folder for the entries
// a menu may show. A record comes from jenum_new, passes with its item id to storeItemFile, is
// copied out by the two look-ups and ends in freeFileTable. The folder walk touches no table: its
// visitor decides what to store.
constexpr uint32_t kFolderType = 'f' << 24 | 'o' << 16 | 'l' << 8 | 'd';

// The class is made and registered on the first call only; the static local keeps later and
// concurrent callers from registering it twice.
t_class *enumClass()
{
    static t_class *const c = [] {
        t_class *k = class_new("jenum", nullptr, nullptr, sizeof(t_jenum), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

/* The record under the key, or null when the entry holds something else. */
t_jenum *recordAt(t_hashtab *table, t_symbol *key)
{
    t_object *value = nullptr;
    long flags = 0;
    if (hashtab_lookupflags(table, key, &value, &flags) != ZOV_ERR_NONE || !value)
        return nullptr;
    // The flags are tested first because a data or memory entry is not an object, and
    // object_classname must not be asked about it.
    if (flags & (OBJ_FLAG_DATA | OBJ_FLAG_MEMORY) || object_classname(value) != gensym("jenum"))
        return nullptr;
    return reinterpret_cast<t_jenum *>(value);
}

// Null outputs are skipped, so a caller asks only for what it needs; a name buffer must hold
// MAX_PATH_CHARS bytes.
void copyOut(const t_jenum *record, uint32_t *type, char *name, short *path, t_atom_long *value)
{
    if (type)
        *type = record->e_type;
    if (name)
        strncpy_zero(name, record->e_name->s_name, MAX_PATH_CHARS);
    if (path)
        *path = record->e_path;
    if (value)
        *value = record->e_value;
}

// Returns a copy of the keys, which lets freeFileTable remove entries while it loops. A failed
// call gives an empty list.
std::vector<t_symbol *> keysOf(t_hashtab *table)
{
    long count = 0;
    t_symbol **keys = nullptr;
    std::vector<t_symbol *> found;
    if (hashtab_getkeys(table, &count, &keys) == ZOV_ERR_NONE && keys) {
        found.assign(keys, keys + count);
        sysmem_freeptr(keys);
    }
    return found;
}

} // namespace

extern "C" {

t_jenum *jenum_new(uint32_t type, t_symbol *name, short path, t_atom_long value)
{
    auto *x = static_cast<t_jenum *>(object_alloc(enumClass()));
    if (!x)
        return nullptr;
    // A null name becomes the empty symbol, since copyOut reads e_name without a check.
    x->e_name = name ? name : gensym("");
    x->e_path = path;
    x->e_type = type;
    x->e_value = value;
    return x;
}

t_zov_err jmenu_enumerate_getfile(t_hashtab *table, t_atom_long id, uint32_t *type, char *name, short *path,
                                  t_atom_long *value)
{
    if (!table)
        return ZOV_ERR_GENERIC;
    t_object *held = nullptr;
    // This first look-up only supplies the table's own error code for a missing id; recordAt would
    // reduce it to null.
    const t_zov_err err = hashtab_lookup(table, zov::files::itemKey(id), &held);
    if (err != ZOV_ERR_NONE)
        return err;
    const t_jenum *record = recordAt(table, zov::files::itemKey(id));
    if (!record)
        return ZOV_ERR_GENERIC;
    copyOut(record, type, name, path, value);
    return ZOV_ERR_NONE;
}

t_zov_err jmenu_enumerate_getfilebyname(t_hashtab *table, t_symbol *name, uint32_t *type, char *namebuffer,
                                        short *path, t_atom_long *value)
{
    if (!table || !name)
        return -1;
    const t_jenum *first = nullptr;
    t_ptr_int firstId = 0;
    for (t_symbol *key : keysOf(table)) {
        const t_jenum *record = recordAt(table, key);
        const auto id = reinterpret_cast<t_ptr_int>(key);
        // Names are compared as symbols, by pointer. The keys' order is not relied on: with
        // matches under ids 7, 3 and 5, the record under 3 wins. The test of first is needed
        // because firstId starts at 0, which no positive id is below.
        if (record && record->e_name == name && (!first || id < firstId)) {
            first = record;
            firstId = id;
        }
    }
    if (!first)
        return -1;
    copyOut(first, type, namebuffer, path, value);
    return ZOV_ERR_NONE;
}

} // extern "C"

namespace zov::files {

// The id itself becomes the pointer value, so a key must never be dereferenced as a symbol.
t_symbol *itemKey(t_atom_long id) { return reinterpret_cast<t_symbol *>(static_cast<t_ptr_int>(id)); }

// Takes over the record in every case: without a table it is freed here, so the caller must not
// use it after the call.
void storeItemFile(t_hashtab *table, t_atom_long id, t_jenum *record)
{
    if (table && record)
        hashtab_storeflags(table, itemKey(id), &record->e_ob, OBJ_FLAG_REF);
    else if (record)
        object_free(record);
}

void freeFileTable(t_hashtab *table)
{
    if (!table)
        return;
    for (t_symbol *key : keysOf(table))
        if (t_jenum *record = recordAt(table, key)) {
            // The entry goes before its record is freed, so the table never refers to a dead
            // object.
            hashtab_chuckkey(table, key);
            object_free(record);
        }
    object_free(table);
}

bool eachMenuFolderEntry(short path, long flags, t_jmenu_filefilter filter, long typemask,
                         const std::function<void(const MenuFolderEntry &)> &visit)
{
    uint32_t types[TYPELIST_MAX];
    short typeCount = 0;
    if (typemask)
        typelist_make(types, typemask, &typeCount);
    t_folderstate *folder = path_openfolder(path);
    if (!folder)
        return false;
    uint32_t type = 0;
    std::vector<char> name(MAX_PATH_CHARS);
    while (path_foldernextfile(folder, &type, name.data(), 0)) {
        if (name[0] == '.')
            continue;
        MenuFolderEntry entry{type, name.data(), name.data(), type == kFolderType, true};
        // A mask that yields no types admits nothing, while mask 0 skips the test. Folders are
        // tested like files. The filter sees only entries that passed here, and a nonzero answer
        // from it rejects.
        if (typemask && (typeCount == 0 || !typelist_included(type, types, typeCount)))
            entry.item = false;
        else if (filter && filter(type, name.data(), path))
            entry.item = false;
        if (flags & 2) {
            // The suffix is cut in a copy, leaving entry.name as the real file name for the
            // record.
            std::vector<char> text(name);
            fileformat_stripsuffix(text.data(), types, typeCount);
            entry.text = text.data();
        }
        if (flags & 4)
            entry.text += "...";
        // Rejected entries are visited too, so the visitor has to check item itself.
        visit(entry);
    }
    path_closefolder(folder);
    return true;
}

} // namespace zov::files
