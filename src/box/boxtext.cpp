/* Box text and fonts: getting the text into the field, font changes that keep the box's
   proportions, fitting the width to the text, re-lining, justification, and the small
   setters for the scripting name, background and ignore-click flags.

   Fonts are measured through the text field's "getlayoutinfo", and the
   height-to-character-height ratio of old files' font sizes through the toolkit's font seam.
   Headless: the size given, line breaks + 1 (the loaded line counts while unchanged), ratio
   1.0; nothing changes a rectangle, and "Arial" stays the stored font name.

   "reline" stops when its search turns back (lines jump past the wanted count), keeping the
   width from before the search; jbox_measuretext without a text field reports 0 lines, ratio 0.
   A locked text update from another thread converts the atoms under the lock there and sets the
   field on the main thread (a deferred call; the field has no lock). jbox_bfont waits for the
   old text form and its font tables. */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "box/boxaccessors.h"
#include "box/boxinternal.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherboxes.h"
#include "time/deferred.h"
#include "time/scheduler.h"

using namespace zov::box;

extern "C" {
// Multiplies the width that jbox_bfixwidth has worked out, including its minimum: at 1.5 a fitted
// width of 100 becomes 150.
double g_zov_fixwidthratio = 1.0;
// At 0, font changes only store the new values, and jbox_premeasuretext records nothing.
long g_zov_fixwidth_onfontchange = 1;
}

namespace {

/* What jbox_premeasuretext keeps in the drag-view field until the next font update. */
struct PendingMeasurement {
    // Index 0 belongs to the patching rectangle, index 1 to the presentation rectangle. The second
    // pair stays 0 when the box is not in presentation.
    int32_t lines[2];
    double ratio[2];
};

// Converts through a temporary handle, which is freed on every path after it was made. A failed
// allocation or conversion gives an empty string, so a caller cannot tell failure from empty
// atoms.
std::string jboxAtomsText(t_jbox *b)
{
    t_handle text = sysmem_newhandle(0);
    if (!text)
        return std::string();
    long size = 0;
    std::string out;
    if (atombuf_totext_flags(b->b_binbuf, text, &size, b->b_newobjtext ? 3 : 0) == 0 && *text && size > 0)
        out.assign(*text, static_cast<size_t>(size));
    sysmem_freehandle(text);
    return out;
}

// Runs as the deferred half of jbox_updatetextfield_lock. If several updates were queued, the
// first call takes the newest text and clears the flag, and the later ones find nothing pending
// and return.
void applyPendingText(t_jbox *b, t_symbol *, long, t_atom *)
{
    jbox_private::PendingText *waiting = b->b_private->pendingText.load(std::memory_order_acquire);
    if (!waiting)
        return;
    std::string text;
    {
        std::lock_guard<std::mutex> hold(waiting->lock);
        if (!waiting->pending)
            return;
        // The text is moved out under the lock and set after it is released, so a thread posting
        // another text does not wait for the field's work.
        text.swap(waiting->text);
        waiting->pending = false;
    }
    jbox_settext(b, text.c_str());
}

bool hasMeasureText(t_jbox *b) { return zgetfn(&b->b_ob, names().measuretext) != nullptr; }

// Translates the box's justification numbers to the field's: 1 gives 4, 2 gives 2, anything else
// gives 1.
long fieldCode(long justification) { return justification == 1 ? 4 : justification == 2 ? 2 : 1; }

// Builds a numbered name: base "slider" with 2 gives "slider[2]". The buffer has room for any
// 64-bit number with its brackets.
t_symbol *candidate(const std::string &base, long n)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "[%ld]", n);
    return gensym((base + suffix).c_str());
}

} // namespace

std::string zov::box::boxAtomsText(t_jbox *b) { return jboxAtomsText(b); }

extern "C" {

void jbox_settext(t_jbox *b, const char *text)
{
    if (!b || !b->b_textfield)
        return;
    fieldSetText(b->b_textfield, text);
    if (b->b_useimagebuffer)
        jbox_redraw(b);
}

void jbox_updatetextfield(t_jbox *b) { jbox_updatetextfield_lock(b, 0, nullptr); }

// Converts the box's atoms to text under the chosen lock, then sets the field outside it. A
// nonzero lock with a mutex uses that mutex; without one, the critical region of the box's
// scheduler. With lock 0 the atoms are read unprotected and a mutex passed along is ignored.
void jbox_updatetextfield_lock(t_jbox *b, long lock, t_systhread_mutex mutex)
{
    if (!b)
        return;
    /* The atoms pointer itself is read under the lock: the caller's code may replace or drop
       the atoms under it while this thread waits. */
    std::string text;
    // Separates a box without atoms, whose field is left as it is, from one whose atoms convert to
    // an empty text, which does reach the field.
    bool keepsAtoms = false;
    auto convert = [&] {
        keepsAtoms = b->b_binbuf != nullptr;
        if (keepsAtoms)
            text = jboxAtomsText(b);
    };
    if (lock && mutex) {
        systhread_mutex_lock(mutex);
        convert();
        systhread_mutex_unlock(mutex);
    } else if (lock) {
        t_scheduler *s = scheduler_fromobject(&b->b_ob);
        const t_critical region = s ? scheduler_get_timer_critical(s) : nullptr;
        critical_enter(region);
        convert();
        critical_exit(region);
    } else {
        convert();
    }
    if (!keepsAtoms)
        return;
    if (systhread_ismainthread() || !b->b_private) {
        jbox_settext(b, text.c_str());
        return;
    }
    jbox_private::PendingText *waiting = b->b_private->pendingTextMade();
    if (!waiting) {
        object_error(&b->b_ob, "jbox_updatetextfield: out of memory");
        return;
    }
    {
        std::lock_guard<std::mutex> hold(waiting->lock);
        // Overwrites a text still waiting from an earlier call, so the latest one wins. The
        // pending flag, not the text, marks that there is work, which lets an empty text through.
        waiting->text = std::move(text);
        waiting->pending = true;
    }
    defer(b, zov::asMethod(&applyPendingText), nullptr, 0, nullptr);
}

// A null mutex does not mean no locking here: since lock is 1, the scheduler's critical region is
// used instead.
void jbox_updatetextfield_lockmutex(t_jbox *b, t_systhread_mutex mutex) { jbox_updatetextfield_lock(b, 1, mutex); }

void jbox_updatetextfield_safe(t_jbox *b, long lock) { jbox_updatetextfield_lock(b, lock, nullptr); }

// Values outside 0 to 2 are stored as 0. The value is kept even without a text field; with one,
// the field gets its own code, and a field being edited is also told that its text changed.
void jbox_settextjustification(t_jbox *b, long value)
{
    if (!b)
        return;
    b->b_textjustification = static_cast<char>(value >= 0 && value <= 2 ? value : 0);
    if (!b->b_textfield)
        return;
    fieldSetJustification(b->b_textfield, fieldCode(b->b_textjustification));
    if (fieldFlag(b->b_textfield, names().isediting))
        fieldTextChanged(b->b_textfield);
}

// Keeps the text's line count and its share of the box width across a font change. Both must be
// measured with the old font, so measuring comes before store() and fitting after it; swapping
// them would compare the new font with itself.
void jbox_updatefont(t_jbox *b, t_symbol *attr, t_symbol *fontname, long fontface, long justification,
                     double fontsize)
{
    if (!b)
        return;
    // A null font name keeps the current one, while face, justification and size are always
    // replaced. Callers changing one value pass the box's present values for the others.
    auto store = [&] {
        if (fontname)
            b->b_fontname = fontname;
        b->b_fontface = static_cast<char>(fontface);
        b->b_textjustification = static_cast<char>(justification >= 0 && justification <= 2 ? justification : 0);
        b->b_fontsize = fontsize;
    };
    if (g_zov_fixwidth_onfontchange && hasMeasureText(b)) {
        long lines[2] = {0, 0};
        double ratio[2] = {0, 0};
        // A measurement left by jbox_premeasuretext takes precedence over measuring now. It is
        // owned through b_dragview and is freed and cleared here, so it serves a single font
        // update.
        if (auto *pending = static_cast<PendingMeasurement *>(b->b_dragview)) {
            lines[0] = pending->lines[0];
            lines[1] = pending->lines[1];
            ratio[0] = pending->ratio[0];
            ratio[1] = pending->ratio[1];
            delete pending;
            b->b_dragview = nullptr;
        } else {
            jbox_measuretext(b, names().patching_rect, &lines[0], &ratio[0]);
            if (b->b_presentation)
                jbox_measuretext(b, names().presentation_rect, &lines[1], &ratio[1]);
        }
        store();
        jbox_fontfixwidth(b, names().patching_rect, lines[0], ratio[0]);
        if (b->b_presentation)
            jbox_fontfixwidth(b, names().presentation_rect, lines[1], ratio[1]);
    } else {
        store();
    }
    jbox_fontchanged(b, attr);
}

// Non-finite sizes are ignored and the smallest size stored is 4. In a patcher of file version 0
// the size is first converted by the font's height ratio: 12 with a ratio of 1.2 becomes about
// 13.33.
void jbox_setfontsize(t_jbox *b, double size)
{
    if (!b || !std::isfinite(size))
        return;
    if (b->b_patcher && jpatcher_get_fileversion(b->b_patcher) == 0) {
        const double ratio = fontHeightRatio(b);
        if (ratio > 0)
            size = size * 1.333333333333 / ratio;
    }
    jbox_updatefont(b, names().fontsize, b->b_fontname, b->b_fontface, b->b_textjustification, std::max(size, 4.0));
}

void jbox_fontchanged(t_jbox *b, t_symbol *attr)
{
    if (!b)
        return;
    jbox_validaterects(b);
    notifyPatcher(b, names().fontchanged);
    // Only a justification change has to be sent on to the text field here; the other attributes
    // take the common path of notice and redraw.
    if (attr == names().textjustification)
        jbox_settextjustification(b, b->b_textjustification);
    jbox_redraw(b);
}

// Both outputs are optional and are zeroed first, so each early return reports 0 lines and ratio
// 0. The ratio is the text's width over the rectangle's: 90 in a box 100 wide gives 0.9. A
// rectangle without width gives 0, avoiding a division by zero.
void jbox_measuretext(t_jbox *b, t_symbol *which, long *linecount, double *ratio)
{
    if (linecount)
        *linecount = 0;
    if (ratio)
        *ratio = 0;
    t_rect r{};
    if (!b || !b->b_textfield || jbox_get_rect_for_sym(&b->b_ob, which, &r) != ZOV_ERR_NONE)
        return;
    const TextLayout l = layoutText(b, which, r.width, r.height);
    if (linecount)
        *linecount = l.lines;
    if (ratio)
        *ratio = r.width > 0 ? l.width / r.width : 0;
}

void jbox_premeasuretext(t_jbox *b)
{
    if (!b || !object_attr_get(&b->b_ob, names().fontname) || !g_zov_fixwidth_onfontchange || !hasMeasureText(b))
        return;
    auto *pending = new (std::nothrow) PendingMeasurement{};
    if (!pending)
        return;
    long lines = 0;
    jbox_measuretext(b, names().patching_rect, &lines, &pending->ratio[0]);
    pending->lines[0] = static_cast<int32_t>(lines);
    if (b->b_presentation) {
        jbox_measuretext(b, names().presentation_rect, &lines, &pending->ratio[1]);
        pending->lines[1] = static_cast<int32_t>(lines);
    }
    // A measurement that no font update has used yet is replaced, not leaked.
    delete static_cast<PendingMeasurement *>(b->b_dragview);
    b->b_dragview = pending;
}

// Restores the line count first, then sets the width so that the text fills the same share of it
// as before. Text 120 wide with a ratio of 0.9 gives 133.3, rounded up to 134. A ratio of 0 keeps
// the width.
void jbox_fontfixwidth(t_jbox *b, t_symbol *which, long linecount, double ratio)
{
    if (!b || !b->b_textfield || !rectFor(b, which))
        return;
    jbox_reline(b, which, linecount);
    // Read again after jbox_reline, which may have changed the rectangle.
    const t_rect r = *rectFor(b, which);
    const TextLayout l = layoutText(b, which, r.width, r.height);
    const double width = ratio != 0 ? std::ceil(l.width / ratio) : r.width;
    if (fieldFlag(b->b_textfield, names().isediting))
        fieldTextChanged(b->b_textfield);
    jbox_setrect(b, which, r.x, r.y, width, r.height);
}

// Looks for a width at which the text takes the wanted number of lines. A wanted count of 0 aims
// at one line, but without the search: it tries only one wider layout, at the end. Fields that use
// an ellipsis are left alone.
void jbox_reline(t_jbox *b, t_symbol *which, long wanted)
{
    if (!b || !b->b_textfield || !rectFor(b, which) || fieldFlag(b->b_textfield, names().useellipsis))
        return;
    const long target = wanted ? wanted : 1;
    const t_rect r = *rectFor(b, which);
    TextLayout l = layoutText(b, which, r.width, r.height);
    const double height = std::max(l.minHeight, r.height);
    // Either the count is already right or the layout has no lines. The box is then widened at
    // most, never narrowed, and no "textchanged" notice is sent.
    if (l.lines == target || l.lines == 0) {
        if (l.width > r.width)
            jbox_setrect(b, which, r.x, r.y, l.width, height);
        return;
    }
    if (wanted) {
        const double minWidth = l.minWidth;
        // Too many lines need a wider box, too few a narrower one. The direction is fixed for the
        // whole search. With a target of 2 and 3 lines at width 100, it tries 102, 104 and so on;
        // if 110 suddenly gives 1 line, the search ends and 100 is kept.
        const double step = l.lines > target ? 2 : -2;
        double width = std::max(minWidth, r.width);
        for (;;) {
            width += step;
            l = layoutText(b, which, width, height);
            if (l.lines == target) {
                jbox_setrect(b, which, r.x, r.y, width, l.height);
                break;
            }
            // Past the limits, or the search would turn back (lines jumped over the target):
            // the width from before the search stays.
            const bool turned = (l.lines > target ? 2 : -2) != step;
            // The limits also guarantee that the loop ends: widening stops beyond 1200, narrowing
            // below the text's smallest width.
            if (width < l.minWidth || width > 1200 || turned) {
                jbox_setrect(b, which, r.x, r.y, std::max(l.minWidth, r.width), l.height);
                break;
            }
        }
        notifyPatcher(b, names().textchanged);
        return;
    }
    // Text on two lines gets a single try at 1.2 times the width, so 100 becomes 120. If it no
    // longer takes two lines there, the box gets the width that layout used.
    if (l.lines == 2) {
        const TextLayout wider = layoutText(b, which, r.width * 1.2, height);
        if (wider.lines != 2)
            jbox_setrect(b, which, r.x, r.y, wider.width, height);
    }
}

void jbox_bfixwidth(t_jbox *b, t_symbol *, long argc, t_atom *argv)
{
    if (!b || !b->b_textfield)
        return;
    t_object *view = nullptr;
    t_symbol *which = jbox_whichviewrect(b, argc, argv, &view);
    if (!rectFor(b, which))
        return;
    // A box outside presentation whose presentation rectangle has no area has nothing to fit
    // there.
    if (which == names().presentation_rect && !b->b_presentation &&
        (b->b_presentation_rect.width <= 0 || b->b_presentation_rect.height <= 0))
        return;
    const t_rect r = *rectFor(b, which);
    if (fieldText(b->b_textfield).empty())
        return;
    // With a view, the text may reach to 5 short of the visible right edge: an edge at 800 and a
    // box at 100 leave 695. Without a view the limit is 600.
    const double room = view ? boxServices().visibleCanvasRight(view) - r.x - 5 : 600;
    const TextLayout l = layoutText(b, which, room, r.height);
    t_rect fitted{r.x, r.y, l.width + 2, std::max(l.height, l.minHeight)};
    // The box must stay wide enough for its inlets and outlets: a text 80 wide gives 82, but an
    // iowidth of 100 raises it to 100. The global ratio is applied last.
    fitted.width = std::max(fitted.width, jbox_iowidth(b)) * g_zov_fixwidthratio;
    jbox_set_rect_for_sym(&b->b_ob, which, &fitted);
    notifyPatcher(b, names().textchanged);
}

// Takes the size from the class prototype, trying the view's own rectangle, then the patching
// rectangle if that view is presentation, then "rect". Only the size is set, and without a usable
// entry the box stays as it is.
void jbox_set_to_defaultsize(t_jbox *b, t_symbol *, long argc, t_atom *argv)
{
    if (!b)
        return;
    t_symbol *which = jbox_whichviewrect(b, argc, argv, nullptr);
    t_dictionary *proto = dictionary_prototypefromclass(object_class(b));
    if (!proto)
        return;
    // Width and height are the third and fourth atoms, so shorter entries are refused. needSize
    // also refuses a zero side, so that an unset first choice falls through to the next key; the
    // fallbacks accept zero.
    auto sizeOf = [&](t_symbol *key, double *w, double *h, bool needSize) {
        long n = 0;
        t_atom *v = nullptr;
        if (dictionary_getatoms(proto, key, &n, &v) != ZOV_ERR_NONE || n < 4)
            return false;
        *w = atom_getfloat(v + 2);
        *h = atom_getfloat(v + 3);
        return !needSize || (*w != 0 && *h != 0);
    };
    double w = 0, h = 0;
    bool found = sizeOf(which, &w, &h, true);
    if (!found && which == names().presentation_rect)
        found = sizeOf(names().patching_rect, &w, &h, false);
    if (!found)
        found = sizeOf(names().rect, &w, &h, false);
    if (!found)
        return;
    t_size size{w, h};
    if (which == names().presentation_rect)
        jbox_set_presentation_size(&b->b_ob, &size);
    else
        jbox_set_patching_size(&b->b_ob, &size);
}

// Names are unique within a patcher. A name held by another box is replaced by the first free
// numbered one: if "dial[3]" is taken, the base "dial" is tried as "dial[1]", "dial[2]" and
// onward.
void jbox_setname(t_jbox *b, t_symbol *name)
{
    if (!b || !name || name == b->b_name)
        return;
    t_jpatcher *p = patcherOf(b);
    t_symbol *taken = name;
    t_object *holder = nullptr;
    if (b->b_name == names().empty) {
        /* A box's first name (every named box a file makes): the look-up of a name no other
           box holds and the store that takes it are one hold of the table. */
        b->b_name = name;
        holder = zov::patcher::claimBoxName(p, name, &b->b_ob);
        if (!holder) {
            notifyPatcher(b, names().varname_set);
            return;
        }
        // The claim failed, so the box is unnamed again; otherwise the code below would announce
        // and forget a name it never held.
        b->b_name = names().empty;
    } else {
        holder = jpatcher_getnamedbox(p, name);
    }
    if (holder && holder != &b->b_ob) {
        std::string base = name->s_name;
        const size_t open = base.rfind('[');
        // Only a bracket suffix at the very end is cut off; "a[1]b" stays whole as the base.
        if (open != std::string::npos && !base.empty() && base.back() == ']')
            base.erase(open);
        for (long n = 1;; ++n) {
            t_symbol *c = candidate(base, n);
            t_object *has = jpatcher_getnamedbox(p, c);
            // The box already holds the numbered name it would be given, so it keeps it. A box
            // called "dial[1]" asking again for a taken "dial" does not move to a new number.
            if (has == &b->b_ob)
                return;
            if (!has) {
                taken = c;
                break;
            }
        }
        // Records the requested name with the one given, so the patcher can follow the change.
        jpatcher_appendnamechange(p, name, taken);
    }
    if (b->b_name != names().empty) {
        // The notice goes out while b_name still holds the old name; the table entry is dropped
        // next, and only then is the new name stored.
        notifyPatcher(b, names().varname_unset);
        zov::patcher::forgetBoxName(p, b->b_name, &b->b_ob);
    }
    b->b_name = taken;
    zov::patcher::rememberBoxName(p, taken, &b->b_ob);
    notifyPatcher(b, names().varname_set);
}

// An unchanged flag returns early, without moving the box or notifying. A real change moves the
// box through sendToBack whether the flag is switched on or off.
void jbox_setbackground(t_jbox *b, long flag)
{
    if (!b)
        return;
    const char on = flag ? 1 : 0;
    if (b->b_background == on)
        return;
    b->b_background = on;
    boxServices().sendToBack(b);
    notifyPatcher(b, names().background);
}

void jbox_setignoreclick(t_jbox *b, long flag)
{
    if (!b)
        return;
    const char old = b->b_ignoreclick;
    b->b_ignoreclick = flag ? 1 : 0;
    notifyPatcher(b, names().ignoreclick);
    // The annotation attribute is disabled while clicks are ignored and enabled again when that
    // ends. If the flag was and stays 0, the attribute is not touched.
    if (old || b->b_ignoreclick)
        object_attr_setdisabled(&b->b_ob, names().annotation, b->b_ignoreclick);
}

// The patcher hands out the focus, so the box asks it and passes itself as the argument; outside a
// patcher nothing happens.
void jbox_grabfocus(t_jbox *b)
{
    if (!b || !b->b_patcher)
        return;
    t_atom a = zov::objectAtom(b);
    object_method_typed(b->b_patcher, gensym("grabfocus"), 1, &a, nullptr);
}

} // extern "C"
