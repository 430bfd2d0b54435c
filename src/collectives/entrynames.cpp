/* Names from outside data become files only inside their folder. The name is checked to be
   one component, and the file is made relative to an open folder descriptor with O_NOFOLLOW
   and O_EXCL, then renamed into place: a link planted under that name, or a name with "..",
   cannot send the bytes anywhere else. */

#include "collectives/entrynames.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "kernel/console.h"

namespace zov::collectives {
namespace {

// The 64 random bits make a clash with a leftover or another writer's file unlikely; if one
// happens, O_EXCL in writeFileAtFrom makes the open fail instead of reusing that file. The text
// takes 7 + 16 characters and a NUL, so it fits in 40.
std::string temporaryName()
{
    static std::mt19937_64 rng{std::random_device{}()};
    char text[40];
    std::snprintf(text, sizeof text, ".zvtmp-%016llx", static_cast<unsigned long long>(rng()));
    return text;
}

bool writeAll(int fd, const char *bytes, std::size_t length)
{
    // write may take fewer bytes than asked: of 100 bytes with 60 accepted, the next call offers
    // the last 40. An interrupted call is repeated; another error, or a count of 0, ends the write
    // as failed, so the loop cannot spin.
    while (length) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

struct Bytes {
    const char *data;
    std::size_t left;
};

// Serves a memory block as a reader for writeFileAtFrom. With its 65536-byte buffer, 100000 bytes
// come as 65536, then 34464, then 0, which is the end signal.
long readBytes(void *context, char *buffer, std::size_t capacity)
{
    auto *b = static_cast<Bytes *>(context);
    const std::size_t n = std::min(capacity, b->left);
    std::memcpy(buffer, b->data, n);
    b->data += n;
    b->left -= n;
    return static_cast<long>(n);
}

} // namespace

bool isSafeComponent(const char *name, std::size_t length)
{
    if (!name || length == 0 || length > kMaxComponentLength)
        return false;
    if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.'))
        return false;
    // A NUL is refused because the C file calls would stop at it and use a shorter name than the
    // one checked here.
    for (std::size_t i = 0; i < length; ++i)
        if (name[i] == '/' || name[i] == '\\' || name[i] == '\0')
            return false;
    return true;
}

bool isSafeComponent(const std::string &name) { return isSafeComponent(name.data(), name.size()); }

int openFolder(const std::string &realPath)
{
    return ::open(realPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool splitRelative(const std::string &relative, std::string *folder, std::string *last)
{
    if (relative.empty() || relative[0] == '/')
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', start);
        const std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!isSafeComponent(part))
            return false;
        // For "a/b/c" the last part starts at 4, so the folder is the first 3 characters, "a/b"; a
        // lone "c" starts at 0 and gives an empty folder. A trailing slash fails above, on the
        // empty part after it.
        if (slash == std::string::npos) {
            *folder = relative.substr(0, start ? start - 1 : 0);
            *last = part;
            return true;
        }
        start = slash + 1;
    }
}

int openSubfolder(int rootFd, const std::string &relative)
{
    if (rootFd < 0)
        return -1;
    // A duplicate, so the loop can close each level it leaves while the caller's rootFd stays
    // open. The caller closes the descriptor it gets back.
    int current = ::dup(rootFd);
    std::size_t start = 0;
    while (current >= 0 && start < relative.size()) {
        const std::size_t slash = relative.find('/', start);
        const std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? relative.size() : slash + 1;
        if (part.empty())
            continue;
        int next = -1;
        // A name that exists already is accepted here and judged by openat: O_DIRECTORY turns down
        // a plain file and O_NOFOLLOW a link, which leaves next at -1 and ends the walk.
        if (isSafeComponent(part) && (::mkdirat(current, part.c_str(), 0755) == 0 || errno == EEXIST))
            next = ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(current);
        current = next;
    }
    return current;
}

int writeFileAtFrom(int folderFd, const std::string &name, long (*read)(void *, char *, std::size_t), void *context,
                    const char *owner)
{
    if (!isSafeComponent(name)) {
        error("%s: refusing unsafe file name in collective", owner ? owner : "");
        return -1;
    }
    if (folderFd < 0)
        return -1;
    const std::string temporary = temporaryName();
    const int fd = ::openat(folderFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const long n = read(context, buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!writeAll(fd, buffer, static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
    }
    // A delayed write error may be reported only by close, so its result counts before the rename.
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) == 0)
        return 0;
    ::unlinkat(folderFd, temporary.c_str(), 0);
    return -1;
}

int writeFileAt(int folderFd, const std::string &name, const void *bytes, std::size_t length, const char *owner)
{
    Bytes source{static_cast<const char *>(bytes), length};
    return writeFileAtFrom(folderFd, name, &readBytes, &source, owner);
}

} // namespace zov::collectives
