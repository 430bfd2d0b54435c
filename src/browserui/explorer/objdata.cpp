/* The records live in one merged dictionary (the main file's first, then what the packages'
   files add); the index keeps, per category, the records that list it in name order. Loading
   appends and sorts each category once at the end, so a file of many records costs n log n
   rather than an insertion walk per record. Entries of the wrong kind (a "category" that is
   no array, a "palette" that is no dictionary) are read as absent. */
#include "browserui/explorer/objdata.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/translation.h"
#include "app/zovpatchermessages.h"
#include "files/dictionaryfiles.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/projectservices.h"
#include "kernel/atomarray.h"
#include "kernel/console.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"

namespace zov::browserui {

namespace {

// The record is borrowed from the store's merged dictionary, except in keepQueryResults, which
// makes records of its own and passes them to an owning list.
struct Item {
    t_symbol *name;
    t_dictionary *record;
};

// Items are unsorted while a load is appending and in name order from its end on; insertSorted
// depends on that order.
struct Category {
    t_symbol *name = nullptr;
    std::vector<Item> items;
};

/* What the filter reads of a record, read once: a keystroke refilters every record. */
struct FilterFacts {
    long flags = 0;
    t_symbol *digest = nullptr;
    std::vector<t_symbol *> categories; /* listed ones, "Unlisted" and empty names left out */
};

// records owns every lookup record, and the containers below only point into it, so they must be
// emptied before it is freed. facts[k] describes order[k]; the two are used together by index.
struct Store {
    t_dictionary *records = nullptr;
    std::vector<Item> order; /* records in dictionary order */
    std::vector<FilterFacts> facts; /* order's, made again when empty */
    std::unordered_map<t_symbol *, Item> byName;
    std::unordered_map<t_symbol *, Category> index;
    std::vector<std::pair<t_symbol *, t_symbol *>> badges; /* category, badge, in the order first set */
};

Store &store()
{
    static Store s;
    return s;
}

t_symbol *sym(const char *s) { return gensym(s); }

// Returns the difference of the first lowercased characters that differ: "cycle" against "Cut"
// gives 'y' - 'u', which is 4. The test for zero stops the walk at the common end of equal
// strings. The casts keep bytes above 127 from reaching tolower as negative values, which it does
// not accept.
int compareNoCase(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb || !ca)
            return ca - cb;
    }
}

// Names that differ only in case compare as equal here, so the sorts that use it are stable ones
// to keep such items in their incoming order.
bool nameBefore(const Item &a, const Item &b) { return compareNoCase(a.name->s_name, b.name->s_name) < 0; }

// upper_bound puts the item after those with an equal name, the same place a stable sort would
// give a late arrival.
void insertSorted(std::vector<Item> &items, const Item &item)
{
    items.insert(std::upper_bound(items.begin(), items.end(), item, &nameBefore), item);
}

t_dictionary *palette(t_dictionary *record)
{
    t_object *p = nullptr;
    if (!dictionary_entryisdictionary(record, sym("palette")) ||
        dictionary_getdictionary(record, sym("palette"), &p) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_dictionary *>(p);
}

/* The category array a record is listed by: its palette's when it has one. */
std::pair<long, t_atom *> categoryAtoms(t_dictionary *record)
{
    t_dictionary *p = palette(record);
    // A palette takes over completely: if it has no category array, the record counts as having no
    // categories, even when it has an array of its own.
    t_dictionary *from = p ? p : record;
    long count = 0;
    t_atom *atoms = nullptr;
    if (!dictionary_entryisatomarray(from, sym("category")) ||
        dictionary_getatoms_ext(from, sym("category"), 1, &count, &atoms) != ZOV_ERR_NONE)
        return {0, nullptr};
    return {count, atoms};
}

// Gives a symbol only when the entry holds exactly one atom of that type. A null dictionary, a
// missing key, a list or a number all give null, so callers need a single check.
t_symbol *symbolEntry(t_dictionary *d, const char *key)
{
    t_symbol *s = nullptr;
    if (!d || !dictionary_hasentry(d, sym(key)))
        return nullptr;
    long count = 0;
    t_atom *atoms = nullptr;
    if (dictionary_getatoms_ext(d, sym(key), 1, &count, &atoms) == ZOV_ERR_NONE && count == 1 &&
        atom_gettype(atoms) == ATOM_SYMBOL)
        s = atom_getsym(atoms);
    return s;
}

// Files the item under its categories and adds to flags what their names imply. The flags are
// tested before "Unlisted", and that name ends the walk: "Audio", "Unlisted", "Math" sets the
// audio flag, files the item under "Audio" and never gets to "Math". Matching is by substring and
// case-sensitive.
void addToCategories(Store &s, const Item &item, long &flags)
{
    const auto [count, atoms] = categoryAtoms(item.record);
    for (long i = 0; i < count; ++i) {
        t_symbol *category = atom_gettype(atoms + i) == ATOM_SYMBOL ? atom_getsym(atoms + i) : nullptr;
        if (!category || !*category->s_name) {
            cpost("%s has an empty category\n", item.name->s_name);
            continue;
        }
        if (std::strstr(category->s_name, "Sivo") || std::strstr(category->s_name, "Audio"))
            flags |= OBJDATA_FLAG_AUDIO;
        if (std::strstr(category->s_name, "Vorlen"))
            flags |= OBJDATA_FLAG_VIDEO;
        if (std::strstr(category->s_name, "Unlisted"))
            return;
        // The index operator creates the category the first time a record names it. Only
        // categories made here can later be extended by objdata_addobjecttocategory.
        Category &entry = s.index[category];
        entry.name = category;
        entry.items.push_back(item);
    }
}

// Gives one entry per item, in the same order, including items without categories, because
// objdata_performfilter pairs the two vectors by index and judges staleness by their sizes.
std::vector<FilterFacts> filterFacts(const std::vector<Item> &order)
{
    std::vector<FilterFacts> facts(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        FilterFacts &f = facts[k];
        // A local of the dictionary's own integer type receives the value and stays 0 when the
        // record has no flags.
        t_atom_long flags = 0;
        dictionary_getlong(order[k].record, sym("flags"), &flags);
        f.flags = static_cast<long>(flags);
        f.digest = symbolEntry(order[k].record, "digest");
        const auto [count, atoms] = categoryAtoms(order[k].record);
        for (long i = 0; i < count; ++i) {
            t_symbol *category = atom_gettype(atoms + i) == ATOM_SYMBOL ? atom_getsym(atoms + i) : nullptr;
            if (category && *category->s_name && std::strcmp(category->s_name, "Unlisted") != 0)
                f.categories.push_back(category);
        }
    }
    return facts;
}

// Writes what it derives back into the record, so readers of a record need not look inside its
// palette: name, caption, action, picture and flags. A palette without a caption uses the object's
// key instead.
void indexRecord(Store &s, t_symbol *key, t_dictionary *record)
{
    dictionary_appendsym(record, sym("name"), key);
    long flags = 0;
    if (t_dictionary *p = palette(record)) {
        flags = OBJDATA_FLAG_UI;
        if (t_symbol *action = symbolEntry(p, "action"))
            dictionary_appendsym(record, sym("palette_action"), action);
        t_symbol *caption = symbolEntry(p, "caption");
        dictionary_appendsym(record, sym("palette_caption"), caption ? caption : key);
        if (t_symbol *pic = symbolEntry(p, "pic"))
            dictionary_appendsym(record, sym("pic"), pic);
    }
    const Item item{key, record};
    addToCategories(s, item, flags);
    // Written only after addToCategories has run, since that adds to the value: a palette object
    // in an "Audio" category ends with the UI and audio flags together.
    dictionary_appendlong(record, sym("flags"), flags);
    s.order.push_back(item);
    s.byName.emplace(key, item);
}

/* The packages' lookup files, merged so that keys already present win. */
void mergePackageFiles(t_dictionary *records)
{
    // The list carries path numbers stored in its pointer slots and not objects, hence the cast
    // back to short. A zero path is skipped.
    t_linklist *folders = packages_createsubpathlist("interfaces", 0);
    if (!folders)
        return;
    for (t_atom_long i = 0, n = linklist_getsize(folders); i < n; ++i) {
        const auto path = static_cast<short>(reinterpret_cast<t_ptr_int>(linklist_getindex(folders, i)));
        t_folderstate *folder = path ? path_openfolder(path) : nullptr;
        if (!folder)
            continue;
        uint32_t type = 0;
        char name[MAX_PATH_CHARS] = "";
        while (path_foldernextfile(folder, &type, name, 0)) {
            if (!std::strstr(name, "obj-qlookup.json"))
                continue;
            t_dictionary *more = nullptr;
            // Unique copying means the first source of a key wins: the main file over the
            // packages, and an earlier package over a later one. The file's dictionary is freed on
            // either outcome, as a failed read may also have set it.
            if (dictionary_read(name, path, &more) == ZOV_ERR_NONE && more)
                dictionary_copyunique(records, more);
            if (more)
                object_free(more);
        }
        path_closefolder(folder);
    }
    object_free(folders);
}

// Publishes two lookups as function pointers on named symbols, for code that finds them by name.
// They are bound only while a store is loaded, and objdataReset clears them before it empties the
// store.
void bindHooks(bool bound)
{
    sym("objdata_ismemberofcategory")->s_thing = bound ? reinterpret_cast<void *>(&objdata_ismemberofcategory) : nullptr;
    sym("objdata_getcategorybadge")->s_thing = bound ? reinterpret_cast<void *>(&objdata_getcategorybadge) : nullptr;
}

// The pointer leads into the index and is good until objdataReset. A null or unknown category
// gives null.
const Category *categoryEntry(t_symbol *category)
{
    const Store &s = store();
    const auto found = category ? s.index.find(category) : s.index.end();
    return found == s.index.end() ? nullptr : &found->second;
}

bool listed(const Category &c, t_symbol *name)
{
    return std::any_of(c.items.begin(), c.items.end(), [name](const Item &i) { return i.name == name; });
}

/* The filter's result: one list per category, kept while it is built, then handed over as
   linklists that do not own lookup records. */
struct Kept {
    std::unordered_map<t_symbol *, std::vector<Item>> categories;
};

// Sorts the caller's vector in place and copies its records to a new list. owning decides what
// freeing the list does: store records must survive it, while records made for a query have no
// other owner.
t_linklist *listOf(std::vector<Item> &items, bool owning)
{
    std::stable_sort(items.begin(), items.end(), &nameBefore);
    t_linklist *list = linklist_new();
    linklist_flags(list, owning ? OBJ_FLAG_OBJ : OBJ_FLAG_REF);
    for (const Item &i : items)
        linklist_append(list, i.record);
    return list;
}

// Runs one saved query and files its accepted results under the query's label. Each name goes
// through the same filter as the objects do, with no digest and the file flag, so the filter must
// accept a null digest.
void keepQueryResults(t_hashtab *table, t_objdata_filter filter, void *context, t_object *query)
{
    long count = 0;
    t_symbol **names = nullptr;
    t_symbol **roles = nullptr;
    object_method(query, sym("execute"), &count, &names, &roles);
    t_symbol *label = nullptr;
    object_method(query, sym("getlabel"), &label);
    std::vector<Item> items;
    for (long i = 0; names && i < count; ++i) {
        t_symbol *role = roles ? roles[i] : sym("");
        if (!names[i] || !filter(context, names[i], nullptr, OBJDATA_FLAG_FILE, role))
            continue;
        t_dictionary *record = dictionary_new();
        dictionary_appendsym(record, sym("name"), names[i]);
        dictionary_appendlong(record, sym("flags"), OBJDATA_FLAG_FILE);
        dictionary_appendsym(record, sym("rolename"), role);
        // From here the record belongs to items, and listOf with owning set passes it on to the
        // list, which frees it.
        items.push_back({names[i], record});
    }
    sysmem_freeptr(names);
    sysmem_freeptr(roles);
    // A query without results leaves the table alone, so an object category of the same name
    // stays.
    if (items.empty())
        return;
    t_symbol *key = label ? label : sym("");
    // A query's list takes the place of whatever the table held under that label; the two are not
    // merged.
    hashtab_delete(table, key);
    hashtab_store(table, key, reinterpret_cast<t_object *>(listOf(items, true)));
}

void storeAddObject(t_symbol *object, t_symbol *category) { objdata_addobjecttocategory(object, category); }
void storeSetBadge(t_symbol *category, t_symbol *badge) { objdata_setcategorybadge(category, badge); }

} // namespace

// Takes ownership of main, which must not be the dictionary already loaded, because the reset
// frees that one. Packages are merged before indexing so that their records are indexed too. A
// null main still empties the store and gives -1.
long objdataLoad(t_dictionary *main)
{
    objdataReset();
    if (!main)
        return -1;
    Store &s = store();
    mergePackageFiles(main);
    long count = 0;
    t_symbol **keys = nullptr;
    // The ordered keys matter: they fix the sequence of order, and so the sequence in which the
    // filter is asked about records.
    dictionary_getkeys_ordered(main, &count, &keys);
    for (long i = 0; i < count; ++i) {
        t_object *value = nullptr;
        if (dictionary_entryisdictionary(main, keys[i]) && dictionary_getdictionary(main, keys[i], &value) == ZOV_ERR_NONE &&
            value)
            indexRecord(s, keys[i], reinterpret_cast<t_dictionary *>(value));
    }
    dictionary_freekeys(main, count, keys);
    for (auto &entry : s.index)
        std::stable_sort(entry.second.items.begin(), entry.second.items.end(), &nameBefore);
    s.records = main;
    bindHooks(true);
    return 0;
}

// The record stays the store's; it is gone after the next load or reset.
t_dictionary *objdataRecord(t_symbol *name)
{
    const Store &s = store();
    const auto found = name ? s.byName.find(name) : s.byName.end();
    return found == s.byName.end() ? nullptr : found->second.record;
}

// Unbinds the hooks and drops every borrowed pointer before the dictionary that holds the records
// is freed. Badges go too, so they have to be set again after a reload.
void objdataReset()
{
    Store &s = store();
    bindHooks(false);
    s.index.clear();
    s.byName.clear();
    s.order.clear();
    s.facts.clear();
    s.badges.clear();
    if (s.records)
        object_free(s.records);
    s.records = nullptr;
}

void objdataInstall()
{
    zov::app::setObjectCategories({&storeAddObject, &storeSetBadge});
}

} // namespace zov::browserui

using namespace zov::browserui;

extern "C" {

// When the file cannot be found, a store loaded earlier stays in use; when it is found but cannot
// be read, the store is emptied. Both return -1.
long objdata_init(void)
{
    short path = 0;
    if (translation_getinterfacepath("obj-qlookup.json", &path) != 0)
        return -1;
    t_fileinfo info;
    if (path_fileinfo("obj-qlookup.json", path, &info) != 0)
        return -1;
    t_dictionary *main = nullptr;
    if (dictionary_read("obj-qlookup.json", path, &main) != ZOV_ERR_NONE || !main) {
        if (main)
            object_free(main);
        objdataReset();
        cpost("no obj-qlookup.json in your interfaces folder\n");
        return -1;
    }
    return objdataLoad(main);
}

// Asks the filter once per record and returns a new table of category to sorted list, which the
// caller frees. The table may be empty; null means no store or no filter. flags only decides
// whether queries run, as the objects are always filtered.
t_hashtab *objdata_performfilter(t_objdata_filter filter, void *context, long flags, long numqueries, t_object **queries)
{
    Store &s = store();
    if (!s.records || !filter)
        return nullptr;
    // Facts are made on the first filter after a load or a category change, when the vector is
    // empty, and reused after that.
    if (s.facts.size() != s.order.size())
        s.facts = filterFacts(s.order);
    Kept kept;
    t_symbol *const role = sym("object");
    for (size_t k = 0; k < s.order.size(); ++k) {
        const Item &item = s.order[k];
        const FilterFacts &f = s.facts[k];
        if (!filter(context, item.name, f.digest, f.flags, role))
            continue;
        // An accepted record enters each of its categories: one listed under "Basic" and "Math"
        // appears in both lists. One that passes without a category appears in none.
        for (t_symbol *category : f.categories)
            kept.categories[category].push_back(item);
    }
    t_hashtab *table = hashtab_new(0);
    for (auto &entry : kept.categories)
        hashtab_store(table, entry.first, reinterpret_cast<t_object *>(listOf(entry.second, false)));
    if (flags & OBJDATA_FLAG_FILE)
        for (long q = 0; queries && q < numqueries; ++q)
            if (queries[q])
                keepQueryResults(table, filter, context, queries[q]);
    return table;
}

// "Basic" comes before all other names, and the rest go by byte value, so "Audio" follows "Basic"
// and "Zeta" precedes "alpha". Null sorts as an empty name.
long objdata_categoryname_sort(t_symbol *a, t_symbol *b)
{
    if (a == b)
        return 0;
    const bool basicA = a && std::strcmp(a->s_name, "Basic") == 0;
    const bool basicB = b && std::strcmp(b->s_name, "Basic") == 0;
    if (basicA != basicB)
        return basicA ? -1 : 1;
    return std::strcmp(a ? a->s_name : "", b ? b->s_name : "");
}

// The output is written only on a match, so a caller should set it to null beforehand to tell a
// miss.
void objdata_getobjectbynameincategory(t_symbol *category, t_symbol *name, t_dictionary **record)
{
    const Category *c = categoryEntry(category);
    if (!c || !record)
        return;
    for (const Item &i : c->items)
        if (i.name == name) {
            *record = i.record;
            return;
        }
}

long objdata_ismemberofcategory(t_symbol *name, t_symbol *category)
{
    const Category *c = categoryEntry(category);
    return c && listed(*c, name) ? 1 : 0;
}

// Null means either that no badge was set or that a null one was.
t_symbol *objdata_getcategorybadge(t_symbol *category)
{
    for (const auto &badge : store().badges)
        if (badge.first == category)
            return badge.second;
    return nullptr;
}

// Changing a badge keeps its place in the vector, and that place decides which category
// objdata_classcategorybadge prefers. A null badge blanks the entry without removing it.
void objdata_setcategorybadge(t_symbol *category, t_symbol *badge)
{
    if (!category)
        return;
    auto &badges = store().badges;
    for (auto &entry : badges)
        if (entry.first == category) {
            entry.second = badge;
            return;
        }
    badges.emplace_back(category, badge);
}

// For an object in several badged categories, the category whose badge was set first wins. Blanked
// entries are passed over before the costlier membership search.
t_symbol *objdata_classcategorybadge(t_symbol *name)
{
    for (const auto &badge : store().badges)
        if (badge.second && objdata_ismemberofcategory(name, badge.first))
            return badge.second;
    return nullptr;
}

// Does nothing unless the object and the category are both already in the store; no new category
// is made here.
void objdata_addobjecttocategory(t_symbol *name, t_symbol *category)
{
    Store &s = store();
    t_dictionary *record = objdataRecord(name);
    const auto found = category ? s.index.find(category) : s.index.end();
    if (!record || found == s.index.end())
        return;
    insertSorted(found->second.items, {name, record});
    s.facts.clear(); // the record lists one more category
    // The palette's array is extended along with the index because filterFacts reads categories
    // from the record and not from the index.
    t_dictionary *p = palette(record);
    t_object *array = nullptr;
    if (p && dictionary_entryisatomarray(p, sym("category")) &&
        dictionary_getatomarray(p, sym("category"), &array) == ZOV_ERR_NONE && array) {
        t_atom text;
        atom_setsym(&text, category);
        atomarray_appendatom(reinterpret_cast<t_atomarray *>(array), &text);
    }
}

} // extern "C"
