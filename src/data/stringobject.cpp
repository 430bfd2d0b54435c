/* The string class. A string made without text has no buffer; every operation that reads or
   extends the text treats that as the empty text, and the recorded size always matches the
   buffer's real size, so appends never write past it.

   string_toatom turns an atom holding a string into a symbol. */
#include "data/stringobject.h"

#include <algorithm>
#include <cstring>

#include "kernel/strings.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/objectstore.h"

namespace {

t_class *g_stringClass = nullptr;

/* Extra room an append adds beyond what it needs, so that runs of small appends grow the
   buffer rarely. */
constexpr t_atom_long appendSlack = 512;

/* The text's length. Appends would otherwise measure the whole text each time; the length
   kept from the last change is used while the text still ends there. */
t_atom_long textLength(t_string *x)
{
    if (!x->s_text)
        return 0;
    const t_atom_long known = x->s_length;
    if (known >= 0 && known < x->s_size && x->s_text[known] == '\0' && (known == 0 || x->s_text[known - 1] != '\0'))
        return known;
    x->s_length = static_cast<t_atom_long>(std::strlen(x->s_text));
    return x->s_length;
}

/* A new buffer holding a copy of text; its size is the text's length plus 1. */
char *copyOfText(const char *text, t_atom_long *size)
{
    const size_t length = std::strlen(text);
    char *buffer = sysmem_newptr(length + 1);
    if (!buffer) {
        *size = 0;
        return nullptr;
    }
    std::memcpy(buffer, text, length + 1);
    *size = static_cast<t_atom_long>(length + 1);
    return buffer;
}

void dropText(t_string *x)
{
    sysmem_freeptr(x->s_text);
    x->s_text = nullptr;
    x->s_size = 0;
    x->s_length = -1;
}

void adoptCopy(t_string *x, const char *text)
{
    dropText(x);
    if (text)
        x->s_text = copyOfText(text, &x->s_size);
}

/* Resizes the buffer to size bytes; a string without a buffer gets an empty text. */
bool resizeTo(t_string *x, t_atom_long size)
{
    char *buffer = x->s_text ? sysmem_resizeptr(x->s_text, static_cast<t_ptr_uint>(size))
                             : sysmem_newptrclear(static_cast<t_ptr_uint>(size));
    if (!buffer)
        return false;
    x->s_text = buffer;
    x->s_size = size;
    return true;
}

} // namespace

namespace zov::data {

t_string *stringInAtom(const t_atom *a)
{
    if (!a || a->a_type != ATOM_OBJECT || !g_stringClass)
        return nullptr;
    t_object *o = a->a_w.w_obj;
    if (!o || !zov::live_object_contains(o) || o->o_magic != OBJECT_VALIDITY)
        return nullptr;
    return object_class(o) == g_stringClass ? reinterpret_cast<t_string *>(o) : nullptr;
}

} // namespace zov::data

extern "C" {

t_string *string_new(const char *text)
{
    string_initclass();
    auto *x = static_cast<t_string *>(object_alloc(g_stringClass));
    if (!x)
        return nullptr;
    x->s_text = nullptr;
    x->s_size = 0;
    x->s_length = -1;
    if (text)
        x->s_text = copyOfText(text, &x->s_size);
    return x;
}

void string_free(t_string *x)
{
    if (x)
        dropText(x);
}

const char *string_getptr(t_string *x) { return x ? x->s_text : nullptr; }

void string_reserve(t_string *x, long size)
{
    if (x && size > 0 && x->s_size < size) {
        const bool wasEmpty = !x->s_text;
        if (resizeTo(x, size) && wasEmpty)
            x->s_text[0] = '\0';
    }
}

void string_append(t_string *x, const char *s)
{
    if (!x || !s)
        return;
    const t_atom_long added = static_cast<t_atom_long>(std::strlen(s));
    const t_atom_long length = textLength(x);
    if (!x->s_text || length + added >= x->s_size) {
        const bool wasEmpty = !x->s_text;
        /* Growing by at least the size already held keeps long runs of appends from copying
           the text over and over. */
        if (!resizeTo(x, std::max(x->s_size + added + appendSlack, 2 * x->s_size)))
            return;
        if (wasEmpty)
            x->s_text[0] = '\0';
    }
    /* The length is known: copy to the end rather than scanning the text again. */
    std::memcpy(x->s_text + length, s, static_cast<size_t>(added));
    x->s_text[length + added] = '\0';
    x->s_length = length + added;
}

void string_clear(t_string *x)
{
    if (x && x->s_text) {
        x->s_text[0] = '\0';
        x->s_length = 0;
    }
}

void string_replace(t_string *x, const char *s)
{
    string_clear(x);
    string_append(x, s);
}

void string_chop(t_string *x, long numchars)
{
    if (!x || !x->s_text || numchars <= 0)
        return;
    const t_atom_long length = textLength(x);
    x->s_length = numchars >= length ? 0 : length - numchars;
    x->s_text[x->s_length] = '\0';
}

t_zov_err string_getvalueof(t_string *x, long *ac, t_atom **av)
{
    if (!x || !ac || !av)
        return ZOV_ERR_INVALID_PTR;
    return atom_setparse(ac, av, x->s_text ? x->s_text : "");
}

t_zov_err string_setvalueof(t_string *x, long ac, t_atom *av)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    dropText(x);
    long size = 0;
    char *text = nullptr;
    t_zov_err err = atom_gettext(ac, av, &size, &text, 0);
    if (err == ZOV_ERR_NONE && text) {
        x->s_text = text;
        x->s_size = static_cast<t_atom_long>(sysmem_ptrsize(text));
    }
    return err;
}

t_zov_err string_getvaluetext(t_string *x, long *size, char **text)
{
    if (!x || !size || !text)
        return ZOV_ERR_INVALID_PTR;
    const char *source = x->s_text ? x->s_text : "";
    if (*size > 0 && *text) {
        strncpy_zero(*text, source, *size);
        return ZOV_ERR_NONE;
    }
    t_atom_long made = 0;
    *text = copyOfText(source, &made);
    *size = static_cast<long>(made);
    return *text ? ZOV_ERR_NONE : ZOV_ERR_OUT_OF_MEM;
}

t_zov_err string_setvaluetext(t_string *x, const char *text)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    adoptCopy(x, text ? text : "");
    return ZOV_ERR_NONE;
}

t_string *string_clone(t_string *x)
{
    if (!x)
        return nullptr;
    auto *clone = static_cast<t_string *>(object_clone_generic(x));
    if (!clone)
        return nullptr;
    /* The generic clone copied the pointer; the clone gets a buffer of its own. */
    clone->s_text = nullptr;
    clone->s_size = 0;
    clone->s_length = -1;
    if (x->s_text)
        clone->s_text = copyOfText(x->s_text, &clone->s_size);
    return clone;
}

void string_setptr(t_string *x, char *buffer)
{
    if (!x)
        return;
    dropText(x);
    x->s_text = buffer;
    x->s_length = -1;
    /* The adopted buffer's real size, so that appends never write past it. */
    x->s_size = buffer ? static_cast<t_atom_long>(sysmem_ptrsize(buffer)) : 0;
    if (buffer && x->s_size <= textLength(x))
        x->s_size = textLength(x) + 1;
}

t_zov_err string_serializeblob(t_string *x, t_handle *blob)
{
    if (!x || !blob)
        return ZOV_ERR_GENERIC;
    const char *text = x->s_text ? x->s_text : "";
    const size_t length = std::strlen(text);
    t_handle h = sysmem_newhandle(length + 1);
    if (!h)
        return ZOV_ERR_GENERIC;
    std::memcpy(*h, text, length + 1);
    *blob = h;
    return ZOV_ERR_NONE;
}

t_zov_err string_deserializeblob(t_string *x, long size, const char *text)
{
    if (!x)
        return ZOV_ERR_GENERIC;
    dropText(x);
    if (size < 1)
        return ZOV_ERR_GENERIC;
    char *buffer = sysmem_newptr(static_cast<t_ptr_uint>(size));
    if (!buffer)
        return ZOV_ERR_GENERIC;
    strncpy_zero(buffer, text ? text : "", size);
    x->s_text = buffer;
    x->s_size = size;
    return ZOV_ERR_NONE;
}

long string_toatom(t_atom *a)
{
    t_string *s = zov::data::stringInAtom(a);
    if (!s)
        return 0;
    atom_setsym(a, gensym(s->s_text ? s->s_text : ""));
    object_free(s);
    return 1;
}

void string_initclass(void)
{
    if (g_stringClass)
        return;
    t_class *c = class_new("string", zov::asMethod(&string_new), zov::asMethod(&string_free), sizeof(t_string),
                           nullptr, ATOM_NOTCALLABLE, 0);
    if (!c)
        return;
    struct Message {
        const char *name;
        method fun;
    };
    const Message messages[] = {
        {"getptr", zov::asMethod(&string_getptr)},
        {"reserve", zov::asMethod(&string_reserve)},
        {"append", zov::asMethod(&string_append)},
        {"clear", zov::asMethod(&string_clear)},
        {"replace", zov::asMethod(&string_replace)},
        {"chop", zov::asMethod(&string_chop)},
        {"getvalueof", zov::asMethod(&string_getvalueof)},
        {"setvalueof", zov::asMethod(&string_setvalueof)},
        {"getvaluetext", zov::asMethod(&string_getvaluetext)},
        {"setvaluetext", zov::asMethod(&string_setvaluetext)},
        {"object_clone", zov::asMethod(&string_clone)},
        {"setptr", zov::asMethod(&string_setptr)},
        {"serializeblob", zov::asMethod(&string_serializeblob)},
        {"deserializeblob", zov::asMethod(&string_deserializeblob)},
    };
    for (const Message &m : messages)
        class_addmethod(c, m.fun, m.name, ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_stringClass = c;
}

} // extern "C"
