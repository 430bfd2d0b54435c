/* The patcher's part of a dependency list (collectives/dependencylist.h): a patcher's declared
   dependencies, then for each box the external file its class came from, what its object
   reports through "fileusage", and its subpatchers, each scanned in turn. Installed with the
   patcher class, together with the list behind the patcher's DependencyListSeams and the
   reload of open patchers after a merge writes a patcher file. */

#include <cstring>
#include <string>

#include "collectives/collective.h"
#include "collectives/collectivesstartup.h"
#include "collectives/dependencylist.h"
#include "files/fileformats.h"
#include "files/pathnames.h"
#include "files/typelist.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/dependencies.h"
#include "patcher/filewatching.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"

namespace zov::patcher {
namespace {

using collectives::dependencylistAdd;

t_symbol *emptySymbol() { return gensym(""); }

bool empty(const t_symbol *s) { return !s || !*s->s_name; }

// The context pointer that jpatcher_iterate hands back to appendBox for each box. It lives on
// appendPatcher's stack, so it is valid only while that iteration runs.
struct Scan {
    t_object *list;
};

// Declared ahead because the walk is mutually recursive: appendPatcher visits boxes through
// appendBox, which calls appendSubpatchers, which calls appendPatcher again.
void appendPatcher(t_object *list, t_object *patcher, t_symbol *source, long flags);

/* The box's subpatchers: each named after its file (resolved in its folder when it can be),
   listed, then scanned with that name as its source. */
void appendSubpatchers(t_object *list, t_object *object)
{
    // The cursor for object_subpatcher: it starts at 0, is passed back by address on each call,
    // and the loop ends at the first null.
    long index = 0;
    while (void *found = object_subpatcher(object, &index, nullptr)) {
        if (!jpatcher_is_patcher(found))
            continue;
        t_jpatcher *sub = asPatcher(found);
        // A subpatcher without a file of its own is listed by its name.
        t_symbol *file = !empty(sub->filename) ? sub->filename : !empty(sub->name) ? sub->name : nullptr;
        if (file) {
            t_symbol *name = file;
            short folder = 0;
            if (t_symbol *where = jpatcher_getpathname(sub); !empty(where)) {
                const std::string joined = std::string(where->s_name) + "/" + file->s_name;
                char leaf[MAX_PATH_CHARS];
                // The leaf is read only after the call succeeds, since the buffer starts
                // uninitialised. An empty leaf means the whole path named a folder, so the plain
                // file name is kept and the folder goes back to 0.
                if (path_frompathname(joined.c_str(), &folder, leaf) == 0 && *leaf)
                    name = gensym(leaf);
                else
                    folder = 0;
            }
            uint32_t types[TYPELIST_MAX];
            short count = 0;
            typelist_make(types, TYPELIST_PATCHERS | TYPELIST_DEVICES | TYPELIST_CODEGEN, &count);
            // The final argument is false here but true for the other adds: this subpatcher is
            // already in memory and is scanned directly below.
            dependencylistAdd(list, name, folder, types, count, 0, collectives::dependencylistSource(list), false);
        }
        // Runs even when nothing was listed. A subpatcher with neither file nor name is scanned
        // under the enclosing source, so its dependencies are still collected.
        appendPatcher(list, &sub->ob, file ? file : collectives::dependencylistSource(list), 0);
    }
}

long appendBox(Scan *scan, t_object *object)
{
    t_object *list = scan->list;
    t_class *c = object ? object_class(object) : nullptr;
    if (!c)
        return 0;
    uint32_t externals[TYPELIST_MAX];
    short externalCount = 0;
    typelist_make(externals, TYPELIST_EXTERNALS, &externalCount);
    // The name the object's reports are filed under: the class's file name if it has one,
    // otherwise the class symbol.
    t_symbol *source = c->c_filename && !empty(c->c_filename) ? c->c_filename : c->c_sym;
    if (class_getpath(c) && !empty(c->c_filename))
        if (t_dependency *d = dependencylistAdd(list, c->c_filename, 0, externals, externalCount, 0,
                                                collectives::dependencylistSource(list), true))
            source = d->d_name;
    // Interned once: asking for the two names again cost a quarter of each box's visit.
    static t_symbol *const makecollective = gensym("makecollective"), *const fileusage = gensym("fileusage");
    // Sent before the fileusage scan, so whatever the object does in answer is finished before its
    // files are gathered.
    if (zgetfn(object, makecollective))
        object_method(object, makecollective);
    if (zgetfn(object, fileusage)) {
        // If the list already holds an external under this name, its own spelling is used, so the
        // source recorded for reports matches the listed entry.
        if (t_object *named = dependencylist_getnamed(list, source, externals, externalCount))
            source = reinterpret_cast<t_dependency *>(named)->d_name;
        collectives::dependencylistScanFileUsage(list, object, source);
    }
    appendSubpatchers(list, object);
    return 0;
}

// Scans one patcher, nested ones included. The list's current source and the default folder act as
// a stack: both are saved on entry, replaced for the scan and put back at the end. The early
// returns come before either is changed.
void appendPatcher(t_object *list, t_object *patcher, t_symbol *source, long flags)
{
    if (!jpatcher_is_patcher(patcher))
        return;
    t_jpatcher *x = asPatcher(patcher);
    if (x->classnamespace != gensym("box"))
        return;
    t_symbol *const previous = collectives::dependencylistSource(list);
    const short folder = static_cast<short>(x->vol);
    t_symbol *scanned = source ? source : emptySymbol();
    // With a folder, the patcher's own file name wins, then the caller's source, then the
    // enclosing source. For example, filename "a.json" with source "b" scans as "a.json"; an empty
    // filename gives "b". Without a folder the caller's source stands.
    if (folder)
        scanned = !empty(x->filename) ? x->filename : !empty(source) ? source : previous;
    const short previousDefault = path_getdefault();
    // Names declared in this patcher are looked up with its own folder as the default.
    if (folder)
        path_setdefault(folder, 0);
    collectives::dependencylistSetSource(list, scanned);
    // Only the patcher the list was made for marks its declared entries explicit; those of nested
    // patchers get just the passed flags.
    const long own = collectives::dependencylistPatcher(list) == patcher ? DEPENDENCY_FLAG_EXPLICIT : 0;
    for (long i = 0, n = jpatcher_getnumdependencies(x); i < n; ++i) {
        t_symbol *name = nullptr;
        uint32_t type = 0;
        if (jpatcher_getdependencyat(x, i, &name, &type) || empty(name))
            continue;
        // Type 0 means unknown, so the name is used to find one. If it stays 0, the add below
        // passes a type count of 0 instead of a list holding a zero type.
        if (!type)
            fileformat_type(name->s_name, &type);
        dependencylistAdd(list, name, 0, &type, type ? 1 : 0, flags | own, scanned, true);
    }
    Scan scan{list};
    jpatcher_iterate(x, zov::asMethod(&appendBox), &scan, 0, nullptr);
    collectives::dependencylistSetSource(list, previous);
    if (folder)
        path_setdefault(previousDefault, 0);
}

long saveText(t_object *patcher, t_handle text)
{
    return jpatcher_is_patcher(patcher) && jpatcher_savetohandle(asPatcher(patcher), text) == ZOV_ERR_NONE ? 0 : -1;
}

// Copies one entry out, sources included, so the caller's item does not depend on the list
// afterwards. On false, out is left untouched.
bool listItem(t_object *list, long index, DependencyItem *out)
{
    auto *d = reinterpret_cast<t_dependency *>(dependencylist_getindex(list, index));
    if (!d || !out)
        return false;
    out->name = d->d_name;
    out->type = static_cast<uint32_t>(d->d_type);
    out->flags = static_cast<long>(d->d_flags);
    out->path = static_cast<short>(d->d_path);
    out->modtime = d->d_moddate;
    out->size = static_cast<long>(d->d_size);
    out->sources = *d->d_sources;
    return true;
}

// Returns -1 if the file cannot be opened for writing, otherwise the result of xpcoll_endwrite,
// which must run before the collective is freed.
long buildCollectiveFile(t_object *list, const char *name, short path)
{
    t_xpcoll *collective = nullptr;
    if (xpcoll_beginwrite(name, path, &collective) || !collective)
        return -1;
    dependencylist_buildcollective(list, collective, 0);
    const long result = xpcoll_endwrite(collective);
    object_free(collective);
    return result;
}

} // namespace

void installDependencyWalker()
{
    collectives::DependencyWalker walker;
    walker.appendPatcher = &appendPatcher;
    walker.saveText = &saveText;
    collectives::setDependencyWalker(walker);
    collectives::setPatcherReloader(&jpatcher_dopupdate);
    DependencyListSeams seams;
    // The unary plus turns the captureless lambda into a plain function pointer. A null patcher is
    // passed on as null instead of having its member's address taken.
    seams.make = +[](t_jpatcher *x) { return dependencylist_new(x ? &x->ob : nullptr); };
    seams.refresh = &dependencylist_refresh;
    seams.size = &dependencylist_getsize;
    seams.item = &listItem;
    seams.buildCollective = &buildCollectiveFile;
    setDependencyListSeams(seams);
}

} // namespace zov::patcher
