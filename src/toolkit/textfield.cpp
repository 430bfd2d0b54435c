/* The class "textfield": creation, the text buffer and its announcements, measurement with
   its one-entry cache, and the reaction to the field's own attribute changes.

   The text buffer answers "settext", "appendtext", "prependtext", "gettextptr", "getptr",
   "getptr_forview" and "resizetextbuffer"; the field announces changes once the box has made it
   ready; measurement is "getlayoutinfo"; "notify" handles its own attribute changes;
   "appendtodictionary" writes it. textfield_initclass() registers the class; the box layer
   calls it at start-up. The field decides what to show (own text, frozen text in unlocked
   views, the empty text) and its colour (the owner's "textcolor", grey 0.5 for the empty text);
   the painting seam only draws, building a text layout and painting the shown text in its
   colour. */
#include "toolkit/textfield.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "data/dictionary.h"
#include "data/stringobject.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/seamdefaults.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/quickmap.h"
#include "object/registration.h"
#include "toolkit/fontmeasure.h"
#include "toolkit/textfieldinternals.h"
#include "time/deferred.h"

using zov::asMethod;

namespace zov::toolkit {

namespace {

// Set as the last step of registration; until then isTextField answers false for whatever it is
// given.
t_class *g_class = nullptr;
/* The class's "dontsave" as registered, with the accessors it had then: while a field's look-up
   still finds it unchanged, the record's byte is the attribute's value. */
t_attr *g_dontsave = nullptr;
// dontSave compares these copies with the accessors it finds later, so an attribute whose
// accessors were replaced is read through the attribute system.
method g_dontsaveGet = nullptr;
void *g_dontsaveFilter = nullptr;

t_object *noPatcher(t_object *) { return nullptr; }
void noRects(t_object *) {}
void noNotify(t_object *, t_object *, t_symbol *) {}
// Answering "not locked" lets an owner's frozen text show in a non-null view until the box layer
// installs a real answer.
long unlockedView(t_object *) { return 0; }
// Clears the caller's pointer before failing, so it holds null and not leftover memory.
t_zov_err noLayout(t_textfield *, t_object *, const char *, void **layout)
{
    if (layout)
        *layout = nullptr;
    return ZOV_ERR_GENERIC;
}
void noPaint(t_textfield *, t_object *, const char *, const t_jrgba *) {}

/* Installed at start-up on the main thread, read on the main thread. */
TextFieldSeams g_seams = defaultTextFieldSeams();

} // namespace

TextFieldSeams defaultTextFieldSeams()
{
    return {&noPatcher, &noRects, &noNotify, &unlockedView, &noLayout, &noPaint};
}

const TextFieldSeams &textFieldSeams() { return g_seams; }

// Fills the gaps in a local copy before replacing g_seams, so members can be called without a null
// check. A null member takes the headless default, not what was installed earlier: a second call
// that sets only paintText drops the other five.
void setTextFieldSeams(const TextFieldSeams &seams)
{
    const TextFieldSeams fallback = defaultTextFieldSeams();
    TextFieldSeams s = seams;
    keepDefaultWhenNull(s.ownerPatcher, fallback.ownerPatcher);
    keepDefaultWhenNull(s.validateRects, fallback.validateRects);
    keepDefaultWhenNull(s.boxNotify, fallback.boxNotify);
    keepDefaultWhenNull(s.viewLocked, fallback.viewLocked);
    keepDefaultWhenNull(s.newLayout, fallback.newLayout);
    keepDefaultWhenNull(s.paintText, fallback.paintText);
    g_seams = s;
}

// Writes the byte straight into the record, since the attribute itself is registered read-only.
// The class check must come before the cast.
void setTextFieldReady(t_object *field, bool ready)
{
    if (isTextField(field))
        reinterpret_cast<t_textfield *>(field)->ready = ready ? 1 : 0;
}

namespace {

/* argv holds the string the caller's thread made; it is freed here. */
void settextQueued(t_object *field, t_symbol *, short argc, t_atom *argv)
{
    if (argc < 1 || atom_gettype(argv) != ATOM_OBJECT)
        return;
    auto *copy = static_cast<t_string *>(atom_getobj(argv));
    // settext copies the characters into the field's own block, so the string can be freed right
    // after the call.
    object_method(field, gensym("settext"), string_getptr(copy));
    object_free(copy);
}

} // namespace

// The queued call runs later, when the caller's pointer may be gone, so the text is copied first.
// If the copy fails, the change is dropped and the old text stays.
void setTextOnMainThread(t_object *field, const char *text)
{
    if (!isTextField(field) || !text)
        return;
    if (systhread_ismainthread()) {
        object_method(field, gensym("settext"), text);
        return;
    }
    t_string *copy = string_new(text);
    if (!copy)
        return;
    t_atom a;
    atom_setobj(&a, copy);
    defer(field, asMethod(&settextQueued), nullptr, 1, &a);
}

bool isTextField(t_object *x) { return x && g_class && object_class(x) == g_class; }

// The shortcut needs the look-up to return the very attribute registered, so one added to the
// field under the same name fails the comparison; its get and filter must also be those recorded
// at registration. Otherwise, and for objects of other classes, the attribute system answers. Null
// gives false.
bool dontSave(t_object *field)
{
    static t_symbol *const name = gensym("dontsave");
    if (!field)
        return false;
    if (isTextField(field) && g_dontsave) {
        auto *found = reinterpret_cast<t_attr *>(object_attr_get(field, name));
        if (found == g_dontsave && found->get == g_dontsaveGet && found->filterget == g_dontsaveFilter)
            return reinterpret_cast<t_textfield *>(field)->dontsave != 0;
    }
    return object_attr_getlong(field, name) != 0;
}

// A field without a block reads as empty text, so null means only "not a text field". The pointer
// leads into the live block and must not be kept across a change of the text.
const char *textForReading(t_object *field)
{
    if (!isTextField(field))
        return nullptr;
    const char *text = reinterpret_cast<t_textfield *>(field)->text;
    return text ? text : "";
}

// The font pointer doubles as the cache's valid flag: clearing it drops the whole measurement,
// though the numbers beside it stay in the record. A second call finds null and does nothing.
void emptyCache(t_textfield *x)
{
    if (x->cachedfont) {
        fontMeasurer().destroyFont(x->cachedfont);
        x->cachedfont = nullptr;
    }
}

/* The owner's frozen text (a string in its "frozen_text" attribute); null when none. */
const char *frozenText(t_textfield *x)
{
    if (!x->owner)
        return nullptr;
    static t_symbol *const frozenName = gensym("frozen_text");
    static t_symbol *const getptrName = gensym("getptr");
    t_object *frozen = object_attr_getobj(x->owner, frozenName);
    if (!frozen)
        return nullptr;
    return static_cast<const char *>(object_method(frozen, getptrName));
}

// The common end of the text setters and of the "textchanged" message. The cache goes first, even
// in a field that is not ready, because it was measured from the old text; a listener that
// measures during the calls below then gets the new size. The owner's rectangles are validated
// before the patcher hears of the change, and the owner itself is told last, with or without a
// patcher.
t_zov_err textChanged(t_textfield *x)
{
    emptyCache(x);
    if (!x->ready)
        return ZOV_ERR_NONE;
    if (t_object *patcher = g_seams.ownerPatcher(x->owner)) {
        g_seams.validateRects(x->owner);
        g_seams.boxNotify(patcher, x->owner, gensym("textchanged"));
    }
    if (x->owner)
        object_method(x->owner, gensym("textchanged"));
    return ZOV_ERR_NONE;
}

} // namespace zov::toolkit

using namespace zov::toolkit;

namespace {

/* Creation and freeing */

void setDefaults(t_textfield *x, t_object *owner)
{
    // Fields not set here keep what object_alloc left in them; "ready" is one, turned on later
    // through setTextFieldReady.
    x->owner = owner;
    x->textcolor = {0.0, 0.0, 0.0, 1.0};
    const double margins[4] = {4.0, 3.0, 4.0, 3.0};
    std::memcpy(x->textmargins, margins, sizeof margins);
    x->emptytext = gensym("");
    x->editonclick = 1;
    x->selectallonedit = 1;
    x->wordwrap = 1;
    x->wantsreturn = 1;
    x->visible = 1;
    x->justification = 1;
}

// Takes the owner as a required first argument and, optionally, a dictionary whose "text" becomes
// the starting text. A missing owner or a failed allocation gives null.
void *textfieldNew(t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_OBJECT || !atom_getobj(argv)) {
        error("textfield_new: first parameter needs to be the owner.");
        return nullptr;
    }
    auto *x = static_cast<t_textfield *>(object_alloc(g_class));
    if (!x)
        return nullptr;
    setDefaults(x, static_cast<t_object *>(atom_getobj(argv)));
    x->text = sysmem_newptrclear(32);
    if (!x->text) {
        error("textfield_new: can't allocate text buffer.");
        object_free(x);
        return nullptr;
    }
    // One of the 32 bytes is kept for the NUL.
    x->capacity = 31;
    object_obex_autostimulate_set(x, 1);
    // The box has not made the field ready yet, so this settext announces nothing to an owner
    // still under construction. A second argument that is no dictionary is ignored.
    if (argc > 1 && atom_gettype(argv + 1) == ATOM_OBJECT) {
        const char *initial = nullptr;
        auto *d = reinterpret_cast<t_dictionary *>(atom_getobj(argv + 1));
        if (object_classname_compare(d, gensym("dictionary")) &&
            dictionary_getstring(d, gensym("text"), &initial) == ZOV_ERR_NONE && initial)
            object_method(x, gensym("settext"), initial);
    }
    return x;
}

// Releases the cached font and the text block, which lie outside the record; the owner is only
// pointed at and stays untouched.
void textfieldFree(t_textfield *x)
{
    emptyCache(x);
    sysmem_freeptr(x->text);
    x->text = nullptr;
}

/* The text buffer */

t_zov_err settext(t_textfield *x, const char *text)
{
    if (!x || !text)
        return ZOV_ERR_GENERIC;
    // Unchanged text returns before textChanged, so nothing is announced and the cache stays. An
    // owner that sets the same text again on hearing "textchanged" therefore starts no endless
    // round.
    if (x->text && std::strcmp(x->text, text) == 0)
        return ZOV_ERR_NONE;
    const auto length = static_cast<t_atom_long>(std::strlen(text));
    // The block is replaced only when too small: 40 bytes of text in a new field (capacity 31) get
    // a block of 41 and capacity 40, and a later text of 10 stays in that block.
    if (!x->text || length > x->capacity) {
        char *block = sysmem_newptr(static_cast<t_ptr_uint>(length) + 1);
        if (!block) {
            /* The old text stays: a box must not lose what it showed. */
            error("textfield_settext: out of memory\n");
            return ZOV_ERR_OUT_OF_MEM;
        }
        sysmem_freeptr(x->text);
        x->text = block;
        x->capacity = length;
    }
    std::memcpy(x->text, text, static_cast<size_t>(length) + 1);
    return textChanged(x);
}

/* Grows the block to exactly total + 1 bytes; false when it cannot. */
bool growTo(t_textfield *x, t_atom_long total)
{
    // Capacity leaves out the NUL, so a total equal to it still fits: 31 bytes in the first
    // 32-byte block.
    if (x->text && total <= x->capacity)
        return true;
    char *block = sysmem_resizeptr(x->text, static_cast<t_ptr_uint>(total) + 1);
    if (!block)
        return false;
    // A block made from nothing needs its NUL here, because prependtext moves the old text
    // together with its terminator.
    if (!x->text)
        block[0] = 0;
    x->text = block;
    x->capacity = total;
    return true;
}

// Adding "cde" to "ab" needs a total of 5; the new bytes go to offset 2 and bring their own NUL.
// Unlike settext, an empty addition is still announced.
t_zov_err appendtext(t_textfield *x, const char *text)
{
    if (!x || !text)
        return ZOV_ERR_GENERIC;
    const size_t old = x->text ? std::strlen(x->text) : 0;
    const size_t added = std::strlen(text);
    if (!growTo(x, static_cast<t_atom_long>(old + added)))
        return ZOV_ERR_GENERIC;
    std::memmove(x->text + old, text, added + 1);
    return textChanged(x);
}

// The old text must move up before the new one is written, or it would be overwritten: putting
// "cde" before "ab" moves 3 bytes (NUL included) to offset 3, then copies 3 to the front. The two
// ranges can overlap, hence memmove.
t_zov_err prependtext(t_textfield *x, const char *text)
{
    if (!x || !text)
        return ZOV_ERR_GENERIC;
    const size_t old = x->text ? std::strlen(x->text) : 0;
    const size_t added = std::strlen(text);
    if (!growTo(x, static_cast<t_atom_long>(old + added)))
        return ZOV_ERR_GENERIC;
    std::memmove(x->text + added, x->text, old + 1);
    std::memcpy(x->text, text, added);
    return textChanged(x);
}

// The caller may write through the pointer, so the measurement is dropped in advance. Either
// output may be null when not wanted.
t_zov_err gettextptr(t_textfield *x, char **text, long *capacity)
{
    if (!x || !x->text)
        return ZOV_ERR_GENERIC;
    emptyCache(x);
    if (text)
        *text = x->text;
    if (capacity)
        *capacity = static_cast<long>(x->capacity);
    return ZOV_ERR_NONE;
}

char *getptr(t_textfield *x)
{
    emptyCache(x);
    return x->text;
}

// Frozen text goes out only for a non-null, unlocked view, and the cache then stays. Otherwise the
// live block is handed out as by getptr, which empties the cache.
const char *getptrForView(t_textfield *x, t_object *view)
{
    if (view && !textFieldSeams().viewLocked(view))
        if (const char *frozen = frozenText(x))
            return frozen;
    emptyCache(x);
    return x->text;
}

// Shrinks as well as grows: "hello" with n = 3 becomes "hel", while n = 10 leaves the text as it
// was with room for more. No change is announced from here.
t_zov_err resizetextbuffer(t_textfield *x, long n)
{
    if (!x || n < 0)
        return ZOV_ERR_GENERIC;
    char *block = sysmem_resizeptr(x->text, static_cast<t_ptr_uint>(n) + 1);
    if (!block)
        return ZOV_ERR_GENERIC;
    block[n] = 0;
    x->text = block;
    x->capacity = n;
    return ZOV_ERR_NONE;
}

// Keeps the view and the flag in step: paint skips the editing view, and getlayoutinfo counts an
// empty last line while the flag is set.
void seteditview(t_textfield *x, t_object *view)
{
    x->editview = view;
    x->isediting = view ? 1 : 0;
}

void textchanged(t_textfield *x) { textChanged(x); }

// Writes the field's own text, even where views show the frozen one.
void appendtodictionary(t_textfield *x, t_dictionary *d)
{
    if (d)
        dictionary_appendstring(d, gensym("text"), x->text ? x->text : "");
}

/* Layout and painting go through the painting seam with the text to show. */

const char *shownText(t_textfield *x, t_object *view)
{
    const char *text = nullptr;
    // An owner with a "getptr_forview" of its own picks the text; it is passed the field and the
    // view.
    method own = x->owner ? my_object_getmethod(x->owner, gensym("getptr_forview")) : nullptr;
    if (own)
        text = static_cast<const char *>(own(x, view));
    else
        text = getptrForView(x, view);
    if (!text || !*text)
        return x->emptytext ? x->emptytext->s_name : "";
    return text;
}

t_zov_err newtextlayout(t_textfield *x, t_object *view, void **layout)
{
    if (!x || !layout)
        return ZOV_ERR_GENERIC;
    return textFieldSeams().newLayout(x, view, shownText(x, view), layout);
}

void paint(t_textfield *x, t_object *view)
{
    if (!view || x->editview == view)
        return;
    const char *text = shownText(x, view);
    t_jrgba color = {0.5, 0.5, 0.5, 1.0};
    // The owner's "textcolor" counts only when all four components come back; otherwise the
    // field's own colour is used.
    if (x->text && *x->text) {
        double owned[4];
        if (x->owner && object_attr_getdouble_array(x->owner, gensym("textcolor"), 4, owned) == 4)
            color = {owned[0], owned[1], owned[2], owned[3]};
        else
            color = x->textcolor;
    }
    textFieldSeams().paintText(x, view, text, &color);
}

// Makes a font from the owner and the underline flag; getlayoutinfo keeps it as the cache key or
// destroys it.
void *createfont(t_textfield *x) { return fontMeasurer().createFont(x->owner, x->underline); }

/* Measurement */

double ceilTrimmed(double v) { return std::ceil(v - 0.0001); }

// Width and height go in as the space offered and come out as the text's size with margins.
// Without either pointer, or without a font, nothing is written. A font is made on each call and
// compared with the cached one, so a changed font is noticed without a notification.
void getlayoutinfo(t_textfield *x, long blanks, double *width, double *height, long *numlines,
                   double *onelinewidth, double *onelineheight)
{
    const FontMeasurer &m = fontMeasurer();
    if (!width || !height)
        return;
    void *font = createfont(x);
    if (!font)
        return;
    const char *text = x->text ? x->text : "";
    const char *frozen = frozenText(x);
    // The longer text in bytes is measured, so one size serves locked and unlocked views. Dropping
    // the cache forces a fresh measurement of the frozen text.
    if (frozen && std::strlen(frozen) > std::strlen(text)) {
        text = frozen;
        emptyCache(x);
    }
    char *withM = nullptr;
    const size_t length = std::strlen(text);
    if (x->isediting && length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) {
        /* The empty last line of an edit counts: measure it with a letter on it. */
        withM = sysmem_newptr(length + 2);
        // "ab\n" is measured as "ab\nM"; if the copy cannot be allocated, the text is measured as
        // it stands.
        if (withM) {
            std::memcpy(withM, text, length);
            withM[length] = 'M';
            withM[length + 1] = 0;
            text = withM;
        }
    }
    double emw = 0.0, emh = 0.0;
    m.emDimensions(font, &emw, &emh);
    // ceilTrimmed takes off 0.0001 before rounding up, so rounding noise does not cost a whole
    // unit: 12.00005 gives 12, 12.3 gives 13.
    x->emwidth = ceilTrimmed(emw);
    x->emheight = ceilTrimmed(emh);
    if (*width < x->emwidth)
        *width = x->emwidth;
    if (*height < x->emheight)
        *height = x->emheight;
    const double left = x->textmargins[0], top = x->textmargins[1];
    const double right = x->textmargins[2], bottom = x->textmargins[3];
    // An offered width of 100 with side margins of 4 wraps at 92; with wrapping off, the width is
    // made too large to reach.
    const double wrap = x->wordwrap ? *width - right - left : 1000000000.0;
    const t_atom_long blanksFlag = blanks != 0;
    // The text is not part of the key, so whatever changes it must empty the cache. The null test
    // comes first because an empty cache has no font to compare.
    if (x->cachedfont && x->cachedblanks == blanksFlag && m.fontsEqual(x->cachedfont, font) &&
        x->cachedwrapwidth == wrap) {
        *width = x->cachedwidth;
        *height = x->cachedheight;
        if (numlines)
            *numlines = static_cast<long>(x->cachednumlines);
        if (onelinewidth)
            *onelinewidth = x->cachedonelinewidth;
        if (onelineheight)
            *onelineheight = x->cachedonelineheight;
        // On a hit the new font served only for the comparison; the cached one stays the key.
        m.destroyFont(font);
        sysmem_freeptr(withM);
        return;
    }
    emptyCache(x);
    long lines = 0;
    m.measureWrapped(font, text, blanksFlag, wrap, width, height, &lines);
    sysmem_freeptr(withM);
    // A measured 57.3 by 28 with margins 4, 3, 4, 3 is kept as 66 by 34.
    x->cachedwidth = ceilTrimmed(*width) + left + right;
    x->cachedheight = ceilTrimmed(*height) + top + bottom;
    x->cachednumlines = lines;
    // The one-line size comes from the letter M and the margins, not from the text.
    x->cachedonelinewidth = x->emwidth + left + right;
    x->cachedonelineheight = x->emheight + top + bottom;
    x->cachedwrapwidth = wrap;
    x->cachedblanks = blanksFlag;
    // The cache now owns the font, and emptyCache destroys it; it must not be freed here.
    x->cachedfont = font;
    *width = x->cachedwidth;
    *height = x->cachedheight;
    if (numlines)
        *numlines = lines;
    if (onelinewidth)
        *onelinewidth = x->cachedonelinewidth;
    if (onelineheight)
        *onelineheight = x->cachedonelineheight;
}

/* The field's own attribute changes */

bool isOneOf(t_symbol *name, const char *const *names)
{
    // Symbols are unique per name, so comparing pointers is enough. The list must end with null.
    for (; *names; ++names)
        if (name == gensym(*names))
            return true;
    return false;
}

void notify(t_textfield *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    // The first list names what makes the measurement stale, the second what the patcher hears of.
    // "textcolor" is only in the second, as a colour does not change the size.
    static const char *const layoutNames[] = {"textmargins", "wordwrap", "useellipsis", "justification", nullptr};
    static const char *const passedOn[] = {"textmargins", "wordwrap", "useellipsis", "justification",
                                           "textcolor", "noactivate", "readonly", "autoscroll",
                                           "wantsreturn", "wantstab", "underline", "editonclick", nullptr};
    // During construction a notification only drops the cache; its message and sender are not
    // looked at.
    if (!x->ready) {
        emptyCache(x);
        return;
    }
    if (msg != gensym("attr_modified") || sender != x)
        return;
    t_object *patcher = textFieldSeams().ownerPatcher(x->owner);
    if (!patcher) {
        error("textfield_notify: no patcher.");
        return;
    }
    auto *name = static_cast<t_symbol *>(data ? object_method(data, gensym("getname")) : nullptr);
    if (!name)
        return;
    if (isOneOf(name, layoutNames))
        emptyCache(x);
    if (isOneOf(name, passedOn))
        textFieldSeams().boxNotify(patcher, x->owner, name);
}

/* Class set-up */

void addChar(t_class *c, const char *name, long offset, long flags = 0)
{
    class_addattr(c, attr_offset_new(name, gensym("char"), flags, nullptr, nullptr, offset));
}

void addAttributes(t_class *c)
{
    enum : long { READONLY = 0x202 };
    class_addattr(c, attr_offset_new("owner", gensym("object"), READONLY, nullptr, nullptr, offsetof(t_textfield, owner)));
    class_addattr(c, attr_offset_array_new("textcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(t_textfield, textcolor)));
    class_addattr(c, attr_offset_array_new("textmargins", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(t_textfield, textmargins)));
    addChar(c, "editwhenunlocked", offsetof(t_textfield, editwhenunlocked));
    addChar(c, "editonclick", offsetof(t_textfield, editonclick));
    addChar(c, "selectallonedit", offsetof(t_textfield, selectallonedit));
    addChar(c, "noactivate", offsetof(t_textfield, noactivate));
    addChar(c, "readonly", offsetof(t_textfield, readonly));
    addChar(c, "wordwrap", offsetof(t_textfield, wordwrap));
    addChar(c, "useellipsis", offsetof(t_textfield, useellipsis));
    addChar(c, "autoscroll", offsetof(t_textfield, autoscroll));
    addChar(c, "wantsreturn", offsetof(t_textfield, wantsreturn));
    addChar(c, "wantstab", offsetof(t_textfield, wantstab));
    addChar(c, "autofixwidth", offsetof(t_textfield, autofixwidth));
    addChar(c, "isediting", offsetof(t_textfield, isediting));
    class_addattr(c, attr_offset_new("editview", gensym("object"), READONLY, nullptr, nullptr,
                                     offsetof(t_textfield, editview)));
    addChar(c, "dontsave", offsetof(t_textfield, dontsave));
    // Fetched right after it is added, to record the accessors as registered. If the look-up gives
    // null, dontSave uses the attribute system.
    g_dontsave = reinterpret_cast<t_attr *>(class_attr_get(c, gensym("dontsave")));
    if (g_dontsave) {
        g_dontsaveGet = g_dontsave->get;
        g_dontsaveFilter = g_dontsave->filterget;
    }
    addChar(c, "visible", offsetof(t_textfield, visible));
    addChar(c, "ready", offsetof(t_textfield, ready), READONLY);
    class_addattr(c, attr_offset_new("emptytext", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_textfield, emptytext)));
    addChar(c, "underline", offsetof(t_textfield, underline));
    addChar(c, "justification", offsetof(t_textfield, justification));
    addChar(c, "ownertextcolor", offsetof(t_textfield, ownertextcolor));
}

void addMessages(t_class *c)
{
    // These methods take plain C arguments, so a changed signature must be matched in the
    // object_method calls that send the message; the compiler does not check them.
    class_addmethod(c, asMethod(&settext), "settext", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&appendtext), "appendtext", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&prependtext), "prependtext", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&gettextptr), "gettextptr", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&getptr), "getptr", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&getptrForView), "getptr_forview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&resizetextbuffer), "resizetextbuffer", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&seteditview), "seteditview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&textchanged), "textchanged", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&newtextlayout), "newtextlayout", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&createfont), "createfont", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&paint), "paint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&getlayoutinfo), "getlayoutinfo", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&appendtodictionary), "appendtodictionary", ATOM_NOTCALLABLE, 0);
}

} // namespace

void textfield_initclass(void)
{
    static std::once_flag once;
    // A failed class_new uses up the flag too: g_class stays null and later calls do not try
    // again.
    std::call_once(once, [] {
        t_class *c = class_new("textfield", asMethod(&textfieldNew), asMethod(&textfieldFree), sizeof(t_textfield),
                               nullptr, ATOM_VARLIST, 0);
        if (!c)
            return;
        addMessages(c);
        addAttributes(c);
        class_register(gensym("nobox"), c);
        g_class = c;
    });
}
