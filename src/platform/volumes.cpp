/* The mount table is read again on a miss. */

#include "platform/volumes.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace zov::platform {
namespace {

struct Volume {
    std::string name;
    std::string mountPoint;
};

struct VolumeState {
    std::mutex lock; // guards every field below
    std::string bootName = "Computer";
    std::string bootRoot;  // empty: "/"
    std::string mountFile; // empty: /proc/self/mounts
    std::vector<Volume> volumes;
    // False makes the next path lookup read the table again; both setters clear it.
    bool read = false;
};

VolumeState &state()
{
    static VolumeState s;
    return s;
}

/* Mount points escape blanks and backslashes as three octal digits. */
std::string unescapeMountField(const std::string &field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // For example "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. A backslash without three
        // octal digits after it is kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            int value = 0;
            bool octal = true;
            for (std::size_t k = 1; k <= 3; ++k) {
                char c = field[i + k];
                if (c < '0' || c > '7')
                    octal = false;
                value = value * 8 + (c - '0');
            }
            if (octal) {
                out.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// "/mnt/usb" gives "/mnt"; a path whose only slash is the first gives "/".
std::string parentOf(const std::string &path)
{
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::vector<std::string> mountRoots(const std::string &bootRoot)
{
    const char *user = std::getenv("USER");
    std::vector<std::string> roots{bootRoot + "/mnt"};
    if (user && *user && std::string_view(user).find('/') == std::string_view::npos) {
        roots.push_back(bootRoot + "/media/" + user);
        roots.push_back(bootRoot + "/run/media/" + user);
    }
    return roots;
}

/* Caller holds s.lock. */
void readMountTable(VolumeState &s)
{
    s.volumes.clear();
    // Set even if the file cannot be opened: the volume list is then simply empty.
    s.read = true;
    std::ifstream in(s.mountFile.empty() ? std::string("/proc/self/mounts") : s.mountFile);
    const std::vector<std::string> roots = mountRoots(s.bootRoot);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, point;
        if (!(fields >> device >> point))
            continue;
        point = unescapeMountField(point);
        bool underRoot = false;
        // Only direct children of a root count: "/mnt/usb" is a volume, "/mnt/usb/inner" is not.
        for (const std::string &root : roots)
            underRoot = underRoot || parentOf(point) == root;
        if (!underRoot)
            continue;
        std::string name = point.substr(point.find_last_of('/') + 1);
        bool refused = name.empty() || name == s.bootName || name.find_first_of(":\\") != std::string::npos;
        // The earliest line in the table keeps a name, so a later mount with the same folder name
        // under another root is left out.
        for (const Volume &v : s.volumes)
            refused = refused || v.name == name || v.mountPoint == point;
        if (!refused)
            s.volumes.push_back({name, point});
    }
}

// The pointer reaches into s.volumes, so it holds only while the lock is held and until the table
// is read again.
const Volume *findByName(VolumeState &s, std::string_view name)
{
    for (const Volume &v : s.volumes)
        if (v.name == name)
            return &v;
    return nullptr;
}

// The character after the folder must be a slash, or "/mnt/usb2" would pass as lying inside
// "/mnt/usb".
bool isInside(std::string_view path, std::string_view folder)
{
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

const Volume *findByPath(VolumeState &s, std::string_view realPath)
{
    const Volume *best = nullptr;
    // The longest matching mount point wins, so the innermost volume is chosen whatever the order
    // of the table.
    for (const Volume &v : s.volumes)
        if (isInside(realPath, v.mountPoint) && (!best || v.mountPoint.size() > best->mountPoint.size()))
            best = &v;
    return best;
}

} // namespace

std::string bootVolumeName()
{
    VolumeState &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.bootName;
}

std::optional<std::string> volumeMountPoint(std::string_view name)
{
    VolumeState &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (name == s.bootName)
        return s.bootRoot.empty() ? std::string("/") : s.bootRoot;
    // A name already in the list is answered without reading the table. Any other name costs one
    // reading per call, even if the table was read just before.
    const Volume *v = s.read ? findByName(s, name) : nullptr;
    if (!v) {
        readMountTable(s);
        v = findByName(s, name);
    }
    if (!v)
        return std::nullopt;
    return v->mountPoint;
}

std::string toPlatformPath(std::string_view path)
{
    constexpr std::string_view kVolumes = "/Volumes/";
    if (path.substr(0, kVolumes.size()) == kVolumes) {
        std::string_view rest = path.substr(kVolumes.size());
        std::size_t end = rest.find('/');
        // "/Volumes/usb/a/b" splits into the name "usb" and the tail "/a/b". The tail keeps its
        // slash, so it can be joined to the mount point directly.
        std::string_view name = rest.substr(0, end);
        std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        // volumeMountPoint takes the lock itself and the mutex is not recursive, so the lock must
        // not be held here.
        auto point = volumeMountPoint(name);
        if (!point)
            return std::string(path);
        // Joining "/" and "/a" would double the slash, so the tail alone is the path.
        if (*point == "/")
            return tail.empty() ? std::string("/") : std::string(tail);
        return *point + std::string(tail);
    }
    VolumeState &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    // Relative paths, and all paths when no root folder is set, pass through unchanged.
    if (s.bootRoot.empty() || path.empty() || path[0] != '/')
        return std::string(path);
    return s.bootRoot + (path == "/" ? std::string() : std::string(path));
}

std::string fromPlatformPath(std::string_view realPath)
{
    VolumeState &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.read)
        readMountTable(s);
    const Volume *v = findByPath(s, realPath);
    if (!v) {
        // A volume mounted since the table was read shows up under one of the roots.
        for (const std::string &root : mountRoots(s.bootRoot))
            if (isInside(realPath, root) && realPath.size() > root.size()) {
                // The reading replaces the list, so the search must be repeated. Stopping at the
                // first matching root keeps it to one extra reading, and a path that is just the
                // root itself causes none.
                readMountTable(s);
                v = findByPath(s, realPath);
                break;
            }
    }
    if (v)
        return "/Volumes/" + v->name + std::string(realPath.substr(v->mountPoint.size()));
    // With the root folder /tmp/t, "/tmp/t/a" becomes "/a" and "/tmp/t" itself becomes "/".
    if (!s.bootRoot.empty() && isInside(realPath, s.bootRoot)) {
        std::string_view rest = realPath.substr(s.bootRoot.size());
        return rest.empty() ? std::string("/") : std::string(rest);
    }
    return std::string(realPath);
}

void setBootVolumeForTests(std::string name, std::string rootFolder)
{
    VolumeState &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.bootName = std::move(name);
    // Trailing slashes would spoil the joins and the comparison of mount parents with the roots,
    // so "/tmp/t/" is kept as "/tmp/t". A bare "/" is stored as empty, the form the other
    // functions test for.
    while (rootFolder.size() > 1 && rootFolder.back() == '/')
        rootFolder.pop_back();
    s.bootRoot = rootFolder == "/" ? std::string() : std::move(rootFolder);
    // The boot name and the root folder both decide which mounts count as volumes, so the old list
    // no longer holds.
    s.read = false;
}

void setMountTableForTests(std::string file)
{
    VolumeState &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.mountFile = std::move(file);
    s.read = false;
}

} // namespace zov::platform
