/* Dictionaries from text and box text, objects made from them, values found by path, the
   dump, argument replacement and applying one attribute from a dictionary.

   Objects are made from dictionaries through the patcher's "newobject"; paths read as
   a::b[1]::c. */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/dataseams.h"
#include "data/dictionaryattributes.h"
#include "data/dictionaryinternals.h"
#include "data/stringobject.h"
#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/strings.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeattributes.h"
#include "object/objects.h"

using namespace zov::data;

namespace {

/* Texts handed to the parser are cut here, as the formatting functions promise. */
constexpr size_t textLimit = 4096;
/* Path copies and dump lines. */
constexpr size_t lineLimit = 2048;
/* Error texts are written into the caller's buffer of at least this size. */
constexpr size_t errorLimit = 256;

using zov::sym;

// The text is cut to 255 characters and a terminator, and a null errstr skips the write, so
// callers may pass on what they were given. The arguments travel through C varargs, so pass only
// plain types such as const char * and long, not a std::string.
template <typename... Args>
void setError(char *errstr, const char *fmt, Args... args)
{
    if (errstr)
        std::snprintf(errstr, errorLimit, fmt, args...);
}

/* A name and the index in square brackets that ends it, when it has one. */
struct IndexedName {
    std::string name;
    // A negative index means that no usable brackets were found; callers test for below 0, not for
    // -1 alone.
    long index = -1;
};

/* Inner parts of a path: "name[N]" with N a decimal number of 0 or more. */
IndexedName splitInner(const std::string &part)
{
    size_t open = part.rfind('[');
    size_t close = part.rfind(']');
    if (open == std::string::npos || close != part.size() - 1 || open > close)
        return {part, -1};
    std::string digits = part.substr(open + 1, close - open - 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return {part, -1};
    return {part.substr(0, open), std::strtol(digits.c_str(), nullptr, 10)};
}

/* The last part: the key and the index after its first '[' when it ends in ']'. */
IndexedName splitLast(const std::string &part)
{
    if (part.empty() || part.back() != ']')
        return {part, -1};
    size_t open = part.find('[');
    if (open == std::string::npos)
        return {part, -1};
    return {part.substr(0, open), std::atol(part.c_str() + open + 1)};
}

// Cuts at each "::", so "a::b[1]::c" gives "a", "b[1]" and "c". The tail is pushed even when
// empty, so the result has at least one part and parts.back() is valid for the caller. At most
// 2047 bytes of the path are read.
std::vector<std::string> splitPath(const char *path)
{
    std::string text(path, strnlen(path, lineLimit - 1));
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at = text.find("::"); at != std::string::npos; at = text.find("::", from)) {
        parts.push_back(text.substr(from, at - from));
        from = at + 2;
    }
    parts.push_back(text.substr(from));
    return parts;
}

/* Follows one inner part of a path; null (with the error written) when it leads nowhere. */
t_dictionary *followPart(t_dictionary *current, const std::string &part, char *errstr)
{
    IndexedName inner = splitInner(part);
    t_symbol *name = sym(inner.name.c_str());
    // Without an index the key itself must hold a dictionary; with one, the key's atoms are
    // fetched and the chosen atom must be a dictionary.
    if (inner.index < 0) {
        t_object *next = nullptr;
        if (dictionary_getdictionary(current, name, &next) != ZOV_ERR_NONE) {
            setError(errstr, "no dictionary named %s, cannot get value", name->s_name);
            return nullptr;
        }
        return reinterpret_cast<t_dictionary *>(next);
    }
    long argc = 0;
    t_atom *argv = nullptr;
    if (dictionary_getatoms(current, name, &argc, &argv) != ZOV_ERR_NONE) {
        setError(errstr, "no dictionary named %s, cannot get value", name->s_name);
        return nullptr;
    }
    // The index cannot be negative at this point, so this upper check is all that keeps argv +
    // inner.index inside the block.
    if (inner.index >= argc) {
        setError(errstr, "index %ld out of range for dictionary named %s", inner.index, name->s_name);
        return nullptr;
    }
    t_object *element = objectOfClass(argv + inner.index, dictionaryNames().dictionary);
    if (!element) {
        setError(errstr, "index %ld for dictionary named %s is not itself a dictionary", inner.index, name->s_name);
        return nullptr;
    }
    return reinterpret_cast<t_dictionary *>(element);
}

// The caller starts and ends args; this function only consumes it, so args must not be read again
// afterwards.
t_dictionary *dictionaryFromFormat(const char *fmt, va_list args)
{
    char text[textLimit];
    vsnprintf_zero(text, sizeof text, fmt, args);
    return dictionary_fromtext(text);
}

/* The dictionary under "box" of a new outer dictionary given to the patcher; both freed. */
t_object *newObjectFromBox(t_object *patcher, t_dictionary *box)
{
    if (!box)
        return nullptr;
    t_dictionary *outer = dictionary_new();
    if (!outer) {
        object_free(box);
        return nullptr;
    }
    // Once appended, box belongs to outer and goes with it when outer is freed. Only a failed
    // append leaves box to be freed separately; freeing it in both cases would release it twice.
    if (dictionary_appenddictionary(outer, sym("box"), reinterpret_cast<t_object *>(box)) != ZOV_ERR_NONE)
        object_free(box);
    // A null patcher makes no object here, but outer is still freed below, so callers never have
    // to clean up the box themselves.
    t_object *made = newobject_fromdictionary(patcher, outer);
    object_free(outer);
    return made;
}

// All three texts are passed whatever fmt holds, since snprintf ignores surplus arguments. A
// format may therefore use up to three %s and no other conversion; numbers are turned into text by
// the caller.
void dumpLine(bool debugout, const char *fmt, const std::string &a = {}, const std::string &b = {},
              const std::string &c = {})
{
    char line[lineLimit];
    std::snprintf(line, sizeof line, fmt, a.c_str(), b.c_str(), c.c_str());
    if (debugout)
        cpost("%s\n", line);
    else
        post("%s", line);
}

std::string atomText(const t_atom &a)
{
    const char *text = atom_string(&a);
    return std::string(text ? text : "", text ? strnlen(text, lineLimit - 1) : 0);
}

// Declared ahead because dumpEntries and dumpNested call each other to descend into nested
// dictionaries.
void dumpEntries(t_dictionary *d, bool recurse, bool debugout);

// Opens a value one level down: a dictionary is dumped between begin and end lines, an atom array
// gets one line for each item, with dictionary items opened in the same way. An atom array inside
// another gets its item line but is not opened.
void dumpNested(const t_atom &value, bool recurse, bool debugout)
{
    if (!recurse)
        return;
    if (t_object *nested = objectOfClass(&value, dictionaryNames().dictionary)) {
        dumpLine(debugout, "--begin--");
        dumpEntries(reinterpret_cast<t_dictionary *>(nested), recurse, debugout);
        dumpLine(debugout, "--end--");
        return;
    }
    t_object *array = objectOfClass(&value, dictionaryNames().atomarray);
    if (!array)
        return;
    auto *aa = reinterpret_cast<t_atomarray *>(array);
    dumpLine(debugout, "-> atomarray (%s items)", std::to_string(aa->ac));
    for (t_atom_long i = 0; i < aa->ac; ++i) {
        dumpLine(debugout, "%s: %s", std::to_string(i), atomText(aa->av[i]));
        if (t_object *item = objectOfClass(aa->av + i, dictionaryNames().dictionary)) {
            dumpLine(debugout, "--begin--");
            dumpEntries(reinterpret_cast<t_dictionary *>(item), recurse, debugout);
            dumpLine(debugout, "--end--");
        }
    }
}

void dumpEntries(t_dictionary *d, bool recurse, bool debugout)
{
    forEachEntry(d, [&](t_dictionary_entry *e) {
        dumpLine(debugout, "key: %s, type %s, value %s", e->key->s_name, std::to_string(e->value.a_type),
                 atomText(e->value));
        dumpNested(e->value, recurse, debugout);
    });
}

/* The text of a value for comparing replaced arguments: a string's text, else the atom's. */
std::string valueText(const t_atom &a)
{
    if (t_string *s = stringInAtom(&a))
        return s->s_text ? s->s_text : "";
    return atomText(a);
}

// Long and float count as one kind, so a stored 1 fits a current value of 0.5; other types must
// match exactly.
bool sameKind(const t_atom &a, const t_atom &b)
{
    auto numeric = [](short t) { return t == ATOM_LONG || t == ATOM_FLOAT; };
    return a.a_type == b.a_type || (numeric(a.a_type) && numeric(b.a_type));
}

/* Whether a key's atoms fit an attribute's current value, by count, style and types. */
bool fitsCurrent(long argc, const t_atom *argv, long curc, const t_atom *curv, t_symbol *style)
{
    // An empty value fits nothing, even when the attribute's current value is empty too.
    if (argc != curc || argc < 1)
        return false;
    if (argc == 1 && style == sym("onoff"))
        return argv[0].a_type == ATOM_LONG && argv[0].a_w.w_long < 2;
    // Colour parts are checked by range rather than type alone: 0.2 0.4 1. 1. fits, while a first
    // atom that is a long, or a part above 1.0, rules the key out.
    if (argc == 4 && style == sym("rgba")) {
        if (argv[0].a_type != ATOM_FLOAT)
            return false;
        for (long i = 0; i < 4; ++i)
            if (atom_getfloat(argv + i) > 1.0)
                return false;
        return true;
    }
    for (long i = 0; i < argc; ++i)
        if (!sameKind(argv[i], curv[i]))
            return false;
    return true;
}

} // namespace

extern "C" {

// Follows the inner parts one dictionary at a time, then reads the last key. On an error argc and
// argv are left untouched, and errstr is written only when an inner part fails, not when the last
// key is missing. The atoms handed out are those dictionary_getatoms answers, not a copy made
// here.
t_zov_err dictionary_get_ex(t_dictionary *d, t_symbol *path, long *argc, t_atom **argv, char *errstr)
{
    if (!d || !path || !path->s_name || !argc || !argv)
        return ZOV_ERR_GENERIC;
    std::vector<std::string> parts = splitPath(path->s_name);
    t_dictionary *current = d;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        current = followPart(current, parts[i], errstr);
        if (!current)
            return ZOV_ERR_GENERIC;
    }
    IndexedName last = splitLast(parts.back());
    long count = 0;
    t_atom *atoms = nullptr;
    t_zov_err err = dictionary_getatoms(current, sym(last.name.c_str()), &count, &atoms);
    if (err != ZOV_ERR_NONE)
        return err;
    // With 10 20 30 under "c", "c" gives all three atoms, "c[1]" gives one atom, 20, and "c[5]"
    // gives a count of 0 and a null pointer. That last case still answers ZOV_ERR_NONE, so callers
    // must look at the count.
    if (count == 0 || !atoms || last.index < 0) {
        *argc = count;
        *argv = atoms;
    } else if (last.index >= count) {
        *argc = 0;
        *argv = nullptr;
    } else {
        *argc = 1;
        *argv = atoms + last.index;
    }
    return ZOV_ERR_NONE;
}

// Values are kept only behind an "@" name: "x @a 1 @b 2 3" stores 1 under a and 2 3 under b, drops
// x, and a name without values adds no entry. Null text gives an empty dictionary, which the
// caller owns like any other result.
t_dictionary *dictionary_fromtext(const char *text)
{
    t_dictionary *d = dictionary_new();
    if (!d || !text)
        return d;
    zov::OwnedAtoms atoms;
    atom_setparse(&atoms.count, &atoms.atoms, text);
    // The count is passed as a short, so it is capped first. Uncapped, 40000 atoms would become
    // -25536 and attr_args_dictionary would return without storing anything.
    if (atoms.count > 0)
        attr_args_dictionary(d, static_cast<short>(atoms.count > 32767 ? 32767 : atoms.count), atoms.atoms);
    return d;
}

t_dictionary *dictionary_sprintf(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    t_dictionary *d = dictionaryFromFormat(fmt, args);
    va_end(args);
    return d;
}

t_dictionary *dictionary_fromboxtext(const char *boxtext)
{
    if (!boxtext)
        return nullptr;
    std::string text;
    // Text that starts with newobj already carries its own attributes and only needs the class
    // name in front. Other text becomes one quoted value of @text, so its spaces and any "@" in it
    // stay part of that value.
    if (std::strncmp(boxtext, "newobj", 6) == 0) {
        text = std::string("@zovclass ") + boxtext;
    } else {
        text = "@zovclass newobj @text \"";
        // The loop leaves room for the worst case: it enters with at most 4092 characters, an
        // escaped quote adds two to reach 4094, and the closing quote makes 4095. Long text is
        // thus cut without losing the closing quote or parting a backslash from its quote.
        for (const char *p = boxtext; *p && text.size() + 2 < textLimit - 1; ++p) {
            if (*p == '"')
                text += '\\';
            text += *p;
        }
        text += '"';
    }
    // Only the newobj branch can get this long; the quoted branch stops at 4095 by itself.
    if (text.size() >= textLimit)
        text.resize(textLimit - 1);
    return dictionary_fromtext(text.c_str());
}

// The dictionary stays the caller's to free. Null comes back both when the patcher's method fails
// and when it answers something other than an object.
t_object *newobject_fromdictionary(t_object *patcher, t_dictionary *d)
{
    if (!patcher || !d)
        return nullptr;
    t_atom arg = zov::objectAtom(d);
    t_atom result{};
    if (object_method_typed(patcher, sym("newobject"), 1, &arg, &result) != ZOV_ERR_NONE)
        return nullptr;
    return result.a_type == ATOM_OBJECT ? result.a_w.w_obj : nullptr;
}

t_object *newobject_fromboxtext(t_object *patcher, const char *text)
{
    return newObjectFromBox(patcher, dictionary_fromboxtext(text));
}

t_object *newobject_sprintf(t_object *patcher, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    t_dictionary *box = dictionaryFromFormat(fmt, args);
    va_end(args);
    return newObjectFromBox(patcher, box);
}

t_zov_err dictionary_dump(t_dictionary *d, long recurse, long debugout)
{
    if (d)
        dumpEntries(d, recurse != 0, debugout != 0);
    return ZOV_ERR_NONE;
}

// Replaces arguments in the dictionary's own atoms and hands back the values from before, strings
// turned into symbols. With a result of 1 the caller owns the block in outv; with 0 outc is 0 and
// outv null, provided both pointers were given.
long dictionary_replaceargs(t_dictionary *d, t_symbol *key, long argc, t_atom *argv, char prefix,
                            long makeplaceholder, long *outc, t_atom **outv)
{
    if (!outc || !outv)
        return 0;
    *outc = 0;
    *outv = nullptr;
    long count = 0;
    t_atom *stored = nullptr;
    if (dictionary_getatoms_ext(d, key, 0, &count, &stored) != ZOV_ERR_NONE || count < 1)
        return 0;
    long copied = 0;
    t_atom *copy = nullptr;
    if (copyatoms(count, stored, &copied, &copy) != ZOV_ERR_NONE)
        return 0;
    bool changed = false;
    for (long i = 0; i < count; ++i) {
        // Work is done on a copy of the atom, so an entry in which nothing is replaced keeps its
        // string object.
        t_atom work = stored[i];
        t_string *s = stringInAtom(&work);
        if (s)
            atom_setsym(&work, gensym(s->s_text ? s->s_text : ""));
        if (!atom_replacearg(&work, argc, argv, prefix, makeplaceholder, 0))
            continue;
        stored[i] = work;
        // The saved atom must take the text as a symbol before the string is freed, because s_text
        // goes with the string and the comparison below reads the saved name.
        if (s) {
            atom_setsym(copy + i, gensym(s->s_text ? s->s_text : ""));
            object_free(s);
        }
        // Old and new are compared as text: "#1" turned into 7 is a change, while a string
        // replaced by a symbol of the same text is not. An old value that is not a symbol here
        // counts as changed.
        if (copy[i].a_type != ATOM_SYMBOL || valueText(stored[i]) != copy[i].a_w.w_sym->s_name)
            changed = true;
    }
    // Entries may have been rewritten from string to symbol even on this path, so 0 means that no
    // text differs, not that the dictionary was left alone.
    if (!changed) {
        sysmem_freeptr(copy);
        return 0;
    }
    // Strings that were not replaced still belong to the dictionary, so the saved atoms take their
    // text and the strings are not freed.
    for (long i = 0; i < count; ++i)
        if (t_string *s = stringInAtom(copy + i))
            atom_setsym(copy + i, gensym(s->s_text ? s->s_text : ""));
    *outc = count;
    *outv = copy;
    return 1;
}

// Sets one attribute from the key of the same name, or failing that from the first key whose atoms
// suit its current value. Answers ZOV_ERR_GENERIC when no key serves, else what setting the
// attribute answered.
t_zov_err dictionary_applyattributes(t_dictionary *d, t_object *obj, t_symbol *attrname)
{
    if (!d || !obj || !attrname)
        return ZOV_ERR_GENERIC;
    long keycount = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys(d, &keycount, &keys) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    const bool fill = dataSeams().isFillAttribute(obj, attrname) != 0;
    const size_t nameLength = std::strlen(attrname->s_name);
    t_zov_err result = ZOV_ERR_GENERIC;
    bool done = false;
    for (long i = 0; i < keycount && !done; ++i) {
        long argc = 0;
        t_atom *argv = nullptr;
        if (dictionary_getatoms(d, keys[i], &argc, &argv) != ZOV_ERR_NONE)
            continue;
        // An exact key settles the result even when setting the value fails; no other key is tried
        // after it.
        if (keys[i] == attrname) {
            result = object_attr_setvalueof(obj, attrname, argc, argv);
            done = true;
        } else if (fill && argc > 0 && std::strncmp(keys[i]->s_name, attrname->s_name, nameLength) == 0) {
            object_attr_setvalueof(obj, attrname, argc, argv);
        }
    }
    // The style and current value serve as the pattern for the fallback. Keys are tried in the
    // order dictionary_getkeys gives them, so with several fitting keys the first wins. Without a
    // style name only count and atom types decide.
    if (!done) {
        zov::OwnedAtoms style;
        zov::OwnedAtoms current;
        object_attr_attr_getvalueof(obj, attrname, sym("style"), &style.count, &style.atoms);
        object_attr_getvalueof(obj, attrname, &current.count, &current.atoms);
        t_symbol *styleName = style.count > 0 ? atom_getsym(style.atoms) : nullptr;
        for (long i = 0; i < keycount && !done; ++i) {
            long argc = 0;
            t_atom *argv = nullptr;
            if (dictionary_getatoms(d, keys[i], &argc, &argv) != ZOV_ERR_NONE)
                continue;
            if (fitsCurrent(argc, argv, current.count, current.atoms, styleName)) {
                result = object_attr_setvalueof(obj, attrname, argc, argv);
                done = true;
            }
        }
    }
    dictionary_freekeys(d, keycount, keys);
    return result;
}

} // extern "C"
