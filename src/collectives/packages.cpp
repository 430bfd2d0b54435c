/* Packages: "OST:/packages/" and "./packages/" hold one folder per package. Each package's
   "package-info.json" (or a dictionary naming it) joins one dictionary of descriptions, keyed
   by the folder's name in the order found, with its "path" and "vol"; a translation's own
   descriptions stand in for packages of the same name. Every content folder (with its
   subfolders) joins the search path. Safe mode has no packages at all. Main thread only. */

#include "collectives/packages.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "collectives/collectiveinternal.h"
#include "files/dictionaryfiles.h"
#include "files/filewatcher.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/projectservices.h"
#include "files/recentfiles.h"
#include "files/searchpath.h"
#include "kernel/appservices.h"
#include "kernel/atomarray.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"

namespace zov::collectives {
namespace {

// The state shared by all functions here. infos is replaced as a whole by pathBuild, so a pointer
// into it is good only until the next build; translation stays until resetPackages.
struct Packages {
    std::vector<short> folders; /* the packages folders, once one resolved */
    t_dictionary *infos = nullptr;
    t_dictionary *translation = nullptr;
    t_symbol *language = nullptr;
    t_object *watcher = nullptr;
    bool classRegistered = false;
};

Packages &packages()
{
    static Packages p;
    return p;
}

// Asked anew at each check, so the answer may change while the program runs. Until
// setSafeModeQuery installs a query, the answer is no.
bool (*g_safeMode)() = +[] { return false; };

bool safeMode() { return g_safeMode(); }

short folderNamed(const char *name)
{
    short path = 0;
    char file[MAX_PATH_CHARS] = "";
    // Text left in file means that the last part of the name was not taken as a folder, so the
    // name is refused like one that fails to resolve.
    if (path_frompathname(name, &path, file) || *file)
        return 0;
    return path;
}

/* The packages folders; tried again on every use until one resolves. */
const std::vector<short> &packagesFolders()
{
    Packages &p = packages();
    // Once one of the two names has resolved, the other is not tried again until resetPackages
    // empties the list.
    if (p.folders.empty())
        for (const char *name : {"OST:/packages/", "./packages/"})
            if (const short folder = folderNamed(name))
                p.folders.push_back(folder);
    return p.folders;
}

/* The subfolders of a folder (their path ids and names), by name. */
std::vector<std::pair<short, std::string>> subfolders(short folder)
{
    std::vector<std::pair<short, std::string>> out;
    const std::string real = realFolder(folder);
    std::error_code ec;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(real, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && it->path().filename().string()[0] != '.')
            names.push_back(it->path().filename().string());
    // A directory iterator gives its entries in no set order. Sorting makes the package order, and
    // with it the choice between files of the same name, the same on each run.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        short sub = 0;
        // A subfolder that gets no path id is dropped, because the callers work with ids.
        if (path_getpath(folder, name.c_str(), &sub) == 0 && sub)
            out.emplace_back(sub, name);
    }
    return out;
}

/* The package's description: its "package-info.json", or a dictionary naming it; with "path"
   and "vol". */
t_dictionary *describe(short folder, const std::string &name)
{
    t_dictionary *d = nullptr;
    if (dictionary_read("package-info.json", folder, &d) != ZOV_ERR_NONE || !d) {
        d = dictionary_new();
        if (!d)
            return nullptr;
        dictionary_appendsym(d, gensym("name"), gensym(name.c_str()));
    }
    // Both are added whether or not the file was read, since the lookups depend on them:
    // subpathList walks the folder in "vol", and packages_getpackagepath compares the end of
    // "path".
    dictionary_appendsym(d, gensym("path"), gensym(realFolder(folder).c_str()));
    dictionary_appendlong(d, gensym("vol"), folder);
    return d;
}

// A null value is skipped, so a package whose description could not be made is left out instead of
// being stored empty.
void store(t_dictionary *infos, t_symbol *key, t_dictionary *value)
{
    if (value)
        dictionary_appenddictionary(infos, key, &value->ob);
}

/* The infos' keys in their order. */
std::vector<t_symbol *> keysOf(t_dictionary *d)
{
    // The symbols are copied out and the key array is given back at once, so callers can loop over
    // the result without having to free anything.
    std::vector<t_symbol *> out;
    long count = 0;
    t_symbol **keys = nullptr;
    if (d && dictionary_getkeys_ordered(d, &count, &keys) == ZOV_ERR_NONE && keys) {
        out.assign(keys, keys + count);
        dictionary_freekeys(d, count, keys);
    }
    return out;
}

// 0 means that there is no folder: for a null description and for one without "vol", such as the
// built-in names that pathBuild adds.
short volOf(t_dictionary *info)
{
    t_atom_long vol = 0;
    return info && dictionary_getlong(info, gensym("vol"), &vol) == ZOV_ERR_NONE ? static_cast<short>(vol) : 0;
}

t_dictionary *infoOf(t_dictionary *infos, t_symbol *key)
{
    t_object *value = nullptr;
    return infos && dictionary_getdictionary(infos, key, &value) == ZOV_ERR_NONE
               ? reinterpret_cast<t_dictionary *>(value)
               : nullptr;
}

// Builds the list of folders of one kind, those tied to base first and then the packages in the
// order of infos; with kind "." it takes the package folders themselves. The caller frees the
// list. In safe mode, or without a kind, the list is empty; null means only that it could not be
// made.
t_linklist *subpathList(const char *kind, short base)
{
    t_linklist *list = linklist_new();
    if (!list)
        return nullptr;
    linklist_flags(list, OBJ_FLAG_DATA); // path ids are plain values
    if (safeMode() || !kind)
        return list;
    packagesFolders();
    std::vector<short> found;
    auto add = [&](short folder) {
        // The first mention of a folder fixes its place. Id 0 means no folder and is dropped, and
        // so is a folder that was reached already by another way.
        if (folder && std::find(found.begin(), found.end(), folder) == found.end()) {
            found.push_back(folder);
            linklist_append(list, reinterpret_cast<void *>(static_cast<t_ptr_int>(folder)));
        }
    };
    if (base < 0 && path_indexlookup(base)) {
        add(base);
    } else if (base > 0 && std::strcmp(kind, ".") != 0) {
        short own = 0;
        if (path_sysnameinpath(kind, &own) == 0)
            add(own);
    } else if (base == 0 && std::strcmp(kind, ".") != 0 && path_getsupportpath()) {
        // The callers that pass no folder have always been given the support folder's own
        // folder of that kind first.
        short own = 0;
        if (path_getpath(path_getsupportpath(), kind, &own) == 0)
            add(own);
    }
    for (t_symbol *key : keysOf(packages().infos)) {
        const short vol = volOf(infoOf(packages().infos, key));
        if (!vol)
            continue;
        if (std::strcmp(kind, ".") == 0) {
            add(vol);
            continue;
        }
        // Names are compared exactly, so a folder "Media" does not answer to the kind "media",
        // even where the file system ignores case.
        for (const auto &[sub, name] : subfolders(vol))
            if (name == kind)
                add(sub);
    }
    return list;
}

std::vector<short> pathsOf(t_linklist *list)
{
    std::vector<short> out;
    // Undoes the cast made in subpathList. Negative ids survive it: -5 is widened to a
    // pointer-sized -5 and cut back to -5. A null list gives an empty result.
    for (t_atom_long i = 0, n = list ? linklist_getsize(list) : 0; i < n; ++i)
        out.push_back(static_cast<short>(reinterpret_cast<t_ptr_int>(linklist_getindex(list, i))));
    return out;
}

// Builds the descriptions from scratch, puts them in place of the old ones, and then adds the
// packages' content folders to the search path. It runs at start and again whenever a packages
// folder changes. If no dictionary can be made, the old descriptions stay in use.
void pathBuild()
{
    if (safeMode())
        return;
    Packages &p = packages();
    t_dictionary *old = p.infos;
    packagesFolders();
    t_dictionary *infos = dictionary_new();
    if (!infos)
        return;
    for (short folder : p.folders) {
        for (const auto &[sub, name] : subfolders(folder)) {
            t_symbol *key = gensym(name.c_str());
            // A clone is stored because infos is freed at the next build, while the translation's
            // descriptions are needed again for that build.
            if (t_dictionary *translated = infoOf(p.translation, key))
                store(infos, key, dictionary_clone(translated));
            else
                store(infos, key, describe(sub, name));
        }
    }
    // Next come the translation's packages that have no folder of the same name on disk. They
    // follow the ones found, so the order of those is not disturbed.
    for (t_symbol *key : keysOf(p.translation))
        if (!dictionary_hasentry(infos, key))
            store(infos, key, dictionary_clone(infoOf(p.translation, key)));
    // These entries hold only a "name". Having no "vol", they add no folders and cannot be found
    // by packages_getpackagepath. A real or translated package of the same name takes precedence.
    for (const char *builtIn : {"Zov", "Sivo", "Vorlen", "Zov for Uvra", "Ulk"}) {
        if (dictionary_hasentry(infos, gensym(builtIn)))
            continue;
        t_dictionary *d = dictionary_new();
        if (d)
            dictionary_appendsym(d, gensym("name"), gensym(builtIn));
        store(infos, gensym(builtIn), d);
    }
    // The new dictionary has to be in place before the loop over the kinds below, because
    // subpathList reads the packages from it. The old one is freed only after the switch, so infos
    // does not point at freed memory.
    p.infos = infos;
    if (old)
        object_free(old);
    std::vector<const char *> kinds{"snippets"};
    for (const char **k = packages_getsearchpaths(); *k; ++k)
        kinds.push_back(*k);
    for (const char *kind : kinds) {
        t_linklist *list = subpathList(kind, 0);
        for (short folder : pathsOf(list)) {
            char name[MAX_PATH_CHARS], parentName[MAX_PATH_CHARS];
            short parent = 0, grandparent = 0;
            // A folder is passed over when it, or its parent, cannot be named from its path id.
            if (std::strcmp(kind, "snippets") == 0 || path_getname(folder, name, &parent) ||
                path_getname(parent, parentName, &grandparent))
                continue;
            // The support folder's own folders are already where they belong.
            if (!path_getsupportpath() || parent != path_getsupportpath())
                path_addpath(folder, 1, 0);
        }
        if (list)
            object_free(list);
    }
}

void setTranslation(t_symbol *language, short path)
{
    Packages &p = packages();
    short folder = 0;
    // The first translation with a "packages" folder stays until resetPackages; later calls change
    // nothing. A path without that folder leaves translation null, so another call can still set
    // it. The descriptions reach infos only at the next pathBuild.
    if (p.translation || !path || path_getpath(path, "packages", &folder) || !folder)
        return;
    p.language = language;
    p.translation = dictionary_new();
    for (const auto &[sub, name] : subfolders(folder))
        store(p.translation, gensym(name.c_str()), describe(sub, name));
}

/* The package watcher: one file watcher per packages folder. */
struct Watcher {
    t_object ob;
    // A pointer, because object_alloc hands out memory without running C++ constructors;
    // makeWatcher creates the vector and watcherFree deletes it.
    std::vector<t_object *> *watchers;
};

// The change is not examined: everything is built again. The extras are updated afterwards so that
// they see the new descriptions and search path.
void watcherFileChanged(Watcher *)
{
    pathBuild();
    extras_update();
}

void watcherFree(Watcher *x)
{
    if (!x->watchers)
        return;
    for (t_object *w : *x->watchers) {
        // Each watcher is stopped before it is freed, so it cannot report a change to this object
        // while it is being taken apart.
        filewatcher_stop(reinterpret_cast<t_filewatcher *>(w));
        object_free(w);
    }
    delete x->watchers;
    x->watchers = nullptr;
}

// The class is made and registered on the first call and shared from then on. It has no
// constructor of its own, so makeWatcher allocates the instance and fills it in.
t_class *watcherClass()
{
    static t_class *c = [] {
        t_class *made = class_new("packagewatcher", nullptr, zov::asMethod(&watcherFree), sizeof(Watcher), nullptr, 0);
        class_addmethod(made, zov::asMethod(&watcherFileChanged), "filechanged", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

// Needs the packages folders resolved already, because it reads p.folders as it stands;
// packages_initpaths sees to that. A folder whose watcher cannot be made is left out, and the
// others are still watched.
void makeWatcher()
{
    Packages &p = packages();
    if (p.watcher)
        return;
    auto *x = static_cast<Watcher *>(object_alloc(watcherClass()));
    if (!x)
        return;
    x->watchers = new std::vector<t_object *>;
    for (short folder : p.folders)
        if (auto *w = static_cast<t_object *>(filewatcher_new(&x->ob, folder, ""))) {
            filewatcher_start(reinterpret_cast<t_filewatcher *>(w));
            x->watchers->push_back(w);
        }
    p.watcher = &x->ob;
    // The task looks the watcher up when it runs instead of keeping a pointer, since resetPackages
    // may have freed or replaced it by then.
    zov::app::installQuitTask(reinterpret_cast<method>(+[] {
                                  if (packages().watcher)
                                      object_free(packages().watcher);
                                  packages().watcher = nullptr;
                              }),
                              nullptr);
}

/* The nobox class "packages" and its "getsubpaths". */
struct PackagesObject {
    t_object ob;
};

// Takes a kind and, if wanted, a base folder id, which is 0 when left out. The answer is an array
// of real folder paths in subpathList's order. When there are none, result is left untouched and
// the call still succeeds, so a caller has to set it beforehand.
t_zov_err getSubpaths(PackagesObject *, t_symbol *, long argc, t_atom *argv, t_atom *result)
{
    if (argc < 1 || atom_gettype(argv) != ATOM_SYMBOL)
        return -1;
    const short base = argc > 1 ? static_cast<short>(atom_getlong(argv + 1)) : 0;
    t_linklist *list = subpathList(atom_getsym(argv)->s_name, base);
    std::vector<t_atom> paths;
    for (short folder : pathsOf(list)) {
        const std::string real = realFolder(folder);
        // A folder whose real path cannot be found is left out of the answer.
        if (real.empty())
            continue;
        t_atom a;
        atom_setsym(&a, gensym(real.c_str()));
        paths.push_back(a);
    }
    if (list)
        object_free(list);
    if (!paths.empty() && result)
        atom_setobj(result, atomarray_new(static_cast<long>(paths.size()), paths.data()));
    return ZOV_ERR_NONE;
}

t_class *packagesClass()
{
    static t_class *c = [] {
        t_class *made = class_new("packages", zov::asMethod(&packages_new), nullptr, sizeof(PackagesObject), nullptr, 0);
        class_addmethod(made, zov::asMethod(&getSubpaths), "getsubpaths", ATOM_VARLIST_RESULT, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

} // namespace

// Null restores the default answer, no. Set the query before startPackages, which asks it while
// resolving the folders and building the descriptions.
void setSafeModeQuery(bool (*query)()) { g_safeMode = query ? query : +[] { return false; }; }

void startPackages()
{
    files::PackageSeams seams{};
    seams.createSubpathList = &subpathList;
    seams.pathBuild = &pathBuild;
    seams.setTranslation = &setTranslation;
    files::setPackageSeams(seams);
    // This has to come before pathBuild. Once the folders are resolved, packages_initpaths returns
    // at once, and the watcher would not be made.
    packages_initpaths();
    pathBuild();
}

void resetPackages()
{
    Packages &p = packages();
    // The watcher goes first, so that no change report can start a build while the dictionaries
    // are being freed.
    if (p.watcher)
        object_free(p.watcher);
    if (p.infos)
        object_free(p.infos);
    if (p.translation)
        object_free(p.translation);
    // Emptying the list also lets packages_initpaths do its work again, since it takes a filled
    // list as a sign that it has run.
    p.folders.clear();
    p.watcher = nullptr;
    p.infos = p.translation = nullptr;
    p.language = nullptr;
}

} // namespace zov::collectives

using namespace zov::collectives;

extern "C" {

void packages_initpaths(void)
{
    if (safeMode() || !packages().folders.empty())
        return;
    packagesClass();
    if (!packagesFolders().empty())
        makeWatcher();
}

// Collects the files with the given suffix from the folders of one kind. list receives their names
// in the order found, contents a dictionary of records by base name; either may be null, and the
// caller owns what it receives. The suffix includes its dot and is compared exactly.
long packages_getsubpathcontents(const char *kind, const char *suffix, short path, t_linklist **list,
                                 t_dictionary **contents)
{
    struct Found {
        t_symbol *file, *base;
        short folder;
    };
    std::vector<Found> found;
    t_linklist *folders = subpathList(kind, path);
    const std::string wanted = suffix ? suffix : "";
    for (short folder : pathsOf(folders)) {
        const std::string real = realFolder(folder);
        std::vector<std::string> names;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(real, ec), end; !ec && it != end; it.increment(ec))
            if (!it->is_directory(ec))
                names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string &name : names) {
            // Only the text from the last dot counts as the suffix: "a.b.json" matches ".json" and
            // gets the base name "a.b".
            const std::size_t dot = name.find_last_of('.');
            if (dot == std::string::npos || name.compare(dot, std::string::npos, wanted) != 0)
                continue;
            t_symbol *base = gensym(name.substr(0, dot).c_str());
            // Within one folder, two names with the same suffix cannot share a base, so a clash
            // comes from different folders, and the one earlier in subpathList's order wins.
            // Comparing pointers is enough, because equal names give the same symbol.
            if (std::any_of(found.begin(), found.end(), [&](const Found &f) { return f.base == base; })) {
                post("multiple %s files named '%s', only the first one will be used", kind ? kind : "", name.c_str());
                continue;
            }
            found.push_back({gensym(name.c_str()), base, folder});
        }
    }
    if (folders)
        object_free(folders);
    if (list) {
        *list = linklist_new();
        if (*list) {
            // The items are symbols, which the list must not free as objects.
            linklist_flags(*list, OBJ_FLAG_DATA);
            for (const Found &f : found)
                linklist_append(*list, f.file);
        }
    }
    if (contents) {
        std::vector<Found> sorted = found;
        // Only the first letter is compared, without regard to case, and the stable sort keeps the
        // order found within a letter: Zeta, alpha, apple becomes alpha, apple, Zeta.
        std::stable_sort(sorted.begin(), sorted.end(), [](const Found &a, const Found &b) {
            return std::tolower(static_cast<unsigned char>(a.file->s_name[0])) <
                   std::tolower(static_cast<unsigned char>(b.file->s_name[0]));
        });
        *contents = dictionary_new();
        for (const Found &f : sorted) {
            t_dictionary *record = dictionary_new();
            if (!record || !*contents)
                continue;
            dictionary_appendsym(record, gensym("filename"), f.file);
            dictionary_appendsym(record, gensym("name"), f.base);
            // Here "path" is the folder's id, unlike in the package descriptions, where "path" is
            // text and the id is under "vol".
            dictionary_appendlong(record, gensym("path"), f.folder);
            dictionary_appenddictionary(*contents, f.base, &record->ob);
        }
    }
    return 0;
}

short packages_getpackagepath(const char *name)
{
    if (!name)
        return 0;
    t_dictionary *infos = packages().infos;
    for (t_symbol *key : keysOf(infos)) {
        t_dictionary *info = infoOf(infos, key);
        t_symbol *path = nullptr;
        if (!volOf(info) || dictionary_getsym(info, gensym("path"), &path) != ZOV_ERR_NONE || !path)
            continue;
        std::string text = path->s_name;
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        // The folder's own name decides, not the key or the "name" in the description: a path
        // ending in "/packages/Foo/" loses its last slash and matches "Foo". Text without a slash
        // is compared whole, since npos + 1 wraps to 0.
        if (text.substr(text.find_last_of('/') + 1) == name)
            return volOf(info);
    }
    return 0;
}

// The caller gets a copy of its own, which stays valid when a later build frees infos. Before the
// first build the copy is an empty dictionary.
t_dictionary *packages_cloneinfo(void) { return packages().infos ? dictionary_clone(packages().infos) : dictionary_new(); }

t_object *packages_new(void) { return static_cast<t_object *>(object_alloc(packagesClass())); }

} // extern "C"
