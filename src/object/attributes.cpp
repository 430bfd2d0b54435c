/* What every attribute record answers, whatever class keeps its value: its name, type, flags,
   getter and setter and filters, its value as text and as a list of dollar arguments; the
   value types and their conversions; and the start-up of the record and filter classes. */
#include "object/attributes.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeinternals.h"
#include "object/classinternals.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"

using zov::attr::selectors;
using zov::attr::typeSymbols;
using zov::attr::ValueKind;
using zov::object::function_cast;

namespace {

using Getter = t_zov_err (*)(void *, t_attr *, long *, t_atom **);
using Setter = t_zov_err (*)(void *, t_attr *, long, t_atom *);

// Copies bytes rather than casting the pointer, because a field may lie at an offset that is not
// aligned for T. T must be trivially copyable.
template <typename T>
T loadField(const char *field)
{
    T value;
    std::memcpy(&value, field, sizeof value);
    return value;
}

template <typename T>
void storeField(char *field, T value)
{
    std::memcpy(field, &value, sizeof value);
}

// The slot owns its filter. A filter whose "filter" method is method_false is refused: the slot
// keeps what it had and the refused filter is not freed here. A null filter empties the slot and
// frees the old one.
t_zov_err installFilter(void **slot, void *filter)
{
    if (filter && object_getmethod(filter, selectors().filter) == function_cast<method>(&method_false))
        return ZOV_ERR_GENERIC;
    void *replaced = *slot;
    *slot = filter;
    // Installing the filter already in the slot must not free it. The slot is changed before the
    // old filter is freed, so the record never points at a freed one.
    if (replaced && replaced != filter)
        object_free(replaced);
    return ZOV_ERR_NONE;
}

/* The method type of the first flag set, tested in the order D, B, C, A; a variable list when
   none is. */
/* Flags are read while any thread may mark the attribute dirty (every set through the object
   side does), so they are read and written whole, atomically. */
long flagsOf(t_attr *x) { return std::atomic_ref<long>(x->flags).load(std::memory_order_relaxed); }

// The order of the tests decides when several flags are set: with both the a and b flags present
// the answer is 66, because b is tested before a.
long methodTypeOf(long flags, long a, long b, long c, long d)
{
    if (flags & d)
        return 68;
    if (flags & b)
        return 66;
    if (flags & c)
        return 67;
    if (flags & a)
        return 65;
    return ATOM_VARLIST;
}

// Types whose values attr_gettext will write out. Objects, pointers, file paths and unknown types
// are not among them.
bool isTextType(t_symbol *type)
{
    const zov::attr::TypeSymbols &t = typeSymbols();
    for (t_symbol *s : {t.long_, t.int32, t.atom_long, t.char_, t.symbol, t.float32, t.float64, t.atom}) {
        if (type == s)
            return true;
    }
    return false;
}

// The types whose value list attr_gettext may cut short at maxvalues; symbols and atoms are left
// out, so their lists are formatted whole.
bool isNumericTextType(t_symbol *type) { return isTextType(type) && type != typeSymbols().symbol && type != typeSymbols().atom; }

// In UTF-8, bytes of the form 10xxxxxx continue a character: 0xA9 & 0xC0 gives 0x80, while the
// lead byte 0xC3 gives 0xC0.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

/* Byte length of the first maxchars UTF-8 characters of the text, or of the whole text. */
size_t lengthOfCharacters(const char *text, long maxchars)
{
    size_t length = std::strlen(text);
    long characters = 0;
    for (size_t i = 0; i < length; ++i) {
        if (isContinuationByte(text[i]))
            continue;
        // Tested before counting, so the cut falls at the start of the first character left out
        // and the last one kept has all its bytes. For the bytes C3 A9 21 and maxchars 1, the loop
        // passes C3 and A9 and returns 2 at 21.
        if (characters == maxchars)
            return i;
        ++characters;
    }
    return length;
}

/* At most limit bytes of the text, cut back to the start of a character. */
size_t fittingLength(const char *text, size_t length, size_t limit)
{
    if (length <= limit)
        return length;
    // text[cut] is the first byte left out; while it continues a character, that character would
    // be split, so the cut moves back. For 61 62 E2 82 AC and limit 3, text[3] is 82, so the cut
    // becomes 2 and the whole three-byte character goes.
    size_t cut = limit;
    while (cut > 0 && isContinuationByte(text[cut]))
        --cut;
    return cut;
}

/* Puts the text into the caller's buffer or a new one, then the ellipsis within its size. */
void deliverText(const char *made, size_t length, bool ellipsis, long *textsize, char **text)
{
    static const char kEllipsis[] = " ...";
    size_t size;
    // A caller's buffer is used only when both its pointer and its size are set, and its size is
    // then left unchanged. One byte is held back for the terminator.
    if (*text && *textsize > 0) {
        size = static_cast<size_t>(*textsize);
        length = fittingLength(made, length, size - 1);
    } else {
        // A new buffer has room for the text, the terminator and, when asked for, the four
        // ellipsis characters: 10 bytes of text with an ellipsis take 15. If the allocation fails,
        // *text is null and *textsize keeps its old value.
        size = length + 1 + (ellipsis ? sizeof kEllipsis - 1 : 0);
        *text = sysmem_newptr(size);
        if (!*text)
            return;
        *textsize = static_cast<long>(size);
    }
    std::memcpy(*text, made, length);
    (*text)[length] = '\0';
    if (ellipsis) {
        size_t room = size - 1 - length;
        // The ellipsis gets only the space left after the text. In a caller's buffer of 8 holding
        // 5 bytes, room is 2 and just " ." is added; in a full one nothing is.
        size_t added = std::min(room, sizeof kEllipsis - 1);
        std::memcpy(*text + length, kEllipsis, added);
        (*text)[length + added] = '\0';
    }
}

} // namespace

namespace zov::attr {

// The initialisers are matched to the fields by position, so this list must keep the order of the
// struct in the header. The local static is built once, on first use, even when several threads
// arrive together.
const TypeSymbols &typeSymbols()
{
    static const TypeSymbols t{gensym("char"),    gensym("long"),    gensym("int32"),  gensym("atom_long"),
                               gensym("float32"), gensym("float64"), gensym("symbol"), gensym("object"),
                               gensym("pointer"), gensym("atom"),    gensym("filepath")};
    return t;
}

// Positional like typeSymbols: a selector added to the struct must be added at the same place
// here, or every later field gets the wrong symbol.
const Selectors &selectors()
{
    static const Selectors s{gensym(""),        gensym("nobox"),    gensym("get"),      gensym("set"),
                             gensym("gettype"), gensym("getsize"),  gensym("get_default"), gensym("set_default"),
                             gensym("filter"),  gensym("filterget"), gensym("filterset"), gensym("type"),
                             gensym("scale"),   gensym("min"),      gensym("max"),      gensym("usescale"),
                             gensym("usemin"),  gensym("usemax"),   gensym("setproc")};
    return s;
}

// Compares addresses, which works because gensym answers the same symbol for the same name. A null
// type matches none and becomes Unknown.
ValueKind valueKind(t_symbol *type)
{
    const TypeSymbols &t = typeSymbols();
    if (type == t.char_)
        return ValueKind::Char;
    if (type == t.long_)
        return ValueKind::Long;
    if (type == t.int32)
        return ValueKind::Int32;
    if (type == t.atom_long)
        return ValueKind::AtomLong;
    if (type == t.float32)
        return ValueKind::Float32;
    if (type == t.float64)
        return ValueKind::Float64;
    if (type == t.symbol)
        return ValueKind::Symbol;
    if (type == t.object)
        return ValueKind::Object;
    if (type == t.pointer)
        return ValueKind::Pointer;
    if (type == t.atom)
        return ValueKind::Atom;
    if (type == t.filepath)
        return ValueKind::FilePath;
    return ValueKind::Unknown;
}

// Treating a path id as Unknown gives it width 0, makes it read as 0 and makes writes do nothing.
ValueKind valueKindWithoutFilepath(t_symbol *type)
{
    ValueKind kind = valueKind(type);
    return kind == ValueKind::FilePath ? ValueKind::Unknown : kind;
}

// These widths must agree with the C types that readValue and writeValue copy. Long is 8 because
// it is moved as int64_t, whatever the platform's own long is; the symbol and object kinds count
// on 8-byte pointers.
size_t valueWidth(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Char:
        return 1;
    case ValueKind::FilePath:
        return 2;
    case ValueKind::Int32:
    case ValueKind::Float32:
        return 4;
    case ValueKind::Long:
    case ValueKind::AtomLong:
    case ValueKind::Float64:
    case ValueKind::Symbol:
    case ValueKind::Object:
    case ValueKind::Pointer:
        return 8;
    case ValueKind::Atom:
        return sizeof(t_atom);
    case ValueKind::Unknown:
        break;
    }
    return 0;
}

void readValue(ValueKind kind, const char *field, t_atom *out)
{
    switch (kind) {
    case ValueKind::Char:
        // Read unsigned, so a stored byte 0xFF becomes 255 and not -1. Int32 and FilePath are read
        // signed.
        atom_setlong(out, loadField<uint8_t>(field));
        return;
    case ValueKind::Long:
    case ValueKind::AtomLong:
        atom_setlong(out, loadField<int64_t>(field));
        return;
    case ValueKind::Int32:
        atom_setlong(out, loadField<int32_t>(field));
        return;
    case ValueKind::Float32:
        atom_setfloat(out, loadField<float>(field));
        return;
    case ValueKind::Float64:
        atom_setfloat(out, loadField<double>(field));
        return;
    case ValueKind::Symbol:
        atom_setsym(out, loadField<t_symbol *>(field));
        return;
    case ValueKind::Object:
    case ValueKind::Pointer:
        atom_setobj(out, loadField<void *>(field));
        return;
    case ValueKind::Atom:
        std::memcpy(out, field, sizeof(t_atom));
        return;
    case ValueKind::FilePath:
        atom_setlong(out, loadField<int16_t>(field));
        return;
    case ValueKind::Unknown:
        break;
    }
    atom_setlong(out, 0);
}

void writeValue(ValueKind kind, char *field, const t_atom *in)
{
    switch (kind) {
    case ValueKind::Char:
        // Narrowing keeps the low 8 bits with no clamping: 300 is stored as 44, and -1 as 255.
        // Callers that need a range must apply it beforehand.
        storeField(field, static_cast<uint8_t>(atom_getlong(in)));
        return;
    case ValueKind::Long:
    case ValueKind::AtomLong:
        storeField(field, static_cast<int64_t>(atom_getlong(in)));
        return;
    case ValueKind::Int32:
        storeField(field, static_cast<int32_t>(atom_getlong(in)));
        return;
    case ValueKind::Float32:
        storeField(field, static_cast<float>(atom_getfloat(in)));
        return;
    case ValueKind::Float64:
        storeField(field, static_cast<double>(atom_getfloat(in)));
        return;
    case ValueKind::Symbol:
        storeField(field, atom_getsym(in));
        return;
    case ValueKind::Object:
    case ValueKind::Pointer:
        storeField(field, atom_getobj(in));
        return;
    case ValueKind::Atom:
        // Copies the atom whole, type tag included, so the field keeps whatever kind of value it
        // was given. Symbol and object atoms carry their pointer across, not a copy of what it
        // points to.
        std::memcpy(field, in, sizeof(t_atom));
        return;
    case ValueKind::FilePath:
        storeField(field, static_cast<int16_t>(atom_getlong(in)));
        return;
    case ValueKind::Unknown:
        return;
    }
}

void clearValue(ValueKind kind, char *field)
{
    if (kind == ValueKind::Atom || kind == ValueKind::FilePath)
        return;
    // Unknown has width 0, so nothing is written for it. Object and pointer fields are only
    // zeroed; what they pointed to is not freed.
    std::memset(field, 0, valueWidth(kind));
}

t_zov_err prepareResult(long n, long *ac, t_atom **av)
{
    // With n 3 and a caller's array of 2, the count stays 2 and the getter must write no more than
    // that; with an array of 8 it drops to 3.
    if (*ac > 0 && *av) {
        *ac = std::min(*ac, n);
        return ZOV_ERR_NONE;
    }
    *ac = 0;
    *av = nullptr;
    if (n <= 0)
        return ZOV_ERR_NONE;
    *av = reinterpret_cast<t_atom *>(sysmem_newptrclear(static_cast<t_ptr_uint>(n) * sizeof(t_atom)));
    // The count is raised only after the allocation succeeds, so a failure leaves 0 and null. A
    // new array passes to the getter's caller, who releases it with sysmem_freeptr, as
    // attr_gettext does.
    if (!*av)
        return ZOV_ERR_OUT_OF_MEM;
    *ac = n;
    return ZOV_ERR_NONE;
}

// Each record frees its own filters in freeFilters, so two records sharing one would free it
// twice. Both filter fields must therefore be replaced before the clone is handed out.
t_attr *cloneRecord(t_attr *x)
{
    auto *clone = static_cast<t_attr *>(object_clone_generic(x));
    if (!clone)
        return nullptr;
    /* The copied body still points at the source's filters: the clone gets its own or none. */
    clone->filterget = x->filterget ? object_clone(x->filterget) : nullptr;
    clone->filterset = x->filterset ? object_clone(x->filterset) : nullptr;
    return clone;
}

void freeFilters(t_attr *x)
{
    if (x->filterget)
        object_free(x->filterget);
    if (x->filterset)
        object_free(x->filterset);
    // Cleared so that a second call frees nothing and attr_getmethod goes back to the record's
    // plain getter and setter.
    x->filterget = nullptr;
    x->filterset = nullptr;
}

} // namespace zov::attr

namespace zov {

void attributes_startup() { attr_init(); }

} // namespace zov

extern "C" {

t_zov_err attr_init(void)
{
    // The attribute class doubles as the mark that start-up has run, so later calls return here
    // without registering the classes again.
    if (zov::attr::attributeClass())
        return ZOV_ERR_NONE;
    attribute_init();
    attribute_threadspecific_init();
    attr_offset_init();
    attr_offset_array_init();
    attr_filter_clip_init();
    attr_filter_proc_init();
    // Called for their side effect: both symbol tables exist once start-up ends, instead of being
    // built at the first look-up.
    typeSymbols();
    selectors();
    return ZOV_ERR_NONE;
}

// An unknown or null type is reported on the console and gives 0, so a caller that sizes memory by
// the result has to handle 0.
long attribute_sizeof(t_symbol *type)
{
    ValueKind kind = zov::attr::valueKind(type);
    if (kind == ValueKind::Unknown)
        post("attribute: unknown type '%s'", type ? type->s_name : "NULL");
    return static_cast<long>(zov::attr::valueWidth(kind));
}

// Gives a record class the messages that work the same wherever the value is kept. "getsize",
// "get_default" and "set_default" are not in this table, yet attr_getformat and attr_setmethod
// send them, so the record class has to supply those itself.
void attr_setup_class(t_class *c)
{
    struct Entry {
        const char *name;
        method fn;
    };
    const Entry entries[] = {
        {"getname", function_cast<method>(&attr_getname)},
        {"gettype", function_cast<method>(&attr_gettype)},
        {"getmethod", function_cast<method>(&attr_getmethod)},
        {"getmethodtype", function_cast<method>(&attr_getmethodtype)},
        {"canget", function_cast<method>(&attr_canget)},
        {"canset", function_cast<method>(&attr_canset)},
        {"usercanget", function_cast<method>(&attr_usercanget)},
        {"usercanset", function_cast<method>(&attr_usercanset)},
        {"filterget", function_cast<method>(&attr_filterget)},
        {"filterset", function_cast<method>(&attr_filterset)},
        {"get_filterset", function_cast<method>(&attr_get_filterset)},
        {"get", function_cast<method>(&attr_get)},
        {"set", function_cast<method>(&attr_set)},
        {"gettext", function_cast<method>(&attr_gettext)},
        {"setname", function_cast<method>(&attr_setname)},
        {"settype", function_cast<method>(&attr_settype)},
        {"setmethod", function_cast<method>(&attr_setmethod)},
        {"setflags", function_cast<method>(&attr_setflags)},
        {"getflags", function_cast<method>(&attr_getflags)},
        {"getformat", function_cast<method>(&attr_getformat)},
        {"register", function_cast<method>(&attr_register)},
        {"class_attribute", function_cast<method>(&method_true)},
    };
    for (const Entry &e : entries)
        class_addmethod(c, e.fn, e.name, ATOM_NOTCALLABLE, 0);
}

t_symbol *attr_getname(t_attr *x) { return x ? x->name : selectors().empty; }

t_symbol *attr_gettype(t_attr *x) { return x ? x->type : selectors().empty; }

method attr_getmethod(t_attr *x, t_symbol *which)
{
    if (!x)
        return nullptr;
    // A filter takes the place of the plain accessor by having its wrapper answered here. Code
    // that calls x->get or x->set directly bypasses the filter; attr_get and attr_set go through
    // this method for that reason.
    if (which == selectors().get)
        return x->filterget ? function_cast<method>(&attr_filterget_wrap) : x->get;
    if (which == selectors().set)
        return x->filterset ? function_cast<method>(&attr_filterset_wrap) : x->set;
    return nullptr;
}

// Decided by the flags alone, so installing a filter does not change the answer. A null record or
// another selector counts as a variable list.
long attr_getmethodtype(t_attr *x, t_symbol *which)
{
    if (!x)
        return ATOM_VARLIST;
    if (which == selectors().get)
        return methodTypeOf(flagsOf(x), ATTR_GET_TYPE_A, ATTR_GET_TYPE_B, ATTR_GET_TYPE_C, ATTR_GET_TYPE_D);
    if (which == selectors().set)
        return methodTypeOf(flagsOf(x), ATTR_SET_TYPE_A, ATTR_SET_TYPE_B, ATTR_SET_TYPE_C, ATTR_SET_TYPE_D);
    return ATOM_VARLIST;
}

long attr_canget(t_attr *x) { return x && !(flagsOf(x) & ATTR_GET_OPAQUE); }

long attr_canset(t_attr *x) { return x && !(flagsOf(x) & ATTR_SET_OPAQUE); }

// Looks only at the user flag, not at the one attr_canget tests; a null record can be neither read
// nor set.
long attr_usercanget(t_attr *x) { return x && !(flagsOf(x) & ATTR_GET_OPAQUE_USER); }

long attr_usercanset(t_attr *x) { return x && !(flagsOf(x) & ATTR_SET_OPAQUE_USER); }

t_zov_err attr_filterget(t_attr *x, void *filter)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    return installFilter(&x->filterget, filter);
}

t_zov_err attr_filterset(t_attr *x, void *filter)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    return installFilter(&x->filterset, filter);
}

void *attr_get_filterset(t_attr *x) { return x ? x->filterset : nullptr; }

// The result says only whether the record was valid. The getter's own result is not passed on, so
// callers judge by the count and array, as attr_gettext does.
t_zov_err attr_get(t_attr *x, void *obj, long *ac, t_atom **av)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    if (method get = attr_getmethod(x, selectors().get))
        function_cast<Getter>(get)(obj, x, ac, av);
    return ZOV_ERR_NONE;
}

t_zov_err attr_set(t_attr *x, void *obj, long ac, t_atom *av)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    if (method set = attr_getmethod(x, selectors().set))
        function_cast<Setter>(set)(obj, x, ac, av);
    return ZOV_ERR_NONE;
}

// Fetches the value as atoms, formats them, then cuts the text to the limits. *text and *textsize
// must be set on entry, since they choose between the caller's buffer and a new one, and both stay
// untouched when there is no text to give.
t_zov_err attr_gettext(t_attr *x, void *obj, long *textsize, char **text, long maxvalues, long maxchars, long flags)
{
    if (!x || !obj || !textsize || !text)
        return ZOV_ERR_GENERIC;
    // Type and value are asked for by message rather than read from the fields, so a record class
    // with its own "gettype" or "get" is respected.
    auto *type = static_cast<t_symbol *>(object_method(x, selectors().gettype));
    long count = 0;
    t_atom *atoms = nullptr;
    object_method(x, selectors().get, obj, &count, &atoms);
    if (!isTextType(type) || count < 1 || !atoms) {
        sysmem_freeptr(atoms);
        return ZOV_ERR_NONE;
    }
    long shown = count;
    bool valuesLeftOut = false;
    // A limit of zero or less means none. With 10 longs and maxvalues 3, shown becomes 3 and the
    // text gets an ellipsis even if maxchars cuts nothing.
    if (isNumericTextType(type) && maxvalues > 0 && maxvalues < count) {
        shown = maxvalues;
        valuesLeftOut = true;
    }
    long madeSize = 0;
    char *made = nullptr;
    if (atom_gettext(shown, atoms, &madeSize, &made, flags) == ZOV_ERR_NONE && made) {
        size_t length = std::strlen(made);
        // maxchars counts characters while kept and length count bytes; kept below length means
        // that some text was dropped.
        size_t kept = maxchars > 0 ? lengthOfCharacters(made, maxchars) : length;
        deliverText(made, kept, valuesLeftOut || kept < length, textsize, text);
    }
    sysmem_freeptr(made);
    sysmem_freeptr(atoms);
    return ZOV_ERR_NONE;
}

// Changes only the record's own name; a class table that holds the record under its old name is
// not updated here. Null becomes the empty symbol, so attr_getname has a symbol to answer.
t_zov_err attr_setname(t_attr *x, t_symbol *name)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    x->name = name ? name : selectors().empty;
    return ZOV_ERR_NONE;
}

t_zov_err attr_settype(t_attr *x, t_symbol *type)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    // A missing or empty type falls back to atom, which can hold any kind of value. The change
    // goes through storeType because a record with its own storage may need a wider block for the
    // new type.
    zov::attr::storeType(x, type && type != selectors().empty ? type : typeSymbols().atom);
    return ZOV_ERR_NONE;
}

// A null method restores the default accessor, which the record's class names in answer to
// "get_default" or "set_default". Other selectors change nothing and still answer ZOV_ERR_NONE.
t_zov_err attr_setmethod(t_attr *x, t_symbol *which, method m)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    if (which == selectors().get)
        x->get = m ? m : function_cast<method>(object_method(x, selectors().get_default));
    else if (which == selectors().set)
        x->set = m ? m : function_cast<method>(object_method(x, selectors().set_default));
    return ZOV_ERR_NONE;
}

t_zov_err attr_setflags(t_attr *x, long flags)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    // Replaces the whole word, so flags that should survive must be included in the new value.
    // Relaxed order keeps the word whole but orders no other memory.
    std::atomic_ref<long>(x->flags).store(flags, std::memory_order_relaxed);
    return ZOV_ERR_NONE;
}

long attr_getflags(t_attr *x) { return x ? flagsOf(x) : 0; }

t_zov_err attr_getformat(t_attr *x, void *obj, long *ac, t_atom **av)
{
    if (!x || !ac || !av)
        return ZOV_ERR_INVALID_PTR;
    auto n = reinterpret_cast<long>(object_method(x, selectors().getsize));
    // Sizes below 5 are taken as they are. From 5 up the value is fetched and its real count used
    // if it has one: a size of 16 with 3 values gives 3 dollar arguments.
    if (n >= 5) {
        long count = 0;
        t_atom *atoms = nullptr;
        object_method(x, selectors().get, obj, &count, &atoms);
        if (count > 0 && atoms)
            n = count;
        sysmem_freeptr(atoms);
    }
    // Keeps the list within $1 to $9: a size of 0 still gives one argument, and 12 values give
    // nine.
    long dollars = std::clamp(n, 1L, 9L);
    // The caller's array is kept only if all the arguments fit. Otherwise *av is overwritten so
    // that a new array is made, and the caller must hold its own pointer to the old one.
    if (!(*av && *ac >= dollars)) {
        *ac = 0;
        *av = nullptr;
    }
    t_zov_err result = atom_alloc_array(dollars, ac, av, nullptr);
    if (result != ZOV_ERR_NONE)
        return result;
    // Dollar arguments count from 1, so the first atom holds 1 and not 0.
    for (long i = 0; i < dollars; ++i) {
        (*av)[i].a_type = ATOM_DOLLAR;
        (*av)[i].a_w.w_long = i + 1;
    }
    return ZOV_ERR_NONE;
}

void *attr_register(t_attr *x, t_symbol *name_space, t_symbol *name)
{
    // A null record registers nothing; otherwise the answer of object_register is passed back
    // unchanged.
    return x ? object_register(name_space, name, x) : nullptr;
}

} // extern "C"
