/* The table keeps classes in the order they were first found, so that a search by name
   without a class finds the same class every run. A folder is scanned once per class, and a
   walk enters each folder once, so symlinked loops end. Messages sent to "#XXX" while a
   prototype file is read reach the swallowing "protoxxx" object. */

#include "files/prototypes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "files/dictionaryfiles.h"
#include "files/fileformats.h"
#include "files/fileoperations.h"
#include "files/messagebufferfiles.h"
#include "files/pathinternal.h"
#include "files/pathtable.h"
#include "files/projectservices.h"
#include "files/searchpath.h"
#include "files/typelist.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"

// Maps class names to prototype files and reads a chosen one as a dictionary or a message buffer.
// prototype_init5 collects the root folders, prototype_gather turns their subfolders into class
// names, and prototype_update remembers each class folder and walks it, which ends in
// protoclassrec_addfile. The type list has to be filled before that walk, because an empty list
// accepts no file. Table, type list and scan flag share one recursive lock; the two readers copy
// the record they need under it and open the file after letting it go.
struct _protoclassrec {
    t_symbol *c_classname;
    std::vector<t_protorec> c_prototypes;
    std::vector<short> c_folders;
    long c_reserved;
};

namespace {

constexpr size_t kNameBytes = 2048;
constexpr uint32_t kFolderType = 'f' << 24 | 'o' << 16 | 'l' << 8 | 'd';

/* Guards the table and the scan state. */
std::recursive_mutex g_prototypesLock;
// Records sit behind unique_ptr so that the raw pointers from findClass and protoclassrec_new stay
// valid when the vector grows.
std::vector<std::unique_ptr<t_protoclassrec>> g_classes; // in the order first found
bool g_scanned = false;
uint32_t g_types[TYPELIST_MAX];
short g_typeCount = 0;
t_class *g_swallowClass = nullptr;
t_object *g_swallower = nullptr;

t_protoclassrec *findClass(t_symbol *name)
{
    for (auto &c : g_classes)
        if (c->c_classname == name)
            return c.get();
    return nullptr;
}

bool isPrototypeType(uint32_t type)
{
    return typelist_included(type, g_types, g_typeCount) && g_typeCount > 0;
}

struct Entry {
    uint32_t type;
    std::string name;
};

// Reads the whole listing and closes the folder before returning, so the recursive walk keeps no
// folder open on its way down. A folder that can't be opened looks like an empty one.
std::vector<Entry> listFolder(short path)
{
    std::vector<Entry> entries;
    if (t_folderstate *folder = path_openfolder(path)) {
        uint32_t type = 0;
        char name[kNameBytes];
        while (path_foldernextfile(folder, &type, name, 0))
            entries.push_back({type, name});
        path_closefolder(folder);
    }
    return entries;
}

// Files in nested folders go to the same class, each with the number of the folder that directly
// holds it. The set is shared through the recursion: if folder 12 holds a link that resolves to
// 12, the second insert fails and the call returns.
void findFiles(t_protoclassrec *record, short path, std::set<short> &entered)
{
    if (!entered.insert(path).second)
        return;
    for (const Entry &e : listFolder(path)) {
        if (e.type == kFolderType) {
            short inner = 0;
            if (path_getpath(path, e.name.c_str(), &inner) == 0 && inner)
                findFiles(record, inner, entered);
        } else if (isPrototypeType(e.type)) {
            protoclassrec_addfile(record, e.name.c_str(), path);
        }
    }
}

std::vector<short> prototypeFolders()
{
    std::vector<short> folders;
    short own = 0;
    if (path_sysnameinpath("object-prototypes", &own) == 0 && own)
        folders.push_back(own);
    if (t_linklist *list = packages_createsubpathlist("object-prototypes", 0)) {
        for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i) {
            auto path = static_cast<short>(reinterpret_cast<t_ptr_int>(linklist_getindex(list, i)));
            bool known = false;
            for (short f : folders)
                known = known || f == path;
            // Drops zero and repeats but keeps the order: with own folder 5 and a list of 5, 0, 7
            // the result is 5, 7.
            if (path && !known)
                folders.push_back(path);
        }
        object_free(list);
    }
    return folders;
}

} // namespace

extern "C" {

void protoxxx_initclass(void)
{
    std::lock_guard<std::recursive_mutex> hold(g_prototypesLock);
    if (g_swallowClass)
        return;
    t_class *c = class_new("protoxxx", zov::asMethod(&protoxxx_new), nullptr, sizeof(t_object), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&protoxxx_anything), "anything", ATOM_VARLIST, 0);
    class_register(gensym("nobox"), c);
    g_swallowClass = c;
}

void *protoxxx_new(void)
{
    return g_swallowClass ? object_alloc(g_swallowClass) : nullptr;
}

void protoxxx_anything(t_object *, t_symbol *, long, t_atom *) {}

void prototype_init5(void)
{
    std::lock_guard<std::recursive_mutex> hold(g_prototypesLock);
    if (g_scanned)
        return;
    // Set before the search, so a run that finds no folder isn't repeated either, until
    // forgetPrototypes clears the flag.
    g_scanned = true;
    const std::vector<short> folders = prototypeFolders();
    if (folders.empty())
        return;
    protoxxx_initclass();
    if (!g_swallower)
        g_swallower = static_cast<t_object *>(protoxxx_new());
    gensym("#XXX")->s_thing = g_swallower;
    typelist_make(g_types, TYPELIST_PATCHERS, &g_typeCount);
    for (short folder : folders)
        prototype_gather(folder);
    path_remove(&zov::files::pathLists().search, folders.front(), 1);
}

// Only subfolders count; files lying directly in the root are passed over. Subfolders "dial" and
// "zov/dial" both stand for class "dial" and end up in one record with two folders.
void prototype_gather(short path)
{
    for (const Entry &e : listFolder(path)) {
        if (e.type != kFolderType)
            continue;
        short inner = 0;
        if (path_getpath(path, e.name.c_str(), &inner) != 0 || !inner)
            continue;
        if (e.name == "zov" || e.name == "z4u") {
            for (const Entry &c : listFolder(inner)) {
                short classFolder = 0;
                if (c.type == kFolderType && path_getpath(inner, c.name.c_str(), &classFolder) == 0 && classFolder)
                    prototype_update(gensym(c.name.c_str()), classFolder);
            }
        } else {
            prototype_update(gensym(e.name.c_str()), inner);
        }
    }
}

void prototype_update(t_symbol *classname, short path)
{
    if (!classname)
        return;
    std::lock_guard<std::recursive_mutex> hold(g_prototypesLock);
    t_protoclassrec *record = findClass(classname);
    if (!record)
        record = protoclassrec_new(classname);
    if (path && std::find(record->c_folders.begin(), record->c_folders.end(), path) == record->c_folders.end())
        record->c_folders.push_back(path);
    // Earlier folders are walked again too, even when path is 0. Names already recorded are turned
    // away by protoclassrec_addfile, so a rescan picks up new files but doesn't drop those that
    // are gone.
    for (short folder : record->c_folders)
        protoclassrec_findfiles(record, folder);
}

// Doesn't look for an existing record: a second one for the same class would stay hidden behind
// the first in findClass, so search there before calling. The table owns the record.
t_protoclassrec *protoclassrec_new(t_symbol *classname)
{
    std::lock_guard<std::recursive_mutex> hold(g_prototypesLock);
    g_classes.push_back(std::make_unique<t_protoclassrec>(t_protoclassrec{classname, {}, {}, 0}));
    return g_classes.back().get();
}

void protoclassrec_findfiles(t_protoclassrec *record, short path)
{
    if (!record || !path)
        return;
    std::set<short> entered;
    findFiles(record, path, entered);
}

void protoclassrec_addfile(t_protoclassrec *record, const char *filename, short path)
{
    if (!record || !filename)
        return;
    std::string name(filename);
    // Gives the in-place strip a writable buffer with 8 spare zero bytes: "big" grows from 3 to
    // 11. gensym reads up to the first zero, so the padding stays out of the name.
    name.resize(name.size() + 8);
    fileformat_stripsuffix(name.data(), g_types, g_typeCount);
    t_symbol *protoname = gensym(name.c_str());
    // The first file of a name wins, so the order in which folders were added decides between
    // files whose stripped names are equal.
    for (t_protorec &p : record->c_prototypes)
        if (protorec_findname_cb(&p, protoname))
            return;
    record->c_prototypes.push_back({gensym(filename), protoname, path});
}

long protorec_findname_cb(t_protorec *record, t_symbol *name)
{
    return record && record->p_name == name ? 1 : 0;
}

// The result points into the class's vector: adding a prototype to the class or calling
// forgetPrototypes can invalidate it. Copy the record while holding the lock, as both readers
// below do.
t_protorec *prototype_getnamed(t_symbol *classname, t_symbol *name)
{
    std::lock_guard<std::recursive_mutex> hold(g_prototypesLock);
    t_protoclassrec *record = classname ? findClass(classname) : nullptr;
    if (!record)
        return nullptr;
    for (t_protorec &p : record->c_prototypes)
        if (protorec_findname_cb(&p, name))
            return &p;
    return nullptr;
}

long prototype_getdictionary(t_symbol *classname, t_symbol *name, t_dictionary **d)
{
    if (d)
        *d = nullptr;
    t_protorec found{};
    {
        std::lock_guard<std::recursive_mutex> hold(g_prototypesLock);
        t_protorec *p = nullptr;
        if (classname) {
            p = prototype_getnamed(classname, name);
        } else {
            for (auto &c : g_classes)
                if ((p = prototype_getnamed(c->c_classname, name)))
                    break;
        }
        if (!p)
            return -1;
        found = *p;
    }
    if (!d || !std::strstr(found.p_filename->s_name, ".zovproto") ||
        !path_exists(found.p_path, found.p_filename->s_name))
        return -1;
    return dictionary_read(found.p_filename->s_name, found.p_path, d);
}

short prototype_getbinbuf(t_symbol *classname, t_symbol *name, t_binbuf **b)
{
    if (b)
        *b = nullptr;
    t_protorec found{};
    {
        std::lock_guard<std::recursive_mutex> hold(g_prototypesLock);
        t_protorec *p = prototype_getnamed(classname, name);
        if (!p || !b)
            return -1;
        found = *p;
    }
    *b = binbuf_new();
    if (!*b)
        return -1;
    // The new buffer stays in b even when the read fails, so the caller has to look at b and not
    // just at the error.
    return static_cast<short>(binbuf_read(*b, found.p_filename->s_name, found.p_path, 0));
}

} // extern "C"

namespace zov::files {

std::vector<t_protorec> prototypesOf(t_symbol *classname)
{
    std::lock_guard<std::recursive_mutex> hold(g_prototypesLock);
    t_protoclassrec *record = findClass(classname);
    return record ? record->c_prototypes : std::vector<t_protorec>{};
}

// Frees the records, so pointers from prototype_getnamed die here. The swallowing class and its
// object are kept, and the next prototype_init5 uses them again.
void forgetPrototypes()
{
    std::lock_guard<std::recursive_mutex> hold(g_prototypesLock);
    g_classes.clear();
    g_scanned = false;
    g_typeCount = 0;
}

} // namespace zov::files
