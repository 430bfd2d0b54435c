/* Name lookups in open collectives and opening entries as file handles.

   Names compare in lower case (ASCII letters folded), the stored file name keeps its case.
   An entry is opened as a window of its container: its offset and size are checked against
   the container first (a negative value or an end past it is -1), so a handle never reads
   outside the collective. Decryptors are found only among classes already registered: a
   collective never makes the program load code from disk. */

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "collectives/collectiveinternal.h"
#include "files/fileformats.h"
#include "files/filehandle.h"
#include "files/fileoperations.h"
#include "files/searchpath.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/objects.h"

namespace zov::collectives {
namespace {

constexpr long kCollectiveLoad = 10; // the event context class of a collective's load
constexpr uint64_t kMaxDecryptedRatio = 64;

bool findable(const t_xpcentry *e) { return !(e->e_flags & XPCENTRY_FLAG_HIDDEN); }

bool typeWanted(uint32_t type, const uint32_t *types, long numtypes)
{
    if (!types || numtypes <= 0)
        return true;
    for (long i = 0; i < numtypes; ++i)
        if (types[i] == type)
            return true;
    return false;
}

/* The entries of one collective by lower-case name, each name's entries in entry order, so
   that the first findable one of a wanted type is the one a walk through the list would find.
   Made on the first lookup, again when the list's length changed; a rename forgets it. The
   keys are the names of the entries' lookup symbols, which live as long as the program. */
struct EntryIndex {
    t_atom_long count = -1;
    std::unordered_map<std::string_view, std::vector<t_xpcentry *>> byName;
};

std::unordered_map<const t_xpcoll *, EntryIndex> &indexes()
{
    static std::unordered_map<const t_xpcoll *, EntryIndex> made;
    return made;
}

const EntryIndex &entryIndex(t_xpcoll *x)
{
    EntryIndex &index = indexes()[x];
    const t_atom_long count = linklist_getsize(x->c_entries);
    if (index.count == count)
        return index;
    index.byName.clear();
    forEachEntry(x, [&](t_xpcentry *e) {
        if (e->e_lookupname)
            index.byName[e->e_lookupname->s_name].push_back(e);
    });
    index.count = count;
    return index;
}

template <typename Visit>
void forEachOpen(Visit visit)
{
    t_linklist *open = state().open;
    if (!open)
        return;
    for (t_atom_long i = 0, n = linklist_getsize(open); i < n; ++i) {
        auto *x = static_cast<t_xpcoll *>(linklist_getindex(open, i));
        if (x && !visit(x))
            return;
    }
}

/* The entry's plain data through its decryptor; -1 on any failure (reported by the caller). */
long decrypt(t_xpcentry *entry, t_filehandle *fh)
{
    t_class *c = class_getifloaded(gensym("nobox"), entry->e_decryptor);
    if (!c || class_is_box(c))
        return -1;
    method decryptMethod = class_method(c, gensym("decrypt"));
    if (!decryptMethod)
        return -1;
    auto *instance = static_cast<t_object *>(object_new(gensym("nobox"), entry->e_decryptor));
    if (!instance)
        return -1;
    t_handle plain = nullptr;
    decryptMethod(instance, *fh, &plain);
    object_free(instance);
    sysfile_close(*fh);
    *fh = nullptr;
    const uint64_t limit = kMaxDecryptedRatio * static_cast<uint64_t>(entry->e_size > 0 ? entry->e_size : 0);
    if (!plain || sysmem_handlesize(plain) == 0 || sysmem_handlesize(plain) > limit) {
        if (plain)
            sysmem_freehandle(plain);
        return -1;
    }
    if (sysfile_openhandle(plain, FILEHANDLE_FREEMEMORY, fh)) {
        sysmem_freehandle(plain);
        return -1;
    }
    return 0;
}

/* A descriptor of its own (its own file position) on the container the directory was read
   from: the same file even when its name has since been given to another, and no path to
   resolve for each entry a collective's load opens. False when the system cannot say. */
bool reopenContainer(t_xpcoll *x, t_filehandle *fh)
{
    if (x->c_fh->fh_fork < 0)
        return false;
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", static_cast<int>(x->c_fh->fh_fork));
    const int fd = ::open(proc, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (zov::files::openDescriptorHandle(fd, 0, fh) || !*fh) {
        ::close(fd);
        *fh = nullptr;
        return false;
    }
    return true;
}

/* A window on the entry's bytes of the container; -1 when they are not all inside it. */
long openWindow(t_xpcoll *x, t_xpcentry *entry, t_filehandle *fh)
{
    if (!x->c_fh || entry->e_offset < 0 || entry->e_size < 0)
        return -1;
    uint64_t length = 0;
    if (sysfile_geteof_64(x->c_fh, &length))
        return -1;
    const uint64_t end = static_cast<uint64_t>(entry->e_offset) + static_cast<uint64_t>(entry->e_size);
    if (end > length)
        return -1;
    if (x->c_path == XPCOLL_MEMORY_FOLDER) {
        if (!x->c_fh->fh_memory || !*x->c_fh->fh_memory)
            return -1;
        // A handle's memory and a pointer holder both begin with the block's address.
        char *base = *x->c_fh->fh_memory + x->c_fh->fh_offset;
        return sysfile_openptrsize(base + entry->e_offset, static_cast<t_ptr_uint>(entry->e_size), 0, fh) ? -1 : 0;
    }
    if (!reopenContainer(x, fh) && (path_opensysfile(x->c_name->s_name, x->c_path, fh, 1) || !*fh))
        return -1;
    if (sysfile_subfile(*fh, static_cast<uint64_t>(entry->e_offset), static_cast<uint64_t>(entry->e_size))) {
        sysfile_close(*fh);
        *fh = nullptr;
        return -1;
    }
    return 0;
}

bool endsInSuffixOf(const std::string &name, const uint32_t *types, long numtypes)
{
    for (long i = 0; i < numtypes; ++i) {
        t_symbol *suffixes[64];
        long count = 0;
        fileformat_typetosuffix(types[i], suffixes, &count);
        for (long k = 0; k < count && k < 64; ++k) {
            const std::string suffix = suffixes[k] ? suffixes[k]->s_name : "";
            if (!suffix.empty() && name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                return true;
        }
    }
    return false;
}

short collectiveLoadVolume()
{
    for (t_eventcontext *ec = eventcontext_get(); ec; ec = ec->ec_previous) {
        if (ec->ec_class != kCollectiveLoad)
            continue;
        t_atom_long vol = ec->ec_object ? object_attr_getlong(ec->ec_object, gensym("vol")) : 0;
        if (vol > 0)
            return static_cast<short>(vol);
        t_symbol *file = ec->ec_object ? object_attr_getsym(ec->ec_object, gensym("filename")) : nullptr;
        post("bad trigger of collective load for patcher %s\n", file ? file->s_name : "");
    }
    return 0;
}

} // namespace

void forgetEntryIndex(const t_xpcoll *x) { indexes().erase(x); }

t_xpcoll *ofVolume(short vol)
{
    t_xpcoll *found = nullptr;
    if (vol <= 0)
        return nullptr;
    forEachOpen([&](t_xpcoll *x) {
        if (x->c_vol == vol)
            found = x;
        return !found;
    });
    return found;
}

short fileOfVolume(short vol, short *path, char *name)
{
    t_xpcoll *x = ofVolume(vol);
    if (!x || !x->c_name || std::strlen(x->c_name->s_name) >= 2048)
        return -1;
    *path = x->c_path;
    std::strcpy(name, x->c_name->s_name);
    return 0;
}

short instanceTempFolder(t_xpcoll *x) { return x ? x->c_temppath : 0; }

long openFirstEntry(t_xpcoll *x, t_filehandle *fh)
{
    if (!x || !fh || !x->c_entries)
        return -1;
    auto *first = static_cast<t_xpcentry *>(linklist_getindex(x->c_entries, 0));
    return first ? xpcoll_openentry(x, first, fh) : -1;
}

long fileSearch(const char *name, short vol, short *outvol, uint32_t *outtype, const uint32_t *types, long numtypes,
                long *lowpriority)
{
    t_xpcoll *x = vol ? ofVolume(vol) : xpcoll_fromname(name);
    if (!x || x->c_vol == 0 || !name)
        return -1;
    t_xpcentry *e = xpcoll_getnamedentry(x, name);
    if (!e || !typeWanted(e->e_type, types, numtypes))
        return -1;
    if (outvol)
        *outvol = x->c_vol;
    if (outtype)
        *outtype = e->e_type;
    if (lowpriority)
        *lowpriority = (e->e_flags & XPCENTRY_FLAG_LOWPRIORITY) ? 1 : 0;
    return 0;
}

long getType(const char *name, short vol, const uint32_t *types, long numtypes, uint32_t *outtype)
{
    t_xpcoll *x = ofVolume(vol);
    t_xpcentry *e = x && name ? xpcoll_getnamedentry(x, name) : nullptr;
    if (!e || !typeWanted(e->e_type, types, numtypes))
        return -1;
    if (outtype)
        *outtype = e->e_type;
    return 0;
}

long openFile(const char *name, short vol, t_filehandle *fh, long permission)
{
    if (!fh)
        return -1;
    if (t_xpcoll *x = ofVolume(vol)) {
        t_xpcentry *e = xpcoll_getnamedentry(x, name);
        return e ? xpcoll_openentry(x, e, fh) : -1;
    }
    if (!name || std::strlen(name) >= 2048)
        return -1;
    char located[2048];
    std::strcpy(located, name);
    short folder = 0;
    uint32_t type = 0;
    if (locatefile_extended(located, &folder, &type, nullptr, 0) || folder > 0)
        return -1;
    return path_opensysfile(located, folder, fh, static_cast<short>(permission)) ? -1 : 0;
}

long collectiveLoadLocate(const char *name, short *outvol, uint32_t *outtype, const uint32_t *types, long numtypes)
{
    const short vol = collectiveLoadVolume();
    if (!vol || !name)
        return 1;
    long low = 0;
    if (fileSearch(name, vol, outvol, outtype, types, numtypes, &low) == 0 && !low)
        return 0;
    const std::string base = name;
    if (!types || numtypes <= 0 || endsInSuffixOf(base, types, numtypes))
        return 1;
    for (long i = 0; i < numtypes && !low; ++i) {
        t_symbol *suffixes[64];
        long count = 0;
        fileformat_typetosuffix(types[i], suffixes, &count);
        for (long k = 0; k < count && k < 64 && !low; ++k) {
            if (!suffixes[k] || !fileformat_subok(suffixes[k]->s_name))
                continue;
            const std::string trial = base + suffixes[k]->s_name;
            if (trial.size() > kMaxNameLength)
                continue;
            if (fileSearch(trial.c_str(), vol, outvol, outtype, types, numtypes, &low) == 0) {
                // The caller's buffer holds the completed name (its buffers hold names up to here).
                std::strcpy(const_cast<char *>(name), trial.c_str());
                if (!low)
                    return 0;
            }
        }
    }
    return 1;
}

} // namespace zov::collectives

using namespace zov::collectives;

extern "C" {

t_xpcentry *xpcoll_getnamedentry(t_xpcoll *x, const char *name)
{
    return xpcoll_gettypenamedentry(x, name, 0);
}

t_xpcentry *xpcoll_gettypenamedentry(t_xpcoll *x, const char *name, uint32_t type)
{
    t_xpcentry *found = nullptr;
    if (!x)
        return nullptr;
    if (!name) {
        forEachEntry(x, [&](t_xpcentry *e) {
            if ((e->e_flags & XPCENTRY_FLAG_MAIN) && findable(e) && (!type || e->e_type == type))
                found = e;
            return !found;
        });
        return found;
    }
    const std::size_t length = std::strlen(name);
    if (length > kMaxNameLength || !x->c_entries)
        return nullptr;
    char lower[kMaxNameLength + 1];
    for (std::size_t i = 0; i < length; ++i)
        lower[i] = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    const EntryIndex &index = entryIndex(x);
    const auto named = index.byName.find(std::string_view(lower, length));
    if (named == index.byName.end())
        return nullptr;
    for (t_xpcentry *e : named->second)
        if (findable(e) && (!type || e->e_type == type))
            return e;
    return nullptr;
}

t_xpcoll *xpcoll_fromname(const char *name)
{
    t_xpcoll *found = nullptr;
    if (!name)
        return nullptr;
    forEachOpen([&](t_xpcoll *x) {
        if (!(x->c_searchflags & 1) && xpcoll_getnamedentry(x, name))
            found = x;
        return !found;
    });
    return found;
}

long xpcoll_getmatchingentries(t_xpcoll *x, const char *text, t_xpcentry ***array, long *count)
{
    if (!count)
        return -1;
    *count = 0;
    if (!x || !text || !array)
        return -1;
    std::vector<t_xpcentry *> found;
    forEachEntry(x, [&](t_xpcentry *e) {
        if (e->e_lookupname && std::strstr(e->e_lookupname->s_name, text))
            found.push_back(e);
        return true;
    });
    if (found.empty())
        return 0;
    auto *out = reinterpret_cast<t_xpcentry **>(sysmem_newptr(found.size() * sizeof(t_xpcentry *)));
    if (!out)
        return -1;
    std::memcpy(out, found.data(), found.size() * sizeof(t_xpcentry *));
    *array = out;
    *count = static_cast<long>(found.size());
    return 0;
}

long xpcoll_openentry(t_xpcoll *x, t_xpcentry *entry, t_filehandle *fh)
{
    if (!x || !entry || !fh)
        return -1;
    *fh = nullptr;
    if (openWindow(x, entry, fh))
        return -1;
    if (entry->e_decryptor && entry->e_decryptor->s_name[0] && decrypt(entry, fh)) {
        if (*fh)
            sysfile_close(*fh);
        *fh = nullptr;
        error("Unable to open entry %s", entry->e_filename ? entry->e_filename->s_name : "");
        return -1;
    }
    reference(x);
    sysfile_setobject(*fh, &x->c_ob);
    return 0;
}

} // extern "C"
