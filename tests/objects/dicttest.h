/* What the dictionary suites share: dictionaries as comparable atom-form text, dictionaries
   from JSON, and the lines the console got. */
#ifndef ZOV_TESTS_OBJECTS_DICTTEST_H
#define ZOV_TESTS_OBJECTS_DICTTEST_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "objects/dictobj.h"
#include "testconsole.h"

namespace zovtest::dict {

/* An atom with its type visible: integers bare, floats with "f", symbols bare unless they
   would read as a number, hold a space or are empty (then quoted), objects "<class>". */
inline std::string typedText(const t_atom &a)
{
    char text[64];
    switch (a.a_type) {
    case ATOM_LONG: return std::to_string(static_cast<long long>(a.a_w.w_long));
    case ATOM_FLOAT: std::snprintf(text, sizeof text, "%gf", a.a_w.w_float); return text;
    case ATOM_SYMBOL: {
        std::string s = a.a_w.w_sym ? a.a_w.w_sym->s_name : "";
        char *end = nullptr;
        std::strtod(s.c_str(), &end);
        if (s.empty() || s.find(' ') != std::string::npos || (end && *end == '\0'))
            return "\"" + s + "\"";
        return s;
    }
    case ATOM_OBJECT: return a.a_w.w_obj ? "<" + std::string(object_classname(a.a_w.w_obj)->s_name) + ">" : "<null>";
    case ATOM_NONE: return "null";
    default: return "<" + std::to_string(a.a_type) + ">";
    }
}

inline std::string atomsText(long argc, const t_atom *argv)
{
    std::string out;
    for (long i = 0; i < argc; ++i)
        out += (i ? " " : "") + typedText(argv[i]);
    return out;
}

/* The dictionary's atom form as text ("" for none or an empty one). */
inline std::string formText(t_dictionary *d)
{
    if (!d)
        return "<none>";
    long argc = 0;
    t_atom *argv = nullptr;
    if (dictobj_dictionarytoatoms(d, &argc, &argv) != 0)
        return "";
    std::string out = atomsText(argc, argv);
    sysmem_freeptr(argv);
    return out;
}

/* A dictionary from JSON text, owned by the caller. */
inline t_dictionary *fromJson(const std::string &json)
{
    t_dictionary *d = nullptr;
    char error[512] = "";
    dictobj_dictionaryfromstring(&d, json.c_str(), 1, error);
    return d;
}

/* Whether any console line posted since the last look holds the text. */
inline bool posted(const std::vector<std::string> &lines, const std::string &text)
{
    for (const std::string &line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace zovtest::dict

#endif
