/* The JSON writer. Containers are written by a loop over an explicit stack of open
   dictionaries and arrays rather than by recursion, so that a value nested to any depth is
   written without exhausting the thread's stack; the bytes are those a recursive walk gives.

   Its number trim is its own, not atom_gettext's, and ignores the locale. While a value is
   written the output's length and room are held by the walk and go back to the writer,
   terminated, when the call ends; the walk asks for the records of values ahead of the one it
   writes (a large document is bound by memory latency). Past 1 MB the output grows eightfold
   (fewer copies; Linux gives pages only when written, so unwritten room holds none, and
   jsonwriter_getoutput trims it), and a refused growth is tried at double, then at the exact
   size, before -4. Containers are told apart by their class's shared message list, learned per
   write from the first instance. */
#include "data/jsonwriter.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/dictionaryinternals.h"
#include "data/jsonreader.h"
#include "data/stringobject.h"
#include "kernel/console.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

t_class *g_writerClass = nullptr;

constexpr t_atom_long maxIndent = 511;

/* The least the output grows to: a typical saved patcher fits at once, where doubling from
   one byte would copy the text a dozen times while it is small. */
constexpr t_ptr_uint smallestGrowth = 4096;

/* Past this size the output grows eightfold instead of doubling. Each growth that cannot
   extend the block in place copies the whole text, and a large document would be copied
   about once more in total; room not yet written holds no pages, and getoutput trims it. */
constexpr t_ptr_uint largeOutput = t_ptr_uint(1) << 20;
constexpr t_ptr_uint largeGrowthFactor = 8;

/* Most pieces are a few bytes (keys, separators, tabs, numbers): copied with two fixed-size
   moves that overlap, rather than a call that first works out how to copy. */
inline void copySmallOrLarge(char *to, const char *from, size_t n)
{
    if (n >= 8 && n <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n < 4) {
        for (size_t i = 0; i < n; ++i)
            to[i] = from[i];
    } else {
        std::memcpy(to, from, n);
    }
}

/* The output while a value is written: the handle's text, length and capacity are held here
   and go back to the writer, terminated, when the write ends, so that each small write costs
   a compare and a copy. The handle doubles when it must grow. A failed growth is remembered
   and nothing more is written, so the output never holds a document with a hole in it. */
class Output {
public:
    explicit Output(t_jsonwriter *x)
        : x_(x), text_(x->output && x->failure == ZOV_ERR_NONE ? *x->output : nullptr),
          length_(static_cast<size_t>(x->length)), capacity_(text_ ? static_cast<size_t>(x->capacity) : 0)
    {
    }
    ~Output()
    {
        x_->length = static_cast<t_atom_long>(length_);
        if (text_)
            text_[length_] = 0;
    }
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    /* Room for n more bytes and the terminator. */
    bool reserve(size_t n) { return length_ + n < capacity_ || grow(n); }
    void put(const char *bytes, size_t n)
    {
        if (!reserve(n))
            return;
        copySmallOrLarge(text_ + length_, bytes, n);
        length_ += n;
    }
    template <size_t N>
    void put(const char (&literal)[N])
    {
        put(literal, N - 1);
    }
    /* The room reserve made: bytes written there are counted with advance. */
    char *cursor() { return text_ + length_; }
    void advance(size_t n) { length_ += n; }

private:
    bool grow(size_t n)
    {
        if (!text_)
            return false;
        const t_ptr_uint needed = length_ + n + 1;
        /* Sizes from the largest down to the least that fits: a growth refused by the memory
           is tried smaller before the text is declared incomplete. */
        constexpr t_ptr_uint largest = PTRDIFF_MAX / largeGrowthFactor;
        const t_ptr_uint doubled = needed <= largest ? std::max(needed * 2, smallestGrowth) : needed;
        const t_ptr_uint first = needed >= largeOutput && needed <= largest ? needed * largeGrowthFactor : doubled;
        for (t_ptr_uint size : {first, doubled, needed})
            if (sysmem_resizehandle(x_->output, size) == 0)
                break;
        x_->capacity = static_cast<t_atom_long>(sysmem_handlesize(x_->output));
        capacity_ = static_cast<size_t>(x_->capacity);
        text_ = *x_->output;
        if (capacity_ < needed) {
            x_->failure = ZOV_ERR_OUT_OF_MEM;
            text_[std::min(length_, capacity_ - 1)] = 0;
            text_ = nullptr;
            capacity_ = 0;
            return false;
        }
        return true;
    }

    t_jsonwriter *x_;
    char *text_;
    size_t length_;
    size_t capacity_;
};

void appendIndent(Output &out, t_atom_long level)
{
    static const std::string tabs(maxIndent, '\t');
    if (level > 0)
        out.put(tabs.data(), static_cast<size_t>(std::min(level, maxIndent)));
}

/* "%f", then trailing zeros after the point dropped while a digit stays after it. The
   buffer holds the fixed form of any finite double. */
void appendFloat(Output &out, double value)
{
    if (!std::isfinite(value)) {
        warn("detected out-of-range float value (inf or nan) when writing JSON file, replacing with 0");
        out.put("0.");
        return;
    }
    char text[400];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (ec != std::errc()) {
        out.put("0.");
        return;
    }
    /* "%f" always gives six decimals, so the point is seven bytes from the end */
    const char *point = end - 7;
    while (end - point > 2 && end[-1] == '0')
        --end;
    out.put(text, static_cast<size_t>(end - text));
}

void appendLong(Output &out, t_atom_long value)
{
    constexpr size_t longest = 20;
    if (!out.reserve(longest))
        return;
    auto [end, ec] = std::to_chars(out.cursor(), out.cursor() + longest, static_cast<long long>(value));
    (void)ec;
    out.advance(static_cast<size_t>(end - out.cursor()));
}

/* What each byte becomes inside a string: 0 copied as it is, 1 the end of the text, else
   the index of its escape. */
struct EscapeTable {
    uint8_t kind[256] = {};
    const char *escape[8] = {nullptr, nullptr, "\\\\", "\\\"", "\\b", "\\t", "\\n", "\\r"};
    EscapeTable()
    {
        kind[0] = 1;
        kind['\\'] = 2;
        kind['"'] = 3;
        kind[8] = 4;
        kind[9] = 5;
        kind[10] = 6;
        kind[13] = 7;
        kind[0xA0] = 8;
    }
};

void appendString(Output &out, const char *text)
{
    static const EscapeTable table;
    if (!text) {
        out.put("\"\"");
        return;
    }
    out.put("\"");
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *run = bytes;
    for (const unsigned char *p = bytes;; ++p) {
        const uint8_t kind = table.kind[*p];
        if (kind == 0)
            continue;
        /* A stray 0xA0 (text that is not UTF-8) would end the string for the reader;
           written as an escape it reads back as the character it stands for. */
        if (kind == 8 && zov::data::a0ContinuesSequence(bytes, p - bytes))
            continue;
        out.put(reinterpret_cast<const char *>(run), static_cast<size_t>(p - run));
        if (kind == 1)
            break;
        if (kind == 8)
            out.put("\\u00a0");
        else
            out.put(table.escape[kind], 2);
        run = p + 1;
    }
    out.put("\"");
}

/* A dictionary or array being written: for a dictionary its entries are
   entries[next .. end) of the writer's snapshot; for an array the indexes next .. end. */
struct Frame {
    t_object *container;
    bool dictionary;
    size_t next;
    size_t end;
    size_t begin;
    long savedFirst;
};

/* Writing a large document is bound by memory latency: each dictionary is a chain of
   records (the dictionary, its order list, the list's nodes, the entries, a string's text),
   each known only once the one before it has arrived. The walk asks for the records of the
   values ahead of the one being written, one link further for each value nearer to it, so
   that the loads overlap instead of following each other. */
void prefetch(const void *p)
{
    if (p)
        __builtin_prefetch(p);
}

enum class Kind { Other, Dictionary, Atomarray, String };

/* What kind of value an object is, told by the message list that every instance of a class
   shares: learned from the first instance whose class name says what it is, so that each
   later one costs a compare instead of the walk from the object to its class and name. */
class Kinds {
public:
    Kind of(t_object *o)
    {
        const t_messlist *list = o->o_messlist;
        for (size_t i = 0; i < std::size(lists_); ++i)
            if (list == lists_[i] && list)
                return static_cast<Kind>(i + 1);
        const zov::data::DictionaryNames &names = zov::data::dictionaryNames();
        t_symbol *cls = object_classname(o);
        const Kind kind = cls == names.dictionary  ? Kind::Dictionary
                          : cls == names.atomarray ? Kind::Atomarray
                          : cls == names.string    ? Kind::String
                                                   : Kind::Other;
        if (kind != Kind::Other)
            lists_[static_cast<size_t>(kind) - 1] = list;
        return kind;
    }

private:
    const t_messlist *lists_[3] = {};
};

/* The next link of a value whose object has arrived; depth 1 asks for the record the object
   points to, depth 2 for the one after that (a dictionary's first list node). */
void prefetchInside(Kinds &kinds, const t_atom &a, int depth)
{
    if (a.a_type != ATOM_OBJECT || !a.a_w.w_obj)
        return;
    t_object *o = a.a_w.w_obj;
    switch (kinds.of(o)) {
    case Kind::Dictionary: {
        const t_linklist *list = reinterpret_cast<const t_dictionary *>(o)->d_linklist;
        if (depth == 1)
            prefetch(list);
        else if (list)
            prefetch(list->head);
        break;
    }
    case Kind::String:
        if (depth == 1)
            prefetch(reinterpret_cast<const t_string *>(o)->s_text);
        break;
    case Kind::Atomarray:
        if (depth == 1)
            prefetch(reinterpret_cast<const t_atomarray *>(o)->av);
        break;
    case Kind::Other:
        break;
    }
}

class Walk {
public:
    explicit Walk(t_jsonwriter *x) : x_(x), out_(x) {}

    /* Writes the atom, opening and finishing every container inside it. The atom's own
       result: -1 when it was written in a substitute form. */
    t_zov_err write(const t_atom &a);
    /* One dictionary member, then its value. */
    void member(t_dictionary_entry *e);
    /* Writes the rest of every open container. */
    void finish();
    void string(const char *text) { appendString(out_, text); }
    void raw(const char *text) { out_.put(text, std::strlen(text)); }
    void indent() { appendIndent(out_, x_->level); }

private:
    t_zov_err value(const t_atom &a);
    void openDictionary(t_dictionary *d);
    void openArray(t_atomarray *a);
    void close(const Frame &f);
    void prefetchAhead(const Frame &f, size_t index);

    t_jsonwriter *x_;
    Output out_;
    Kinds kinds_;
    std::vector<Frame> frames_;
    std::vector<void *> entries_;
};

void Walk::member(t_dictionary_entry *e)
{
    if (x_->first)
        out_.put(",\n");
    else
        x_->first = 1;
    appendIndent(out_, x_->level);
    appendString(out_, e->key ? e->key->s_name : nullptr);
    out_.put(" : ");
    value(e->value);
}

void Walk::openDictionary(t_dictionary *d)
{
    appendIndent(out_, x_->level);
    out_.put("{\n");
    ++x_->level;
    Frame f{&d->ob, true, entries_.size(), entries_.size(), entries_.size(), x_->first};
    x_->first = 0;
    zov::data::gatherEntries(d, entries_);
    f.end = entries_.size();
    frames_.push_back(f);
}

void Walk::openArray(t_atomarray *a)
{
    out_.put("[ ");
    ++x_->level;
    frames_.push_back(Frame{&a->ob, false, 0, static_cast<size_t>(std::max<t_atom_long>(atomarray_getsize(a), 0)), 0, 0});
}

void Walk::close(const Frame &f)
{
    --x_->level;
    if (f.dictionary) {
        x_->first = f.savedFirst;
        out_.put("\n");
        appendIndent(out_, x_->level);
        out_.put("}\n");
        entries_.resize(f.begin);
    } else {
        out_.put(" ]");
    }
}

t_zov_err Walk::value(const t_atom &a)
{
    char text[32];
    switch (a.a_type) {
    case ATOM_NONE:
        out_.put("null");
        return ZOV_ERR_NONE;
    case ATOM_LONG:
        appendLong(out_, a.a_w.w_long);
        return ZOV_ERR_NONE;
    case ATOM_FLOAT:
        appendFloat(out_, a.a_w.w_float);
        return ZOV_ERR_NONE;
    case ATOM_SYMBOL: {
        const t_symbol *s = a.a_w.w_sym;
        const char *name = s ? s->s_name : nullptr;
        if (name && (name[0] == '$' || name[0] == ',' || name[0] == ';') && name[1] == 0) {
            std::snprintf(text, sizeof text, "\"\\u%.4x\"", static_cast<unsigned char>(name[0]));
            out_.put(text, std::strlen(text));
        } else {
            appendString(out_, name);
        }
        return ZOV_ERR_NONE;
    }
    case ATOM_OBJECT: {
        t_object *o = a.a_w.w_obj;
        if (!o) {
            out_.put("null");
            return ZOV_ERR_GENERIC;
        }
        switch (kinds_.of(o)) {
        case Kind::String:
            appendString(out_, string_getptr(reinterpret_cast<t_string *>(o)));
            return ZOV_ERR_NONE;
        case Kind::Dictionary:
            openDictionary(reinterpret_cast<t_dictionary *>(o));
            return ZOV_ERR_NONE;
        case Kind::Atomarray:
            openArray(reinterpret_cast<t_atomarray *>(o));
            return ZOV_ERR_NONE;
        case Kind::Other:
            break;
        }
        t_symbol *cls = object_classname(o);
        appendString(out_, cls ? cls->s_name : nullptr);
        return ZOV_ERR_GENERIC;
    }
    case ATOM_SEMICOLON:
        appendString(out_, ";");
        return ZOV_ERR_GENERIC;
    case ATOM_COMMA:
        appendString(out_, ",");
        return ZOV_ERR_GENERIC;
    case ATOM_DOLLAR:
        std::snprintf(text, sizeof text, "$%lld", static_cast<long long>(a.a_w.w_long));
        appendString(out_, text);
        return ZOV_ERR_GENERIC;
    case ATOM_DOLLARSYM: {
        const t_symbol *s = a.a_w.w_sym;
        if (!s || !s->s_name) {
            appendString(out_, nullptr);
        } else {
            std::string dollar = std::string("$") + s->s_name;
            appendString(out_, dollar.c_str());
        }
        return ZOV_ERR_GENERIC;
    }
    default:
        error("jsonwriter_writeatom: unsupported atom type: %d", static_cast<int>(a.a_type));
        out_.put("null");
        return ZOV_ERR_GENERIC;
    }
}

/* Asks for the records of the values after the one at index. In an array: the objects four
   ahead, what the objects two ahead point to, one link further for the next one. In a
   dictionary, whose entries are still arriving, two and one ahead. */
void Walk::prefetchAhead(const Frame &f, size_t index)
{
    if (f.dictionary) {
        auto valueAt = [&](size_t i) { return &static_cast<const t_dictionary_entry *>(entries_[i])->value; };
        if (index + 2 < f.end && valueAt(index + 2)->a_type == ATOM_OBJECT)
            prefetch(valueAt(index + 2)->a_w.w_obj);
        if (index + 1 < f.end) {
            prefetch(static_cast<const t_dictionary_entry *>(entries_[index + 1])->key);
            prefetchInside(kinds_, *valueAt(index + 1), 1);
        }
        return;
    }
    const auto *array = reinterpret_cast<const t_atomarray *>(f.container);
    const size_t count = std::min(f.end, static_cast<size_t>(std::max<t_atom_long>(array->ac, 0)));
    if (!array->av)
        return;
    if (index + 4 < count && array->av[index + 4].a_type == ATOM_OBJECT)
        prefetch(array->av[index + 4].a_w.w_obj);
    if (index + 2 < count)
        prefetchInside(kinds_, array->av[index + 2], 1);
    if (index + 1 < count)
        prefetchInside(kinds_, array->av[index + 1], 2);
}

void Walk::finish()
{
    while (!frames_.empty()) {
        Frame &f = frames_.back();
        if (f.next == f.end) {
            Frame done = f;
            frames_.pop_back();
            close(done);
            continue;
        }
        const size_t index = f.next++;
        if (index == f.begin && !f.dictionary) {
            /* the first objects of an array, which the look-ahead passed over */
            const auto *array = reinterpret_cast<const t_atomarray *>(f.container);
            for (t_atom_long i = 1; i < std::min<t_atom_long>(4, array->ac); ++i)
                if (array->av[i].a_type == ATOM_OBJECT)
                    prefetch(array->av[i].a_w.w_obj);
        }
        prefetchAhead(f, index);
        if (f.dictionary) {
            member(static_cast<t_dictionary_entry *>(entries_[index]));
            continue;
        }
        auto *array = reinterpret_cast<t_atomarray *>(f.container);
        if (index > 0)
            out_.put(", ");
        /* The array's own atoms, as its "getindex" gives them; one that shrank while being
           written gives null for the places it lost. */
        if (static_cast<t_atom_long>(index) < array->ac && array->av)
            value(array->av[index]);
        else
            out_.put("null");
    }
}

t_zov_err Walk::write(const t_atom &a)
{
    t_zov_err result = value(a);
    finish();
    return result;
}

t_zov_err writeTop(t_jsonwriter *x, const t_atom &a, bool passOn)
{
    if (!x)
        return ZOV_ERR_GENERIC;
    t_zov_err result = Walk(x).write(a);
    if (x->failure != ZOV_ERR_NONE)
        return x->failure;
    return passOn ? result : static_cast<t_zov_err>(ZOV_ERR_NONE);
}

} // namespace

extern "C" {

void jsonwriter_initclass(void)
{
    if (g_writerClass)
        return;
    dictionary_initclass();
    t_class *c = class_new("jsonwriter", zov::asMethod(&jsonwriter_new), zov::asMethod(&jsonwriter_free),
                           sizeof(t_jsonwriter), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&jsonwriter_writedictionary), "writedictionary", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jsonwriter_writeatomarray), "writeatomarray", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jsonwriter_writeatom), "writeatom", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jsonwriter_getoutput), "getoutput", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jsonwriter_detachoutput), "detachoutput", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_writerClass = c;
}

t_jsonwriter *jsonwriter_new(void)
{
    jsonwriter_initclass();
    if (!g_writerClass)
        return nullptr;
    auto *x = static_cast<t_jsonwriter *>(object_alloc(g_writerClass));
    if (!x)
        return nullptr;
    x->output = sysmem_newhandle(1);
    if (!x->output) {
        object_free(x);
        return nullptr;
    }
    **x->output = 0;
    x->capacity = 1;
    return x;
}

void jsonwriter_free(t_jsonwriter *x)
{
    if (x && x->output && !x->detach)
        sysmem_freehandle(x->output);
    if (x)
        x->output = nullptr;
}

t_zov_err jsonwriter_writedictionary(t_jsonwriter *x, t_dictionary *d)
{
    return writeTop(x, zov::objectAtom(d), false);
}

t_zov_err jsonwriter_writeatomarray(t_jsonwriter *x, t_atomarray *a)
{
    return writeTop(x, zov::objectAtom(a), false);
}

t_zov_err jsonwriter_writeatom(t_jsonwriter *x, const t_atom *a)
{
    if (!a)
        return ZOV_ERR_GENERIC;
    return writeTop(x, *a, true);
}

t_zov_err jsonwriter_getoutput(t_jsonwriter *x, t_handle *output)
{
    if (!x || !output)
        return ZOV_ERR_GENERIC;
    if (x->output) {
        sysmem_resizehandle(x->output, static_cast<t_ptr_uint>(x->length) + 1);
        x->capacity = static_cast<t_atom_long>(sysmem_handlesize(x->output));
    }
    *output = x->output;
    return x->failure;
}

void jsonwriter_detachoutput(t_jsonwriter *x, long detach)
{
    if (x && detach)
        x->detach = 1;
}

void jsonwriter_write(t_jsonwriter *x, const char *text)
{
    if (x && text)
        Walk(x).raw(text);
}

void jsonwriter_writeindent(t_jsonwriter *x)
{
    if (x)
        Walk(x).indent();
}

void jsonwriter_writeentry(t_dictionary_entry *entry, t_jsonwriter *x)
{
    if (!x || !entry)
        return;
    Walk walk(x);
    walk.member(entry);
    walk.finish();
}

void jsonwriter_writestring(t_jsonwriter *x, const char *text)
{
    if (x)
        Walk(x).string(text);
}

} // extern "C"
