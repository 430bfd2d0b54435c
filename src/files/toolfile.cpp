/* Tool files: a 512-byte buffer over a file handle, or a window over a memory handle.

   toolfile_fromhandle clamps its size to the handle. A writer writes a temporary beside its
   target, and freeing it (or zov::files::toolfileCommit) renames the temporary over the target
   when no write failed, else removes it. */
#include "files/toolfile.h"

#include <cstring>
#include <new>

#include "files/fileerrors.h"
#include "files/fileoperations.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"

using zov::files::AtomicReplacement;

namespace {

// The initialiser of the local static runs on the first call alone, so toolfile_initclass and the
// first allocation can come in either order. A failed class_new is remembered as null, and
// allocate then returns null.
t_class *toolfileClass()
{
    static t_class *made = [] {
        t_class *c = class_new("toolfile", zov::asMethod(&toolfile_new), zov::asMethod(&toolfile_free),
                               sizeof(t_toolfile), nullptr, 0, 0);
        if (c)
            class_register(gensym("box"), c);
        return c;
    }();
    return made;
}

// Leaves t_buf unset: t_pos and t_end both start at 0, so a reader loads a block before it hands
// out a byte.
t_toolfile *allocate(short path)
{
    t_class *c = toolfileClass();
    auto *x = c ? static_cast<t_toolfile *>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    x->t_fh = nullptr;
    x->t_eof = 0;
    x->t_writing = 0;
    x->t_path = path;
    x->t_pos = 0;
    x->t_end = 0;
    x->t_bufend = TOOLFILE_BUFSIZE;
    x->t_err = 0;
    x->t_readerr = 0;
    x->t_handle = nullptr;
    x->t_wasLocked = 0;
    x->t_inmemory = 0;
    x->t_version = 0;
    x->t_ownsmemory = 0;
    x->t_replacement = nullptr;
    x->t_filepos = 0;
    return x;
}

AtomicReplacement *replacementOf(t_toolfile *x)
{
    return static_cast<AtomicReplacement *>(x->t_replacement);
}

// The handle is dereferenced anew on each call, so reads from memory and from the file buffer
// share the same t_pos arithmetic.
const unsigned char *dataOf(const t_toolfile *x)
{
    return x->t_inmemory ? reinterpret_cast<const unsigned char *>(*x->t_handle) : x->t_buf;
}

/* Reads the block after the current one from the file. */
bool fillFromFile(t_toolfile *x)
{
    if (x->t_eof || x->t_readerr || !x->t_fh)
        return false;
    // t_end still holds the old block's length here, so the start moves past that block: 0 with
    // 512 bytes loaded becomes 512. After a seek t_end is 0 and the start stays where the seek put
    // it.
    x->t_filepos += static_cast<uint64_t>(x->t_end);
    t_ptr_uint count = TOOLFILE_BUFSIZE;
    t_zov_err err = sysfile_read(x->t_fh, &count, x->t_buf);
    x->t_pos = 0;
    x->t_end = static_cast<t_ptr_int>(count);
    // Reaching the end is not an error. After a real error, bytes that did arrive are still handed
    // out, and t_readerr stops the next load.
    if (err && err != zov::files::kFileEnd) {
        x->t_readerr = 1;
        x->t_err = static_cast<short>(err);
    }
    if (count == 0) {
        x->t_eof = 1;
        return false;
    }
    return true;
}

/* Makes at least one unread byte available; false at the end. */
bool available(t_toolfile *x)
{
    if (x->t_writing)
        return false;
    if (x->t_pos < x->t_end)
        return true;
    if (x->t_inmemory) {
        x->t_eof = 1;
        return false;
    }
    return fillFromFile(x);
}

// A handle made by toolfile_burp is freed. A caller's handle only gets its former lock state back,
// so it must still exist when the tool file is freed.
void releaseMemory(t_toolfile *x)
{
    if (!x->t_handle)
        return;
    if (x->t_ownsmemory)
        sysmem_freehandle(x->t_handle);
    else
        sysmem_lockhandle(x->t_handle, x->t_wasLocked);
    x->t_handle = nullptr;
    x->t_ownsmemory = 0;
}

} // namespace

namespace zov::files {

// Takes ownership of the replacement, on failure too. t_writing is still 0 when object_free runs
// on the failure path, so toolfile_free commits nothing and the replacement is deleted once, here.
t_toolfile *toolfileForReplacement(AtomicReplacement *replacement, short path)
{
    t_filehandle fh = nullptr;
    t_toolfile *x = allocate(path);
    if (!x || openDescriptorHandle(replacement->descriptor(), FILEHANDLE_KEEPFORK, &fh) != 0) {
        if (x)
            object_free(x);
        delete replacement;
        return nullptr;
    }
    x->t_fh = fh;
    x->t_writing = 1;
    x->t_replacement = replacement;
    return x;
}

// The last flush comes before t_err is read, so a failure in the final partial block also keeps
// the target as it was. An earlier write error stays in t_err and has the same effect.
short toolfileCommit(t_toolfile *x)
{
    if (!x || !x->t_writing)
        return -1;
    toolfile_flush(x);
    short err = x->t_err;
    AtomicReplacement *r = replacementOf(x);
    x->t_replacement = nullptr;
    // The handle is closed before the commit, and cleared so that toolfile_free does not close it
    // again.
    if (x->t_fh) {
        sysfile_close(x->t_fh);
        x->t_fh = nullptr;
    }
    if (r) {
        if (!err)
            err = fileErrorFromErrno(r->commit());
        delete r; // abandons the temporary when the data or the commit failed
    }
    // Ends the writer's life: a second commit answers -1, and toolfile_free skips its own commit.
    x->t_writing = 0;
    return err;
}

t_toolfile *openToolfileReader(const char *name, short path, short *err)
{
    t_filehandle fh = nullptr;
    *err = name ? path_opensysfile(name, path, &fh, PATH_READ_PERM) : -1;
    if (*err)
        return nullptr;
    t_toolfile *x = allocate(path);
    if (!x) {
        sysfile_close(fh);
        *err = ZOV_ERR_OUT_OF_MEM;
        return nullptr;
    }
    x->t_fh = fh;
    return x;
}

// A decoder walks from the returned pointer to end, reports how far it got with toolfileConsumed,
// and calls toolfileRefill when the window is used up. A new file reader has an empty window until
// the first refill. The pointers must be fetched again after a refill, since it overwrites the
// buffer.
const unsigned char *toolfileWindow(t_toolfile *x, const unsigned char **end)
{
    const unsigned char *data = dataOf(x);
    *end = data + x->t_end;
    return data + x->t_pos;
}

// next must lie in the current window, because the position is computed as its distance from the
// start of the data.
void toolfileConsumed(t_toolfile *x, const unsigned char *next)
{
    x->t_pos = next - dataOf(x);
}

// Skips whatever is still unread in the window, so toolfileConsumed need not be called first when
// the window was read to its end.
bool toolfileRefill(t_toolfile *x)
{
    x->t_pos = x->t_end;
    return available(x);
}

} // namespace zov::files

extern "C" {

void toolfile_initclass(void)
{
    toolfileClass();
}

// A nonzero type makes a writer of a file of that type; zero makes a reader. The reader's error
// code is dropped here, so callers that need it use openToolfileReader.
t_toolfile *toolfile_new(const char *name, short path, uint32_t type)
{
    if (!name)
        return nullptr;
    if (type) {
        auto *replacement = new (std::nothrow) AtomicReplacement;
        if (!replacement || zov::files::beginFileReplacement(path, name, type, *replacement) != 0) {
            delete replacement;
            return nullptr;
        }
        return zov::files::toolfileForReplacement(replacement, path);
    }
    short err = 0;
    return zov::files::openToolfileReader(name, path, &err);
}

t_toolfile *toolfile_fromhandle(t_handle h, t_ptr_int size)
{
    if (!h || !*h)
        return nullptr;
    t_ptr_int whole = static_cast<t_ptr_int>(sysmem_handlesize(h));
    t_toolfile *x = allocate(0);
    if (!x)
        return nullptr;
    x->t_handle = h;
    // The lock holds while the reader lives, since toolfileWindow gives out pointers into the
    // block; the former state is kept for releaseMemory.
    x->t_wasLocked = sysmem_lockhandle(h, 1);
    x->t_inmemory = 1;
    x->t_end = size < 0 ? 0 : size > whole ? whole : size;
    x->t_bufend = x->t_end;
    return x;
}

// For a writer, freeing is what puts the new file in place. The commit's result is lost here, so a
// caller that must know it calls toolfileCommit first.
void toolfile_free(t_toolfile *x)
{
    if (!x)
        return;
    if (x->t_writing)
        zov::files::toolfileCommit(x);
    if (x->t_fh)
        sysfile_close(x->t_fh);
    x->t_fh = nullptr;
    releaseMemory(x);
}

// Bytes come back as 0 to 255, since the data is unsigned, so -1 can only mean that there is no
// byte.
long toolfile_getc(t_toolfile *x)
{
    if (!x || !available(x))
        return -1;
    return dataOf(x)[x->t_pos++];
}

// Copies block by block: 700 bytes from a fresh file reader take 512 from the first full block and
// 188 from the next. A count below n means the data ended or a read failed.
long toolfile_fread(t_toolfile *x, char *buffer, long n)
{
    if (!x || !buffer)
        return 0;
    long done = 0;
    while (done < n && available(x)) {
        long take = static_cast<long>(x->t_end - x->t_pos);
        if (take > n - done)
            take = n - done;
        std::memcpy(buffer + done, dataOf(x) + x->t_pos, static_cast<size_t>(take));
        x->t_pos += take;
        done += take;
    }
    return done;
}

// Returns how many complete values were read; the bytes of a cut-off last value are consumed but
// not counted. Building from single bytes makes the result independent of the host's byte order:
// FF FF FF FE gives -2.
long toolfile_longfrombigendian(t_toolfile *x, int32_t *values, long n)
{
    long whole = 0;
    for (; values && whole < n; whole++) {
        unsigned char b[4];
        if (toolfile_fread(x, reinterpret_cast<char *>(b), 4) != 4)
            break;
        values[whole] = static_cast<int32_t>(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
    }
    return whole;
}

long toolfile_shortfrombigendian(t_toolfile *x, int16_t *values, long n)
{
    long whole = 0;
    for (; values && whole < n; whole++) {
        unsigned char b[2];
        if (toolfile_fread(x, reinterpret_cast<char *>(b), 2) != 2)
            break;
        values[whole] = static_cast<int16_t>(uint16_t(b[0]) << 8 | b[1]);
    }
    return whole;
}

// Does nothing for a reader, whose t_pos counts bytes read, not bytes waiting to be written.
long toolfile_flush(t_toolfile *x)
{
    if (!x || !x->t_writing || x->t_pos == 0)
        return 0;
    t_ptr_uint want = static_cast<t_ptr_uint>(x->t_pos);
    t_ptr_uint count = want;
    t_zov_err err = x->t_fh ? sysfile_write(x->t_fh, &count, x->t_buf) : -1;
    // The buffer is emptied even when the write failed, so t_pos stays below the buffer size and
    // later bytes have room. The lost bytes are remembered through t_err, which makes the commit
    // abandon the temporary.
    x->t_pos = 0;
    if (err || count != want) {
        x->t_err = -1;
        return -1;
    }
    return 0;
}

long toolfile_putc(t_toolfile *x, long byte)
{
    if (!x || !x->t_writing) {
        if (x)
            x->t_err = -1;
        return -1;
    }
    // There is room for this byte because a buffer that becomes full is flushed at once, here and
    // in toolfile_fwrite.
    x->t_buf[x->t_pos++] = static_cast<unsigned char>(byte);
    if (x->t_pos == TOOLFILE_BUFSIZE && toolfile_flush(x) != 0)
        return -1;
    return 0;
}

long toolfile_fwrite(t_toolfile *x, const char *buffer, long n)
{
    if (!x || !buffer || !x->t_writing)
        return 0;
    long done = 0;
    while (done < n) {
        // Direct writes need an empty buffer, or they would overtake the bytes waiting in it. With
        // 100 bytes waiting and n at 1300, 412 fill the buffer and are flushed, 512 go directly
        // and 376 stay buffered.
        if (x->t_pos == 0 && n - done >= TOOLFILE_BUFSIZE) {
            // Whole blocks go to the file at once: the same bytes, without a write per block.
            t_ptr_uint want = static_cast<t_ptr_uint>((n - done) / TOOLFILE_BUFSIZE * TOOLFILE_BUFSIZE);
            t_ptr_uint count = want;
            t_zov_err err = x->t_fh ? sysfile_write(x->t_fh, &count, buffer + done) : -1;
            if (err || count != want) {
                x->t_err = -1;
                return done;
            }
            done += static_cast<long>(want);
            continue;
        }
        long room = TOOLFILE_BUFSIZE - static_cast<long>(x->t_pos);
        long take = n - done < room ? n - done : room;
        std::memcpy(x->t_buf + x->t_pos, buffer + done, static_cast<size_t>(take));
        x->t_pos += take;
        done += take;
        if (x->t_pos == TOOLFILE_BUFSIZE && toolfile_flush(x) != 0)
            return done - take;
    }
    return done;
}

// Clears the end and read-error marks so that reading can resume, but leaves t_err set. A position
// past the end is clamped for memory; for a file it is passed on as given.
long toolfile_seek(t_toolfile *x, t_ptr_int position)
{
    if (!x || position < 0)
        return -1;
    x->t_eof = 0;
    x->t_readerr = 0;
    if (x->t_inmemory) {
        x->t_pos = position < x->t_end ? position : x->t_end;
        return 0;
    }
    // Waiting bytes belong at the old position, so they must be written before the file position
    // moves.
    if (x->t_writing && toolfile_flush(x) != 0)
        return -1;
    if (!x->t_fh || sysfile_setpos_64(x->t_fh, SYSFILE_FROMSTART, position) != 0)
        return -1;
    // With t_end at 0 the next load starts a fresh block at exactly this position.
    x->t_filepos = static_cast<uint64_t>(position);
    x->t_pos = 0;
    x->t_end = 0;
    return 0;
}

short toolfile_error(t_toolfile *x)
{
    return x ? x->t_err : -1;
}

t_ptr_int toolfile_length(t_toolfile *x)
{
    if (!x)
        return 0;
    if (x->t_inmemory)
        return x->t_end;
    // Waiting bytes are written first so that the file's size includes them.
    if (x->t_writing)
        toolfile_flush(x);
    uint64_t size = 0;
    if (!x->t_fh || sysfile_geteof_64(x->t_fh, &size) != 0)
        return 0;
    return static_cast<t_ptr_int>(size);
}

// Turns a file reader into a memory reader over the whole file, keeping its reading position, and
// closes the file. A reader already in memory is left alone.
long toolfile_burp(t_toolfile *x)
{
    if (!x || x->t_writing)
        return -1;
    if (x->t_inmemory)
        return 0;
    // The file's own position is already past the loaded block, so the reader's place is computed:
    // a block starting at 512 with 10 bytes read gives 522.
    uint64_t at = x->t_filepos + static_cast<uint64_t>(x->t_pos);
    uint64_t size = 0;
    t_zov_err err = sysfile_geteof_64(x->t_fh, &size);
    if (!err)
        err = sysfile_setpos_64(x->t_fh, SYSFILE_FROMSTART, 0);
    t_handle whole = err ? nullptr : sysmem_newhandle(static_cast<t_ptr_uint>(size));
    if (!err && !whole)
        return ZOV_ERR_OUT_OF_MEM;
    t_ptr_uint count = static_cast<t_ptr_uint>(size);
    if (!err && size)
        err = sysfile_read(x->t_fh, &count, *whole);
    if (!err && count != size)
        err = zov::files::kFileEnd; // the file shrank while it was read
    if (err) {
        if (whole)
            sysmem_freehandle(whole);
        x->t_readerr = 1;
        x->t_err = static_cast<short>(err);
        return err;
    }
    sysfile_close(x->t_fh);
    x->t_fh = nullptr;
    x->t_handle = whole;
    // Marks the handle for freeing in releaseMemory, so the lock state saved next is not restored.
    x->t_ownsmemory = 1;
    x->t_wasLocked = sysmem_lockhandle(whole, 1);
    x->t_inmemory = 1;
    x->t_end = static_cast<t_ptr_int>(size);
    x->t_bufend = x->t_end;
    x->t_pos = at < size ? static_cast<t_ptr_int>(at) : x->t_end;
    x->t_filepos = 0;
    return 0;
}

// Acts only on memory made by toolfile_burp. t_inmemory stays set and the range becomes empty, so
// later reads report the end without touching the released handle.
void toolfile_freedata(t_toolfile *x)
{
    if (!x || !x->t_ownsmemory)
        return;
    releaseMemory(x);
    x->t_pos = 0;
    x->t_end = 0;
    x->t_eof = 1;
}

// Records the version even when it is refused; 0 means accepted, for versions 2 and 3, and 1 means
// refused.
long toolfile_check(t_toolfile *x, long version)
{
    if (x)
        x->t_version = version;
    return version == 2 || version == 3 ? 0 : 1;
}

} // extern "C"
