/* A box's life: jbox_new fills the record from the class flags and the box dictionary and
   links it into its patcher; jbox_ready applies what waited for the object; jbox_free undoes
   it. Also the box's own notifications, redraw requests and the box view queries.

   jbox_new gives every box its inherited-attribute table (object_style_init) and applies its
   dictionary's "style" before reading its other keys, so a value of its own in the dictionary
   survives the style it names. The text defaults of a new box (font name, size, face,
   justification) come from patcherTextDefaults (stylepatcher.cpp).

   The box dictionary's keys are read once (zov::data::readKeys) to find which of its twenty-six
   keys are present, through a small table keyed by the interned keys, and only those are read,
   still in their fixed order; a box sets each through the attribute it has just found
   (zov::setAttributeOfItsOwn).

   "boxtextinfo" is made on the first ask, not in jbox_new: its values wait in jbox_private, and
   every box class answers the object layer's "attr_get" and "attr_getnames" hooks (boxAttrGet,
   boxAttrGetNames), which make it first (names listed as the object layer lists them: the
   class's in registration order, then the box's own). A class that installs hooks of its own
   gets the attribute at once. Once nothing is pending (textInfoSettled, set after the attribute
   is made) an ask takes no lock. A box write that follows its class's plan does not make it:
   waiting, it would be listed as an attribute of the box's own that writes nothing (unless the
   class has an attribute of that name, when the write makes it first).

   A freed box leaves the patcher's id and name tables in jbox_free, never on its "free"
   notification, which also arrives inside the global region. */
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "box/boxinternal.h"
#include "box/style.h"
#include "data/dictionary.h"
#include "data/stringobject.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/hashtab.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/objectfree.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "messaging/inlets.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributeorder.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "patcher/patcherboxes.h"
#include "toolkit/textfield.h"

using namespace zov::box;

t_dictionary *zov::box::dictionaryAtom(const t_atom *a)
{
    if (!a || atom_gettype(a) != ATOM_OBJECT || !atom_getobj(a))
        return nullptr;
    t_object *o = static_cast<t_object *>(atom_getobj(a));
    return object_classname(o) == names().dictionary ? reinterpret_cast<t_dictionary *>(o) : nullptr;
}

namespace {

std::atomic<long> g_boxCount{0};

/* A few bytes more would move every box's record to the next block size and a fourth line. */
static_assert(sizeof(jbox_private) <= 192);

t_jpatcher *patcherAtom(const t_atom *a)
{
    if (!a || atom_gettype(a) != ATOM_OBJECT || !atom_getobj(a))
        return nullptr;
    void *o = atom_getobj(a);
    return jpatcher_is_patcher(o) ? static_cast<t_jpatcher *>(o) : nullptr;
}

void setFlagFields(t_jbox *b, long flags)
{
    b->b_canhilite = (flags & JBOX_HILITE) || object_attr_get(&b->b_ob, names().nextfocus) ? 1 : 0;
    b->b_background = (flags & JBOX_BACKGROUND) ? 1 : 0;
    b->b_ignoreclick = (flags & JBOX_IGNORELOCKCLICK) ? 1 : 0;
    b->b_bogus = 0;
    b->b_drawfirstin = (flags & JBOX_DRAWFIRSTIN) ? 1 : 0;
    b->b_drawframe = (flags & JBOX_NODRAWBOX) ? 0 : 1;
    b->b_growy = (flags & JBOX_GROWY) ? 1 : 0;
    b->b_growboth = (flags & JBOX_GROWBOTH) ? 1 : 0;
    b->b_nogrow = (flags & JBOX_NOGROW) ? 1 : 0;
    b->b_drawinlast = (flags & JBOX_DRAWINLAST) ? 1 : 0;
    b->b_mousedragdelta = (flags & JBOX_MOUSEDRAGDELTA) ? 1 : 0;
    b->b_drawiolocked = (flags & JBOX_DRAWIOLOCKED) ? 1 : 0;
    b->b_flag16 = (flags & JBOX_FLAG16) ? 1 : 0;
    b->b_flag17 = (flags & JBOX_FLAG17) ? 1 : 0;
}

/* The patcher's abstraction arguments; count 0 when there are none. */
void patcherArguments(t_jpatcher *p, zov::OwnedAtoms *args)
{
    if (p && object_attr_get(reinterpret_cast<t_object *>(p), names().arguments))
        object_attr_getvalueof(p, names().arguments, &args->count, &args->atoms);
}

std::string boxText(t_dictionary *d)
{
    const char *text = nullptr;
    if (dictionary_getstring(d, names().text, &text) == ZOV_ERR_NONE && text)
        return text;
    t_object *sub = nullptr;
    if (dictionary_entryisdictionary(d, names().textfield) &&
        dictionary_getdictionary(d, names().textfield, &sub) == ZOV_ERR_NONE && sub &&
        dictionary_getstring(reinterpret_cast<t_dictionary *>(sub), names().text, &text) == ZOV_ERR_NONE && text)
        return text;
    return std::string();
}

void addFrozenText(t_jbox *b, const std::string &text)
{
    t_object *attr = attribute_new("frozen_text", gensym("object"), 0, nullptr, nullptr);
    if (!attr || object_addattr(&b->b_ob, attr) != ZOV_ERR_NONE)
        return;
    t_string *s = string_new(text.c_str());
    object_attr_setobj(b, names().frozen_text, reinterpret_cast<t_object *>(s));
    markAttribute(&b->b_ob, names().frozen_text, "invisible", 1);
}

void textToAtoms(t_jbox *b, t_dictionary *d, const std::string &text, long argc, t_atom *argv)
{
    t_symbol *cls = nullptr;
    dictionary_getsym(d, names().zovclass, &cls);
    b->b_newobjtext = cls == names().newobj ? 1 : 0;
    char *ptr = const_cast<char *>(text.c_str());
    atombuf_text_flags(&b->b_binbuf, &ptr, static_cast<long>(text.size()), b->b_newobjtext ? 3 : 0);
    if (argc > 0 && b->b_binbuf && atombuf_replacepoundargs(b->b_binbuf, argc, argv))
        addFrozenText(b, text);
}

void markAutoFrozen(t_jbox *b, t_symbol *key, long argc, t_atom *argv)
{
    if (!object_attr_get(&b->b_ob, key))
        return;
    t_atom one = zov::longAtom(1);
    object_attr_addattr_atoms(&b->b_ob, key->s_name, "frozen", gensym("char"), 0, 1, &one);
    object_attr_addattr_atoms(&b->b_ob, key->s_name, "autofrozen", gensym("char"), 0, 1, &one);
    object_attr_addattr_atoms(&b->b_ob, key->s_name, "freezevalue", gensym("atom"), 0, argc, argv);
}

/* Replaces "#N" arguments in every entry but "text", keeping what changed under
   "replaced_args" and freezing the attribute of that name at its unexpanded value. */
void replaceDictionaryArguments(t_jbox *b, t_dictionary *d, long argc, t_atom *argv)
{
    long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(d, &count, &keys) != ZOV_ERR_NONE)
        return;
    t_dictionary *replaced = nullptr;
    for (long i = 0; i < count; ++i) {
        t_symbol *key = keys[i];
        if (key == names().text || key == names().replaced_args || key == names().poundP)
            continue;
        long outc = 0;
        t_atom *outv = nullptr;
        if (!dictionary_replaceargs(d, key, argc, argv, '#', 0, &outc, &outv))
            continue;
        zov::OwnedAtoms before;
    before.atoms = outv;
        if (!replaced) {
            replaced = dictionary_new();
            if (!replaced)
                break;
            dictionary_appenddictionary(d, names().replaced_args, reinterpret_cast<t_object *>(replaced));
        }
        dictionary_appendatoms(replaced, key, outc, outv);
        markAutoFrozen(b, key, outc, outv);
    }
    dictionary_freekeys(d, count, keys);
}

void setFromDictionary(t_jbox *b, t_dictionary *d, t_symbol *key)
{
    long argc = 0;
    t_atom *argv = nullptr;
    if (dictionary_getatoms(d, key, &argc, &argv) != ZOV_ERR_NONE || argc < 1)
        return;
    if (t_object *attr = object_attr_get(&b->b_ob, key))
        zov::setAttributeOfItsOwn(&b->b_ob, key, attr, argc, argv);
}

bool presentationRectUsable(t_dictionary *d)
{
    long argc = 0;
    t_atom *argv = nullptr;
    if (dictionary_getatoms(d, names().presentation_rect, &argc, &argv) != ZOV_ERR_NONE || argc != 4)
        return false;
    return atom_getfloat(argv + 2) > 0 && atom_getfloat(argv + 3) > 0;
}

t_symbol *symbolEntry(t_dictionary *d, t_symbol *key)
{
    t_symbol *s = nullptr;
    t_atom a;
    if (dictionary_getatom(d, key, &a) == ZOV_ERR_NONE && atom_gettype(&a) == ATOM_SYMBOL)
        s = atom_getsym(&a);
    return s;
}

t_atom_long longEntry(t_dictionary *d, t_symbol *key, t_atom_long def)
{
    t_atom a;
    if (dictionary_getatom(d, key, &a) == ZOV_ERR_NONE &&
        (atom_gettype(&a) == ATOM_LONG || atom_gettype(&a) == ATOM_FLOAT)) {
        const double v = atom_getfloat(&a);
        if (std::isfinite(v) && std::fabs(v) < 1e9)
            return static_cast<t_atom_long>(v);
    }
    return def;
}

struct ReadOrder {
    t_symbol *orderbefore = nullptr;
    t_atom_long orderfront = 0;
    t_symbol *id = nullptr;
};

/* The keys of step 7 in their reading order. */
enum StepKey : unsigned {
    kPatchingRect, kPatchingPosition, kPresentation, kPresentationRect, kPresentationPosition, kHint, kHidden,
    kFontname, kFontface, kFontsize, kColor, kVarname, kId, kBackground, kIgnoreclick, kBoxalpha, kAnnotation,
    kHinttrack, kPrototypename, kOrderbefore, kOrderfront, kFixwidth, kLinecount, kPresentationLinecount,
    kNextfocus, kPrevfocus, kStepKeyCount
};

/* The step keys, interned once, with a small open-addressed table from key to step: the walk
   over a box dictionary asks it once per entry, and most entries are not step keys. */
struct StepKeys {
    static constexpr unsigned kSlots = 64; // a power of two, over twice the keys: short probes
    std::array<t_symbol *, kStepKeyCount> key{};
    std::array<t_symbol *, kSlots> slotKey{};
    std::array<uint8_t, kSlots> slotStep{};

    static unsigned slotOf(const t_symbol *s)
    {
        return static_cast<unsigned>((reinterpret_cast<uintptr_t>(s) * UINT64_C(0x9E3779B97F4A7C15)) >> 58);
    }
    /* The step of key as a bit, or 0 when key is not a step key. */
    uint32_t bitOf(const t_symbol *s) const
    {
        for (unsigned i = slotOf(s);; i = (i + 1) & (kSlots - 1)) {
            if (!slotKey[i])
                return 0;
            if (slotKey[i] == s)
                return 1u << slotStep[i];
        }
    }
};
static_assert(kStepKeyCount <= 32 && StepKeys::kSlots >= 2 * kStepKeyCount);

const StepKeys &stepKeys()
{
    static const StepKeys keys = [] {
        const char *const text[kStepKeyCount] = {
            "patching_rect", "patching_position", "presentation", "presentation_rect", "presentation_position",
            "hint", "hidden", "fontname", "fontface", "fontsize", "color", "varname", "id", "background",
            "ignoreclick", "boxalpha", "annotation", "hinttrack", "prototypename", "orderbefore", "orderfront",
            "fixwidth", "linecount", "presentation_linecount", "nextfocus", "prevfocus"};
        StepKeys made;
        for (unsigned k = 0; k < kStepKeyCount; ++k) {
            t_symbol *s = gensym(text[k]);
            made.key[k] = s;
            unsigned i = StepKeys::slotOf(s);
            while (made.slotKey[i])
                i = (i + 1) & (StepKeys::kSlots - 1);
            made.slotKey[i] = s;
            made.slotStep[i] = static_cast<uint8_t>(k);
        }
        return made;
    }();
    return keys;
}

/* Step 7: the box's own keys, each through its setter, in a fixed order. A box dictionary
   holds a few of the twenty-six: one read of its keys finds which (a dictionary of very many
   keys is asked for each), and only those are looked up. */
ReadOrder readBoxKeys(t_jbox *b, t_dictionary *d)
{
    const StepKeys &keys = stepKeys();
    uint32_t present = 0;
    std::array<t_symbol *, 64> held;
    const long count = zov::data::readKeys(d, held.data(), static_cast<long>(held.size()));
    for (long i = 0; i < count; ++i)
        present |= keys.bitOf(held[i]);
    if (count < 0)
        for (unsigned k = 0; k < kStepKeyCount; ++k)
            present |= dictionary_hasentry(d, keys.key[k]) ? 1u << k : 0;
    auto stepKey = [&keys](StepKey k) { return keys.key[k]; };
    auto has = [present](StepKey k) { return (present >> k) & 1u; };
    auto set = [&](StepKey k) {
        if (has(k))
            setFromDictionary(b, d, stepKey(k));
    };
    ReadOrder r;
    for (StepKey k : {kPatchingRect, kPatchingPosition, kPresentation})
        set(k);
    if (has(kPresentationRect) && presentationRectUsable(d))
        setFromDictionary(b, d, names().presentation_rect);
    for (StepKey k : {kPresentationPosition, kHint, kHidden, kFontname, kFontface, kFontsize, kColor, kVarname})
        set(k);
    r.id = has(kId) ? symbolEntry(d, stepKey(kId)) : nullptr;
    for (StepKey k : {kBackground, kIgnoreclick, kBoxalpha, kAnnotation, kHinttrack})
        set(k);
    if (t_symbol *proto = has(kPrototypename) ? symbolEntry(d, stepKey(kPrototypename)) : nullptr)
        b->b_prototypename = proto;
    r.orderbefore = has(kOrderbefore) ? symbolEntry(d, stepKey(kOrderbefore)) : nullptr;
    r.orderfront = has(kOrderfront) ? longEntry(d, stepKey(kOrderfront), 0) : 0;
    const t_atom_long fixwidth = has(kFixwidth) ? longEntry(d, stepKey(kFixwidth), 0) : 0;
    const t_atom_long linecount = has(kLinecount) ? longEntry(d, stepKey(kLinecount), 1) : 1;
    const t_atom_long plinecount = has(kPresentationLinecount) ? longEntry(d, stepKey(kPresentationLinecount), 1) : 1;
    for (StepKey k : {kNextfocus, kPrevfocus})
        set(k);
    if (b->b_private) {
        b->b_private->textInfo[0] = fixwidth;
        b->b_private->textInfo[1] = linecount;
        b->b_private->textInfo[2] = plinecount;
        b->b_private->textInfoPending = true;
        b->b_private->textInfoSettled.store(false, std::memory_order_relaxed);
    }
    // A class that answers attribute asks of its own would never reach the box's hooks.
    if (zgetfn(&b->b_ob, names().attr_get) != zov::asMethod(&boxAttrGet) ||
        zgetfn(&b->b_ob, names().attr_getnames) != zov::asMethod(&boxAttrGetNames))
        makeTextInfoAttribute(b);
    rememberLoadedLines(b, static_cast<long>(linecount), static_cast<long>(plinecount));
    return r;
}

void takeId(t_jbox *b, t_symbol *wanted)
{
    t_jpatcher *p = patcherOf(b);
    const bool given = wanted && wanted != names().empty;
    if (given && !jpatcher_getboxfromid(p, wanted)) {
        b->b_id = wanted;
    } else {
        b->b_id = jpatcher_newobjid(p);
        if (given)
            jpatcher_appendnamechange(p, wanted, b->b_id);
    }
    zov::patcher::rememberBoxId(p, b->b_id, &b->b_ob);
}

void makeTextField(t_jbox *b, t_dictionary *d, const std::string &text)
{
    b->b_textfield = fieldNew(b);
    if (!d || !dictionary_hasentry(d, names().textjustification))
        jbox_settextjustification(b, b->b_textjustification);
    if (b->b_binbuf)
        jbox_updatetextfield_lock(b, 0, nullptr);
    else if (!text.empty())
        fieldSetText(b->b_textfield, text.c_str());
    if (d)
        setFromDictionary(b, d, names().textcolor);
    // The headless line counts hold for the text just loaded.
    if (b->b_private)
        b->b_private->loadedText = fieldText(b->b_textfield);
}

void freezePending(t_jbox *b)
{
    t_object *list = nullptr;
    if (object_obex_lookup(b, names().frozen_pendingattrs, &list) != ZOV_ERR_NONE || !list)
        return;
    auto *names_ = reinterpret_cast<t_linklist *>(list);
    const t_atom_long count = linklist_getsize(names_);
    for (t_atom_long i = 0; i < count; ++i) {
        auto *name = static_cast<t_symbol *>(linklist_getindex(names_, i));
        if (name && object_attr_get(&b->b_ob, name))
            object_attr_freeze(&b->b_ob, name, 1);
    }
    object_obex_chuck(b, names().frozen_pendingattrs);
    object_free(list);
}

} // namespace

extern "C" {

t_zov_err jbox_new(t_jbox *b, long flags, long argc, t_atom *argv)
{
    if (!b)
        return ZOV_ERR_INVALID_PTR;
    const BoxNames &n = names(); // asked once: the names below are many
    ConstructionCells cells; // the newest object and the bindings come back on every path
    std::memset(&b->b_patcher, 0, sizeof(t_jbox) - offsetof(t_jbox, b_patcher));
    b->b_private = new (std::nothrow) jbox_private;

    t_class *c = object_class(b);
    t_jpatcher *p = nullptr;
    t_dictionary *d = nullptr;
    if (c && (c->c_flags & CLASS_FLAG_NEWDICTIONARY)) {
        d = argc > 0 ? dictionaryAtom(argv) : nullptr;
        t_object *fromDict = nullptr;
        if (d && dictionary_getobject(d, n.poundP, &fromDict) == ZOV_ERR_NONE && jpatcher_is_patcher(fromDict))
            p = reinterpret_cast<t_jpatcher *>(fromDict);
        if (!p)
            object_error(&b->b_ob, "no patcher in box dictionary constructor");
    } else {
        p = argc > 0 ? patcherAtom(argv) : nullptr;
        d = argc > 1 ? dictionaryAtom(argv + 1) : dictionary_prototypefromclass(c);
    }
    t_dictionary *prototype = dictionary_prototypefromclass(c);

    object_obex_chuck(b, n.poundB);
    object_obex_store(b, n.poundB, &b->b_ob);

    b->b_patcher = reinterpret_cast<t_object *>(p);
    b->b_hidden = p && p->hidenext ? 1 : 0;
    b->b_name = b->b_id = b->b_prototypename = n.empty;
    setFlagFields(b, flags);
    b->b_color = {1, 1, 1, 1};
    b->b_useimagebuffer = 1;
    if (p) {
        const PatcherTextDefaults defaults = patcherTextDefaults(p);
        b->b_fontname = defaults.fontname;
        b->b_fontsize = defaults.fontsize;
        b->b_fontface = static_cast<char>(defaults.fontface);
        const t_atom_long j = defaults.justification;
        b->b_textjustification = static_cast<char>(j >= 0 && j <= 2 ? j : 0);
    } else {
        b->b_fontname = gensym("Arial");
        b->b_fontsize = 12.0;
    }
    if (flags & JBOX_BINBUF)
        b->b_binbuf = atombuf_new(0, nullptr);
    b->b_state = JBOX_STATE_SIZECHECKS_SUSPENDED;
    if (!p)
        return ZOV_ERR_GENERIC; // nothing is linked: the constructor frees the box

    std::string text;
    ReadOrder order;
    if (d) {
        zov::OwnedAtoms pargs;
        patcherArguments(p, &pargs);
        const long pargc = pargs.count;
        t_atom *pargv = pargs.atoms;
        text = boxText(d);
        if (!text.empty() && b->b_binbuf)
            textToAtoms(b, d, text, pargc, pargv);
        object_style_init(&b->b_ob);
        if (pargc > 0 && d != prototype)
            replaceDictionaryArguments(b, d, pargc, pargv);
        // The style comes before the keys below, which may give the box values of its own.
        object_attr_style_process(&b->b_ob, d);
        if (!dictionary_hasentry(d, n.patching_rect) && d != prototype) {
            long rc = 0;
            t_atom *rv = nullptr;
            if (dictionary_getatoms(d, n.rect, &rc, &rv) == ZOV_ERR_NONE ||
                dictionary_getatoms(prototype, n.rect, &rc, &rv) == ZOV_ERR_NONE)
                dictionary_appendatoms(d, n.patching_rect, rc, rv);
        }
        order = readBoxKeys(b, d);
    }
    takeId(b, order.id);
    if (d) {
        jbox_getinstanceattributes(b, d);
        jbox_markfrozenattributes(b, d);
        jbox_cacheattrattributes(b, d);
        boxServices().cacheContainedViewAttributes(b, d);
    }
    if (flags & JBOX_TEXTFIELD)
        makeTextField(b, d, text);
    if (d)
        setFromDictionary(b, d, n.jspainterfile);
    jpatcher_linkbox(p, &b->b_ob);
    if (order.orderbefore) {
        if (t_object *other = jpatcher_getboxfromid(p, order.orderbefore))
            boxServices().orderBefore(b, asBox(other));
    } else if (order.orderfront) {
        boxServices().bringToFront(b);
    }
    t_symbol *cls = object_classname(b);
    // Object, message and comment boxes stay unregistered, so they cannot attach to themselves.
    if (cls != n.newobj && cls != n.message && cls != n.comment) {
        object_register(n.box, symbol_unique(), b);
        if (c && (c->c_flags & CLASS_FLAG_NEWDICTIONARY))
            object_attach_byptr(b, b);
    }
    g_boxCount.fetch_add(1, std::memory_order_relaxed);
    return ZOV_ERR_NONE;
}

void jbox_ready(t_jbox *b)
{
    if (!b)
        return;
    freezePending(b);
    jbox_getattrattributes(b);
    if (boxServices().canDisplayContainedView(b))
        boxServices().restoreContainedViewAttributes(b);
    jbox_io(b);
    if (b->b_textfield)
        zov::toolkit::setTextFieldReady(b->b_textfield, true);
    object_obex_autostimulate_set(b, 1);
    notifyPatcher(b, names().newobject);
    names().g_zov_newest_box->s_thing = b;
    b->b_state |= JBOX_STATE_READY;
}

void jbox_free(t_jbox *b)
{
    if (!b)
        return;
    t_jpatcher *p = patcherOf(b);
    if (p) {
        notifyPatcher(b, names().free);
        jpatcher_unlinkbox(p, &b->b_ob);
        zov::patcher::forgetBoxId(p, b->b_id, &b->b_ob);
        zov::patcher::forgetBoxName(p, b->b_name, &b->b_ob);
    }
    boxServices().freeContainedView(b);
    if (object_attr_get(&b->b_ob, names().frozen_text)) {
        t_object *s = object_attr_getobj(b, names().frozen_text);
        object_attr_setobj(b, names().frozen_text, nullptr);
        if (s)
            object_free(s);
    }
    if (b->b_textfield)
        object_free(b->b_textfield);
    b->b_textfield = nullptr;
    if (b->b_binbuf)
        atombuf_free(b->b_binbuf);
    b->b_binbuf = nullptr;
    sysmem_freeptr(b->b_annotation);
    b->b_annotation = nullptr;
    sysmem_freeptr(b->b_hint);
    b->b_hint = nullptr;
    delete b->b_private;
    b->b_private = nullptr;
    if (names().g_zov_newest_box->s_thing == b)
        names().g_zov_newest_box->s_thing = nullptr;
    if (p)
        g_boxCount.fetch_sub(1, std::memory_order_relaxed);
}

t_object *jbox_getobject(t_jbox *b) { return b ? (b->b_firstin ? b->b_firstin : &b->b_ob) : nullptr; }

t_object *jbox_get_object(t_object *b) { return jbox_getobject(asBox(b)); }

void jbox_processlegacydefaults(t_jbox *b, t_dictionary *d, long flags)
{
    if (!b || !d || jpatcher_dictionary_modernui(nullptr))
        return;
    bool old = false;
    long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys(d, &count, &keys) == ZOV_ERR_NONE) {
        for (long i = 0; i < count && !old; ++i)
            if (object_attr_attr_get(&b->b_ob, keys[i], names().legacydefault) &&
                object_attr_attr_getlong(&b->b_ob, keys[i], names().legacyexception) == 0)
                old = true;
        dictionary_freekeys(d, count, keys);
    }
    if (!(flags & 1) && !old)
        return;
    auto *table = static_cast<t_hashtab *>(class_extra_lookup(object_class(b), names().legacydefaults));
    if (!table)
        return;
    long kc = 0;
    t_symbol **kv = nullptr;
    if (hashtab_getkeys(table, &kc, &kv) != ZOV_ERR_NONE)
        return;
    for (long i = 0; i < kc; ++i) {
        t_symbol *dictkey = nullptr;
        if (hashtab_lookupsym(table, kv[i], &dictkey) != ZOV_ERR_NONE || !dictkey)
            dictkey = kv[i];
        if (dictionary_hasentry(d, kv[i]))
            continue;
        long argc = 0;
        t_atom *argv = nullptr;
        if (object_attr_attr_getvalueof(&b->b_ob, kv[i], names().legacydefault, &argc, &argv) == ZOV_ERR_NONE) {
            zov::OwnedAtoms owned;
    owned.atoms = argv;
            dictionary_appendatoms(d, dictkey, argc, argv);
        }
    }
    sysmem_freeptr(kv);
}

void jbox_getinstanceattributes(t_jbox *b, t_dictionary *d)
{
    t_object *sub = nullptr;
    if (!b || !d || !dictionary_entryisdictionary(d, names().instance_attributes) ||
        dictionary_getdictionary(d, names().instance_attributes, &sub) != ZOV_ERR_NONE || !sub)
        return;
    auto *inst = reinterpret_cast<t_dictionary *>(sub);
    long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(inst, &count, &keys) != ZOV_ERR_NONE)
        return;
    for (long i = 0; i < count; ++i) {
        t_symbol *key = keys[i];
        if (key == names().poundP || key == names().replaced_args || object_attr_get(&b->b_ob, key))
            continue;
        t_object *attr = attribute_new(key->s_name, gensym("atom"), ATTR_GET_OPAQUE_USER | ATTR_SET_OPAQUE_USER, nullptr,
                                       nullptr);
        if (!attr || object_addattr(&b->b_ob, attr) != ZOV_ERR_NONE)
            continue;
        markAttribute(&b->b_ob, key, "instanceattr", 1);
        long argc = 0;
        t_atom *argv = nullptr;
        if (dictionary_getatoms_ext(inst, key, 1, &argc, &argv) == ZOV_ERR_NONE)
            setAttributeOwningCopies(&b->b_ob, key, argc, argv);
    }
    dictionary_freekeys(inst, count, keys);
}

void jbox_markfrozenattributes(t_jbox *b, t_dictionary *d)
{
    long argc = 0;
    t_atom *argv = nullptr;
    if (!b || !d || dictionary_getatoms(d, names().frozen_box_attributes, &argc, &argv) != ZOV_ERR_NONE)
        return;
    t_object *list = nullptr;
    for (long i = 0; i < argc; ++i) {
        t_symbol *name = nullptr;
        if (atom_gettype(argv + i) == ATOM_SYMBOL)
            name = atom_getsym(argv + i);
        else if (atom_gettype(argv + i) == ATOM_OBJECT && object_classname(atom_getobj(argv + i)) == gensym("string"))
            name = gensym(string_getptr(static_cast<t_string *>(atom_getobj(argv + i))));
        if (!name)
            continue;
        if (!list && object_obex_lookup(b, names().frozen_pendingattrs, &list) != ZOV_ERR_NONE) {
            t_linklist *made = linklist_new();
            if (!made)
                return;
            linklist_flags(made, OBJ_FLAG_DATA);
            list = reinterpret_cast<t_object *>(made);
            object_obex_store(b, names().frozen_pendingattrs, list);
        }
        linklist_append(reinterpret_cast<t_linklist *>(list), name);
    }
}

void jbox_cacheattrattributes(t_jbox *b, t_dictionary *d)
{
    t_object *sub = nullptr;
    if (!b || !d || !dictionary_entryisdictionary(d, names().saved_attribute_attributes) ||
        dictionary_getdictionary(d, names().saved_attribute_attributes, &sub) != ZOV_ERR_NONE || !sub)
        return;
    auto *clone = static_cast<t_dictionary *>(object_clone(sub));
    if (!clone)
        return;
    t_object *valueof = nullptr;
    zov::OwnedAtoms pargs;
    patcherArguments(patcherOf(b), &pargs);
    const long pargc = pargs.count;
    if (pargc > 0 && dictionary_entryisdictionary(clone, names().valueof) &&
        dictionary_getdictionary(clone, names().valueof, &valueof) == ZOV_ERR_NONE && valueof) {
        auto *v = reinterpret_cast<t_dictionary *>(valueof);
        long count = 0;
        t_symbol **keys = nullptr;
        if (dictionary_getkeys(v, &count, &keys) == ZOV_ERR_NONE) {
            for (long i = 0; i < count; ++i) {
                long outc = 0;
                t_atom *outv = nullptr;
                dictionary_replaceargs(v, keys[i], pargc, pargs.atoms, '#', 0, &outc, &outv);
                sysmem_freeptr(outv);
            }
            dictionary_freekeys(v, count, keys);
        }
    }
    object_obex_store(b, names().saved_attribute_attributes, reinterpret_cast<t_object *>(clone));
}

void jbox_getattrattributes(t_jbox *b)
{
    t_object *cached = nullptr;
    if (!b || object_obex_lookup(b, names().saved_attribute_attributes, &cached) != ZOV_ERR_NONE || !cached)
        return;
    auto *d = reinterpret_cast<t_dictionary *>(cached);
    long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys(d, &count, &keys) == ZOV_ERR_NONE) {
        for (long i = 0; i < count; ++i) {
            t_object *sub = nullptr;
            t_object *attr = object_attr_get(&b->b_ob, keys[i]);
            if (!attr || !dictionary_entryisdictionary(d, keys[i]) ||
                dictionary_getdictionary(d, keys[i], &sub) != ZOV_ERR_NONE || !sub)
                continue;
            auto *entries = reinterpret_cast<t_dictionary *>(sub);
            long n = 0;
            t_symbol **names_ = nullptr;
            if (dictionary_getkeys(entries, &n, &names_) != ZOV_ERR_NONE)
                continue;
            for (long j = 0; j < n; ++j)
                if (object_attr_get(attr, names_[j]))
                    dictionary_getattribute(entries, names_[j], names_[j], attr);
            dictionary_freekeys(entries, n, names_);
        }
        dictionary_freekeys(d, count, keys);
    }
    object_obex_chuck(b, names().saved_attribute_attributes);
    object_free(cached);
}

void jbox_io(t_jbox *b)
{
    if (!b)
        return;
    b->b_ob.o_inlet = b->b_firstin ? reinterpret_cast<struct inlet *>(inlet_nth(b->b_firstin, 1)) : nullptr;
    b->b_ob.o_outlet = b->b_firstin ? b->b_firstin->o_outlet : nullptr;
    jbox_updateinletoutletxpos(b);
}

void jbox_iosetup(t_jbox *b, t_object *o)
{
    if (!b)
        return;
    t_class *c = o ? object_class(o) : nullptr;
    b->b_drawfirstin = c && c->c_noinlet ? 0 : 1;
    jbox_io(b);
}

/* The timer regions entered by this thread's open dynlet_begin calls, innermost last. */
thread_local std::vector<t_critical> t_dynletTimerRegions;

/* Deleting an inlet unplugs its cords inside the object's timer region, and freeing a box
   holds that region while it takes the global one: entering the timer region first here keeps
   a resize and a free on two threads from each waiting for the other's region. */
void jbox_dynlet_begin(t_jbox *b)
{
    t_object *o = b ? jbox_get_object(reinterpret_cast<t_object *>(b)) : nullptr;
    t_critical timer = zov::timerCriticalOf(o ? o : reinterpret_cast<t_object *>(b));
    critical_enter(timer);
    t_dynletTimerRegions.push_back(timer);
    critical_enter(0);
}

void jbox_dynlet_end(t_jbox *b)
{
    jbox_dynlet_update(b);
    critical_exit(0);
    if (!t_dynletTimerRegions.empty()) {
        critical_exit(t_dynletTimerRegions.back());
        t_dynletTimerRegions.pop_back();
    }
}

void jbox_redraw(t_jbox *b) { jbox_redraw_imp(b, JBOX_REDRAW_WHOLE); }

void jbox_redrawcontents(t_jbox *b) { jbox_redraw_imp(b, JBOX_REDRAW_CONTENTS); }

void jbox_redraw_imp(t_jbox *b, long kind)
{
    if (!b)
        return;
    // Coalesced by the patcher: one walk of its boxes however many requests come first.
    t_jpatcher *p = b->b_patcher ? patcherOf(b) : nullptr;
    zov::patcher::requestBoxRedraw(p, b, kind, p && jpatcher_hasvisibleview(p));
}

void jbox_redrawpeers(t_jbox *b)
{
    t_jpatcher *p = b ? patcherOf(b) : nullptr;
    if (!p || p->contentsfreeing || !p->boxes)
        return;
    t_class *mine = object_class(jbox_getobject(b));
    const t_atom_long count = linklist_getsize(p->boxes);
    for (t_atom_long i = 0; i < count; ++i) {
        auto *other = static_cast<t_jbox *>(linklist_getindex(p->boxes, i));
        if (other && other != b && object_class(jbox_getobject(other)) == mine)
            jbox_redraw(other);
    }
}

long jpatcher_hasvisibleview(t_jpatcher *p)
{
    // Up through the subpatcher boxes that show the patcher to the one that has views.
    while (p && p->box && object_method(p->box, gensym("isbpatcher")))
        p = patcherOf(asBox(p->box));
    if (!p || !p->views)
        return 0;
    const t_atom_long count = linklist_getsize(p->views);
    for (t_atom_long i = 0; i < count; ++i)
        if (boxServices().viewIsVisible(static_cast<t_object *>(linklist_getindex(p->views, i))))
            return 1;
    return 0;
}

t_zov_err jbox_notify(t_jbox *b, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    // Every attribute a box sets while it is made comes through here: names interned once.
    static const struct {
        t_symbol *viewvisibility, *viewvisibilitychanged, *locked_bgcolor, *bgmode, *border, *enablehscroll,
            *enablevscroll, *freecontainedview, *rebuildcontainedview;
    } n{gensym("viewvisibility"), gensym("viewvisibilitychanged"), gensym("locked_bgcolor"), gensym("bgmode"),
        gensym("border"), gensym("enablehscroll"), gensym("enablevscroll"), gensym("freecontainedview"),
        gensym("rebuildcontainedview")};
    if (!b || sender != b)
        return ZOV_ERR_NONE;
    if (msg == names().attr_modified) {
        auto *attr = static_cast<t_object *>(data);
        t_symbol *name = attr ? static_cast<t_symbol *>(object_method(attr, names().getname)) : nullptr;
        const bool paint = attr && object_attr_getlong(attr, names().paint) != 0;
        if (name == n.viewvisibility) {
            // Before "ready" the views have not met the box: the saved value is no switch.
            if (b->b_state & JBOX_STATE_READY)
                notifyPatcher(b, n.viewvisibilitychanged);
        } else if (name == n.locked_bgcolor || name == n.bgmode) {
            boxServices().containedViewBackgroundChanged(b);
            jbox_redraw(b);
            return ZOV_ERR_NONE;
        } else if (name == n.border) {
            notifyPatcher(b, names().inletoutlet);
            jbox_redraw(b);
            return ZOV_ERR_NONE;
        } else if (name == n.enablehscroll || name == n.enablevscroll) {
            boxServices().containedViewScrollBars(b);
        } else if (name == names().textcolor) {
            if (fieldFlag(b->b_textfield, names().isediting))
                notifyPatcher(b, names().textchanged);
        } else if (name == names().style) {
            jbox_updatefont(b, nullptr, b->b_fontname, b->b_fontface, b->b_textjustification, b->b_fontsize);
            jbox_settextjustification(b, b->b_textjustification);
        }
        if (paint)
            jbox_redraw(b);
        return ZOV_ERR_NONE;
    }
    if (msg == names().free || msg == n.freecontainedview || msg == n.rebuildcontainedview)
        notifyPatcher(b, msg);
    return ZOV_ERR_NONE;
}

} // extern "C"

namespace zov::box {

void makeTextInfoAttribute(t_jbox *b)
{
    jbox_private *p = b->b_private;
    if (!p || p->textInfoSettled.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::recursive_mutex> hold(p->textInfoLock);
    if (!p->textInfoPending)
        return;
    p->textInfoPending = false;
    t_atom info[3] = {zov::longAtom(p->textInfo[0]), zov::longAtom(p->textInfo[1]), zov::longAtom(p->textInfo[2])};
    if (t_object *attr = attribute_new("boxtextinfo", gensym("long"), 0, nullptr, nullptr);
        attr && object_addattr(&b->b_ob, attr) == ZOV_ERR_NONE) {
        object_attr_setvalueof(b, names().boxtextinfo, 3, info);
        markAttribute(&b->b_ob, names().boxtextinfo, "invisible", 1);
    }
    p->textInfoSettled.store(true, std::memory_order_release);
}

t_object *boxAttrGet(t_object *x, t_symbol *name)
{
    auto *b = asBox(x);
    if (name != names().boxtextinfo || !b->b_private)
        return nullptr;
    makeTextInfoAttribute(b);
    t_object *own = nullptr;
    t_object *attr = nullptr;
    if (object_obex_lookup(x, names().attributes, &own) == ZOV_ERR_NONE && own)
        hashtab_lookup(reinterpret_cast<t_hashtab *>(own), name, &attr);
    return attr;
}

/* The names as the object layer lists them, once the text information exists. */
t_zov_err boxAttrGetNames(t_object *x, long *argc, t_symbol ***argv)
{
    makeTextInfoAttribute(asBox(x));
    return zov::object::listAttributeNames(x, argc, argv);
}

long boxCount() { return g_boxCount.load(std::memory_order_relaxed); }

} // namespace zov::box
