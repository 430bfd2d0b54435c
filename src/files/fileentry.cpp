/* Every file the message-buffer, tool, dictionary and patcher writers write goes through
   AtomicReplacement, the two-step form of replaceFileAtomically: an exclusive temporary beside
   the target, written, synced, renamed over the target. A symlinked target is replaced where it
   points; the old file's permission bits and creator are kept and the new type written. On
   failure the old file stays whole and the error is returned. A name missing from a folder
   costs one lstat (existingEntryPath), so the default path asked before the path cache costs
   one system call. */

#include "files/fileentry.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "files/fileerrors.h"
#include "files/fsref.h"
#include "files/pathinternal.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "platform/volumes.h"

namespace zov::files {
namespace {

// 66 years with 17 leap days are 24107 days, times 86400 seconds.
constexpr int64_t kSeconds1904To1970 = 2082844800;
constexpr const char *kTypeAttribute = "user.zov.type";
constexpr const char *kCreatorAttribute = "user.zov.creator";

// Each byte is widened to unsigned before the shift; a first byte of 0x80 or more would otherwise
// be shifted into the sign of an int.
uint32_t fromBigEndian(const unsigned char *b)
{
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

void toBigEndian(uint32_t v, unsigned char *b)
{
    b[0] = static_cast<unsigned char>(v >> 24);
    b[1] = static_cast<unsigned char>(v >> 16);
    b[2] = static_cast<unsigned char>(v >> 8);
    b[3] = static_cast<unsigned char>(v);
}

// Only a value of exactly 4 bytes counts. A shorter one returns a smaller n, a longer one fails
// because it does not fit the buffer, and both read as 0, like an absent attribute.
uint32_t readCode(const std::string &real, bool follow, const char *attribute)
{
    unsigned char bytes[4];
    ssize_t n = follow ? getxattr(real.c_str(), attribute, bytes, 4) : lgetxattr(real.c_str(), attribute, bytes, 4);
    return n == 4 ? fromBigEndian(bytes) : 0;
}

// The offset is the one in force at t, not now, so dates on either side of a daylight-saving
// change convert correctly.
long gmtOffsetAt(time_t t)
{
    struct tm local {};
    return localtime_r(&t, &local) ? local.tm_gmtoff : 0;
}

bool hasSeparator(const char *name)
{
    return std::strpbrk(name, "/:") != nullptr;
}

} // namespace

std::optional<std::string> folderOfPath(short path)
{
    if (path > 0)
        return std::nullopt;
    return folderRealPath(path_indexlookup(path));
}

std::optional<std::string> realPathOfPathName(const char *name)
{
    char conformed[MAX_PATH_CHARS];
    // The length test comes before the conversion into the fixed buffer, and a result that does
    // not start with a slash is refused because it would depend on the working directory.
    if (!name || std::strlen(name) > MAX_PATH_CHARS - 1 ||
        path_nameconform(name, conformed, PATH_STYLE_NATIVE, PATH_TYPE_PATH) != 0 || conformed[0] != '/')
        return std::nullopt;
    std::string platformPath = platform::toPlatformPath(conformed);
    // An existing entry gives its resolved path; otherwise the converted path is returned as it
    // is, so that a file about to be made can be named too.
    if (auto found = resolveRealPath(platformPath))
        return found;
    return platformPath;
}

std::optional<std::string> entryPath(short path, const char *name)
{
    if (!name)
        return std::nullopt;
    if (path == 0 && hasSeparator(name))
        return realPathOfPathName(name);
    if (path > 0)
        return std::nullopt;
    return entryPathInFolder(path_indexlookup(path), name);
}

std::optional<std::string> entryPathInFolder(const t_pathobject *p, const char *name)
{
    auto folder = folderRealPath(p);
    if (!folder || !name)
        return std::nullopt;
    if (!*name)
        return folder;
    if (!isSingleComponent(name))
        return std::nullopt;
    // The spelling found on disk wins over the one asked for; joining the raw name first could
    // make a second file beside an existing one whose name is composed differently.
    if (auto found = resolveChild(*folder, name))
        return found;
    return joinRealPath(*folder, name);
}

std::optional<std::string> existingEntryPath(short path, const char *name)
{
    // Names that are not a plain component in a folder take the general route; only the plain case
    // below saves the second lookup.
    if (!name || (path == 0 && hasSeparator(name)) || path > 0 || !*name)
        return entryPath(path, name);
    auto folder = folderRealPath(path_indexlookup(path));
    if (!folder || !isSingleComponent(name))
        return std::nullopt;
    return resolveChild(*folder, name);
}

std::optional<EntryInfo> readEntry(const std::string &real, bool follow)
{
    EntryInfo e;
    if (lstat(real.c_str(), &e.st) != 0)
        return std::nullopt;
    if (!S_ISLNK(e.st.st_mode))
        return e;
    struct stat target;
    // stat fails for a dangling or looping link, and the lstat result is then kept and marked as a
    // link. On success st describes the target and isLink stays false.
    if (follow && stat(real.c_str(), &target) == 0) {
        e.st = target;
        return e;
    }
    e.isLink = true;
    return e;
}

// The comparison is case-sensitive, and the strict length test means that a name consisting only
// of ".app" is no package.
bool isPackageName(const std::string &name)
{
    auto endsWith = [&](const char *suffix) {
        std::size_t n = std::strlen(suffix);
        return name.size() > n && name.compare(name.size() - n, n, suffix) == 0;
    };
    return endsWith(".zvo") || endsWith(".app");
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
// returned.
std::string lastComponent(const std::string &real)
{
    return real.substr(real.find_last_of('/') + 1);
}

// "/a/b" gives "/a"; "/a" gives "/" rather than an empty string, and so does a name without a
// slash.
std::string parentOf(const std::string &real)
{
    std::size_t slash = real.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : real.substr(0, slash);
}

int64_t localSeconds1904(const struct timespec &t)
{
    // In a zone one hour ahead of UTC, Unix time 0 becomes 2082844800 + 3600 = 2082848400.
    return static_cast<int64_t>(t.tv_sec) + kSeconds1904To1970 + gmtOffsetAt(t.tv_sec);
}

struct timespec timespecFromLocalSeconds1904(int64_t seconds)
{
    time_t guess = static_cast<time_t>(seconds - kSeconds1904To1970);
    // The offset is that of the moment meant, which lies an offset away from the guess.
    time_t utc = guess - gmtOffsetAt(guess);
    // Say the offset goes from 3600 to 7200 at T and the moment meant is T - 1800, read locally as
    // T + 1800. The guess lies after the change, so the first pass gives T - 5400; the offset
    // there is 3600, and this second pass gives T - 1800.
    utc = guess - gmtOffsetAt(utc);
    struct timespec t {};
    t.tv_sec = utc;
    return t;
}

struct timespec creationTime(const std::string &real, const struct stat &st)
{
    struct statx sx {};
    // The call can succeed on a file system that keeps no birth time, so the returned mask must be
    // checked as well. A link is not followed: its own birth time is read.
    if (statx(AT_FDCWD, real.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        struct timespec t {};
        t.tv_sec = sx.stx_btime.tv_sec;
        t.tv_nsec = sx.stx_btime.tv_nsec;
        return t;
    }
    return st.st_mtim;
}

void readTypeAndCreator(const std::string &real, bool follow, uint32_t *type, uint32_t *creator)
{
    if (type)
        *type = readCode(real, follow, kTypeAttribute);
    if (creator)
        *creator = readCode(real, follow, kCreatorAttribute);
}

void readTypeAndCreatorListed(const std::string &real, bool follow, uint32_t *type, uint32_t *creator)
{
    // Most files carry no extended attributes at all: one listing then answers both codes.
    char names[256];
    // Only the length of the list matters. A list too long for the buffer fails with -1 and, like
    // a nonempty one, goes on to read the codes, so 256 bytes limit nothing.
    ssize_t listed = follow ? listxattr(real.c_str(), names, sizeof names) : llistxattr(real.c_str(), names, sizeof names);
    if (listed == 0) {
        if (type)
            *type = 0;
        if (creator)
            *creator = 0;
        return;
    }
    readTypeAndCreator(real, follow, type, creator);
}

bool writeTypeAndCreator(const std::string &real, uint32_t type, uint32_t creator)
{
    unsigned char t[4], c[4];
    toBigEndian(type, t);
    toBigEndian(creator, c);
    // The creator is not tried when the type is refused; when only the creator is refused, the new
    // type stays written.
    return setxattr(real.c_str(), kTypeAttribute, t, 4, 0) == 0 && setxattr(real.c_str(), kCreatorAttribute, c, 4, 0) == 0;
}

bool writeTypeAndCreatorToDescriptor(int fd, uint32_t type, uint32_t creator)
{
    unsigned char t[4], c[4];
    toBigEndian(type, t);
    toBigEndian(creator, c);
    return fsetxattr(fd, kTypeAttribute, t, 4, 0) == 0 && fsetxattr(fd, kCreatorAttribute, c, 4, 0) == 0;
}

void readTypeAndCreatorFromDescriptor(int fd, uint32_t *type, uint32_t *creator)
{
    unsigned char bytes[4];
    if (type)
        *type = fgetxattr(fd, kTypeAttribute, bytes, 4) == 4 ? fromBigEndian(bytes) : 0;
    if (creator)
        *creator = fgetxattr(fd, kCreatorAttribute, bytes, 4) == 4 ? fromBigEndian(bytes) : 0;
}

int copyDescriptorContent(int from, int to)
{
    // The source is copied from its start wherever its offset stands, so it must be seekable. The
    // destination is written from its current offset.
    if (lseek(from, 0, SEEK_SET) < 0)
        return errno;
    for (;;) {
        // Null offsets make the kernel advance both descriptors' own positions, which is what lets
        // the plain loop below carry on after a partial copy. Each call moves at most 1 GiB, hence
        // the loop until 0 marks the end.
        ssize_t n = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (n == 0)
            return 0;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        // These four errors mean that this kind of copy is not available here; any other, such as
        // a full disk, is a real failure and is returned.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return errno;
        break;
    }
    // The kernel cannot copy between these: plain reads and writes from where it stopped.
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = read(from, buffer, sizeof buffer);
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // write may accept less than it was given: if 40000 of 65536 bytes go out, the next turn
        // sends the remaining 25536.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(to, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += w;
        }
    }
}

// The name stays in the target's folder because rename cannot cross file systems. The process id
// separates programs and the counter separates calls: "/a/b.txt" in process 12 first gives
// "/a/.zov-12-0-b.txt". Cutting the old name to 180 bytes keeps the component under the usual
// limit of 255.
std::string besideName(const std::string &real)
{
    static std::atomic<unsigned> counter{0};
    return parentOf(real) + "/.zov-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
           lastComponent(real).substr(0, 180);
}

namespace {

// umask reports the old mask only by setting a new one, so the second call puts it back.
mode_t currentUmask()
{
    mode_t m = umask(0);
    umask(m);
    return m;
}

} // namespace

std::optional<std::string> finalTarget(const std::string &real)
{
    std::string path = real;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        // A path that does not exist ends the walk too, so a dangling link yields the name at
        // which a new file should appear.
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        // readlink writes no terminator, so one byte is kept free for it.
        char link[PATH_MAX];
        ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n < 0)
            return std::nullopt;
        link[n] = 0;
        // A relative link counts from the folder holding it: "/a/l" pointing to "../b" becomes
        // "/a/../b".
        path = link[0] == '/' ? std::string(link) : parentOf(path) + "/" + link;
    }
    return std::nullopt;
}

int AtomicReplacement::begin(const std::string &real, const ReplaceOptions &options, TemporaryNamer namer,
                              bool follow)
{
    // An object can be used again; a replacement still open is dropped with its temporary.
    abandon();
    auto resolved = follow ? finalTarget(real) : std::optional<std::string>(real);
    if (!resolved)
        return ELOOP;
    target_ = *resolved;
    struct stat old;
    replacing_ = lstat(target_.c_str(), &old) == 0;
    // Without an old regular file the mode is what an ordinary create would give: umask 022 makes
    // 0666 into 0644. It is worked out now but applied in commit.
    oldMode_ = replacing_ && S_ISREG(old.st_mode) ? old.st_mode : 0666 & ~currentUmask();
    options_ = options;
    // The caller's stat may be gone by the time commit runs, so it is copied and the pointer
    // turned to the member. That self-pointer is one reason the class must not be copied.
    if (options.keep) {
        keep_ = *options.keep;
        options_.keep = &keep_;
    }
    for (unsigned attempt = 0; attempt < 10000; attempt++) {
        temporary_ = namer ? namer(target_, attempt) : besideName(target_);
        // O_EXCL guarantees that the file is this object's own, and mode 0600 keeps other users
        // out until commit sets the final bits. Only a taken name leads to another attempt.
        fd_ = open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0)
            return 0;
        if (errno != EEXIST)
            break;
    }
    int err = errno;
    // The name must be forgotten on failure: it may belong to somebody else's file, which abandon
    // would otherwise unlink.
    temporary_.clear();
    return err;
}

int AtomicReplacement::commit()
{
    if (fd_ < 0)
        return EBADF;
    int err = 0;
    mode_t mode = options_.keep ? options_.keep->st_mode : oldMode_;
    // The mask drops the set-id and sticky bits.
    if (fchmod(fd_, mode & 0777) != 0)
        err = errno;
    if (!err && options_.keep) {
        // Set after the caller's writes, which would have moved the modification time again. A
        // failure here does not stop the replacement.
        struct timespec times[2] = {options_.keep->st_atim, options_.keep->st_mtim};
        futimens(fd_, times);
    }
    if (!err && options_.writeTypes && (options_.type || options_.creator))
        writeTypeAndCreatorToDescriptor(fd_, options_.type, options_.creator); // refused on some file systems
    // The content must reach the disk before the rename; otherwise a crash could leave the old
    // name on an incomplete file.
    if (!err && replacing_ && fsync(fd_) != 0)
        err = errno;
    // Closed even after an earlier error, whose code is kept, and fd_ is reset so that the
    // destructor cannot close a reused number.
    if (close(fd_) != 0 && !err)
        err = errno;
    fd_ = -1;
    if (!err && rename(temporary_.c_str(), target_.c_str()) != 0)
        err = errno;
    if (err) {
        unlink(temporary_.c_str());
        temporary_.clear();
        return err;
    }
    // The temporary name no longer exists after the rename; clearing it leaves abandon nothing to
    // unlink.
    temporary_.clear();
    if (replacing_) {
        // Syncing the folder makes the rename itself last through a crash. The new file is already
        // in place, so failures here are not reported.
        int folder = open(parentOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            fsync(folder);
            close(folder);
        }
    }
    return 0;
}

// Does nothing after commit or a failed begin, so it can be repeated and run from the destructor.
void AtomicReplacement::abandon()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
}

short beginFileReplacement(short path, const char *name, uint32_t type, AtomicReplacement &replacement,
                           AtomicReplacement::TemporaryNamer namer)
{
    auto real = name && *name ? entryPath(path, name) : std::nullopt;
    if (!real)
        return -1;
    ReplaceOptions options;
    // Type 0 writes neither attribute, so the creator chosen below then has no effect.
    options.writeTypes = type != 0;
    options.type = type;
    options.creator = kProgramCreator;
    // The creator is read from the file a link leads to, as that is the one replaced. For a loop
    // this is skipped and begin reports the error.
    if (auto target = finalTarget(*real)) {
        uint32_t oldCreator = 0;
        readTypeAndCreator(*target, true, nullptr, &oldCreator);
        if (oldCreator)
            options.creator = oldCreator;
    }
    int err = replacement.begin(*real, options, namer, true);
    return err ? fileErrorFromErrno(err) : 0;
}

int replaceFileAtomically(const std::string &real, int source, const ReplaceOptions &options)
{
    AtomicReplacement replacement;
    // follow keeps its default of false, so a link at real is itself replaced. An early return,
    // here or below, lets the destructor remove the temporary.
    if (int err = replacement.begin(real, options))
        return err;
    if (int err = copyDescriptorContent(source, replacement.descriptor()))
        return err;
    return replacement.commit();
}

} // namespace zov::files
