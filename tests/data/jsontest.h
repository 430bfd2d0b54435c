/* What the JSON suites share: parsing and writing in one call each, and a compact text of
   a parsed value that tells every atom type apart, so that a table can say what a document
   must read as. */
#ifndef ZOV_TESTS_DATA_JSONTEST_H
#define ZOV_TESTS_DATA_JSONTEST_H

#include <string>
#include <vector>

#include "data/jsonblobs.h"
#include "data/jsonreader.h"
#include "data/jsonwriter.h"
#include "data/stringobject.h"
#include "datatest.h"

namespace zovtest {

/* One parse: its result, the value (owned by the test) and the error description. */
struct Parsed {
    t_zov_err err = 0;
    t_atom value{};
    std::string error;

    Parsed() = default;
    Parsed(const Parsed &) = delete;
    Parsed &operator=(const Parsed &) = delete;
    ~Parsed()
    {
        if (value.a_type == ATOM_OBJECT)
            zov::data::freeValueDeep(value.a_w.w_obj);
    }
};

inline void parseInto(Parsed &p, const std::string &text)
{
    t_jsonreader *reader = jsonreader_new();
    p.value = longAtom(12345); /* must be cleared by the parse */
    p.err = jsonreader_parse_len(reader, text.data(), static_cast<t_atom_long>(text.size()), &p.value);
    char description[JSONREADER_ERRORSTRING_SIZE];
    jsonreader_errorstring(reader, text.data(), description);
    p.error = description;
    object_free(reader);
}

/* A compact text of a value: integers as they are, floats with "f", string objects as
   s'..', symbols as y'..', separators and dollar atoms as their source text, dictionaries
   as {key=value,...}, arrays as [value,...]. */
inline std::string shape(const t_atom &a)
{
    switch (a.a_type) {
    case ATOM_NONE:
        return "null";
    case ATOM_LONG:
        return std::to_string(a.a_w.w_long);
    case ATOM_FLOAT: {
        char text[64];
        std::snprintf(text, sizeof text, "%.17gf", a.a_w.w_float);
        return text;
    }
    case ATOM_SYMBOL:
        return std::string("y'") + (a.a_w.w_sym ? a.a_w.w_sym->s_name : "<null>") + "'";
    case ATOM_SEMICOLON:
        return ";";
    case ATOM_COMMA:
        return ",";
    case ATOM_DOLLAR:
        return "$" + std::to_string(a.a_w.w_long);
    case ATOM_DOLLARSYM:
        return std::string("$y'") + a.a_w.w_sym->s_name + "'";
    case ATOM_OBJECT:
        break;
    default:
        return "type" + std::to_string(a.a_type);
    }
    t_object *o = a.a_w.w_obj;
    if (!o)
        return "nullobject";
    t_symbol *cls = object_classname(o);
    std::string out;
    if (cls == gensym("string")) {
        const char *text = string_getptr(reinterpret_cast<t_string *>(o));
        return std::string("s'") + (text ? text : "") + "'";
    }
    if (cls == gensym("atomarray")) {
        auto *array = reinterpret_cast<t_atomarray *>(o);
        out = "[";
        for (t_atom_long i = 0; i < array->ac; ++i)
            out += (i ? "," : "") + shape(array->av[i]);
        return out + "]";
    }
    if (cls == gensym("dictionary")) {
        /* The entries as they are, strings not converted. */
        auto *d = reinterpret_cast<t_dictionary *>(o);
        std::vector<void *> entries(static_cast<size_t>(linklist_getsize(d->d_linklist)));
        linklist_makearray(d->d_linklist, entries.data(), static_cast<t_atom_long>(entries.size()));
        out = "{";
        for (size_t i = 0; i < entries.size(); ++i) {
            auto *e = static_cast<t_dictionary_entry *>(entries[i]);
            out += (i ? "," : "") + std::string(e->key->s_name) + "=" + shape(e->value);
        }
        return out + "}";
    }
    return std::string("object'") + (cls ? cls->s_name : "?") + "'";
}

inline std::string shapeOf(const std::string &text)
{
    Parsed p;
    parseInto(p, text);
    return p.err == 0 ? shape(p.value) : "error " + p.error;
}

/* The writer's text for one atom. */
inline std::string written(const t_atom &a, t_zov_err *result = nullptr)
{
    t_jsonwriter *w = jsonwriter_new();
    t_zov_err err = jsonwriter_writeatom(w, &a);
    if (result)
        *result = err;
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    std::string text = h && *h ? *h : "";
    object_free(w);
    return text;
}

} // namespace zovtest

#endif
