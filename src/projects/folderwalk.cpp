/* Folder walks of projects. A project folder is outside data: a link to a folder is never
   followed, each folder is visited once by (device, inode), so link loops and bind mounts end,
   and the folders projects never search are skipped. */

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "files/pathnames.h"
#include "files/pathtable.h"
#include "projects/projectinternal.h"

namespace zov::projects {
namespace {

struct Listing {
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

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
        struct stat st {};
        std::string full = real + "/" + n;
        if (lstat(full.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            out.folders.push_back(n);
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

} // namespace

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
    for (const std::string &name : listFolder(real).folders) {
        short id = 0;
        if (path_getpath(folder, name.c_str(), &id) == 0 && id)
            out.emplace_back(name, id);
    }
    return out;
}

void walkSubfolders(short folder, const std::function<bool(short sub, const char *name)> &fn)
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
    // Depth first, in listing order: a stack of the folders still to list.
    std::vector<std::vector<Frame>> stack(1);
    auto push = [&](short id, const std::string &real) {
        std::vector<Frame> children;
        for (const std::string &name : listFolder(real).folders) {
            if (skippedFolderName(name.c_str()))
                continue;
            std::string full = real + "/" + name;
            struct stat sub {};
            if (lstat(full.c_str(), &sub) != 0 || !S_ISDIR(sub.st_mode) || !seen.insert({sub.st_dev, sub.st_ino}).second)
                continue;
            short childId = 0;
            if (path_getpath(id, name.c_str(), &childId) != 0 || !childId)
                continue;
            children.push_back({childId, full});
        }
        std::reverse(children.begin(), children.end());
        stack.push_back(std::move(children));
    };
    push(folder, root);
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
        push(next.id, next.real);
    }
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
