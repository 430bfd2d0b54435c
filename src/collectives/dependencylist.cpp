/* The dependency list ("dependencylist") and its items ("dependency").

   Adding a name finds an existing item of that name (or of that name with a suffix of one of
   the wanted types) or makes one: located on the search path (its name may gain its suffix),
   or taken from the given folder; its date and size read. A new patcher file is scanned in
   turn, and a declared folder's files are added, so every file reached is listed once, with
   every file that needs it. A refresh keeps the previous list for the duration, and a patcher
   whose file has not changed since is not loaded again: what it needed is taken over from the
   previous list, each patcher once (so cycles among them end). */

#include "collectives/dependencylist.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <unordered_map>
#include <string>

#include "collectives/bundleproperties.h"
#include "collectives/collectiveinternal.h"
#include "files/fileformats.h"
#include "files/filekinds.h"
#include "files/fileoperations.h"
#include "files/fsref.h"
#include "files/pathnames.h"
#include "files/patcherload.h"
#include "files/searchpath.h"
#include "files/typelist.h"
#include "kernel/console.h"
#include "kernel/datetime.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"

namespace zov::collectives {
namespace {

// Passed among the wanted types, this makes add() look for a folder instead of a file. An item
// keeps the type even when no such folder is found.
constexpr uint32_t kFolder = fourcc("fold");
constexpr uint32_t kPackage = fourcc("pkg@");
constexpr uint32_t kExternal = fourcc("iLaX");

// asList() and the class methods cast between t_object and this struct, so ob must stay the first
// member. The containers are held by pointer because object_alloc() makes the instance and runs no
// C++ constructors; listAlloc() and listFree() must name the same set of them.
struct DependencyList {
    t_object ob;
    // Not owned: listFree() leaves it alone. When null, a refresh leaves the list empty.
    t_object *patcher;
    std::vector<t_dependency *> *items; /* owned, in order of discovery */
    // Package items are missing here, so it can hold fewer entries than items. The pointers are
    // the ones items owns.
    std::unordered_map<std::string, t_dependency *> *byName; /* the items, by name */
    t_symbol *source;                   /* the file whose contents are being scanned */
    // Saved and restored around each folder, because a patcher inside one folder can lead to
    // another. Whatever those patchers reach is added with this set as well.
    long inFolder;                      /* set while a folder's files are added */
    // Null outside a refresh; investigatePatcher() takes that as the sign that there is nothing to
    // reuse.
    std::vector<t_dependency *> *previous; /* during a refresh */
    /* During a refresh: the previous items by each patcher file they were reached from, and by
       name, each in list order; a refresh over thousands of patcher files would otherwise
       walk the whole previous list for each. */
    std::unordered_map<t_symbol *, std::vector<t_dependency *>> *previousFrom;
    std::unordered_map<t_symbol *, std::vector<t_dependency *>> *previousNamed;
    // Emptied at the start of each refresh. A patcher file enters it before its contents are taken
    // over, which is what ends a cycle.
    std::set<t_symbol *> *reused;       /* patchers taken over from the previous list */
    // Empty while the list's own patcher is walked. Otherwise its last entry is the file add()
    // records as the origin of an item.
    std::vector<t_symbol *> *scanning;  /* the patcher files being scanned, innermost last */
};

// One set of callbacks serves every list. Callers test each callback before use, since it can be
// unset until setDependencyWalker() has run.
DependencyWalker &walker()
{
    static DependencyWalker w;
    return w;
}

t_symbol *emptySymbol() { return gensym(""); }

DependencyList *asList(t_object *x);

/* "sources": the names as a list of symbols. */
t_zov_err getSources(t_dependency *x, t_object *, long *argc, t_atom **argv)
{
    const std::vector<t_symbol *> &sources = *x->d_sources;
    // On entry *argc is the room in the caller's array, on return the number of sources. A missing
    // or too small array is replaced by a new one of at least one atom, so an item without sources
    // still gives a valid pointer.
    if (*argc < static_cast<long>(sources.size()) || !*argv) {
        *argv = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_uint>(std::max<std::size_t>(1, sources.size()) * sizeof(t_atom))));
        if (!*argv)
            return ZOV_ERR_OUT_OF_MEM;
    }
    *argc = static_cast<long>(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i)
        atom_setsym(*argv + i, sources[i]);
    return ZOV_ERR_NONE;
}

void dependencyFree(t_dependency *x)
{
    delete x->d_sources;
    delete x->d_origins;
    x->d_sources = nullptr;
    x->d_origins = nullptr;
}

void *dependencyAlloc();

// The class is made and registered on the first call. dependencyAlloc() comes through here too, so
// allocating an item directly also registers the class.
t_class *dependencyClass()
{
    static t_class *c = [] {
        t_class *made = class_new("dependency", zov::asMethod(&dependencyAlloc), zov::asMethod(&dependencyFree),
                                  sizeof(t_dependency), nullptr, 0);
        class_addattr(made, attr_offset_new("name", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_dependency, d_name)));
        class_addattr(made, attr_offset_new("type", gensym("long"), 0, nullptr, nullptr, offsetof(t_dependency, d_type)));
        class_addattr(made, attr_offset_new("flags", gensym("long"), 0, nullptr, nullptr, offsetof(t_dependency, d_flags)));
        class_addattr(made, attr_offset_new("path", gensym("long"), 0, nullptr, nullptr, offsetof(t_dependency, d_path)));
        // The sources live in a vector behind a pointer, so no struct offset can serve them;
        // getSources() copies them out instead. There is no setter, and the opaque flags keep the
        // attribute read-only.
        class_addattr(made, attribute_new("sources", gensym("symbol"), ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER,
                                          zov::asMethod(&getSources), nullptr));
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

void *dependencyAlloc()
{
    auto *x = static_cast<t_dependency *>(object_alloc(dependencyClass()));
    if (x) {
        x->d_sources = new std::vector<t_symbol *>;
        x->d_origins = new std::vector<std::pair<t_symbol *, t_symbol *>>;
    }
    return x;
}

// Keeps the sources unique and in the order they were met. Comparing pointers is enough, as
// gensym() gives one symbol per name.
void addSource(t_dependency *d, t_symbol *source)
{
    if (std::find(d->d_sources->begin(), d->d_sources->end(), source) == d->d_sources->end())
        d->d_sources->push_back(source);
}

bool hasSource(const t_dependency *d, t_symbol *source)
{
    return std::find(d->d_sources->begin(), d->d_sources->end(), source) != d->d_sources->end();
}

// Frees the items as well as the vector, so the list's maps must not be read for these items
// afterwards. Null is accepted because previous is null between refreshes.
void freeItems(std::vector<t_dependency *> *items)
{
    if (!items)
        return;
    for (t_dependency *d : *items)
        object_free(d);
    delete items;
}

/* The item of that name, or of that name followed by a suffix of one of the types. */
t_dependency *findItem(const std::unordered_map<std::string, t_dependency *> &byName, t_symbol *name,
                       const uint32_t *types, long count)
{
    std::string text = name->s_name;
    // An exact match wins over any suffixed one, whatever its type.
    if (auto it = byName.find(text); it != byName.end())
        return it->second;
    for (long t = 0; t < count; ++t) {
        t_symbol *suffixes[64];
        long n = 0;
        fileformat_typetosuffix(types[t], suffixes, &n);
        for (long s = 0; s < n; ++s) {
            if (!suffixes[s])
                continue;
            // Cuts the suffix of the last try off again. For "foo" with suffixes ".a" and ".b" the
            // lookups are "foo.a" and then "foo.b", not "foo.a.b".
            text.resize(std::strlen(name->s_name));
            text += suffixes[s]->s_name;
            if (auto it = byName.find(text); it != byName.end())
                return it->second;
        }
    }
    return nullptr;
}

// emplace() leaves an existing key alone, so if two items end up with the same name, lookups keep
// giving the first.
void append(DependencyList *x, t_dependency *d)
{
    x->items->push_back(d);
    x->byName->emplace(d->d_name->s_name, d);
}

// The type alone does not decide, since JSON and text files can hold other things: the file kind
// worked out from the name must also be "patcher".
bool isPatcherFile(const t_dependency *d)
{
    const uint32_t type = static_cast<uint32_t>(d->d_type);
    if (type != fourcc("JSON") && type != fourcc("TEXT") && type != fourcc("zovb"))
        return false;
    t_symbol *kind = nullptr;
    return filekind_getname_fromfilename(d->d_name->s_name, type, &kind) == ZOV_ERR_NONE && kind == gensym("patcher");
}

void investigatePatcher(DependencyList *x, t_dependency *d);
void investigateFolder(DependencyList *x, t_dependency *d);

// Resolves the name against the current default folder, so the answer depends on when it is
// called. Gives 0 when the result is not an existing folder; 0 stands for "not found" in d_path
// too.
short folderBeside(t_symbol *name)
{
    t_fsref ref;
    char real[MAX_PATH_CHARS];
    if (path_toabsolutesystempath(path_getdefault(), name->s_name, real) != 0 ||
        !zov::files::fsrefFromRealPath(real, true, &ref) || !zov::files::fsrefIsFolder(ref))
        return 0;
    return path_fromfsref(&ref);
}

// Finds or makes the item, then merges flags, source and origin into it either way, so a second
// mention of a file adds to its item instead of listing it twice. A folder of 0 means none was
// given and the search path is used. With investigate false the item is only listed, not looked
// into.
t_dependency *add(DependencyList *x, t_symbol *name, short folder, const uint32_t *types, long count, long flags,
                  t_symbol *source, bool investigate)
{
    if (!name || !*name->s_name)
        return nullptr;
    // The folder is not compared: a name already listed answers for the same name in another
    // folder, and the item keeps the path it was first found with.
    t_dependency *d = findItem(*x->byName, name, types, count);
    if (!d) {
        uint32_t type = 0;
        short path = 0;
        t_symbol *located = name;
        const bool wantsFolder = std::find(types, types + count, kFolder) != types + count;
        if (!folder && wantsFolder) {
            type = kFolder;
            // A whole path names the folder itself only when nothing is left after it; a
            // folder declared beside the patcher (the default folder while it is scanned) is
            // found without being on the search path.
            char leaf[MAX_PATH_CHARS] = "";
            short found = 0;
            if ((path_frompathname(name->s_name, &found, leaf) == 0 && !*leaf) ||
                nameinpath(name->s_name, &found) == 0 || (found = folderBeside(name)) != 0)
                path = found;
        } else if (!folder) {
            // locatefile_extended() may write the completed name back, such as "foo" becoming
            // "foo.json", so it needs a writable buffer of full path size. A name too long for the
            // buffer is not searched for and counts as not found.
            char text[MAX_PATH_CHARS];
            if (std::strlen(name->s_name) < sizeof text) {
                std::strcpy(text, name->s_name);
                if (locatefile_extended(text, &path, &type, types, static_cast<short>(count)) == 0)
                    located = gensym(text);
                else
                    path = 0;
            }
            if (!path && count == 1)
                type = types[0]; // not found: the one type it was declared with
        } else if (fileformat_filetype(name->s_name, folder, &type, types, count, 1) == 0 ||
                   std::filesystem::exists(realFolder(folder) + "/" + name->s_name)) {
            // Reached when the type can be told or the file at least exists in the folder.
            // Otherwise path stays 0 and the item is listed as not found.
            path = folder;
        }
        d = reinterpret_cast<t_dependency *>(dependency_new(located, type));
        if (!d)
            return nullptr;
        d->d_path = path;
        // The date is what the next refresh compares to decide whether a patcher must be loaded
        // again. Folders and files not found get neither date nor size.
        if (path && type != kFolder) {
            uint64_t date = 0, size = 0;
            path_getfilemoddate(located->s_name, path, &date);
            path_getfilesize(located->s_name, path, &size);
            d->d_moddate = static_cast<t_atom_long>(date);
            d->d_size = static_cast<t_atom_long>(size);
        }
        if (x->inFolder)
            d->d_flags = DEPENDENCY_FLAG_FROMONLYFOLDER;
        // The item must be listed before it is looked into. If a.json uses b.json and b.json uses
        // a.json, the second mention of a.json then finds this item and the recursion stops.
        append(x, d);
        if (investigate && path && isPatcherFile(d))
            investigatePatcher(x, d);
        else if (investigate && type == kFolder && path)
            investigateFolder(x, d);
    }
    d->d_flags |= flags;
    // The flag is set only when an item is made inside a folder, and any mention from outside
    // clears it. So an item first met in a folder and later used by a patcher loses it, and one
    // first met outside never gains it.
    if (!x->inFolder)
        d->d_flags &= ~t_atom_long(DEPENDENCY_FLAG_FROMONLYFOLDER);
    source = source ? source : emptySymbol();
    addSource(d, source);
    // The source is the name an object reported under, which can differ from the file being
    // scanned. An object in b.json reporting under "x" gives the pair (x, b.json), and so the next
    // refresh can still find this item through b.json.
    if (!x->scanning->empty()) {
        const std::pair<t_symbol *, t_symbol *> origin{source, x->scanning->back()};
        if (std::find(d->d_origins->begin(), d->d_origins->end(), origin) == d->d_origins->end())
            d->d_origins->push_back(origin);
    }
    return d;
}

// A package already listed is left as it is, its source included. The type is compared along with
// the name, so a file of the same name is not taken for the package.
void addPackage(DependencyList *x, t_symbol *name, t_symbol *source)
{
    for (t_dependency *d : *x->items)
        if (d->d_type == kPackage && d->d_name == name)
            return;
    auto *d = reinterpret_cast<t_dependency *>(dependency_new(name, kPackage));
    if (!d)
        return;
    d->d_flags = DEPENDENCY_FLAG_PACKAGE;
    addSource(d, source ? source : emptySymbol());
    x->items->push_back(d); // packages are found by name and type, never by findItem
}

/* The sources under which the item was reached while the patcher file was scanned: the file
   itself, and the names its objects reported under. */
std::vector<t_symbol *> sourcesFrom(const t_dependency *p, t_symbol *patcher)
{
    // With the sources {a} and the origins (a, a), (x, a), (y, b), asking for a gives a and x: the
    // pair (a, a) adds no second a, and y came through another file.
    std::vector<t_symbol *> out;
    if (hasSource(p, patcher))
        out.push_back(patcher);
    for (const auto &[source, via] : *p->d_origins)
        if (via == patcher && std::find(out.begin(), out.end(), source) == out.end())
            out.push_back(source);
    return out;
}

/* What the previous list found for the patcher file, added again as it was found. */
void reuse(DependencyList *x, t_symbol *patcher)
{
    // insert() reports whether the patcher is new to this refresh. If a leads to b and b back to
    // a, the second call for a returns here.
    if (!x->reused->insert(patcher).second)
        return;
    // add() reads the innermost entry for the origins, so the new items get the same kind of
    // origins a real scan would give. Every way out of this function has to pop it again.
    x->scanning->push_back(patcher);
    const auto from = x->previousFrom->find(patcher);
    if (from == x->previousFrom->end()) {
        x->scanning->pop_back();
        return;
    }
    for (t_dependency *p : from->second) {
        for (t_symbol *source : sourcesFrom(p, patcher)) {
            if (p->d_type == kPackage) {
                addPackage(x, p->d_name, source);
                continue;
            }
            const uint32_t type = static_cast<uint32_t>(p->d_type);
            // The old path is passed as the folder, so a file found before is looked up there and
            // not searched for; a path of 0 makes add() search again. Only the file usage flag is
            // carried over, since add() works out the folder flag afresh. Nothing is investigated,
            // because this loop supplies the contents itself.
            add(x, p->d_name, static_cast<short>(p->d_path), &type, type ? 1 : 0,
                p->d_flags & DEPENDENCY_FLAG_FILEUSAGE, source, false);
        }
        if (p->d_path && isPatcherFile(p) && !sourcesFrom(p, patcher).empty()) {
            uint64_t date = 0;
            path_getfilemoddate(p->d_name->s_name, static_cast<short>(p->d_path), &date);
            if (static_cast<t_atom_long>(date) == p->d_moddate)
                reuse(x, p->d_name);
        }
    }
    x->scanning->pop_back();
}

// Gets the contents of a patcher file in one of two ways: from the previous list if that holds the
// same name with the same date, or by loading the file and letting the walker report what its
// objects need.
void investigatePatcher(DependencyList *x, t_dependency *d)
{
    if (x->previous) {
        const auto named = x->previousNamed->find(d->d_name);
        if (named != x->previousNamed->end())
            for (t_dependency *p : named->second) {
                // The date must match exactly, so a file replaced by an older copy is loaded again
                // too. An item without a path was not found last time, so it has no contents to
                // take over.
                if (p->d_moddate == d->d_moddate && p->d_path) {
                    reuse(x, d->d_name);
                    return;
                }
            }
    }
    // Without a walker the file itself stays listed, but is not looked into.
    if (!walker().appendPatcher)
        return;
    auto *loaded = static_cast<t_object *>(primload(d->d_name->s_name, static_cast<short>(d->d_path)));
    if (!loaded)
        return;
    // While the walker runs, this makes the file the origin of every file it adds. The loaded
    // patcher can be freed afterwards, as the items keep symbols and no pointers into it.
    x->scanning->push_back(d->d_name);
    walker().appendPatcher(&x->ob, loaded, d->d_name, 0);
    x->scanning->pop_back();
    object_free(loaded);
}

// Adds the files directly inside the folder, with the folder's name as their source. Subfolders
// and names starting with a dot are passed over. Patchers among the files are scanned in turn, as
// add() is told to investigate.
void investigateFolder(DependencyList *x, t_dependency *d)
{
    const short folder = static_cast<short>(d->d_path);
    const std::string real = realFolder(folder);
    if (real.empty())
        return;
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(real, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || it->is_directory(ec))
            continue;
        names.push_back(name);
    }
    // A directory is read in no fixed order; sorting first keeps the order of the items the same
    // from one refresh to the next.
    std::sort(names.begin(), names.end());
    // Restoring the old value, not 0, matters when this folder was reached from a file inside
    // another folder: the outer folder's remaining files still have to be marked.
    const long wasInFolder = x->inFolder;
    x->inFolder = 1;
    for (const std::string &name : names) {
        uint32_t type = 0;
        fileformat_filetype(name.c_str(), folder, &type, nullptr, 0, 1);
        if (type == fourcc("APPL"))
            continue;
        add(x, gensym(name.c_str()), folder, &type, 1, 0, d->d_name, true);
    }
    x->inFolder = wasInFolder;
}

/* The messages objects put into their "fileusage" answer, addressed to "#CX". */
void reportFile(DependencyList *x, long flags, t_symbol *name, short folder)
{
    // Offers add() every type a usage report may mean, so a name without its suffix can still be
    // matched. Bit 1 of the flags becomes the file usage flag, and the source is the one
    // dependencylistScanFileUsage() has set.
    uint32_t types[TYPELIST_MAX];
    const long count = fileUsageTypes(types);
    add(x, name, folder, types, count, (flags & 1) ? DEPENDENCY_FLAG_FILEUSAGE : 0, x->source, true);
}

void onAddFile(DependencyList *x, t_atom_long flags, t_symbol *name, t_atom_long path)
{
    reportFile(x, static_cast<long>(flags), name, static_cast<short>(path));
}

void onAddFileType(DependencyList *x, t_atom_long flags, t_symbol *name, t_atom_long path, t_symbol *typeName)
{
    // The type comes as a symbol here, and it is the only one looked for. If it gives type 0,
    // add() is called with an empty type list.
    uint32_t type = 0;
    fileformat_symtofiletype(typeName, &type);
    add(x, name, static_cast<short>(path), &type, type ? 1 : 0, (flags & 1) ? DEPENDENCY_FLAG_FILEUSAGE : 0, x->source,
        true);
}

// Serves "addpathname" as well as "addfilename". No folder comes with either, so add() has to find
// the file by its name.
void onAddFileName(DependencyList *x, t_atom_long flags, t_symbol *name) { reportFile(x, static_cast<long>(flags), name, 0); }

// The second symbol is recorded as the source of the package.
void onAddPackage(DependencyList *x, t_symbol *name, t_symbol *unique) { addPackage(x, name, unique); }

void onCopyFolder(DependencyList *, t_symbol *, t_atom_long) {}

void onMakeFolder(DependencyList *, t_symbol *) {}

/* One item of the list for building a collective: a located file as its bytes, an external as
   the entries of a packed external. */
void addExternalParts(t_xpcoll *collective, const t_dependency *d)
{
    // An external is a folder, so it cannot be added as one stream of bytes. For "foo.ext" the
    // base name is "foo", and the entries are "foo.ext" itself without data, then
    // "foo/executable", "foo/plist" and one "foo/resfile/..." for each resource file.
    const std::string bundle = realFolder(static_cast<short>(d->d_path)) + "/" + d->d_name->s_name;
    const std::string n = d->d_name->s_name;
    const std::size_t dot = n.find_last_of('.');
    // A name with no dot, or with its only dot in front, is kept whole, so the base name does not
    // come out empty.
    const std::string b = dot == std::string::npos || dot == 0 ? n : n.substr(0, dot);
    // Splits the path at its last slash because path_opensysfile() takes a name and a folder
    // number. False means the file could not be opened, and then no entry is added for it.
    auto addFile = [&](const std::string &real, const std::string &entry) {
        t_filehandle fh = nullptr;
        const std::size_t slash = real.find_last_of('/');
        t_fsref ref{};
        const short folder = files::fsrefFromRealPath(real.substr(0, slash), true, &ref) ? path_fromfsref(&ref) : 0;
        if (!folder || path_opensysfile(real.substr(slash + 1).c_str(), folder, &fh, PATH_READ_PERM))
            return false;
        xpcoll_addfilehandle(collective, entry.c_str(), fh, fourcc("data"), static_cast<uint32_t>(d->d_moddate), 0);
        sysfile_close(fh);
        return true;
    };
    t_handle empty = sysmem_newhandle(0);
    xpcoll_addhandle(collective, empty, n.c_str(), kExternal, 0, 0, 0, static_cast<uint32_t>(d->d_moddate));
    sysmem_freehandle(empty);
    // Missing code is posted but does not stop the rest: the entry made above stays and the other
    // parts are still tried.
    if (!addFile(bundle + "/Contents/Linux/" + b + ".so", b + "/executable"))
        post("%s: no code found in bundle %s\n", n.c_str(), bundle.c_str());
    addFile(bundle + "/Contents/Info.plist", b + "/plist");
    std::error_code ec;
    // With an error code passed in, a missing Resources folder ends the loop at once instead of
    // throwing.
    for (std::filesystem::directory_iterator it(bundle + "/Contents/Resources", ec), end; !ec && it != end;
         it.increment(ec))
        if (it->is_regular_file(ec))
            addFile(it->path().string(), b + "/resfile/" + it->path().filename().string());
}

// An external can opt out through either of two properties of its class file. One that was not
// found has no file to ask, so it is not excluded.
bool excludedExternal(const t_dependency *d)
{
    uint32_t types[TYPELIST_MAX];
    short count = 0;
    typelist_make(types, TYPELIST_EXTERNALS, &count);
    if (!d->d_path || !typelist_included(static_cast<uint32_t>(d->d_type), types, count) || count == 0)
        return false;
    t_symbol *const yes = gensym("yes");
    const short path = static_cast<short>(d->d_path);
    return classfilename_getproperty_forfile(d->d_name->s_name, path, gensym("ostfactoryexternal")) == yes ||
           classfilename_getproperty_forfile(d->d_name->s_name, path, gensym("ostexcludefromcollectives")) == yes;
}

// A located folder is left out whatever the flags, as its files are items of their own; a folder
// that was not found still counts. Bit 1 of the flags also leaves out externals that opt out.
bool filteredOut(const t_dependency *d, long flags)
{
    if (d->d_type == kFolder && d->d_path)
        return true;
    return (flags & 1) && excludedExternal(d);
}

void addToCollective(t_xpcoll *collective, const t_dependency *d)
{
    // The flag is fixed at 1, so externals that opt out are left out whatever flags the build was
    // given. Dropping packages and folders here also keeps an unfound folder from being posted as
    // a missing file below.
    if (filteredOut(d, 1) || d->d_type == kPackage || d->d_type == kFolder)
        return;
    if (!d->d_path) {
        post("%s: file not found, not added to the collective\n", d->d_name->s_name);
        return;
    }
    if (d->d_type == kExternal) {
        addExternalParts(collective, d);
        return;
    }
    t_filehandle fh = nullptr;
    if (path_opensysfile(d->d_name->s_name, static_cast<short>(d->d_path), &fh, PATH_READ_PERM)) {
        post("%s: file not found, not added to the collective\n", d->d_name->s_name);
        return;
    }
    xpcoll_addfilehandle(collective, d->d_name->s_name, fh, static_cast<uint32_t>(d->d_type),
                         static_cast<uint32_t>(d->d_moddate), 0);
    sysfile_close(fh);
}

// The first attribute that is not empty wins, file name before name before title. Null means the
// patcher has no usable name, and the build then adds no main entry.
t_symbol *entryNameOf(t_object *patcher)
{
    for (const char *attribute : {"filename", "name", "title"}) {
        t_symbol *s = object_attr_getsym(patcher, gensym(attribute));
        if (s && *s->s_name)
            return s;
    }
    return nullptr;
}

/* The 16-byte block of the placeholder entry, made once. */
t_handle placeholderData()
{
    static t_handle data = [] {
        t_handle h = sysmem_newhandleclear(16);
        return h;
    }();
    return data;
}

void *listAlloc();
void listFree(DependencyList *x);

t_atom_long listGetSize(DependencyList *x) { return static_cast<t_atom_long>(x->items->size()); }

// The methods marked ATOM_NOTCALLABLE take plain C arguments and are meant for calls from code.
// The "add..." messages declare atom types instead, because they arrive as atoms when a
// "fileusage" answer is evaluated.
t_class *listClass()
{
    static t_class *c = [] {
        t_class *made = class_new("dependencylist", zov::asMethod(&listAlloc), zov::asMethod(&listFree),
                                  sizeof(DependencyList), nullptr, 0);
        class_addmethod(made, zov::asMethod(+[](DependencyList *x) { dependencylist_refresh(&x->ob); }), "refresh",
                        ATOM_NOTCALLABLE, 0);
        class_addmethod(made, zov::asMethod(&listGetSize), "getsize", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, zov::asMethod(+[](DependencyList *x, t_atom_long flags) {
                            return static_cast<t_atom_long>(dependencylist_getfilteredsize(&x->ob, static_cast<long>(flags)));
                        }),
                        "getfilteredsize", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, zov::asMethod(+[](DependencyList *x, t_atom_long index) {
                            return dependencylist_getindex(&x->ob, static_cast<long>(index));
                        }),
                        "getindex", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, zov::asMethod(+[](DependencyList *x, t_symbol *name, uint32_t *types, t_atom_long count) {
                            return dependencylist_getnamed(&x->ob, name, types, static_cast<long>(count));
                        }),
                        "getnamed", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, zov::asMethod(+[](DependencyList *x, method fn, void *arg) {
                            dependencylist_funall(&x->ob, fn, arg);
                        }),
                        "funall", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, zov::asMethod(+[](DependencyList *x, t_xpcoll *coll, t_atom_long flags) {
                            return static_cast<t_atom_long>(dependencylist_buildcollective(&x->ob, coll, static_cast<long>(flags)));
                        }),
                        "buildcollective", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, zov::asMethod(+[](DependencyList *) { return t_atom_long(-1); }), "buildtofile",
                        ATOM_NOTCALLABLE, 0);
        class_addmethod(made, zov::asMethod(&onAddFile), "addfile", ATOM_LONG, ATOM_SYMBOL, ATOM_LONG, 0);
        class_addmethod(made, zov::asMethod(&onAddFileType), "addfiletype", ATOM_LONG, ATOM_SYMBOL, ATOM_LONG,
                        ATOM_SYMBOL, 0);
        class_addmethod(made, zov::asMethod(&onAddFileName), "addfilename", ATOM_LONG, ATOM_SYMBOL, 0);
        class_addmethod(made, zov::asMethod(&onAddFileName), "addpathname", ATOM_LONG, ATOM_SYMBOL, 0);
        class_addmethod(made, zov::asMethod(&onCopyFolder), "copyfolder", ATOM_SYMBOL, ATOM_LONG, 0);
        class_addmethod(made, zov::asMethod(&onMakeFolder), "makefolder", ATOM_SYMBOL, 0);
        class_addmethod(made, zov::asMethod(&onAddPackage), "addpackage", ATOM_SYMBOL, ATOM_SYMBOL, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

void *listAlloc()
{
    auto *x = static_cast<DependencyList *>(object_alloc(listClass()));
    if (!x)
        return nullptr;
    x->items = new std::vector<t_dependency *>;
    x->byName = new std::unordered_map<std::string, t_dependency *>;
    x->reused = new std::set<t_symbol *>;
    x->scanning = new std::vector<t_symbol *>;
    x->previousFrom = new std::unordered_map<t_symbol *, std::vector<t_dependency *>>;
    x->previousNamed = new std::unordered_map<t_symbol *, std::vector<t_dependency *>>;
    x->source = emptySymbol();
    return x;
}

// previous is freed too, in case the list goes away with one still held. byName and the two
// previous maps only point at items, so deleting the maps is enough.
void listFree(DependencyList *x)
{
    freeItems(x->items);
    freeItems(x->previous);
    delete x->byName;
    delete x->reused;
    delete x->scanning;
    delete x->previousFrom;
    delete x->previousNamed;
    x->items = x->previous = nullptr;
    x->reused = nullptr;
    x->scanning = nullptr;
    x->previousFrom = x->previousNamed = nullptr;
}

// The class check is what makes the cast valid. For null or an object of another class it gives
// null, which the public functions turn into an empty answer such as 0 or null.
DependencyList *asList(t_object *x)
{
    return x && object_class(x) == listClass() ? reinterpret_cast<DependencyList *>(x) : nullptr;
}

} // namespace

// Has to run before a list is made, as dependencylist_new() refreshes at once; a list made earlier
// stays empty until its next refresh.
void setDependencyWalker(const DependencyWalker &w) { walker() = w; }

t_object *dependencylistPatcher(t_object *list)
{
    DependencyList *x = asList(list);
    return x ? x->patcher : nullptr;
}

t_symbol *dependencylistSource(t_object *list)
{
    DependencyList *x = asList(list);
    return x ? x->source : emptySymbol();
}

void dependencylistSetSource(t_object *list, t_symbol *source)
{
    if (DependencyList *x = asList(list))
        x->source = source ? source : emptySymbol();
}

// The way back into add() for code outside this namespace that holds the list only as a t_object.
t_dependency *dependencylistAdd(t_object *list, t_symbol *name, short folder, const uint32_t *types, long count,
                                long flags, t_symbol *source, bool investigate)
{
    DependencyList *x = asList(list);
    return x ? add(x, name, folder, types, count, flags, source, investigate) : nullptr;
}

// Asks the object to write its needs into a buffer as messages to "#CX", then evaluates the buffer
// with that symbol bound to the list, so that the messages arrive at onAddFile() and its siblings.
// Returns the number of atoms in the answer, or 0 for an object with no "fileusage" method.
long dependencylistScanFileUsage(t_object *list, t_object *object, t_symbol *source)
{
    DependencyList *x = asList(list);
    if (!x || !object || !zgetfn(object, gensym("fileusage")))
        return 0;
    t_binbuf *buffer = binbuf_new();
    if (!buffer)
        return 0;
    object_method(object, gensym("fileusage"), buffer);
    const long atoms = static_cast<long>(binbuf_countatoms(buffer));
    // An added patcher can be scanned while the answer is evaluated, and its objects come through
    // here with sources of their own. Putting the old value back lets the outer scan go on under
    // its own name.
    t_symbol *const previous = x->source;
    x->source = source ? source : emptySymbol();
    t_symbol *const cx = gensym("#CX");
    // Bound only while this answer is evaluated: nothing else can reach the list through it.
    cx->s_thing = list;
    binbuf_eval(buffer, 0, nullptr, nullptr);
    cx->s_thing = nullptr;
    x->source = previous;
    object_free(buffer);
    return atoms;
}

// The array must have room for TYPELIST_MAX types. The local count is there because
// typelist_make() wants a pointer to a short.
long fileUsageTypes(uint32_t *types)
{
    short count = 0;
    typelist_make(types, TYPELIST_PATCHERS | TYPELIST_EXTERNALS | TYPELIST_DEVICES | TYPELIST_CODEGEN, &count);
    return count;
}

} // namespace zov::collectives

using namespace zov::collectives;

extern "C" {

// If object_new() gives nothing, the item is allocated directly, which also registers the class.
// The caller owns the result until it is put into a list. A null name becomes the empty symbol, so
// d_name can be read without a test.
t_object *dependency_new(t_symbol *name, uint32_t type)
{
    auto *d = static_cast<t_dependency *>(object_new(gensym("nobox"), gensym("dependency")));
    if (!d)
        d = static_cast<t_dependency *>(dependencyAlloc());
    if (!d)
        return nullptr;
    d->d_name = name ? name : emptySymbol();
    d->d_type = type;
    return &d->ob;
}

t_object *dependencylist_new(t_object *patcher)
{
    // Registers the item class first, so that the refresh below can make items by class name.
    dependencyClass();
    auto *x = static_cast<DependencyList *>(object_new(gensym("nobox"), gensym("dependencylist")));
    if (!x)
        x = static_cast<DependencyList *>(listAlloc());
    if (!x)
        return nullptr;
    // Must come before the refresh, which walks this patcher.
    x->patcher = patcher;
    dependencylist_refresh(&x->ob);
    return &x->ob;
}

// Sets the current items aside, indexes them, walks the patcher to build a new list, then frees
// the old items. Pointers obtained earlier from dependencylist_getindex() or
// dependencylist_getnamed() are therefore invalid afterwards.
void dependencylist_refresh(t_object *list)
{
    DependencyList *x = asList(list);
    if (!x)
        return;
    freeItems(x->previous);
    x->previous = x->items;
    x->items = new std::vector<t_dependency *>;
    // These entries point at the items just set aside. Left in place, findItem() would return old
    // items, which are freed below, and they would not appear in the new list.
    x->byName->clear();
    x->reused->clear();
    x->previousFrom->clear();
    x->previousNamed->clear();
    for (t_dependency *p : *x->previous) {
        (*x->previousNamed)[p->d_name].push_back(p);
        std::vector<t_symbol *> patchers(p->d_sources->begin(), p->d_sources->end());
        for (const auto &origin : *p->d_origins)
            patchers.push_back(origin.second);
        // Sorting by address serves only to bring equal symbols together for unique(). With the
        // sources {a} and the origins (a, a), (x, b), the item is indexed once under a and once
        // under b.
        std::sort(patchers.begin(), patchers.end());
        patchers.erase(std::unique(patchers.begin(), patchers.end()), patchers.end());
        for (t_symbol *patcher : patchers)
            (*x->previousFrom)[patcher].push_back(p);
    }
    x->source = emptySymbol();
    if (x->patcher && walker().appendPatcher)
        walker().appendPatcher(list, x->patcher, emptySymbol(), 0);
    // Only now, after the walk: reuse() reads the old items through the maps until then. The maps
    // are cleared below because their pointers end here.
    freeItems(x->previous);
    x->previous = nullptr;
    x->previousFrom->clear();
    x->previousNamed->clear();
}

// Counts every item, including packages, folders and files not found.
long dependencylist_getsize(t_object *list)
{
    DependencyList *x = asList(list);
    return x ? static_cast<long>(x->items->size()) : 0;
}

long dependencylist_getfilteredsize(t_object *list, long flags)
{
    DependencyList *x = asList(list);
    if (!x)
        return 0;
    return static_cast<long>(std::count_if(x->items->begin(), x->items->end(),
                                           [&](const t_dependency *d) { return !filteredOut(d, flags); }));
}

// An index outside the list gives null. The item still belongs to the list, so the caller must not
// free it.
t_object *dependencylist_getindex(t_object *list, long index)
{
    DependencyList *x = asList(list);
    if (!x || index < 0 || index >= static_cast<long>(x->items->size()))
        return nullptr;
    return &(*x->items)[static_cast<std::size_t>(index)]->ob;
}

t_object *dependencylist_getnamed(t_object *list, t_symbol *name, const uint32_t *types, long count)
{
    DependencyList *x = asList(list);
    if (!x || !name)
        return nullptr;
    // Without types only the exact name is tried. Packages cannot be found this way, as they are
    // not in the name map.
    t_dependency *d = findItem(*x->byName, name, types, types ? count : 0);
    return d ? &d->ob : nullptr;
}

void dependencylist_funall(t_object *list, method fn, void *arg)
{
    DependencyList *x = asList(list);
    if (!x || !fn)
        return;
    // Works on a copy of the pointers, so a callback may add items without upsetting the loop;
    // those are not visited. The items themselves are not copied, so the callback must not refresh
    // the list.
    const std::vector<t_dependency *> items = *x->items;
    for (t_dependency *d : items)
        fn(d, arg);
}

// Adds the patcher's own text first as the main entry, then the items in list order, then the
// placeholder if bit 2 of the flags asks for it. The result is 0 even when items were left out;
// those not found are only posted.
long dependencylist_buildcollective(t_object *list, t_xpcoll *collective, long flags)
{
    DependencyList *x = asList(list);
    if (!x || !collective)
        return 0;
    // One time for the main entry and the placeholder, which have no file behind them here; the
    // items keep the dates of their files.
    const uint32_t now = static_cast<uint32_t>(systime_seconds());
    if (x->patcher && walker().saveText) {
        t_handle text = sysmem_newhandle(0);
        t_symbol *name = entryNameOf(x->patcher);
        if (text && walker().saveText(x->patcher, text) == 0 && sysmem_handlesize(text) > 0 && name)
            xpcoll_addhandle(collective, text, name->s_name, fourcc("JSON"), 0, 0,
                             XPCENTRY_FLAG_LOAD | XPCENTRY_FLAG_MAIN, now);
        if (text)
            sysmem_freehandle(text);
    }
    for (t_dependency *d : *x->items)
        addToCollective(collective, d);
    // The placeholder is skipped when the collective says it already has a low priority entry, so
    // a second build into the same one need not add another.
    if ((flags & 2) && !object_method(collective, gensym("haslowpriority"))) {
        post("adding the fake data thingie\n");
        xpcoll_addhandle(collective, placeholderData(), "fff888aaakkkeee", fourcc("bJAM"), 0, 0,
                         XPCENTRY_FLAG_LOWPRIORITY, now);
    }
    return 0;
}

} // extern "C"
