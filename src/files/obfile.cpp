/* "obfile": every read asks for count x size bytes and turns only the whole values it got into
   atoms. Counts come from scripts, so a count is cut to the bytes left in the file before
   anything is allocated (64-bit arithmetic): a count of a billion on a small file costs what
   the file holds. A count of 0 or less reads nothing and leaves the return atom empty. Values
   go to and from the file in the machine's little-endian order, reversed for "big". */

#include "files/obfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "files/fileentry.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "kernel/atomarray.h"
#include "kernel/atomtext.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"

namespace {

t_class *g_obfileClass = nullptr;

struct Names {
    t_symbol *empty, *big, *little, *native, *dos, *mac, *unix_, *read, *write, *readwrite;
    t_symbol *chars[256]; // entry b: the one-character text of b (0: the empty symbol)
};
Names g_names;

bool isBig(const t_obfile *x) { return x->byteorder == g_names.big; }

/* The atom's integer; atoms of another type count as 0. */
t_atom_long intOf(const t_atom *a) { return a && (a->a_type == ATOM_LONG || a->a_type == ATOM_FLOAT) ? atom_getlong(a) : 0; }
double floatOf(const t_atom *a) { return a && (a->a_type == ATOM_LONG || a->a_type == ATOM_FLOAT) ? atom_getfloat(a) : 0.0; }
t_symbol *symbolOf(const t_atom *a) { return a && a->a_type == ATOM_SYMBOL && a->a_w.w_sym ? a->a_w.w_sym : g_names.empty; }

t_symbol *oneOf(const t_atom *a, std::initializer_list<t_symbol *> allowed, t_symbol *otherwise)
{
    t_symbol *s = a && a->a_type == ATOM_SYMBOL ? a->a_w.w_sym : nullptr;
    for (t_symbol *ok : allowed) {
        if (s == ok)
            return s;
    }
    return otherwise;
}

t_symbol *accessOf(const t_atom *a) { return oneOf(a, {g_names.write, g_names.readwrite}, g_names.read); }

t_symbol *typeSymbol(uint32_t type)
{
    if (type == 0)
        return g_names.empty;
    const char text[5] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0};
    return gensym(text);
}

void forgetLinesAhead(t_obfile *x);

void closeFile(t_obfile *x)
{
    forgetLinesAhead(x);
    if (x->fh)
        sysfile_close(x->fh);
    x->fh = nullptr;
    x->isopen = 0;
}

uint64_t bytesLeft(t_obfile *x)
{
    uint64_t eof = 0, pos = 0;
    if (sysfile_geteof_64(x->fh, &eof) != 0 || sysfile_getpos_64(x->fh, &pos) != 0 || pos >= eof)
        return 0;
    return eof - pos;
}

/* The number of whole values of `size` bytes a read of `count` may ask for: 0 when nothing is
   open or there is nothing to read. */
uint64_t readableCount(t_obfile *x, long ac, t_atom *av, uint64_t size)
{
    if (!x->isopen || !x->fh || ac < 1 || !av)
        return 0;
    const t_atom_long count = intOf(av);
    if (count <= 0)
        return 0;
    const uint64_t most = bytesLeft(x) / size;
    return uint64_t(count) < most ? uint64_t(count) : most;
}

/* Reads up to `want` bytes; how many came. */
uint64_t readBytes(t_obfile *x, std::vector<unsigned char> &bytes, uint64_t want)
{
    bytes.resize(want);
    t_ptr_uint count = want;
    if (want == 0 || (sysfile_read(x->fh, &count, bytes.data()) != 0 && count == 0))
        return 0;
    return count < want ? count : want;
}

uint64_t writeBytes(t_obfile *x, const void *bytes, uint64_t size)
{
    t_ptr_uint count = size;
    if (size == 0 || (sysfile_write(x->fh, &count, bytes) != 0 && count == 0))
        return 0;
    return count < size ? count : size;
}

void returnArray(t_atom *rv, std::vector<t_atom> &atoms)
{
    if (t_atomarray *array = atomarray_new(long(atoms.size()), atoms.data()))
        atom_setobj(rv, array);
}

void returnCount(t_atom *rv, uint64_t count) { atom_setlong(rv, t_atom_long(count)); }

/* One value in the file's order: bytes are never turned, wider values are for "big". */
template <typename T>
void storeValue(const t_obfile *x, unsigned char *out, T value)
{
    std::memcpy(out, &value, sizeof value);
    if (isBig(x) && sizeof(T) > 1) {
        if constexpr (sizeof(T) == 2)
            std::swap(out[0], out[1]);
        else if constexpr (sizeof(T) == 4)
            byteorder_swap_pointer_32(out);
        else if constexpr (sizeof(T) == 8)
            byteorder_swap_pointer_64(out);
    }
}

template <typename T>
T loadValue(const t_obfile *x, const unsigned char *in)
{
    unsigned char b[sizeof(T)];
    std::memcpy(b, in, sizeof b);
    if (isBig(x) && sizeof(T) > 1) {
        if constexpr (sizeof(T) == 2)
            std::swap(b[0], b[1]);
        else if constexpr (sizeof(T) == 4)
            byteorder_swap_pointer_32(b);
        else if constexpr (sizeof(T) == 8)
            byteorder_swap_pointer_64(b);
    }
    T value;
    std::memcpy(&value, b, sizeof value);
    return value;
}

/* The values are made in the block the returned array keeps (a memory block, as the array's
   record asks), and the file's bytes are read into that block's tail first: a read of a million
   values touches one block, not three. Atom i is written after value i is loaded and ends
   before value i + 1 begins, so the conversion never overtakes the bytes it still needs. */
template <typename T>
t_zov_err readValues(t_obfile *x, long ac, t_atom *av, t_atom *rv)
{
    static_assert(sizeof(T) <= sizeof(t_atom));
    const uint64_t count = readableCount(x, ac, av, sizeof(T));
    if (count == 0)
        return 0;
    t_atomarray *array = atomarray_new(0, nullptr);
    auto *atoms = array ? reinterpret_cast<t_atom *>(sysmem_newptr(t_ptr_uint(count * sizeof(t_atom)))) : nullptr;
    if (!atoms) {
        object_free(array);
        return 0;
    }
    unsigned char *tail = reinterpret_cast<unsigned char *>(atoms) + count * (sizeof(t_atom) - sizeof(T));
    t_ptr_uint got = count * sizeof(T);
    if (sysfile_read(x->fh, &got, tail) != 0 && got == 0)
        got = 0;
    const uint64_t whole = (got < count * sizeof(T) ? got : count * sizeof(T)) / sizeof(T);
    for (uint64_t i = 0; i < whole; ++i) {
        const T value = loadValue<T>(x, tail + i * sizeof(T));
        if constexpr (std::is_floating_point_v<T>)
            atom_setfloat(&atoms[i], double(value));
        else
            atom_setlong(&atoms[i], t_atom_long(value));
    }
    if (whole) {
        array->av = atoms;
        array->ac = t_atom_long(whole);
    } else {
        sysmem_freeptr(atoms);
    }
    atom_setobj(rv, array);
    return 0;
}

template <typename T>
t_zov_err writeValues(t_obfile *x, long ac, t_atom *av, t_atom *rv)
{
    if (!x->isopen || !x->fh)
        return 0;
    const uint64_t n = ac > 0 && av ? uint64_t(ac) : 0;
    std::vector<unsigned char> bytes(n * sizeof(T));
    for (uint64_t i = 0; i < n; ++i) {
        if constexpr (std::is_floating_point_v<T>)
            storeValue<T>(x, bytes.data() + i * sizeof(T), T(floatOf(av + i)));
        else
            storeValue<T>(x, bytes.data() + i * sizeof(T), T(intOf(av + i)));
    }
    returnCount(rv, writeBytes(x, bytes.data(), bytes.size()) / sizeof(T));
    return 0;
}

t_zov_err obfile_writebytes(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    return writeValues<uint8_t>(x, ac, av, rv);
}

t_zov_err obfile_readbytes(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    return readValues<uint8_t>(x, ac, av, rv);
}

t_zov_err obfile_writechars(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    if (!x->isopen || !x->fh)
        return 0;
    std::vector<unsigned char> bytes;
    for (long i = 0; av && i < ac; ++i)
        bytes.push_back(static_cast<unsigned char>(symbolOf(av + i)->s_name[0]));
    returnCount(rv, writeBytes(x, bytes.data(), bytes.size()));
    return 0;
}

t_zov_err obfile_readchars(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    const uint64_t count = readableCount(x, ac, av, 1);
    if (count == 0)
        return 0;
    std::vector<unsigned char> bytes;
    const uint64_t got = readBytes(x, bytes, count);
    std::vector<t_atom> atoms(got);
    for (uint64_t i = 0; i < got; ++i)
        atom_setsym(&atoms[i], g_names.chars[bytes[i]]);
    returnArray(rv, atoms);
    return 0;
}

t_zov_err obfile_writestring(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    if (!x->isopen || !x->fh)
        return 0;
    const char *text = ac > 0 ? symbolOf(av)->s_name : "";
    returnCount(rv, writeBytes(x, text, std::strlen(text)));
    return 0;
}

/* The symbol of the bytes up to the first NUL (the position has moved past all of them). */
t_symbol *symbolOfBytes(const unsigned char *bytes, uint64_t size)
{
    std::string text(reinterpret_cast<const char *>(bytes), size);
    return gensym(text.c_str());
}

t_zov_err obfile_readstring(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    const uint64_t count = readableCount(x, ac, av, 1);
    if (count == 0)
        return 0;
    std::vector<unsigned char> bytes;
    const uint64_t got = readBytes(x, bytes, count);
    if (got)
        atom_setsym(rv, symbolOfBytes(bytes.data(), got));
    return 0;
}

t_zov_err obfile_writeline(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    if (!x->isopen || !x->fh)
        return 0;
    const char *text = ac > 0 ? symbolOf(av)->s_name : "";
    const char *lineBreak = "\n";
    if (x->linebreak == g_names.dos)
        lineBreak = "\r\n";
    else if (x->linebreak == g_names.mac)
        lineBreak = "\r";
    std::string line = std::string(text) + lineBreak;
    const uint64_t written = writeBytes(x, line.data(), line.size());
    const uint64_t textSize = std::strlen(text);
    returnCount(rv, written < textSize ? written : textSize);
    return 0;
}

/* Where the line starting at bytes[0] of `size` bytes ends, for a maximum of `count` bytes:
   its length and the bytes it takes with its break. A "\r" at the last byte of the bytes held
   is known only with the byte after it: `more` says whether that byte may still come, and then
   the line is not whole (false). A line with no break that fills neither the maximum nor the
   bytes up to the end of the file is not whole either. */
bool wholeLine(const unsigned char *bytes, uint64_t size, uint64_t count, bool more, uint64_t *length, uint64_t *taken)
{
    const uint64_t window = size < count ? size : count;
    const void *feed = std::memchr(bytes, '\n', window);
    const uint64_t feedAt = feed ? uint64_t(static_cast<const unsigned char *>(feed) - bytes) : window;
    const void *ret = std::memchr(bytes, '\r', feedAt);
    const uint64_t end = ret ? uint64_t(static_cast<const unsigned char *>(ret) - bytes) : feedAt;
    if (end == window) {
        if (window < count && more)
            return false;
        *length = *taken = window;
        return true;
    }
    *length = end;
    *taken = end + 1;
    if (bytes[end] == '\r') {
        if (end + 1 < size)
            *taken += bytes[end + 1] == '\n';
        else if (more)
            return false;
    }
    return true;
}

/* The symbol of a line's bytes up to the first NUL, with room for one byte after them. */
t_symbol *symbolOfLine(unsigned char *bytes, uint64_t length)
{
    const unsigned char kept = bytes[length];
    bytes[length] = 0;
    t_symbol *s = gensym(reinterpret_cast<const char *>(bytes));
    bytes[length] = kept;
    return s;
}

/* Lines read ahead on a descriptor opened for reading only. The handle is shared with external
   code, so after every line its position must stand after the break: each line still moves it,
   but by one seek relative to where the last line left it (kept in `at`), whose answer tells
   whether anyone moved it meanwhile. A position found moved is put back, the bytes held are
   dropped and the read starts again from that position. The bytes ahead are read again when a
   line reaches past them, so what was appended to the file meanwhile is read; bytes changed in
   place by another writer within the bytes held are not seen until then. */
constexpr uint64_t kAhead = 64 * 1024;

struct LinesAhead {
    std::unique_ptr<unsigned char[]> bytes{new unsigned char[kAhead + 1]};
    uint64_t start = 0;  // the file offset of bytes[0]
    uint64_t size = 0;   // bytes held
    uint64_t at = 0;     // where the descriptor was left
    bool ended = false;  // the last read stopped at the end of the file
    bool held = false;
};

LinesAhead *linesAhead(t_obfile *x) { return static_cast<LinesAhead *>(x->ahead); }

void forgetLinesAhead(t_obfile *x)
{
    delete linesAhead(x);
    x->ahead = nullptr;
}

/* Reads ahead from where the descriptor stands; false when it cannot (then nothing is held). */
bool readAhead(LinesAhead *a, int fd)
{
    a->held = false;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0)
        return false;
    uint64_t got = 0;
    while (got < kAhead) {
        const ssize_t n = ::read(fd, a->bytes.get() + got, kAhead - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // A failed read: the position goes back and the caller reads the line itself.
            ::lseek(fd, at, SEEK_SET);
            return false;
        }
        if (n == 0)
            break;
        got += uint64_t(n);
    }
    a->start = uint64_t(at);
    a->size = got;
    a->at = uint64_t(at) + got;
    a->ended = got < kAhead;
    a->held = true;
    return true;
}

/* The next line from the bytes read ahead, the descriptor left after it; false when the way
   ahead is not open (no descriptor of its own for reading only, or a read failed), and the
   caller reads the line itself from where the descriptor stands. `line` is null at the end of
   the file. A line that reaches the end of the bytes held is read again, fresh. */
bool readLineAhead(t_obfile *x, uint64_t count, t_symbol **line)
{
    if (x->fh->fh_memory || (x->fh->fh_flags & FILEHANDLE_WINDOW) || count > kAhead)
        return false;
    const int fd = int(x->fh->fh_fork);
    LinesAhead *a = linesAhead(x);
    if (!a) {
        if ((::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY)
            return false;
        a = new LinesAhead;
        x->ahead = a;
    }
    // The line starts where the last one left the descriptor, or where a fresh read began.
    uint64_t from = a->at;
    bool fresh = false;
    for (int tries = 0; tries < 4; ++tries) {
        uint64_t length = 0, taken = 0;
        const bool inside = a->held && from >= a->start && from < a->start + a->size;
        const uint64_t offset = inside ? from - a->start : 0;
        if (!inside || !wholeLine(a->bytes.get() + offset, a->size - offset, count, !(fresh && a->ended), &length, &taken)) {
            if (!readAhead(a, fd))
                return false;
            from = a->start;
            fresh = true;
            if (a->size == 0) { // the end of the file, where the descriptor stands
                *line = nullptr;
                return true;
            }
            continue;
        }
        const uint64_t target = from + taken;
        const off_t step = off_t(target) - off_t(a->at);
        const off_t moved = ::lseek(fd, step, SEEK_CUR);
        if (moved < 0 || uint64_t(moved) != target) {
            // Moved by someone else: back where they left it, and read from there.
            if (moved >= 0)
                ::lseek(fd, moved - step, SEEK_SET);
            a->held = false;
            continue;
        }
        a->at = target;
        *line = symbolOfLine(a->bytes.get() + offset, length);
        return true;
    }
    if (a->held) // the last read ahead went unused: the descriptor goes back to its start
        ::lseek(fd, off_t(from), SEEK_SET);
    a->held = false;
    return false;
}

/* Lines are read a maximum at a time and the position put back after the break: the handle
   is unbuffered and shared with external code. On a descriptor opened for reading only, the
   bytes are read ahead (LinesAhead). Elsewhere, for the usual maxima the read itself finds the
   end of the file (no size asked first) into a buffer on the stack; a larger maximum is first
   cut to the bytes left, as every read is. On a plain descriptor the position goes back by the
   bytes read past the break, so a line is two calls (the read and one seek) rather than asking
   for the position first; memory files and windows keep their own position and are put back
   from where the line started. */
constexpr t_atom_long kStackLine = 4096;

t_zov_err obfile_readline(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    const t_atom_long maximum = ac > 0 ? intOf(av) : 512;
    if (!x->isopen || !x->fh || maximum <= 0)
        return 0;
    if (maximum <= kStackLine) {
        t_symbol *line = nullptr;
        if (readLineAhead(x, uint64_t(maximum), &line)) {
            if (line)
                atom_setsym(rv, line);
            return 0;
        }
    }
    unsigned char stackBytes[kStackLine + 1];
    std::vector<unsigned char> heapBytes;
    unsigned char *bytes = stackBytes;
    uint64_t count = uint64_t(maximum);
    if (maximum > kStackLine) {
        t_atom most;
        atom_setlong(&most, maximum);
        count = readableCount(x, 1, &most, 1);
        heapBytes.resize(count + 1);
        bytes = heapBytes.data();
    }
    const bool descriptor = !x->fh->fh_memory && !(x->fh->fh_flags & FILEHANDLE_WINDOW);
    uint64_t start = 0;
    if (count == 0 || (!descriptor && sysfile_getpos_64(x->fh, &start) != 0))
        return 0;
    t_ptr_uint got = count;
    if (sysfile_read(x->fh, &got, bytes) != 0 && got == 0)
        return 0;
    got = got < count ? got : count;
    if (got == 0)
        return 0;
    uint64_t length = 0, next = 0;
    uint64_t consumed = got;
    wholeLine(bytes, got, count, false, &length, &next);
    if (length + 1 == got && bytes[length] == '\r') {
        // A "\r" at the last byte read: the byte after it says whether it is "\r\n".
        unsigned char following = 0;
        t_ptr_uint one = 1;
        if (sysfile_read(x->fh, &one, &following) == 0 && one == 1) {
            ++consumed;
            next += following == '\n';
        }
    }
    if (next != consumed) {
        if (descriptor)
            sysfile_setpos_64(x->fh, SYSFILE_FROMMARK, -int64_t(consumed - next));
        else
            sysfile_setpos_64(x->fh, SYSFILE_FROMSTART, int64_t(start + next));
    }
    atom_setsym(rv, symbolOfLine(bytes, length));
    return 0;
}

t_zov_err obfile_writeint16(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) { return writeValues<int16_t>(x, ac, av, rv); }
t_zov_err obfile_writeint32(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) { return writeValues<int32_t>(x, ac, av, rv); }
t_zov_err obfile_readint16(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) { return readValues<int16_t>(x, ac, av, rv); }
t_zov_err obfile_readint32(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) { return readValues<int32_t>(x, ac, av, rv); }
t_zov_err obfile_writefloat32(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) { return writeValues<float>(x, ac, av, rv); }
t_zov_err obfile_writefloat64(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) { return writeValues<double>(x, ac, av, rv); }
t_zov_err obfile_readfloat32(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) { return readValues<float>(x, ac, av, rv); }
t_zov_err obfile_readfloat64(t_obfile *x, t_symbol *, long ac, t_atom *av, t_atom *rv) { return readValues<double>(x, ac, av, rv); }

void obfile_close(t_obfile *x) { closeFile(x); }

void obfile_free(t_obfile *x) { closeFile(x); }

/* Attributes whose values are the open file's or checked on the way in. */
t_zov_err getLong(t_atom_long value, long *ac, t_atom **av)
{
    if (atom_alloc(ac, av, nullptr) != 0)
        return -1;
    atom_setlong(*av, value);
    return 0;
}

t_zov_err obfile_getposition(t_obfile *x, void *, long *ac, t_atom **av)
{
    uint64_t pos = 0;
    if (x->isopen && x->fh)
        sysfile_getpos_64(x->fh, &pos);
    return getLong(t_atom_long(pos), ac, av);
}

t_zov_err obfile_setposition(t_obfile *x, void *, long ac, t_atom *av)
{
    if (x->isopen && x->fh && ac > 0 && av)
        sysfile_setpos_64(x->fh, SYSFILE_FROMSTART, intOf(av));
    return 0;
}

t_zov_err obfile_geteof(t_obfile *x, void *, long *ac, t_atom **av)
{
    uint64_t eof = 0;
    if (x->isopen && x->fh)
        sysfile_geteof_64(x->fh, &eof);
    return getLong(t_atom_long(eof), ac, av);
}

t_zov_err obfile_seteof(t_obfile *x, void *, long ac, t_atom *av)
{
    if (x->isopen && x->fh && ac > 0 && av && intOf(av) >= 0)
        sysfile_seteof_64(x->fh, uint64_t(intOf(av)));
    return 0;
}

t_zov_err obfile_getfoldername(t_obfile *x, void *, long *ac, t_atom **av)
{
    char name[MAX_PATH_CHARS] = "";
    path_topotentialname(x->path, "", name, 0);
    if (atom_alloc(ac, av, nullptr) != 0)
        return -1;
    atom_setsym(*av, gensym(name));
    return 0;
}

t_zov_err obfile_setaccess(t_obfile *x, void *, long ac, t_atom *av)
{
    x->access = accessOf(ac > 0 ? av : nullptr);
    return 0;
}

t_zov_err obfile_setbyteorder(t_obfile *x, void *, long ac, t_atom *av)
{
    x->byteorder = oneOf(ac > 0 ? av : nullptr, {g_names.big, g_names.little}, g_names.native);
    return 0;
}

t_zov_err obfile_setlinebreak(t_obfile *x, void *, long ac, t_atom *av)
{
    x->linebreak = oneOf(ac > 0 ? av : nullptr, {g_names.dos, g_names.mac, g_names.unix_}, g_names.native);
    return 0;
}

t_zov_err refuseValue(t_obfile *, void *, long, t_atom *) { return 0; }

void *obfile_new(t_symbol *, long ac, t_atom *av)
{
    auto *x = static_cast<t_obfile *>(object_alloc(g_obfileClass));
    if (!x)
        return nullptr;
    x->filename = ac > 0 ? symbolOf(av) : g_names.empty;
    x->path = 0;
    x->access = accessOf(ac > 1 ? av + 1 : nullptr);
    x->byteorder = g_names.native;
    x->linebreak = g_names.native;
    x->filetype = g_names.empty;
    x->typecount = 0;
    for (long i = 2; i < ac && x->typecount < OBFILE_MAX_TYPES; ++i)
        x->typelist[x->typecount++] = symbolOf(av + i);
    if (x->typecount > 0)
        x->filetype = x->typelist[0];
    x->isopen = 0;
    x->fh = nullptr;
    x->ahead = nullptr;
    obfile_open(x);
    return x;
}

/* A FIFO, a device or a folder is no file to read values from: opening a FIFO would block. */
bool isRegularFile(short path, const char *name)
{
    auto real = zov::files::existingEntryPath(path, name);
    struct stat st;
    return real && ::stat(real->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

short openExisting(t_obfile *x, const char *name, short path)
{
    if (!isRegularFile(path, name))
        return -1;
    short permission = PATH_READ_PERM;
    if (x->access == g_names.write)
        permission = PATH_WRITE_PERM;
    else if (x->access == g_names.readwrite)
        permission = PATH_RW_PERM;
    return path_opensysfile(name, path, &x->fh, permission);
}

/* Creates the file the name says, in the folder before its last separator when there is one
   after the first character; `created` gets the name used and `path` its folder. */
short createNamed(t_obfile *x, const char *name, std::string &created, short &path)
{
    const std::string whole(name);
    const std::size_t sep = whole.find_last_of("/:\\");
    path = 0;
    created = whole;
    if (sep != std::string::npos && sep > 0) {
        char rest[MAX_PATH_CHARS] = "";
        const short err = path_frompathname(whole.substr(0, sep + 1).c_str(), &path, rest);
        if (err)
            return err;
        created = whole.substr(sep + 1);
    }
    return path_createsysfile(created.c_str(), path, sym2type(x->filetype), &x->fh);
}

} // namespace

extern "C" {

uint32_t sym2type(t_symbol *s)
{
    if (!s || !s->s_name[0])
        return 0x54455854; // 'TEXT'
    uint32_t type = 0;
    bool ended = false;
    for (int i = 0; i < 4; ++i) {
        ended = ended || !s->s_name[i];
        type = (type << 8) | (ended ? uint32_t(' ') : uint32_t(static_cast<unsigned char>(s->s_name[i])));
    }
    return type;
}

void obfile_typelistconvert(t_obfile *x, uint32_t *types)
{
    if (!x || !types)
        return;
    for (long i = 0; i < x->typecount && i < OBFILE_MAX_TYPES; ++i)
        types[i] = sym2type(x->typelist[i]);
}

void byteorder_swap_pointer_32(unsigned char *b)
{
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
}

void byteorder_swap_pointer_64(unsigned char *b)
{
    for (int i = 0; i < 4; ++i)
        std::swap(b[i], b[7 - i]);
}

t_zov_err obfile_open(t_obfile *x)
{
    if (!x)
        return -1;
    closeFile(x);
    if (!x->filename || !x->filename->s_name[0])
        return 0;
    char name[MAX_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s", x->filename->s_name);
    short path = x->path;
    uint32_t type = 0;
    short found = 0;
    if (path == 0) {
        uint32_t types[OBFILE_MAX_TYPES];
        obfile_typelistconvert(x, types);
        found = locatefile_extended(name, &path, &type, types, short(x->typecount));
    } else {
        t_fileinfo info{};
        if (path_fileinfo(name, path, &info) == 0)
            type = info.type;
    }
    std::string used = name;
    short err = 0;
    if (found == 0) {
        err = openExisting(x, name, path);
    } else if (x->access == g_names.read) {
        return found;
    } else {
        err = createNamed(x, name, used, path);
        t_fileinfo info{};
        if (err == 0 && path_fileinfo(used.c_str(), path, &info) == 0)
            type = info.type;
    }
    if (err) {
        x->fh = nullptr;
        return err;
    }
    x->isopen = 1;
    x->filetype = typeSymbol(type);
    x->filename = gensym(used.c_str());
    x->path = path;
    return 0;
}

void obfile_init(void)
{
    if (g_obfileClass)
        return;
    g_names.empty = gensym("");
    g_names.big = gensym("big");
    g_names.little = gensym("little");
    g_names.native = gensym("native");
    g_names.dos = gensym("dos");
    g_names.mac = gensym("mac");
    g_names.unix_ = gensym("unix");
    g_names.read = gensym("read");
    g_names.write = gensym("write");
    g_names.readwrite = gensym("readwrite");
    g_names.chars[0] = g_names.empty;
    for (int b = 1; b < 256; ++b) {
        const char text[2] = {char(b), 0};
        g_names.chars[b] = gensym(text);
    }
    t_class *c = class_new("obfile", zov::asMethod(&obfile_new), zov::asMethod(&obfile_free), sizeof(t_obfile),
                           nullptr, ATOM_VARLIST, 0);
    if (!c)
        return;
    class_obexoffset_set(c, offsetof(t_obfile, obex));
    class_addmethod(c, zov::asMethod(&obfile_open), "open", 0);
    class_addmethod(c, zov::asMethod(&obfile_close), "close", 0);
    const struct {
        const char *name;
        t_zov_err (*fn)(t_obfile *, t_symbol *, long, t_atom *, t_atom *);
    } messages[] = {{"writebytes", obfile_writebytes},     {"readbytes", obfile_readbytes},
                    {"writechars", obfile_writechars},     {"readchars", obfile_readchars},
                    {"writestring", obfile_writestring},   {"readstring", obfile_readstring},
                    {"writeint16", obfile_writeint16},     {"writeint32", obfile_writeint32},
                    {"readint16", obfile_readint16},       {"readint32", obfile_readint32},
                    {"writefloat32", obfile_writefloat32}, {"writefloat64", obfile_writefloat64},
                    {"readfloat32", obfile_readfloat32},   {"readfloat64", obfile_readfloat64},
                    {"writeline", obfile_writeline},       {"readline", obfile_readline}};
    for (const auto &m : messages)
        class_addmethod(c, zov::asMethod(m.fn), m.name, ATOM_VARLIST_RESULT, 0);

    t_symbol *symbolType = gensym("symbol");
    t_symbol *longType = gensym("long");
    const long readOnly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;
    class_addattr(c, attr_offset_new("filename", symbolType, 0, nullptr, nullptr, offsetof(t_obfile, filename)));
    class_addattr(c, attr_offset_new("foldername", symbolType, readOnly, zov::asMethod(&obfile_getfoldername),
                                     zov::asMethod(&refuseValue), 0));
    class_addattr(c, attr_offset_new("position", longType, 0, zov::asMethod(&obfile_getposition),
                                     zov::asMethod(&obfile_setposition), 0));
    class_addattr(c, attr_offset_new("eof", longType, 0, zov::asMethod(&obfile_geteof),
                                     zov::asMethod(&obfile_seteof), 0));
    class_addattr(c, attr_offset_new("isopen", longType, readOnly, nullptr, zov::asMethod(&refuseValue),
                                     offsetof(t_obfile, isopen)));
    class_addattr(c, attr_offset_new("access", symbolType, 0, nullptr, zov::asMethod(&obfile_setaccess),
                                     offsetof(t_obfile, access)));
    class_addattr(c, attr_offset_new("byteorder", symbolType, 0, nullptr, zov::asMethod(&obfile_setbyteorder),
                                     offsetof(t_obfile, byteorder)));
    class_addattr(c, attr_offset_new("linebreak", symbolType, 0, nullptr, zov::asMethod(&obfile_setlinebreak),
                                     offsetof(t_obfile, linebreak)));
    class_addattr(c, attr_offset_new("filetype", symbolType, 0, nullptr, nullptr, offsetof(t_obfile, filetype)));
    class_addattr(c, attr_offset_array_new("typelist", symbolType, OBFILE_MAX_TYPES, 0, nullptr, nullptr,
                                           offsetof(t_obfile, typecount), offsetof(t_obfile, typelist)));
    class_register(gensym("nobox"), c);
    g_obfileClass = c;
}

} // extern "C"
