/* A folder reference is st_dev, st_ino and the interned real path; two references name the same
   folder only when all three agree, so a reused inode never inherits an id. A reference's
   canonical path is the name of an O_PATH descriptor read through /proc (one walk, checked
   against the entry; realpath without /proc), as realpath's readlink of every component costs
   the square of a folder's depth. */

#include "files/fsref.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "kernel/symbols.h"
#include "platform/unicode.h"

namespace zov::files {
namespace {

bool hasHighBytes(const std::string &text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return true;
    return false;
}

bool exists(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

/* The canonical form of an existing path, as realpath gives it, from one walk by the kernel:
   realpath asks readlink of every component, which in a deep tree costs the square of its
   depth. The descriptor's name is trusted only when it still names the same entry (a folder
   removed meanwhile is named with a mark); otherwise, or without /proc, realpath decides. */
bool canonicalPath(const std::string &path, std::string &out)
{
    int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd >= 0) {
        char link[48];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        char named[PATH_MAX];
        ssize_t n = readlink(link, named, sizeof named);
        struct stat opened, found;
        bool same = n > 0 && n < static_cast<ssize_t>(sizeof named) && named[0] == '/' && fstat(fd, &opened) == 0;
        close(fd);
        if (same) {
            out.assign(named, static_cast<std::size_t>(n));
            if (lstat(out.c_str(), &found) == 0 && found.st_dev == opened.st_dev && found.st_ino == opened.st_ino)
                return true;
        }
    }
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        return false;
    out = resolved;
    return true;
}

} // namespace

std::string joinRealPath(const std::string &folder, const std::string &name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

bool fsrefFromRealPath(const std::string &realPath, bool follow, t_fsref *ref)
{
    struct stat info;
    if ((follow ? stat(realPath.c_str(), &info) : lstat(realPath.c_str(), &info)) != 0)
        return false;
    std::string canonical;
    if (follow || !S_ISLNK(info.st_mode)) {
        if (!canonicalPath(realPath, canonical))
            return false;
    } else {
        // The link itself: its folder's real path and its own name.
        std::size_t slash = realPath.find_last_of('/');
        std::string folder = slash == 0 ? "/" : realPath.substr(0, slash);
        std::string resolved;
        if (!canonicalPath(folder, resolved))
            return false;
        canonical = joinRealPath(resolved, realPath.substr(slash + 1));
    }
    ref->fs_device = static_cast<uint64_t>(info.st_dev);
    ref->fs_inode = static_cast<uint64_t>(info.st_ino);
    ref->fs_path = gensym(canonical.c_str());
    return true;
}

bool fsrefIsFolder(const t_fsref &ref)
{
    struct stat info;
    return ref.fs_path && stat(ref.fs_path->s_name, &info) == 0 && S_ISDIR(info.st_mode) &&
           static_cast<uint64_t>(info.st_dev) == ref.fs_device && static_cast<uint64_t>(info.st_ino) == ref.fs_inode;
}

bool fsrefEqual(const t_fsref &a, const t_fsref &b)
{
    return a.fs_device == b.fs_device && a.fs_inode == b.fs_inode && a.fs_path == b.fs_path;
}

std::optional<std::string> resolveChild(const std::string &folder, const std::string &name)
{
    std::string direct = joinRealPath(folder, name);
    if (exists(direct))
        return direct;
    if (!hasHighBytes(name))
        return std::nullopt;
    auto wanted = platform::composeUtf8(name);
    if (!wanted)
        return std::nullopt;
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    std::optional<std::string> found;
    while (struct dirent *entry = readdir(dir)) {
        std::string entryName = entry->d_name;
        if (!hasHighBytes(entryName))
            continue;
        auto composed = platform::composeUtf8(entryName);
        if (composed && *composed == *wanted) {
            found = joinRealPath(folder, entryName);
            break;
        }
    }
    closedir(dir);
    return found;
}

std::optional<std::string> resolveRealPath(const std::string &path)
{
    if (path.empty() || path[0] != '/')
        return std::nullopt;
    if (exists(path) || !hasHighBytes(path))
        return exists(path) ? std::optional<std::string>(path) : std::nullopt;
    std::string resolved = "/";
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string component = path.substr(start, end - start);
        if (!component.empty()) {
            auto child = resolveChild(resolved, component);
            if (!child)
                return std::nullopt;
            resolved = *child;
        }
        start = end + 1;
    }
    return resolved;
}

bool isSingleComponent(const char *name)
{
    if (!name || !*name)
        return false;
    std::size_t length = std::strlen(name);
    if (length > 2047 || std::strpbrk(name, "/:\\"))
        return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

} // namespace zov::files
