/* The JSON writer. Containers are written by a loop over an explicit stack of open
   dictionaries and arrays rather than by recursion, so that a value nested to any depth is
   written without exhausting the thread's stack; the bytes are those a recursive walk gives. */
#include "data/jsonwriter.h"

#include <algorithm>
#include <charconv>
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

/* Appends n bytes; the handle doubles when it must grow. A failed growth is remembered and
   nothing more is written, so the output never holds a document with a hole in it. */
bool append(t_jsonwriter *x, const char *text, size_t n)
{
    if (x->failure != ZOV_ERR_NONE || !x->output)
        return false;
    const t_ptr_uint needed = static_cast<t_ptr_uint>(x->length) + n + 1;
    if (static_cast<t_ptr_uint>(x->capacity) < needed) {
        sysmem_resizehandle(x->output, std::max(needed * 2, smallestGrowth));
        x->capacity = static_cast<t_atom_long>(sysmem_handlesize(x->output));
        if (static_cast<t_ptr_uint>(x->capacity) < needed) {
            x->failure = ZOV_ERR_OUT_OF_MEM;
            return false;
        }
    }
    char *out = *x->output + x->length;
    std::memcpy(out, text, n);
    out[n] = 0;
    x->length += static_cast<t_atom_long>(n);
    return true;
}

void append(t_jsonwriter *x, const char *text) { append(x, text, std::strlen(text)); }

void appendIndent(t_jsonwriter *x)
{
    static const std::string tabs(maxIndent, '\t');
    if (x->level > 0)
        append(x, tabs.data(), static_cast<size_t>(std::min(x->level, maxIndent)));
}

/* "%f", then trailing zeros after the point dropped while a digit stays after it. The
   buffer holds the fixed form of any finite double. */
void appendFloat(t_jsonwriter *x, double value)
{
    if (!std::isfinite(value)) {
        warn("detected out-of-range float value (inf or nan) when writing JSON file, replacing with 0");
        append(x, "0.", 2);
        return;
    }
    char text[400];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (ec != std::errc()) {
        append(x, "0.", 2);
        return;
    }
    if (const char *point = static_cast<const char *>(std::memchr(text, '.', static_cast<size_t>(end - text))))
        while (end - point > 2 && end[-1] == '0')
            --end;
    append(x, text, static_cast<size_t>(end - text));
}

void appendLong(t_jsonwriter *x, t_atom_long value)
{
    char text[24];
    auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<long long>(value));
    (void)ec;
    append(x, text, static_cast<size_t>(end - text));
}

struct EscapeTable {
    const char *escape[256] = {};
    EscapeTable()
    {
        escape['\\'] = "\\\\";
        escape['"'] = "\\\"";
        escape[8] = "\\b";
        escape[9] = "\\t";
        escape[10] = "\\n";
        escape[13] = "\\r";
        escape[0xA0] = "\\u00a0";
    }
};

void appendString(t_jsonwriter *x, const char *text)
{
    static const EscapeTable table;
    append(x, "\"", 1);
    if (text) {
        const char *run = text;
        for (const char *p = text; *p; ++p) {
            const unsigned char byte = static_cast<unsigned char>(*p);
            const char *escape = table.escape[byte];
            if (!escape)
                continue;
            /* A stray 0xA0 (text that is not UTF-8) would end the string for the reader;
               written as an escape it reads back as the character it stands for. */
            if (byte == 0xA0 && zov::data::a0ContinuesSequence(reinterpret_cast<const unsigned char *>(text), p - text))
                continue;
            append(x, run, static_cast<size_t>(p - run));
            append(x, escape, std::strlen(escape));
            run = p + 1;
        }
        append(x, run, std::strlen(run));
    }
    append(x, "\"", 1);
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

class Walk {
public:
    explicit Walk(t_jsonwriter *x) : x_(x) {}

    /* Writes the atom, opening and finishing every container inside it. The atom's own
       result: -1 when it was written in a substitute form. */
    t_zov_err write(const t_atom &a);
    /* One dictionary member, then its value. */
    void member(t_dictionary_entry *e);
    /* Writes the rest of every open container. */
    void finish();

private:
    t_zov_err value(const t_atom &a);
    void openDictionary(t_dictionary *d);
    void openArray(t_atomarray *a);
    void close(const Frame &f);

    t_jsonwriter *x_;
    std::vector<Frame> frames_;
    std::vector<void *> entries_;
};

void Walk::member(t_dictionary_entry *e)
{
    if (x_->first)
        append(x_, ",\n", 2);
    else
        x_->first = 1;
    appendIndent(x_);
    appendString(x_, e->key ? e->key->s_name : nullptr);
    append(x_, " : ", 3);
    value(e->value);
}

/* Writing a large document is bound by memory latency: each member asks for the next
   member's key and value while it is written, so that those loads overlap. */
void prefetch(const void *p)
{
    if (p)
        __builtin_prefetch(p);
}

void Walk::openDictionary(t_dictionary *d)
{
    appendIndent(x_);
    append(x_, "{\n", 2);
    ++x_->level;
    Frame f{&d->ob, true, entries_.size(), entries_.size(), entries_.size(), x_->first};
    x_->first = 0;
    zov::data::gatherEntries(d, entries_);
    f.end = entries_.size();
    frames_.push_back(f);
}

void Walk::openArray(t_atomarray *a)
{
    append(x_, "[ ", 2);
    ++x_->level;
    frames_.push_back(Frame{&a->ob, false, 0, static_cast<size_t>(std::max<t_atom_long>(atomarray_getsize(a), 0)), 0, 0});
}

void Walk::close(const Frame &f)
{
    --x_->level;
    if (f.dictionary) {
        x_->first = f.savedFirst;
        append(x_, "\n", 1);
        appendIndent(x_);
        append(x_, "}\n", 2);
        entries_.resize(f.begin);
    } else {
        append(x_, " ]", 2);
    }
}

t_zov_err Walk::value(const t_atom &a)
{
    char text[32];
    switch (a.a_type) {
    case ATOM_NONE:
        append(x_, "null", 4);
        return ZOV_ERR_NONE;
    case ATOM_LONG:
        appendLong(x_, a.a_w.w_long);
        return ZOV_ERR_NONE;
    case ATOM_FLOAT:
        appendFloat(x_, a.a_w.w_float);
        return ZOV_ERR_NONE;
    case ATOM_SYMBOL: {
        const t_symbol *s = a.a_w.w_sym;
        const char *name = s ? s->s_name : nullptr;
        if (name && (name[0] == '$' || name[0] == ',' || name[0] == ';') && name[1] == 0) {
            std::snprintf(text, sizeof text, "\"\\u%.4x\"", static_cast<unsigned char>(name[0]));
            append(x_, text);
        } else {
            appendString(x_, name);
        }
        return ZOV_ERR_NONE;
    }
    case ATOM_OBJECT: {
        t_object *o = a.a_w.w_obj;
        if (!o) {
            append(x_, "null", 4);
            return ZOV_ERR_GENERIC;
        }
        const zov::data::DictionaryNames &names = zov::data::dictionaryNames();
        t_symbol *cls = object_classname(o);
        if (cls == names.dictionary) {
            openDictionary(reinterpret_cast<t_dictionary *>(o));
            return ZOV_ERR_NONE;
        }
        if (cls == names.atomarray) {
            openArray(reinterpret_cast<t_atomarray *>(o));
            return ZOV_ERR_NONE;
        }
        if (cls == names.string) {
            appendString(x_, string_getptr(reinterpret_cast<t_string *>(o)));
            return ZOV_ERR_NONE;
        }
        appendString(x_, cls ? cls->s_name : nullptr);
        return ZOV_ERR_GENERIC;
    }
    case ATOM_SEMICOLON:
        appendString(x_, ";");
        return ZOV_ERR_GENERIC;
    case ATOM_COMMA:
        appendString(x_, ",");
        return ZOV_ERR_GENERIC;
    case ATOM_DOLLAR:
        std::snprintf(text, sizeof text, "$%lld", static_cast<long long>(a.a_w.w_long));
        appendString(x_, text);
        return ZOV_ERR_GENERIC;
    case ATOM_DOLLARSYM: {
        const t_symbol *s = a.a_w.w_sym;
        if (!s || !s->s_name) {
            appendString(x_, nullptr);
        } else {
            std::string dollar = std::string("$") + s->s_name;
            appendString(x_, dollar.c_str());
        }
        return ZOV_ERR_GENERIC;
    }
    default:
        error("jsonwriter_writeatom: unsupported atom type: %d", static_cast<int>(a.a_type));
        append(x_, "null", 4);
        return ZOV_ERR_GENERIC;
    }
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
        if (f.dictionary) {
            if (index + 1 < f.end) {
                const auto *following = static_cast<const t_dictionary_entry *>(entries_[index + 1]);
                prefetch(following->key);
                if (following->value.a_type == ATOM_OBJECT)
                    prefetch(following->value.a_w.w_obj);
            }
            member(static_cast<t_dictionary_entry *>(entries_[index]));
            continue;
        }
        auto *array = reinterpret_cast<t_atomarray *>(f.container);
        if (index > 0)
            append(x_, ", ", 2);
        const t_atom_long count = array->ac;
        if (static_cast<t_atom_long>(index + 2) < count && array->av[index + 2].a_type == ATOM_OBJECT)
            prefetch(array->av[index + 2].a_w.w_obj);
        /* The array's own atoms, as its "getindex" gives them; one that shrank while being
           written gives null for the places it lost. */
        if (static_cast<t_atom_long>(index) < count && array->av)
            value(array->av[index]);
        else
            append(x_, "null", 4);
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
        append(x, text);
}

void jsonwriter_writeindent(t_jsonwriter *x)
{
    if (x)
        appendIndent(x);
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
        appendString(x, text);
}

} // extern "C"
