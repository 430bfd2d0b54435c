/* A box's dictionary form: the keys a box writes, in order, and what it leaves out because it
   is at its default or follows its style. Class attributes go in their class's registration
   order, instance attributes sorted, a placeholder's kept entries in its dictionary's order:
   never a hash table's slot order, which changes from run to run. */
#include "box/boxdictionary.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "box/boxinternal.h"
#include "box/style.h"
#include "box/styleinternals.h"
#include "data/stringobject.h"
#include "kernel/atomtext.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"

using namespace zov::box;

namespace {

t_symbol *sym(const char *s) { return gensym(s); }

bool isArrayAttribute(t_object *attr) { return attr && object_classname(attr) == sym("attr_offset_array"); }

void appendSymbolIfSet(t_dictionary *d, const char *key, t_symbol *value)
{
    if (value && value != names().empty && value->s_name[0])
        dictionary_appendsym(d, sym(key), value);
}

void appendTextIfSet(t_dictionary *d, const char *key, const char *value)
{
    if (value && *value)
        dictionary_appendsym(d, sym(key), gensym(value));
}

/* The box text: the unexpanded text when the patcher keeps it, else the atoms as text. */
bool appendBoxText(t_jbox *b, t_dictionary *d)
{
    if (!b->b_binbuf)
        return false;
    t_jpatcher *p = patcherOf(b);
    if (p && p->save_frozen_text && object_attr_get(&b->b_ob, names().frozen_text)) {
        if (auto *s = reinterpret_cast<t_string *>(object_attr_getobj(b, names().frozen_text))) {
            dictionary_appendstring(d, names().text, string_getptr(s));
            return true;
        }
    }
    const std::string text = boxAtomsText(b);
    if (!text.empty())
        dictionary_appendstring(d, names().text, text.c_str());
    return true;
}

bool fieldDontSave(t_object *field) { return field && object_attr_getlong(field, sym("dontsave")) != 0; }

void appendLineCounts(t_jbox *b, t_dictionary *d, bool keptAtoms)
{
    t_object *field = b->b_textfield;
    if (!field || fieldDontSave(field))
        return;
    if (!keptAtoms) {
        const std::string text = fieldText(field);
        if (!text.empty())
            dictionary_appendstring(d, names().text, text.c_str());
    }
    const t_rect &pr = b->b_patching_rect;
    const TextLayout patching = layoutText(b, names().patching_rect, pr.width, pr.height);
    if (patching.lines >= 2)
        dictionary_appendlong(d, names().linecount, patching.lines);
    const t_rect &sr = b->b_presentation_rect;
    if (sr.width > 0 && sr.height > 0) {
        const TextLayout presentation = layoutText(b, names().presentation_rect, sr.width, sr.height);
        if (presentation.lines >= 2)
            dictionary_appendlong(d, names().presentation_linecount, presentation.lines);
    }
}

long imprintMode(t_jbox *b)
{
    t_jpatcher *p = patcherOf(b);
    return p && object_attr_get(&p->ob, sym("imprint")) ? object_attr_getlong(p, sym("imprint")) : 0;
}

/* Writes one attribute (attr, the attribute object of name) by the saving rule; answers
   whether it was frozen and not autofrozen. The attribute-attributes are read from attr found
   once: each lookup through the box by name costs as much as the rest of the rule. */
bool appendOneAttribute(t_object *o, t_object *attr, t_dictionary *d, t_symbol *name, long save, long imprint)
{
    const long frozen = object_attr_getlong(attr, names().frozen);
    if (!save && !frozen)
        return false;
    if (!frozen && !imprint && jbox_isdefaultattribute(o, name))
        return false;
    dictionary_appendattribute_frozen(d, name, name, frozen, o);
    return frozen && !object_attr_getlong(attr, names().autofrozen);
}

/* An attribute of the object itself; also an entry a placeholder keeps over a write-only
   box attribute of its name ("size"). */
bool isInstanceAttribute(t_object *o, t_symbol *name)
{
    t_class *c = object_class(o);
    if (c && class_attr_get(c, name))
        return object_attr_attr_getlong(o, name, names().bogus) != 0;
    return object_attr_get(o, name) != nullptr;
}

} // namespace

namespace zov::box {

bool boxKeyLess(const t_symbol *a, const t_symbol *b)
{
    const auto *x = reinterpret_cast<const signed char *>(a->s_name);
    const auto *y = reinterpret_cast<const signed char *>(b->s_name);
    for (; *x && *y; ++x, ++y)
        if (*x != *y)
            return *x < *y;
    return *x == 0 && *y != 0;
}

std::vector<t_symbol *> sortedAttributeNames(t_object *o)
{
    std::vector<t_symbol *> out;
    long count = 0;
    t_symbol **attrs = nullptr;
    if (!o || object_attr_getnames(o, &count, &attrs) != ZOV_ERR_NONE)
        return out;
    out.assign(attrs, attrs + count);
    sysmem_freeptr(attrs);
    std::sort(out.begin(), out.end(), boxKeyLess);
    return out;
}

} // namespace zov::box

extern "C" {

long jbox_isdefaultattribute(t_object *o, t_symbol *name)
{
    t_object *attr = o && name ? object_attr_get(o, name) : nullptr;
    if (!attr)
        return 0;
    if (object_attr_getinherited(o, name))
        return 1;
    t_symbol *alias = object_attr_getsym(attr, styleNames().stylealias);
    if (alias && alias != names().empty && object_attr_get(o, alias) && object_attr_getinherited(o, alias))
        return 1;
    // Object defaults are not built: the "defaultname" of an attribute gives way to its
    // "default", so the rule below decides for every attribute.
    static t_symbol *const defaultKey = gensym("default");
    zov::OwnedAtoms def;
    if (object_attr_getvalueof(attr, defaultKey, &def.count, &def.atoms) != ZOV_ERR_NONE || def.count < 1)
        return 0;
    zov::OwnedAtoms value;
    if (object_attr_getvalueof(o, name, &value.count, &value.atoms) != ZOV_ERR_NONE || value.count != def.count)
        return 0;
    for (long i = 0; i < def.count; ++i)
        if (!atom_equal(value.atoms + i, def.atoms + i))
            return 0;
    return 1;
}

void jbox_appendobjectattributes(t_object *o, t_dictionary *d, t_symbol *filter, long frozen, t_symbol *key)
{
    if (!o || !d || !filter || !key)
        return;
    std::vector<t_symbol *> flagged;
    for (t_symbol *name : sortedAttributeNames(o))
        if (object_attr_attr_getlong(o, name, filter))
            flagged.push_back(name);
    if (flagged.empty())
        return;
    t_dictionary *out = dictionary_new();
    if (!out)
        return;
    dictionary_readonly(out, 1);
    for (t_symbol *name : flagged) {
        zov::OwnedAtoms value;
        if (object_attr_getvalueof_frozen(o, name, frozen, &value.count, &value.atoms) != ZOV_ERR_NONE ||
            value.count < 1)
            continue;
        if (value.count == 1 && !isArrayAttribute(object_attr_get(o, name)))
            dictionary_appendatom(out, name, value.atoms);
        else
            dictionary_appendatoms(out, name, value.count, value.atoms);
    }
    dictionary_appenddictionary(d, key, &out->ob);
}

void jbox_removedefaultattributes(t_object *o, t_dictionary *d)
{
    if (!o || !d)
        return;
    long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(d, &count, &keys) != ZOV_ERR_NONE)
        return;
    for (long i = 0; i < count; ++i) {
        t_object *attr = object_attr_get(o, keys[i]);
        if (!attr)
            continue;
        t_object *inner = nullptr;
        if (dictionary_entryisdictionary(d, keys[i]) &&
            dictionary_getdictionary(d, keys[i], &inner) == ZOV_ERR_NONE && inner) {
            auto *entries = reinterpret_cast<t_dictionary *>(inner);
            long n = 0;
            t_symbol **names2 = nullptr;
            dictionary_getkeys_ordered(entries, &n, &names2);
            for (long j = 0; j < n; ++j)
                if (object_attr_get(attr, names2[j]) && jbox_isdefaultattribute(attr, names2[j]))
                    dictionary_deleteentry(entries, names2[j]);
            dictionary_freekeys(entries, n, names2);
            if (dictionary_getentrycount(entries) == 0)
                dictionary_deleteentry(d, keys[i]);
        } else if (jbox_isdefaultattribute(o, keys[i])) {
            dictionary_deleteentry(d, keys[i]);
        }
    }
    dictionary_freekeys(d, count, keys);
}

void jbox_appendattrattributes(t_jbox *b, t_dictionary *d)
{
    if (!b || !d)
        return;
    t_dictionary *collection = dictionary_new();
    if (!collection)
        return;
    for (t_symbol *name : sortedAttributeNames(&b->b_ob))
        if (object_attr_attr_getlong(&b->b_ob, name, sym("attr_attr_save")))
            jbox_appendobjectattributes(object_attr_get(&b->b_ob, name), collection, names().save, 0, name);
    jbox_removedefaultattributes(&b->b_ob, collection);
    if (dictionary_getentrycount(collection) > 0)
        dictionary_appenddictionary(d, names().saved_attribute_attributes, &collection->ob);
    else
        object_free(collection);
}

void jbox_appendparameters(t_jbox *b, t_dictionary *d)
{
    if (!b || !d || !object_attr_get(&b->b_ob, names().valueof))
        return;
    if (object_attr_attr_getlong(&b->b_ob, names().valueof, names().save))
        dictionary_appendattribute(d, names().valueof, names().valueof, &b->b_ob);
    jbox_appendattrattributes(b, d);
}

void jbox_appendattributes(t_jbox *b, t_dictionary *d)
{
    if (!b || !d)
        return;
    t_object *o = &b->b_ob;
    const long imprint = imprintMode(b);
    std::vector<t_symbol *> frozenNames;
    std::vector<t_symbol *> instance;
    long count = 0;
    t_symbol **all = nullptr;
    if (object_attr_getnames(o, &count, &all) != ZOV_ERR_NONE)
        count = 0;
    /* Class attributes in the order the class registered them. */
    for (long i = 0; i < count; ++i) {
        if (isInstanceAttribute(o, all[i])) {
            instance.push_back(all[i]);
            continue;
        }
        t_object *attr = object_attr_get(o, all[i]);
        if (appendOneAttribute(o, attr, d, all[i], object_attr_getlong(attr, names().save), imprint))
            frozenNames.push_back(all[i]);
    }
    sysmem_freeptr(all);
    std::sort(instance.begin(), instance.end(), boxKeyLess);
    std::vector<t_symbol *> wanted;
    for (t_symbol *name : instance)
        if (object_attr_attr_getlong(o, name, names().instanceattr))
            wanted.push_back(name);
    if (!wanted.empty()) {
        if (t_dictionary *inst = dictionary_new()) {
            dictionary_readonly(inst, 1);
            for (t_symbol *name : wanted)
                if (appendOneAttribute(o, object_attr_get(o, name), inst, name, 1, imprint))
                    frozenNames.push_back(name);
            dictionary_appenddictionary(d, names().instance_attributes, &inst->ob);
        }
    }
    if (b->b_bogus || object_classname(o) == sym("juibogus")) {
        /* A placeholder's kept entries in the order its dictionary held them. */
        std::vector<t_symbol *> kept;
        for (t_symbol *name : instance)
            if (object_attr_attr_getlong(o, name, names().bogus))
                kept.push_back(name);
        std::stable_sort(kept.begin(), kept.end(), [o](t_symbol *x, t_symbol *y) {
            return object_attr_attr_getlong(o, x, sym("bogusplace")) < object_attr_attr_getlong(o, y, sym("bogusplace"));
        });
        for (t_symbol *name : kept)
            if (!dictionary_hasentry(d, name) && (imprint || !jbox_isdefaultattribute(o, name)))
                dictionary_appendattribute(d, name, name, o);
    }
    if (!frozenNames.empty()) {
        std::vector<t_atom> atoms;
        for (t_symbol *name : frozenNames)
            atoms.push_back(zov::symbolAtom(name));
        dictionary_appendatoms(d, names().frozen_box_attributes, static_cast<long>(atoms.size()), atoms.data());
    }
    jbox_appendparameters(b, d);
}

void jbox_append_boxview_attributes(t_jbox *b, t_dictionary *d)
{
    // No class can display a contained view until the inspector layer exists.
    if (!b || !d || !boxServices().canDisplayContainedView(b))
        return;
}

void jbox_appendtodictionary(t_jbox *b, t_dictionary *d)
{
    if (!b || !d)
        return;
    t_symbol *realclass = object_attr_get(&b->b_ob, names().realclass) ? object_attr_getsym(b, names().realclass)
                                                                         : nullptr;
    dictionary_appendsym(d, names().zovclass,
                         realclass && realclass != names().empty ? realclass : object_classname(&b->b_ob));
    appendTextIfSet(d, "hint", b->b_hint);
    appendTextIfSet(d, "annotation", b->b_annotation);
    appendSymbolIfSet(d, "varname", b->b_name);
    appendSymbolIfSet(d, "prototypename", b->b_prototypename);
    jbox_append_boxview_attributes(b, d);
    const bool keptAtoms = appendBoxText(b, d);
    appendLineCounts(b, d, keptAtoms);
    jbox_appendattributes(b, d);
    appendSymbolIfSet(d, "jspainterfile",
                      object_attr_get(&b->b_ob, sym("jspainterfile")) ? object_attr_getsym(b, sym("jspainterfile"))
                                                                      : nullptr);
    if (method jsave = zgetfn(&b->b_ob, sym("jsave")))
        jsave(b, d);
}

} // extern "C"
