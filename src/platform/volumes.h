/* Volumes, in place of the platform's volume list: "/" is the boot volume (named "Computer"
   unless a test names it otherwise); every other volume is a file system mounted directly
   under /media/$USER, /run/media/$USER or /mnt, named by its mount folder. A name already
   taken, equal to the boot name, or holding ':' or '\' makes no volume.

   The rest of the system writes volume paths in the one form "/Volumes/<name>/..." and plain
   "/..." for the boot volume; only this layer turns them into real paths and back. */
#ifndef ZOV_PLATFORM_VOLUMES_H
#define ZOV_PLATFORM_VOLUMES_H

#include <optional>
#include <string>
#include <string_view>

namespace zov::platform {

std::string bootVolumeName();

/* The real path of a volume's top folder ("/" for the boot volume); re-reads the mount table
   when the name is unknown. Nothing when no volume has that name. */
std::optional<std::string> volumeMountPoint(std::string_view name);

/* "/Volumes/<name>/rest" becomes the volume's real path plus rest ("/rest" for the boot
   name); other names beginning with "/" are on the boot volume. An unknown volume is left as
   it is (it names nothing). */
std::string toPlatformPath(std::string_view path);

/* The other way: a real absolute path inside a volume's mount becomes "/Volumes/<name>/...";
   anything else stays on the boot volume. */
std::string fromPlatformPath(std::string_view realPath);

/* For tests: the boot volume's name and the real folder that stands for "/" (empty: "/"
   itself), and the file read as the mount table (empty: /proc/self/mounts). The mount roots
   then lie under that folder. */
void setBootVolumeForTests(std::string name, std::string rootFolder);
void setMountTableForTests(std::string file);

} // namespace zov::platform

#endif
