/* Collections and their files. A user or package collection is one JSON file
   "<name>.zovcoll" holding a collection dictionary; the factory list "factory_content.json"
   holds {"collections": [...]}.

   A name holding "/", "\" or a leading "." is no collection: it would name a file in another
   folder or a hidden one, so reading finds nothing and writing, renaming and deleting answer
   -1 with a console line. Containers nest at most 64 deep when read; deeper ones are skipped.
   Writing answers the write's code and notifies "modified" only when the file was written.
   Renaming refuses a new name that maps to the old file (compared without case) and a
   collection that is never written, and deletes the old file only once the new one reads
   back. */
#include "browser/collections.h"
#include "browser/searchseams.h"

#include <cstring>
#include <string>
#include <vector>
#include <strings.h>

#include "data/stringobject.h"
#include "files/dictionaryfiles.h"
#include "files/fileformats.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"

namespace {

// Depth counts from 0 for the outermost collection, so a nested one at depth 64 is still built,
// while one at depth 65 makes make() answer null and is left out together with all it holds.
enum { kNestingMax = 64 };

const char *const kSuffix = ".zovcoll";
const char *const kFactoryFile = "factory_content.json";
// Must spell the same four letters as the "zQur" registered in collection_initclass; folderNames
// compares each file's type with this value and would list nothing if the two differed.
const uint32_t kCollectionType = uint32_t('z') << 24 | uint32_t('Q') << 16 | uint32_t('u') << 8 | uint32_t('r');

t_class *g_collectionClass = nullptr;
t_class *g_listClass = nullptr;
t_class *g_managerClass = nullptr;
t_object *g_manager = nullptr;

// Indexed by type number: 1 is container, 2 is filelist, 4 is query. 0 and 3 both read "unknown",
// which typeOf turns back into COLLECTION_TYPE_NONE.
const char *const kTypeNames[] = {"unknown", "container", "filelist", "unknown", "query"};

t_symbol *typeName(long type) { return gensym(type >= 1 && type <= 4 ? kTypeNames[type] : "unknown"); }

long typeOf(t_symbol *name)
{
    if (!name)
        return COLLECTION_TYPE_NONE;
    if (std::strcmp(name->s_name, "container") == 0)
        return COLLECTION_TYPE_CONTAINER;
    if (std::strcmp(name->s_name, "filelist") == 0)
        return COLLECTION_TYPE_FILELIST;
    if (std::strcmp(name->s_name, "query") == 0)
        return COLLECTION_TYPE_QUERY;
    return COLLECTION_TYPE_NONE;
}

// True for the types that get a file of their own. Writing, cloning and renaming all depend on it,
// so containers and collections of unknown type are left out of all three.
bool written(const t_collection *x) { return x->type == COLLECTION_TYPE_FILELIST || x->type == COLLECTION_TYPE_QUERY; }

std::string fileName(t_symbol *name) { return std::string(name->s_name) + kSuffix; }

// Does nothing until collection_initclass has made the manager, so callers need not check for it.
void notifyManager(const char *message, t_symbol *name)
{
    if (g_manager)
        object_notify(g_manager, gensym(message), name);
}

// Answers true when the name is refused, so callers return at once on true. A null name is refused
// too and printed as an empty string.
bool refuseName(t_symbol *name)
{
    if (name && zov::browser::collectionNameIsValid(name->s_name))
        return false;
    error("collection %s: not a valid collection name", name ? name->s_name : "");
    return true;
}

t_collection *fromDictionary(t_dictionary *d, int depth);

/* One item of new contents, or false when it is skipped. */
bool copyItem(const t_atom &in, long type, int depth, t_atom &out)
{
    // Numbers and symbols are copied by value; only objects need a copy of their own.
    if (in.a_type != ATOM_OBJECT) {
        out = in;
        return true;
    }
    t_object *o = in.a_w.w_obj;
    t_symbol *cls = o ? object_classname(o) : nullptr;
    // The string is duplicated so that the collection owns its item and the source dictionary can
    // be freed right after reading.
    if (cls == gensym("string")) {
        atom_setobj(&out, string_new(string_getptr(reinterpret_cast<t_string *>(o))));
        return true;
    }
    // Only a container may hold dictionaries, and each becomes a nested collection one level
    // deeper. In a file list or query the same item falls through and is skipped.
    if (cls == gensym("dictionary") && type == COLLECTION_TYPE_CONTAINER) {
        t_collection *nested = fromDictionary(reinterpret_cast<t_dictionary *>(o), depth + 1);
        if (!nested)
            return false;
        atom_setobj(&out, nested);
        return true;
    }
    // Other objects and null ones are dropped. Contents therefore hold only plain atoms, owned
    // strings and owned collections, which collection_free and collection_getcontents rely on.
    return false;
}

// All collections are built here. It works in mutual recursion with copyItem and fromDictionary: a
// dictionary inside a container comes back to this function with depth + 1, and a null answer
// there skips just that item.
t_collection *make(t_symbol *name, long type, long argc, t_atom *argv, int depth)
{
    if (!name || !zov::browser::collectionNameIsValid(name->s_name) || depth > kNestingMax)
        return nullptr;
    if (!g_collectionClass)
        collection_initclass();
    auto *x = static_cast<t_collection *>(object_alloc(g_collectionClass));
    if (!x)
        return nullptr;
    x->name = name;
    x->type = static_cast<int32_t>(type);
    x->contents = nullptr;
    // A null argv means no contents at all, which differs from an empty list made with a valid
    // argv and argc 0. collection_clone keeps the two apart.
    if (!argv)
        return x;
    x->contents = linklist_new();
    // The elements are plain memory blocks holding one atom each, not objects. The list therefore
    // looks after the blocks, while objects inside the atoms are left to collection_free.
    linklist_flags(x->contents, OBJ_FLAG_MEMORY);
    for (long i = 0; i < argc; ++i) {
        t_atom item;
        if (!copyItem(argv[i], type, depth, item))
            continue;
        auto *block = reinterpret_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
        if (!block) {
            // The item was already duplicated by copyItem and nothing else refers to it, so it
            // must be freed here or it would leak.
            if (item.a_type == ATOM_OBJECT)
                object_free(item.a_w.w_obj);
            continue;
        }
        *block = item;
        linklist_append(x->contents, block);
    }
    linklist_readonly(x->contents, 1);
    return x;
}

t_collection *fromDictionary(t_dictionary *d, int depth)
{
    t_symbol *name = nullptr;
    // Both a "name" and a "contents" entry are required. The type is optional: without it the
    // collection gets COLLECTION_TYPE_NONE and can be read but not written.
    if (!d || dictionary_getsym(d, gensym("name"), &name) != ZOV_ERR_NONE || !dictionary_hasentry(d, gensym("contents")))
        return nullptr;
    t_symbol *type = nullptr;
    dictionary_getsym(d, gensym("type"), &type);
    long argc = 0;
    t_atom *argv = nullptr;
    dictionary_getatoms(d, gensym("contents"), &argc, &argv);
    // When no atoms come back, argv stays null. The address of this unused atom then stands in for
    // it, so make() builds an empty list instead of null contents; with argc 0 the atom is not
    // read.
    t_atom none;
    return make(name, typeOf(type), argc, argv ? argv : &none, depth);
}

void collection_free(t_collection *x)
{
    if (!x->contents)
        return;
    // The objects go first, while the atoms that point to them still exist. A nested collection
    // comes back through this function when it is freed, so a whole tree is released from its
    // root.
    for (t_llelem *node = x->contents->head; node; node = node->next) {
        auto *item = static_cast<t_atom *>(node->thing);
        if (item && item->a_type == ATOM_OBJECT)
            object_free(item->a_w.w_obj);
    }
    object_free(x->contents);
    x->contents = nullptr;
}

t_symbol *collection_getname(t_collection *x) { return x->name; }

t_symbol *collection_gettype(t_collection *x) { return typeName(x->type); }

// Builds a deep copy that the caller owns. Nested collections turn into dictionaries through
// collection_todictionary, which calls back here for their contents; other objects are cloned.
// Null contents give an empty array.
t_atomarray *collection_getcontents(t_collection *x)
{
    t_atomarray *array = atomarray_new(0, nullptr);
    if (!array)
        return nullptr;
    // The array owns the copies made below, so freeing it frees them too. This is why no object of
    // the collection itself may be put into it.
    atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
    for (t_llelem *node = x->contents ? x->contents->head : nullptr; node; node = node->next) {
        auto *item = static_cast<t_atom *>(node->thing);
        if (!item)
            continue;
        t_atom copy = *item;
        if (item->a_type == ATOM_OBJECT) {
            t_object *o = item->a_w.w_obj;
            t_object *made = object_classname(o) == gensym("collection")
                                 ? reinterpret_cast<t_object *>(collection_todictionary(reinterpret_cast<t_collection *>(o)))
                                 : static_cast<t_object *>(object_clone(o));
            // An object that could not be copied is left out, since appending the original would
            // give it two owners.
            if (!made)
                continue;
            atom_setobj(&copy, made);
        }
        atomarray_appendatom(array, &copy);
    }
    return array;
}

t_collection *collection_clone(t_collection *x)
{
    // The types that pass hold no nested collections, so the dictionaries collection_getcontents
    // makes for containers do not occur below.
    if (!written(x))
        return nullptr;
    t_atomarray *items = collection_getcontents(x);
    long argc = 0;
    t_atom *argv = nullptr;
    if (items)
        atomarray_getatoms(items, &argc, &argv);
    t_atom none;
    // make() duplicates the items once more, so the temporary array can be freed straight after.
    // The inner choice keeps an empty list empty, the outer one keeps null contents null.
    t_collection *copy = make(x->name, x->type, argc, x->contents ? (argv ? argv : &none) : nullptr, 0);
    object_free(items);
    return copy;
}

/* The list's messages. */

long list_getsize(t_collectionlist *x) { return linklist_getsize(x->list); }

// Index and size cover the top level only, so a container counts as one entry here, while
// list_getnamed and list_getnames look inside it.
t_collection *list_getindex(t_collectionlist *x, long index)
{
    return index < 0 || index >= linklist_getsize(x->list) ? nullptr
                                                            : static_cast<t_collection *>(linklist_getindex(x->list, index));
}

/* Non-container collections, containers expanded depth first. */
template <typename Visit>
bool visitLeaves(t_linklist *list, bool items, Visit &&visit)
{
    for (t_llelem *node = list ? list->head : nullptr; node; node = node->next) {
        t_collection *c = nullptr;
        // Two kinds of list pass through here. A collection list stores t_collection pointers
        // directly, but a container's contents store atoms that may hold a collection, so items
        // must be true for every nested call.
        if (items) {
            auto *item = static_cast<t_atom *>(node->thing);
            if (item && item->a_type == ATOM_OBJECT && object_classname(item->a_w.w_obj) == gensym("collection"))
                c = reinterpret_cast<t_collection *>(item->a_w.w_obj);
        } else {
            c = static_cast<t_collection *>(node->thing);
        }
        if (!c)
            continue;
        if (c->type == COLLECTION_TYPE_CONTAINER) {
            // A true answer from visit ends the whole walk, so it has to be passed up through each
            // level of containers.
            if (visitLeaves(c->contents, true, visit))
                return true;
        } else if (visit(c)) {
            return true;
        }
    }
    return false;
}

// Symbols are unique per spelling, so comparing pointers compares names. The first match in
// depth-first order wins, and the result still belongs to the list: it must be cloned before the
// list is freed.
t_collection *list_getnamed(t_collectionlist *x, t_symbol *name)
{
    t_collection *found = nullptr;
    visitLeaves(x->list, false, [&](t_collection *c) {
        if (c->name != name)
            return false;
        found = c;
        return true;
    });
    return found;
}

// Containers are kept as nested dictionaries here, not expanded. An empty list gives null, which
// makes list_write answer -1 without touching the file.
t_dictionary *list_todictionary(t_collectionlist *x)
{
    if (linklist_getsize(x->list) == 0)
        return nullptr;
    t_atomarray *array = atomarray_new(0, nullptr);
    atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
    for (t_llelem *node = x->list->head; node; node = node->next) {
        t_atom a;
        atom_setobj(&a, collection_todictionary(static_cast<t_collection *>(node->thing)));
        atomarray_appendatom(array, &a);
    }
    t_dictionary *d = dictionary_new();
    dictionary_appendatomarray(d, gensym("collections"), reinterpret_cast<t_object *>(array));
    return d;
}

t_zov_err list_write(t_collectionlist *x, const char *filename, short path)
{
    t_dictionary *d = list_todictionary(x);
    if (!d)
        return -1;
    const t_zov_err code = dictionary_write(d, filename, path);
    object_free(d);
    return code;
}

// Names come in depth-first order with duplicates kept. No names is a success with a null array;
// -4 means the array could not be allocated. The caller frees the array with sysmem_freeptr, but
// not the symbols.
t_zov_err list_getnames(t_collectionlist *x, long *count, t_symbol ***names)
{
    std::vector<t_symbol *> found;
    visitLeaves(x->list, false, [&](t_collection *c) {
        found.push_back(c->name);
        return false;
    });
    *count = 0;
    *names = nullptr;
    if (found.empty())
        return 0;
    auto **array = reinterpret_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * found.size()));
    if (!array)
        return -4;
    std::memcpy(array, found.data(), sizeof(t_symbol *) * found.size());
    *count = static_cast<long>(found.size());
    *names = array;
    return 0;
}

void list_free(t_collectionlist *x)
{
    if (x->list)
        object_free(x->list);
}

t_collectionlist *newList()
{
    auto *x = static_cast<t_collectionlist *>(object_alloc(g_listClass));
    if (x)
        x->list = linklist_new();
    return x;
}

// Null means that the "collections" entry is missing or the list could not be made. Entries that
// are not usable collection dictionaries are skipped, so the list may be shorter than the array,
// or empty.
t_collectionlist *listFromDictionary(t_dictionary *d)
{
    long argc = 0;
    t_atom *argv = nullptr;
    if (!d || dictionary_getatoms(d, gensym("collections"), &argc, &argv) != ZOV_ERR_NONE)
        return nullptr;
    t_collectionlist *list = newList();
    for (long i = 0; list && i < argc; ++i) {
        if (argv[i].a_type != ATOM_OBJECT || object_classname(argv[i].a_w.w_obj) != gensym("dictionary"))
            continue;
        if (t_collection *c = collection_fromdictionary(reinterpret_cast<t_dictionary *>(argv[i].a_w.w_obj)))
            linklist_append(list->list, c);
    }
    return list;
}

t_collection *readFile(const std::string &file, short path)
{
    t_dictionary *d = nullptr;
    if (dictionary_read(file.c_str(), path, &d) != ZOV_ERR_NONE || !d)
        return nullptr;
    t_collection *c = collection_fromdictionary(d);
    // The collection holds its own copies, so the dictionary is no longer needed. The collection's
    // name comes from the "name" entry, not from the file name.
    object_free(d);
    return c;
}

/* The collection file names of a folder, in folder order, without the suffix. */
std::vector<t_symbol *> folderNames(short path)
{
    std::vector<t_symbol *> names;
    t_folderstate *state = path_openfolder(path);
    if (!state)
        return names;
    uint32_t type = 0;
    char name[MAX_PATH_CHARS];
    while (path_foldernextfile(state, &type, name, 0)) {
        // A file counts only with both the registered type and the suffix. The name is cut in
        // place at the suffix, so "Drums.zovcoll" is listed as "Drums".
        char *at = std::strstr(name, kSuffix);
        if (type != kCollectionType || !at)
            continue;
        *at = '\0';
        if (zov::browser::collectionNameIsValid(name))
            names.push_back(gensym(name));
    }
    path_closefolder(state);
    return names;
}

// Wraps collection_getnamesinvol and moves its array into a vector. An empty source is a success
// with no names; on failure the vector is left as it was.
bool namesOf(const char *filename, short path, std::vector<t_symbol *> &names)
{
    long count = 0;
    t_symbol **array = nullptr;
    if (collection_getnamesinvol(filename, path, &count, &array) != 0)
        return false;
    names.assign(array, array + count);
    sysmem_freeptr(array);
    return true;
}

bool contains(const std::vector<t_symbol *> &names, t_symbol *name)
{
    for (t_symbol *s : names)
        if (s == name)
            return true;
    return false;
}

/* Calls visit(list file or null, folder) for each chosen source that exists, in order. */
template <typename Visit>
void visitSources(long sources, Visit &&visit)
{
    // The sources are bits and can be combined. The order is fixed as user, factory, packages, so
    // a lookup that stops at the first hit prefers the user's collection over others of the same
    // name.
    if (sources & COLLECTION_SOURCE_USER) {
        if (const short user = zov::browser::userCollectionsFolder(false); user && visit(nullptr, user))
            return;
    }
    if (sources & COLLECTION_SOURCE_FACTORY) {
        if (const short factory = zov::browser::factoryCollectionsFolder(); factory && visit(kFactoryFile, factory))
            return;
    }
    if (sources & COLLECTION_SOURCE_PACKAGES) {
        for (const auto &folder : zov::browser::packageCollectionFolders())
            if (visit(nullptr, folder.path))
                return;
    }
}

// Tries both spellings because a file system may tell upper from lower case. Folder number 0
// stands for not found, here and in the callers.
short subfolder(short parent, const char *lower, const char *upper)
{
    short found = 0;
    if (path_getpath(parent, lower, &found) == 0 && found)
        return found;
    if (path_getpath(parent, upper, &found) == 0 && found)
        return found;
    return 0;
}

// Without create, a missing folder just gives 0. With create it is made as "Library", but only
// after both spellings were looked for, so an existing "library" is reused.
short userLibraryFolder(bool create)
{
    const short documents = path_userzovfolder();
    if (!documents)
        return 0;
    short library = subfolder(documents, "library", "Library");
    if (!library && create && path_createfolder(documents, "Library", &library) != 0)
        library = 0;
    return library;
}

void manager_free(t_object *) {}

} // namespace

namespace zov::browser {

// Only a leading dot matters, so "My.Kit" passes while ".Kit" and "Kits/Bass" do not. Null and the
// empty string are refused as well.
bool collectionNameIsValid(const char *name)
{
    return name && *name && name[0] != '.' && !std::strpbrk(name, "/\\");
}

// Lookups pass false so that browsing creates no folders; collection_updatefromdictionary passes
// true because it is about to write.
short userCollectionsFolder(bool create)
{
    const short library = userLibraryFolder(create);
    if (!library)
        return 0;
    short folder = subfolder(library, "collections", "Collections");
    if (!folder && create && path_createfolder(library, "Collections", &folder) != 0)
        folder = 0;
    return folder;
}

short factoryCollectionsFolder() { return searchSeams().factoryFolder(); }

std::vector<PackageFolder> packageCollectionFolders()
{
    std::vector<PackageFolder> folders;
    t_linklist *list = searchSeams().packageSubpaths("collections");
    for (t_llelem *node = list ? list->head : nullptr; node; node = node->next) {
        // The list elements are folder numbers stored in the pointer field, not addresses, so they
        // must not be dereferenced.
        const auto path = static_cast<short>(reinterpret_cast<t_ptr_int>(node->thing));
        char own[MAX_PATH_CHARS], package[MAX_PATH_CHARS];
        short parent = 0, grandparent = 0;
        // The package name is that of the parent folder: for "Foo/collections" own is
        // "collections" and package is "Foo". An entry whose names cannot be looked up is skipped.
        if (!path || path_getname(path, own, &parent) != 0 || path_getname(parent, package, &grandparent) != 0)
            continue;
        folders.push_back({path, package});
    }
    if (list)
        object_free(list);
    return folders;
}

} // namespace zov::browser

extern "C" {

void collection_initclass(void)
{
    // The functions that need a class call this when it is not yet set, so a second call must
    // return early; otherwise it would register the classes and the manager again.
    if (g_collectionClass)
        return;
    t_class *c = class_new("collection", nullptr, zov::asMethod(&collection_free), sizeof(t_collection), nullptr,
                           ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&collection_getname), "getname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&collection_getcontents), "getcontents", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&collection_gettype), "gettype", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&collection_clone), "object_clone", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_collectionClass = c;

    t_class *l = class_new("collectionlist", nullptr, zov::asMethod(&list_free), sizeof(t_collectionlist), nullptr,
                           ATOM_NOTCALLABLE, 0);
    class_addmethod(l, zov::asMethod(&list_getsize), "getsize", ATOM_NOTCALLABLE, 0);
    class_addmethod(l, zov::asMethod(&list_getindex), "getindex", ATOM_NOTCALLABLE, 0);
    class_addmethod(l, zov::asMethod(&list_getnamed), "getnamed", ATOM_NOTCALLABLE, 0);
    class_addmethod(l, zov::asMethod(&list_write), "write", ATOM_NOTCALLABLE, 0);
    class_addmethod(l, zov::asMethod(&list_todictionary), "todictionary", ATOM_NOTCALLABLE, 0);
    class_addmethod(l, zov::asMethod(&list_getnames), "getnames", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), l);
    g_listClass = l;

    t_class *m = class_new("collectionmanager", nullptr, zov::asMethod(&manager_free), sizeof(t_object), nullptr,
                           ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), m);
    g_managerClass = m;
    g_manager = static_cast<t_object *>(object_alloc(m));
    object_register(gensym("nobox"), symbol_unique(), g_manager);
    // Binds the single manager to a fixed symbol, so other code can find the object that sends
    // "modified" and "delete" through this name.
    gensym("##collectionmanager##")->s_thing = g_manager;

    // Adds the file format only when the suffix is not known yet. The type code is what
    // folderNames later expects for these files.
    if (fileformat_suffixtotype(kSuffix) == 0)
        fileformat_add(gensym(kSuffix), gensym("zQur"), 0, gensym("Collection"), gensym("collection"));
}

// The items are copied, so argv and its objects stay with the caller. A null answer means an
// invalid name or failed allocation.
t_collection *collection_new(t_symbol *name, long type, long argc, t_atom *argv)
{
    return make(name, type, argc, argv, 0);
}

t_collection *collection_fromdictionary(t_dictionary *d) { return fromDictionary(d, 0); }

// The exact counterpart of fromDictionary: "contents" is added even for a collection without any,
// because reading back refuses a dictionary that lacks the entry. The caller owns the result.
t_dictionary *collection_todictionary(t_collection *x)
{
    if (!x)
        return nullptr;
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("name"), x->name);
    dictionary_appendsym(d, gensym("type"), typeName(x->type));
    t_atomarray *contents = collection_getcontents(x);
    dictionary_appendatomarray(d, gensym("contents"), reinterpret_cast<t_object *>(contents));
    return d;
}

// Answers 0 without writing for null, containers and unknown types, so 0 alone does not prove that
// a file exists. Code that needs the file has to test written() first, as renaming does.
t_zov_err collection_write(t_collection *x, short path)
{
    if (!x || !written(x))
        return 0;
    if (refuseName(x->name))
        return -1;
    t_dictionary *d = collection_todictionary(x);
    const t_zov_err code = dictionary_write(d, fileName(x->name).c_str(), path);
    object_free(d);
    if (code == 0)
        notifyManager("modified", x->name);
    return code;
}

t_zov_err collection_deletenamed(t_symbol *name)
{
    if (refuseName(name))
        return -1;
    const short user = zov::browser::userCollectionsFolder(false);
    const std::string file = fileName(name);
    // Only the user's folder is ever touched; factory and package collections cannot be deleted
    // here. A missing file answers -1, and listeners hear of the deletion only after it has
    // succeeded.
    if (!user || !path_exists(user, file.c_str()) || path_deletefile(file.c_str(), user) != 0)
        return -1;
    notifyManager("delete", name);
    return 0;
}

t_zov_err collection_renamenamed(t_symbol *oldname, t_symbol *newname)
{
    if (refuseName(oldname) || refuseName(newname))
        return -1;
    const short user = zov::browser::userCollectionsFolder(false);
    if (!user)
        return -1;
    const std::string oldFile = fileName(oldname), newFile = fileName(newname);
    // Where the file system ignores case, "Bass.zovcoll" and "bass.zovcoll" are one file. Writing
    // the new name would overwrite the old file, and the delete that follows would then remove the
    // only copy.
    if (strcasecmp(oldFile.c_str(), newFile.c_str()) == 0) {
        error("collection %s: the new name %s gives the same file", oldname->s_name, newname->s_name);
        return -1;
    }
    t_collection *x = readFile(oldFile, user);
    if (!x)
        return -1;
    t_zov_err code = -1;
    if (written(x)) {
        // The name is stored inside the file as well as in its file name, so the collection is
        // written anew under the new name instead of the file being moved.
        x->name = newname;
        t_collection *check = nullptr;
        // The order protects the data: write, read back, then delete. If writing or reading back
        // fails, the old file is still there. On success listeners get "modified" for the new
        // name, then "delete" for the old one.
        if (collection_write(x, user) == 0 && (check = readFile(newFile, user)) != nullptr &&
            path_deletefile(oldFile.c_str(), user) == 0) {
            notifyManager("delete", oldname);
            code = 0;
        }
        if (check)
            object_free(check);
    } else {
        error("collection %s: only file lists and stored searches can be renamed", oldname->s_name);
    }
    object_free(x);
    return code;
}

t_zov_err collection_updatefromdictionary(t_dictionary *d)
{
    long argc = 0;
    t_atom *argv = nullptr;
    if (!d || dictionary_getatoms(d, gensym("collections"), &argc, &argv) != ZOV_ERR_NONE || argc == 0)
        return -1;
    t_collectionlist *list = listFromDictionary(d);
    const short user = zov::browser::userCollectionsFolder(true);
    // Writes only the top-level entries, each to its own file. A container passes through
    // collection_write without a file, and its members are not visited.
    for (t_llelem *node = list && user ? list->list->head : nullptr; node; node = node->next)
        collection_write(static_cast<t_collection *>(node->thing), user);
    if (list)
        object_free(list);
    return 0;
}

// On success the caller owns the list and frees it with object_free. The output is cleared before
// anything can fail, so it is null after an error.
t_zov_err collectionlist_read(const char *filename, short path, t_collectionlist **list)
{
    if (!list)
        return -1;
    *list = nullptr;
    if (!g_listClass)
        collection_initclass();
    t_dictionary *d = nullptr;
    if (!filename || dictionary_read(filename, path, &d) != ZOV_ERR_NONE || !d)
        return -1;
    *list = listFromDictionary(d);
    object_free(d);
    return *list ? 0 : -1;
}

t_collection *collection_getnamedinvol(const char *filename, short path, t_symbol *name)
{
    if (!name || !zov::browser::collectionNameIsValid(name->s_name))
        return nullptr;
    // Folder number 0 stands for the user's collections folder, which is not created when missing.
    // The other functions taking a folder and an optional list file follow the same rule.
    if (!path && !(path = zov::browser::userCollectionsFolder(false)))
        return nullptr;
    if (filename) {
        t_collectionlist *list = nullptr;
        if (collectionlist_read(filename, path, &list) != 0)
            return nullptr;
        t_collection *found = list_getnamed(list, name);
        // The match belongs to the list, which is freed next, so the caller gets a clone.
        t_collection *copy = found ? collection_clone(found) : nullptr;
        object_free(list);
        return copy;
    }
    // Without a list file, each collection has its own file and the name leads straight to it.
    return readFile(fileName(name), path);
}

t_zov_err collection_getnamesinvol(const char *filename, short path, long *count, t_symbol ***names)
{
    if (!count || !names)
        return -1;
    *count = 0;
    *names = nullptr;
    if (!path && !(path = zov::browser::userCollectionsFolder(false)))
        return -1;
    if (filename) {
        t_collectionlist *list = nullptr;
        if (collectionlist_read(filename, path, &list) != 0)
            return -1;
        const t_zov_err code = list_getnames(list, count, names);
        object_free(list);
        return code;
    }
    // Here the names come from the file names in the folder; the files are not opened.
    const std::vector<t_symbol *> found = folderNames(path);
    if (found.empty())
        return 0;
    *names = reinterpret_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * found.size()));
    if (!*names)
        return -4;
    std::memcpy(*names, found.data(), sizeof(t_symbol *) * found.size());
    *count = static_cast<long>(found.size());
    return 0;
}

t_zov_err collection_getallnames(t_atomarray **names, long sources)
{
    if (!names)
        return -1;
    *names = nullptr;
    t_atomarray *array = atomarray_new(0, nullptr);
    visitSources(sources, [&](const char *file, short path) {
        // A fresh vector for each source, so one that cannot be read adds nothing and the walk
        // goes on. A name found in several sources appears once for each.
        std::vector<t_symbol *> found;
        namesOf(file, path, found);
        for (t_symbol *s : found) {
            t_atom a;
            atom_setsym(&a, s);
            atomarray_appendatom(array, &a);
        }
        return false;
    });
    if (!array || atomarray_getsize(array) == 0) {
        object_free(array);
        return -1;
    }
    *names = array;
    return 0;
}

t_collection *collection_findnamed(t_symbol *name, long sources)
{
    t_collection *found = nullptr;
    visitSources(sources, [&](const char *file, short path) {
        std::vector<t_symbol *> names;
        // The first source that lists the name ends the search, even if loading from it then gives
        // null; later sources are not tried.
        if (!namesOf(file, path, names) || !contains(names, name))
            return false;
        found = collection_getnamedinvol(file, path, name);
        return true;
    });
    return found;
}

t_atomarray *collection_getatomarrayforvol(const char *filename, short path)
{
    if (!path && !(path = zov::browser::userCollectionsFolder(false)))
        return nullptr;
    if (filename) {
        // Unlike the functions above, this one returns the stored dictionaries and builds no
        // collections from them. The array is cloned because the original goes away with d.
        t_dictionary *d = nullptr;
        t_object *array = nullptr;
        t_atomarray *copy = nullptr;
        if (dictionary_read(filename, path, &d) == ZOV_ERR_NONE && d &&
            dictionary_getatomarray(d, gensym("collections"), &array) == ZOV_ERR_NONE && array)
            copy = atomarray_clone(reinterpret_cast<t_atomarray *>(array));
        if (d)
            object_free(d);
        if (copy)
            atomarray_flags(copy, ATOMARRAY_FLAG_FREECHILDREN);
        return copy;
    }
    t_atomarray *array = atomarray_new(0, nullptr);
    atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
    for (t_symbol *name : folderNames(path)) {
        t_dictionary *d = nullptr;
        if (dictionary_read(fileName(name).c_str(), path, &d) != ZOV_ERR_NONE || !d)
            continue;
        t_atom a;
        // The array takes the dictionary over, so d is not freed here. Files that cannot be read
        // are skipped.
        atom_setobj(&a, d);
        atomarray_appendatom(array, &a);
    }
    return array;
}

t_zov_err collection_getall(t_atomarray **dictionaries, long sources)
{
    if (!dictionaries)
        return -1;
    t_atomarray *all = atomarray_new(0, nullptr);
    atomarray_flags(all, ATOMARRAY_FLAG_FREECHILDREN);
    visitSources(sources, [&](const char *file, short path) {
        if (t_atomarray *some = collection_getatomarrayforvol(file, path)) {
            long argc = 0;
            t_atom *argv = nullptr;
            atomarray_getatoms(some, &argc, &argv);
            atomarray_appendatoms(all, argc, argv);
            // The children now belong to the combined array. Clearing the flag first lets this
            // array be freed without them; otherwise the combined array would hold freed
            // dictionaries.
            atomarray_flags(some, 0);
            object_free(some);
        }
        return false;
    });
    *dictionaries = all;
    // Finding nothing is a success with an empty array, unlike collection_getallnames, which
    // answers -1 then.
    return 0;
}

} // extern "C"
