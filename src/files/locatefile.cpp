/* File location by name: open collectives, the project of the current event, the default
   path, the fast path cache and the path lists, in the order each lookup asks them. */
#include <cstring>
#include <string>
#include <vector>

#include "files/fileformats.h"
#include "files/fileoperations.h"
#include "files/pathinternal.h"
#include "files/pathnames.h"
#include "files/projectservices.h"
#include "files/searchpathinternal.h"
#include "files/typelist.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/eventcontext.h"
#include "platform/unicode.h"

namespace zov::files {
namespace {

// Finds the folder and type of a file from its name. The extended lookups pass through
// lookupForEvent, where a collective being loaded or the event's project may settle the matter,
// and then searchPathLookup, which goes from collectives to folders. Both build on path_findfile,
// which tests one name in one folder, and on withSuffixes, which repeats a test with registered
// suffixes. The name buffer is both input and output: a hit may rewrite it. The older calls at the
// end use shorter orders of their own, and the path lists are read under searchPathLock().
constexpr long kCollectiveLoad = 10;
constexpr int kMaxSuffixes = 64;

// When on, searchPathLookup also walks the folders of the search list after the fast cache has
// missed.
bool g_slowButComplete = false; // guarded by searchPathLock()

constexpr uint32_t fourcc(const char (&t)[5])
{
    // "TEXT" gives 0x54455854. Each character passes through uint8_t first, so one above 127
    // cannot spread its sign into the higher bytes.
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

bool copyName(char *out, const std::string &text)
{
    // The target must hold MAX_PATH_CHARS bytes. Text that does not fit with its terminator is
    // refused and the target left untouched.
    if (text.size() > MAX_PATH_CHARS - 1)
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

/* The folders of one list, each asked in turn. */
short searchFolders(const std::vector<short> &folders, char *name, short *outvol, uint32_t *outtype,
                    const uint32_t *types, uint32_t creator, short numtypes, long follow)
{
    // The order of the folders is the priority: the first hit wins, and path_findfile leaves the
    // name as it was on a miss.
    for (short folder : folders)
        if (path_findfile(name, folder, outvol, outtype, types, creator, numtypes, follow) == 0)
            return 0;
    return -1;
}

/* Calls try with the name and each suffix registered for each wanted type (in type order,
   suffix order, only suffixes allowed for the retry) until one answers 0; the name then keeps
   the suffix. Nothing is tried when the name already carries a wanted suffix, nor a name that
   would not fit. */
template <typename Try>
short withSuffixes(char *name, const uint32_t *types, short numtypes, Try attempt)
{
    if (!name || !types || numtypes <= 0)
        return -1;
    char own[256];
    fileformat_typesuffix(name, own, types, numtypes);
    // A name that already ends in a wanted suffix has had its turn as it stands, so "a.x" is not
    // tried as "a.x.x".
    if (*own)
        return -1;
    std::string base = name;
    char trial[MAX_PATH_CHARS];
    for (short t = 0; t < numtypes; ++t) {
        t_symbol *suffixes[kMaxSuffixes];
        long count = 0;
        fileformat_typetosuffix(types[t], suffixes, &count);
        for (long i = 0; i < count && i < kMaxSuffixes; ++i) {
            // The trial is built afresh from the base each time, so one suffix never lands behind
            // another: "foo" with ".a" and ".b" is tried as "foo.a", then "foo.b".
            if (!fileformat_subok(suffixes[i]->s_name) || !copyName(trial, base + suffixes[i]->s_name))
                continue;
            if (attempt(trial) == 0) {
                // Copies the trial as the attempt left it, which may be the name of an alias's
                // target.
                std::strcpy(name, trial);
                return 0;
            }
        }
    }
    return -1;
}

/* The search-path lookup behind locatefile_extended. */
short searchPathLookup(char *name, short *outvol, uint32_t *outtype, const uint32_t *types, short numtypes, long flags)
{
    // Held for the whole lookup, so the lists, the cache and g_slowButComplete cannot change
    // between its steps.
    SearchHold hold(searchPathLock());
    // A restricted lookup leaves out the default folders, the fast cache and the search list, and
    // asks the standalone list at the end instead.
    const bool restricted = searchPathSeams().collectiveOnly() || (flags & LOCATEFILE_COLLECTIVES_ONLY);
    const std::string original = name;
    bool wasPath = false;
    if (nameHasSeparator(name)) {
        if (path_searchpathname(name, outvol, outtype, types, 0, numtypes) == 0)
            return 0;
        // When the path itself leads nowhere, "a/b.txt" is cut to "b.txt" for the collectives.
        // Names that begin with ":", "./" or ".\" keep their form and go on through the later
        // steps.
        if (name[0] != ':' && std::strncmp(name, "./", 2) != 0 && std::strncmp(name, ".\\", 2) != 0) {
            char last[MAX_PATH_CHARS] = {};
            path_lastname(original.c_str(), last);
            std::strcpy(name, last);
            wasPath = true;
        }
    }
    bool lowHit = false;
    short lowVol = 0;
    uint32_t lowType = 0;
    if (!(flags & LOCATEFILE_SKIP_COLLECTIVES)) {
        long low = 0;
        short vol = 0;
        uint32_t type = 0;
        if (xpcoll_filesearch(name, 0, &vol, &type, types, numtypes, &low) == 0) {
            *outvol = vol;
            *outtype = type;
            if (!low)
                return 0;
            // A low-priority entry is remembered and not yet answered, so that a file in the
            // folders can take its place.
            lowHit = true;
            lowVol = vol;
            lowType = type;
        }
    }
    // A name cut down from a path is asked of the collectives only. It must not turn up a file of
    // the same name in some other folder, and this drops a low-priority hit too.
    if (wasPath) {
        std::strcpy(name, original.c_str());
        return -1;
    }
    if (!(flags & LOCATEFILE_SKIP_COLLECTIVES) && numtypes > 0) {
        long low = 1;
        char trial[MAX_PATH_CHARS];
        // Suffixes are tried on a copy, because a low-priority hit is not accepted here and must
        // not leave its suffix in the name.
        std::strcpy(trial, name);
        if (path_xpcollextendedsearch(trial, outvol, outtype, types, numtypes, &low) == 0 && !low) {
            std::strcpy(name, trial);
            return 0;
        }
    }
    if (!restricted) {
        if (!(flags & LOCATEFILE_SKIP_DEFAULT)) {
            // Taken once and used for both passes: the name as given is tried in all default
            // folders before any suffix is added.
            std::vector<short> defaults = defaultListFolders();
            if (searchFolders(defaults, name, outvol, outtype, types, 0, numtypes, 1) == 0)
                return 0;
            if (withSuffixes(name, types, numtypes, [&](char *trial) {
                    return searchFolders(defaults, trial, outvol, outtype, types, 0, numtypes, 1);
                }) == 0)
                return 0;
        }
        if (t_pathcache_fast *cache = fastPathCache())
            if (pathcache_fast_locatefile(cache, name, outvol, outtype, types, numtypes) == 0)
                return 0;
        // The same two passes over the search list itself, reached only when the fast cache had no
        // answer.
        if (g_slowButComplete) {
            t_pathlink **search = &pathLists().search;
            if (path_searchfilelist(search, name, outvol, outtype, types, 0, numtypes, 1) == 0 ||
                path_pathlistextendedsearch(search, name, outvol, outtype, types, numtypes) == 0)
                return 0;
        }
    }
    // Comes after the folders but before the standalone list, so with a low-priority hit the error
    // below is not reported.
    if (lowHit) {
        *outvol = lowVol;
        *outtype = lowType;
        return 0;
    }
    if (restricted) {
        t_pathlink **standalone = &pathLists().standalone;
        if (path_searchfilelist(standalone, name, outvol, outtype, types, 0, numtypes, 1) == 0 ||
            path_pathlistextendedsearch(standalone, name, outvol, outtype, types, numtypes) == 0)
            return 0;
        error("%s: no such file in collective", name);
    }
    // On failure the caller gets back the name as it stood on entry to this function.
    std::strcpy(name, original.c_str());
    return -1;
}

/* The event's collective load and project decide before the search path is asked. */
short lookupForEvent(char *name, short *outvol, uint32_t *outtype, const uint32_t *types, short numtypes, long flags)
{
    if (!name || !outvol || !outtype)
        return -1;
    // Done before any source is asked, so that all of them see the same spelling.
    locatefile_conformname(name);
    if (event_locatefile_collectiveload(name, outvol, outtype, types, numtypes) == 0)
        return 0;
    // A project's answer is final: when it finds nothing, the search path is not asked from here.
    if (t_object *project = event_getproject())
        return project_object_locatefile(project, name, outvol, outtype, types, numtypes, flags) == 0 ? 0 : -1;
    return searchPathLookup(name, outvol, outtype, types, numtypes, flags);
}

/* The low-priority collective entry that counts only when nothing else is found. */
struct CollectiveHit {
    bool found = false;
    // Has meaning only when found is set.
    bool low = false;
    short vol = 0;
    uint32_t type = 0;
};

CollectiveHit askCollectives(const char *name, const uint32_t *types, short numtypes)
{
    CollectiveHit hit;
    long low = 0;
    if (xpcoll_filesearch(name, 0, &hit.vol, &hit.type, types, numtypes, &low) == 0) {
        hit.found = true;
        hit.low = low != 0;
    }
    return hit;
}

} // namespace

void setSlowButCompleteSearching(bool on)
{
    // Takes the same lock that searchPathLookup holds while it reads the flag.
    SearchHold hold(searchPathLock());
    g_slowButComplete = on;
}

} // namespace zov::files

using namespace zov::files;

extern "C" {

void locatefile_conformname(char *name)
{
    if (!name)
        return;
    std::string_view text(name);
    bool ascii = true;
    // Plain ASCII has nothing to compose and returns early. The unsigned type matters: as signed
    // characters, bytes from 0x80 up would be negative and pass as ASCII.
    for (unsigned char c : text)
        ascii = ascii && c < 0x80;
    if (ascii)
        return;
    // A composed form that would not fit stays as given.
    if (auto composed = zov::platform::composeUtf8(text))
        copyName(name, *composed);
}

short path_findfile(char *name, short path, short *outpath, uint32_t *outtype, const uint32_t *types,
                    uint32_t creator, short numtypes, long followaliases)
{
    t_fileinfo info;
    // The last argument is 0 so that an alias is reported as an alias and can be handled below.
    if (!name || !*name || path_extendedfileinfo(name, path, &info, types, numtypes, 0) != 0)
        return -1;
    short where = path;
    if (info.flags & PATH_FILEINFO_ALIAS) {
        char target[MAX_PATH_CHARS];
        // The alias is resolved in a copy, so a broken one, or one with a target of the wrong
        // type, leaves the name unchanged.
        std::strcpy(target, name);
        // With followaliases 0 an alias counts as a miss. Otherwise the target's own information
        // replaces the alias's before creator and type are tested.
        if (!followaliases || path_resolvefile(target, path, &where) != 0 ||
            path_extendedfileinfo(target, where, &info, types, numtypes, 0) != 0)
            return -1;
        if (creator && info.creator != creator)
            return -1;
        if (!typelist_included(info.type, types, numtypes))
            return -1;
        // Name and path must describe the same file, so the target's name goes with the folder in
        // where.
        std::strcpy(name, target);
    } else if ((creator && info.creator != creator) || !typelist_included(info.type, types, numtypes)) {
        // Creator 0 accepts any creator.
        return -1;
    }
    if (outpath)
        *outpath = where;
    if (outtype)
        *outtype = info.type;
    return 0;
}

short path_searchfilelist(t_pathlink **list, char *name, short *outvol, uint32_t *outtype, const uint32_t *types,
                          uint32_t creator, short numtypes, long followaliases)
{
    return searchFolders(listFolders(list), name, outvol, outtype, types, creator, numtypes, followaliases);
}

short path_pathlistextendedsearch(t_pathlink **list, char *name, short *outvol, uint32_t *outtype,
                                  const uint32_t *types, short numtypes)
{
    // The folders are read once and serve all suffixes.
    std::vector<short> folders = listFolders(list);
    return withSuffixes(name, types, numtypes, [&](char *trial) {
        return searchFolders(folders, trial, outvol, outtype, types, 0, numtypes, 1);
    });
}

short path_xpcollextendedsearch(char *name, short *outvol, uint32_t *outtype, const uint32_t *types, short numtypes,
                                long *lowpriority)
{
    return withSuffixes(name, types, numtypes, [&](char *trial) {
        long low = 0;
        short result = static_cast<short>(xpcoll_filesearch(trial, 0, outvol, outtype, types, numtypes, &low));
        // Overwritten by each trial, so after a hit it belongs to the trial that answered. When no
        // suffix is tried it is not written, which is why searchPathLookup starts its own at 1.
        if (lowpriority)
            *lowpriority = low;
        return result;
    });
}

short path_searchpathname(char *name, short *outvol, uint32_t *outtype, const uint32_t *types, uint32_t creator,
                          short numtypes)
{
    char file[MAX_PATH_CHARS] = {};
    short folder = 0;
    // A path that ends in a folder leaves the file part empty and is refused.
    if (!name || path_frompathname(name, &folder, file) != 0 || !file[0])
        return -1;
    short where = folder;
    if (path_resolvefile(file, folder, &where) != 0)
        return -1;
    if (path_findfile(file, where, outvol, outtype, types, creator, numtypes, 1) != 0)
        return -1;
    // On success the name shrinks to the file part and the folder is given by outvol; on failure
    // the full path stays.
    std::strcpy(name, file);
    return 0;
}

short locatefile_extended(char *name, short *outvol, uint32_t *outtype, const uint32_t *types, short numtypes)
{
    // Flags 0 leaves out no source.
    return lookupForEvent(name, outvol, outtype, types, numtypes, 0);
}

short locatefile_extended_flags(char *name, short *outvol, uint32_t *outtype, const uint32_t *types, short numtypes,
                                long flags)
{
    return lookupForEvent(name, outvol, outtype, types, numtypes, flags);
}

short locatefile_extended_flags_internal(char *name, short *outvol, uint32_t *outtype, const uint32_t *types,
                                         short numtypes, long flags)
{
    if (!name || !outvol || !outtype)
        return -1;
    locatefile_conformname(name);
    // Goes straight to the search path: neither the event's collective load nor its project is
    // asked.
    return searchPathLookup(name, outvol, outtype, types, numtypes, flags);
}

short locatefile(const char *name, short *outvol, short *binflag)
{
    static const uint32_t kPatcherTypes[] = {fourcc("zovb"), fourcc("TEXT")};
    if (!name || !outvol)
        return -1;
    char found[MAX_PATH_CHARS];
    if (!copyName(found, name))
        return -1;
    uint32_t type = 0;
    // Without a type list, and a low-priority entry is accepted at once, unlike in locatefiletype.
    CollectiveHit hit = askCollectives(found, nullptr, 0);
    bool done = hit.found;
    if (done) {
        *outvol = hit.vol;
        type = hit.type;
    } else if (searchPathSeams().collectiveOnly()) {
        error("%s: can't find in collective", name);
        return -1;
    } else {
        SearchHold hold(searchPathLock());
        // Aliases are not followed and no suffixes are tried, so only a file of exactly this name
        // counts.
        done = searchFolders(defaultListFolders(), found, outvol, &type, kPatcherTypes, 0, 2, 0) == 0 ||
               path_searchfilelist(&pathLists().search, found, outvol, &type, kPatcherTypes, 0, 2, 0) == 0;
    }
    // 1 for "zovb", 0 for any other type, whether the file came from a collective or a folder.
    if (done && binflag)
        *binflag = type == fourcc("zovb");
    return done ? 0 : -1;
}

short locatefiletype(const char *name, short *outvol, uint32_t type, uint32_t creator)
{
    if (!name || !outvol)
        return -1;
    char found[MAX_PATH_CHARS];
    if (!copyName(found, name))
        return -1;
    // Type 0 gives a count of 0, so the one-element list made from &type is not applied.
    short numtypes = type ? 1 : 0;
    CollectiveHit hit = askCollectives(found, &type, numtypes);
    // A low-priority hit waits until the folders have been asked and is used at the end if they
    // have nothing.
    if (hit.found && !hit.low) {
        *outvol = hit.vol;
        return 0;
    }
    uint32_t outtype = 0;
    {
        SearchHold hold(searchPathLock());
        if (searchFolders(defaultListFolders(), found, outvol, &outtype, &type, creator, numtypes, 0) == 0 ||
            path_searchfilelist(&pathLists().search, found, outvol, &outtype, &type, creator, numtypes, 0) == 0)
            return 0;
    }
    if (hit.found)
        *outvol = hit.vol;
    return hit.found ? 0 : -1;
}

// Asks the default folders and the search list only: no collectives, no suffixes and no aliases.
short locatefilelist(char *name, short *outvol, uint32_t *outtype, const uint32_t *types, short numtypes)
{
    if (!name || !outvol || !outtype)
        return -1;
    SearchHold hold(searchPathLock());
    return searchFolders(defaultListFolders(), name, outvol, outtype, types, 0, numtypes, 0) == 0 ||
                   path_searchfilelist(&pathLists().search, name, outvol, outtype, types, 0, numtypes, 0) == 0
               ? 0
               : -1;
}

short locatefile_pathlist(t_pathlink **list, char *name, short *outvol, uint32_t *outtype, const uint32_t *types,
                          short numtypes)
{
    if (!name || !outvol || !outtype)
        return -1;
    // When the path does not lead to a file, the lookup goes on with the whole name, not with its
    // last part.
    if (nameHasSeparator(name) && path_searchpathname(name, outvol, outtype, types, 0, numtypes) == 0)
        return 0;
    CollectiveHit hit = askCollectives(name, types, numtypes);
    if (hit.found && !hit.low) {
        *outvol = hit.vol;
        *outtype = hit.type;
        return 0;
    }
    if (searchPathSeams().collectiveOnly()) {
        // Where only collectives count there is nothing to wait for, so a low-priority hit is as
        // good as another.
        if (hit.found) {
            *outvol = hit.vol;
            *outtype = hit.type;
            return 0;
        }
        error("%s: no such file in collective", name);
        return -1;
    }
    if (path_searchfilelist(list, name, outvol, outtype, types, 0, numtypes, 1) == 0)
        return 0;
    if (!hit.found)
        return -1;
    *outvol = hit.vol;
    *outtype = hit.type;
    return 0;
}

short updatepath_pathhaschanged(const char *name, short path)
{
    char found[MAX_PATH_CHARS];
    if (!name || !copyName(found, name))
        return 0;
    short where = 0;
    uint32_t type = 0;
    // Collectives are skipped and no type is asked for, so the question is which file on disk the
    // name now leads to.
    if (locatefile_extended_flags(found, &where, &type, nullptr, 0, LOCATEFILE_SKIP_COLLECTIVES) != 0)
        return 0;
    // 0 means no change or nothing found. A file recorded under path -3 and now found under -5
    // gives -5; the same folder with a differing name gives that folder's id.
    return where == path && std::strcmp(found, name) == 0 ? 0 : where;
}

long path_getsearchpath_forcontext(long *count, short **paths)
{
    // Cleared first, so every early return leaves the caller with an empty list.
    if (count)
        *count = 0;
    if (paths)
        *paths = nullptr;
    if (!count || !paths)
        return 0;
    for (t_eventcontext *ec = eventcontext_get(); ec; ec = ec->ec_previous) {
        if (ec->ec_class != kCollectiveLoad) {
            t_object *project = event_getproject();
            method answer = project ? getfn(project, gensym("getsearchpath")) : nullptr;
            // The project fills both values itself; without a project or its method they stay 0
            // and null.
            if (answer)
                answer(project, count, paths);
            return *count;
        }
        short vol = ec->ec_object ? static_cast<short>(object_attr_getlong(ec->ec_object, gensym("vol"))) : 0;
        // Volume ids above 0 belong to collectives; any other value ends in the empty answer
        // below.
        t_xpcoll *coll = vol > 0 ? xpcoll_fromvolid(vol) : nullptr;
        short folder = coll ? xpcoll_gettemppath_forinstance(coll) : 0;
        if (!folder)
            return 0;
        *paths = reinterpret_cast<short *>(sysmem_newptr(sizeof(short)));
        // The count is set only after the allocation succeeded, so it never promises a folder that
        // is not there. No pointer to the array is kept here, so freeing it falls to the caller.
        if (!*paths)
            return 0;
        **paths = folder;
        *count = 1;
        return 1;
    }
    return 0;
}

} // extern "C"
