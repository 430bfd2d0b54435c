/* The container reader: chunks from the file and subchunks of a chunk's data, the header and
   the directory ('dlst' of 'dire' records) into entries.

   A collective is outside bytes, so every length is checked before it is used: a chunk under
   8 bytes or running past its parent (or the file) is damage, never a reason to allocate or
   read further, and a value or string subchunk must hold what it claims. Damage ends the
   directory with -1. Allocation is bounded by the file's length, as a chunk must fit in it. */

#include <cstring>
#include <ctime>

#include "collectives/collectiveinternal.h"
#include "files/charset.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"

namespace zov::collectives {
namespace {

// Turns a collective's bytes into a list of entries. The file is read one top-level chunk at a
// time: the header chunk gives a 64-bit offset, and the chunk there must be a 'dlst', loaded whole
// into memory. Its subchunks are views into that block, so they must be dropped before it is
// freed. Each chunk carries its own read position, which the value and string getters move
// forward. Loading goes from directory to record to field, and a Bad at one level becomes -1 at
// the level above.
enum class Got { Chunk, End, Bad };

constexpr uint32_t kHeaderSize = 16;

t_xpcchunk *newChunk(t_xpcchunk *parent, uint32_t type, uint32_t size)
{
    // Cleared memory matters here: k_readpos starts at 0 without being set, and k_data stays null
    // until the caller fills it in.
    auto *c = reinterpret_cast<t_xpcchunk *>(sysmem_newptrclear(sizeof(t_xpcchunk)));
    if (!c)
        return nullptr;
    c->k_parent = parent;
    c->k_type = type;
    c->k_size = size;
    return c;
}

// k_size counts the chunk's own 8-byte header, so a size of 20 means 12 bytes of data. Both
// readers refuse sizes under 8 before making a chunk, which keeps this subtraction from wrapping.
uint32_t dataSize(const t_xpcchunk *c) { return c->k_size - 8; }
uint32_t remaining(const t_xpcchunk *c) { return c->k_readpos < dataSize(c) ? dataSize(c) - c->k_readpos : 0; }

// Reads the chunk at the current file position and leaves the position just after it. The chunk
// owns a copy of its data, to be released with xpcoll_freechunk.
Got readFileChunk(t_xpcoll *x, t_xpcchunk **out)
{
    uint64_t pos = 0, eof = 0;
    if (!x->c_fh || sysfile_getpos_64(x->c_fh, &pos) || sysfile_geteof_64(x->c_fh, &eof))
        return Got::Bad;
    if (pos >= eof)
        return Got::End;
    // One to seven bytes left over cannot hold a chunk header, so they count as damage and not as
    // a normal end.
    if (eof - pos < 8)
        return Got::Bad;
    char head[8];
    t_ptr_uint count = 8;
    // count goes in as the bytes wanted and comes back as the bytes read, so a short read that
    // reports no error is caught too.
    if (sysfile_read(x->c_fh, &count, head) || count != 8)
        return Got::Bad;
    const uint32_t type = readBig32(head), size = readBig32(head + 4);
    // Both sides are compared after subtracting, so a huge size cannot overflow a sum. With 100
    // bytes left in the file, a size of 100 passes (92 > 92 is false) and 101 is refused. This
    // check must stay ahead of the allocation it bounds.
    if (size < 8 || size - 8 > eof - pos - 8)
        return Got::Bad;
    t_xpcchunk *c = newChunk(nullptr, type, size);
    if (!c)
        return Got::Bad;
    // k_filepos is where the data starts in the file, past the 8-byte header, and not where the
    // chunk itself starts.
    c->k_filepos = pos + 8;
    // At least one byte, so that an empty chunk's data is a real block.
    c->k_data = sysmem_newptr(size - 8 ? size - 8 : 1);
    count = size - 8;
    if (!c->k_data || (count && (sysfile_read(x->c_fh, &count, c->k_data) || count != size - 8))) {
        xpcoll_freechunk(c);
        return Got::Bad;
    }
    *out = c;
    return Got::Chunk;
}

// Cuts the next subchunk out of the parent's data without copying: the result points into the
// parent's block and is valid only as long as that block is.
Got readSubchunk(t_xpcchunk *parent, t_xpcchunk **out)
{
    const uint32_t left = remaining(parent);
    // Only a parent used up to its last byte ends normally; a tail of 1 to 7 bytes is damage.
    if (left == 0)
        return Got::End;
    if (left < 8)
        return Got::Bad;
    const char *at = parent->k_data + parent->k_readpos;
    const uint32_t type = readBig32(at), size = readBig32(at + 4);
    // With 20 bytes left, a size of 20 fits exactly (12 > 12 is false), while 24 is refused
    // because 16 > 12.
    if (size < 8 || size - 8 > left - 8)
        return Got::Bad;
    t_xpcchunk *c = newChunk(parent, type, size);
    if (!c)
        return Got::Bad;
    c->k_data = const_cast<char *>(at + 8);
    // For a parent whose data starts at file offset 24 and whose read position is 16, the child's
    // data starts at 24 + 16 + 8 = 48.
    c->k_filepos = parent->k_filepos + parent->k_readpos + 8;
    // The parent steps over the whole child at once, so what is later read, or left unread, in the
    // child never shifts the next sibling.
    parent->k_readpos += size;
    *out = c;
    return Got::Chunk;
}

Got nextChunk(t_xpcoll *x, t_xpcchunk *parent, t_xpcchunk **out)
{
    *out = nullptr;
    return parent ? readSubchunk(parent, out) : readFileChunk(x, out);
}

// Posts a stored modification date for the debug listing.
void dumpDate(uint32_t date)
{
    if (!date) {
        post("  file mod date is zero\n");
        return;
    }
    // The stored date is local time counted from 1904: shown as stored, without a zone.
    const time_t unixTime = static_cast<time_t>(static_cast<int64_t>(date) - 2082844800LL);
    // gmtime_r applies no time zone, which keeps the stored local time unchanged. A stored
    // 2082844800 becomes Unix time 0 and is shown as 1/1/1970, 0:0:0; smaller values give negative
    // times, before 1970.
    struct tm fields {};
    gmtime_r(&unixTime, &fields);
    post("  file mod date: %d/%d/%d, %d:%d:%d\n", fields.tm_mon + 1, fields.tm_mday, fields.tm_year + 1900,
         fields.tm_hour, fields.tm_min, fields.tm_sec);
}

// The symbol for a stored string in its conformed spelling, or for the raw text when the
// conversion yields nothing. The converted buffer is freed here once gensym has the name.
t_symbol *conformedSymbol(const char *text)
{
    char *conformed = nullptr;
    long length = 0;
    if (zovstring_conform(text, static_cast<long>(std::strlen(text)), &conformed, &length) == 1 && conformed) {
        t_symbol *s = gensym(conformed);
        sysmem_freeptr(conformed);
        return s;
    }
    return gensym(text);
}

/* Reads one subchunk of a 'dire' into the entry; -1 when it does not hold what its code says. */
long readField(t_xpcentry *e, t_xpcchunk *field, bool dump)
{
    uint32_t v = 0;
    // Has to hold the longest string xpcoll_getchunkstring accepts together with its terminator,
    // as that function is given no buffer size.
    char text[512];
    auto value = [&] { return xpcoll_getchunk32bit(field, &v) == 0; };
    auto string = [&] { return xpcoll_getchunkstring(field, text) == 0; };
    switch (field->k_type) {
    case fourcc("fnam"):
        if (!string())
            return -1;
        e->e_filename = conformedSymbol(text);
        // The lookup name is the conformed file name in ASCII lower case, the same form the writer
        // gives a new entry, so read and freshly written entries can be matched alike.
        e->e_lookupname = gensym(lowerAscii(e->e_filename->s_name).c_str());
        if (dump)
            post("  filename: %s\n", e->e_filename->s_name);
        return 0;
    case fourcc("type"):
        if (!value())
            return -1;
        // A stored 'xcfm' is kept in the entry as 'iLaF', so later code meets a single code for
        // both. The debug line still shows the code found in the file.
        e->e_type = v == fourcc("xcfm") ? fourcc("iLaF") : v;
        if (dump)
            post("  filetype: %s\n", codeText(v).c_str());
        return 0;
    case fourcc("sz32"):
        if (!value())
            return -1;
        // Sizes and offsets are taken as signed 32-bit numbers, so a stored 0xFFFFFFFF becomes -1.
        // This is why the writer refuses entries that end past 0x7FFFFFFF.
        e->e_size = static_cast<int32_t>(v);
        if (dump)
            post("  size: %ld\n", static_cast<long>(e->e_size));
        return 0;
    case fourcc("of32"):
        if (!value())
            return -1;
        e->e_offset = static_cast<int32_t>(v);
        if (dump)
            post("  offset: %ld\n", static_cast<long>(e->e_offset));
        return 0;
    case fourcc("vers"):
        if (!value())
            return -1;
        e->e_version = v;
        if (dump && v)
            post("  version: %ld\n", static_cast<long>(v));
        return 0;
    case fourcc("cksm"):
        if (!value())
            return -1;
        e->e_checksum = v;
        if (dump)
            post("  checksum: %ld\n", static_cast<long>(v));
        return 0;
    case fourcc("rsrc"):
        if (!value())
            return -1;
        e->e_rsrctype = v;
        if (dump)
            post("  resource type: %s\n", codeText(v).c_str());
        return 0;
    case fourcc("rsid"):
        if (!value())
            return -1;
        // Only the low 16 bits count, and they are signed: 0xFFFF becomes -1, which undoes the
        // writer's masking of negative ids.
        e->e_rsrcid = static_cast<int16_t>(v & 0xFFFF);
        if (dump)
            post("  resource id: %d\n", static_cast<int>(e->e_rsrcid));
        return 0;
    case fourcc("rnam"):
        if (!string())
            return -1;
        e->e_rsrcname = conformedSymbol(text);
        if (dump)
            post("  resource name: %s\n", text);
        return 0;
    case fourcc("auth"):
        if (!string())
            return -1;
        e->e_author = conformedSymbol(text);
        if (dump)
            post("  author info: %s\n", text);
        return 0;
    case fourcc("crea"):
        if (!value())
            return -1;
        e->e_creator = v;
        if (dump)
            post("  creator type: %s\n", codeText(v).c_str());
        return 0;
    case fourcc("cvrs"):
        if (!value())
            return -1;
        e->e_creatorvers = v;
        if (dump)
            post("  creator version: %d\n", static_cast<int>(v));
        return 0;
    case fourcc("flag"):
        if (!value())
            return -1;
        e->e_flags = v;
        if (dump && v)
            post("  item flags: %lx\n", static_cast<unsigned long>(v));
        return 0;
    case fourcc("comp"):
        if (!value())
            return -1;
        e->e_compression = v;
        if (dump)
            post("  compression data: %lx\n", static_cast<unsigned long>(v));
        return 0;
    case fourcc("dcpt"):
        if (!string())
            return -1;
        e->e_decryptor = gensym(text);
        if (dump)
            post("  decryptor name: %s\n", text);
        return 0;
    case fourcc("mdat"):
        if (!value())
            return -1;
        e->e_moddate = v;
        if (dump)
            dumpDate(v);
        return 0;
    default:
        return 0; // a code of a later writer: skipped
    }
}

/* Reads one 'dire' into a new entry appended to the list; -1 on damage. */
long readEntry(t_xpcoll *x, t_xpcchunk *dire, bool dump)
{
    t_xpcentry *e = xpcentry_new(x);
    if (!e)
        return -1;
    // The list takes the entry before its fields are read, so on damage a half-filled entry needs
    // no freeing here: xpcoll_loaddirectory clears the whole list.
    linklist_append(x->c_entries, e);
    t_xpcchunk *field = nullptr;
    for (;;) {
        const Got got = nextChunk(x, dire, &field);
        if (got == Got::End)
            break;
        if (got == Got::Bad)
            return -1;
        // The result is held until the field is freed, so the failing path does not leak the
        // chunk.
        const long err = readField(e, field, dump);
        xpcoll_freechunk(field);
        if (err)
            return -1;
    }
    if (dump)
        post("-------\n");
    return 0;
}

// Walks the subchunks of a 'dlst' and reads the 'dire' ones; other types are stepped over. An
// empty directory is valid and adds no entries.
long readDirectory(t_xpcoll *x, t_xpcchunk *dlst, bool dump)
{
    // A record needs at least its 8-byte header, so 80 bytes of data can hold 10 records at most.
    const uint32_t maxEntries = dataSize(dlst) / 8;
    uint32_t entries = 0;
    t_xpcchunk *sub = nullptr;
    for (;;) {
        const Got got = nextChunk(x, dlst, &sub);
        if (got == Got::End)
            return 0;
        if (got == Got::Bad)
            return -1;
        if (dump)
            post("--- chunk type %s:\n", codeText(sub->k_type).c_str());
        long err = 0;
        if (sub->k_type == fourcc("dire"))
            err = ++entries > maxEntries ? -1 : readEntry(x, sub, dump);
        xpcoll_freechunk(sub);
        if (err)
            return -1;
    }
}

} // namespace
} // namespace zov::collectives

using namespace zov::collectives;

extern "C" {

// Only a top-level chunk owns its data. A subchunk's pointer lies in the middle of its parent's
// block, so freeing it would corrupt the heap; for those just the chunk structure goes.
void xpcoll_freechunk(t_xpcchunk *chunk)
{
    if (!chunk)
        return;
    if (!chunk->k_parent)
        sysmem_freeptr(chunk->k_data);
    sysmem_freeptr(chunk);
}

// Reads from the parent, or from the file when parent is null. The end and damage both come back
// as -1 with a null chunk, so a caller cannot tell them apart here. On success the caller frees
// the chunk.
long xpcoll_getchunk(t_xpcoll *x, t_xpcchunk *parent, t_xpcchunk **chunk)
{
    if (!x || !chunk)
        return -1;
    return nextChunk(x, parent, chunk) == Got::Chunk ? 0 : -1;
}

// On failure neither the value nor the read position changes.
long xpcoll_getchunk32bit(t_xpcchunk *chunk, uint32_t *value)
{
    if (!chunk || !value || remaining(chunk) < 4)
        return -1;
    *value = readBig32(chunk->k_data + chunk->k_readpos);
    chunk->k_readpos += 4;
    return 0;
}

// The high 32 bits are stored first, matching what xpcoll_writeheader writes.
long xpcoll_getchunk64bit(t_xpcchunk *chunk, uint64_t *value)
{
    if (!chunk || !value || remaining(chunk) < 8)
        return -1;
    const char *at = chunk->k_data + chunk->k_readpos;
    *value = uint64_t(readBig32(at)) << 32 | readBig32(at + 4);
    chunk->k_readpos += 8;
    return 0;
}

// Copies a terminated string out of the chunk, with its terminator. The buffer must have room for
// kMaxNameLength + 1 bytes.
long xpcoll_getchunkstring(t_xpcchunk *chunk, char *buffer)
{
    if (!chunk || !buffer)
        return -1;
    const uint32_t left = remaining(chunk);
    const char *at = chunk->k_data + chunk->k_readpos;
    const void *nul = std::memchr(at, '\0', std::min<uint32_t>(left, kMaxNameLength + 1));
    if (!nul)
        return -1; // no end within the chunk, or longer than a name may be
    const uint32_t length = static_cast<uint32_t>(static_cast<const char *>(nul) - at);
    std::memcpy(buffer, at, length + 1);
    // Strings are padded to a multiple of four. From position 0, "abcd" takes 5 bytes with its
    // terminator and the position moves to (4 + 1 + 3) & ~3 = 8. A last string stored without
    // padding would land past the data, so the position is held at the chunk's end.
    const uint32_t padded = (chunk->k_readpos + length + 1 + 3) & ~3u;
    chunk->k_readpos = std::min(padded, dataSize(chunk));
    return 0;
}

// Without a parent this takes four raw bytes at the current file position, with no chunk header
// around them.
long xpcoll_get32bit(t_xpcoll *x, t_xpcchunk *parent, uint32_t *value)
{
    if (parent)
        return xpcoll_getchunk32bit(parent, value);
    if (!x || !x->c_fh || !value)
        return -1;
    char bytes[4];
    t_ptr_uint count = 4;
    if (sysfile_read(x->c_fh, &count, bytes) || count != 4)
        return -1;
    *value = readBig32(bytes);
    return 0;
}

// Gives the directory's offset from the chunk at the start of the file. The file is left just past
// that chunk, so the caller must seek before reading the directory. Failures are -1 or the file
// call's own error code.
long xpcoll_readheader(t_xpcoll *x, uint64_t *offset)
{
    if (!x || !x->c_fh || !offset)
        return -1;
    uint64_t eof = 0;
    if (t_zov_err err = sysfile_geteof_64(x->c_fh, &eof))
        return err;
    if (eof < kHeaderSize)
        return -1;
    if (t_zov_err err = sysfile_setpos_64(x->c_fh, SYSFILE_FROMSTART, 0))
        return err;
    t_xpcchunk *header = nullptr;
    if (readFileChunk(x, &header) != Got::Chunk)
        return -1;
    const long err = xpcoll_getchunk64bit(header, offset);
    xpcoll_freechunk(header);
    return err;
}

// Fills c_entries from the file's directory. Returns 0, -1, or the error code of a failed file
// call.
long xpcoll_loaddirectory(t_xpcoll *x)
{
    if (!x || !x->c_fh || !x->c_entries)
        return -1;
    forgetEntryIndex(x); // the entries it indexed may be cleared below
    const bool dump = state().debug;
    const char *name = x->c_name ? x->c_name->s_name : "";
    uint64_t offset = 0;
    if (long err = xpcoll_readheader(x, &offset)) {
        if (dump)
            post("xpcoll %lx (%s) error %ld getting header\n", reinterpret_cast<unsigned long>(x), name, err);
        return err;
    }
    if (dump)
        post("xpcoll %lx (%s) reading directory: starts at offset %ld\n", reinterpret_cast<unsigned long>(x), name,
             static_cast<long>(offset));
    uint64_t eof = 0;
    // The offset must leave room for a chunk header: in a 100-byte file, 92 is the last one
    // accepted. The subtraction cannot wrap, since xpcoll_readheader has already refused files
    // under 16 bytes.
    if (sysfile_geteof_64(x->c_fh, &eof) || offset > eof - 8)
        return -1;
    if (t_zov_err err = sysfile_setpos_64(x->c_fh, SYSFILE_FROMSTART, static_cast<int64_t>(offset))) {
        if (dump)
            post("xpcoll %lx (%s) error %ld seeking to %ld\n", reinterpret_cast<unsigned long>(x), name, static_cast<long>(err),
                 static_cast<long>(offset));
        return err;
    }
    t_xpcchunk *dlst = nullptr;
    if (readFileChunk(x, &dlst) != Got::Chunk) {
        if (dump)
            post("xpcoll %lx (%s) error %d getting directory chunk\n", reinterpret_cast<unsigned long>(x), name, -1);
        return -1;
    }
    long err = 0;
    if (dlst->k_type != fourcc("dlst")) {
        if (dump)
            post("the first chunk is %s, not dlst, bailing\n", codeText(dlst->k_type).c_str());
        err = -1;
    } else {
        err = readDirectory(x, dlst, dump);
    }
    // The entries keep nothing that points into this block, as their strings went through gensym
    // and their numbers were copied, so it can go before the list is used.
    xpcoll_freechunk(dlst);
    if (err) {
        linklist_clear(x->c_entries); // damage keeps no half directory
        return err;
    }
    if (dump)
        post("---- end of directory for %lx (%s)\n", reinterpret_cast<unsigned long>(x), name);
    return 0;
}

void xpcoll_setdebug(long on) { state().debug = on != 0; }

} // extern "C"
