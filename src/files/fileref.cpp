/* A record holds its entry by reference (device, inode and real path); everything else is
   read on first need through what the file operations share (fileentry.h). */

#include "files/fileref.h"

#include <filesystem>

#include "files/fileentry.h"
#include "files/fsref.h"
#include "kernel/symbols.h"

namespace {

using namespace zov::files;

// The four characters are packed with the first in the highest byte, giving 0x666F6C64.
constexpr uint32_t kFolderType = 'f' << 24 | 'o' << 16 | 'l' << 8 | 'd';

// A record without a path yields an empty string, which fileref_getparent treats as having no
// parent.
std::string realOf(const t_fileref *ref)
{
    return ref->f_ref.fs_path ? ref->f_ref.fs_path->s_name : "";
}

/* Fills the record from a real path; follow reads a final symlink's target. */
short fill(t_fileref *ref, const std::string &real, bool follow, const char *name)
{
    auto entry = readEntry(real, follow);
    if (!entry)
        return -1;
    // The result is built in a local and copied only at the end, so a failure leaves the caller's
    // record as it was. Success replaces the whole record, clearing any kept parent, type and
    // dates; callers therefore set f_parent after this returns.
    t_fileref made{};
    if (!fsrefFromRealPath(real, follow, &made.f_ref))
        return -1;
    if (entry->isFolder()) {
        // A plain folder gets flags 1 | 4 = 5 and kind 0, its type already known. A package gets 1
        // | 2 = 3 and kind 1 without the known bit, so fileref_getfiletype still decides its type.
        // A file has flags 0 and kind 2.
        const bool package = isPackageName(lastComponent(real));
        made.f_flags = FILEREF_FOLDER | (package ? FILEREF_PACKAGE : 0);
        made.f_kind = package ? 1 : 0;
        if (!package) {
            made.f_type = kFolderType;
            made.f_flags |= FILEREF_TYPEKNOWN;
        }
    } else {
        made.f_kind = 2;
    }
    if (name && name[0])
        made.f_name = gensym(name);
    *ref = made;
    return 0;
}

} // namespace

extern "C" {

short fileref_frompath(t_fileref *ref, short path, const char *name)
{
    if (!ref)
        return -1;
    if (path == 0) {
        auto real = realPathOfPathName(name);
        return real ? fill(ref, *real, true, lastComponent(*real).c_str()) : -1;
    }
    auto real = existingEntryPath(path, name ? name : "");
    if (!real)
        return -1;
    // The name kept is the caller's own, not the last component of the real path. For the folder
    // itself it stays null, and fileref_getname derives it later.
    const short err = fill(ref, *real, true, name && name[0] ? name : nullptr);
    if (!err && name && name[0])
        ref->f_parent = path;
    return err;
}

short fileref_fromstring(t_fileref *ref, const char *pathname)
{
    if (!ref || !pathname)
        return -1;
    auto real = realPathOfPathName(pathname);
    return real ? fill(ref, *real, true, lastComponent(*real).c_str()) : -1;
}

short pathobject_getfileref_name_doit(t_pathobject *p, t_fileref *ref, const char *name, long follow)
{
    if (!p || !ref)
        return -1;
    auto real = entryPathInFolder(p, name ? name : "");
    if (!real)
        return -1;
    const bool child = name && name[0];
    const short err = fill(ref, *real, follow != 0, child ? name : nullptr);
    if (err)
        return err;
    // A folder record without an id is registered here, so the child's parent can be used as a
    // path id straight away.
    if (child)
        ref->f_parent = p->po_id ? p->po_id : path_fromfsref(&p->po_ref);
    return 0;
}

short fileref_resolvealias(t_fileref *ref, long chains, char *isfolder, char *wasalias)
{
    if (!ref)
        return -1;
    const std::string real = realOf(ref);
    // Read without following, since a followed read would describe the target and the link test
    // could not succeed.
    auto entry = readEntry(real, false);
    const bool alias = entry && S_ISLNK(entry->st.st_mode);
    if (wasalias)
        *wasalias = alias ? 1 : 0;
    if (alias) {
        std::error_code ec;
        std::filesystem::path target;
        // With chains, canonical resolves every link in the path. Without it one link is read, and
        // a relative target is taken from the link's own folder: /a/b/x pointing to ../c becomes
        // /a/b/../c, then /a/c once normalised.
        if (chains) {
            target = std::filesystem::canonical(real, ec);
        } else {
            target = std::filesystem::read_symlink(real, ec);
            if (!ec && target.is_relative())
                target = std::filesystem::path(parentOf(real)) / target;
        }
        // Filled without following, so a target that is itself a link stays one when chains is 0.
        // If the target cannot be read, the record is left alone and the call still returns 0 with
        // wasalias set.
        t_fileref resolved{};
        if (!ec && fill(&resolved, target.lexically_normal().string(), false, nullptr) == 0)
            *ref = resolved;
    }
    // Read after the replacement, so for a resolved alias it describes the target.
    if (isfolder)
        *isfolder = (ref->f_flags & FILEREF_FOLDER) ? 1 : 0;
    return 0;
}

t_symbol *fileref_getname(t_fileref *ref)
{
    if (!ref)
        return nullptr;
    if (!ref->f_name)
        ref->f_name = gensym(lastComponent(realOf(ref)).c_str());
    return ref->f_name;
}

short fileref_getparent(t_fileref *ref, t_pathobject *parent)
{
    if (!ref || !parent)
        return -1;
    const std::string real = realOf(ref);
    if (real.empty() || real == "/")
        return -1;
    t_fsref folder;
    if (!fsrefFromRealPath(parentOf(real), true, &folder))
        return -1;
    return pathobject_fromfsref(parent, &folder);
}

short fileref_getparentpath(t_fileref *ref)
{
    if (!ref)
        return 0;
    // Zero means not asked yet, so a lookup that failed is tried again on the next call.
    if (!ref->f_parent) {
        t_pathobject parent{};
        if (fileref_getparent(ref, &parent) == 0)
            ref->f_parent = parent.po_id ? parent.po_id : path_fromfsref(&parent.po_ref);
    }
    return ref->f_parent;
}

uint32_t fileref_getfiletype(t_fileref *ref, long sniff)
{
    if (!ref)
        return 0;
    // The flag marks the type as decided, not its value, so an unknown type of 0 is kept too.
    // Sniff therefore matters only in the call that decides.
    if (ref->f_flags & FILEREF_TYPEKNOWN)
        return ref->f_type;
    const std::string real = realOf(ref);
    auto entry = readEntry(real, true);
    // Returns before the flag is set, so an unreadable entry is tried again next time.
    if (!entry)
        return 0;
    const std::string name = fileref_getname(ref)->s_name;
    ref->f_type = decideEntryType(name.c_str(), real, *entry, nullptr, 0, sniff != 0, false, false);
    ref->f_flags |= FILEREF_TYPEKNOWN;
    return ref->f_type;
}

short fileref_getdatesandsize(t_fileref *ref, uint64_t *modified, uint64_t *accessed, uint64_t *created,
                              uint64_t *size)
{
    if (!ref)
        return -1;
    // The creation date stands for all four values: while it is 0 they are read together,
    // afterwards the kept ones are returned.
    if (!ref->f_created) {
        const std::string real = realOf(ref);
        auto entry = readEntry(real, true);
        if (!entry)
            return -1;
        ref->f_modified = static_cast<uint64_t>(localSeconds1904(entry->st.st_mtim));
        ref->f_accessed = static_cast<uint64_t>(localSeconds1904(entry->st.st_atim));
        ref->f_created = static_cast<uint64_t>(localSeconds1904(creationTime(real, entry->st)));
        ref->f_size = entry->isFolder() ? 0 : static_cast<uint64_t>(entry->st.st_size);
    }
    if (modified)
        *modified = ref->f_modified;
    if (accessed)
        *accessed = ref->f_accessed;
    if (created)
        *created = ref->f_created;
    if (size)
        *size = ref->f_size;
    return 0;
}

} // extern "C"
