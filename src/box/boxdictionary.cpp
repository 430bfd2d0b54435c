/* A box's dictionary form: the keys a box writes, in order, and what it leaves out because it
   is at its default or follows its style. Class attributes go in their class's registration
   order, instance attributes sorted, a placeholder's kept entries in its dictionary's order:
   never a hash table's slot order, which changes from run to run.

   boxKeyLess and sortedAttributeNames give the one stable order of saved attribute names
   (signed bytes, a prefix first), used for instance attributes and the object-box attribute
   dictionaries; class attributes follow object_attr_getnames (object/attributeorder.h).
   appendObjectAttributesOf is jbox_appendobjectattributes over names already listed, so that a
   writer reading several filters of one object (the object box's "jsave") lists its attributes
   once; inside a patcher write, which of a class's attributes carry each filter is asked once
   per class (flaggedAttributes) for objects without attributes of their own. jbox_append_boxview_attributes writes nothing until contained views exist.

   Save plans: what each box class writes is worked out once per class (its attributes in
   registration order with the getter, "save", "frozen", "default", "stylealias" and
   "defaultattr" of each), so that writing a box asks the box only for its inherited flags and
   values. A plan is made again when the class gains an attribute, when an attribute's getter or
   filter is replaced, and after renewSavePlans: the patcher calls it when a save begins,
   class_attr_setstyle and class_attr_setfill when they change an attribute's "save". Inside a
   SavePlanScope (a patcher write in progress on this thread) each class's plan is checked
   against the class's attribute table at the class's first box and trusted for the rest of the
   write; counting the table walks all its slots, at every box otherwise. Each thread keeps the
   last plan it used, found again without the plans' lock (still checked as above). A plain
   attribute with a default (no style getter, no alias) has its value compared before its
   inherited flag is looked up, and the flags' slots are asked for (a prefetch) when the plan is
   found: the flags table lies far from the box in a large patcher, and a value at its default
   is left out either way.

   A box with attributes of its own (frozen, instance or kept by a placeholder), or of a class
   that lists or finds attributes itself (attr_getnames, attr_get) or marks class attributes
   "bogus" or "instanceattr", is written attribute by attribute through the box, as before plans
   existed; both ways write the same (tested). An attribute-attribute changed with
   class_attr_addattr_* after boxes of its class were written takes effect from the next save
   (or renewSavePlans); the object system tells no one of such a change, and checking every
   attribute-attribute at each box write costs what the plan saves. An attribute with a
   "defaultname" is compared with its object default.

   A box write reads its text field's text in place (zov::toolkit::textForReading), never
   through "gettextptr", which empties the field's measurement cache: a box whose text, font and
   width are unchanged is not laid out again at the next save. Headless, while a box's text and
   width are those it was loaded with, its write takes the loaded line counts without asking the
   field's "getlayoutinfo": the headless answer is those counts whatever the field measures, and
   making the field's font reads three style attributes through the style chain (a quarter of a
   box write). With a font service installed, or once the text or width changed, the field is
   asked as before. A class keeps its attributes in a hash table keyed by symbol address; the
   object system records their registration order beside it. */
#include "box/boxdictionary.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "box/boxinternal.h"
#include "box/boxview.h"
#include "box/objectdefaults.h"
#include "box/fill.h"
#include "box/style.h"
#include "box/styleinternals.h"
#include "data/stringobject.h"
#include "kernel/atomarray.h"
#include "kernel/atomtext.h"
#include "kernel/dispatch.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributeorder.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectseams.h"
#include "object/objectstore.h"
#include "toolkit/fontmeasure.h"
#include "toolkit/textfield.h"

using namespace zov::box;

namespace {

using zov::sym;

/* Names asked for on every box written, interned once. */
struct SaveNames {
    t_symbol *attributes, *imprint, *juibogus, *jsave, *jspainterfile;
};

const SaveNames &saveNames()
{
    static const SaveNames n{gensym("attributes"), gensym("imprint"),
                             gensym("juibogus"),   gensym("jsave"),    gensym("jspainterfile")};
    return n;
}

bool isArrayAttribute(t_object *attr)
{
    static t_symbol *const array = gensym("attr_offset_array");
    return attr && object_classname(attr) == array;
}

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

/* The box text: the unexpanded text when the patcher keeps it, else the atoms as text.
   mayBeFrozen is false when the box is known to hold no frozen text. */
bool appendBoxText(t_jbox *b, t_dictionary *d, bool mayBeFrozen)
{
    if (!b->b_binbuf)
        return false;
    t_jpatcher *p = patcherOf(b);
    if (mayBeFrozen && p && p->save_frozen_text && object_attr_get(&b->b_ob, names().frozen_text)) {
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


/* The line count "getlayoutinfo" gives at a size; slot 0 patching, 1 presentation. The text
   is read in place: asked for through "gettextptr", the field would empty its measurement
   cache, and every save would lay every text out again. Headless nothing is measured, and
   while the text and the width are as loaded the line count the box was loaded with stands,
   as when the box sizes itself: then the field is not asked at all, since its answer would be
   dropped and making its font reads three style attributes through the style chain. */
long savedLineCount(t_jbox *b, int slot, double width, double height)
{
    const jbox_private *p = b->b_private;
    if (p && p->haveLoadedText && p->loadedWidth[slot] == width &&
        zov::toolkit::fontMeasurer().measureWrapped == zov::toolkit::headlessFontMeasurer().measureWrapped) {
        const char *text = zov::toolkit::textForReading(b->b_textfield);
        if (text && p->loadedText == text)
            return p->loadedLines[slot];
    }
    double w = width, h = height, oneLineWidth = 0, oneLineHeight = 0;
    long lines = 0;
    object_method(b->b_textfield, names().getlayoutinfo, reinterpret_cast<void *>(1), &w, &h, &lines, &oneLineWidth,
                  &oneLineHeight);
    return lines;
}

void appendLineCounts(t_jbox *b, t_dictionary *d, bool keptAtoms)
{
    t_object *field = b->b_textfield;
    if (!field || zov::toolkit::dontSave(field))
        return;
    if (!keptAtoms) {
        const char *text = zov::toolkit::textForReading(field);
        if (text && *text)
            dictionary_appendstring(d, names().text, text);
    }
    const t_rect &pr = b->b_patching_rect;
    const long patching = savedLineCount(b, 0, pr.width, pr.height);
    if (patching >= 2)
        dictionary_appendlong(d, names().linecount, patching);
    const t_rect &sr = b->b_presentation_rect;
    if (sr.width > 0 && sr.height > 0) {
        const long presentation = savedLineCount(b, 1, sr.width, sr.height);
        if (presentation >= 2)
            dictionary_appendlong(d, names().presentation_linecount, presentation);
    }
}

long imprintMode(t_jbox *b)
{
    t_jpatcher *p = patcherOf(b);
    t_symbol *imprint = saveNames().imprint;
    return p && object_attr_get(&p->ob, imprint) ? object_attr_getlong(p, imprint) : 0;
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

/* What a box class writes, worked out once: its attributes in registration order with the
   attribute-attributes the saving rule reads. Asked through each box, every one of them costs
   several locked table look-ups, for every box of every save; they are the class's, the same
   for every box that has no attributes of its own. */
struct PlannedAttribute {
    t_symbol *name = nullptr;
    t_attr *record = nullptr;
    method get = nullptr;       // the accessor the attribute answered "getmethod" with
    method seenGet = nullptr;   // the record's getter and filter when planned: a replaced
    void *seenFilter = nullptr; // accessor (a later class_attr_setstyle) calls for a new plan
    t_symbol *alias = nullptr;  // "stylealias", null when none
    bool aliasInClass = false;  // the class has the attribute the alias names
    bool save = false;
    bool frozen = false;
    bool array = false;
    bool defaultattr = false;      // the object answers "defaultattr" for its inherited state
    bool aliasDefaultattr = false; // the same for the alias's target
    bool hasDefault = false;
    /* A default to compare with and a plain getter (not one reading through the style chain,
       no alias): the value is read before the inherited flag, since a value at its default is
       left out either way and the flag lives in a table of its own, far from the box. */
    bool valueFirst = false;
    bool named = false; // a "defaultname": the object defaults decide, not "default"
    std::vector<t_atom> defaults;
};

struct ClassPlan {
    t_hashtab *table = nullptr;
    t_atom_long size = 0; // attributes in the table when planned: classes only ever add them
    uint64_t epoch = 0;
    bool generic = false; // the class lists or finds attributes itself, or marks instance ones
    bool targetHook = false;
    bool realclass = false;
    bool jspainterfile = false;
    bool valueof = false;
    bool textInfoInClass = false; // "boxtextinfo" names a class attribute too
    std::vector<PlannedAttribute> attributes;
};

using Plan = std::shared_ptr<const ClassPlan>;

/* Plans made before the current epoch are made again: each save starts one, so a change to
   an attribute-attribute made after its class was set up is written by the next save. */
std::atomic<uint64_t> g_planEpoch{1};
std::mutex g_planLock;
std::unordered_map<t_class *, Plan> g_plans; /* guarded by g_planLock */

/* This thread's patcher writes in progress, and the classes whose plans were checked against
   their attribute tables in the outermost of them. */
thread_local int t_writeDepth = 0;
thread_local std::vector<const t_class *> t_checkedInWrite;
/* Within the outermost write: the attribute names of each class that carry an attribute-
   attribute (by class and attribute-attribute), for objects with no attributes of their own.
   A subpatcher's patcher object lists some hundred attributes, each asked three flags at every
   "p" box it saves. */
struct ClassAndKey {
    const t_class *c;
    const t_symbol *key;
    bool operator==(const ClassAndKey &o) const { return c == o.c && key == o.key; }
};
struct ClassAndKeyHash {
    size_t operator()(const ClassAndKey &k) const
    {
        return std::hash<const void *>()(k.c) * 31 + std::hash<const void *>()(k.key);
    }
};
thread_local std::unordered_map<ClassAndKey, std::vector<t_symbol *>, ClassAndKeyHash> t_flaggedInWrite;
thread_local const t_class *t_lastPlanClass = nullptr;
thread_local Plan t_lastPlan;

bool checkedInThisWrite(const t_class *c)
{
    return t_writeDepth > 0 &&
           std::find(t_checkedInWrite.begin(), t_checkedInWrite.end(), c) != t_checkedInWrite.end();
}

bool accessorsUnchanged(const ClassPlan &plan)
{
    for (const PlannedAttribute &a : plan.attributes)
        if (a.record->get != a.seenGet || a.record->filterget != a.seenFilter)
            return false;
    return true;
}

bool hasAttrAttr(t_object *attr, t_symbol *name) { return attr && object_attr_get(attr, name) != nullptr; }

PlannedAttribute planAttribute(t_class *c, t_object *attr, t_symbol *name, ClassPlan &plan)
{
    static t_symbol *const defaultKey = gensym("default");
    static t_symbol *const getmethod = gensym("getmethod");
    static t_symbol *const get = gensym("get");
    PlannedAttribute a;
    a.name = name;
    a.record = reinterpret_cast<t_attr *>(attr);
    a.get = reinterpret_cast<method>(object_method(attr, getmethod, get));
    a.seenGet = a.record->get;
    a.seenFilter = a.record->filterget;
    if (object_attr_getlong(attr, names().bogus) || object_attr_getlong(attr, names().instanceattr))
        plan.generic = true;
    a.save = object_attr_getlong(attr, names().save) != 0;
    a.frozen = object_attr_getlong(attr, names().frozen) != 0;
    a.array = isArrayAttribute(attr);
    a.defaultattr = hasAttrAttr(attr, styleNames().defaultattr);
    t_symbol *alias = object_attr_getsym(attr, styleNames().stylealias);
    if (alias && alias != names().empty) {
        a.alias = alias;
        t_object *target = class_attr_get(c, alias);
        a.aliasInClass = target != nullptr;
        a.aliasDefaultattr = hasAttrAttr(target, styleNames().defaultattr);
    }
    static t_symbol *const namedKey = gensym("defaultname");
    a.named = hasAttrAttr(attr, namedKey);
    zov::OwnedAtoms def;
    if (!a.named && object_attr_getvalueof(attr, defaultKey, &def.count, &def.atoms) == ZOV_ERR_NONE &&
        def.count > 0) {
        a.hasDefault = true;
        a.defaults.assign(def.atoms, def.atoms + def.count);
    }
    const method getter = a.record->get;
    a.valueFirst = a.hasDefault && !a.alias && getter != zov::asMethod(&object_style_getter) &&
                   getter != zov::asMethod(&object_attr_getfilldictionary);
    return a;
}

Plan buildPlan(t_object *o, t_class *c, t_atom_long size, uint64_t epoch)
{
    /* The hooks as the object system finds them for attribute look-ups. The box layer's own
       pair answers the object layer's standard listing and look-up once the text information
       exists (planFor makes it first), so it leaves the class plannable. */
    auto hook = [o](const char *name) { return zov::objectSeams().functionOf(o, sym(name)) != nullptr; };
    auto ownHook = [o](const char *name, method standard) {
        method found = zov::objectSeams().functionOf(o, sym(name));
        return found != nullptr && found != standard;
    };
    auto plan = std::make_shared<ClassPlan>();
    plan->table = c->c_attributes;
    plan->size = size;
    plan->epoch = epoch;
    plan->generic = ownHook("attr_getnames", zov::asMethod(&zov::box::boxAttrGetNames)) ||
                    ownHook("attr_get", zov::asMethod(&zov::box::boxAttrGet));
    plan->targetHook = hook("attr_gettarget");
    plan->realclass = class_attr_get(c, names().realclass) != nullptr;
    plan->jspainterfile = class_attr_get(c, saveNames().jspainterfile) != nullptr;
    plan->valueof = class_attr_get(c, names().valueof) != nullptr;
    plan->textInfoInClass = class_attr_get(c, names().boxtextinfo) != nullptr;
    for (t_symbol *name : zov::object::attributeNamesInOrder(c->c_attributes)) {
        if (t_object *attr = class_attr_get(c, name))
            plan->attributes.push_back(planAttribute(c, attr, name, *plan));
        else
            plan->generic = true;
    }
    return plan;
}

/* The names of the box's attributes of its own: instance attributes ("boxtextinfo" in every
   box made from a dictionary), frozen ones and those a placeholder keeps. */
std::vector<t_symbol *> ownAttributeNames(t_object *o)
{
    std::vector<t_symbol *> out;
    t_object *table = nullptr;
    if (object_obex_lookup(o, saveNames().attributes, &table) != ZOV_ERR_NONE || !table)
        return out;
    long count = 0;
    t_symbol **keys = nullptr;
    if (hashtab_getkeys(reinterpret_cast<t_hashtab *>(table), &count, &keys) == ZOV_ERR_NONE && keys)
        out.assign(keys, keys + count);
    sysmem_freeptr(keys);
    return out;
}

bool contains(const std::vector<t_symbol *> &names, t_symbol *name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

/* The plan of the box's class with the box's own attribute names; no plan when its class
   answers for attributes itself, or the box holds one of the attributes the plan answers for
   whole (a placeholder's "realclass"): such a box is written attribute by attribute through
   the object. */
struct BoxPlan {
    Plan plan;
    std::vector<t_symbol *> own;
};

Plan classPlan(t_object *o)
{
    t_class *c = object_class(o);
    if (!c || !c->c_attributes)
        return nullptr;
    const uint64_t epoch = g_planEpoch.load(std::memory_order_acquire);
    /* Boxes of one class come in runs: this thread's last plan is checked like any other
       without taking the table's lock. */
    Plan plan = t_lastPlanClass == c ? t_lastPlan : nullptr;
    if (!plan) {
        std::lock_guard<std::mutex> lock(g_planLock);
        auto found = g_plans.find(c);
        if (found != g_plans.end())
            plan = found->second;
    }
    const bool trusted = checkedInThisWrite(c);
    const t_atom_long size = trusted && plan ? plan->size : hashtab_getsize(c->c_attributes);
    if (!plan || plan->table != c->c_attributes || plan->size != size || plan->epoch != epoch ||
        !accessorsUnchanged(*plan)) {
        plan = buildPlan(o, c, size, epoch);
        std::lock_guard<std::mutex> lock(g_planLock);
        g_plans[c] = plan;
    }
    if (t_lastPlanClass != c || t_lastPlan != plan) {
        t_lastPlanClass = c;
        t_lastPlan = plan;
    }
    if (t_writeDepth > 0 && !trusted)
        t_checkedInWrite.push_back(c);
    return plan->generic ? nullptr : plan;
}

/* The box's inherited flags are read for every saved attribute once the text is written; in
   a large patcher their table is far from the box. Asking for its slots now lets those
   misses overlap the writing of the class name, the text and the line counts. A hint only. */
void prefetchInheritedFlags(t_object *o, const ClassPlan &plan)
{
    t_inheritab *table = inheritabOf(o);
    if (!table || !table->flags)
        return;
    for (const PlannedAttribute &a : plan.attributes)
        if (a.save)
            zov::prefetchSlotForStore(table->flags, a.name);
}

BoxPlan planFor(t_jbox *b)
{
    t_object *o = &b->b_ob;
    BoxPlan p{classPlan(o), {}};
    if (!p.plan)
        return p;
    /* "boxtextinfo", while it waits to be made, would be listed as an attribute of the box's
       own that is neither an instance attribute to save nor a kept placeholder entry: it
       writes nothing, so the write leaves it waiting (making it is most of a box's first
       write). Only a class attribute of that name would let it change what is written. */
    if (p.plan->textInfoInClass)
        zov::box::makeTextInfoAttribute(b);
    p.own = ownAttributeNames(o);
    prefetchInheritedFlags(o, *p.plan);
    for (t_symbol *whole : {names().realclass, saveNames().jspainterfile, names().valueof})
        if (contains(p.own, whole))
            return BoxPlan{};
    return p;
}

bool inheritedIn(t_object *o, t_inheritab *table, t_symbol *name, bool defaultattr)
{
    if (table) {
        t_atom_long flags = 0;
        hashtab_lookuplong(table->flags, name, &flags);
        return flags & 1;
    }
    return defaultattr && object_attr_getinherited(o, name);
}

t_zov_err readPlanned(t_object *o, const ClassPlan &plan, const PlannedAttribute &a, zov::OwnedAtoms &value)
{
    if (!a.get)
        return ZOV_ERR_GENERIC;
    using Getter = t_zov_err (*)(void *, t_object *, long *, t_atom **);
    void *target = plan.targetHook ? object_attr_gettarget(o, a.name) : o;
    return reinterpret_cast<Getter>(reinterpret_cast<void (*)()>(a.get))(target, &a.record->ob, &value.count,
                                                                          &value.atoms);
}

bool sameAtoms(const zov::OwnedAtoms &value, const std::vector<t_atom> &defaults)
{
    if (value.count != static_cast<long>(defaults.size()))
        return false;
    for (long i = 0; i < value.count; ++i)
        if (!atom_equal(value.atoms + i, &defaults[static_cast<size_t>(i)]))
            return false;
    return true;
}

/* The value as dictionary_appendattribute stores it, from the atoms already read. */
void appendValue(t_dictionary *d, const PlannedAttribute &a, const zov::OwnedAtoms &value)
{
    if (value.count < 1)
        return;
    if (value.count == 1 && !a.array) {
        dictionary_appendatom_flags(d, a.name, value.atoms, DICTIONARY_ENTRY_REFERENCE);
        return;
    }
    t_atomarray *array = atomarray_new(value.count, value.atoms);
    if (array && dictionary_appendobject(d, a.name, reinterpret_cast<t_object *>(array)) != ZOV_ERR_NONE)
        object_free(array);
}

/* The class attributes by the saving rule, from the plan: the same keys and values as asking
   the box for each (jbox_isdefaultattribute, dictionary_appendattribute_frozen), each value
   read once. */
void appendPlanned(t_object *o, const BoxPlan &box, t_dictionary *d, long imprint,
                   std::vector<t_symbol *> &frozenNames, std::vector<t_symbol *> &instance)
{
    const ClassPlan &plan = *box.plan;
    t_inheritab *inherited = inheritabOf(o);
    for (const PlannedAttribute &a : plan.attributes) {
        /* The box's own copy of a class attribute (frozen) answers for itself. */
        if (a.frozen || contains(box.own, a.name)) {
            if (isInstanceAttribute(o, a.name)) {
                instance.push_back(a.name);
                continue;
            }
            t_object *attr = object_attr_get(o, a.name);
            if (appendOneAttribute(o, attr, d, a.name, object_attr_getlong(attr, names().save), imprint))
                frozenNames.push_back(a.name);
            continue;
        }
        if (!a.save)
            continue;
        zov::OwnedAtoms value;
        if (!imprint && a.valueFirst) {
            if (readPlanned(o, plan, a, value) != ZOV_ERR_NONE || sameAtoms(value, a.defaults) ||
                inheritedIn(o, inherited, a.name, a.defaultattr))
                continue;
            appendValue(d, a, value);
            continue;
        }
        const bool aliasOwn = a.alias && contains(box.own, a.alias);
        if (!imprint && (inheritedIn(o, inherited, a.name, a.defaultattr) ||
                         (aliasOwn && object_attr_getinherited(o, a.alias)) ||
                         (a.aliasInClass && !aliasOwn && inheritedIn(o, inherited, a.alias, a.aliasDefaultattr))))
            continue;
        if (readPlanned(o, plan, a, value) != ZOV_ERR_NONE)
            continue;
        if (!imprint && a.hasDefault && sameAtoms(value, a.defaults))
            continue;
        if (!imprint && a.named && jbox_isdefaultattribute(o, a.name))
            continue;
        appendValue(d, a, value);
    }
    /* Attributes the box alone has, in the order of its table; sorted by the caller. */
    t_class *c = object_class(o);
    for (t_symbol *name : box.own)
        if (!class_attr_get(c, name))
            instance.push_back(name);
}

/* "valueof" and the attribute-attributes of a box known to have "valueof". */
void appendParameters(t_jbox *b, t_dictionary *d)
{
    if (object_attr_attr_getlong(&b->b_ob, names().valueof, names().save))
        dictionary_appendattribute(d, names().valueof, names().valueof, &b->b_ob);
    jbox_appendattrattributes(b, d);
}

/* The saved-attributes step, with the plan of the box's class when it has one. */
void appendAttributes(t_jbox *b, t_dictionary *d, const BoxPlan &box)
{
    t_object *o = &b->b_ob;
    const ClassPlan *plan = box.plan.get();
    const long imprint = imprintMode(b);
    std::vector<t_symbol *> frozenNames;
    std::vector<t_symbol *> instance;
    if (plan) {
        appendPlanned(o, box, d, imprint, frozenNames, instance);
    } else {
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
    }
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
    if (b->b_bogus || object_classname(o) == saveNames().juibogus) {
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
    if (plan ? plan->valueof : object_attr_get(o, names().valueof) != nullptr)
        appendParameters(b, d);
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

void appendObjectAttributesOf(t_object *o, const std::vector<t_symbol *> &names, t_dictionary *d, t_symbol *filter,
                              long frozen, t_symbol *key)
{
    if (!o || !d || !filter || !key)
        return;
    const std::vector<t_symbol *> flagged = flaggedAttributes(o, names, filter);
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

void renewSavePlans() { g_planEpoch.fetch_add(1, std::memory_order_acq_rel); }

std::vector<t_symbol *> flaggedAttributes(t_object *o, const std::vector<t_symbol *> &names, t_symbol *filter)
{
    static t_symbol *const attrGetnames = gensym("attr_getnames");
    static t_symbol *const attrGet = gensym("attr_get");
    t_class *c = o ? object_class(o) : nullptr;
    const bool shared = c && t_writeDepth > 0 && ownAttributeNames(o).empty() && !zgetfn(o, attrGetnames) &&
                        !zgetfn(o, attrGet);
    if (shared) {
        auto found = t_flaggedInWrite.find(ClassAndKey{c, filter});
        if (found != t_flaggedInWrite.end())
            return found->second;
    }
    std::vector<t_symbol *> flagged;
    for (t_symbol *name : names)
        if (object_attr_attr_getlong(o, name, filter))
            flagged.push_back(name);
    if (shared)
        t_flaggedInWrite.emplace(ClassAndKey{c, filter}, flagged);
    return flagged;
}

SavePlanScope::SavePlanScope()
{
    if (t_writeDepth++ == 0) {
        t_checkedInWrite.clear();
        t_flaggedInWrite.clear();
    }
}

SavePlanScope::~SavePlanScope() { --t_writeDepth; }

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
    // A named default is the user's to change: the object defaults decide while they hold a
    // value for it; otherwise its declared value stands in, like a plain "default".
    static t_symbol *const defaultKey = gensym("default"), *const namedKey = gensym("defaultname");
    if (object_attr_get(attr, namedKey)) {
        long count = 0;
        t_atom *atoms = nullptr;
        char mustfree = 0;
        if (defaults_attr_getvalueof(o, name, &count, &atoms, &mustfree) == 0) {
            if (mustfree)
                sysmem_freeptr(atoms);
            return defaults_comparevalue(o, name);
        }
        zov::OwnedAtoms named;
        if (object_attr_getvalueof(attr, namedKey, &named.count, &named.atoms) != ZOV_ERR_NONE || named.count < 1)
            return 0;
        zov::OwnedAtoms value;
        if (object_attr_getvalueof(o, name, &value.count, &value.atoms) != ZOV_ERR_NONE ||
            value.count != named.count)
            return 0;
        for (long i = 0; i < named.count; ++i)
            if (!atom_equal(value.atoms + i, named.atoms + i))
                return 0;
        return 1;
    }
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
    appendObjectAttributesOf(o, sortedAttributeNames(o), d, filter, frozen, key);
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
    appendParameters(b, d);
}

void jbox_appendattributes(t_jbox *b, t_dictionary *d)
{
    if (!b || !d)
        return;
    appendAttributes(b, d, planFor(b));
}

void jbox_append_boxview_attributes(t_jbox *b, t_dictionary *d)
{
    if (!b || !d || !boxServices().canDisplayContainedView(b))
        return;
    jboxview_dictionary_appendattributes(b, d);
}

void jbox_appendtodictionary(t_jbox *b, t_dictionary *d)
{
    if (!b || !d)
        return;
    const BoxPlan box = planFor(b);
    const ClassPlan *plan = box.plan.get();
    const bool hasRealclass = plan ? plan->realclass : object_attr_get(&b->b_ob, names().realclass) != nullptr;
    t_symbol *realclass = hasRealclass ? object_attr_getsym(b, names().realclass) : nullptr;
    dictionary_appendsym(d, names().zovclass,
                         realclass && realclass != names().empty ? realclass : object_classname(&b->b_ob));
    appendTextIfSet(d, "hint", b->b_hint);
    appendTextIfSet(d, "annotation", b->b_annotation);
    appendSymbolIfSet(d, "varname", b->b_name);
    appendSymbolIfSet(d, "prototypename", b->b_prototypename);
    jbox_append_boxview_attributes(b, d);
    // A box listed whole knows its own attributes: the frozen text is one of them when set.
    const bool keptAtoms = appendBoxText(b, d, !plan || contains(box.own, names().frozen_text));
    appendLineCounts(b, d, keptAtoms);
    appendAttributes(b, d, box);
    t_symbol *painter = saveNames().jspainterfile;
    const bool hasPainter = plan ? plan->jspainterfile : object_attr_get(&b->b_ob, painter) != nullptr;
    appendSymbolIfSet(d, "jspainterfile", hasPainter ? object_attr_getsym(b, painter) : nullptr);
    if (method jsave = zgetfn(&b->b_ob, saveNames().jsave))
        jsave(b, d);
}

} // extern "C"
