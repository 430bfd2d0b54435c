/* Opening and creating files, folders, copies, moves, renames, deletion and temporary
   files. Deletion is plain unlink and rmdir (no trash). Walks over folders never follow a
   symlink, even one swapped in while they run: they go by descriptors (openat, unlinkat,
   O_NOFOLLOW). Copies keep content, permission bits (no set-id), modification time, type and
   creator; symlinks stay links. Data replacing existing data is built beside it and renamed
   over, so that a failure leaves the old data as it was.

   path_deletefile and path_renamefile act on a link itself; rename never replaces
   (RENAME_NOREPLACE). A move across file systems copies, then removes. Replacing data also
   syncs the folder (path_overwritefile, replacing copies); path_copyfolder builds the copy
   beside the old folder and swaps it in. path_opensysfile answers -43 for a missing file, the
   platform's code, as the creation calls do. Files have no resource part: the resource calls
   answer -43. path_deletetempfiles joins the quit tasks (FileOperationSeams::quittask_install)
   on the first registered temporary file. */
#include "files/fileoperations.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "files/fileentry.h"
#include "files/fileerrors.h"
#include "files/fsref.h"
#include "files/pathinternal.h"
#include "files/pathnames.h"
#include "files/projectservices.h"
#include "kernel/console.h"
#include "kernel/seamdefaults.h"
#include "object/registration.h"

using namespace zov::files;

namespace zov::files {
namespace {

bool defaultNoTypeInfo()
{
    return false;
}

void defaultInstallQuitTask(void (*task)())
{
    std::atexit(task);
}

FileOperationSeams &seams()
{
    static FileOperationSeams s = defaultFileOperationSeams();
    return s;
}

} // namespace

FileOperationSeams defaultFileOperationSeams()
{
    return {defaultNoTypeInfo, defaultInstallQuitTask};
}

void setFileOperationSeams(const FileOperationSeams &s)
{
    FileOperationSeams kept = s;
    FileOperationSeams d = defaultFileOperationSeams();
    keepDefaultWhenNull(kept.noTypeInfo, d.noTypeInfo);
    keepDefaultWhenNull(kept.installQuitTask, d.installQuitTask);
    seams() = kept;
}

} // namespace zov::files

namespace {

constexpr uint32_t kCreator = 'z' << 24 | 'o' << 16 | 'v' << 8 | '2';
constexpr uint32_t kZovb = 'z' << 24 | 'o' << 16 | 'v' << 8 | 'b';

short codeOf(int error)
{
    return error ? fileErrorFromErrno(error) : 0;
}

int renameNoReplace(const std::string &from, const std::string &to)
{
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

std::vector<std::string> namesIn(int folder)
{
    std::vector<std::string> names;
    int copy = dup(folder);
    DIR *dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            close(copy);
        return names;
    }
    while (struct dirent *e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

/* Removes the named entry of the folder descriptor with everything below it. */
int removeTreeAt(int parent, const char *name)
{
    if (unlinkat(parent, name, 0) == 0)
        return 0;
    if (errno != EISDIR && errno != EPERM)
        return errno;
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Swapped for a link or a file since: remove that, never what it points at.
        if ((errno == ELOOP || errno == ENOTDIR) && unlinkat(parent, name, 0) == 0)
            return 0;
        return errno;
    }
    int err = 0;
    for (const std::string &child : namesIn(fd))
        if (int e = removeTreeAt(fd, child.c_str()); e && !err)
            err = e;
    close(fd);
    if (!err && unlinkat(parent, name, AT_REMOVEDIR) != 0)
        err = errno;
    return err;
}

int removeTree(const std::string &real)
{
    int parent = open(parentOf(real).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return errno;
    int err = removeTreeAt(parent, lastComponent(real).c_str());
    close(parent);
    return err;
}

/* A copy of one regular file or link to a path where nothing is (used inside new folders). */
int copyLeafAt(int from, const char *name, const struct stat &st, int to, const char *newname)
{
    if (S_ISLNK(st.st_mode)) {
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        ssize_t n = readlinkat(from, name, target.data(), target.size() - 1);
        if (n < 0)
            return errno;
        target[static_cast<std::size_t>(n)] = '\0';
        return symlinkat(target.data(), to, newname) == 0 ? 0 : errno;
    }
    if (!S_ISREG(st.st_mode))
        return 0; // devices, sockets and pipes are not copied
    int in = openat(from, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return errno;
    int out = openat(to, newname, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        int err = errno;
        close(in);
        return err;
    }
    int err = copyDescriptorContent(in, out);
    if (!err) {
        uint32_t type = 0, creator = 0;
        readTypeAndCreatorFromDescriptor(in, &type, &creator);
        if (type || creator)
            writeTypeAndCreatorToDescriptor(out, type, creator);
        fchmod(out, st.st_mode & 0777);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out, times);
    }
    close(in);
    close(out);
    return err;
}

/* Copies the entries of one folder into another. Subfolders go along when recursive; with
   merge, entries already in the destination are replaced and subfolders merged. */
int copyFolderContents(int from, int to, bool recursive, bool merge)
{
    for (const std::string &child : namesIn(from)) {
        struct stat st;
        if (fstatat(from, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since the listing
        if (S_ISDIR(st.st_mode)) {
            if (!recursive)
                continue;
            if (mkdirat(to, child.c_str(), st.st_mode & 0777) != 0 && !(merge && errno == EEXIST))
                return errno;
            int sub = openat(from, child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            int subTo = openat(to, child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            int err = sub < 0 || subTo < 0 ? errno : copyFolderContents(sub, subTo, true, merge);
            if (sub >= 0)
                close(sub);
            if (subTo >= 0)
                close(subTo);
            if (err)
                return err;
            continue;
        }
        if (merge) {
            struct stat old;
            if (fstatat(to, child.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
                if (S_ISDIR(old.st_mode))
                    continue; // a folder is not replaced by a file in a merge
                unlinkat(to, child.c_str(), 0);
            }
        }
        if (int err = copyLeafAt(from, child.c_str(), st, to, child.c_str()))
            return err;
    }
    return 0;
}

/* Puts a finished new entry in place of what is at real (or where nothing is). */
int swapIn(const std::string &built, const std::string &real)
{
    if (rename(built.c_str(), real.c_str()) == 0)
        return 0;
    if (errno != ENOTEMPTY && errno != EEXIST && errno != EISDIR && errno != ENOTDIR)
        return errno;
    if (renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, real.c_str(), RENAME_EXCHANGE) != 0)
        return errno;
    removeTree(built); // now the old entry
    return 0;
}

/* Copies the entry itself (links as links, folders with their contents) over real. */
int copyEntry(const std::string &source, const std::string &real)
{
    struct stat st;
    if (lstat(source.c_str(), &st) != 0)
        return errno;
    if (S_ISREG(st.st_mode)) {
        int in = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0)
            return errno;
        ReplaceOptions options;
        options.keep = &st;
        options.writeTypes = true;
        readTypeAndCreator(source, true, &options.type, &options.creator);
        int err = replaceFileAtomically(real, in, options);
        close(in);
        return err;
    }
    std::string built = besideName(real);
    int from = open(parentOf(source).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int to = open(parentOf(real).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int err = from < 0 || to < 0 ? errno : 0;
    if (!err && S_ISDIR(st.st_mode)) {
        if (mkdir(built.c_str(), st.st_mode & 0777) != 0)
            err = errno;
        int sub = err ? -1 : openat(from, lastComponent(source).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int subTo = err ? -1 : open(built.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (!err && (sub < 0 || subTo < 0))
            err = errno;
        if (!err)
            err = copyFolderContents(sub, subTo, true, false);
        if (sub >= 0)
            close(sub);
        if (subTo >= 0)
            close(subTo);
    } else if (!err) {
        err = copyLeafAt(from, lastComponent(source).c_str(), st, to, lastComponent(built).c_str());
    }
    if (from >= 0)
        close(from);
    if (to >= 0)
        close(to);
    if (!err)
        err = swapIn(built, real);
    if (err)
        removeTree(built);
    return err;
}

/* The target of a copy or move: the new name, else the source's own name. */
std::optional<std::string> targetIn(const t_pathobject *folder, const char *name, const char *newname)
{
    return entryPathInFolder(folder, newname && *newname ? newname : name);
}

bool inside(const std::string &candidate, const std::string &folder)
{
    return candidate == folder || (candidate.size() > folder.size() && candidate.compare(0, folder.size(), folder) == 0 &&
                                   candidate[folder.size()] == '/');
}

/* The remembered file whose catalog data the next created file copies. */
struct Remembered {
    std::mutex lock; // guards name and path
    std::string name;
    short path = 0;
};

Remembered &remembered()
{
    static Remembered *const r = new Remembered;
    return *r;
}

struct TempFile {
    std::string name;
    short path;
    std::string real;
};

struct TempFiles {
    std::mutex lock; // guards files and taskInstalled
    std::vector<TempFile> files;
    bool taskInstalled = false;
};

TempFiles &tempFiles()
{
    static TempFiles *const t = new TempFiles;
    return *t;
}

short createFolder(t_pathobject *p, const char *name, t_pathobject *out, bool replace)
{
    auto real = entryPathInFolder(p, name);
    if (!real || !name || !*name)
        return -1;
    auto entry = readEntry(*real, true);
    if (entry && !entry->isFolder())
        return codeOf(EEXIST);
    if (entry && replace) {
        if (int err = removeTree(*real))
            return codeOf(err);
        entry.reset();
    }
    if (!entry && mkdir(real->c_str(), 0777) != 0 && errno != EEXIST)
        return codeOf(errno);
    t_fsref ref;
    if (!fsrefFromRealPath(*real, true, &ref))
        return -1;
    t_pathobject made{};
    if (pathobject_fromfsref(&made, &ref) != 0)
        return -1;
    if (out)
        *out = made;
    return 0;
}

short createFolderId(short path, const char *name, short *newpath, bool replace)
{
    t_pathobject made{};
    short err = path > 0 ? -1 : createFolder(path_indexlookup(path), name, &made, replace);
    if (err)
        return err;
    short id = pathobject_genpath_dir(&made);
    if (!id)
        return -1;
    if (newpath)
        *newpath = id;
    return 0;
}

short doCopyFolder(short srcpath, short dstpath, const char *name, long recursive, short *newpath, bool merge)
{
    auto source = folderOfPath(srcpath);
    auto destination = entryPath(dstpath, name ? name : "");
    if (!source || !destination || !name || !*name || (dstpath == 0 && std::strchr(name, '/')))
        return -1;
    if (inside(*destination, *source))
        return -1;
    int from = open(source->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (from < 0)
        return codeOf(errno);
    int err = 0;
    std::string target = *destination;
    if (merge) {
        if (mkdir(target.c_str(), 0777) != 0 && errno != EEXIST)
            err = errno;
    } else {
        target = besideName(*destination);
        if (mkdir(target.c_str(), 0777) != 0)
            err = errno;
    }
    int to = err ? -1 : open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!err && to < 0)
        err = errno;
    if (!err)
        err = copyFolderContents(from, to, recursive != 0, merge);
    close(from);
    if (to >= 0)
        close(to);
    if (!merge && !err)
        err = swapIn(target, *destination);
    if (!merge && err)
        removeTree(target);
    if (err)
        return codeOf(err);
    t_fsref ref;
    short id = fsrefFromRealPath(*destination, true, &ref) ? path_fromfsref(&ref) : 0;
    if (!id)
        return -1;
    if (newpath)
        *newpath = id;
    return 0;
}

/* A file inside a collective has no real path: its bytes come through the collective's file
   handle and go to the copy by an atomic replacement, with the type the collective gives. */
int copyCollectiveFile(short path, const char *name, const std::string &target)
{
    t_filehandle fh = nullptr;
    if (xpcoll_openfile(name, path, &fh, PATH_READ_PERM) != 0 || !fh)
        return -1;
    ReplaceOptions options;
    options.writeTypes = true;
    xpcoll_gettype(name, path, nullptr, 0, &options.type);
    AtomicReplacement out;
    int err = out.begin(target, options);
    std::vector<char> buffer(1 << 16);
    while (!err) {
        t_ptr_uint count = buffer.size();
        const t_zov_err read = sysfile_read(fh, &count, buffer.data());
        for (t_ptr_uint done = 0; !err && done < count;) {
            const ssize_t wrote = write(out.descriptor(), buffer.data() + done, count - done);
            if (wrote < 0 && errno != EINTR)
                err = errno;
            else if (wrote > 0)
                done += static_cast<t_ptr_uint>(wrote);
        }
        if (read == kFileEnd || (!read && count == 0))
            break;
        if (read && !err)
            err = EIO;
    }
    sysfile_close(fh);
    if (err)
        return -1;
    return out.commit() == 0 ? 0 : -1;
}

} // namespace

extern "C" {

short pathobject_createfile_mac(t_pathobject *p, const char *name, t_filehandle *fh, uint32_t type, short permission,
                                long create, long resource)
{
    if (!fh)
        return -1;
    // Linux files have no resource part: none is opened or made, so that resource data can
    // never be written over a file's own data.
    if (resource)
        return kFileMissing;
    auto real = entryPathInFolder(p, name);
    if (!real || !name || !*name)
        return -1;
    auto entry = readEntry(*real, true);
    if (entry || !create) {
        if (!entry)
            return kFileMissing;
        return static_cast<short>(openFileHandle(real->c_str(), create ? long(PATH_RW_PERM) : long(permission), false, fh));
    }
    uint32_t creator = 0;
    if (zov::files::seams().noTypeInfo())
        type = 0;
    if (type)
        creator = kCreator;
    struct stat keep {};
    bool keepFound = false;
    {
        Remembered &r = remembered();
        std::lock_guard<std::mutex> hold(r.lock);
        if (!r.name.empty()) {
            auto old = entryPath(r.path, r.name.c_str());
            if (old && stat(old->c_str(), &keep) == 0) {
                keepFound = true;
                readTypeAndCreator(*old, true, &type, &creator);
                if (type == kZovb)
                    creator = kCreator;
            }
        }
    }
    int fd = open(real->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, keepFound ? keep.st_mode & 0777 : 0666);
    if (fd < 0)
        return codeOf(errno);
    if (type || creator)
        writeTypeAndCreatorToDescriptor(fd, type, creator); // refused on some file systems: then 0
    if (keepFound) {
        struct timespec times[2] = {keep.st_atim, keep.st_mtim};
        futimens(fd, times);
    }
    t_zov_err err = openDescriptorHandle(fd, 0, fh);
    if (err)
        close(fd);
    return static_cast<short>(err);
}

short pathobject_createfile_imp(t_pathobject *p, const char *name, t_filehandle *fh, uint32_t type, short permission,
                                long create, long resource)
{
    if (fh)
        *fh = nullptr;
    return pathobject_createfile_mac(p, name, fh, type, permission, create, resource);
}

short pathobject_openresfile(t_pathobject *p, const char *name, t_filehandle *fh, short permission)
{
    return pathobject_createfile_imp(p, name, fh, 0, permission, 0, 1);
}

short pathobject_createresfile(t_pathobject *p, const char *name, uint32_t type, t_filehandle *fh)
{
    return pathobject_createfile_imp(p, name, fh, type, PATH_RW_PERM, 1, 1);
}

short path_opensysfile(const char *name, short path, t_filehandle *fh, short permission)
{
    if (!fh)
        return -1;
    if (path > 0)
        return static_cast<short>(xpcoll_openfile(name, path, fh, permission));
    auto real = entryPath(path, name);
    if (!real)
        return -1;
    auto entry = readEntry(*real, true);
    if (!entry)
        return kFileMissing; // the platform's answer, as for a creation call that may not create
    if (entry->isFolder())
        return -1;
    return static_cast<short>(openFileHandle(real->c_str(), permission, false, fh));
}

short path_createsysfile(const char *name, short path, uint32_t type, t_filehandle *fh)
{
    if (!name || !fh)
        return -1;
    if ((path == 0 || path == path_getdefault()) && std::strchr(name, '/')) {
        auto real = realPathOfPathName(name);
        auto folder = real ? readEntry(parentOf(*real), true) : std::nullopt;
        if (!folder || !folder->isFolder())
            return -1;
        t_fsref ref;
        t_pathobject p{};
        std::string own = lastComponent(*real);
        if (!fsrefFromRealPath(parentOf(*real), true, &ref) || pathobject_fromfsref(&p, &ref) != 0)
            return -1;
        return pathobject_createfile_imp(&p, own.c_str(), fh, type, PATH_RW_PERM, 1, 0);
    }
    return pathobject_createfile_imp(path > 0 ? nullptr : path_indexlookup(path), name, fh, type, PATH_RW_PERM, 1, 0);
}

short path_openresfile(const char *name, short path, t_filehandle *fh, short permission)
{
    return pathobject_openresfile(path > 0 ? nullptr : path_indexlookup(path), name, fh, permission);
}

short path_openressysfile(const char *name, short path, t_filehandle *fh, short permission)
{
    return path_openresfile(name, path, fh, permission);
}

short path_createressysfile(const char *name, short path, uint32_t type, t_filehandle *fh)
{
    return pathobject_createresfile(path > 0 ? nullptr : path_indexlookup(path), name, type, fh);
}

void path_setexistingfile(const char *name, short path)
{
    Remembered &r = remembered();
    std::lock_guard<std::mutex> hold(r.lock);
    r.name = name && std::strlen(name) < MAX_PATH_CHARS ? name : "";
    r.path = path;
}

short pathobject_createfolder(t_pathobject *p, const char *name, t_pathobject *newfolder, long replace)
{
    return createFolder(p, name, newfolder, replace != 0);
}

short path_createfolder(short path, const char *name, short *newpath)
{
    return createFolderId(path, name, newpath, false);
}

short path_createnewfolder(short path, const char *name, short *newpath)
{
    return createFolderId(path, name, newpath, true);
}

short path_deletefolder(short path, const char *name)
{
    auto real = entryPath(path, name ? name : "");
    auto entry = real ? readEntry(*real, false) : std::nullopt;
    if (!entry || !entry->isFolder())
        return -1;
    return codeOf(removeTree(*real));
}

short pathobject_copyfile(t_pathobject *src, const char *name, t_pathobject *dst, const char *newname)
{
    auto source = entryPathInFolder(src, name);
    auto target = targetIn(dst, name, newname);
    if (!source || !target || !name || !*name)
        return -1;
    if (*source == *target)
        return 0;
    return codeOf(copyEntry(*source, *target));
}

short path_copyfile(short srcpath, const char *name, short dstpath, const char *newname)
{
    if (srcpath > 0 || dstpath > 0)
        return -1;
    return pathobject_copyfile(path_indexlookup(srcpath), name, path_indexlookup(dstpath), newname);
}

short pathobject_movefile(t_pathobject *src, const char *name, t_pathobject *dst, const char *newname)
{
    auto source = entryPathInFolder(src, name);
    auto target = targetIn(dst, name, newname);
    struct stat st;
    if (!source || !target || !name || !*name || lstat(source->c_str(), &st) != 0)
        return -1;
    if (*source == *target)
        return 0;
    if (S_ISDIR(st.st_mode) && inside(*target, *source))
        return -1;
    if (rename(source->c_str(), target->c_str()) == 0)
        return 0;
    int err = errno;
    if (err == ENOTEMPTY || err == EEXIST || err == EISDIR || err == ENOTDIR)
        return codeOf(swapIn(*source, *target));
    if (err != EXDEV)
        return codeOf(err);
    // Another file system: copy, then remove the source.
    if ((err = copyEntry(*source, *target)) != 0)
        return codeOf(err);
    return codeOf(removeTree(*source));
}

short path_movefile(short srcpath, const char *name, short dstpath, const char *newname)
{
    if (srcpath > 0 || dstpath > 0)
        return -1;
    return pathobject_movefile(path_indexlookup(srcpath), name, path_indexlookup(dstpath), newname);
}

short pathobject_renamefile(t_pathobject *p, const char *name, const char *newname)
{
    auto source = entryPathInFolder(p, name);
    if (!source || !name || !*name || !isSingleComponent(newname))
        return -1;
    return codeOf(renameNoReplace(*source, joinRealPath(parentOf(*source), newname)));
}

short path_renamefile(const char *name, short path, const char *newname)
{
    return path > 0 ? -1 : pathobject_renamefile(path_indexlookup(path), name, newname);
}

short pathobject_deletefile(t_pathobject *p, const char *name)
{
    auto real = entryPathInFolder(p, name);
    struct stat st;
    if (!real || !name || !*name || lstat(real->c_str(), &st) != 0)
        return -1;
    int result = S_ISDIR(st.st_mode) ? rmdir(real->c_str()) : unlink(real->c_str());
    return result == 0 ? 0 : codeOf(errno);
}

short path_deletefile(const char *name, short path)
{
    return path > 0 ? -1 : pathobject_deletefile(path_indexlookup(path), name);
}

short path_copyfolder(short srcpath, short dstpath, const char *name, long recursive, short *newpath)
{
    return doCopyFolder(srcpath, dstpath, name, recursive, newpath, false);
}

short path_mergefolder(short srcpath, short dstpath, const char *name, long recursive, short *newpath)
{
    return doCopyFolder(srcpath, dstpath, name, recursive, newpath, true);
}

short path_overwritefile(const char *srcname, short path, const char *dstname, uint32_t type)
{
    if (!srcname || !dstname)
        return -1;
    if (std::strcmp(srcname, dstname) == 0)
        return 0;
    auto source = entryPath(path, srcname);
    auto target = entryPath(path, dstname);
    int in = source ? open(source->c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (in < 0) {
        short code = source ? codeOf(errno) : -1;
        error("%s: error %d renaming file", srcname, code);
        return code;
    }
    if (!target) {
        close(in);
        error("%s: error %d creating file", dstname, -1);
        return -1;
    }
    ReplaceOptions options;
    options.writeTypes = true;
    options.type = type;
    struct stat old;
    if (stat(target->c_str(), &old) == 0) {
        // The destination must be writable, as it would be written in place.
        int probe = open(target->c_str(), O_WRONLY | O_CLOEXEC);
        if (probe < 0) {
            short code = codeOf(errno);
            close(in);
            if (code == kFileRefused)
                error("%s: file is read-only", dstname);
            else
                error("%s: error %d creating file", dstname, code);
            return code;
        }
        close(probe);
        readTypeAndCreator(*target, true, nullptr, &options.creator);
        char resolved[PATH_MAX];
        if (realpath(target->c_str(), resolved))
            target = std::string(resolved); // a link's target is written, not the link replaced
    }
    int err = replaceFileAtomically(*target, in, options);
    close(in);
    if (err) {
        short code = codeOf(err);
        error("%s: error %d renaming file", srcname, code);
        return code;
    }
    return 0;
}

short path_tempfilename(const char *suffix, char *name, short *path)
{
    if (!name || !path)
        return -1;
    std::string text = symbol_unique()->s_name;
    const char *bare = suffix ? suffix : "";
    while (*bare == '.')
        bare++;
    text += ".";
    text += bare;
    if (text.size() > 511 || std::strchr(bare, '/'))
        return -1;
    short temp = path_tempfolder();
    if (!temp)
        return -1;
    std::memcpy(name, text.c_str(), text.size() + 1);
    *path = temp;
    return 0;
}

short path_copytotempfile(short path, const char *name, short *outpath, char *outname)
{
    if (!name || !outpath || !outname)
        return -1;
    char suffix[MAX_PATH_CHARS] = "";
    if (const char *dot = std::strrchr(name, '.'))
        std::snprintf(suffix, sizeof suffix, "%s", dot);
    char fresh[MAX_PATH_CHARS];
    short temp = 0;
    if (path_tempfilename(suffix, fresh, &temp) != 0)
        return -1;
    auto target = entryPath(temp, fresh);
    if (!target)
        return -1;
    if (path > 0) {
        if (copyCollectiveFile(path, name, *target) != 0)
            return -1;
    } else {
        auto source = entryPath(path, name);
        int in = source ? open(source->c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (in < 0)
            return -1;
        ReplaceOptions options;
        options.writeTypes = true;
        readTypeAndCreator(*source, true, &options.type, &options.creator);
        int err = replaceFileAtomically(*target, in, options);
        close(in);
        if (err)
            return -1;
    }
    path_appendtempfile(temp, fresh);
    std::memcpy(outname, fresh, std::strlen(fresh) + 1);
    *outpath = temp;
    return 0;
}

short path_appendtempfile(short path, const char *name)
{
    auto real = entryPath(path, name);
    if (!real || !name || !*name)
        return -1;
    bool install = false;
    {
        TempFiles &t = tempFiles();
        std::lock_guard<std::mutex> hold(t.lock);
        t.files.push_back({std::string(name).substr(0, 255), path, *real});
        install = !t.taskInstalled;
        t.taskInstalled = true;
    }
    if (install)
        zov::files::seams().installQuitTask(path_deletetempfiles);
    return 0;
}

void path_deletetempfiles(void)
{
    std::vector<TempFile> files;
    {
        TempFiles &t = tempFiles();
        std::lock_guard<std::mutex> hold(t.lock);
        files.swap(t.files);
    }
    for (const TempFile &f : files)
        unlink(f.real.c_str());
}

} // extern "C"
