/* Walking a patcher tree for its dependencies.

   A refresh starts an empty list and appends the list's patcher: its explicit entries, then
   each box: the external file its class came from, what the object reports through
   "fileusage" (gathered by the list's own collector, with "#CX" bound to it), and each
   subpatcher's file, after which the subpatcher itself is appended. Adding a dependency for
   the first time locates it on the search path; a patcher file found so is loaded and appended
   in turn, a folder has its files added. A dependency is added once: a second report only adds
   its flags and source, so a tree that names itself ends. */
#include "patcher/dependencytree.h"

#include <cstring>
#include <string>

#include "files/dependencylist.h"
#include "files/fileformats.h"
#include "files/filekinds.h"
#include "files/fsref.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/patcherload.h"
#include "files/pathtable.h"
#include "files/searchpath.h"
#include "files/typelist.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"

namespace zov::patcher {

namespace {

using zov::files::ListedDependency;

constexpr uint32_t fourcc(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}
constexpr uint32_t kFolder = fourcc("fold");
constexpr uint32_t kPackage = fourcc("pkg@");
constexpr long kExplicit = 1;
constexpr long kOnlyFromFolder = 2;
constexpr long kReported = 4;
constexpr long kPackageFlag = 16;

/* Type lists by category (at most TYPELIST_MAX types each). */
struct Types {
    uint32_t types[TYPELIST_MAX] = {};
    short count = 0;
    Types() = default;
    static Types of(long categories)
    {
        Types t;
        typelist_make(t.types, categories, &t.count);
        return t;
    }
    static Types one(uint32_t type)
    {
        Types t;
        t.types[0] = type;
        t.count = 1;
        return t;
    }
    bool has(uint32_t type) const
    {
        for (short i = 0; i < count; ++i)
            if (types[i] == type)
                return true;
        return false;
    }
};

/* One refresh of one list. */
struct Scan {
    t_object *list;
    std::vector<ListedDependency> *items;
    t_jpatcher *own;
    t_symbol *source;
    bool inFolder = false;
};

bool isEmpty(t_symbol *s) { return !s || !*s->s_name; }

bool isPatcherObject(void *o) { return o && object_classname(o) == gensym("jpatcher"); }

/* The existing dependency of that name: the same name, or the name with a suffix of one of
   the listed types after it. */
ListedDependency *findExisting(Scan &scan, t_symbol *name, const Types &types)
{
    for (ListedDependency &d : *scan.items)
        if (d.name == name)
            return &d;
    const std::string base = name->s_name;
    for (ListedDependency &d : *scan.items) {
        const std::string other = d.name ? d.name->s_name : "";
        if (other.size() <= base.size() || other.compare(0, base.size(), base) != 0 || !types.has(d.type))
            continue;
        t_symbol *suffixes[32];
        long count = 0;
        fileformat_typetosuffix(d.type, suffixes, &count);
        const std::string rest = other.substr(base.size());
        for (long i = 0; i < count && i < 32; ++i)
            if (suffixes[i] && (rest == suffixes[i]->s_name || rest == std::string(".") + suffixes[i]->s_name))
                return &d;
    }
    return nullptr;
}

/* A folder of that name in the default folder (the scanned patcher's own), or 0: a folder
   declared beside the patcher is found without being on the search path. */
short folderBeside(t_symbol *name)
{
    t_fsref ref;
    char real[MAX_PATH_CHARS];
    if (path_toabsolutesystempath(path_getdefault(), name->s_name, real) != 0 ||
        !zov::files::fsrefFromRealPath(real, true, &ref) || !zov::files::fsrefIsFolder(ref))
        return 0;
    return path_fromfsref(&ref);
}

void appendPatcher(Scan &scan, t_jpatcher *p, t_symbol *source, long flags);
void investigateFolder(Scan &scan, const ListedDependency &folder);

/* Loads a patcher file this tree names and appends it, with its file name as source. */
void investigatePatcher(Scan &scan, t_symbol *name, short path)
{
    void *loaded = nullptr;
    {
        ScopedDefaultPath keep(path_getdefault());
        loaded = primload(name->s_name, path);
    }
    if (!loaded)
        return;
    if (isPatcherObject(loaded))
        appendPatcher(scan, asPatcher(loaded), name, 0);
    object_free(loaded);
}

bool isPatcherFile(const ListedDependency &d)
{
    if (d.type != fourcc("JSON") && d.type != fourcc("TEXT") && d.type != fourcc("zovb"))
        return false;
    t_symbol *kind = nullptr;
    return filekind_getname(d.name->s_name, d.path, &kind) == ZOV_ERR_NONE && kind == gensym("patcher");
}

/* Adds a dependency (or adds flags and source to the one there), investigating a new one when
   asked. folder 0 means "locate it". */
ListedDependency *addDependency(Scan &scan, t_symbol *name, short folder, const Types &types, long flags,
                                t_symbol *source, bool investigate)
{
    if (isEmpty(name))
        return nullptr;
    ListedDependency *d = findExisting(scan, name, types);
    if (!d) {
        ListedDependency made;
        made.name = name;
        if (!folder && types.has(kFolder)) {
            made.type = kFolder;
            short found = 0;
            char leaf[MAX_PATH_CHARS] = "";
            // A whole path names the folder itself only when nothing is left after it.
            if ((path_frompathname(name->s_name, &found, leaf) == 0 && !*leaf) || nameinpath(name->s_name, &found) == 0 ||
                (found = folderBeside(name)) != 0)
                made.path = found;
        } else if (!folder) {
            char located[MAX_PATH_CHARS];
            strncpy(located, name->s_name, sizeof located - 1);
            located[sizeof located - 1] = '\0';
            short found = 0;
            uint32_t type = 0;
            if (locatefile_extended(located, &found, &type, types.count ? types.types : nullptr, types.count) == 0) {
                made.name = gensym(located);
                made.type = type;
                made.path = found;
            }
        } else {
            uint32_t type = 0;
            fileformat_type(name->s_name, &type);
            if (types.has(type))
                made.type = type;
            made.path = folder;
        }
        if (made.path && made.type != kFolder) {
            path_getfilemoddate(made.name->s_name, made.path, &made.modtime);
            path_getfilesize(made.name->s_name, made.path, &made.size);
        }
        if (scan.inFolder)
            made.flags = kOnlyFromFolder;
        scan.items->push_back(made);
        const size_t index = scan.items->size() - 1;
        if (investigate) {
            const ListedDependency copy = scan.items->back();
            if (copy.type == kFolder)
                investigateFolder(scan, copy);
            else if (copy.path && isPatcherFile(copy))
                investigatePatcher(scan, copy.name, copy.path);
        }
        d = &(*scan.items)[index]; // investigating may have grown the list
    }
    d->flags |= flags;
    if (!scan.inFolder)
        d->flags &= ~kOnlyFromFolder;
    t_symbol *from = source ? source : gensym("");
    bool known = false;
    for (t_symbol *s : d->sources)
        known = known || s == from;
    if (!known)
        d->sources.push_back(from);
    return d;
}

void investigateFolder(Scan &scan, const ListedDependency &folder)
{
    short path = folder.path;
    if (!path && nameinpath(folder.name->s_name, &path) != 0)
        return;
    t_folderstate *state = path_openfolder(path);
    if (!state)
        return;
    const bool wasInFolder = scan.inFolder;
    char name[MAX_PATH_CHARS];
    uint32_t type = 0;
    while (path_foldernextfile(state, &type, name, 0)) {
        if (name[0] == '.' || type == kFolder || type == fourcc("APPL"))
            continue;
        scan.inFolder = true;
        addDependency(scan, gensym(name), path, Types::one(type), 0, folder.name, true);
    }
    scan.inFolder = wasInFolder;
    path_closefolder(state);
}

void addPackage(Scan &scan, t_symbol *name, t_symbol *unique)
{
    for (const ListedDependency &d : *scan.items)
        if (d.type == kPackage && d.name == name)
            return;
    ListedDependency package;
    package.name = name;
    package.type = kPackage;
    package.flags = kPackageFlag;
    package.sources.push_back(unique ? unique : gensym(""));
    scan.items->push_back(package);
}

/* What the object reports through "fileusage", as dependencies of the current source. */
void addReported(Scan &scan, t_object *object)
{
    const size_t before = zov::files::dependencies(scan.list).size();
    if (dependencylist_collect(scan.list, object) <= 0)
        return;
    const Types usable = Types::of(TYPELIST_PATCHERS | TYPELIST_EXTERNALS | TYPELIST_DEVICES | TYPELIST_CODEGEN);
    // A copy: adding may investigate patchers whose objects report into the same collector.
    const std::vector<zov::files::Dependency> reports(zov::files::dependencies(scan.list).begin() + long(before),
                                                      zov::files::dependencies(scan.list).end());
    for (const zov::files::Dependency &r : reports) {
        const std::string kind = r.kind ? r.kind->s_name : "";
        const long flags = (r.flags & 1) ? kReported : 0;
        if (kind == "addfile" || kind == "addfilename" || kind == "addpathname") {
            addDependency(scan, r.name, r.path, usable, flags, scan.source, true);
        } else if (kind == "addfiletype") {
            uint32_t type = 0;
            fileformat_symtofiletype(r.type, &type);
            addDependency(scan, r.name, r.path, type ? Types::one(type) : usable, flags, scan.source, true);
        } else if (kind == "addpackage") {
            addPackage(scan, r.name, r.unique);
        }
    }
}

t_symbol *externalFileName(t_class *c)
{
    if (!c || !class_getpath(c) || isEmpty(c->c_filename))
        return nullptr;
    return gensym((std::string(c->c_filename->s_name) + ".zvo").c_str());
}

void appendBox(Scan &scan, t_object *box)
{
    t_object *object = heldObject(box);
    if (!object)
        return;
    t_class *c = object_class(object);
    t_symbol *external = externalFileName(c);
    if (external)
        addDependency(scan, external, class_getpath(c), Types::of(TYPELIST_EXTERNALS), 0, scan.source, true);
    if (hasMethod(object, gensym("makecollective")))
        object_method(object, gensym("makecollective"));
    if (hasMethod(object, gensym("fileusage"))) {
        t_symbol *reporter = external ? external : (c ? c->c_sym : gensym(""));
        if (ListedDependency *known = findExisting(scan, reporter, Types::of(TYPELIST_EXTERNALS)))
            reporter = known->name;
        t_symbol *previous = scan.source;
        scan.source = reporter;
        addReported(scan, object);
        scan.source = previous;
    }
    long index = 0;
    while (void *sub = object_subpatcher(object, &index, nullptr)) {
        if (!isPatcherObject(sub))
            continue;
        t_jpatcher *p = asPatcher(sub);
        t_symbol *file = object_attr_getsym(p, gensym("filename"));
        if (isEmpty(file))
            file = jpatcher_get_name(p);
        if (!isEmpty(file)) {
            const Types types = Types::of(TYPELIST_PATCHERS | TYPELIST_DEVICES | TYPELIST_CODEGEN);
            t_symbol *folderName = jpatcher_getpathname(p);
            short folder = 0;
            char resolved[MAX_PATH_CHARS] = "";
            if (!isEmpty(folderName)) {
                const std::string full = std::string(folderName->s_name) + "/" + file->s_name;
                if (path_frompathname(full.c_str(), &folder, resolved) != 0)
                    folder = 0;
            }
            addDependency(scan, folder ? gensym(resolved) : file, folder, types, 0, scan.source, false);
        }
        appendPatcher(scan, p, isEmpty(file) ? scan.source : file, 0);
    }
}

void appendPatcher(Scan &scan, t_jpatcher *p, t_symbol *source, long flags)
{
    if (p->classnamespace != gensym("box"))
        return;
    t_symbol *name = source;
    short folder = p->vol;
    if (folder) {
        if (!isEmpty(p->filename))
            name = p->filename;
        else if (isEmpty(source))
            name = scan.source;
    }
    ScopedDefaultPath keep(folder ? folder : path_getdefault());
    t_symbol *previous = scan.source;
    scan.source = name;
    const long own = p == scan.own ? kExplicit : 0;
    const long count = jpatcher_getnumdependencies(p);
    for (long i = 0; i < count; ++i) {
        t_symbol *entry = nullptr;
        uint32_t type = 0;
        if (jpatcher_getdependencyat(p, i, &entry, &type) != 0 || !entry)
            continue;
        if (!type)
            fileformat_type(entry->s_name, &type);
        addDependency(scan, entry, 0, type ? Types::one(type) : Types(), flags | own, name, true);
    }
    BoxWalk walk(p);
    for (size_t i = 0; i < walk.size() && !walk.patcherGone(); ++i)
        if (t_object *box = walk.box(i))
            appendBox(scan, box);
    scan.source = previous;
}

void refresh(t_object *list)
{
    std::vector<ListedDependency> *items = zov::files::listedDependencies(list);
    t_object *patcher = zov::files::listedPatcher(list);
    if (!items)
        return;
    // Results are kept until the new list is whole: an object asked mid-walk may read them.
    std::vector<ListedDependency> fresh;
    Scan scan{list, &fresh, asPatcher(patcher), gensym("")};
    zov::files::clearDependencies(list);
    if (isPatcherObject(patcher))
        appendPatcher(scan, asPatcher(patcher), gensym(""), 0);
    zov::files::clearDependencies(list);
    items->swap(fresh);
}

t_object *make(t_jpatcher *patcher)
{
    t_object *list = dependencylist_new();
    if (!list)
        return nullptr;
    zov::files::setListedPatcher(list, reinterpret_cast<t_object *>(patcher));
    refresh(list);
    return list;
}

long size(t_object *list)
{
    const std::vector<ListedDependency> *items = zov::files::listedDependencies(list);
    return items ? static_cast<long>(items->size()) : 0;
}

bool item(t_object *list, long index, DependencyItem *out)
{
    const std::vector<ListedDependency> *items = zov::files::listedDependencies(list);
    if (!items || index < 0 || index >= static_cast<long>(items->size()) || !out)
        return false;
    const ListedDependency &d = (*items)[static_cast<size_t>(index)];
    out->name = d.name;
    out->type = d.type;
    out->flags = d.flags;
    out->path = d.path;
    out->modtime = static_cast<int64_t>(d.modtime);
    out->size = static_cast<long>(d.size);
    out->sources = d.sources;
    return true;
}

} // namespace

DependencyListSeams treeDependencyListSeams()
{
    DependencyListSeams seams;
    seams.make = &make;
    seams.refresh = &refresh;
    seams.size = &size;
    seams.item = &item;
    return seams;
}

} // namespace zov::patcher
