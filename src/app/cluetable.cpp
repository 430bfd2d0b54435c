/*
 * Turns a JSON clue file into nested hash maps of symbols and answers lookups from them. A read
 * passes from the folder lookup to the parsed file, then hands each class record to
 * jclue_class_fromdictionary, which fills one inner map and stores it. Both levels are keyed by
 * symbol pointer, so a lookup compares no text. Only the start-up read is guarded by
 * g_clueTableRead; a direct call to a reading function always reads and adds to what is there.
 */
#include "app/cluetable.h"

#include <unordered_map>

#include "app/cluewindow.h"
#include "data/dictionary.h"
#include "files/dictionaryfiles.h"
#include "files/fileoperations.h"
#include "files/searchpath.h"
#include "kernel/atomarray.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "object/translationlookup.h"

namespace {

struct ClueRecord {
    t_symbol *headline;
    t_symbol *text;
};

using ClueElements = std::unordered_map<t_symbol *, ClueRecord>;

/* Guard: the main thread alone. */
std::unordered_map<t_symbol *, ClueElements> g_clueTable;
bool g_clueTableRead = false;

/* A string value of the record, translated, or the empty symbol. */
t_symbol *clueString(t_dictionary *d, const char *key)
{
    t_symbol *value = nullptr;
    if (dictionary_getsym(d, gensym(key), &value) != ZOV_ERR_NONE || !value)
        return gensym("");
    // An empty value goes back as it is, without a translation lookup.
    if (!value->s_name[0])
        return value;
    t_symbol *translated = symbol_tr(value);
    return translated ? translated : value;
}

t_dictionary *asClueDictionary(const t_atom &a)
{
    if (atom_gettype(&a) != ATOM_OBJECT)
        return nullptr;
    auto *o = static_cast<t_object *>(atom_getobj(&a));
    return o && object_classname(o) == gensym("dictionary") ? reinterpret_cast<t_dictionary *>(o) : nullptr;
}

/* Calls each for every dictionary under the key: the items of an array, or a lone dictionary. */
template <typename Each> void eachClueDictionary(t_dictionary *d, const char *key, Each each)
{
    // The array form is tried first, and once an array is found the lone form is not tried, even
    // if its atoms can't be fetched.
    t_object *array = nullptr;
    if (dictionary_getatomarray(d, gensym(key), &array) == ZOV_ERR_NONE && array) {
        long count = 0;
        t_atom *items = nullptr;
        if (atomarray_getatoms(reinterpret_cast<t_atomarray *>(array), &count, &items) != ZOV_ERR_NONE)
            return;
        for (long i = 0; i < count; ++i)
            if (t_dictionary *item = asClueDictionary(items[i]))
                each(item);
        return;
    }
    t_object *lone = nullptr;
    if (dictionary_getdictionary(d, gensym(key), &lone) == ZOV_ERR_NONE && lone)
        each(reinterpret_cast<t_dictionary *>(lone));
}

} // namespace

extern "C" {

t_zov_err jclue_class_fromdictionary(t_dictionary *d)
{
    t_symbol *name = nullptr;
    if (!d || dictionary_getsym(d, gensym("class"), &name) != ZOV_ERR_NONE || !name)
        return ZOV_ERR_GENERIC;
    ClueElements elements;
    eachClueDictionary(d, "elements", [&](t_dictionary *element) {
        t_symbol *id = nullptr;
        if (dictionary_getsym(element, gensym("id"), &id) != ZOV_ERR_NONE || !id)
            return;
        // For {"id": "x", "head": "H"} this stores H and the empty symbol under x. A repeated id
        // overwrites the earlier record, so the last one wins.
        elements[id] = ClueRecord{clueString(element, "head"), clueString(element, "text")};
    });
    // The map is stored only when complete. A record without "elements" still stores an empty map,
    // dropping what the class held before.
    g_clueTable[name] = std::move(elements);
    return ZOV_ERR_NONE;
}

t_zov_err jclue_interface_fromjsonfile(const char *name, short path)
{
    t_fileinfo info{};
    // A missing file ends here, before dictionary_read is asked to parse it.
    if (!name || path_fileinfo(name, path, &info) != 0)
        return ZOV_ERR_GENERIC;
    t_dictionary *file = nullptr;
    if (dictionary_read(name, path, &file) != ZOV_ERR_NONE || !file)
        return ZOV_ERR_GENERIC;
    // The result of each record is ignored: one without a class name is skipped and the rest are
    // still read.
    eachClueDictionary(file, "clues", [](t_dictionary *item) { jclue_class_fromdictionary(item); });
    // The table keeps symbols, not pointers into the dictionary, so the parsed file can go now.
    object_free(file);
    return ZOV_ERR_NONE;
}

t_zov_err jclue_interface_fromfile(const char *name, short path)
{
    if (path == 0 && path_sysnameinpath("interfaces", &path) != 0)
        return ZOV_ERR_GENERIC;
    return jclue_interface_fromjsonfile(name, path);
}

t_zov_err jclue_getmessage(t_symbol *name_class, t_symbol *element, t_symbol **headline, t_symbol **text)
{
    const auto found = g_clueTable.find(name_class);
    // The null tests can follow the find, which only hashes the pointer and does not follow it.
    if (!name_class || !element || found == g_clueTable.end())
        return ZOV_ERR_GENERIC;
    const auto record = found->second.find(element);
    if (record == found->second.end())
        return ZOV_ERR_GENERIC;
    if (headline)
        *headline = record->second.headline;
    if (text)
        *text = record->second.text;
    return ZOV_ERR_NONE;
}

void jclue_writemessage(t_symbol *name_class, t_symbol *element)
{
    t_symbol *headline = nullptr, *text = nullptr;
    // Success implies non-null symbols, since clueString falls back to the empty symbol; s_name
    // can be read directly.
    if (jclue_getmessage(name_class, element, &headline, &text) == ZOV_ERR_NONE)
        jclue_writetext(0, headline->s_name, text->s_name);
}

} // extern "C"

namespace zov::app {

void readClueTable()
{
    if (g_clueTableRead)
        return;
    // Set before the read, so a failed read is not tried again until clearClueTable resets the
    // flag.
    g_clueTableRead = true;
    jclue_interface_fromfile("zovclues.json", 0);
}

std::vector<std::pair<t_symbol *, t_symbol *>> clueTableElements()
{
    std::vector<std::pair<t_symbol *, t_symbol *>> pairs;
    // A class with no elements contributes no pair.
    for (const auto &[name, elements] : g_clueTable)
        for (const auto &entry : elements)
            pairs.emplace_back(name, entry.first);
    return pairs;
}

void clearClueTable()
{
    g_clueTable.clear();
    g_clueTableRead = false;
}

} // namespace zov::app
