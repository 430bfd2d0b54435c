/* A style's dictionary form, merging a patcher's "styles" into its local table with renames
   on a clash, and style equality.

   style_appendtodictionary writes keys in the class's attribute order. */
#include <algorithm>
#include <cstring>
#include <vector>

#include "box/style.h"
#include "box/styleinternals.h"
#include "kernel/atomtext.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"

using namespace zov::box;

namespace {

/* The keys of a dictionary in entry order. */
std::vector<t_symbol *> keysOf(t_dictionary *d)
{
    // A null d gives an empty list. The symbols are copied out before the array is freed, so
    // callers have nothing to release.
    std::vector<t_symbol *> keys;
    long count = 0;
    t_symbol **array = nullptr;
    if (!d || dictionary_getkeys_ordered(d, &count, &array) != ZOV_ERR_NONE)
        return keys;
    keys.assign(array, array + count);
    dictionary_freekeys(d, count, array);
    return keys;
}

// Ordering by name text makes two lists comparable whatever order their entries were added in.
std::vector<t_symbol *> sortedKeys(t_dictionary *d)
{
    std::vector<t_symbol *> keys = keysOf(d);
    std::sort(keys.begin(), keys.end(), [](t_symbol *a, t_symbol *b) { return std::strcmp(a->s_name, b->s_name) < 0; });
    return keys;
}

/* Copies the value under key from one dictionary to another: a nested dictionary deeply,
   anything else as its atoms. */
void copyEntry(t_dictionary *from, t_symbol *fromKey, t_dictionary *to, t_symbol *toKey)
{
    // The target gets a clone, so the source keeps its own nested dictionary. If cloning fails
    // nothing is written, and the caller can tell only by looking for toKey in the target.
    if (t_dictionary *nested = dictionaryAt(from, fromKey)) {
        if (t_dictionary *copy = dictionary_clone(nested))
            dictionary_appenddictionary(to, toKey, &copy->ob);
        return;
    }
    zov::OwnedAtoms values;
    if (dictionary_copyatoms(from, fromKey, &values.count, &values.atoms) != ZOV_ERR_NONE || values.count < 1)
        return;
    if (values.count == 1)
        dictionary_appendatom(to, toKey, values.atoms);
    else
        dictionary_appendatoms(to, toKey, values.count, values.atoms);
}

bool isDictionaryAtom(const t_atom &a)
{
    // The type is tested first, so the atom is read as an object only when it holds one.
    return atom_gettype(&a) == ATOM_OBJECT &&
           object_classname_compare(static_cast<t_object *>(atom_getobj(&a)), styleNames().dictionary);
}

/* The j-th values of both styles for one attribute, compared as equality asks. */
bool valuesEqual(t_style *a, t_style *b, t_symbol *attr, t_symbol *classA, t_symbol *classB)
{
    t_atom bufferA[4], bufferB[4];
    t_atom *argvA = bufferA, *argvB = bufferB;
    long argcA = 4, argcB = 4;
    const t_zov_err ea = style_getvalueof(a, attr, attr, classA, &argcA, &argvA, nullptr);
    const t_zov_err eb = style_getvalueof(b, attr, attr, classB, &argcB, &argvB, nullptr);
    if (ea != eb)
        return false;
    // Both reads failed with the same code, so there are no values to tell the styles apart and
    // the pair counts as equal.
    if (ea != ZOV_ERR_NONE)
        return true;
    if (argcA != argcB)
        return false;
    // The counts match by now, so testing argcA covers both sides.
    if (argcA == 4)
        return style_color_equal(argvA, argvB);
    if (argcA == 1 && isDictionaryAtom(argvA[0]) && isDictionaryAtom(argvB[0]))
        return true;
    return argcA > 0 && atom_equal(argvA, argvB);
}

} // namespace

extern "C" {

// Builds a new style that the caller must free or hand to a table.
t_style *style_fromdictionary(t_dictionary *d)
{
    if (!d)
        return nullptr;
    t_symbol *name = nullptr;
    if (dictionary_getsym(d, styleNames().name, &name) != ZOV_ERR_NONE || !name)
        name = symbol_unique();
    t_style *s = style_new(name);
    if (!s)
        return nullptr;
    t_atom_long multi = 0;
    dictionary_getlong(d, styleNames().multi, &multi);
    s->multi = multi;
    // The file form nests class, then attribute; s->values nests attribute, then class. An entry
    // bgcolor inside button therefore lands in the button entry of values' bgcolor. Keys such as
    // name and multi hold no dictionary and are skipped.
    for (t_symbol *classKey : keysOf(d)) {
        t_dictionary *perClass = dictionaryAt(d, classKey);
        if (!perClass)
            continue;
        for (t_symbol *attr : keysOf(perClass)) {
            t_dictionary *target = childDictionary(s->values, attr);
            if (!target)
                continue;
            copyEntry(perClass, attr, target, classKey);
            // Clears the inherited bit only once the copy has landed. While that bit is set,
            // holdsValue passes over a style other than the global one, so the value would not be
            // found.
            if (dictionary_hasentry(target, classKey))
                inheritab_setflag(&s->ob, attr, 1, 0, 0);
        }
    }
    t_symbol *parent = nullptr;
    if (dictionary_getsym(d, styleNames().parentstyle, &parent) == ZOV_ERR_NONE && parent)
        s->parent = parent;
    return s;
}

void style_appendtodictionary(t_style *s, t_dictionary *d)
{
    if (!s || !d)
        return;
    /* The class's attributes in their order, not the attribute table's: a file written twice
       reads the same. Values under other names are not written. */
    for (t_symbol *key : styleKeys()) {
        t_dictionary *perClass = dictionaryAt(s->values, key);
        if (!perClass)
            continue;
        // Turns the nesting back: each class found under this attribute gets the value in its own
        // dictionary in d, where later attributes of that class join it.
        for (t_symbol *classKey : keysOf(perClass))
            if (t_dictionary *target = childDictionary(d, classKey))
                copyEntry(perClass, classKey, target, key);
    }
    // Written even without a parent. Reading it back then sets parent to the empty symbol instead
    // of null, and the getter's walk stops at either.
    dictionary_appendsym(d, styleNames().parentstyle, s->parent ? s->parent : styleNames().empty);
    dictionary_appendsym(d, styleNames().name, s->name);
    dictionary_appendlong(d, styleNames().multi, s->multi);
}

// The new style belongs to this function until the table accepts it; every other way out after it
// is built frees it.
void style_mergetopatcher(t_object *p, t_dictionary *d, char *clashed)
{
    t_style *s = p ? style_fromdictionary(d) : nullptr;
    if (!s)
        return;
    if (t_style *existing = style_lookup(p, s->name)) {
        // An equal style under the same name is already there, so the copy is dropped with no
        // rename and clashed stays as it was.
        if (style_equal(s, existing)) {
            object_free(s);
            return;
        }
        // The old name is kept because s->name is overwritten next and the rename needs both.
        t_symbol *old = s->name;
        s->name = style_uniquename(p, old);
        // The flag is set but never cleared here, so the caller must zero it first and can share
        // one flag across several merges.
        if (clashed)
            *clashed = 1;
        style_addrename(p, old, s->name);
    }
    t_hashtab *table = style_gethashtab(p, 1);
    // A patcher's style must not enter the table returned for a null patcher, so getting that one
    // back counts as failure.
    if (!table || table == style_gethashtab(nullptr, 0) || hashtab_store(table, s->name, &s->ob) != ZOV_ERR_NONE)
        object_free(s);
}

long style_equal(t_style *a, t_style *b)
{
    // Two null styles are equal; a null and a real one are not.
    if (!a || !b)
        return a == b;
    if ((a->multi != 0) != (b->multi != 0) || a->multi != b->multi)
        return 0;
    const std::vector<t_symbol *> attrsA = sortedKeys(a->values);
    const std::vector<t_symbol *> attrsB = sortedKeys(b->values);
    // Compares length and symbols, so past this point both styles hold the same attributes.
    if (attrsA != attrsB)
        return 0;
    for (t_symbol *attr : attrsA) {
        const std::vector<t_symbol *> classesA = sortedKeys(dictionaryAt(a->values, attr));
        const std::vector<t_symbol *> classesB = sortedKeys(dictionaryAt(b->values, attr));
        // Equal sizes keep the shared index j within both lists.
        if (classesA.size() != classesB.size())
            return 0;
        for (size_t j = 0; j < classesA.size(); ++j)
            if (!valuesEqual(a, b, attr, classesA[j], classesB[j]))
                return 0;
    }
    return 1;
}

} // extern "C"
