/* Transforms are declared on a class's method objects (class_addtransform). The generic
   transform is made from its "@" text (parsed, never used as a format).
   "transform_changedattrs" carries an object's changed or frozen attributes into its box text
   as "@" arguments; the text grows as needed and "text" is kept as one symbol. */

#include "data/transforms.h"

#include <cstring>
#include <string>
#include <string_view>

#include "data/dictionaryattributes.h"
#include "kernel/atomtext.h"
#include "kernel/hashtab.h"
#include "kernel/seamdefaults.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributefrozen.h"
#include "object/methodobject.h"
#include "object/objects.h"

namespace zov::data {

namespace {

TransformSeams makeDefaults()
{
    TransformSeams seams;
    seams.boxObject = [](t_object *) -> t_object * { return nullptr; };
    seams.boxTextfield = [](t_object *box) -> t_object * {
        return box && object_attr_get(box, gensym("textfield")) ? object_attr_getobj(box, gensym("textfield"))
                                                                 : nullptr;
    };
    return seams;
}

TransformSeams g_seams = makeDefaults();

using zov::sym;

/* The method object of a message; before registration the class keeps its table among its
   extras. */
t_object *methodObjectOf(t_class *c, t_symbol *s)
{
    if (!c || !s)
        return nullptr;
    if (auto *methods = static_cast<t_hashtab *>(class_extra_lookup(c, sym("methods")))) {
        t_object *mo = nullptr;
        if (hashtab_lookup(methods, s, &mo) == ZOV_ERR_NONE && mo)
            return mo;
    }
    return class_getmethod_object(c, s);
}

/* A text already between double quotes is kept without them; any other text is kept whole.
   Either way the attribute holds one symbol, so a text with spaces, quotes or backslashes
   reads back as it was given. */
t_symbol *unquotedSymbol(const char *text)
{
    std::string_view v(text);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        return gensym(std::string(v.substr(1, v.size() - 2)).c_str());
    return gensym(text);
}

t_zov_err addTextAttribute(t_object *mo, const char *name, const char *text)
{
    t_atom value;
    atom_setsym(&value, unquotedSymbol(text));
    return object_addattr_atoms(mo, name, sym("symbol"), 0, 1, &value);
}

/* Where the "@" arguments of a box text begin: the first word starting with "@", outside
   quotes; the text's length when there is none. */
std::size_t argumentsStart(std::string_view text)
{
    bool quoted = false;
    bool wordStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == '\\' && i + 1 < text.size()) {
            ++i;
            wordStart = false;
            continue;
        }
        if (ch == '"') {
            quoted = !quoted;
            wordStart = false;
            continue;
        }
        if (quoted)
            continue;
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
            wordStart = true;
            continue;
        }
        if (wordStart && ch == '@')
            return i;
        wordStart = false;
    }
    return text.size();
}

/* The text before the "@" arguments, without the spaces that led to them. */
std::string textBeforeArguments(std::string_view text)
{
    std::size_t end = argumentsStart(text);
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' || text[end - 1] == '\r'))
        --end;
    return std::string(text.substr(0, end));
}

bool isFrozen(t_object *x, t_symbol *name) { return object_attr_frozen(x, name) != 0; }

/* The "@" arguments of the box text, then every attribute the user may set that changed
   since the box was made or is frozen, replacing an argument of the same name. */
void collectArguments(t_dictionary *d, t_object *obj, const char *boxtext)
{
    zov::OwnedAtoms atoms;
    atom_setparse(&atoms.count, &atoms.atoms, boxtext);
    short count = static_cast<short>(atoms.count > 32767 ? 32767 : atoms.count);
    if (count > 0 && attr_args_offset(count, atoms.atoms) < count)
        attr_args_dictionary(d, count, atoms.atoms);

    long n = 0;
    t_symbol **names = nullptr;
    if (object_attr_getnames(obj, &n, &names) != ZOV_ERR_NONE)
        return;
    for (long i = 0; i < n; ++i) {
        t_symbol *name = names[i];
        if (!object_attr_usercanset(obj, name))
            continue;
        if (!object_attr_getdirty(obj, name) && !isFrozen(obj, name))
            continue;
        zov::OwnedAtoms value;
        if (object_attr_getvalueof(obj, name, &value.count, &value.atoms) == ZOV_ERR_NONE)
            dictionary_appendatoms(d, name, value.count, value.atoms);
    }
    sysmem_freeptr(names);
}

} // namespace

TransformSeams defaultTransformSeams() { return makeDefaults(); }

const TransformSeams &transformSeams() { return g_seams; }

void setTransformSeams(const TransformSeams &seams)
{
    TransformSeams d = makeDefaults();
    TransformSeams s = seams;
    keepDefaultWhenNull(s.boxObject, d.boxObject);
    keepDefaultWhenNull(s.boxTextfield, d.boxTextfield);
    g_seams = s;
}

} // namespace zov::data

using zov::data::sym;

extern "C" {

t_zov_err class_addtransform(t_class *c, method m, const char *transformname, const char *enabler,
                             const char *label, const char *transform)
{
    if (!c || !transformname)
        return ZOV_ERR_GENERIC;
    method fn = m ? m : zov::asMethod(&object_transform_parse);
    if (class_addmethod(c, fn, transformname, ATOM_NOTCALLABLE, 0) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    t_object *mo = zov::data::methodObjectOf(c, gensym(transformname));
    if (!mo)
        return ZOV_ERR_GENERIC;
    if (transform)
        zov::data::addTextAttribute(mo, "transform", transform);
    zov::data::addTextAttribute(mo, "transformlabel", label ? label : "");
    if (enabler)
        zov::data::addTextAttribute(mo, "transformenabler", enabler);
    return ZOV_ERR_NONE;
}

void *object_transform_parse(t_object *x, t_symbol *s, t_dictionary **d)
{
    if (d)
        *d = nullptr;
    if (!x || !d)
        return nullptr;
    t_object *mo = zov::data::methodObjectOf(object_class(x), s);
    if (!mo || !object_attr_get(mo, sym("transform")))
        return nullptr;
    t_symbol *text = object_attr_getsym(mo, sym("transform"));
    if (!text)
        return nullptr;
    /* The text is parsed, never used as a format: a "%" in it is kept as it is. */
    *d = dictionary_fromtext(text->s_name);
    return *d;
}

void jnewobj_addstandardtransforms(t_class *c)
{
    class_addtransform(c, zov::asMethod(&object_transform_changedattrs), "transform_changedattrs",
                       "transform_changedattrs_enable", "Changed Attributes to Arguments", nullptr);
}

void object_transform_printattrs(t_dictionary_entry *entry, void *state)
{
    auto *text = static_cast<std::string *>(state);
    if (!entry || !text)
        return;
    *text += " @";
    *text += dictionary_entry_getkey(entry)->s_name;
    long argc = 0;
    t_atom *argv = nullptr;
    dictionary_entry_getvalues_ext(entry, 1, &argc, &argv);
    if (argc > 0)
        *text += ' ';
    /* Written so that the box reads the values back as they are: a symbol with a space
       stays one symbol. */
    std::string values;
    for (long i = 0; i < argc; ++i)
        zov::writeListAtom(values, argv[i]);
    *text += values;
}

t_zov_err object_transform_changedattrs(t_object *box, t_symbol *, t_dictionary **d)
{
    if (!box || !d)
        return ZOV_ERR_GENERIC;
    const zov::data::TransformSeams &seams = zov::data::transformSeams();
    t_object *obj = seams.boxObject(box);
    t_object *textfield = seams.boxTextfield(box);
    const char *boxtext = textfield ? static_cast<const char *>(object_method(textfield, sym("getptr"))) : nullptr;
    if (!obj || !boxtext)
        return ZOV_ERR_GENERIC;

    t_dictionary *args = dictionary_new();
    if (!args)
        return ZOV_ERR_GENERIC;
    zov::data::collectArguments(args, obj, boxtext);
    std::string text = zov::data::textBeforeArguments(boxtext);
    dictionary_funall(args, zov::asMethod(&object_transform_printattrs), &text);
    object_free(args);

    t_dictionary *result = dictionary_new();
    if (!result)
        return ZOV_ERR_GENERIC;
    dictionary_appendsym(result, sym("zovclass"), sym("newobj"));
    dictionary_appendsym(result, sym("text"), gensym(text.c_str()));
    *d = result;
    return ZOV_ERR_NONE;
}

} // extern "C"
