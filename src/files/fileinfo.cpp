/* Information about entries: existence, type, flags, dates and sizes, and where a name
   resolves to. Names are turned into entries following symlinks; a dangling or looping link
   is the alias file itself.

   Dates are on systime_seconds' scale; creation is the statx birth time, else the modification
   time. */
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "files/fileentry.h"
#include "files/fileformats.h"
#include "files/fileoperations.h"
#include "files/fsref.h"
#include "files/pathinternal.h"
#include "files/pathnames.h"
#include "files/projectservices.h"
#include "platform/unicode.h"

using namespace zov::files;

namespace zov::files {

namespace {
// Shifts bind tighter than |, so the first letter lands in the highest byte and the four letters
// make 0x666F6C64.
constexpr uint32_t kFolderType = 'f' << 24 | 'o' << 16 | 'l' << 8 | 'd';
}

// The first step that yields a type wins: the folder test, then the stored type if useCatalog asks
// for it, then classifyFileByName. The types list has no say over folders, which return before it
// is read. The result stays 0 when no step finds a type.
uint32_t decideEntryType(const char *name, const std::string &real, const EntryInfo &entry, const uint32_t *types,
                         long count, bool sniff, bool packagesAsFolders, bool useCatalog)
{
    uint32_t type = 0;
    if (entry.isFolder()) {
        if (packagesAsFolders || !isPackageName(lastComponent(real)))
            return kFolderType;
        // A package takes the type of its suffix, dot included: "Set.pkg" asks for ".pkg". This
        // relies on isPackageName accepting just names with a dot, since substr throws when
        // find_last_of finds none.
        std::string own = lastComponent(real);
        return fileformat_suffixtotype(own.substr(own.find_last_of('.')).c_str());
    }
    if (useCatalog)
        readTypeAndCreator(real, !entry.isLink, &type, nullptr);
    // A stored type outside the list is dropped, not reported as a failure. With the list {A, B}
    // and a stored C, type goes back to 0 and the name decides below. A null or empty list lets
    // any stored type through.
    if (type && types && count > 0) {
        bool listed = false;
        for (long i = 0; i < count; i++)
            listed = listed || types[i] == type;
        if (!listed)
            type = 0;
    }
    if (!type)
        classifyFileByName(name, real, &type, types, count, sniff);
    return type;
}

// Serves callers that already hold the entry's stat, so readEntry is not called. A symlink is
// refused with -1 and leaves info untouched.
short fileInfoOfEntry(const char *name, const std::string &real, const struct stat &st, t_fileinfo *info)
{
    if (!name || !info || S_ISLNK(st.st_mode))
        return -1;
    EntryInfo entry;
    entry.st = st;
    *info = {};
    if (entry.isFolder()) {
        // packagesAsFolders is false, so a package gets its suffix's type and still carries the
        // folder flag. The catalog is not asked, because decideEntryType returns for folders
        // before that step.
        info->type = decideEntryType(name, real, entry, nullptr, 0, false, false, false);
        info->flags |= PATH_FILEINFO_FOLDER;
        return 0;
    }
    uint32_t type = 0;
    readTypeAndCreatorListed(real, true, &type, &info->creator);
    if (!type)
        classifyFileByName(name, real, &type, nullptr, 0, 0);
    info->type = type;
    return 0;
}

} // namespace zov::files

namespace {

std::optional<std::string> entryIn(t_pathobject *p, const char *name)
{
    return entryPathInFolder(p, name);
}

// Clears info once the entry is known to exist, so a failed call leaves the caller's record as it
// was.
short fillInfo(const char *name, const std::string &real, t_fileinfo *info, const uint32_t *types,
               long count, long sniff)
{
    auto entry = readEntry(real, true);
    if (!entry || !info)
        return -1;
    *info = {};
    std::string own = lastComponent(real);
    // decideEntryType fetches the type alone, so the creator is read separately here. Folders skip
    // this and keep creator 0.
    if (!entry->isFolder())
        readTypeAndCreator(real, !entry->isLink, nullptr, &info->creator);
    info->type = decideEntryType(name, real, *entry, types, count, sniff != 0, false, true);
    if (entry->isFolder())
        info->flags |= PATH_FILEINFO_FOLDER;
    else if (entry->isLink)
        info->flags |= PATH_FILEINFO_ALIAS;
    return 0;
}

// Each output may be null when the caller has no use for it. On failure the others are set to 0,
// so a caller that ignores the -1 does not read an unset value.
short datesOf(const std::string &real, uint64_t *creation, uint64_t *modification, uint64_t *access, uint64_t *size)
{
    auto entry = readEntry(real, true);
    if (!entry) {
        for (uint64_t *out : {creation, modification, access, size})
            if (out)
                *out = 0;
        return -1;
    }
    if (creation)
        *creation = static_cast<uint64_t>(localSeconds1904(creationTime(real, entry->st)));
    if (modification)
        *modification = static_cast<uint64_t>(localSeconds1904(entry->st.st_mtim));
    if (access)
        *access = static_cast<uint64_t>(localSeconds1904(entry->st.st_atim));
    if (size)
        *size = entry->isFolder() ? 0 : static_cast<uint64_t>(entry->st.st_size);
    return 0;
}

// Refuses a name that does not fit instead of cutting it, since a shortened name could denote
// another file. out must have room for MAX_PATH_CHARS bytes, the terminator included.
bool copyName(char *out, const std::string &text)
{
    if (!out || text.size() > MAX_PATH_CHARS - 1)
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

/* The folder id and own name of an existing real path. */
short splitReal(const std::string &real, char *name, short *outpath)
{
    t_fsref folder;
    if (!fsrefFromRealPath(parentOf(real), true, &folder))
        return -1;
    short id = path_fromfsref(&folder);
    std::string own = lastComponent(real);
    // The name is handed out in composed Unicode form. If the conversion gives no value, the bytes
    // from the file system are used as they are.
    own = zov::platform::composeUtf8(own).value_or(own);
    if (!id || !copyName(name, own))
        return -1;
    // Written after the last check, so neither name nor outpath changes when the call fails.
    if (outpath)
        *outpath = id;
    return 0;
}

} // namespace

extern "C" {

short path_exists(short path, const char *name)
{
    auto real = entryPath(path, name);
    return real && readEntry(*real, true) ? 1 : 0;
}

// Gives 0 for a missing entry and for a plain file. A package counts as a folder unless
// packagesarefiles is set.
long path_namesfolder(short path, const char *name, long packagesarefiles)
{
    auto real = entryPath(path, name);
    auto entry = real ? readEntry(*real, true) : std::nullopt;
    if (!entry || !entry->isFolder())
        return 0;
    return !(packagesarefiles && isPackageName(lastComponent(*real)));
}

short pathobject_getfileinfo(t_pathobject *p, const char *name, t_fileinfo *info, const uint32_t *types, long count,
                             long sniff)
{
    auto real = entryIn(p, name);
    return real ? fillInfo(name, *real, info, types, count, sniff) : -1;
}

short path_extendedfileinfo(const char *name, short path, t_fileinfo *info, const uint32_t *types, long count,
                            long sniff)
{
    if (!info)
        return -1;
    // A positive id denotes a collective, not a folder on disk. Just the type is known there, so
    // creator and flags are reported as 0.
    if (path > 0) {
        uint32_t type = 0;
        if (!xpcoll_fromvolid(path) || xpcoll_gettype(name, path, types, count, &type) != 0)
            return -1;
        *info = {type, 0, 0, 0};
        return 0;
    }
    // Lookups ask many folders for a name most of them lack: a miss costs one lstat.
    auto real = existingEntryPath(path, name);
    return real ? fillInfo(name, *real, info, types, count, sniff) : -1;
}

short path_fileinfo(const char *name, short path, t_fileinfo *info)
{
    return path_extendedfileinfo(name, path, info, nullptr, 0, 0);
}

// Writes the type and creator; the flags in info are ignored. The entry must already exist.
short pathobject_setfileinfo(t_pathobject *p, const char *name, const t_fileinfo *info)
{
    auto real = entryIn(p, name);
    if (!real || !info || !readEntry(*real, true))
        return -1;
    // No alias mark can be set on Linux: an alias is a symlink, made as one.
    return writeTypeAndCreator(*real, info->type, info->creator) ? 0 : -1;
}

short path_setfileinfo(const char *name, short path, const t_fileinfo *info)
{
    auto real = entryPath(path, name);
    if (!real || !info || !readEntry(*real, true))
        return -1;
    return writeTypeAndCreator(*real, info->type, info->creator) ? 0 : -1;
}

// Returning 0 means the entry was found, not that it has one of the three types. A folder still
// reports its folder type, and a file that matches nothing can report 0.
short path_getzovfiletype(const char *name, short path, uint32_t *type)
{
    static const uint32_t kTypes[] = {'z' << 24 | 'o' << 16 | 'v' << 8 | 'b', 'T' << 24 | 'E' << 16 | 'X' << 8 | 'T',
                                      'U' << 24 | 'l' << 16 | 'k' << 8 | 'X'};
    t_fileinfo info;
    short err = path_extendedfileinfo(name, path, &info, kTypes, 3, 1);
    if (!err && type)
        *type = info.type;
    return err;
}

// name is both input and output, and needs room for MAX_PATH_CHARS bytes. If "link" leads to the
// file /a/b.txt, name becomes "b.txt" and outpath the id of /a. If it leads to the folder /a/sub,
// name becomes empty and outpath the id of /a/sub itself.
short path_resolvefile_pack(char *name, short path, short *outpath, long packagesarefiles)
{
    if (!name || !outpath)
        return -1;
    // Lookups try the default folder for names it mostly lacks: a miss costs one lstat.
    auto real = existingEntryPath(path, name);
    auto entry = real ? readEntry(*real, true) : std::nullopt;
    if (!entry)
        return -1;
    std::string target = *real;
    char resolved[PATH_MAX];
    // A link that leads nowhere has no real path to find, so it is kept as its own target. If
    // realpath fails, the unresolved path is used.
    if (!entry->isLink && realpath(real->c_str(), resolved))
        target = resolved;
    // The package test looks at the resolved target, so a link with a plain name that leads to a
    // package is still treated as a file.
    if (entry->isFolder() && !(packagesarefiles && isPackageName(lastComponent(target)))) {
        t_fsref ref;
        short id = fsrefFromRealPath(target, true, &ref) ? path_fromfsref(&ref) : 0;
        if (!id)
            return -1;
        *outpath = id;
        name[0] = '\0';
        return 0;
    }
    return splitReal(target, name, outpath);
}

short path_resolvefile(char *name, short path, short *outpath)
{
    return path_resolvefile_pack(name, path, outpath, 1);
}

short pathobject_getmoddate(t_pathobject *p, uint64_t *date)
{
    auto real = folderRealPath(p);
    return real ? datesOf(*real, nullptr, date, nullptr, nullptr) : -1;
}

short path_getmoddate(short path, uint64_t *date)
{
    return path > 0 ? -1 : pathobject_getmoddate(path_indexlookup(path), date);
}

short pathobject_getfiledatesandsize(t_pathobject *p, const char *name, uint64_t *creation, uint64_t *modification,
                                     uint64_t *access, uint64_t *size)
{
    auto real = entryIn(p, name);
    // The empty path makes datesOf fail, which also sets the requested outputs to 0.
    if (!real)
        return datesOf("", creation, modification, access, size);
    return datesOf(*real, creation, modification, access, size);
}

short path_getfiledatesandsize(const char *name, short path, uint64_t *creation, uint64_t *modification,
                               uint64_t *access, uint64_t *size)
{
    auto real = entryPath(path, name);
    return datesOf(real ? *real : std::string(), creation, modification, access, size);
}

short pathobject_getfilemoddate(t_pathobject *p, const char *name, uint64_t *date)
{
    return pathobject_getfiledatesandsize(p, name, nullptr, date, nullptr, nullptr);
}

short path_getfilemoddate(const char *name, short path, uint64_t *date)
{
    return path_getfiledatesandsize(name, path, nullptr, date, nullptr, nullptr);
}

short pathobject_getfilecreationdate(t_pathobject *p, const char *name, uint64_t *date)
{
    return pathobject_getfiledatesandsize(p, name, date, nullptr, nullptr, nullptr);
}

short path_getfilecreationdate(const char *name, short path, uint64_t *date)
{
    return path_getfiledatesandsize(name, path, date, nullptr, nullptr, nullptr);
}

short pathobject_getfilesize(t_pathobject *p, const char *name, uint64_t *size)
{
    return pathobject_getfiledatesandsize(p, name, nullptr, nullptr, nullptr, size);
}

short path_getfilesize(const char *name, short path, uint64_t *size)
{
    return path_getfiledatesandsize(name, path, nullptr, nullptr, nullptr, size);
}

static short setModDate(const std::optional<std::string> &real, uint64_t date)
{
    if (!real)
        return -1;
    struct timespec times[2];
    // utimensat takes the access time first and the modification time second. UTIME_OMIT leaves
    // the access time unchanged, whatever tv_sec holds.
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = timespecFromLocalSeconds1904(static_cast<int64_t>(date));
    // With flags 0 a symlink is followed, so the date lands on the file it points to.
    return utimensat(AT_FDCWD, real->c_str(), times, 0) == 0 ? 0 : -1;
}

short pathobject_setfilemoddate(t_pathobject *p, const char *name, uint64_t date)
{
    return setModDate(entryIn(p, name), date);
}

short path_setfilemoddate(const char *name, short path, uint64_t date)
{
    return setModDate(entryPath(path, name), date);
}

long path_fileisresource(const char *name, short path)
{
    if (path <= 0)
        return 0;
    return xpcoll_fromvolid(path) && xpcoll_sourcetype(name, path) != 0;
}

short path_collpathnamefrompath(short vol, short *path, char *name)
{
    return path && name ? zov::files::collectiveFileOfVolume(vol, path, name) : -1;
}

// Finds the name through the descriptor's link under /proc/self/fd, so it works without the path
// the file was opened by. Memory handles have fork -1 and are refused.
short path_infoforopensysfile(t_filehandle fh, char *name, short *path)
{
    if (!fh || !name || !path || fh->fh_fork < 0)
        return -1;
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%ld", static_cast<long>(fh->fh_fork));
    // readlink adds no terminator, so one byte is held back for the one written below. Pipes and
    // sockets give text such as "pipe:[123]", which the leading slash test rejects.
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0 || target[0] != '/')
        return -1;
    target[n] = '\0';
    struct stat st;
    if (lstat(target, &st) != 0)
        return -1; // deleted or replaced since it was opened
    return splitReal(target, name, path);
}

} // extern "C"
