/* The container writer: the header with the directory offset, each entry's bytes where the
   file stands, and at the end the 'dlst' of 'dire' records.

   Every write and seek is checked; the first failure is kept in the collective and makes
   xpcoll_endwrite answer -1, post "<name>: error <code> writing collective" and remove the
   partial file. An entry that would end past 2^31 - 1 is refused, as offsets and sizes are
   stored in 32 bits and read back signed. No encryptor exists, so no entry carries 'dcpt'. */

#include <cstring>

#include "collectives/collectiveinternal.h"
#include "files/fileoperations.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace zov::collectives {
namespace {

// Builds a collective in a file from front to back. Starting a write empties the file and puts
// down a 16-byte header with offset 0; entries are then appended at the current position, and
// ending the write puts the real directory offset in the header and adds the directory after the
// last entry. Chunk sizes are filled in the same way, by going back once the length is known. The
// steps share the file position and c_writeerror: each helper leaves the position where the next
// one continues, and once an error is set the basic write, seek and position calls do nothing but
// fail.
constexpr uint64_t kMaxEnd = 0x7FFFFFFF;
constexpr long kTooLarge = -2;

// Keeps the first error, which is the one that explains the later ones. An error of 0, as from a
// short write that reported none, is stored as -1 because 0 means no failure.
void fail(t_xpcoll *x, long err)
{
    if (!x->c_writeerror)
        x->c_writeerror = err ? err : -1;
}

bool writeBytes(t_xpcoll *x, const void *bytes, t_ptr_uint length)
{
    if (x->c_writeerror)
        return false;
    // count comes back as the bytes really written; fewer than asked is a failure even when no
    // error is reported.
    t_ptr_uint count = length;
    const t_zov_err err = sysfile_write(x->c_fh, &count, bytes);
    if (err || count != length) {
        fail(x, err);
        return false;
    }
    return true;
}

bool seekTo(t_xpcoll *x, uint64_t position)
{
    if (x->c_writeerror)
        return false;
    if (t_zov_err err = sysfile_setpos_64(x->c_fh, SYSFILE_FROMSTART, static_cast<int64_t>(position))) {
        fail(x, err);
        return false;
    }
    return true;
}

// Fails after an earlier error too, so callers can use it to learn whether the writes before it
// went through.
bool positionOf(t_xpcoll *x, uint64_t *position)
{
    if (x->c_writeerror)
        return false;
    if (t_zov_err err = sysfile_getpos_64(x->c_fh, position)) {
        fail(x, err);
        return false;
    }
    return true;
}

bool writeValue(t_xpcoll *x, uint32_t type, uint32_t value)
{
    char bytes[12];
    writeBig32(bytes, type);
    // The size covers the whole chunk: 8 bytes of header and 4 of value.
    writeBig32(bytes + 4, 12);
    writeBig32(bytes + 8, value);
    return writeBytes(x, bytes, sizeof bytes);
}

/* A new entry for the bytes about to be appended at the current end; null when they would
   end past what 32-bit offsets reach. */
t_xpcentry *beginEntry(t_xpcoll *x, const char *name, uint32_t type, uint64_t size, uint64_t *at)
{
    if (!x || x->c_writeerror || !positionOf(x, at))
        return nullptr;
    // Subtracting avoids an overflow in at + size. With the end at 0x7FFFFF00 there is room for
    // 0xFF bytes, and a size of 0x100 is refused.
    if (*at > kMaxEnd || size > kMaxEnd - *at) {
        fail(x, kTooLarge);
        return nullptr;
    }
    // The entry is not in c_entries yet. The callers append it after its bytes are written and
    // free it themselves if that fails, so the directory never lists an entry with partial data.
    t_xpcentry *e = xpcentry_new(x);
    if (!e) {
        fail(x, -1);
        return nullptr;
    }
    e->e_type = type;
    e->e_offset = static_cast<int32_t>(*at);
    e->e_size = static_cast<int32_t>(size);
    if (name) {
        e->e_filename = gensym(name);
        e->e_lookupname = gensym(lowerAscii(name).c_str());
    }
    return e;
}

} // namespace
} // namespace zov::collectives

using namespace zov::collectives;

extern "C" {

// Creates the file and starts a collective in it. On failure *x is null and the handle opened here
// is closed.
long xpcoll_beginwrite(const char *name, short path, t_xpcoll **x)
{
    if (!x)
        return -1;
    *x = nullptr;
    t_filehandle fh = nullptr;
    const short err = name ? path_createsysfile(name, path, fourcc("zv@c"), &fh) : -1;
    if (err || !fh) {
        error("%s: can't create file error %d", name ? name : "", static_cast<int>(err ? err : -1));
        return -1;
    }
    if (xpcoll_beginwritetofilehandle(name, path, fh, x)) {
        sysfile_close(fh);
        return -1;
    }
    return 0;
}

// Starts a collective on an open handle and discards what the file held. On failure the handle is
// still open and still the caller's to close.
long xpcoll_beginwritetofilehandle(const char *name, short path, t_filehandle fh, t_xpcoll **x)
{
    if (!x || !fh)
        return -1;
    *x = nullptr;
    if (sysfile_seteof_64(fh, 0))
        return -1;
    t_xpcoll *made = xpcoll_new(name ? gensym(name) : gensym(""), path, fh, 0);
    if (!made)
        return -1;
    // Offset 0 holds the place until xpcoll_endwrite knows where the directory starts. The file
    // then stands at 16, where the first entry's bytes go.
    if (xpcoll_writeheader(made, 0)) {
        made->c_fh = nullptr; // the caller keeps its handle
        object_free(made);
        return -1;
    }
    *x = made;
    return 0;
}

// Overwrites the first 16 bytes and leaves the file at 16, so a caller with more to append must
// seek back to the end.
long xpcoll_writeheader(t_xpcoll *x, uint64_t offset)
{
    if (!x)
        return -1;
    char bytes[16];
    writeBig32(bytes, fourcc("zv@c"));
    writeBig32(bytes + 4, 16);
    writeBig32(bytes + 8, static_cast<uint32_t>(offset >> 32));
    writeBig32(bytes + 12, static_cast<uint32_t>(offset));
    return seekTo(x, 0) && writeBytes(x, bytes, sizeof bytes) ? 0 : -1;
}

// size must include these 8 bytes, as the reader refuses anything smaller; 0 is only a placeholder
// to be overwritten.
long xpcoll_writechunkheader(t_xpcoll *x, uint32_t type, uint32_t size)
{
    if (!x)
        return -1;
    char bytes[8];
    writeBig32(bytes, type);
    writeBig32(bytes + 4, size);
    return writeBytes(x, bytes, sizeof bytes) ? 0 : -1;
}

// Writes a chunk whose length is known only after fill has run. From 100, with 20 bytes written by
// fill, the end is 128 and the size patched in at 100 is 28.
long xpcoll_writechunk(t_xpcoll *x, uint32_t type, method fill, void *arg)
{
    uint64_t start = 0, end = 0;
    if (!x || !positionOf(x, &start) || xpcoll_writechunkheader(x, type, 0))
        return -1;
    // The result of fill is not looked at: a failed write shows in c_writeerror and stops the next
    // positionOf. fill must leave the file at the end of what it wrote, since the size is measured
    // from there.
    if (fill)
        fill(x, arg);
    if (!positionOf(x, &end))
        return -1;
    if (end - start > 0xFFFFFFFFu) {
        fail(x, kTooLarge);
        return -1;
    }
    if (!seekTo(x, start) || xpcoll_writechunkheader(x, type, static_cast<uint32_t>(end - start)) || !seekTo(x, end))
        return -1;
    return 0;
}

long xpcoll_writechunkstring(t_xpcoll *x, uint32_t type, const char *text)
{
    if (!x || !text)
        return -1;
    const std::size_t length = std::strlen(text);
    if (length > kMaxNameLength) {
        fail(x, kTooLarge); // the reader takes at most 511 bytes
        return -1;
    }
    // Text and terminator are rounded up to a multiple of four: "abc" takes 4 bytes and the chunk
    // 12, while "abcd" takes 8 and the chunk 16.
    const std::size_t padded = (length + 1 + 3) & ~std::size_t(3);
    // The zeroed buffer supplies both the terminator and the padding, as only the text itself is
    // copied in.
    char bytes[8 + 512 + 3] = {};
    writeBig32(bytes, type);
    writeBig32(bytes + 4, static_cast<uint32_t>(8 + padded));
    std::memcpy(bytes + 8, text, length);
    return writeBytes(x, bytes, 8 + padded) ? 0 : -1;
}

// Writes the fields inside a 'dire', whose header the caller has written. Single results are
// ignored because the first failure turns the later writes into no-ops and is reported at the end.
long xpcoll_writedirentry(t_xpcoll *x, t_xpcentry *e)
{
    if (!x || !e)
        return -1;
    const bool resource = e->e_type == fourcc("rsrc");
    writeValue(x, fourcc("type"), e->e_type);
    if (e->e_filename)
        xpcoll_writechunkstring(x, fourcc("fnam"), e->e_filename->s_name);
    writeValue(x, fourcc("sz32"), static_cast<uint32_t>(e->e_size));
    writeValue(x, fourcc("of32"), static_cast<uint32_t>(e->e_offset));
    writeValue(x, fourcc("vers"), static_cast<uint32_t>(e->e_version));
    // Resource fields go only with entries of type 'rsrc'; an e_rsrctype set on another type is
    // not stored.
    if (resource) {
        writeValue(x, fourcc("rsrc"), e->e_rsrctype);
        // A negative id is cut to 16 bits, -1 becoming 0xFFFF, which the reader turns back into
        // -1.
        writeValue(x, fourcc("rsid"), static_cast<uint32_t>(e->e_rsrcid & 0xFFFF));
        if (e->e_rsrcname)
            xpcoll_writechunkstring(x, fourcc("rnam"), e->e_rsrcname->s_name);
    }
    if (e->e_author)
        xpcoll_writechunkstring(x, fourcc("auth"), e->e_author->s_name);
    if (e->e_creator)
        writeValue(x, fourcc("crea"), e->e_creator);
    if (e->e_creatorvers)
        writeValue(x, fourcc("cvrs"), static_cast<uint32_t>(e->e_creatorvers));
    if (e->e_compression)
        writeValue(x, fourcc("comp"), static_cast<uint32_t>(e->e_compression));
    if (e->e_decryptor && e->e_decryptor->s_name[0])
        xpcoll_writechunkstring(x, fourcc("dcpt"), e->e_decryptor->s_name);
    writeValue(x, fourcc("flag"), static_cast<uint32_t>(e->e_flags));
    writeValue(x, fourcc("mdat"), static_cast<uint32_t>(e->e_moddate));
    return x->c_writeerror ? -1 : 0;
}

// Sizes are patched at two levels: each 'dire' when its fields are done, then the 'dlst' around
// them. Seeking back to direEnd after each patch is what keeps the next record from overwriting
// the one just written.
long xpcoll_writedirectory(t_xpcoll *x)
{
    if (!x)
        return -1;
    uint64_t start = 0, end = 0;
    if (!positionOf(x, &start) || xpcoll_writechunkheader(x, fourcc("dlst"), 0))
        return -1;
    for (t_xpcentry *e : entryArray(x)) {
        uint64_t direStart = 0, direEnd = 0;
        if (!positionOf(x, &direStart) || xpcoll_writechunkheader(x, fourcc("dire"), 0) ||
            xpcoll_writedirentry(x, e) || !positionOf(x, &direEnd) || !seekTo(x, direStart) ||
            xpcoll_writechunkheader(x, fourcc("dire"), static_cast<uint32_t>(direEnd - direStart)) ||
            !seekTo(x, direEnd))
            return -1;
    }
    if (!positionOf(x, &end))
        return -1;
    if (end - start > 0xFFFFFFFFu) {
        fail(x, kTooLarge);
        return -1;
    }
    return seekTo(x, start) && xpcoll_writechunkheader(x, fourcc("dlst"), static_cast<uint32_t>(end - start)) == 0 &&
                   seekTo(x, end)
               ? 0
               : -1;
}

// Appends the bytes of a handle as an entry; a null handle gives an entry of size 0. The returned
// entry belongs to the collective's list.
t_xpcentry *xpcoll_addhandle(t_xpcoll *x, t_handle data, const char *name, uint32_t type, uint32_t resourcetype,
                             long resourceid, long flags, uint32_t moddate)
{
    const uint64_t size = data ? sysmem_handlesize(data) : 0;
    uint64_t at = 0;
    t_xpcentry *e = beginEntry(x, name, type, size, &at);
    if (!e)
        return nullptr;
    if (size && !writeBytes(x, *data, static_cast<t_ptr_uint>(size))) {
        object_free(e);
        return nullptr;
    }
    e->e_rsrctype = resourcetype;
    e->e_rsrcid = resourceid;
    // A nonzero resource type also marks the entry as hidden, whatever flags the caller passed.
    e->e_flags = flags | (resourcetype ? XPCENTRY_FLAG_HIDDEN : 0);
    e->e_moddate = moddate;
    linklist_append(x->c_entries, e);
    return e;
}

// Copies an open file in as an entry, from its start whatever its position was. The source handle
// stays open for the caller.
t_xpcentry *xpcoll_addfilehandle(t_xpcoll *x, const char *name, t_filehandle file, uint32_t type, uint32_t moddate,
                                 long flags)
{
    uint64_t size = 0, at = 0;
    if (!x || !file || sysfile_geteof_64(file, &size) || sysfile_setpos_64(file, SYSFILE_FROMSTART, 0)) {
        if (x)
            fail(x, -1);
        return nullptr;
    }
    t_xpcentry *e = beginEntry(x, name, type, size, &at);
    if (!e)
        return nullptr;
    char buffer[65536];
    for (uint64_t left = size; left;) {
        // A source of 150000 bytes is asked for in pieces of 65536, 65536 and 18928. A shorter
        // read is accepted, since left drops only by what arrived.
        t_ptr_uint count = static_cast<t_ptr_uint>(std::min<uint64_t>(left, sizeof buffer));
        const t_zov_err err = sysfile_read(file, &count, buffer);
        if (count == 0) {
            fail(x, err ? err : -1); // the source ended before its length
            object_free(e);
            return nullptr;
        }
        if (!writeBytes(x, buffer, count)) {
            object_free(e);
            return nullptr;
        }
        left -= count;
    }
    e->e_flags = flags;
    e->e_moddate = moddate;
    linklist_append(x->c_entries, e);
    return e;
}

// Finishes the file and closes it in any case, but does not free the collective.
long xpcoll_endwrite(t_xpcoll *x)
{
    if (!x)
        return -1;
    uint64_t end = 0;
    // The current position becomes the directory's offset, so the file must stand just after the
    // last entry. Patching the header moves it to 16, hence the seek back before the directory is
    // written. After an earlier failure positionOf refuses, and none of this runs.
    if (positionOf(x, &end) && xpcoll_writeheader(x, end) == 0 && seekTo(x, end))
        xpcoll_writedirectory(x);
    const long err = x->c_writeerror;
    // A failed close counts as a failed write too, as data may not have reached the disk. c_fh is
    // then cleared so that the closed handle is not used again.
    t_zov_err closed = x->c_fh ? sysfile_close(x->c_fh) : 0;
    x->c_fh = nullptr;
    if (!err && !closed)
        return 0;
    const char *name = x->c_name ? x->c_name->s_name : "";
    error("%s: error %ld writing collective", name, err ? err : static_cast<long>(closed));
    // There is no file to delete for a collective without a name or one in the memory folder.
    if (name[0] && x->c_path != XPCOLL_MEMORY_FOLDER)
        path_deletefile(name, x->c_path);
    return -1;
}

} // extern "C"
