/* The object box: construction from a box dictionary, retyping, saving what the held object
   needs, margins and the post name.

   The object box's text becomes a "jpatcher" for "p"/"patcher" from the saved "patcher" entry,
   else visible and unlocked. jnewobj_initclass runs from jbox_api_init. Retyping
   (jnewobj_enter) is in place for subpatchers and classes with
   JNEWOBJ_CLASS_FLAG_RETYPEINPLACE, else jbox_swapme; jnewobj_jsave saves what the held object
   needs. The typed class name goes to the file database's record of typed names (which records
   nothing) and to the user history that completion reads.

   Construction retries as a user-interface box at most once: a second user-interface object the
   lookup cannot find is freed and the box keeps a flagged placeholder, with an error naming the
   class. When "newobject" fails while an object box becomes a user-interface box, a flagged
   placeholder object box is made again from the original dictionary (text, id, position). The
   patcher load depth is not kept yet: the user-interface check runs on every construction. No
   imprint mode exists yet unless the patcher has an "imprint" attribute. */
#include "box/objectbox.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "box/boxdictionary.h"
#include "box/boxinternal.h"
#include "box/objectboxcompletion.h"
#include "files/filedbservices.h"
#include "box/style.h"
#include "data/dictionaryattributes.h"
#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/messagebuffer.h"
#include "kernel/objectmaker.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "toolkit/fonttables.h"
#include "toolkit/textfield.h"
#include "patcher/filewatching.h"
#include "patcher/oldtext.h"
#include "patcher/patchernames.h"
#include "patcher/patchernesting.h"
#include "patcher/patcherrecord.h"

using namespace zov::box;
using zov::asMethod;

namespace {

// Stays null until jnewobj_initclass has registered the class. jnewobj_new refuses to build while
// it is null, and a second class set-up returns early once it is set.
t_class *g_newobj = nullptr;

/* Set while a placeholder object box is remade after a failed "newobject": the remade box
   must not try the user-interface class again. */
thread_local bool t_forcePlaceholder = false;

// Goes both to jbox_initclass at class set-up and to jbox_processlegacydefaults for a new box, so
// the two calls work from the same description of the class.
constexpr long kObjectBoxClassFlags = 0xA82800;
constexpr long kObjectBoxFlags = 0x1C802;
// Upper bound, in bytes, on how much typed text firstWordOf searches for a word.
constexpr size_t kFirstWordMax = 1023;

using zov::sym;

/* The names construction asks for with every box, interned once. */
struct ObjectBoxNames {
    t_symbol *p, *patcher, *dictionary, *donewobj, *noeval, *save2, *arguments, *jbogus, *jpatcher,
        *editwhenunlocked, *saved_object_attributes, *frozen_object_attributes;
};

const ObjectBoxNames &on()
{
    // Interned on the first call rather than at program load, so the symbol table need not be
    // ready while static objects are set up. The values are matched to the fields by position: two
    // swapped entries would still compile and silently exchange two names.
    static const ObjectBoxNames n{sym("p"), sym("patcher"), sym("dictionary"), sym("donewobj"), sym("noeval"),
                                  sym("save2"), sym("arguments"), sym("jbogus"), sym("jpatcher"),
                                  sym("editwhenunlocked"), sym("saved_object_attributes"),
                                  sym("frozen_object_attributes")};
    return n;
}

// Comparing pointers is enough because symbols are interned, and a null word simply gives false.
// It is the one test for a subpatcher box shared by construction, retyping and saving.
bool isPatcherWord(t_symbol *s) { return s == on().p || s == on().patcher; }

t_dictionary *dictionaryArg(long argc, t_atom *argv)
{
    // Looks at the first atom alone. The class name is checked before the cast because an object
    // atom can hold an object of another class. The result is borrowed from the atom, so the
    // caller must not free it.
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_OBJECT || !atom_getobj(argv))
        return nullptr;
    auto *o = static_cast<t_object *>(atom_getobj(argv));
    return object_classname(o) == on().dictionary ? reinterpret_cast<t_dictionary *>(o) : nullptr;
}

t_atom_long longIn(t_dictionary *d, t_symbol *key, t_atom_long def)
{
    t_atom_long v = def;
    // The caller's default is returned on a failed lookup, whatever the call may have left in v.
    return dictionary_getlong(d, key, &v) == ZOV_ERR_NONE ? v : def;
}

/* The first atom of the box text when it is a symbol, else null. */
t_symbol *firstWord(const t_jbox *b)
{
    // Text that starts with a number, such as "5 foo", has no first word in this sense. Callers
    // read null as "no class is named here" and must be ready for it.
    if (!b->b_binbuf || b->b_binbuf->a_argc < 1 || atom_gettype(b->b_binbuf->a_argv) != ATOM_SYMBOL)
        return nullptr;
    return atom_getsym(b->b_binbuf->a_argv);
}

/* A comma or semicolon outside double quotes in the typed text. */
bool textHasSeparator(std::string_view text)
{
    // A backslash skips the character after it, inside quotes as well as outside, so an escaped
    // quote does not switch the quoted state. The text a, b is reported; "a, b" in quotes and a\,
    // b are not. A backslash at the very end just moves the index past the end and stops the loop.
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\')
            ++i;
        else if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == ',' || c == ';'))
            return true;
    }
    return false;
}

bool textHasSeparator(const t_jbox *b, t_dictionary *d)
{
    // Either form is enough. The string in the dictionary is scanned first; the parsed atoms are
    // then checked by type, which still finds a separator when the dictionary has no usable "text"
    // entry.
    const char *typed = nullptr;
    if (dictionary_getstring(d, names().text, &typed) == ZOV_ERR_NONE && typed && textHasSeparator(std::string_view(typed)))
        return true;
    if (!b->b_binbuf)
        return false;
    for (long i = 0; i < b->b_binbuf->a_argc; ++i) {
        const long t = atom_gettype(b->b_binbuf->a_argv + i);
        if (t == ATOM_COMMA || t == ATOM_SEMICOLON)
            return true;
    }
    return false;
}

/* Evaluates atoms as messages whose first word names the receiver, as saved "save" data. */
void evaluateSaved(t_dictionary *d, t_symbol *key, t_jpatcher *p, bool replaceArguments)
{
    long argc = 0;
    t_atom *argv = nullptr;
    if (dictionary_getatoms(d, key, &argc, &argv) != ZOV_ERR_NONE || argc < 1)
        return;
    t_atombuf *buf = atombuf_new(argc, argv);
    if (!buf)
        return;
    // Stays at count zero unless the caller asks for replacement and gives a patcher. The "save"
    // data is evaluated with the patcher's arguments, the "save2" data with none.
    zov::OwnedAtoms args;
    if (replaceArguments && p)
        object_attr_getvalueof(p, on().arguments, &args.count, &args.atoms);
    atombuf_eval(buf, args.count, args.atoms, nullptr);
    atombuf_free(buf);
}

/* Copies the first two values of the first of two keys the source has, as a position. */
void copyPosition(t_dictionary *from, t_dictionary *to, const char *position, const char *rect)
{
    // A position already in the target under either key wins, so one typed in the box text beats
    // the one the old box had.
    if (dictionary_hasentry(to, sym(position)) || dictionary_hasentry(to, sym(rect)))
        return;
    long argc = 0;
    t_atom *argv = nullptr;
    // The rect is looked up only when the position entry is missing. From a rect of 10 20 100 22
    // the two values 10 20 are kept: the object box's width and height are not passed on to a box
    // of another class.
    if (dictionary_getatoms(from, sym(position), &argc, &argv) != ZOV_ERR_NONE &&
        dictionary_getatoms(from, sym(rect), &argc, &argv) != ZOV_ERR_NONE)
        return;
    if (argc > 0)
        dictionary_appendatoms(to, sym(position), std::min(argc, 2L), argv);
}

void copySymbol(t_dictionary *from, t_dictionary *to, const char *key, const char *as = nullptr)
{
    t_symbol *s = nullptr;
    // An entry already in the target is left alone, which lets callers put the stronger source in
    // first and then copy the weaker one without further checks.
    if (!dictionary_hasentry(to, sym(as ? as : key)) && dictionary_getsym(from, sym(key), &s) == ZOV_ERR_NONE && s)
        dictionary_appendsym(to, sym(as ? as : key), s);
}

void copyLong(t_dictionary *from, t_dictionary *to, const char *key)
{
    t_atom_long v = 0;
    // A key the source lacks is not written as zero, so "absent" and "0" stay different for
    // whoever reads the target.
    if (!dictionary_hasentry(to, sym(key)) && dictionary_getlong(from, sym(key), &v) == ZOV_ERR_NONE)
        dictionary_appendlong(to, sym(key), v);
}

/* The object box gives way to a box of the user-interface class its first word names. */
t_object *becomeInterfaceBox(t_jnewobj *x, t_dictionary *boxdict, t_class *c)
{
    // The caller must go by the result. If it is this box's own object, nothing was changed and x
    // lives on. Otherwise x has been freed and the result is the box that took its place, or null
    // when nothing could be made.
    t_jbox *b = &x->j_box;
    t_jpatcher *p = patcherOf(b);
    t_dictionary *d = dictionary_new();
    if (!d || !p) {
        if (d)
            object_free(d);
        return &b->b_ob;
    }
    // The first word cannot be null here: callers come with a class that interfaceClassNamed found
    // from that same word. This also means the text atoms used next exist.
    dictionary_appendsym(d, names().zovclass, firstWord(b));
    const long argc = b->b_binbuf->a_argc;
    // The count is passed as a short, so it is capped first: 40000 arguments would otherwise wrap
    // round to -25536. These typed arguments go in before the copies below, which skip keys
    // already present, so typed values take precedence over the old box's.
    if (argc > 1)
        attr_args_dictionary(d, static_cast<short>(std::min(argc - 1, 32767L)), b->b_binbuf->a_argv + 1);
    // The patcher is only lent to the dictionary. The entry is marked as not owned, and it is
    // taken out again before the dictionary is freed.
    dictionary_appendobject_flags(d, names().poundP, &p->ob, DICTIONARY_ENTRY_NOT_OWNED);
    copyPosition(boxdict, d, "patching_position", "patching_rect");
    copyPosition(boxdict, d, "presentation_position", "presentation_rect");
    copySymbol(boxdict, d, "id");
    copySymbol(boxdict, d, "varname");
    copyLong(boxdict, d, "hidden");
    copyLong(boxdict, d, "orderfront");
    copySymbol(boxdict, d, "orderbefore");
    copyLong(boxdict, d, "presentation");
    const char *text = nullptr;
    if (!dictionary_hasentry(d, sym("boxtext")) && dictionary_getstring(boxdict, names().text, &text) == ZOV_ERR_NONE)
        dictionary_appendstring(d, sym("boxtext"), text);
    // Comes after the typed arguments and the copied entries, so class defaults meet a dictionary
    // that already holds what this box asked for.
    dictionary_copyunique_defaults(d, c);

    // The original dictionary is kept so a failed "newobject" can remake the object box.
    t_dictionary *original = dictionary_clone(boxdict);
    // From here on x and b must not be touched; p, d, the clone and the caller's dictionary are
    // what is left to work with. jnewobj_free also takes the box off "#B" if it is still bound
    // there.
    object_free(&b->b_ob);
    t_atom arg = zov::objectAtom(d);
    t_atom result{};
    // Set to a null object beforehand, so a patcher whose method writes no result reads as a
    // failure below.
    atom_setobj(&result, nullptr);
    object_method_typed(&p->ob, names().newobject, 1, &arg, &result);
    dictionary_chuckentry(d, names().poundP);
    object_free(d);
    auto *made = static_cast<t_object *>(atom_getobj(&result));
    // The remake calls jnewobj_new directly instead of asking the patcher again. With the flag up,
    // makeHeldObject skips the user-interface lookup and goes straight to a placeholder, which
    // keeps this function from being entered again for the same word. The flag is lowered right
    // after the call so later boxes are built normally.
    if (!made && original) {
        dictionary_appendobject_flags(original, names().poundP, &p->ob, DICTIONARY_ENTRY_NOT_OWNED);
        t_atom again = zov::objectAtom(original);
        t_forcePlaceholder = true;
        made = static_cast<t_object *>(jnewobj_new(names().newobj, 1, &again));
        t_forcePlaceholder = false;
        dictionary_chuckentry(original, names().poundP);
    }
    if (original)
        object_free(original);
    return made;
}

/* A "jpatcher" for "p"/"patcher": a saved one from the box's "patcher" entry, else a
   visible unlocked new one. */
t_object *makeSubpatcher(t_jnewobj *x, t_dictionary *boxdict)
{
    t_jbox *b = &x->j_box;
    t_jpatcher *parent = patcherOf(b);
    t_object *saved = nullptr;
    t_dictionary *d = nullptr;
    bool built = false;
    // A saved subpatcher's dictionary belongs to the box dictionary and is only borrowed, while
    // the one made in the other branch is this function's own. The variable built records which
    // case holds and decides whether d is freed at the end.
    if (dictionary_entryisdictionary(boxdict, sym("patcher")) &&
        dictionary_getdictionary(boxdict, sym("patcher"), &saved) == ZOV_ERR_NONE && saved) {
        d = reinterpret_cast<t_dictionary *>(saved);
        zov::OwnedAtoms args;
        // The parent's arguments are lent to the saved dictionary for the length of the
        // construction. They are deleted again afterwards, so they do not remain in the box's
        // saved data.
        if (parent && object_attr_getvalueof(parent, sym("arguments"), &args.count, &args.atoms) == ZOV_ERR_NONE &&
            args.count > 0)
            dictionary_appendatoms(d, sym("arguments"), args.count, args.atoms);
        dictionary_appendlong(d, sym("vol"), 0);
    } else {
        d = dictionary_new();
        if (!d)
            return nullptr;
        built = true;
        dictionary_appendlong(d, sym("visible"), 1);
        dictionary_appendlong(d, sym("locked"), 0);
        // The template applies to a newly typed subpatcher only; one that comes with saved
        // contents takes the other branch and never sees it.
        if (parent && parent->subpatcher_template && parent->subpatcher_template != names().empty)
            dictionary_appendsym(d, sym("newobj_subpatcher_template"), parent->subpatcher_template);
    }
    // Hands the new patcher the box that holds it while it is being built. The entry does not own
    // the box and is removed before the dictionary can be freed or used again.
    dictionary_appendobject_flags(d, sym("###box###"), &b->b_ob, DICTIONARY_ENTRY_NOT_OWNED);
    t_atom arg = zov::objectAtom(d);
    auto *made = static_cast<t_object *>(object_new_typed(names().nobox, sym("jpatcher"), 1, &arg));
    dictionary_chuckentry(d, sym("###box###"));
    dictionary_deleteentry(d, sym("arguments"));
    if (built)
        object_free(d);
    return made;
}

/* The text as one message to the patcher's class factory (the "#N" maker in the "box" name
   space); what it made is in the newest-object slot. */
void evaluateText(t_jbox *b)
{
    // Text that begins with a number is not evaluated. The newest-object slot then stays empty,
    // and makeHeldObject puts a flagged placeholder in the box.
    t_symbol *word = firstWord(b);
    if (!word)
        return;
    t_jpatcher *p = patcherOf(b);
    // A factory is asked for only when the patcher has a class name space of its own; for "box",
    // an empty name or no patcher the "#N" maker is used.
    t_object *factory = p && p->classnamespace && p->classnamespace != names().box &&
                                p->classnamespace != names().empty
                            ? jpatcher_getclassfactory(p)
                            : nullptr;
    const long argc = b->b_binbuf->a_argc - 1;
    if (factory) {
        // The word is the message and the rest of the text its arguments: "foo 1 2" sends foo with
        // two atoms. The count is capped because typedmess is given a short.
        typedmess(factory, word, static_cast<short>(std::min(argc, 32767L)), b->b_binbuf->a_argv + 1);
        return;
    }
    // The kernel binds its maker to "#N" once; when the binding was cleared it is bound again
    // for this evaluation, so the dispatch recognises the maker and keeps the newest object.
    void *previous = names().poundN->s_thing;
    t_object *maker = zov::symbol_bound_object(names().poundN);
    if (!maker && (maker = zov::objectmaker()))
        names().poundN->s_thing = maker;
    if (maker)
        typedmess(maker, word, static_cast<short>(std::min(argc, 32767L)), b->b_binbuf->a_argv + 1);
    names().poundN->s_thing = previous;
}

t_object *makePlaceholderObject()
{
    // Falls back on the plain constructor when the placeholder class is not registered, so a
    // placeholder does not depend on that registration.
    if (class_findbyname(names().box, on().jbogus))
        return static_cast<t_object *>(object_new_typed(names().box, on().jbogus, 0, nullptr));
    return static_cast<t_object *>(jbogus_new());
}

t_class *interfaceClassNamed(t_jpatcher *p, t_symbol *word)
{
    if (!word || !p)
        return nullptr;
    // A patcher without a name space of its own looks in "box". An ordinary class with the same
    // name gives null here, so its text goes on to be evaluated instead of turning the box into an
    // interface box.
    t_symbol *ns = p->classnamespace && p->classnamespace != names().empty ? p->classnamespace : names().box;
    t_class *c = class_findbyname_casefree(ns, word);
    return c && class_is_ui(c) ? c : nullptr;
}

void restoreSavedData(t_jnewobj *x, t_object *o, t_dictionary *d)
{
    // Order matters here: the object's own "save2" messages run first, then the saved attributes,
    // then the frozen ones, and last the attributes of attributes. An attribute listed in both
    // dictionaries therefore ends with its frozen value. jnewobj_jsave writes what is read here.
    evaluateSaved(d, on().save2, nullptr, false);
    for (t_symbol *key : {on().saved_object_attributes, on().frozen_object_attributes}) {
        t_object *inner = nullptr;
        if (!dictionary_entryisdictionary(d, key) || dictionary_getdictionary(d, key, &inner) != ZOV_ERR_NONE)
            continue;
        auto *attrs = reinterpret_cast<t_dictionary *>(inner);
        long count = 0;
        t_symbol **keys = nullptr;
        dictionary_getkeys_ordered(attrs, &count, &keys);
        for (long i = 0; i < count; ++i) {
            long argc = 0;
            t_atom *argv = nullptr;
            if (dictionary_getatoms(attrs, keys[i], &argc, &argv) != ZOV_ERR_NONE)
                continue;
            // The value goes in before the freeze, so that what gets frozen is the saved value and
            // not the one the object started with.
            object_attr_setvalueof(o, keys[i], argc, argv);
            if (key == on().frozen_object_attributes)
                object_attr_freeze(o, keys[i], 1);
        }
        dictionary_freekeys(attrs, count, keys);
    }
    jnewobj_getattrattributes(x, d);
}

void setUpTextField(t_jnewobj *x)
{
    // A box without a text field is left as it is. The margins depend on the patcher, so they are
    // set here for a new box and again through "updatetextmargins".
    t_object *tf = x->j_box.b_textfield;
    if (!tf)
        return;
    object_attr_setlong(tf, on().editwhenunlocked, 1);
    textfield_set_autofixwidth(tf, 1);
    textfield_set_editonclick(tf, 0);
    textfield_set_wantsreturn(tf, 0);
    jnewobj_settextmargins(x, patcherOf(&x->j_box));
}

// These three are registered so that the box understands the messages; they change nothing, and
// asking for an image answers null.
void jnewobjPreset(t_jnewobj *) {}
void *jnewobjGetimage(t_jnewobj *, void *) { return nullptr; }
void jnewobjSetimage(t_jnewobj *, void *) {}

void forwardToObject(t_jnewobj *x, t_symbol *s, long argc, t_atom *argv)
{
    // Serves both "objectspecific_" messages: the message name is passed on unchanged, so the held
    // object sees which one was sent. Its result is dropped, and an empty box ignores the message.
    if (x->j_box.b_firstin)
        object_method_typed(x->j_box.b_firstin, s, argc, argv, nullptr);
}

/* A double click the view hands the box (locked, or with Command): the object's "dblclick",
   else its own "mousedoubleclick". */
void jnewobj_mousedoubleclick(t_jnewobj *x, t_object *view, t_pt pt, long modifiers)
{
    t_object *o = jbox_get_object(&x->j_box.b_ob);
    if (!o)
        return;
    // An object with both methods gets only "dblclick", which is called without the view, the
    // point or the modifiers.
    if (zgetfn(o, gensym("dblclick")))
        object_method(o, gensym("dblclick"));
    else if (method m = zgetfn(o, gensym("mousedoubleclick")))
        reinterpret_cast<void (*)(t_object *, t_object *, t_pt, long)>(reinterpret_cast<void (*)()>(m))(o, view, pt,
                                                                                                    modifiers);
}

void jnewobjColor(t_jnewobj *x, long index)
{
    t_jrgba c{};
    // Indexes 0 to 15 become 1 to 16, and everything else becomes 0: 0 gives 1, 15 gives 16, while
    // 16 and -1 both give 0. The range is tested before the cast to short, so a large index cannot
    // wrap into the valid range.
    set_jrgba_from_boxcolor_index(static_cast<short>(index >= 0 && index <= 15 ? index + 1 : 0), &c);
    t_atom a[4] = {zov::floatAtom(c.red), zov::floatAtom(c.green), zov::floatAtom(c.blue), zov::floatAtom(c.alpha)};
    object_attr_setvalueof(&x->j_box.b_ob, names().color, 4, a);
}

t_zov_err setBgcolor(t_jnewobj *x, void *, long argc, t_atom *argv)
{
    // Three numbers are the minimum, and atoms after the fourth are ignored. All the values used
    // are checked before the field is written, so a bad list leaves the old colour whole. For
    // example, "1 0 0" is stored as 1, 0, 0 with alpha 1.
    if (argc < 3 || !argv)
        return ZOV_ERR_GENERIC;
    for (long i = 0; i < std::min(argc, 4L); ++i)
        if (atom_gettype(argv + i) != ATOM_LONG && atom_gettype(argv + i) != ATOM_FLOAT)
            return ZOV_ERR_GENERIC;
    x->j_bgcolor = {atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2),
                    argc > 3 ? atom_getfloat(argv + 3) : 1.0};
    jbox_redraw(&x->j_box);
    return ZOV_ERR_NONE;
}

void addClassAttributes(t_class *c)
{
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0. 0. 100. 0.");
    // Each attribute is looked up first because the class only has those that jbox_initclass
    // added; that call must therefore come before this function.
    for (const char *a : {"fontname", "fontface", "fontsize", "textjustification"})
        if (class_attr_get(c, sym(a)))
            class_attr_setstyle(c, a);
    if (class_attr_get(c, names().color)) {
        class_attr_stylemap(c, "color", "accentcolor");
        class_attr_setstyle(c, "color");
    }
    if (class_attr_get(c, names().textcolor)) {
        class_attr_stylemap(c, "textcolor", "textcolor_inverse");
        class_attr_setstyle(c, "textcolor");
    }
    if (class_attr_get(c, sym("jspainterfile")))
        class_attr_addattr_parse(c, "jspainterfile", "invisible", gensym("long"), 0, "1");
    // The attribute reads its four doubles straight from j_bgcolor by offset, so that field must
    // remain four doubles in the order red, green, blue, alpha. Writing goes through setBgcolor,
    // which fills in a missing alpha.
    t_object *bg = attr_offset_array_new("bgcolor", gensym("float64"), 4, 0, nullptr, asMethod(&setBgcolor), 0,
                                         static_cast<long>(offsetof(t_jnewobj, j_bgcolor)));
    if (!bg)
        return;
    class_addattr(c, bg);
    class_attr_addattr_parse(c, "bgcolor", "style", gensym("symbol"), 0, "rgba");
    class_attr_addattr_parse(c, "bgcolor", "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "bgcolor", "paint", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "bgcolor", "label", gensym("symbol"), 0, "\"Background Color\"");
    class_attr_addattr_parse(c, "bgcolor", "category", gensym("symbol"), 0, "Color");
    class_attr_addattr_parse(c, "bgcolor", "preview", gensym("symbol"), 0, "rect_fill");
    class_attr_addattr_parse(c, "bgcolor", "legacydefault", gensym("atom"), 0, "1. 1. 1. 1.");
    class_attr_setstyle(c, "bgcolor");
}

void addClassMessages(t_class *c)
{
    // Messages marked ATOM_NOTCALLABLE take raw pointers and are meant for callers in C, not for
    // messages typed in a patch. Their arguments are not checked, so a change to one of these
    // signatures must be matched by its callers.
    class_addmethod(c, asMethod(&jnewobj_jsave), "jsave", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jnewobjPreset), "preset", 0);
    class_addmethod(c, asMethod(&jnewobjColor), "color", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&jnewobjGetimage), "getimage", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jnewobjSetimage), "setimage", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jnewobj_enter), "enter", 0);
    class_addmethod(c, asMethod(&jnewobj_pupdate), "pupdate", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jnewobj_postname), "postname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jnewobj_updatetextmargins), "updatetextmargins", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbox_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jnewobj_mousedoubleclick), "mousedoubleclick", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&forwardToObject), "objectspecific_enumerate", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&forwardToObject), "objectspecific_itemchosen", ATOM_VARLIST, 0);
    addCompletionMessages(c);
}

/* Steps 5 to 13 once the box header exists; answers the box to return. */
t_object *makeHeldObject(t_jnewobj *x, t_dictionary *d, bool donewobj)
{
    t_jbox *b = &x->j_box;
    t_jpatcher *p = patcherOf(b);
    const bool noeval = longIn(d, on().noeval, 0) != 0;
    // The newest-object slot is how the steps below hand over what they made. It is emptied first
    // so that an object left from earlier is not mistaken for this box's, except for the old text
    // form, where the slot already holds the object meant for this box.
    if (!donewobj)
        g_zov_newest = nullptr;
    if (!t_forcePlaceholder)
        if (t_class *ui = interfaceClassNamed(p, firstWord(b)))
            return becomeInterfaceBox(x, d, ui);

    // The first flag marks an empty or unevaluated box, which gets an inlet and an outlet at index
    // 0. The second marks text whose object could not be used, which makes the box count as bogus.
    bool wantIo = false;
    bool placeholder = false;
    t_object *madeHere = nullptr; // a subpatcher this box made, not one it was handed
    t_symbol *ns = p && p->classnamespace && p->classnamespace != names().empty ? p->classnamespace : names().box;
    // The next object allocated is the one the text makes: it records this box under "#B"
    // while it is still being constructed.
    names().poundB->s_thing = x;
    g_jnewobj_fresh_poundb = 1;
    // The object being made reads what it saved in its box dictionary through "#D".
    static t_symbol *const poundD = gensym("#D");
    void *previousD = poundD->s_thing;
    // The steps up to the point where the old value is put back must not return from this
    // function, or "#D" would go on pointing at a dictionary that its owner may free.
    poundD->s_thing = d;
    // The first case that fits wins, so the order is part of the behaviour. A subpatcher word is
    // tested before "save" data, and "save" data before the object an old text line made. Each
    // case that succeeds leaves its object in the newest-object slot, and one that fails leaves
    // the slot empty.
    if (t_forcePlaceholder) {
        placeholder = true;
    } else if (!donewobj && isPatcherWord(firstWord(b)) && ns == names().box) {
        // The word has this meaning only in the "box" name space; in another one the same text
        // goes on to the later cases, and so normally to that patcher's own factory.
        g_zov_newest = madeHere = makeSubpatcher(x, d);
    } else if (dictionary_hasentry(d, names().save)) {
        evaluateSaved(d, names().save, p, true);
    } else if (donewobj) {
        // The old text form made the object just before; it is in the newest-object slot.
    } else if (textHasSeparator(b, d)) {
        // Nothing is made, so the text foo, bar ends below as a placeholder flagged bogus, with
        // the typed text still in the box.
        object_error(&b->b_ob, "object box has comma or semicolon");
    } else if (noeval || !b->b_binbuf || b->b_binbuf->a_argc == 0) {
        // An empty box is a normal state, not a failure: the placeholder goes into the slot like
        // an object the text had made, so the bogus flag is not set further down.
        g_zov_newest = makePlaceholderObject();
        wantIo = true;
    } else {
        evaluateText(b);
    }
    poundD->s_thing = previousD;

    auto *made = static_cast<t_object *>(g_zov_newest);
    if (made && object_class(made) && class_is_ui(object_class(made))) {
        // At most one retry as a user-interface box: a factory that makes interface objects
        // of a class the lookup cannot find would otherwise retry without end.
        object_free(made);
        g_zov_newest = nullptr;
        made = nullptr;
        // The same lookup failed at the top of this function, so it can succeed now only if the
        // class was registered in the meantime, for instance while the text was evaluated.
        if (t_class *ui = interfaceClassNamed(p, firstWord(b)))
            return becomeInterfaceBox(x, d, ui);
        object_error(&b->b_ob, "%s: not a user-interface class of this patcher",
                     firstWord(b) ? firstWord(b)->s_name : "");
        placeholder = true;
    }
    if (made && !zov::patcher::mayHoldSubpatcher(p, made)) {
        // A patcher handed over (a pasted text's target, one old text closed) stays with
        // whoever handed it; only one this box made is its to free.
        if (made == madeHere)
            object_free(made);
        made = nullptr;
        placeholder = true;
    }
    if (!made) {
        made = makePlaceholderObject();
        // The flag is cleared only for an empty or unevaluated box with no other trouble. For foo,
        // bar both flags are false and the result is 1; for an empty box whose first placeholder
        // could not be made it is 0.
        b->b_bogus = placeholder || !wantIo ? 1 : 0;
    }
    if (made) {
        jbox_setinlet(b, made);
        // The entry is replaced rather than just added, because the object may carry "#B" from its
        // own construction, or may have been made before this box existed. Afterwards it names
        // this box.
        object_obex_chuck(made, names().poundB);
        object_obex_store(made, names().poundB, &b->b_ob);
        t_object *hasP = nullptr;
        // An object that already names its patcher keeps that entry; the box's patcher is stored
        // only where there is none.
        if (object_obex_lookup(made, names().poundP, &hasP) != ZOV_ERR_NONE && p)
            object_obex_store(made, names().poundP, &p->ob);
        if (wantIo) {
            jbogus_makeinlet(&b->b_ob, 0);
            jbogus_makeoutlet(&b->b_ob, 0);
        }
    }
    // Emptied once the object is in its box, so that a later construction cannot pick up the same
    // object.
    g_zov_newest = nullptr;
    // Done after the box and patcher links are stored, so the object can find both while its saved
    // messages and attributes are applied.
    if (made)
        restoreSavedData(x, made, d);
    setUpTextField(x);
    // The new subpatcher also gets the box text as a message: "p foo" sends p with the argument
    // foo. jnewobj_enter sends the same form when such a box is retyped in place, so both routes
    // reach the patcher alike.
    if (made && object_classname(made) == on().jpatcher && isPatcherWord(firstWord(b)))
        object_method_typed(made, firstWord(b), b->b_binbuf->a_argc - 1, b->b_binbuf->a_argv + 1, nullptr);
    return &b->b_ob;
}

std::string firstWordOf(const std::string &text)
{
    // The text is cut to 1023 bytes before the search, so a long unbroken text gives a word of at
    // most that length. "metro 500" gives "metro", and text that starts with a space gives an
    // empty word.
    const std::string cut = text.substr(0, std::min(text.size(), kFirstWordMax));
    const size_t end = cut.find_first_of(" \t\r\n");
    return end == std::string::npos ? cut : cut.substr(0, end);
}

/* The dictionary's entries naming attributes of the box that the box header did not read
   (colours, justification, style...); what it read is not set twice. */
void applyRemainingAttributes(t_jnewobj *x, t_dictionary *d)
{
    // Built once and compared by symbol pointer. A key that the box header starts to read must be
    // added here too, or its value will be set a second time after the held object exists.
    static const std::vector<t_symbol *> readByHeader = [] {
        std::vector<t_symbol *> made;
        for (const char *k : {"zovclass", "id", "varname", "text", "patching_rect", "presentation_rect",
                              "patching_position", "presentation_position", "presentation", "hidden", "hint",
                              "annotation", "background", "ignoreclick", "fontname", "fontface", "fontsize",
                              "linecount", "presentation_linecount", "jspainterfile", "style", "#P"})
            made.push_back(sym(k));
        return made;
    }();
    long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(d, &count, &keys) != ZOV_ERR_NONE)
        return;
    for (long i = 0; i < count; ++i) {
        const bool read = std::find(readByHeader.begin(), readByHeader.end(), keys[i]) != readByHeader.end();
        // Keys that are not attributes of the box are passed over. So are nested dictionaries,
        // such as a saved patcher, since they are not lists of atoms that an attribute could take.
        if (read || !object_attr_get(&x->j_box.b_ob, keys[i]) || dictionary_entryisdictionary(d, keys[i]))
            continue;
        long argc = 0;
        t_atom *argv = nullptr;
        if (dictionary_getatoms(d, keys[i], &argc, &argv) == ZOV_ERR_NONE)
            object_attr_setvalueof(&x->j_box.b_ob, keys[i], argc, argv);
    }
    dictionary_freekeys(d, count, keys);
}

/* Calls an object's "save" or "save2" with a fresh message buffer and stores its atoms
   under the method's name. */
void saveThroughBuffer(t_object *o, t_symbol *which, t_dictionary *d)
{
    // An object without the method gets no buffer and leaves no entry. "save" is read back by
    // makeHeldObject to make the object again, "save2" by restoreSavedData once it exists.
    method save = zgetfn(o, which);
    t_binbuf *buf = save ? binbuf_new() : nullptr;
    if (!buf)
        return;
    save(o, buf);
    if (t_atombuf *atoms = atombuf_frombinbuf(buf, 0, 0, 0)) {
        // An empty result must not be stored: the mere presence of "save" makes the next
        // construction evaluate that data instead of the box text.
        if (atoms->a_argc > 0)
            dictionary_appendatoms(d, which, atoms->a_argc, atoms->a_argv);
        atombuf_free(atoms);
    }
    object_free(buf);
}

/* jnewobj_appendobjectattributes over the object's attributes listed once. */
void appendSavedObjectAttributes(t_object *o, const std::vector<t_symbol *> &attrs, t_dictionary *d, t_symbol *filter,
                                 long frozen, t_symbol *key)
{
    appendObjectAttributesOf(o, attrs, d, filter, frozen, key);
    t_object *inner = nullptr;
    // Nothing was written under this key, so there is nothing to trim.
    if (!dictionary_entryisdictionary(d, key) || dictionary_getdictionary(d, key, &inner) != ZOV_ERR_NONE)
        return;
    // Defaults are taken out after the listing is complete, and the check for an empty dictionary
    // comes after that, so an object left wholly at its defaults saves no entry at all.
    jbox_removedefaultattributes(o, reinterpret_cast<t_dictionary *>(inner));
    if (dictionary_getentrycount(reinterpret_cast<t_dictionary *>(inner)) == 0)
        dictionary_deleteentry(d, key);
}

/* "saved_attribute_attributes", made only when an attribute asks for it. */
void appendSavedAttrAttributes(t_object *o, const std::vector<t_symbol *> &attrs, t_dictionary *d)
{
    static t_symbol *const attrAttrSave = gensym("attr_attr_save");
    t_dictionary *attrattrs = nullptr;
    for (t_symbol *name : flaggedAttributes(o, attrs, attrAttrSave)) {
        // Made at the first attribute that asks for it, so an object with none costs no
        // dictionary.
        if (!attrattrs && !(attrattrs = dictionary_new()))
            return;
        // Each attribute gets an entry under its own name, giving the two levels, attribute and
        // then attribute of that attribute, that jnewobj_getattrattributes walks when the box is
        // loaded.
        jnewobj_appendattrattributes(object_attr_get(o, name), attrattrs, names().save, 0, name);
    }
    // Once appended, the dictionary belongs to d and must not be freed here; if it stayed empty it
    // was never handed over and is freed instead.
    if (attrattrs && dictionary_getentrycount(attrattrs) > 0)
        dictionary_appenddictionary(d, names().saved_attribute_attributes, &attrattrs->ob);
    else if (attrattrs)
        object_free(attrattrs);
}

} // namespace

extern "C" {

void jnewobj_initclass(void)
{
    if (g_newobj)
        return;
    t_class *c = class_new("newobj", asMethod(&jnewobj_new), asMethod(&jnewobj_free), sizeof(t_jnewobj), nullptr,
                           ATOM_VARLIST, 0);
    if (!c)
        return;
    // Both flags are set before the box set-up and the registration, so neither step sees the
    // class without them.
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY | CLASS_FLAG_BOX;
    jbox_initclass(c, kObjectBoxClassFlags);
    addClassAttributes(c);
    addClassMessages(c);
    class_register(names().box, c);
    class_alias(c, sym("newex"));
    // Set last, so jnewobj_new cannot build from a class that is only partly set up.
    g_newobj = c;
}

void *jnewobj_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = dictionaryArg(argc, argv);
    if (!d || !g_newobj)
        return nullptr;
    // Set by jnewobj_stdargs for an old "newobj" line, whose object was made just before; such a
    // box adopts that object instead of evaluating its text.
    const bool donewobj = longIn(d, on().donewobj, 0) != 0;
    auto *x = static_cast<t_jnewobj *>(object_alloc(g_newobj));
    if (!x)
        return nullptr;
    // Opaque white is the starting value; a "bgcolor" in the dictionary replaces it later, when
    // the remaining attributes are applied.
    x->j_bgcolor = {1, 1, 1, 1};
    void *previousB = names().poundB->s_thing;
    // Bound before the header is built so that code run during that step finds this box under
    // "#B". The earlier binding is kept for the paths that end without a box.
    names().poundB->s_thing = x;
    jbox_processlegacydefaults(&x->j_box, d, kObjectBoxClassFlags);
    if (jbox_new(&x->j_box, kObjectBoxFlags, argc, argv) != ZOV_ERR_NONE) {
        // The old binding goes back first, and then the box is freed. jnewobj_free copes with a
        // box that never got a held object.
        names().poundB->s_thing = previousB;
        g_jnewobj_fresh_poundb = 0;
        object_free(x);
        return nullptr;
    }
    // Bound once more in case building the header moved the binding to something else.
    names().poundB->s_thing = x;
    t_object *result = makeHeldObject(x, d, donewobj);
    g_jnewobj_fresh_poundb = 0;
    // Any other result means that becomeInterfaceBox freed x, so x may be compared by address but
    // no longer read.
    if (result != &x->j_box.b_ob) {
        // A box of another class, or null: the object box is gone and must not stay bound.
        names().poundB->s_thing = result ? result : previousB;
        return result;
    }
    // The remaining attributes are set while the box is still being built, and jbox_ready comes
    // last, when text, held object and look are all in place.
    applyRemainingAttributes(x, d);
    jbox_ready(&x->j_box);
    return x;
}

void jnewobj_stdargs(t_dictionary *d, t_symbol *s, long argc, t_atom *argv)
{
    // The list is x, y, width and a packed font word, followed by the atoms of the text. With
    // fewer than four atoms the dictionary is left untouched.
    if (!d || argc < 4 || !argv)
        return;
    if (s == sym("newobj"))
        dictionary_appendlong(d, on().donewobj, 1);
    t_atom rect[4];
    atom_setfloat(rect, atom_getfloat(argv));
    atom_setfloat(rect + 1, atom_getfloat(argv + 1));
    atom_setfloat(rect + 2, atom_getfloat(argv + 2));
    atom_setfloat(rect + 3, 0);
    dictionary_appendatoms(d, names().patching_rect, 4, rect);
    // The low 16 bits hold the size code and the high 16 the font number. For example, 196617 is 3
    // times 65536 plus 9, so it means font number 3 and size code 9.
    const auto word = static_cast<uint32_t>(atom_getlong(argv + 3));
    double size = fontinfo_getsize(static_cast<long>(word & 0xffff));
    auto *patcher = static_cast<t_jpatcher *>(names().poundP->s_thing);
    t_symbol *fontname = nullptr;
    // "#P" may be unbound or bound to something that is not a patcher, so it is checked before
    // use. With a patcher, the patcher gives the font name and may adjust the size; without one,
    // the general font table gives the name.
    if (patcher && jpatcher_is_patcher(patcher))
        jpatcher_getboxfont(patcher, static_cast<short>((word >> 16) & 0xffff), &size, &fontname);
    else
        fontname = fontinfo_getname(static_cast<short>((word >> 16) & 0xffff));
    if (fontname && fontname != names().empty)
        dictionary_appendsym(d, sym("fontname"), fontname);
    // A size that is zero, negative or not finite is not written, so the box falls back on its
    // default size.
    if (std::isfinite(size) && size > 0)
        dictionary_appendfloat(d, sym("fontsize"), size);
    dictionary_appendlong(d, names().linecount,
                          patcher && jpatcher_is_patcher(patcher) ? jpatcher_getlinecount(patcher) : 0);
    if (argc <= 4)
        return;
    // Old lines write commas, semicolons and "$" words as plain symbols.
    std::vector<t_atom> words(argv + 4, argv + argc);
    // Only an atom that is exactly one comma or one semicolon changes type, so a word that merely
    // contains one stays a symbol. It has to happen before the atoms become text, where the type
    // decides how they are written.
    for (t_atom &a : words) {
        if (a.a_type != ATOM_SYMBOL || !a.a_w.w_sym)
            continue;
        const char *t = a.a_w.w_sym->s_name;
        if (!std::strcmp(t, ","))
            a.a_type = ATOM_COMMA;
        else if (!std::strcmp(t, ";"))
            a.a_type = ATOM_SEMICOLON;
    }
    long length = 0;
    char *text = nullptr;
    // The text pointer starts as null, so atom_gettext allocates the string itself; it is given
    // back here once the dictionary has been filled.
    if (atom_gettext(static_cast<long>(words.size()), words.data(), &length, &text, 0) == ZOV_ERR_NONE && text) {
        dictionary_appendstring(d, sym("text"), text);
        sysmem_freeptr(text);
    }
}

void jnewobj_free(t_jnewobj *x)
{
    if (!x)
        return;
    // "#B" stays bound to the box made last; a freed box must not stay there.
    if (names().poundB->s_thing == x)
        names().poundB->s_thing = nullptr;
    if (t_object *o = x->j_box.b_firstin) {
        // The listeners are released while the held object still exists, before the links to it
        // are cut.
        zov::patcher::releaseNameListeners(patcherOf(&x->j_box), &x->j_box.b_ob);
        // The links are cleared before the object is freed, so neither code that runs during that
        // free nor jbox_free afterwards can follow them to an object that is gone.
        x->j_box.b_firstin = nullptr;
        x->j_box.b_ob.o_inlet = nullptr;
        x->j_box.b_ob.o_outlet = nullptr;
        object_free(o);
    }
    jbox_free(&x->j_box);
}

// Answers from the box text, not from the held object, so a "p" box that had to settle for a
// placeholder still gives 1.
long jnewobj_containspatcher(t_jnewobj *x) { return x && isPatcherWord(firstWord(&x->j_box)) ? 1 : 0; }

void jnewobj_settextmargins(t_jnewobj *x, t_jpatcher *p)
{
    if (!x || !x->j_box.b_textfield)
        return;
    // Top and bottom margins are 6 in a patcher that has tallnewobj set, and 4 otherwise or
    // without a patcher; left and right stay at 4.
    const double vertical = p && p->tallnewobj ? 6 : 4;
    textfield_set_textmargins(x->j_box.b_textfield, 4, vertical, 4, vertical);
}

void jnewobj_updatetextmargins(t_jnewobj *x, t_jpatcher *p) { jnewobj_settextmargins(x, p); }

void jnewobj_setborder(t_object *, t_symbol *, long, t_atom *) {}

void jnewobj_enter(t_jnewobj *x)
{
    if (!x)
        return;
    t_jbox *b = &x->j_box;
    if (!b->b_textfield) {
        object_error(&b->b_ob, "jnewobj_enter: no textfield!");
        return;
    }
    char *raw = nullptr;
    long capacity = 0;
    object_method(b->b_textfield, names().gettextptr, &raw, &capacity);
    if (!raw) {
        object_error(&b->b_ob, "jnewobj_enter: textPtr is NULL!");
        return;
    }
    // A private copy, because replacing the box below can take its text field, and the string
    // inside it, away while the text is still needed.
    const std::string text(raw);
    // Clearing a box that never held anything changes nothing. An emptied box that does hold an
    // object goes on and is replaced by an empty one.
    if (text.empty() && !b->b_firstin)
        return;
    t_symbol *word = gensym(firstWordOf(text).c_str());
    zov::files::fileDatabase().objectTyped(nullptr, word);
    // Recorded before it is known whether the word names a class, so a misspelt name enters the
    // history too. The history takes the first word, and the "recent" collection takes the whole
    // text.
    boxServices().historyAdd(sym("newobj"), word, sym("object"), nullptr);
    t_jpatcher *p = patcherOf(b);
    boxServices().collectionAddText(p && p->classnamespace ? p->classnamespace : names().empty, sym("newobj"),
                                    sym("recent"), gensym(text.c_str()));
    const bool patcherWord = isPatcherWord(word);
    t_class *wordClass = patcherWord ? nullptr : class_findbyname(names().box, word);
    // This decides only which settings go into the new box's dictionary; the change to an
    // interface box itself happens later, in makeHeldObject.
    const bool uiWord = wordClass && class_is_ui(wordClass);

    t_object *held = b->b_firstin;
    t_class *heldClass = held ? object_class(held) : nullptr;
    // In place means the held object survives and is merely sent the new text. That needs a class
    // that allows it and an unchanged class name. For subpatchers the old and the new word must
    // both be "p" or "patcher", so that changing "p foo" to "p bar" keeps the contents.
    const bool sameClassInPlace =
        heldClass && (heldClass->c_flags & JNEWOBJ_CLASS_FLAG_RETYPEINPLACE) && object_classname(held) == word;
    const bool patcherInPlace = held && isPatcherWord(firstWord(b)) && patcherWord;
    if (sameClassInPlace || patcherInPlace) {
        if (t_object *frozen = object_attr_getobj(b, names().frozen_text)) {
            // The attribute is cleared before the object is freed, so it never refers to a freed
            // object.
            object_attr_setobj(b, names().frozen_text, nullptr);
            object_free(frozen);
        }
        atombuf_free(b->b_binbuf);
        b->b_binbuf = atombuf_new(0, nullptr);
        // atombuf_text takes the address of the text pointer, so it gets a separate heap copy and
        // not the string's own storage. The same variable is freed afterwards.
        char *copy = sysmem_newptr(static_cast<t_ptr_uint>(text.size() + 1));
        if (copy && b->b_binbuf) {
            std::memcpy(copy, text.c_str(), text.size() + 1);
            atombuf_text(&b->b_binbuf, &copy, static_cast<long>(text.size()));
        }
        sysmem_freeptr(copy);
        // The held object receives its own new text as a message, for example p with the argument
        // bar. Text that does not start with a symbol sends nothing.
        if (b->b_binbuf && b->b_binbuf->a_argc > 0 && atom_gettype(b->b_binbuf->a_argv) == ATOM_SYMBOL)
            object_method_typed(held, atom_getsym(b->b_binbuf->a_argv), b->b_binbuf->a_argc - 1,
                                b->b_binbuf->a_argv + 1, nullptr);
        return;
    }

    t_dictionary *d = dictionary_new();
    if (!d)
        return;
    dictionary_readonly(d, 1);
    // The class is "newobj" even for an interface word: the new object box then hands over to the
    // interface class during its own construction.
    dictionary_appendsym(d, names().zovclass, names().newobj);
    // For an interface word the object box's size, fonts and colours are not copied here, since
    // they were chosen for a box of text.
    if (!uiWord) {
        for (t_symbol *rect : {names().patching_rect, names().presentation_rect})
            dictionary_appendattribute(d, rect, rect, &b->b_ob);
        dictionary_appendlong(d, names().linecount, -1);
        dictionary_appendlong(d, names().presentation_linecount, -1);
        for (const char *a : {"fontname", "fontsize", "fontface", "textjustification", "color", "bgcolor",
                              "textcolor", "style"})
            if (object_attr_get(&b->b_ob, sym(a)) && !jbox_isdefaultattribute(&b->b_ob, sym(a)))
                dictionary_appendattribute(d, sym(a), sym(a), &b->b_ob);
        for (const char *a : {"background", "hidden", "ignoreclick"})
            dictionary_appendattribute(d, sym(a), sym(a), &b->b_ob);
        for (const char *a : {"varname", "annotation", "hint"}) {
            t_symbol *v = object_attr_getsym(b, sym(a));
            if (v && v != names().empty)
                dictionary_appendsym(d, sym(a), v);
        }
        jbox_append_boxview_attributes(b, d);
    }
    dictionary_appendstring(d, names().text, text.c_str());
    t_dictionary *wrapper = dictionary_new();
    t_dictionary *element = dictionary_new();
    t_atom elementAtom = zov::objectAtom(element);
    // The swap expects the form of a saved patcher: "boxes" holding one element whose "box" is the
    // new dictionary. Each level owns the one inside it, so freeing the wrapper frees all three.
    // If either allocation failed nothing was nested yet, and each part is freed by itself. After
    // the swap b may be gone and is not used again.
    if (wrapper && element) {
        dictionary_appenddictionary(element, names().box, &d->ob);
        dictionary_appendatoms(wrapper, sym("boxes"), 1, &elementAtom);
        jbox_swapme(b, wrapper);
        object_free(wrapper);
    } else {
        if (wrapper)
            object_free(wrapper);
        if (element)
            object_free(element);
        object_free(d);
    }
}

void jnewobj_pupdate(t_jnewobj *x, void *) { jnewobj_enter(x); }

void jnewobj_postname(t_jnewobj *x, t_symbol **name)
{
    if (!name)
        return;
    *name = names().empty;
    if (!x)
        return;
    // A bogus box holds only a placeholder, so the typed word says more than that object's class
    // name. If the text does not start with a symbol, the name stays empty.
    if (x->j_box.b_bogus) {
        if (t_symbol *w = firstWord(&x->j_box))
            *name = w;
    } else if (x->j_box.b_firstin) {
        *name = object_classname(x->j_box.b_firstin);
    }
}

void jnewobj_jsave(t_jnewobj *x, t_dictionary *d)
{
    if (!x || !d)
        return;
    t_object *o = x->j_box.b_firstin;
    if (!o)
        return;
    if (object_classname(o) == on().jpatcher && !isPatcherWord(firstWord(&x->j_box)))
        return; // an abstraction: the file is found again from the text
    static t_symbol *const appendtodictionary = gensym("appendtodictionary");
    saveThroughBuffer(o, names().save, d);
    saveThroughBuffer(o, on().save2, d);
    // An object can also write entries of its own choosing straight into the box dictionary,
    // beside what the two buffers produced.
    if (method append = zgetfn(o, appendtodictionary))
        append(o, d);
    // The three attribute dictionaries read one listing of the object's attributes.
    const std::vector<t_symbol *> attrs = sortedAttributeNames(o);
    if (attrs.empty())
        return;
    // The two calls mirror the two keys that restoreSavedData reads: plain saved values first,
    // then the frozen ones, which are frozen again on loading.
    appendSavedObjectAttributes(o, attrs, d, names().save, 0, on().saved_object_attributes);
    appendSavedObjectAttributes(o, attrs, d, names().frozen, 1, on().frozen_object_attributes);
    appendSavedAttrAttributes(o, attrs, d);
}

void jnewobj_appendobjectattributes(t_object *o, t_dictionary *d, t_symbol *attrattr, long frozen, t_symbol *key)
{
    if (o && d && attrattr && key)
        appendSavedObjectAttributes(o, sortedAttributeNames(o), d, attrattr, frozen, key);
}

void jnewobj_appendattrattributes(t_object *o, t_dictionary *d, t_symbol *attrattr, long frozen, t_symbol *key)
{
    jbox_appendobjectattributes(o, d, attrattr, frozen, key);
}

void jnewobj_getattrattributes(t_jnewobj *x, t_dictionary *d)
{
    t_object *o = x ? x->j_box.b_firstin : nullptr;
    t_object *inner = nullptr;
    if (!o || !d || !dictionary_entryisdictionary(d, names().saved_attribute_attributes) ||
        dictionary_getdictionary(d, names().saved_attribute_attributes, &inner) != ZOV_ERR_NONE)
        return;
    auto *all = reinterpret_cast<t_dictionary *>(inner);
    long count = 0;
    t_symbol **keys = nullptr;
    dictionary_getkeys_ordered(all, &count, &keys);
    for (long i = 0; i < count; ++i) {
        t_object *entries = nullptr;
        // An attribute the object does not have, perhaps because the saved data came from another
        // state of its class, is skipped and the rest still load.
        if (!object_attr_get(o, keys[i]) || !dictionary_entryisdictionary(all, keys[i]) ||
            dictionary_getdictionary(all, keys[i], &entries) != ZOV_ERR_NONE)
            continue;
        auto *e = reinterpret_cast<t_dictionary *>(entries);
        long n = 0;
        t_symbol **names2 = nullptr;
        dictionary_getkeys_ordered(e, &n, &names2);
        for (long j = 0; j < n; ++j) {
            long argc = 0;
            t_atom *argv = nullptr;
            if (dictionary_getatoms(e, names2[j], &argc, &argv) == ZOV_ERR_NONE)
                object_attr_attr_setvalueof(o, keys[i], names2[j], argc, argv);
        }
        // Each inner key list is released inside the loop, before the next attribute's list is
        // fetched; the outer list must last until the loop ends because its keys are read
        // throughout.
        dictionary_freekeys(e, n, names2);
    }
    dictionary_freekeys(all, count, keys);
}

} // extern "C"
