/* Dict syntax and key paths: the compact message form of dictionaries (keys before colons,
   arrays as runs of values, nested dictionaries between braces) to JSON text and back, key
   paths with "::" and "[n]", and matching a dictionary against a pattern.

   Nothing here recurses or cuts. The JSON conversion cuts the text into one token list and
   converts each braced group in place on it: the depth of every token is counted once, the
   colons and the opening braces are listed per depth, and a group asks those lists (by binary
   search) for its keys and its shape, so a text of n tokens costs O(n log n) however deep it
   nests. The atom form walks nested dictionaries with an explicit stack. */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "data/dictionaryinternals.h"
#include "data/jsonreader.h"
#include "data/stringobject.h"
#include "files/compressedtext.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/objects.h"
#include "objects/dictobj.h"
#include "objects/dictobjinternal.h"

namespace {

using Tokens = std::vector<std::string>;

/* Cuts dict syntax text into tokens: spaces separate outside quotes; ":", "{" and "}" are
   tokens of their own; a double quote opens a token that runs to the next one, empty or not.
   Every other byte belongs to the token it is in. */
Tokens tokenize(const char *text)
{
    Tokens tokens;
    std::string current;
    bool quoted = false;
    auto flush = [&] {
        if (!current.empty())
            tokens.push_back(std::move(current));
        current.clear();
    };
    for (const char *p = text; *p; ++p) {
        const char c = *p;
        if (quoted) {
            if (c == '"') {
                tokens.push_back(std::move(current));
                current.clear();
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == ' ') {
            flush();
        } else if (c == ':' || c == '{' || c == '}') {
            flush();
            tokens.emplace_back(1, c);
        } else if (c == '"') {
            flush();
            quoted = true;
        } else {
            current += c;
        }
    }
    if (quoted)
        tokens.push_back(std::move(current));
    else
        flush();
    return tokens;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/* A lone value is a number when it is digits with at most one point, and perhaps a leading
   minus when more follows; it must hold a digit ("." or "-." alone is text). */
bool singleValueNumber(const std::string &t)
{
    bool point = false, digit = false;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (isDigit(c))
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else if (!(c == '-' && i == 0 && t.size() >= 2))
            return false;
    }
    return digit;
}

/* An array element is bare when it is all digits, or when it holds a point and a decimal
   number can be read at its start. */
bool elementBare(const std::string &t)
{
    if (t.empty())
        return false;
    if (std::all_of(t.begin(), t.end(), isDigit))
        return true;
    if (t.find('.') == std::string::npos)
        return false;
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i < t.size() && isDigit(t[i]))
        return true;
    return i + 1 < t.size() && t[i] == '.' && isDigit(t[i + 1]);
}

/* Appends a token's text, control bytes escaped so that they reach the value. */
void appendEscaped(std::string &out, const std::string &t)
{
    for (char c : t) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20) {
            out += c;
            continue;
        }
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default: {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", u);
            out += hex;
        }
        }
    }
}

void appendQuoted(std::string &out, const std::string &t)
{
    out += '"';
    appendEscaped(out, t);
    out += '"';
}

/* The depths of the tokens and where the colons and opening braces of each depth are. The
   first token's braces are not counted, so braces around a whole text are accepted. */
struct Structure {
    std::vector<long> depth; /* before each token */
    std::unordered_map<long, std::vector<size_t>> colons, opens;

    explicit Structure(const Tokens &t) : depth(t.size(), 0)
    {
        long d = 0;
        for (size_t i = 0; i < t.size(); ++i) {
            depth[i] = d;
            if (i == 0)
                continue;
            if (t[i] == "{") {
                opens[d].push_back(i);
                ++d;
            } else if (t[i] == "}") {
                --d;
            } else if (t[i] == ":") {
                colons[d].push_back(i);
            }
        }
    }

    /* Positions of a depth's list inside (from, to). */
    static std::pair<size_t, size_t> within(const std::vector<size_t> &list, size_t from, size_t to)
    {
        auto lo = std::upper_bound(list.begin(), list.end(), from);
        auto hi = std::lower_bound(list.begin(), list.end(), to);
        return {static_cast<size_t>(lo - list.begin()), static_cast<size_t>(std::max(lo, hi) - list.begin())};
    }
};

/* One text or braced group being written: its tokens [start, end), the colons of its pairs and
   the pair to write next. */
struct Group {
    size_t start, end;
    std::vector<size_t> colons;
    size_t next = 0;
};

Group makeGroup(const Tokens &, const Structure &s, size_t start, size_t end, long base)
{
    Group g{start, end, {}, 0};
    auto found = s.colons.find(base);
    if (found != s.colons.end()) {
        auto [lo, hi] = Structure::within(found->second, start, end);
        g.colons.assign(found->second.begin() + static_cast<long>(lo), found->second.begin() + static_cast<long>(hi));
    }
    return g;
}

/* Whether the value [from, to) is one braced group: it starts with "{", ends with "}", and
   exactly one "{" opens at its own depth 0. */
bool oneBracedGroup(const Tokens &t, const Structure &s, size_t from, size_t to)
{
    if (to - from < 2 || t[from] != "{" || t[to - 1] != "}")
        return false;
    auto found = s.opens.find(s.depth[from]);
    if (found == s.opens.end())
        return false;
    auto [lo, hi] = Structure::within(found->second, from == 0 ? 0 : from - 1, to);
    return hi - lo == 1;
}

void writeArray(std::string &out, const Tokens &t, size_t from, size_t to)
{
    while (to > from && t[to - 1] == "}")
        --to;
    if (to == from)
        return;
    if (to - from >= 2)
        out += "[ ";
    for (size_t i = from; i < to; ++i) {
        out += '\t';
        if (elementBare(t[i]))
            appendEscaped(out, t[i]);
        else
            appendQuoted(out, t[i]);
        out += ", ";
    }
    out.resize(out.size() - 2);
    out += to - from >= 2 ? " ],\n" : " ,\n";
}

std::string convert(const char *text)
{
    const Tokens t = tokenize(text);
    const Structure s(t);
    std::string out;
    out.reserve(2048);
    std::vector<Group> stack;
    stack.push_back(makeGroup(t, s, 0, t.size(), 0));
    out += "{\n";
    while (!stack.empty()) {
        Group &g = stack.back();
        if (g.next == g.colons.size()) {
            if (!g.colons.empty())
                out.resize(out.size() - 2);
            out += "\n}\n";
            stack.pop_back();
            if (!stack.empty())
                out += ", ";
            continue;
        }
        const size_t colon = g.colons[g.next];
        const size_t valueEnd = g.next + 1 < g.colons.size() ? g.colons[g.next + 1] - 1 : g.end;
        const size_t valueStart = colon + 1;
        const size_t to = std::max(valueStart, valueEnd); // adjacent colons leave no value
        ++g.next;
        out += "\t";
        appendQuoted(out, t[colon - 1]);
        out += " : ";
        const size_t count = to - valueStart;
        if (count == 0) {
            out += "\"*\",\n";
        } else if (count == 1) {
            if (singleValueNumber(t[valueStart]))
                out += t[valueStart];
            else
                appendQuoted(out, t[valueStart]);
            out += ",\n";
        } else if (oneBracedGroup(t, s, valueStart, to)) {
            const size_t from = valueStart;
            const long base = s.depth[from] + 1;
            out += "{\n";
            stack.push_back(makeGroup(t, s, from, to, base));
        } else {
            writeArray(out, t, valueStart, to);
        }
    }
    return out;
}

thread_local bool t_silent = false;

/* A string compares as the symbol of its text. */
t_atom asSymbol(const t_atom &a)
{
    if (t_string *s = zov::data::stringInAtom(&a))
        return zov::symbolAtom(gensym(string_getptr(s) ? string_getptr(s) : ""));
    return a;
}

t_dictionary *dictionaryInAtom(const t_atom &a)
{
    if (a.a_type != ATOM_OBJECT || !a.a_w.w_obj)
        return nullptr;
    static t_symbol *const dictionary = gensym("dictionary");
    return object_classname(a.a_w.w_obj) == dictionary ? reinterpret_cast<t_dictionary *>(a.a_w.w_obj) : nullptr;
}

/* The text of a key atom: a symbol's, an integer's in decimal, a string's; false for others. */
bool keyText(const t_atom *a, std::string &text)
{
    if (!a)
        return false;
    if (a->a_type == ATOM_SYMBOL && a->a_w.w_sym) {
        text = a->a_w.w_sym->s_name;
        return true;
    }
    if (a->a_type == ATOM_LONG) {
        text = std::to_string(static_cast<long long>(a->a_w.w_long));
        return true;
    }
    if (t_string *s = zov::data::stringInAtom(a)) {
        const char *p = string_getptr(s);
        text = p ? p : "";
        return true;
    }
    return false;
}

/* An index with an optional sign, in C's number forms when anyBase is set (hexadecimal after
   "0x", octal after a leading "0"), else decimal; it ends at the first character that is not
   part of the number. Indices past 32 bits become INT32_MAX (out of range), negative ones -1
   (none). False when no number is there. */
bool readIndex(const char *p, int32_t *index, bool anyBase)
{
    char *end = nullptr;
    errno = 0;
    const long long value = std::strtoll(p, &end, anyBase ? 0 : 10);
    if (end == p)
        return false;
    if (value < 0)
        *index = -1;
    else
        *index = errno == ERANGE || value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
    return true;
}

/* A segment "name[n]" with a non-negative decimal index. */
bool indexedSegment(const std::string &seg, std::string &name, int32_t *index)
{
    if (seg.empty() || seg.back() != ']')
        return false;
    const size_t open = seg.find('[');
    if (open == std::string::npos)
        return false;
    const std::string digits = seg.substr(open + 1, seg.size() - open - 2);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit))
        return false;
    if (!readIndex(digits.c_str(), index, false))
        return false;
    name = seg.substr(0, open);
    return true;
}

/* The dictionary a segment enters, or null when it is missing. */
t_dictionary *enter(t_dictionary *current, const std::string &seg)
{
    t_symbol *key = gensym(seg.c_str());
    t_object *held = nullptr;
    if (dictionary_entryisdictionary(current, key) && dictionary_getdictionary(current, key, &held) == ZOV_ERR_NONE &&
        held)
        return reinterpret_cast<t_dictionary *>(held);
    std::string name;
    int32_t index = -1;
    if (!indexedSegment(seg, name, &index))
        return nullptr;
    long count = 0;
    t_atom *atoms = nullptr;
    if (dictionary_getatoms_ext(current, gensym(name.c_str()), 0, &count, &atoms) != ZOV_ERR_NONE || !atoms ||
        index < 0 || index >= count)
        return nullptr;
    return dictionaryInAtom(atoms[index]);
}

} // namespace

namespace zov::objects {

bool dictSilent() { return t_silent; }

bool setDictSilent(bool silent)
{
    const bool was = t_silent;
    t_silent = silent;
    return was;
}

t_dictionary *dictionaryOf(const t_atom &a) { return dictionaryInAtom(a); }

} // namespace zov::objects

extern "C" {

t_zov_err dictobj_jsonfromstring(long *jsonsize, char **json, const char *str)
{
    const std::string text = convert(str ? str : "");
    char *block = sysmem_newptr(text.size() + 1);
    if (block)
        std::memcpy(block, text.c_str(), text.size() + 1);
    if (json)
        *json = block;
    else
        sysmem_freeptr(block);
    if (jsonsize)
        *jsonsize = block ? static_cast<long>(text.size()) : 0;
    return ZOV_ERR_NONE;
}

t_zov_err dictobj_dictionaryfromstring(t_dictionary **d, const char *str, int str_is_already_json, char *errorstring)
{
    if (!d)
        return -2;
    if (*d)
        object_free(*d);
    *d = nullptr;
    std::string converted;
    const char *json = str ? str : "";
    if (!str_is_already_json) {
        converted = convert(json);
        json = converted.c_str();
    }
    t_jsonreader *reader = jsonreader_new();
    if (!reader)
        return ZOV_ERR_GENERIC;
    t_atom result{};
    const t_zov_err err = jsonreader_parse(reader, json, &result);
    if (err == ZOV_ERR_NONE) {
        if (t_dictionary *made = dictionaryInAtom(result))
            *d = made;
        else if (result.a_type == ATOM_OBJECT && result.a_w.w_obj)
            object_free(result.a_w.w_obj);
    } else if (errorstring) {
        jsonreader_errorstring(reader, json, errorstring);
    } else {
        cpost("dict_dictionaryfromstring(): json parsing failed to produce dictionary \n");
    }
    object_free(reader);
    return err;
}

t_zov_err dictobj_dictionaryfromatoms(t_dictionary **d, long argc, t_atom *argv)
{
    if (!d)
        return -2;
    char *text = nullptr;
    long size = 0;
    if (argc < 0 || !argv)
        argc = 0;
    if (argc == 0 || atom_gettext(argc, argv, &size, &text, 0) != ZOV_ERR_NONE || !text)
        return dictobj_dictionaryfromstring(d, "", 0, nullptr);
    const t_zov_err err = dictobj_dictionaryfromstring(d, text, 0, nullptr);
    sysmem_freeptr(text);
    return err;
}

t_zov_err dictobj_dictionaryfromatoms_extended(t_dictionary **d, t_symbol *, long argc, t_atom *argv)
{
    if (argc <= 0 || !argv || !d)
        return ZOV_ERR_GENERIC;
    const char *first = nullptr;
    if (argv[0].a_type == ATOM_SYMBOL && argv[0].a_w.w_sym)
        first = argv[0].a_w.w_sym->s_name;
    else if (t_string *s = zov::data::stringInAtom(argv))
        first = string_getptr(s);
    else
        return ZOV_ERR_GENERIC;
    if (!first)
        return ZOV_ERR_GENERIC;
    std::string expanded;
    const char *text = first;
    if (isDigit(first[0])) {
        if (t_handle h = sysmem_newhandle(0)) {
            if (compression_decompressjson_headless(first, static_cast<long>(std::strlen(first)), h) == ZOV_ERR_NONE &&
                *h)
                expanded.assign(*h);
            sysmem_freehandle(h);
        }
        if (!expanded.empty())
            text = expanded.c_str();
    }
    if (text[0] == '{') {
        dictobj_dictionaryfromstring(d, text, 1, nullptr);
    } else if (argc == 1) {
        char error[JSONREADER_ERRORSTRING_SIZE];
        dictobj_dictionaryfromstring(d, text, 0, error);
    } else {
        std::vector<t_atom> copy(argv, argv + argc);
        copy[0] = zov::symbolAtom(gensym(first));
        dictobj_dictionaryfromatoms(d, argc, copy.data());
    }
    return ZOV_ERR_NONE;
}

t_zov_err dictobj_dictionarytoatoms(t_dictionary *d, long *argc, t_atom **argv)
{
    if (!d || !argc || !argv)
        return ZOV_ERR_GENERIC;
    // Each dictionary's entries are taken in order once, not looked up again key by key.
    struct Frame {
        t_dictionary *dict;
        std::vector<void *> entries;
        size_t next;
        std::vector<t_atom> tail; /* a value's atoms after its first, a dictionary */
    };
    static t_symbol *const colon = gensym(":");
    static t_symbol *const open = gensym("{");
    static t_symbol *const close = gensym("}");
    std::vector<t_atom> out;
    std::vector<Frame> stack;
    std::unordered_set<t_dictionary *> open_;
    auto push = [&](t_dictionary *dict, std::vector<t_atom> tail) {
        Frame f{dict, {}, 0, std::move(tail)};
        zov::data::gatherEntries(dict, f.entries);
        open_.insert(dict);
        stack.push_back(std::move(f));
    };
    push(d, {});
    while (!stack.empty()) {
        Frame &f = stack.back();
        if (f.next >= f.entries.size()) {
            open_.erase(f.dict);
            std::vector<t_atom> tail = std::move(f.tail);
            const bool nested = stack.size() > 1;
            stack.pop_back();
            if (nested) {
                out.push_back(zov::symbolAtom(close));
                out.insert(out.end(), tail.begin(), tail.end());
            }
            continue;
        }
        auto *entry = static_cast<t_dictionary_entry *>(f.entries[f.next++]);
        t_symbol *key = entry->key;
        long ac = 0;
        t_atom *av = nullptr;
        zov::data::entryAtoms(entry, true, &ac, &av);
        if (ac < 1 || !av)
            continue;
        out.push_back(zov::symbolAtom(key));
        out.push_back(zov::symbolAtom(colon));
        t_dictionary *inner = dictionaryInAtom(av[0]);
        if (!inner) {
            out.insert(out.end(), av, av + ac);
            continue;
        }
        out.push_back(zov::symbolAtom(open));
        std::vector<t_atom> tail(av + 1, av + ac);
        if (open_.count(inner)) { // a dictionary inside itself is written once
            out.push_back(zov::symbolAtom(close));
            out.insert(out.end(), tail.begin(), tail.end());
            continue;
        }
        push(inner, std::move(tail));
    }
    if (out.empty())
        return ZOV_ERR_GENERIC;
    const t_ptr_uint bytes = out.size() * sizeof(t_atom);
    t_atom *dst = nullptr;
    if (*argc != 0 && *argv)
        dst = sysmem_ptrsize(*argv) >= bytes ? *argv : reinterpret_cast<t_atom *>(sysmem_resizeptr(*argv, bytes));
    else
        dst = reinterpret_cast<t_atom *>(sysmem_newptr(bytes));
    if (!dst)
        return ZOV_ERR_GENERIC;
    std::memcpy(dst, out.data(), bytes);
    *argv = dst;
    *argc = static_cast<long>(out.size());
    return ZOV_ERR_NONE;
}

t_zov_err dictobj_key_parse(t_object *x, t_dictionary *d, t_atom *akey, long create, t_dictionary **targetdict,
                            t_symbol **targetkey, int32_t *index)
{
    std::string text;
    if (!d || !keyText(akey, text) || !targetdict || !targetkey)
        return ZOV_ERR_GENERIC;
    t_dictionary *current = d;
    std::string last = text;
    if (text.find("::") != std::string::npos) {
        std::vector<std::string> segments;
        size_t from = 0;
        for (size_t at; (at = text.find("::", from)) != std::string::npos; from = at + 2)
            segments.push_back(text.substr(from, at - from));
        last = text.substr(from);
        for (const std::string &seg : segments) {
            if (t_dictionary *next = enter(current, seg)) {
                current = next;
                continue;
            }
            if (!create) {
                if (!t_silent)
                    object_error(x, "no dictionary named %s, cannot access values", seg.c_str());
                return ZOV_ERR_GENERIC;
            }
            t_dictionary *made = dictionary_new();
            if (!made)
                return ZOV_ERR_GENERIC;
            t_symbol *key = gensym(seg.c_str());
            dictionary_deleteentry(current, key);
            if (dictionary_appenddictionary(current, key, reinterpret_cast<t_object *>(made)) != ZOV_ERR_NONE) {
                object_free(made);
                return ZOV_ERR_GENERIC;
            }
            current = made;
        }
    }
    if (index && !last.empty() && last.back() == ']') {
        const size_t open = last.find('[');
        if (open != std::string::npos) {
            readIndex(last.c_str() + open + 1, index, true);
            last.resize(open);
        }
    }
    *targetdict = current;
    *targetkey = gensym(last.c_str());
    return ZOV_ERR_NONE;
}

long dictobj_validate(t_dictionary *pattern, t_dictionary *candidate)
{
    if (!pattern || !candidate)
        return 0;
    static t_symbol *const star = gensym("*");
    long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(pattern, &count, &keys) != ZOV_ERR_NONE)
        return 0;
    long answer = 1;
    for (long k = 0; k < count && answer; ++k) {
        long pc = 0, cc = 0;
        t_atom *pv = nullptr, *cv = nullptr;
        dictionary_getatoms_ext(pattern, keys[k], 0, &pc, &pv);
        if (dictionary_getatoms_ext(candidate, keys[k], 0, &cc, &cv) != ZOV_ERR_NONE || cc < 1 || !cv) {
            answer = 0;
            break;
        }
        const t_atom first = pc >= 1 && pv ? asSymbol(pv[0]) : t_atom{};
        if (pc < 1 || !pv || (first.a_type == ATOM_SYMBOL && first.a_w.w_sym == star))
            continue;
        // Every atom is compared with its partner; a value of another length does not match.
        if (pc != cc) {
            answer = 0;
            break;
        }
        for (long i = 0; i < pc; ++i) {
            const t_atom a = asSymbol(pv[i]), b = asSymbol(cv[i]);
            bool same = a.a_type == b.a_type;
            if (same && a.a_type == ATOM_LONG)
                same = a.a_w.w_long == b.a_w.w_long;
            else if (same && a.a_type == ATOM_FLOAT)
                same = a.a_w.w_float == b.a_w.w_float;
            else if (same && a.a_type == ATOM_SYMBOL)
                same = a.a_w.w_sym == b.a_w.w_sym;
            else if (same && a.a_type == ATOM_OBJECT)
                same = a.a_w.w_obj == b.a_w.w_obj;
            if (!same) {
                answer = 0;
                break;
            }
        }
    }
    if (keys)
        dictionary_freekeys(pattern, count, keys);
    return answer;
}

} // extern "C"
