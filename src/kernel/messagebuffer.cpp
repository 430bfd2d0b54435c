/* Message buffers: the class, the storage primitive, filling from atoms, walking and editing.
   Text conversion is in messagebuffertext.cpp, evaluation in messagebuffereval.cpp.

   Storage of 4 MB and more is advised to huge pages (madvise(MADV_HUGEPAGE), asked again each
   time it doubles): a 20 MB file read fills about 50 MB, and on a virtual machine first touches
   of small pages cost more than decoding. Advice only; where the system gives no huge pages
   nothing changes. */
#include "kernel/messagebuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/messagebufferstorage.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"

using namespace zov::binbuf_detail;

namespace {

constexpr long kEmptyStorage = 8;
constexpr long kInsertBatch = 128;   /* integers binbuf_inshandle converts at a time */
constexpr long kFormatAtomLimit = 32; /* atoms one binbuf_vinsert may build */

std::atomic<bool> growthFailed{false};

t_class *binbufClass()
{
    static t_class *made = [] {
        t_class *c = class_new("binbuf", nullptr, zov::asMethod(&binbuf_free), sizeof(t_binbuf), nullptr, 0, 0);
        if (!c)
            return c;
        c->c_tiny = 1;
        class_addmethod(c, zov::asMethod(&binbuf_set), "set", ATOM_VARLIST, 0);
        class_addmethod(c, zov::asMethod(&binbuf_append), "append", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    return made;
}

/* Lays out the storage of an empty buffer. False when the handle cannot be sized. */
bool makeEmpty(t_binbuf *x)
{
    if (!x->b_storage)
        x->b_storage = sysmem_newhandle(kEmptyStorage);
    else if (sysmem_resizehandle(x->b_storage, kEmptyStorage) != 0)
        return false;
    if (!x->b_storage)
        return false;
    (*x->b_storage)[0] = 0;
    x->b_valoffset = kEmptyStorage;
    x->b_count = 0;
    x->b_size = kEmptyStorage;
    return true;
}

/* The smallest multiple of 8 greater than n: room for n type codes and the terminator. */
t_atom_long typeRoomFor(t_atom_long n)
{
    return (n / 8 + 1) * 8;
}

/* Storage this large is backed by huge pages where the system allows them on request. A
   buffer read from a file fills tens of megabytes at once, and on a virtual machine the
   first touch of each small page costs more than the decoding that fills it. */
constexpr t_atom_long kLargeStorage = t_atom_long(4) << 20;

bool sizeClassGrew(t_atom_long before, t_atom_long after)
{
    if (after < kLargeStorage)
        return false;
    if (before < kLargeStorage)
        return true;
    return std::bit_width(static_cast<uint64_t>(after)) > std::bit_width(static_cast<uint64_t>(before));
}

/* Asked again each time the storage doubles, since a grown block may have moved (advising
   on every move costs a system call per growth of a buffer filled message by message). */
void adviseLargeStorage(t_binbuf *x, t_atom_long before, t_atom_long after)
{
    if (!sizeClassGrew(before, after))
        return;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    auto from = (reinterpret_cast<uintptr_t>(*x->b_storage) + page - 1) & ~(page - 1);
    auto to = (reinterpret_cast<uintptr_t>(*x->b_storage) + static_cast<uintptr_t>(after)) & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE); // advice only: a refusal costs nothing
}

bool resizeStorage(t_binbuf *x, t_atom_long newSize, long check)
{
    auto before = static_cast<t_atom_long>(sysmem_handlesize(x->b_storage));
    if (check && before > newSize)
        return true;
    if (sysmem_resizehandle(x->b_storage, static_cast<t_ptr_uint>(newSize)) != 0)
        return false;
    adviseLargeStorage(x, before, newSize);
    return true;
}

/* "#" and one digit is that dollar argument; "#", a digit and text not starting with a digit
   is the dollar symbol of the text after the "#". */
void convertPoundArgument(t_atom *a)
{
    const char *text = a->a_w.w_sym->s_name;
    if (text[0] != '#' || !std::isdigit(static_cast<unsigned char>(text[1])))
        return;
    if (text[2] == 0) {
        a->a_type = ATOM_DOLLAR;
        a->a_w.w_long = text[1] - '0';
    } else if (!std::isdigit(static_cast<unsigned char>(text[2]))) {
        a->a_type = ATOM_DOLLARSYM;
        a->a_w.w_sym = gensym(text + 1);
    }
}

bool isArgumentDigit(char c)
{
    return c >= '1' && c <= '9';
}

/* The "$" test of "set" and "append": "$" and a digit 1-9 is that dollar argument; followed
   by text whose first character is not a digit 1-9 it is the dollar symbol of the text
   after the "$". Answers true when the atom became a dollar argument. */
bool convertDollar(t_atom *a)
{
    const char *text = a->a_w.w_sym->s_name;
    if (!isArgumentDigit(text[1]))
        return false;
    if (text[2] == 0) {
        a->a_type = ATOM_DOLLAR;
        a->a_w.w_long = text[1] - '0';
        return true;
    }
    if (!isArgumentDigit(text[2])) {
        a->a_type = ATOM_DOLLARSYM;
        a->a_w.w_sym = gensym(text + 1);
    }
    return false;
}

/* The value offset of the atom at typeIndex, counted from the start of the value area. */
long valueOffsetOf(const t_binbuf *x, long typeIndex)
{
    const unsigned char *t = types(x);
    long offset = 0;
    for (long i = 0; i < typeIndex; i++)
        if (carriesValue(t[i]))
            offset += kValueBytes;
    return offset;
}

/* True when [fromType, toType) and [fromValue, toValue) describe the same atoms of x. */
bool rangesMatch(const t_binbuf *x, long fromType, long toType, long fromValue, long toValue)
{
    if (fromType < 0 || fromType > toType || toType > x->b_count)
        return false;
    if (fromValue < 0 || fromValue > toValue || toValue > valueAreaSize(x))
        return false;
    if (valueOffsetOf(x, fromType) != fromValue)
        return false;
    long bytes = 0;
    const unsigned char *t = types(x);
    for (long i = fromType; i < toType; i++)
        if (carriesValue(t[i]))
            bytes += kValueBytes;
    return bytes == toValue - fromValue;
}

bool isSymbolAtom(const t_atom &a, const char *text)
{
    return a.a_type == ATOM_SYMBOL && a.a_w.w_sym && a.a_w.w_sym == gensym(text);
}

} // namespace

namespace zov {

void convertSetAtoms(long argc, t_atom *argv)
{
    for (long i = 0; i < argc; i++) {
        t_atom *a = &argv[i];
        if (a->a_type != ATOM_SYMBOL || !a->a_w.w_sym)
            continue;
        switch (a->a_w.w_sym->s_name[0]) {
        case '$':
            if (!convertDollar(a))
                unslash(&a->a_w.w_sym);
            break;
        case ',':
            a->a_type = ATOM_COMMA;
            a->a_w.w_long = 0;
            break;
        case ';':
            a->a_type = ATOM_SEMICOLON;
            a->a_w.w_long = 0;
            break;
        default:
            unslash(&a->a_w.w_sym);
            break;
        }
    }
}

bool binbuf_reserve(t_binbuf *x, t_atom_long atoms, t_atom_long valueBytes)
{
    if (!x || x->b_count != 0 || atoms < 0 || valueBytes < 0)
        return false;
    t_atom_long room = typeRoomFor(atoms);
    if (room < kEmptyStorage || !resizeStorage(x, room + valueBytes, 0))
        return false;
    (*x->b_storage)[0] = 0;
    x->b_valoffset = room;
    x->b_size = room;
    return true;
}

bool binbuf_growth_failed()
{
    return growthFailed.load();
}

namespace binbuf_detail {

void setGrowthFailed(bool failed)
{
    growthFailed.store(failed);
}

t_binbuf *checked(void *x, const char *caller)
{
    auto *b = static_cast<t_binbuf *>(x);
    if (!b || b->b_magic != OBJECT_VALIDITY || !b->b_storage) {
        bug("%s: not a message buffer", caller);
        return nullptr;
    }
    return b;
}

} // namespace binbuf_detail
} // namespace zov

extern "C" {

t_binbuf *binbuf_new(void)
{
    t_class *c = binbufClass();
    if (!c)
        return nullptr;
    auto *x = static_cast<t_binbuf *>(object_alloc(c));
    if (!x)
        return nullptr;
    x->b_storage = nullptr;
    if (!makeEmpty(x)) {
        freeobject(reinterpret_cast<t_object *>(x));
        return nullptr;
    }
    return x;
}

void binbuf_free(t_binbuf *x)
{
    if (!x || !x->b_storage)
        return;
    sysmem_freehandle(x->b_storage);
    x->b_storage = nullptr;
}

long binbuf_insq(t_binbuf *x, long n, t_atom *atoms, long grow, long check)
{
    x = checked(x, "binbuf_insq");
    if (!x || n < 0 || (n > 0 && !atoms))
        return -1;
    t_atom_long valueBytes = 0;
    for (long i = 0; i < n; i++)
        if (carriesValue(static_cast<unsigned char>(atoms[i].a_type)))
            valueBytes += kValueBytes;

    t_atom_long newValOffset = x->b_valoffset;
    t_atom_long room = typeRoomFor(x->b_count + n);
    if (room > x->b_valoffset) {
        newValOffset = room;
        if (grow)
            newValOffset += (room / 32) * 8;
    }
    t_atom_long move = newValOffset - x->b_valoffset;
    t_atom_long newSize = x->b_size + valueBytes + move;
    if (!resizeStorage(x, newSize, check)) {
        warn("couldn't grow binbuf to %ld", static_cast<long>(newSize));
        setGrowthFailed(true);
        return -1;
    }

    char *base = *x->b_storage;
    if (move)
        std::memmove(base + newValOffset, base + x->b_valoffset, static_cast<size_t>(valueAreaSize(x)));
    char *valueEnd = base + newValOffset + valueAreaSize(x);
    for (long i = 0; i < n; i++) {
        auto type = static_cast<unsigned char>(atoms[i].a_type);
        base[x->b_count + i] = static_cast<char>(type);
        if (carriesValue(type)) {
            std::memcpy(valueEnd, &atoms[i].a_w, kValueBytes);
            valueEnd += kValueBytes;
        }
    }
    x->b_count += n;
    x->b_valoffset = newValOffset;
    x->b_size = newSize;
    base[x->b_count] = 0;
    return 0;
}

void binbuf_insert(void *x, t_symbol *, long argc, t_atom *argv)
{
    t_binbuf *b = checked(x, "binbuf_insert");
    if (!b || argc < 1 || !argv)
        return;
    if (argc > kMessageAtomLimit) {
        warn("message too long");
        argc = kMessageAtomLimit;
    }
    for (long i = 0; i < argc; i++)
        if (argv[i].a_type == ATOM_SYMBOL && argv[i].a_w.w_sym)
            convertPoundArgument(&argv[i]);
    if (binbuf_insq(b, argc, argv, 1, 0) != 0)
        return;
    t_atom semicolon{};
    semicolon.a_type = ATOM_SEMICOLON;
    binbuf_insq(b, 1, &semicolon, 1, 0);
}

void binbuf_vinsert(void *x, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    binbuf_valistinsert(x, fmt, args);
    va_end(args);
}

void binbuf_valistinsert(void *x, const char *fmt, va_list args)
{
    if (!fmt)
        return;
    t_atom atoms[kFormatAtomLimit];
    long n = 0;
    for (const char *f = fmt; *f && n < kFormatAtomLimit; f++) {
        t_atom &a = atoms[n];
        switch (*f) {
        case 'f':
            a.a_type = ATOM_FLOAT;
            a.a_w.w_float = static_cast<float>(va_arg(args, double));
            break;
        case 'l':
            a.a_type = ATOM_LONG;
            a.a_w.w_long = static_cast<int32_t>(va_arg(args, int));
            break;
        case 's':
            a.a_type = ATOM_SYMBOL;
            a.a_w.w_sym = va_arg(args, t_symbol *);
            break;
        case 'o':
            a.a_type = ATOM_OBJECT;
            a.a_w.w_obj = va_arg(args, t_object *);
            break;
        default:
            continue;
        }
        n++;
    }
    binbuf_insert(x, nullptr, n, atoms);
}

void binbuf_set(void *x, t_symbol *, long argc, t_atom *argv)
{
    t_binbuf *b = checked(x, "binbuf_set");
    if (!b)
        return;
    if (argc < 0 || !argv)
        argc = 0;
    zov::convertSetAtoms(argc, argv);
    makeEmpty(b);
    binbuf_insq(b, argc, argv, 0, 0);
}

void binbuf_append(void *x, t_symbol *, long argc, t_atom *argv)
{
    t_binbuf *b = checked(x, "binbuf_append");
    if (!b || argc < 1 || !argv)
        return;
    zov::convertSetAtoms(argc, argv);
    binbuf_insq(b, argc, argv, 1, 0);
}

void binbuf_inshandle(void *x, t_handle h, long count)
{
    t_binbuf *b = checked(x, "binbuf_inshandle");
    if (!b || !h || count < 1)
        return;
    /* Never read past the handle, whatever count says. */
    long available = static_cast<long>(sysmem_handlesize(h) / sizeof(t_atom_long));
    if (count > available)
        count = available;
    t_atom batch[kInsertBatch];
    for (long done = 0; done < count;) {
        long n = count - done < kInsertBatch ? count - done : kInsertBatch;
        for (long i = 0; i < n; i++) {
            batch[i].a_type = ATOM_LONG;
            std::memcpy(&batch[i].a_w.w_long, *h + (done + i) * sizeof(t_atom_long), sizeof(t_atom_long));
        }
        if (binbuf_insq(b, n, batch, 0, 0) != 0)
            return;
        done += n;
    }
}

void binbuf_clear(void *x)
{
    t_binbuf *b = checked(x, "binbuf_clear");
    if (b)
        makeEmpty(b);
}

t_atom_long binbuf_countatoms(void *x)
{
    t_binbuf *b = checked(x, "binbuf_countatoms");
    return b ? b->b_count : 0;
}

long binbuf_getatom(void *x, long *typeIndex, long *valueOffset, t_atom *out)
{
    t_binbuf *b = checked(x, "binbuf_getatom");
    if (out) {
        out->a_type = ATOM_NONE;
        out->a_w.w_long = 0;
    }
    if (!b || !typeIndex || !valueOffset || !out)
        return 1;
    long index = *typeIndex;
    if (index < 0 || index >= b->b_count)
        return 1;
    unsigned char type = types(b)[index];
    if (type == ATOM_NONE)
        return 1;
    if (carriesValue(type)) {
        long offset = *valueOffset;
        if (offset < 0 || offset > valueAreaSize(b) - kValueBytes)
            return 1;
        std::memcpy(&out->a_w, values(b) + offset, kValueBytes);
        *valueOffset = offset + kValueBytes;
    }
    out->a_type = type;
    *typeIndex = index + 1;
    return 0;
}

long binbuf_getint32(void *x, long *typeIndex, long *valueOffset, int32_t *out)
{
    t_atom a;
    if (binbuf_getatom(x, typeIndex, valueOffset, &a) != 0 || a.a_type != ATOM_LONG)
        return 1;
    if (out)
        *out = static_cast<int32_t>(a.a_w.w_long);
    return 0;
}

long binbuf_getsemi(void *x, long *typeIndex, long *valueOffset)
{
    t_atom a;
    if (binbuf_getatom(x, typeIndex, valueOffset, &a) != 0)
        return 1;
    return a.a_type == ATOM_SEMICOLON ? 0 : 1;
}

void binbuf_delete(void *x, long fromType, long toType, long fromValue, long toValue)
{
    t_binbuf *b = checked(x, "binbuf_delete");
    if (!b)
        return;
    if (!rangesMatch(b, fromType, toType, fromValue, toValue)) {
        bug("binbuf_delete: atoms %ld to %ld and values %ld to %ld do not match the buffer", fromType, toType,
            fromValue, toValue);
        return;
    }
    unsigned char *t = types(b);
    std::memmove(t + fromType, t + toType, static_cast<size_t>(b->b_count - toType + 1));
    char *v = values(b);
    std::memmove(v + fromValue, v + toValue, static_cast<size_t>(valueAreaSize(b) - toValue));
    b->b_count -= toType - fromType;
    b->b_size -= toValue - fromValue;
    sysmem_resizehandle(b->b_storage, static_cast<t_ptr_uint>(b->b_size));
}

long binbuf_gethandle(void *x, t_handle *h, long *count, t_symbol *s)
{
    t_binbuf *b = checked(x, "binbuf_gethandle");
    if (!b || !h || !count)
        return 1;
    long typeIndex = 0, valueOffset = 0;
    t_atom a;
    if (binbuf_getatom(b, &typeIndex, &valueOffset, &a) != 0 || a.a_type != ATOM_SYMBOL || a.a_w.w_sym != s)
        return 1;
    t_handle table = sysmem_newhandle(static_cast<t_ptr_uint>(b->b_count - 1) * sizeof(t_atom_long));
    if (!table) {
        error("binbuf_gethandle: out of memory");
        return 1;
    }
    long n = 0;
    while (binbuf_getatom(b, &typeIndex, &valueOffset, &a) == 0) {
        if (a.a_type != ATOM_LONG) {
            warn("extra baggage after table");
            break;
        }
        std::memcpy(*table + n * sizeof(t_atom_long), &a.a_w.w_long, sizeof(t_atom_long));
        n++;
    }
    sysmem_resizehandle(table, static_cast<t_ptr_uint>(n) * sizeof(t_atom_long));
    *h = table;
    *count = n;
    return 0;
}

long binbuf_chkload(void *x)
{
    t_binbuf *b = checked(x, "binbuf_chkload");
    if (!b)
        return 0;
    long typeIndex = 0, valueOffset = 0;
    t_atom first;
    if (binbuf_getatom(b, &typeIndex, &valueOffset, &first) != 0)
        return 0;
    for (const char *name : {"table", "new", "#N", "zov"})
        if (isSymbolAtom(first, name))
            return 1;
    return 0;
}

} // extern "C"
