/* Patcher messages for its views and the rest of the old form's table: showing (the window
   layer's seam), window messages forwarded to the views, scaling, errors, the folder of the
   top-level patcher, the undo position, the file suffix and edits of abstractions. */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "files/pathnames.h"
#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/objects.h"
#include "patcher/errorrecords.h"
#include "patcher/controllerseam.h"
#include "patcher/oldtext.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherseams.h"

using namespace zov::patcher;

// Carries messages sent to a patcher on to its views, its boxes, its undo controller or an outlet.
// Messages for the views go through a copied view list or to the first view alone, while work on
// boxes goes through BoxWalk, which is asked for the box again at each step. Scaling keeps the
// current factors in the patcher, so each request is applied as a ratio to the last one.
// Permission to edit an abstraction climbs to the nearest patcher with a non-zero vol, then
// spreads down through the subpatchers whose vol is 0.
char g_dont_show_subpatchers = 0;

namespace {

using zov::sym;

// Copies the pointers out so that a message which changes x->views cannot shift the positions of a
// loop in progress. Null entries are dropped, so a position in the result can be lower than in the
// list.
std::vector<t_object *> viewsOf(t_jpatcher *x)
{
    std::vector<t_object *> views;
    if (!x || !x->views)
        return views;
    for (long i = 0, n = linklist_getsize(x->views); i < n; ++i)
        if (auto *v = static_cast<t_object *>(linklist_getindex(x->views, i)))
            views.push_back(v);
    return views;
}

/* The factor clamped to 1 ... 10; false for a factor that is not a number. */
bool clampedFactor(double factor, double *out)
{
    // NaN would fail both comparisons below and pass through unclamped, and infinity is refused
    // here rather than turned into 10.
    if (!std::isfinite(factor))
        return false;
    *out = factor < 1.0 ? 1.0 : (factor > 10.0 ? 10.0 : factor);
    return true;
}

// Gives an empty string when there are no atoms or the conversion fails, so callers test only for
// emptiness. The buffer made by atom_gettext is copied and then freed here.
std::string textOf(long argc, t_atom *argv, long flags)
{
    long size = 0;
    char *text = nullptr;
    if (argc <= 0 || !argv || atom_gettext(argc, argv, &size, &text, flags) != ZOV_ERR_NONE || !text)
        return {};
    std::string s = text;
    sysmem_freeptr(text);
    return s;
}

/* "allowmod": the patcher is marked, and every subpatcher below it without a file of its own. */
void markEditedBelow(t_jpatcher *x)
{
    // jpatcher_classupdate passes over subpatchers carrying this mark, so a changed file does not
    // replace them.
    x->editedabstraction = 1;
    BoxWalk walk(x);
    for (size_t i = 0; i < walk.size() && !walk.patcherGone(); ++i) {
        t_object *box = walk.box(i);
        t_object *held = box ? heldObject(box) : nullptr;
        if (!held)
            continue;
        // object_subpatcher moves index on, so one object can yield several subpatchers. One with
        // a non-zero vol is left unmarked and is not entered, which also leaves alone whatever
        // lies beneath it.
        long index = 0;
        while (auto *sub = static_cast<t_object *>(object_subpatcher(held, &index, nullptr)))
            if (jpatcher_is_patcher(sub) && asPatcher(sub)->vol == 0)
                markEditedBelow(asPatcher(sub));
    }
}

} // namespace

extern "C" {

void jpatcher_scale(t_jpatcher *x, double factor)
{
    double clamped = 0;
    // Written as a negated comparison so that a stored factor of zero, below zero or NaN is
    // refused before it becomes the divisor.
    if (!x || !clampedFactor(factor, &clamped) || !(x->scalefactor[0] > 0))
        return;
    // Boxes already stand at the stored factor, so only the change is applied: going from 2 to 3
    // gives 1.5, and a box at x 100 moves to 150. A request for 20 counts as 10.
    const double ratio = clamped / x->scalefactor[0];
    BoxWalk walk(x);
    for (size_t i = 0; i < walk.size() && !walk.patcherGone(); ++i) {
        t_object *box = walk.box(i);
        if (!box || !class_is_ui(object_class(box)))
            continue;
        t_rect r;
        if (jbox_get_patching_rect(box, &r) == ZOV_ERR_NONE) {
            r = {r.x * ratio, r.y * ratio, r.width * ratio, r.height * ratio};
            jbox_set_patching_rect(box, &r);
        }
        if (jbox_get_presentation_rect(box, &r) == ZOV_ERR_NONE) {
            r = {r.x * ratio, r.y * ratio, r.width * ratio, r.height * ratio};
            jbox_set_presentation_rect(box, &r);
        }
    }
    x->scalefactor[0] = clamped;
}

// Works by ratio as jpatcher_scale does, but against scalefactor[1], so font size and box geometry
// scale independently.
void jpatcher_scalefonts(t_jpatcher *x, double factor)
{
    double clamped = 0;
    if (!x || !clampedFactor(factor, &clamped) || !(x->scalefactor[1] > 0))
        return;
    const double ratio = clamped / x->scalefactor[1];
    BoxWalk walk(x);
    for (size_t i = 0; i < walk.size() && !walk.patcherGone(); ++i)
        if (t_object *box = walk.box(i); box && class_is_ui(object_class(box)))
            jbox_set_fontsize(box, jbox_get_fontsize(box) * ratio);
    x->scalefactor[1] = clamped;
}

void jpatcher_view(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    if (!x || argc < 1 || !argv)
        return;
    // A leading integer picks one view; without it, or when it is negative, the message goes to
    // all of them. With "1 foo 5", the second view alone gets foo with the argument 5.
    long index = -1;
    if (atom_gettype(argv) == ATOM_LONG) {
        index = static_cast<long>(atom_getlong(argv));
        ++argv;
        --argc;
    }
    if (argc < 1)
        return;
    t_symbol *selector = atom_getsym(argv);
    if (!selector || selector == names().empty)
        return;
    std::vector<t_object *> views = viewsOf(x);
    if (index >= 0) {
        // An index past the last view sends nothing, instead of falling back to all views.
        if (index < static_cast<long>(views.size()))
            object_method_typed(views[static_cast<size_t>(index)], selector, argc - 1, argv + 1, nullptr);
        return;
    }
    for (t_object *v : views)
        object_method_typed(v, selector, argc - 1, argv + 1, nullptr);
}

void jpatcher_dumpboxes(t_jpatcher *x)
{
    if (!x)
        return;
    BoxWalk walk(x);
    for (size_t i = 0; i < walk.size() && !walk.patcherGone(); ++i)
        if (t_object *box = walk.box(i))
            object_method(box, sym("dump"));
}

void jpatcher_error(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    const std::string text = textOf(argc, argv, 0);
    if (x && !text.empty())
        jpatcher_error_obtrusive_owner(x, nullptr, text.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
}

void jpatcher_errorwithlink(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    if (!x || argc < 1 || !argv)
        return;
    // The last atom is the link and those before it are the text. A single atom therefore leaves
    // the text empty, and nothing is reported.
    const std::string text = textOf(argc - 1, argv, 2);
    const std::string link = textOf(1, argv + argc - 1, 2);
    if (text.empty() || link.empty())
        return;
    jpatcher_error_obtrusive_owner(x, nullptr, text.c_str(), nullptr, 0, link.c_str(), nullptr, nullptr);
}

void jpatcher_path(t_jpatcher *x)
{
    // The symbol is bound to the address of the pointer that holds the second outlet of the
    // "thispatcher" forwarding a message (null when none is).
    auto **slot = static_cast<t_outlet **>(sym("g_thispatcher_out2")->s_thing);
    t_outlet *out = slot ? *slot : nullptr;
    if (!x || !out || !x->filename || x->filename == names().empty)
        return;
    // The folder sent is that of the outermost patcher, though the filename test above is on x
    // itself.
    t_jpatcher *top = x;
    while (auto *up = static_cast<t_jpatcher *>(static_cast<void *>(jpatcher_getparentpatcher(top))))
        top = up;
    char folder[4096];
    // Copied because path_finalseparator takes a writable buffer and a symbol's text is shared; a
    // longer path is cut to 4095 characters.
    std::snprintf(folder, sizeof folder, "%s", jpatcher_getpathname(top)->s_name);
    if (!folder[0])
        return;
    path_finalseparator(folder, 0);
    outlet_anything(out, gensym(folder), 0, nullptr);
}

// Goes to the first view alone, unlike jpatcher_wclose, which reaches each view. The value travels
// as a pointer-sized argument.
void jpatcher_fullscreen(t_jpatcher *x, long value)
{
    if (t_object *view = x ? jpatcher_get_firstview(x) : nullptr)
        object_method(view, sym("fullscreen"), x, reinterpret_cast<void *>(value));
}

void jpatcher_topmost(t_jpatcher *x, long value)
{
    if (t_object *view = x ? jpatcher_get_firstview(x) : nullptr)
        object_method(view, sym("topmost"), x, reinterpret_cast<void *>(value));
}

void jpatcher_savewindow(t_jpatcher *x, void *a, void *b)
{
    if (t_object *view = x ? jpatcher_get_firstview(x) : nullptr)
        object_method(view, sym("savewindow"), a, b);
}

void jpatcher_wclose(t_jpatcher *x)
{
    for (t_object *v : viewsOf(x))
        object_method(v, sym("wclose"));
}

void jpatcher_setundoredopos(t_jpatcher *x, double position)
{
    if (x && x->controller && std::isfinite(position))
        jpatchercontroller_undo_or_redo_to_position_at(x->controller, position);
}

void jpatcher_extension(t_jpatcher *, char *buffer, long size)
{
    if (!buffer || size <= 0)
        return;
    static const char suffix[] = ".zovpat";
    // The suffix has 7 characters and its ending zero must fit too, so 8 bytes is the smallest
    // size that works; with 7 or fewer the buffer becomes an empty string, never a cut suffix.
    if (static_cast<long>(std::strlen(suffix)) < size)
        std::memcpy(buffer, suffix, sizeof suffix);
    else
        buffer[0] = '\0';
}

long jpatcher_allowmod_fun(t_jpatcher *x, void *)
{
    if (x)
        markEditedBelow(x);
    return 0;
}

void jpatcher_allowmod(t_jpatcher *x)
{
    // Starts at x itself, so a patcher with a non-zero vol is its own top. When no patcher up the
    // chain has one, nothing is marked.
    t_jpatcher *top = x;
    while (top && top->vol == 0)
        top = static_cast<t_jpatcher *>(static_cast<void *>(jpatcher_getparentpatcher(top)));
    if (!top)
        return;
    jpatcher_allowmod_fun(top, nullptr);
    // The warning is raised on the patcher found by the climb, not on x, and only when a hint text
    // exists for it.
    if (top->oldformat) {
        if (t_symbol *hint = patcherSeams().hint(sym("jpatcher"), sym("allowmodwarning")); hint && hint != names().empty)
            jpatcher_error_obtrusive_owner(top, nullptr, hint->s_name, nullptr, 0, nullptr, nullptr, nullptr);
    }
}

} // extern "C"
