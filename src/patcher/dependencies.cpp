/* The explicit dependency list (plain entries owned by the list), the "dependency" message
   and the patcher file's "dependencies" and "dependency_cache".

   The computed items come from the dependency list behind DependencyListSeams (installed with
   the patcher class); without one, the cache a file was loaded with (kept in the patcher's
   kept keys) stands for them and is written back as read. The loaded external classes of the
   tree that the items do not name yet are added after them. */
#include "patcher/dependencies.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <set>
#include <unordered_set>
#include <utility>

#include "collectives/bundleproperties.h"
#include "data/dictionaryinternals.h"
#include "files/fileformats.h"
#include "files/filedialogs.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "files/typelist.h"
#include "kernel/atomarray.h"
#include "kernel/console.h"
#include "kernel/datetime.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/controllerseam.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"

using namespace zov::patcher;

namespace zov::patcher {

namespace {

// Keeps a patcher's explicit dependencies, edits them by message, and reads and writes them in the
// patcher's dictionary. Edits go through the controller functions, which change the list, tell an
// open editor and mark the patcher changed; restoring from a file adds entries directly, so
// loading does not mark it. A second, computed list is cached in dependencylist and comes from the
// installed seams. When the cache is saved, its items are written first and the tree's loaded
// externals are added only if their names are still absent.
constexpr uint32_t fourcc(const char (&s)[5])
{
    // The first character goes into the highest byte: "fold" gives 0x666F6C64. The cast to uint8_t
    // keeps a character above 0x7F from spreading its sign over the higher bytes. The array length
    // of 5 admits only four characters and the terminator.
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}
constexpr uint32_t kFolder = fourcc("fold");

// Nothing is filled in for members left unset, so each use in this code tests the member before
// calling it.
DependencyListSeams &listSeams()
{
    static DependencyListSeams seams;
    return seams;
}

// The list is made on the first add, so a null pointer and an empty list both mean no
// dependencies. Entries are plain memory from appendEntry, not objects, and the flag makes the
// list release them that way when they are deleted or cleared.
t_linklist *explicitList(t_jpatcher *x, bool make)
{
    if (!x->dependencies && make) {
        x->dependencies = linklist_new();
        if (x->dependencies)
            linklist_flags(x->dependencies, OBJ_FLAG_MEMORY);
    }
    return x->dependencies;
}

// Adds without looking for duplicates, telling the editor or marking the patcher changed; callers
// do what they need of that. Returns false when the list or the entry could not be made, and then
// nothing is added.
bool appendEntry(t_jpatcher *x, t_symbol *name, uint32_t type)
{
    t_linklist *list = explicitList(x, true);
    auto *entry = reinterpret_cast<t_jpatcher_dependency *>(sysmem_newptrclear(sizeof(t_jpatcher_dependency)));
    if (!list || !entry) {
        sysmem_freeptr(entry);
        return false;
    }
    entry->name = name;
    entry->type = type;
    linklist_append(list, entry);
    return true;
}

// The index of the first match, or -1. A type of 0 finds the name under any type.
long findIndex(t_jpatcher *x, t_symbol *name, uint32_t type)
{
    if (!x->dependencies)
        return -1;
    t_jpatcher_dependency key{name, type};
    void *found = nullptr;
    return static_cast<long>(linklist_findfirst(x->dependencies, &found,
                                                reinterpret_cast<t_llcmpfn>(&jpatcher_finddependency), &key));
}

// Never null, so callers can print or store the result directly; a type without a known symbol
// gives the empty one.
t_symbol *typeSymbol(uint32_t type)
{
    t_symbol *s = nullptr;
    fileformat_filetypetosym(type, &s);
    return s ? s : gensym("");
}

/* The symbol under "name" of a dictionary element, or null. */
t_symbol *nameOf(const t_atom *a)
{
    if (atom_gettype(a) != ATOM_OBJECT || !atom_getobj(a) || object_classname(atom_getobj(a)) != gensym("dictionary"))
        return nullptr;
    t_symbol *name = nullptr;
    if (dictionary_getsym(static_cast<t_dictionary *>(atom_getobj(a)), gensym("name"), &name) != ZOV_ERR_NONE)
        return nullptr;
    return name;
}

bool isDictionary(const t_atom *a)
{
    return atom_gettype(a) == ATOM_OBJECT && atom_getobj(a) && object_classname(atom_getobj(a)) == gensym("dictionary");
}

void postEntries(t_jpatcher *x)
{
    post("patcher dependencies:");
    const long n = jpatcher_getnumdependencies(x);
    for (long i = 0; i < n; ++i) {
        t_symbol *name = nullptr;
        uint32_t type = 0;
        jpatcher_getdependencyat(x, i, &name, &type);
        post("  %s (%s)", name ? name->s_name : "", typeSymbol(type)->s_name);
    }
}

void postList(t_jpatcher *x)
{
    t_object *list = jpatcher_getdependencylist(x);
    // The list above may have just been built or refreshed. Without an installed list the size is
    // 0 and only the heading is posted.
    const DependencyListSeams &seams = listSeams();
    const long size = list && seams.size ? seams.size(list) : 0;
    post("dependencies: %d total\n", static_cast<int>(size));
    for (long i = 0; i < size; ++i) {
        // Declared inside the loop so that each item starts fresh and shows nothing left over from
        // the one before.
        DependencyItem item;
        if (!seams.item || !seams.item(list, i, &item))
            continue;
        post("  name=%s\n", item.name ? item.name->s_name : "");
        post("    type=%lld\n", static_cast<long long>(item.type));
        std::string flags = "    flags=";
        if (item.flags & 1)
            flags += "DEPENDENCY_FLAG_EXPLICIT";
        if (item.flags & 2)
            flags += ", DEPENDENCY_FLAG_FROMONLYFOLDER";
        post("%s\n", flags.c_str());
        t_datetime date{};
        systime_secondstodate(item.modtime, &date);
        post("    diskfilemodtime=%.4d-%.2d-%.2d %.2d:%.2d:%.2d\n", static_cast<int>(date.year), static_cast<int>(date.month),
             static_cast<int>(date.day), static_cast<int>(date.hour), static_cast<int>(date.minute),
             static_cast<int>(date.second));
        post("    diskfilesize=%ld\n", item.size);
        std::string sources = "    sources=[";
        for (size_t k = 0; k < item.sources.size(); ++k) {
            if (k)
                sources += ", ";
            sources += item.sources[k] ? item.sources[k]->s_name : "";
        }
        post("%s]\n", sources.c_str());
    }
}

// Clearing the pointer makes the next jpatcher_getdependencylist build a new list instead of using
// the freed one.
void freeCachedList(t_jpatcher *x)
{
    if (x->dependencylist)
        object_free(x->dependencylist);
    x->dependencylist = nullptr;
}

// Uses a list of its own, not the cached one, and frees it whether the dialog is accepted or
// cancelled.
void buildCollective(t_jpatcher *x)
{
    const DependencyListSeams &seams = listSeams();
    t_object *list = seams.make ? seams.make(x) : nullptr;
    char name[MAX_PATH_CHARS] = "";
    short path = 0;
    uint32_t type = 0;
    uint32_t types[2] = {fourcc("zv@c"), fourcc("APPL")};
    // These calls set up the dialog, so they must come before it opens.
    dialog_setkey(fourcc("cbld"));
    saveas_autoextension(1);
    saveas_setselectedtype(types[0]);
    // A result of 0 means a file was chosen; otherwise nothing is built.
    if (saveasdialog_extended(name, &path, &type, types, 2) == 0 && list && seams.buildCollective)
        seams.buildCollective(list, name, path);
    if (list)
        object_free(list);
}

/* A class loaded from a file that its bundle does not leave out of collectives. */
bool isThirdPartyExtern(t_object *obj)
{
    t_class *c = object_class(obj);
    if (!c || !class_getpath(c))
        return false;
    t_symbol *const yes = gensym("yes");
    // Both values are compared as symbols, so only exactly "yes" rules a class out. A class
    // without these properties counts as third-party.
    return class_getproperty(c, gensym("ostfactoryexternal")) != yes &&
           class_getproperty(c, gensym("ostexcludefromcollectives")) != yes;
}

/* The external classes of the tree, in visiting order, each once. The names seen are kept
   beside the list: a tree of thousands of boxes would otherwise compare each with the list. */
struct ExternCollector {
    t_linklist *list;
    std::unordered_set<t_symbol *> seen;
};

long collectExtern(ExternCollector *c, t_object *obj)
{
    // The insert comes last, so only classes that pass the test are recorded, and its result says
    // whether this is the first box of the class.
    if (obj && isThirdPartyExtern(obj) && c->seen.insert(object_classname(obj)).second)
        linklist_append(c->list, obj);
    return 0;
}

} // namespace

void setDependencyListSeams(const DependencyListSeams &seams) { listSeams() = seams; }

// Marks the patcher changed only if an entry was added. Asking for one that is already there
// returns -1 and leaves the dirty state alone.
long controllerAddDependency(t_jpatcher *x, t_symbol *name, uint32_t type)
{
    if (jpatcher_adddependency(x, name, type) != 0)
        return -1;
    markChanged(x);
    return 0;
}

long controllerRemoveDependencyAt(t_jpatcher *x, long index)
{
    // The "remove" message passes the result of findIndex straight in, so the -1 of a name not
    // found is turned away here.
    if (!x || !x->dependencies || index < 0 || index >= linklist_getsize(x->dependencies))
        return -1;
    linklist_deleteindex(x->dependencies, index);
    // The editor is told after the deletion, so that it reads the list as it now stands.
    jpatcher_updatedependencies(x);
    markChanged(x);
    return 0;
}

long controllerClearDependencies(t_jpatcher *x)
{
    // Clearing an empty list is refused, so it does not mark an unchanged patcher as changed.
    if (!x || !x->dependencies || linklist_getsize(x->dependencies) == 0)
        return -1;
    linklist_clear(x->dependencies);
    jpatcher_updatedependencies(x);
    markChanged(x);
    return 0;
}

// Both pointers are cleared after freeing, so a second call does nothing. The editor is not told
// and the patcher is not marked changed.
void releaseDependencies(t_jpatcher *x)
{
    if (x->dependencies)
        object_free(x->dependencies);
    x->dependencies = nullptr;
    freeCachedList(x);
}

// Climbs from any patcher in the tree and drops only the list cached at the top; one cached on a
// subpatcher stays. x must not be null, since freeCachedList reads it.
void forgetDependencyList(t_jpatcher *x)
{
    t_jpatcher *top = x;
    while (t_object *parent = jpatcher_getparentpatcher(top))
        top = asPatcher(parent);
    freeCachedList(top);
}

void addDependencyMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&jpatcher_dependency), "dependency", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_updatedependencies), "updatedependencies", 0);
    class_addmethod(c, zov::asMethod(&jpatcher_getdependencylist), "getdependencylist", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::patcher

namespace {

/* Stores entry dictionaries under the key as an array that owns them: the dictionary frees them
   with the array (an array that does not own them would leave them behind). */
void appendOwnedEntries(t_dictionary *d, t_symbol *key, const std::vector<t_atom> &entries)
{
    t_atomarray *array = atomarray_new(static_cast<long>(entries.size()), const_cast<t_atom *>(entries.data()));
    if (!array) {
        // The caller has handed the entries over and does not free them, so they are released here
        // when no array can take them.
        for (const t_atom &a : entries)
            object_free(atom_getobj(const_cast<t_atom *>(&a)));
        return;
    }
    atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
    dictionary_appendatomarray(d, key, reinterpret_cast<t_object *>(array));
}

} // namespace

extern "C" {

long jpatcher_getnumdependencies(t_jpatcher *x)
{
    return x && x->dependencies ? static_cast<long>(linklist_getsize(x->dependencies)) : 0;
}

// The outputs are cleared before any check, so after a -1 the caller finds null and 0 and not old
// values. Either output pointer may be null.
long jpatcher_getdependencyat(t_jpatcher *x, long index, t_symbol **name, uint32_t *type)
{
    if (name)
        *name = nullptr;
    if (type)
        *type = 0;
    if (!x || !x->dependencies || index < 0)
        return -1;
    auto *entry = static_cast<t_jpatcher_dependency *>(linklist_getindex(x->dependencies, index));
    if (!entry)
        return -1;
    if (name)
        *name = entry->name;
    if (type)
        *type = entry->type;
    return 0;
}

// A callback for linklist_findfirst, in which the two sides are not alike: type 0 in the key
// matches any type, but type 0 in the entry matches only a key of 0. With an entry ("a", 5), the
// key ("a", 0) matches; with an entry ("a", 0), the key ("a", 5) does not.
long jpatcher_finddependency(t_jpatcher_dependency *entry, t_jpatcher_dependency *key)
{
    return entry && key && entry->name == key->name && (key->type == 0 || key->type == entry->type);
}

// Refuses a name already listed with that type. With type 0 it refuses a name listed under any
// type. It does not mark the patcher changed; controllerAddDependency does.
long jpatcher_adddependency(t_jpatcher *x, t_symbol *name, uint32_t type)
{
    if (!x || !name || findIndex(x, name, type) >= 0)
        return -1;
    if (!appendEntry(x, name, type))
        return -1;
    jpatcher_updatedependencies(x);
    return 0;
}

void jpatcher_updatedependencies(t_jpatcher *x)
{
    // The editor, if there is one, is found among the things attached to the patcher under this
    // name. Without one the call does nothing.
    t_object *editor = nullptr;
    if (x && object_obex_lookup(x, gensym("dependencies_editor"), &editor) == ZOV_ERR_NONE && editor)
        object_method(editor, gensym("updatedependencies"));
}

// The patcher keeps the list and frees it, so callers must not. It is built on the first call;
// later calls refresh it only while the patcher is dirty, and otherwise return it as it is. With
// no make function the result is null.
t_object *jpatcher_getdependencylist(t_jpatcher *x)
{
    if (!x)
        return nullptr;
    const DependencyListSeams &seams = listSeams();
    if (!x->dependencylist) {
        x->dependencylist = seams.make ? seams.make(x) : nullptr;
    } else if (jpatcher_getdirty(x) && seams.refresh) {
        seams.refresh(x->dependencylist);
    }
    return x->dependencylist;
}

void jpatcher_dependency(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    if (!x || argc < 1 || atom_gettype(argv) != ATOM_SYMBOL)
        return;
    const std::string sub = atom_getsym(argv)->s_name;
    const bool hasArgument = argc >= 2;
    // Stays null when the argument is missing or is a number, and the branches that need a name
    // then do nothing.
    t_symbol *argument = hasArgument && atom_gettype(argv + 1) == ATOM_SYMBOL ? atom_getsym(argv + 1) : nullptr;
    if (sub == "add") {
        if (!argument)
            return;
        // If no type is found, 0 is passed on, and the add is then refused when the name is
        // already listed under any type.
        uint32_t type = 0;
        fileformat_type(argument->s_name, &type);
        controllerAddDependency(x, argument, type);
    } else if (sub == "addfolder") {
        if (argument)
            controllerAddDependency(x, argument, kFolder);
    } else if (sub == "remove") {
        // Only the name is given, so the first entry with it goes, whatever its type; others of
        // the same name stay.
        if (argument)
            controllerRemoveDependencyAt(x, findIndex(x, argument, 0));
    } else if (sub == "removeat") {
        // The index counts from 0, and its range is checked by controllerRemoveDependencyAt.
        if (hasArgument && (atom_gettype(argv + 1) == ATOM_LONG || atom_gettype(argv + 1) == ATOM_FLOAT))
            controllerRemoveDependencyAt(x, static_cast<long>(atom_getlong(argv + 1)));
    } else if (sub == "clear") {
        controllerClearDependencies(x);
    } else if (sub == "dump") {
        postEntries(x);
    } else if (sub == "dumpall") {
        postList(x);
    } else if (sub == "cleardependencylist") {
        freeCachedList(x);
    } else if (sub == "build") {
        buildCollective(x);
    }
}

void jpatcher_savedependencies(t_jpatcher *x, t_dictionary *d)
{
    // Can run before the null check below because it answers 0 for a null patcher.
    const long n = jpatcher_getnumdependencies(x);
    // With no entries the key is left out, which jpatcher_restoredependencies reads as an empty
    // list. A patcher with a project writes nothing here.
    if (!x || !d || x->project || n < 1)
        return;
    std::vector<t_atom> entries;
    std::vector<void *> items(static_cast<size_t>(n));
    items.resize(static_cast<size_t>(std::max<t_atom_long>(linklist_makearray(x->dependencies, items.data(), n), 0)));
    for (void *item : items) {
        auto *e = static_cast<t_jpatcher_dependency *>(item);
        t_dictionary *entry = dictionary_new();
        if (!entry)
            continue;
        dictionary_appendsym(entry, gensym("name"), e->name);
        // The type is stored as its symbol, which the restore turns back into the number.
        dictionary_appendsym(entry, gensym("type"), typeSymbol(e->type));
        entries.push_back(zov::objectAtom(entry));
    }
    appendOwnedEntries(d, gensym("dependencies"), entries);
}

// Without the key, the explicit list is dropped. With it, the entries are added to those already
// present, or passed to the project if the patcher has one.
void jpatcher_restoredependencies(t_jpatcher *x, t_dictionary *d)
{
    if (!x || !d)
        return;
    t_symbol *const key = gensym("dependencies");
    long argc = 0;
    t_atom *argv = nullptr;
    if (!dictionary_hasentry(d, key) || dictionary_getatoms(d, key, &argc, &argv) != ZOV_ERR_NONE) {
        if (x->dependencies)
            object_free(x->dependencies);
        x->dependencies = nullptr;
        return;
    }
    std::set<std::pair<t_symbol *, uint32_t>> seen;
    std::unordered_set<t_symbol *> seenNames;
    // The sets start with what the list already holds, so an entry in both the list and the
    // dictionary is not added twice.
    if (const long n = jpatcher_getnumdependencies(x)) {
        std::vector<void *> items(static_cast<size_t>(n));
        items.resize(static_cast<size_t>(std::max<t_atom_long>(linklist_makearray(x->dependencies, items.data(), n), 0)));
        for (void *item : items) {
            auto *e = static_cast<t_jpatcher_dependency *>(item);
            seen.insert({e->name, e->type});
            seenNames.insert(e->name);
        }
    }
    bool added = false;
    for (long i = 0; i < argc; ++i) {
        t_symbol *name = nameOf(argv + i);
        if (!name)
            continue;
        auto *entry = static_cast<t_dictionary *>(atom_getobj(argv + i));
        t_symbol *typeName = nullptr;
        uint32_t type = 0;
        if (dictionary_getsym(entry, gensym("type"), &typeName) == ZOV_ERR_NONE)
            fileformat_symtofiletype(typeName, &type);
        if (!x->project) {
            // The same rule as jpatcher_adddependency, without searching the list per entry.
            if (seen.count({name, type}) || (type == 0 && seenNames.count(name)))
                continue;
            if (appendEntry(x, name, type)) {
                added = true;
                // Both sets are updated along with the list, so repeats within the dictionary
                // itself are caught too.
                seen.insert({name, type});
                seenNames.insert(name);
            }
        } else if (type != kFolder) {
            char file[MAX_PATH_CHARS] = "";
            short path = 0;
            // The project takes a folder number and a file name, so the stored path is split
            // first; an entry whose path cannot be split is passed over. The number is widened to
            // t_atom_long so that the argument has the size of a pointer.
            if (path_frompathname(name->s_name, &path, file) == 0)
                object_method(x->project, gensym("add"), gensym(file), reinterpret_cast<void *>(static_cast<t_atom_long>(path)));
        } else {
            short path = 0;
            if (nameinpath(name->s_name, &path) == 0)
                object_method(x->project, gensym("addfolder"), reinterpret_cast<void *>(static_cast<t_atom_long>(path)));
        }
    }
    // One notice after the loop serves for all entries; sending it for each would repeat the work
    // as many times as there are entries.
    if (x->project)
        object_method(x->project, gensym("update"));
    else if (added)
        jpatcher_updatedependencies(x);
}

// Applies the same test as collectExtern to a list handed in from outside, which has no set of
// names, so each call compares the class with every item in it.
long jpatcher_unique3rdpartyexternslist(t_linklist *list, t_object *obj)
{
    if (!list || !obj || !isThirdPartyExtern(obj))
        return 0;
    t_symbol *name = object_classname(obj);
    const t_atom_long count = linklist_getsize(list);
    for (t_atom_long i = 0; i < count; ++i)
        if (object_classname(linklist_getindex(list, i)) == name)
            return 0;
    linklist_append(list, obj);
    return 0;
}

long jpatcher_doappenddependencycachetodictionary(t_jpatcher *x, t_dictionary *d, long filter)
{
    // The cache describes the whole tree, so only the top-level patcher writes it; for a
    // subpatcher nothing is added.
    if (!x || !d || jpatcher_getparentpatcher(x))
        return 0;
    std::vector<t_atom> entries;
    // File names already taken care of, used further down to leave out externals that the items
    // name themselves.
    std::unordered_set<t_symbol *> named;
    // What the computed list would give (step 2): the projects layer's list when installed,
    // else the cache the file was loaded with, as read.
    t_object *list = jpatcher_getdependencylist(x);
    const DependencyListSeams &seams = listSeams();
    t_dictionary *kept = nullptr;
    if (list && seams.size && seams.item) {
        uint32_t types[64];
        short typecount = 0;
        if (filter)
            typelist_make(types, TYPELIST_EXTERNALS, &typecount);
        const long size = seams.size(list);
        for (long i = 0; i < size; ++i) {
            DependencyItem item;
            // An item without a folder is left out of the cache.
            if (!seams.item(list, i, &item) || item.path == 0)
                continue;
            // With the filter on, an item that is not explicit goes if its type is unknown or is
            // one of the external types; explicit items stay. A dropped item does not enter named,
            // so a loaded external can still be added from the tree below.
            if (filter && !(item.flags & 1) && (item.type == 0 || typelist_included(item.type, types, typecount)))
                continue;
            t_dictionary *entry = dictionary_new();
            if (!entry)
                continue;
            dictionary_appendsym(entry, gensym("name"), item.name);
            dictionary_appendsym(entry, gensym("type"), typeSymbol(item.type));
            // Marks an item that has neither of the two lowest flag bits: flags of 0 or 4 give the
            // mark, 1, 2 or 3 do not.
            if (!(item.flags & 3))
                dictionary_appendlong(entry, gensym("implicit"), 1);
            named.insert(item.name);
            entries.push_back(zov::objectAtom(entry));
        }
    } else if (x->kept && dictionary_hasentry(x->kept, gensym("dependency_cache"))) {
        long argc = 0;
        t_atom *argv = nullptr;
        dictionary_getatoms(x->kept, gensym("dependency_cache"), &argc, &argv);
        for (long i = 0; i < argc; ++i) {
            if (!isDictionary(argv + i))
                continue;
            // A dictionary without a name is still copied below; it just cannot keep out an
            // external.
            if (t_symbol *name = nameOf(argv + i))
                named.insert(name);
            // Cloned because the array built at the end owns its entries and frees them, while the
            // originals still belong to the patcher's kept keys.
            entries.push_back(zov::objectAtom(dictionary_clone(static_cast<t_dictionary *>(atom_getobj(argv + i)))));
        }
        kept = x->kept;
    }
    (void)kept;
    if (x->classnamespace == gensym("box")) {
        t_linklist *externs = linklist_new();
        if (externs) {
            // The list only refers to the boxes, so freeing it below leaves the tree untouched.
            linklist_flags(externs, OBJ_FLAG_REF);
            ExternCollector collector{externs, {}};
            jpatcher_iterate(x, zov::asMethod(&collectExtern), &collector, JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_BOXSPACE,
                             nullptr);
            const t_atom_long count = linklist_getsize(externs);
            for (t_atom_long i = 0; i < count; ++i) {
                char text[MAX_PATH_CHARS];
                // The name needs its file ending to compare with the items, which are named by
                // file: a class "foo" is looked up as "foo.zvo".
                snprintf(text, sizeof text, "%s.%s", object_classname(linklist_getindex(externs, i))->s_name, "zvo");
                t_symbol *name = gensym(text);
                // The insert both asks and records. A name supplied by the computed list or by the
                // kept cache is not written a second time.
                if (!named.insert(name).second)
                    continue;
                t_dictionary *entry = dictionary_new();
                if (!entry)
                    continue;
                dictionary_appendsym(entry, gensym("name"), name);
                dictionary_appendsym(entry, gensym("type"), gensym("iLaX"));
                entries.push_back(zov::objectAtom(entry));
            }
            object_free(externs);
        }
    }
    // Runs even when nothing was collected, and from here the entries belong to the array or have
    // been freed.
    appendOwnedEntries(d, gensym("dependency_cache"), entries);
    return 0;
}

} // extern "C"
