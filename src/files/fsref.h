/* Folder and file references made from real paths, and the resolution of names inside a
   folder: a name that does not exist as written but holds non-ASCII characters matches the
   entry whose composed form (NFC) equals its own. */
#ifndef ZOV_FILES_FSREF_H
#define ZOV_FILES_FSREF_H

#include <optional>
#include <string>

#include "files/pathtable.h"

namespace zov::files {

/* The reference of what the real path names; follow says whether a final symlink is
   followed. False when nothing is there. */
bool fsrefFromRealPath(const std::string &realPath, bool follow, t_fsref *ref);
bool fsrefIsFolder(const t_fsref &ref);
bool fsrefEqual(const t_fsref &a, const t_fsref &b);
/* The real path of an entry of the folder by its name (composed-form match included). */
std::optional<std::string> resolveChild(const std::string &folderRealPath, const std::string &name);
/* A whole absolute real path resolved component by component the same way. */
std::optional<std::string> resolveRealPath(const std::string &path);
/* The folder's real path and the name joined. */
std::string joinRealPath(const std::string &folder, const std::string &name);
/* A name that can stand as one component after a path id: not empty, no separator, not "."
   or "..", at most 2,047 bytes. */
bool isSingleComponent(const char *name);

} // namespace zov::files

#endif
