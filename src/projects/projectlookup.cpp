/* File lookup on behalf of a project: its items, then its own cache, then the global search
   path, then the default folder. */

#include <cstdio>
#include <cstring>
#include <string>

#include "files/fileformats.h"
#include "files/fileoperations.h"
#include "object/objectstore.h"
#include "files/pathcache.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "object/classes.h"
#include "patcher/patcher.h"
#include "projects/projectinternal.h"

using namespace zov::projects;

namespace {

constexpr long kMaxSuffixes = 64;

// Refuses a name that is too long instead of cutting it, as a cut name could match another file.
// The longest accepted text is MAX_PATH_CHARS - 1, which leaves room for the final zero.
bool copyName(char *out, const std::string &text)
{
    if (text.size() >= MAX_PATH_CHARS)
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

/* The name cut to the buffer, as "%s" through snprintf would give it, without the formatter:
   every lookup copies the name once or more. */
void copyCut(char *out, std::size_t size, const char *text)
{
    // Needs a size of at least 1. With size 8 and ten characters of text, seven are copied and the
    // zero goes to out[7].
    const std::size_t length = strnlen(text, size - 1);
    std::memcpy(out, text, length);
    out[length] = 0;
}

bool hasWantedSuffix(const char *name, const uint32_t *types, long numtypes)
{
    // Zeroed first, so a buffer the call leaves alone reads as "no wanted suffix".
    char suffix[256] = {};
    fileformat_typesuffix(name, suffix, types, numtypes);
    return *suffix != 0;
}

/* Tries the name with each sub-suffix of each wanted type, in order. */
template <typename Try> long withSubSuffixes(const std::string &base, const uint32_t *types, long numtypes, Try attempt)
{
    char trial[MAX_PATH_CHARS];
    for (long t = 0; t < numtypes; ++t) {
        t_symbol *suffixes[kMaxSuffixes];
        long count = 0;
        fileformat_typetosuffix(types[t], suffixes, &count);
        // The caller's order of types decides first, then the order of suffixes within a type, and
        // the first attempt that gives 0 ends the search. Base "kick" with suffix ".wav" is tried
        // as "kick.wav"; results that don't fit the buffer are passed over.
        for (long i = 0; i < count && i < kMaxSuffixes; ++i)
            if (fileformat_subok(suffixes[i]->s_name) && copyName(trial, base + suffixes[i]->s_name) &&
                attempt(trial) == 0)
                return 0;
    }
    return -1;
}

void answerType(const char *name, short folder, uint32_t *outtype, const uint32_t *types, long numtypes,
                const CheckedFile &checked)
{
    if (!outtype)
        return;
    uint32_t type = 0;
    // When the cache lookup has filled in checked, the type is worked out from that; otherwise the
    // file is classified by name and folder. An unclassified file is reported as type 0.
    const long classified = checked.empty()
                                ? fileformat_filetype(name, folder, &type, types, numtypes, 1)
                                : zov::files::classifyFileByName(name, checked, &type, types, numtypes, 1);
    *outtype = classified ? type : 0;
}

} // namespace

// Tries the frozen device's collective, then the project's cache, then the volume stored with a
// device's owner. Only the cache step is given checked, which is cleared at entry so that details
// of an earlier file can't be taken for this one.
long zov::projects::resolveInProject(t_project *x, const char *name, short *outpath, long collectives,
                                     CheckedFile &checked)
{
    checked.clear();
    if (!outpath)
        return -1;
    *outpath = 0;
    if (!x || !name)
        return -1;
    char buffer[MAX_PATH_CHARS];
    copyCut(buffer, sizeof buffer, name);
    t_object *collective = nullptr;
    if (collectives && project_is_frozendevice(x, &collective) && collective) {
        short vol = xpcoll_getvol(reinterpret_cast<t_xpcoll *>(collective));
        uint32_t type = 0;
        short found = 0;
        // The answer is the collective's volume itself; the folder put in found is not used.
        if (vol && path_findfile(buffer, vol, &found, &type, nullptr, 0, 0, 1) == 0) {
            *outpath = vol;
            return 0;
        }
    }
    uint32_t type = 0;
    if (x->cache && zov::files::locateCachedFile(x->cache, buffer, outpath, &type, nullptr, 0, &checked) == 0)
        return 0;
    if (project_is_device(x) && x->owner) {
        t_atom_long vol = 0;
        if (object_obex_lookuplong(x->owner, gensym("vol"), &vol) == 0 && vol) {
            // Copied again because the earlier lookups were given this same buffer and could have
            // altered it. This is the last source, so its failure is the final answer.
            copyCut(buffer, sizeof buffer, name);
            return path_resolvefile(buffer, static_cast<short>(vol), outpath) == 0 ? 0 : -1;
        }
    }
    return -1;
}

namespace {

// Looks for variants of the name: wanted suffixes added when it has none, or the paired ending for
// ".pat" and ".help". Any other name that already has a wanted suffix gives -1 without a search,
// which project_locatefile_flags allows for. The name is rewritten only on success and needs a
// buffer of MAX_PATH_CHARS.
long resolveExtended(t_project *x, char *name, short *outpath, const uint32_t *types, long numtypes,
                     CheckedFile &checked)
{
    checked.clear();
    if (numtypes == 0 || !name)
        return -1;
    if (!hasWantedSuffix(name, types, numtypes))
        return withSubSuffixes(name, types, numtypes, [&](char *trial) {
            if (resolveInProject(x, trial, outpath, 1, checked) != 0)
                return -1;
            std::strcpy(name, trial);
            return 0;
        });
    std::string n = name;
    auto endsWith = [&](const char *s) {
        std::size_t k = std::strlen(s);
        return n.size() >= k && n.compare(n.size() - k, k, s) == 0;
    };
    std::vector<std::string> candidates;
    if (endsWith(".pat")) {
        // "synth.pat" is tried as "synth.zovpat" first and then as "synth.pat", so the ".zovpat"
        // file wins where both exist.
        std::string base = n.substr(0, n.size() - 4);
        candidates = {base + ".zovpat", base + ".pat"};
    } else if (endsWith(".help")) {
        std::string base = n.substr(0, n.size() - 5);
        candidates = {base + ".zovhelp", base + ".help"};
    }
    for (const std::string &c : candidates)
        if (c.size() < MAX_PATH_CHARS && resolveInProject(x, c.c_str(), outpath, 1, checked) == 0) {
            std::strcpy(name, c.c_str());
            return 0;
        }
    return -1;
}

// Finds the item first and its file second. The item is handed out and the name rewritten even
// when the file is then not found, so callers must check the result and not the item alone.
long containsFile(t_project *x, char *name, short *outpath, const uint32_t *types, long numtypes, t_dataspec **out,
                  long collectives, CheckedFile &checked)
{
    checked.clear();
    t_dataspec *item = nullptr;
    if (project_itemname_is_unique(x, name, &item)) {
        if (hasWantedSuffix(name, types, numtypes))
            return -1;
        // The result can be dropped because item tells the same: every trial resets it to null
        // first, so it is set only when a trial matched.
        withSubSuffixes(name, types, numtypes, [&](char *trial) {
            return project_itemname_is_unique(x, trial, &item) ? -1 : 0;
        });
        if (!item)
            return -1;
    }
    if (out)
        *out = item;
    // The index ignores case, so the caller's spelling is replaced by the item's own. The buffer
    // must hold MAX_PATH_CHARS.
    copyCut(name, MAX_PATH_CHARS, item->name->s_name);
    if (!item->local) {
        uint32_t type = 0;
        return globalLookup(name, outpath, &type, types, numtypes,
                            LOCATEFILE_SKIP_DEFAULT | (collectives ? 0 : LOCATEFILE_SKIP_COLLECTIVES));
    }
    // A folder of 0 means the place is not known and must be searched for; a known folder is
    // answered without looking at the disk.
    if (!item->folder)
        return resolveInProject(x, name, outpath, collectives, checked);
    *outpath = item->folder;
    return 0;
}

void locateMessage(t_project *x, t_symbol *name, t_atom_long global)
{
    if (!name)
        return;
    char found[MAX_PATH_CHARS] = {};
    short folder = 0;
    locateByName(x, name->s_name, !global, found, &folder, nullptr);
}

} // namespace

namespace zov::projects {

void registerFileMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&locateMessage), "locatefile", ATOM_SYMBOL, ATOM_LONG_OPT, 0);
    registerFileFormatMessages(c);
}

} // namespace zov::projects

extern "C" {

// Gives 1 when no item has the name, and 0 with the item when one does. Case is ignored. If
// several share the name, the one in the lowest category wins: of categories 3 and 1, the item in
// 1.
long project_itemname_is_unique(t_project *x, const char *name, t_dataspec **item)
{
    if (item)
        *item = nullptr;
    if (!x || !name || !x->internals)
        return 1;
    auto found = x->internals->byName.find(lowerCase(name));
    if (found == x->internals->byName.end() || found->second.empty())
        return 1;
    t_dataspec *best = nullptr;
    // Starts one past the last valid index, so the first item with a known category is taken; the
    // strict comparison then keeps the earlier of two equals.
    long bestCategory = PROJECT_NUM_CATEGORIES;
    for (t_dataspec *candidate : found->second) {
        long c = project_category_index(project_category_forkind(candidate->kind));
        if (c >= 0 && c < bestCategory) {
            best = candidate;
            bestCategory = c;
        }
    }
    // Reached when none of the candidates has a known category; the name still counts as taken.
    if (!best)
        best = found->second.front();
    if (item)
        *item = best;
    return 0;
}

// Tries the folder itself before its subfolders and stops at the first hit. The trial buffer is
// refilled for every folder, since path_resolvefile gets it writable.
long path_resolvefile_recursive(const char *name, short folder, short *outpath)
{
    if (!name || !folder || !outpath)
        return -1;
    char trial[MAX_PATH_CHARS] = {};
    std::snprintf(trial, sizeof trial, "%s", name);
    short found = 0;
    if (path_resolvefile(trial, folder, &found) == 0) {
        *outpath = found;
        return 0;
    }
    long result = -1;
    walkSubfolders(folder, [&](short sub, const char *) {
        std::snprintf(trial, sizeof trial, "%s", name);
        if (path_resolvefile(trial, sub, &found) == 0) {
            *outpath = found;
            result = 0;
            return false;
        }
        return true;
    });
    return result;
}

// This and the next two functions are the outward forms of the helpers above; they drop the
// details in CheckedFile, which spare later steps a second look at the file.
long project_doresolvefile(t_project *x, const char *name, short *outpath, long collectives)
{
    CheckedFile checked;
    return resolveInProject(x, name, outpath, collectives, checked);
}

long project_resolvefile_extended(t_project *x, char *name, short *outpath, const uint32_t *types, long numtypes)
{
    CheckedFile checked;
    return resolveExtended(x, name, outpath, types, numtypes, checked);
}

long project_docontainsfile(t_project *x, char *name, short *outpath, const uint32_t *types, long numtypes,
                            t_dataspec **out, long collectives)
{
    CheckedFile checked;
    return containsFile(x, name, outpath, types, numtypes, out, collectives, checked);
}

// Asks the items, the project, the global search path and the default folder in that order. The
// reported local value is the item's own flag, 1, 0 and 1 respectively.
long project_locatefile_flags_nocollectives(t_project *x, char *name, short *outpath, uint32_t *outtype,
                                            const uint32_t *types, long numtypes, long *local, long)
{
    t_dataspec *item = nullptr;
    short folder = 0;
    CheckedFile checked;
    if (containsFile(x, name, &folder, types, numtypes, &item, 0, checked) == 0 && item) {
        answerType(name, folder, outtype, types, numtypes, checked);
        *outpath = folder;
        if (local)
            *local = item->local;
        return 0;
    }
    // If an item matched but its file did not, name now holds the item's spelling, and the
    // remaining steps look for that.
    if (resolveInProject(x, name, &folder, 0, checked) == 0) {
        answerType(name, folder, outtype, types, numtypes, checked);
        *outpath = folder;
        if (local)
            *local = 1;
        return 0;
    }
    if (globalLookup(name, outpath, outtype, types, numtypes, LOCATEFILE_SKIP_DEFAULT | LOCATEFILE_SKIP_COLLECTIVES) ==
        0) {
        if (local)
            *local = 0;
        return 0;
    }
    short def = path_getdefault();
    // Only a negative folder number is accepted from the default folder.
    if (!def || path_resolvefile(name, def, &folder) != 0 || folder >= 0)
        return -1;
    answerType(name, folder, outtype, types, numtypes, CheckedFile());
    *outpath = folder;
    if (local)
        *local = 1;
    return 0;
}

// On entry *local is a preference, where 0 asks for a global file first; on success it can be
// rewritten to say where the file was found. The name may be rewritten as well, so it needs a
// writable buffer of MAX_PATH_CHARS.
long project_locatefile_flags(t_project *x, char *name, short *outpath, uint32_t *outtype, const uint32_t *types,
                              long numtypes, long *local, long flags)
{
    if (!x || !name || !*name || !outpath)
        return -1;
    uint32_t ignored = 0;
    if (!outtype)
        outtype = &ignored;
    // The steps below can change name, so the original is kept and put back before a failure is
    // reported.
    const std::string kept = name;
    char last[MAX_PATH_CHARS];
    *last = 0;
    path_lastname(name, last);
    // "media/kick.wav" has the last part "kick.wav", which differs from the whole, so it counts as
    // having a folder. The whole name is tried globally first, and after that only the last part.
    const bool hasFolder = std::strcmp(last, name) != 0 && *last;
    const bool wantsGlobal = local && *local == 0;
    auto restore = [&] { std::strcpy(name, kept.c_str()); };
    if (hasFolder || wantsGlobal) {
        if (globalLookup(name, outpath, outtype, types, numtypes, flags | LOCATEFILE_SKIP_DEFAULT) == 0)
            return 0;
        restore();
    }
    if (hasFolder)
        std::strcpy(name, last);
    if (flags & LOCATEFILE_SKIP_COLLECTIVES) {
        if (project_locatefile_flags_nocollectives(x, name, outpath, outtype, types, numtypes, local, flags) == 0)
            return 0;
        restore();
        return -1;
    }
    CheckedFile checked;
    // Uses name and checked as they stand at the moment of the call, so both must belong to the
    // folder passed in.
    auto answer = [&](short folder, long reportedLocal, bool report) {
        answerType(name, folder, outtype, types, numtypes, checked);
        *outpath = folder;
        if (report && local)
            *local = reportedLocal;
        return 0L;
    };
    t_dataspec *item = nullptr;
    short folder = 0, remembered = 0;
    long rememberedLocal = 0;
    CheckedFile rememberedChecked;
    if (containsFile(x, name, &folder, types, numtypes, &item, 1, checked) == 0 && item && folder) {
        // An item of the preferred kind is answered at once. One of the other kind is only
        // remembered: with *local at 1 and a global item, the project itself is searched before
        // that item is accepted.
        const long requested = wantsGlobal ? 0 : 1;
        if (!local)
            return answer(folder, 0, false);
        if (item->local == requested)
            return answer(folder, item->local, true);
        remembered = folder;
        rememberedLocal = item->local;
        rememberedChecked = checked;
    }
    bool triedCache = false;
    if (numtypes == 0) {
        triedCache = true;
        if (resolveInProject(x, name, &folder, 1, checked) == 0)
            return answer(folder, 1, true);
    }
    char trial[MAX_PATH_CHARS];
    std::strcpy(trial, name);
    if (resolveExtended(x, trial, &folder, types, numtypes, checked) == 0) {
        std::strcpy(name, trial);
        return answer(folder, 1, true);
    }
    // Works out whether resolveExtended really searched the project. For "kick.wav" with its own
    // type wanted it did not, so a remembered item may still be used; for "kick" it did, and the
    // remembered item is passed over for the global search.
    if (numtypes != 0) {
        std::string n = name;
        triedCache = !hasWantedSuffix(name, types, numtypes) ||
                     (n.size() >= 4 && n.compare(n.size() - 4, 4, ".pat") == 0) ||
                     (n.size() >= 5 && n.compare(n.size() - 5, 5, ".help") == 0);
    }
    if (remembered && !triedCache) {
        // The searches since then have cleared checked, so the details saved with the remembered
        // item are put back before its type is answered.
        checked = rememberedChecked;
        return answer(remembered, rememberedLocal, true);
    }
    if (local)
        *local = 0;
    // Skipped when a global file was preferred, as that search has already failed above. For a
    // name that had a folder it runs again, now with the last part only.
    if (!wantsGlobal && globalLookup(name, outpath, outtype, types, numtypes, flags | LOCATEFILE_SKIP_DEFAULT) == 0)
        return 0;
    short def = path_getdefault();
    std::strcpy(trial, name);
    if (def && path_resolvefile(trial, def, &folder) == 0) {
        std::strcpy(name, trial);
        // This file came from the default folder, so nothing kept from an earlier lookup may
        // decide its type.
        checked.clear();
        return answer(folder, 1, true);
    }
    restore();
    return -1;
}

} // extern "C"

// Passes null for local, so no preference applies and none is reported. The const is cast away
// because the lookup can rewrite the name: callers must hand in a writable buffer, not a literal.
long zov::projects::locateForFiles(t_object *project, const char *name, short *outpath, uint32_t *outtype,
                                   const uint32_t *types, long numtypes, long flags)
{
    if (!project || !name)
        return -1;
    // The caller's buffer holds 2,048 bytes (the file layer's lookup hands its own).
    return project_locatefile_flags(reinterpret_cast<t_project *>(project), const_cast<char *>(name), outpath, outtype,
                                    types, numtypes, nullptr, flags);
}

