/* sysfile_spoolcopy and sysfile_writetextfile report failed reads and writes;
   sysfile_readtextfile's limit bounds the read in both modes; the holder of a pointer file is
   always freed on close, the caller's pointer never. */

#include "files/filehandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/fileerrors.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"

using zov::files::fileErrorFromErrno;
using zov::files::kFileEnd;

namespace {

// Gives descriptors, memory handles and caller-owned pointers one set of read, write, position and
// size calls. fh_memory decides the path: when it is set the calls work on memory, otherwise on
// fh_fork. Memory keeps its position in fh_position, while a descriptor's position lives in the
// kernel. sysfile_subfile narrows either sort to a window, and positions then count from fh_offset
// except in the raw calls. An open function makes the record and sysfile_close frees it.
constexpr uint64_t kMaxReadPerCall = 4294967295ull;

bool isMemory(t_filehandle f) { return f->fh_memory != nullptr; }
bool isWindow(t_filehandle f) { return (f->fh_flags & FILEHANDLE_WINDOW) != 0; }
int descriptor(t_filehandle f) { return static_cast<int>(f->fh_fork); }

/* A pointer file keeps the pointer and the size it was opened with in a two-word holder. */
struct PointerHolder {
    char *data;
    t_ptr_uint capacity;
};

// Fetched anew for each access, because growing a handle may move the block it points to.
char *memoryBase(t_filehandle f)
{
    if (f->fh_flags & FILEHANDLE_POINTER)
        return reinterpret_cast<PointerHolder *>(f->fh_memory)->data;
    return *f->fh_memory;
}

uint64_t memoryCapacity(t_filehandle f)
{
    if (f->fh_flags & FILEHANDLE_POINTER)
        return reinterpret_cast<PointerHolder *>(f->fh_memory)->capacity;
    return sysmem_handlesize(f->fh_memory);
}

t_filehandle newRecord()
{
    auto *f = reinterpret_cast<t_filehandle>(sysmem_newptrclear(sizeof(t_filestruct)));
    // 0 is a valid descriptor, so a cleared record needs -1 to show that it has none.
    if (f)
        f->fh_fork = -1;
    return f;
}

t_zov_err currentForkPosition(t_filehandle f, uint64_t *position)
{
    off_t at = lseek(descriptor(f), 0, SEEK_CUR);
    if (at < 0)
        return fileErrorFromErrno(errno);
    *position = static_cast<uint64_t>(at);
    return 0;
}

t_zov_err readFork(t_filehandle f, t_ptr_uint *count, void *buffer)
{
    uint64_t wanted = *count;
    if (isWindow(f)) {
        uint64_t at = 0;
        if (t_zov_err err = currentForkPosition(f, &at))
            return err;
        uint64_t end = f->fh_offset + f->fh_length;
        if (at >= end) {
            *count = 0;
            return kFileEnd;
        }
        // A read that runs into the window's end is shortened and succeeds; the next one gets
        // kFileEnd. In a window from 100 to 150, asking for 40 bytes at 130 brings 20 and result
        // 0.
        wanted = std::min(wanted, end - at);
    }
    wanted = std::min(wanted, kMaxReadPerCall);
    auto *out = static_cast<char *>(buffer);
    uint64_t done = 0;
    while (done < wanted) {
        ssize_t got = read(descriptor(f), out + done, wanted - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            *count = done;
            return fileErrorFromErrno(errno);
        }
        if (got == 0)
            break;
        done += static_cast<uint64_t>(got);
    }
    *count = done;
    // wanted is the shortened figure by now, so kFileEnd means the file itself ended early. count
    // still reports the bytes that arrived before that.
    return done < wanted ? kFileEnd : 0;
}

t_zov_err writeFork(t_filehandle f, t_ptr_uint *count, const void *buffer)
{
    if (isWindow(f)) {
        *count = 0;
        return -1;
    }
    const auto *in = static_cast<const char *>(buffer);
    t_ptr_uint done = 0;
    while (done < *count) {
        ssize_t put = write(descriptor(f), in + done, *count - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            *count = done;
            return fileErrorFromErrno(errno);
        }
        done += static_cast<t_ptr_uint>(put);
    }
    return 0;
}

t_zov_err writeMemory(t_filehandle f, t_ptr_uint *count, const void *buffer)
{
    if (!(f->fh_flags & FILEHANDLE_WRITABLE)) {
        *count = 0;
        return -1;
    }
    uint64_t room = f->fh_position < f->fh_length ? f->fh_length - f->fh_position : 0;
    // A file that cannot grow takes what fits and still returns 0, so callers have to compare
    // count afterwards, as sysfile_spoolcopy_64 does.
    if (*count > room) {
        if (f->fh_flags & FILEHANDLE_GROWABLE) {
            // Doubling the needed size spares a resize on every small write. With offset 0,
            // position 100, 50 bytes and capacity 120, the handle is resized to 300 while
            // fh_length becomes 150; releaseMemory trims the surplus of handles it may touch.
            uint64_t newLength = f->fh_position + *count;
            if (newLength + f->fh_offset > memoryCapacity(f) &&
                sysmem_resizehandle(f->fh_memory, (newLength + f->fh_offset) * 2) != 0) {
                *count = 0;
                return -1;
            }
            f->fh_length = newLength;
        } else {
            *count = room;
        }
    }
    std::memcpy(memoryBase(f) + f->fh_offset + f->fh_position, buffer, *count);
    f->fh_position += *count;
    return 0;
}

void releaseMemory(t_filehandle f)
{
    uint32_t flags = f->fh_flags;
    if (flags & FILEHANDLE_POINTER) {
        // The holder is ours whatever the flags say; the caller's pointer is never freed here.
        sysmem_freeptr(f->fh_memory);
    } else if (!(flags & (FILEHANDLE_LEAVEMEMORY | FILEHANDLE_RESOURCEHANDLE))) {
        if (flags & FILEHANDLE_GROWABLE)
            sysmem_resizehandle(f->fh_memory, f->fh_offset + f->fh_length);
        // sysfile_openhandle sets FILEHANDLE_KEEPMEMORY on every handle, so there the memory is
        // freed only if the caller passed FILEHANDLE_FREEMEMORY.
        if (!(flags & FILEHANDLE_KEEPMEMORY) || (flags & FILEHANDLE_FREEMEMORY))
            sysmem_freehandle(f->fh_memory);
    }
    f->fh_memory = nullptr;
}

} // namespace

extern "C" {

t_zov_err sysfile_openhandle(char **h, long flags, t_filehandle *fh)
{
    if (!h || !fh)
        return ZOV_ERR_INVALID_PTR;
    t_filehandle f = newRecord();
    if (!f)
        return ZOV_ERR_OUT_OF_MEM;
    f->fh_flags = static_cast<uint32_t>(flags) | FILEHANDLE_KEEPMEMORY;
    f->fh_memory = h;
    f->fh_length = sysmem_handlesize(h);
    *fh = f;
    return 0;
}

t_zov_err sysfile_openptrsize(char *p, t_ptr_uint length, long flags, t_filehandle *fh)
{
    if (!fh || (!p && length))
        return ZOV_ERR_INVALID_PTR;
    // Growing goes through sysmem_resizehandle, but fh_memory here is the holder and not a handle,
    // so growable pointer files are refused.
    if (flags & FILEHANDLE_GROWABLE)
        return -1;
    auto *holder = reinterpret_cast<PointerHolder *>(sysmem_newptrclear(sizeof(PointerHolder)));
    t_filehandle f = holder ? newRecord() : nullptr;
    if (!f) {
        sysmem_freeptr(holder);
        return ZOV_ERR_OUT_OF_MEM;
    }
    holder->data = p;
    // The capacity stays as opened, so a file cut from 100 bytes to 40 by sysfile_seteof_64 can be
    // set back to 100.
    holder->capacity = length;
    f->fh_flags = static_cast<uint32_t>(flags) | FILEHANDLE_POINTER;
    f->fh_memory = reinterpret_cast<char **>(holder);
    f->fh_length = length;
    *fh = f;
    return 0;
}

t_zov_err sysfile_close(t_filehandle f)
{
    if (!f)
        return ZOV_ERR_INVALID_PTR;
    // The record is freed even when closing the descriptor fails, so f is dead from here on
    // whatever is returned. FILEHANDLE_KEEPFORK leaves the descriptor open.
    t_zov_err err = 0;
    if (isMemory(f))
        releaseMemory(f);
    else if (f->fh_fork >= 0 && !(f->fh_flags & FILEHANDLE_KEEPFORK) && close(descriptor(f)) != 0)
        err = fileErrorFromErrno(errno);
    if (f->fh_object) {
        // The attached object is told after the descriptor or memory has been dealt with and
        // before the record is freed.
        method m = getfn(f->fh_object, gensym("fclose"));
        if (m)
            m(f->fh_object);
    }
    sysmem_freeptr(f);
    return err;
}

void sysfile_setobject(t_filehandle f, t_object *o)
{
    if (f)
        f->fh_object = o;
}

t_zov_err sysfile_subfile(t_filehandle f, uint64_t offset, uint64_t length)
{
    if (!f)
        return ZOV_ERR_INVALID_PTR;
    // offset counts from the start of the whole file, so a second call replaces the first window
    // and does not nest in it. The descriptor is moved as well, since readFork goes by its
    // position. If that move fails the window stays set.
    f->fh_flags |= FILEHANDLE_WINDOW;
    f->fh_offset = offset;
    f->fh_length = length;
    f->fh_position = 0;
    if (!isMemory(f) && lseek(descriptor(f), static_cast<off_t>(offset), SEEK_SET) < 0)
        return fileErrorFromErrno(errno);
    return 0;
}

t_zov_err sysfile_read(t_filehandle f, t_ptr_uint *count, void *buffer)
{
    if (!f || !count || (!buffer && *count))
        return ZOV_ERR_INVALID_PTR;
    if (!isMemory(f))
        return readFork(f, count, buffer);
    // Unlike a descriptor, memory at its end returns 0 with count 0 and not kFileEnd, so loops
    // must also stop on a zero count.
    uint64_t left = f->fh_position < f->fh_length ? f->fh_length - f->fh_position : 0;
    *count = std::min<uint64_t>(*count, left);
    std::memcpy(buffer, memoryBase(f) + f->fh_offset + f->fh_position, *count);
    f->fh_position += *count;
    return 0;
}

t_zov_err sysfile_readnocache(t_filehandle f, t_ptr_uint *count, void *buffer)
{
    uint64_t start = 0;
    // The start is taken before the read moves the position; it names the range to drop from the
    // page cache afterwards.
    bool fork = f && !isMemory(f) && currentForkPosition(f, &start) == 0;
    t_zov_err err = sysfile_read(f, count, buffer);
    if (fork)
        posix_fadvise(descriptor(f), static_cast<off_t>(start), static_cast<off_t>(*count), POSIX_FADV_DONTNEED);
    return err;
}

t_zov_err sysfile_write(t_filehandle f, t_ptr_uint *count, const void *buffer)
{
    if (!f || !count || (!buffer && *count))
        return ZOV_ERR_INVALID_PTR;
    return isMemory(f) ? writeMemory(f, count, buffer) : writeFork(f, count, buffer);
}

t_zov_err sysfile_writenocache(t_filehandle f, t_ptr_uint *count, const void *buffer)
{
    uint64_t start = 0;
    bool fork = f && !isMemory(f) && currentForkPosition(f, &start) == 0;
    t_zov_err err = sysfile_write(f, count, buffer);
    if (fork && err == 0) {
        // The advice does not drop pages still waiting to be written, so they are flushed first.
        fdatasync(descriptor(f));
        posix_fadvise(descriptor(f), static_cast<off_t>(start), static_cast<off_t>(*count), POSIX_FADV_DONTNEED);
    }
    return err;
}

t_zov_err sysfile_geteof_64(t_filehandle f, uint64_t *size)
{
    if (!f || !size)
        return ZOV_ERR_INVALID_PTR;
    if (isMemory(f) || isWindow(f)) {
        *size = f->fh_length;
        return 0;
    }
    struct stat info;
    if (fstat(descriptor(f), &info) != 0)
        return fileErrorFromErrno(errno);
    *size = static_cast<uint64_t>(info.st_size);
    return 0;
}

t_zov_err sysfile_geteof(t_filehandle f, t_ptr_uint *size)
{
    if (!size)
        return ZOV_ERR_INVALID_PTR;
    *size = 0;
    uint64_t full = 0;
    t_zov_err err = sysfile_geteof_64(f, &full);
    if (err == 0)
        *size = static_cast<t_ptr_uint>(full);
    return err;
}

t_zov_err sysfile_seteof_64(t_filehandle f, uint64_t size)
{
    if (!f)
        return ZOV_ERR_INVALID_PTR;
    if (isMemory(f)) {
        // The size may shrink or grow within the capacity; even a growable handle is not resized
        // here.
        if (f->fh_offset + size > memoryCapacity(f))
            return -1;
        f->fh_length = size;
        f->fh_position = std::min(f->fh_position, size);
        return 0;
    }
    if (isWindow(f))
        return -1;
    return ftruncate(descriptor(f), static_cast<off_t>(size)) == 0 ? 0 : fileErrorFromErrno(errno);
}

t_zov_err sysfile_seteof(t_filehandle f, t_ptr_uint size)
{
    return sysfile_seteof_64(f, size);
}

t_zov_err sysfile_getrawpos(t_filehandle f, uint64_t *position)
{
    if (!f || !position)
        return ZOV_ERR_INVALID_PTR;
    if (isMemory(f)) {
        *position = f->fh_offset + f->fh_position;
        return 0;
    }
    return currentForkPosition(f, position);
}

t_zov_err sysfile_setrawpos(t_filehandle f, uint64_t position)
{
    if (!f)
        return ZOV_ERR_INVALID_PTR;
    if (isMemory(f)) {
        // Positions before the window are raised to its start. Those past the end are kept, and
        // reads there find nothing left.
        f->fh_position = position > f->fh_offset ? position - f->fh_offset : 0;
        return 0;
    }
    return lseek(descriptor(f), static_cast<off_t>(position), SEEK_SET) < 0 ? fileErrorFromErrno(errno) : 0;
}

t_zov_err sysfile_getpos_64(t_filehandle f, uint64_t *position)
{
    if (!f || !position)
        return ZOV_ERR_INVALID_PTR;
    uint64_t raw = 0;
    t_zov_err err = sysfile_getrawpos(f, &raw);
    // Raw 130 in a window at 100 is reported as 30. The comparison avoids unsigned wrap-around
    // when a raw move has put the descriptor before the window.
    if (err == 0)
        *position = (isMemory(f) || isWindow(f)) && raw >= f->fh_offset ? raw - f->fh_offset : raw;
    return err;
}

t_zov_err sysfile_getpos(t_filehandle f, t_ptr_uint *position)
{
    if (!position)
        return ZOV_ERR_INVALID_PTR;
    uint64_t full = 0;
    t_zov_err err = sysfile_getpos_64(f, &full);
    if (err == 0)
        *position = static_cast<t_ptr_uint>(full);
    return err;
}

t_zov_err sysfile_setpos_64(t_filehandle f, long mode, int64_t offset)
{
    if (!f)
        return ZOV_ERR_INVALID_PTR;
    if (!isMemory(f) && !isWindow(f)) {
        // Indexed by mode - 1, so it relies on the three modes running from 1 in the order start,
        // end, mark. Other modes move nothing and return 0.
        static const int whence[] = {SEEK_SET, SEEK_END, SEEK_CUR};
        if (mode < SYSFILE_FROMSTART || mode > SYSFILE_FROMMARK)
            return 0;
        return lseek(descriptor(f), static_cast<off_t>(offset), whence[mode - 1]) < 0 ? fileErrorFromErrno(errno) : 0;
    }
    const uint64_t start = f->fh_offset;
    const uint64_t end = f->fh_offset + f->fh_length;
    uint64_t raw = 0;
    switch (mode) {
    case SYSFILE_FROMSTART:
        raw = start + static_cast<uint64_t>(std::clamp<int64_t>(offset, 0, static_cast<int64_t>(f->fh_length)));
        break;
    case SYSFILE_FROMLEOF: {
        // Only a negative offset moves away from the end. With start 100 and length 50, -20 gives
        // 130 and -80 gives 100. Subtracting from unsigned 0 also works for the smallest int64_t,
        // which has no positive counterpart.
        uint64_t back = offset < 0 ? 0 - static_cast<uint64_t>(offset) : 0;
        raw = back > f->fh_length ? start : end - back;
        break;
    }
    case SYSFILE_FROMMARK: {
        uint64_t current = 0;
        if (t_zov_err err = sysfile_getrawpos(f, &current))
            return err;
        if (current >= end)
            return 0;
        // Held inside the window: from 120 in a window of 100 to 150, an offset of 40 gives 150
        // and -40 gives 100.
        int64_t moved = static_cast<int64_t>(current) + offset;
        raw = static_cast<uint64_t>(std::clamp<int64_t>(moved, static_cast<int64_t>(start), static_cast<int64_t>(end)));
        break;
    }
    default:
        return 0;
    }
    return sysfile_setrawpos(f, raw);
}

t_zov_err sysfile_setpos(t_filehandle f, long mode, t_ptr_int offset)
{
    return sysfile_setpos_64(f, mode, offset);
}

t_zov_err sysfile_spoolcopy_64(t_filehandle src, t_filehandle dst, uint64_t size)
{
    if (!src || !dst)
        return ZOV_ERR_INVALID_PTR;
    // 0 stands for the whole length of src. Copying starts at src's current position, so the loop
    // may meet the end before size is reached.
    if (size == 0) {
        if (t_zov_err err = sysfile_geteof_64(src, &size))
            return err;
    }
    char chunk[4096];
    uint64_t copied = 0;
    while (copied < size) {
        t_ptr_uint count = static_cast<t_ptr_uint>(std::min<uint64_t>(sizeof chunk, size - copied));
        t_zov_err err = sysfile_read(src, &count, chunk);
        // kFileEnd can come with a last partial block that still has to be written: 10000 bytes go
        // as 4096, 4096 and 1808.
        if (err != 0 && err != kFileEnd)
            return err;
        if (count == 0)
            break;
        t_ptr_uint written = count;
        err = sysfile_write(dst, &written, chunk);
        if (err != 0)
            return err;
        if (written < count)
            return -1;
        copied += count;
    }
    // Cuts dst at the point reached, so older content beyond it does not remain. An error above
    // returns before this and can leave dst partly written.
    uint64_t at = 0;
    if (t_zov_err err = sysfile_getpos_64(dst, &at))
        return err;
    return sysfile_seteof_64(dst, at);
}

t_zov_err sysfile_spoolcopy(t_filehandle src, t_filehandle dst, t_ptr_uint size)
{
    return sysfile_spoolcopy_64(src, dst, size);
}

} // extern "C"

namespace zov::files {

t_zov_err openDescriptorHandle(int fd, long flags, t_filehandle *fh)
{
    if (fd < 0 || !fh)
        return ZOV_ERR_INVALID_PTR;
    t_filehandle f = newRecord();
    if (!f)
        return ZOV_ERR_OUT_OF_MEM;
    // From here on sysfile_close closes fd unless flags contain FILEHANDLE_KEEPFORK. On failure fd
    // stays with the caller, which is why openFileHandle closes it itself.
    f->fh_fork = fd;
    f->fh_flags = static_cast<uint32_t>(flags);
    *fh = f;
    return 0;
}

t_zov_err openFileHandle(const char *realPath, long permission, bool create, t_filehandle *fh)
{
    if (!realPath || !fh)
        return ZOV_ERR_INVALID_PTR;
    // 1 reads, 2 writes, and any other value opens for both. Creating does not truncate, so
    // existing content stays.
    int mode = permission == 1 ? O_RDONLY : permission == 2 ? O_WRONLY : O_RDWR;
    // A pipe opened for reading waits in open() until a writer comes, which hangs whoever loads a
    // file that turns out to be one: it opens at once and reads as empty instead, and the
    // descriptor then blocks as any other does.
    int fd = open(realPath, mode | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0), 0666);
    if (fd < 0)
        return fileErrorFromErrno(errno);
    if (int flags = fcntl(fd, F_GETFL); flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    t_zov_err err = openDescriptorHandle(fd, 0, fh);
    if (err)
        close(fd);
    return err;
}

} // namespace zov::files
