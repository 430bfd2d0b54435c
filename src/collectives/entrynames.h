/* Writing files named by outside data (collective entries, archive members) into a folder
   without ever leaving it: one name helper for every writer of such names. */
#ifndef ZOV_COLLECTIVES_ENTRYNAMES_H
#define ZOV_COLLECTIVES_ENTRYNAMES_H

#include <cstddef>
#include <string>

namespace zov::collectives {

constexpr std::size_t kMaxComponentLength = 255;

/* True for a name of one path component: not empty, not "." or "..", no "/", "\" or NUL
   (within length bytes), at most 255 bytes. */
bool isSafeComponent(const char *name, std::size_t length);
bool isSafeComponent(const std::string &name);

/* Writes the bytes as the file `name` in the folder `folderFd` (an open descriptor of a
   folder): a temporary made there with O_CREAT|O_EXCL|O_NOFOLLOW, then renamed over the name,
   so no link is followed and a failed write leaves whatever was there. An unsafe name posts
   "<owner>: refusing unsafe file name in collective" and writes nothing. 0 or -1. */
int writeFileAt(int folderFd, const std::string &name, const void *bytes, std::size_t length, const char *owner);

/* The same through a reader that fills the temporary: read(buffer, capacity) answers the count
   read, 0 at the end, or -1. */
int writeFileAtFrom(int folderFd, const std::string &name, long (*read)(void *context, char *buffer, std::size_t capacity),
                    void *context, const char *owner);

/* Opens a folder (never through a link at its last component) for writeFileAt; -1 on failure. */
int openFolder(const std::string &realPath);

/* Opens (making it when missing) the folder at a relative path of safe components below the
   folder `rootFd`, never through a link; -1 when a component is unsafe or cannot be made. */
int openSubfolder(int rootFd, const std::string &relative);

/* Splits a relative path at "/" into its components; false when it is absolute, or holds an
   empty, ".", ".." or otherwise unsafe component. */
bool splitRelative(const std::string &relative, std::string *folder, std::string *last);

} // namespace zov::collectives

#endif
