/* What the file operations share: turning (path id, name) into a real path, reading an
   entry's kind, dates and catalog type, and the one atomic write step. Linux keeps no
   catalog of types: the user xattrs "user.zov.type" and "user.zov.creator" (4 bytes,
   big-endian) stand for it, and where they are absent or refused the type is 0. */
#ifndef ZOV_FILES_FILEENTRY_H
#define ZOV_FILES_FILEENTRY_H

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "files/fileoperations.h"
#include "files/pathtable.h"

namespace zov::files {

/* The real folder behind a path id; nothing for an unknown id or a collective volume. */
std::optional<std::string> folderOfPath(short path);
/* The real path that a full path name in the program's form stands for, when it exists. */
std::optional<std::string> realPathOfPathName(const char *name);
/* Where (path id, name) points, whether or not an entry is there: an empty name is the folder
   itself; with id 0 a name holding a separator is a full path name; any other name must be
   one component. A non-ASCII name matches an existing entry by its composed form. */
std::optional<std::string> entryPath(short path, const char *name);
/* The same inside a folder record (no full path names). */
std::optional<std::string> entryPathInFolder(const t_pathobject *p, const char *name);
/* entryPath for an entry that exists now: nothing when it does not, after one lstat for a
   plain name, where asking entryPath and then the entry would take two. */
std::optional<std::string> existingEntryPath(short path, const char *name);

/* One entry, read with or without following a final symlink. A dangling or looping link is
   the link itself and marked so. */
struct EntryInfo {
    struct stat st {};
    bool isLink = false;   // the entry read is a link (not followed, or dangling)
    bool isFolder() const { return S_ISDIR(st.st_mode); }
};
std::optional<EntryInfo> readEntry(const std::string &real, bool follow);

/* A folder whose name ends ".zvo" or ".app". */
bool isPackageName(const std::string &name);
std::string lastComponent(const std::string &real);
std::string parentOf(const std::string &real);

/* Seconds on the scale of systime_seconds (local time since 1904). */
int64_t localSeconds1904(const struct timespec &t);
/* The inverse, for setting a modification date. */
struct timespec timespecFromLocalSeconds1904(int64_t seconds);
/* The birth time when the file system keeps one, else the modification time. */
struct timespec creationTime(const std::string &real, const struct stat &st);

/* The catalog's type and creator (0 each when absent). */
void readTypeAndCreator(const std::string &real, bool follow, uint32_t *type, uint32_t *creator);
/* The same, asking first for the list of the entry's extended attributes, which for most
   files is empty and then answers both at once. */
void readTypeAndCreatorListed(const std::string &real, bool follow, uint32_t *type, uint32_t *creator);
/* Writes both; false when the file system refuses. */
bool writeTypeAndCreator(const std::string &real, uint32_t type, uint32_t creator);
bool writeTypeAndCreatorToDescriptor(int fd, uint32_t type, uint32_t creator);
void readTypeAndCreatorFromDescriptor(int fd, uint32_t *type, uint32_t *creator);

/* The type an entry gets: with useCatalog the catalog's (dropped when not among the types
   given), else what the registry decides from the name and, when asked, the content (read
   from real); a folder is 'fold' unless it is a package and packages are not reported as
   folders. Iteration decides by the registry alone, as the catalog is read only for file
   information. */
uint32_t decideEntryType(const char *name, const std::string &real, const EntryInfo &entry, const uint32_t *types,
                         long count, bool sniff, bool packagesAsFolders, bool useCatalog);
/* path_fileinfo of the entry at real, read just now with lstat as st, when it is no link:
   the entry is not looked up again. -1 for a link, whose target the caller must resolve. */
short fileInfoOfEntry(const char *name, const std::string &real, const struct stat &st, t_fileinfo *info);

/* Copies the whole content of one open descriptor into another; 0 or an errno. */
int copyDescriptorContent(int from, int to);
/* Replaces (or makes) the file at real with the content of the source descriptor: written
   beside it, synced, renamed over and the folder synced; a new file skips the syncs. On
   failure the destination is untouched. 0 or an errno. */
struct ReplaceOptions {
    const struct stat *keep = nullptr; // permission bits (no set-id) and modification time
    bool writeTypes = false;
    uint32_t type = 0;
    uint32_t creator = 0;
};
int replaceFileAtomically(const std::string &real, int source, const ReplaceOptions &options);

/* The same step in two halves, for writers that produce their content themselves: begin
   makes the exclusive temporary beside the target, the caller writes to descriptor(), and
   commit applies the options, syncs and renames over the target (unlinking the temporary on
   failure). With follow, a symlinked target is replaced where it points; without, the link
   itself is replaced. An abandoned or destroyed replacement removes its temporary and leaves
   the target untouched. */
class AtomicReplacement {
public:
    AtomicReplacement() = default;
    AtomicReplacement(const AtomicReplacement &) = delete;
    AtomicReplacement &operator=(const AtomicReplacement &) = delete;
    ~AtomicReplacement() { abandon(); }

    /* Candidate temporary names (full paths) for a target (its final, resolved path); the
       first one not taken is used. Null: besideName's unique name. */
    using TemporaryNamer = std::string (*)(const std::string &target, unsigned attempt);
    /* 0 or an errno. */
    int begin(const std::string &real, const ReplaceOptions &options, TemporaryNamer namer = nullptr,
              bool follow = false);
    int descriptor() const { return fd_; }
    const std::string &target() const { return target_; }
    const std::string &temporary() const { return temporary_; }
    /* 0 or an errno; the replacement is over either way. */
    int commit();
    void abandon();

private:
    int fd_ = -1;
    bool replacing_ = false;
    mode_t oldMode_ = 0;
    ReplaceOptions options_;
    struct stat keep_ {};
    std::string target_;
    std::string temporary_;
};

/* The creator code of files this program writes. */
constexpr uint32_t kProgramCreator = 'z' << 24 | 'o' << 16 | 'v' << 8 | '2';
/* Starts replacing the file (path id, name) with a new one of the type (0: none), keeping
   the old file's permission bits and creator; a symlink is followed. 0, or the file layer's
   code (-1 when the name names nothing writable). */
short beginFileReplacement(short path, const char *name, uint32_t type, AtomicReplacement &replacement,
                           AtomicReplacement::TemporaryNamer namer = nullptr);

/* Where writing to real ends up: a symlink (or a chain of them, dangling or not) is followed
   to the path it names. Nothing for a loop. */
std::optional<std::string> finalTarget(const std::string &real);
/* A unique name beside the real path for a file being built. */
std::string besideName(const std::string &real);

} // namespace zov::files

#endif
