/* Folder walks of projects. A project folder is outside data: a link to a folder is never
   followed, each folder is visited once by (device, inode), so link loops and bind mounts end,
   and the folders projects never search are skipped. A project file can name "/" itself, so a
   walk enters no pseudo file system and stops, with one console row, after a bound of folders
   or when the path table is full. */

#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>

#include "files/fsref.h"
#include "files/pathinternal.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "kernel/console.h"
#include "projects/projectinternal.h"

namespace zov::projects {
namespace {

struct Folder {
    std::string name;
    dev_t device;
    ino_t inode;
    bool operator<(const Folder &o) const { return name < o.name; }
};

struct Listing {
    std::vector<std::string> files;
    std::vector<Folder> folders;
};

/* The listing's own entry types spare a stat for plain files; a folder is still stat'ed once,
   as its (device, inode) is what ends link loops and bind mounts (readdir's inode of a mount
   point is the covered folder's). */
Listing listFolder(const std::string &real)
{
    Listing out;
    DIR *dir = opendir(real.c_str());
    if (!dir)
        return out;
    while (dirent *entry = readdir(dir)) {
        const char *n = entry->d_name;
        if (!std::strcmp(n, ".") || !std::strcmp(n, ".."))
            continue;
        if (entry->d_type == DT_REG) {
            out.files.push_back(n);
            continue;
        }
        if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
            continue;
        struct stat st {};
        std::string full = real + "/" + n;
        if (lstat(full.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            out.folders.push_back({n, st.st_dev, st.st_ino});
        else if (S_ISREG(st.st_mode))
            out.files.push_back(n);
        else if (S_ISLNK(st.st_mode)) {
            struct stat target {};
            // A link to a file counts as that file; a link to a folder is never walked.
            if (stat(full.c_str(), &target) == 0 && S_ISREG(target.st_mode))
                out.files.push_back(n);
        }
    }
    closedir(dir);
    std::sort(out.files.begin(), out.files.end());
    std::sort(out.folders.begin(), out.folders.end());
    return out;
}

/* The id of a folder of the walk: leased when the walk keeps leases, else registered for
   good; 0 when the table is full. */
short walkedFolderId(short parent, const std::string &real, std::set<short> *leases)
{
    if (!leases) {
        short id = 0;
        return path_getpath(parent, real.substr(real.rfind('/') + 1).c_str(), &id) == 0 ? id : 0;
    }
    t_fsref ref;
    t_pathobject sub{};
    if (!zov::files::fsrefFromRealPath(real, true, &ref) || pathobject_fromfsref(&sub, &ref) != 0)
        return 0;
    bool leased = false;
    const short id = zov::files::leaseFolder(&sub, &leased);
    if (leased && !leases->insert(id).second)
        zov::files::releaseFolderLease(id);
    return id;
}

std::atomic<std::size_t> g_walkBound{kWalkFolderBound}; // lowered only by tests

} // namespace

std::size_t walkFolderBound() { return g_walkBound.load(); }

void setWalkFolderBoundForTests(std::size_t bound) { g_walkBound = bound ? bound : kWalkFolderBound; }

bool pseudoFileSystem(const std::string &real)
{
    if (real == "/proc" || real == "/sys" || real == "/dev")
        return true;
    struct statfs fs {};
    if (statfs(real.c_str(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case BPF_FS_MAGIC:
    case BINFMTFS_MAGIC:
        return true;
    default:
        return false;
    }
}

std::string realPathOf(short folder)
{
    char real[MAX_PATH_CHARS] = {};
    if (!folder || path_toabsolutesystempath(folder, "", real) != 0)
        return {};
    std::string out = real;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

bool skippedFolderName(const char *name)
{
    return !std::strcmp(name, ".git") || !std::strcmp(name, ".svn") || !std::strcmp(name, "_DeletedItems") ||
           !std::strncmp(name, "discarded", 9) || !std::strncmp(name, "duplicates", 10);
}

std::vector<std::string> filesIn(short folder)
{
    std::string real = realPathOf(folder);
    return real.empty() ? std::vector<std::string>{} : listFolder(real).files;
}

std::vector<std::pair<std::string, short>> foldersIn(short folder)
{
    std::vector<std::pair<std::string, short>> out;
    std::string real = realPathOf(folder);
    if (real.empty())
        return out;
    for (const Folder &f : listFolder(real).folders) {
        short id = 0;
        if (path_getpath(folder, f.name.c_str(), &id) == 0 && id)
            out.emplace_back(f.name, id);
    }
    return out;
}

void walkSubfolders(short folder, const std::function<bool(short sub, const char *name)> &fn,
                    std::set<short> *leases)
{
    std::set<std::pair<dev_t, ino_t>> seen;
    struct Frame {
        short id;
        std::string real;
    };
    std::string root = realPathOf(folder);
    struct stat st {};
    if (root.empty() || lstat(root.c_str(), &st) != 0)
        return;
    seen.insert({st.st_dev, st.st_ino});
    std::size_t registered = 0;
    const char *stopped = nullptr;
    // Depth first, in listing order: a stack of the folders still to list.
    std::vector<std::vector<Frame>> stack(1);
    auto push = [&](short id, const std::string &real, dev_t device) {
        std::vector<Frame> children;
        for (const Folder &f : listFolder(real).folders) {
            if (stopped)
                break;
            if (skippedFolderName(f.name.c_str()) || !seen.insert({f.device, f.inode}).second)
                continue;
            const std::string path = real == "/" ? "/" + f.name : real + "/" + f.name;
            // Only a mount point can start another file system.
            if ((f.device != device || real == "/") && pseudoFileSystem(path))
                continue;
            if (registered >= walkFolderBound()) {
                stopped = "too many folders";
                break;
            }
            const short childId = walkedFolderId(id, path, leases);
            if (!childId) {
                if (zov::files::pathTableFull())
                    stopped = "the path table is full";
                continue;
            }
            ++registered;
            children.push_back({childId, path});
        }
        std::reverse(children.begin(), children.end());
        stack.push_back(std::move(children));
    };
    push(folder, root, st.st_dev);
    while (!stack.empty()) {
        if (stack.back().empty()) {
            stack.pop_back();
            continue;
        }
        Frame next = stack.back().back();
        stack.back().pop_back();
        std::string name = next.real.substr(next.real.rfind('/') + 1);
        if (!fn(next.id, name.c_str()))
            return;
        struct stat here {};
        if (!stopped && lstat(next.real.c_str(), &here) == 0)
            push(next.id, next.real, here.st_dev);
    }
    if (stopped)
        error("project: stopped looking for folders in %s after %zu folders: %s", root.c_str(), registered, stopped);
}

bool insideFolder(short folder, short container)
{
    std::string a = realPathOf(folder), b = realPathOf(container);
    if (a.empty() || b.empty())
        return false;
    char ra[PATH_MAX], rb[PATH_MAX];
    if (!realpath(a.c_str(), ra) || !realpath(b.c_str(), rb))
        return false;
    std::string x = ra, y = rb;
    return x == y || (x.size() > y.size() && x.compare(0, y.size(), y) == 0 && x[y.size()] == '/');
}

} // namespace zov::projects
