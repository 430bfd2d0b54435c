/* The Parameters window object, its patcher built from text, its commands and showing it.

   The title is the one piece of the window text that comes from the user (a patcher or device
   name): it goes into the text quoted with its quotes and backslashes taken out, so that no
   name can become window attributes, and is then set whole on the patcher. The deferred "vis"
   that brings a shown window to the front carries the view and runs only while the view is
   still alive. */
#include "parameters/windows/hubwindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/dictionary.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/commands.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/notify.h"
#include "object/registration.h"
#include "zov/dispatch.h"
#include "zov/methodforms.h"
#include "object/translationlookup.h"
#include "parameters/parameters.h"
#include "toolkit/dataview/dataview.h"
#include "zov/deferred.h"
#include "zov/patcher.h"
#include "zov/patcherview.h"

namespace zov::paramwindows {

namespace {

// Left, top, width and height for the next window. It is shared by all hubs, so the window last
// hidden or closed decides where the next new one opens.
t_rect g_savedRect{50, 100, 1050, 300}; /* main thread */

} // namespace

t_rect savedWindowRect() { return g_savedRect; }

void setSavedWindowRect(const t_rect &r)
{
    /* A place from a view is finite; keep it within X11's 16-bit coordinates all the same. */
    auto clamp = [](double v, double lo, double hi) { return std::isfinite(v) ? std::min(std::max(v, lo), hi) : lo; };
    // A non-finite value falls to the lower bound, and sizes have a floor of 100 so that the
    // window stays usable: a width of 40 becomes 100, one of 40000 becomes 32767.
    g_savedRect = {clamp(r.x, -32768, 32767), clamp(r.y, -32768, 32767), clamp(r.width, 100, 32767),
                   clamp(r.height, 100, 32767)};
}

// Builds the title shown for a hub's owner. A null name puts nothing in the placeholder's stead.
std::string windowTitle(t_symbol *patcherName)
{
    /* The translated format's "%s" takes the name; the name is never read as a format. */
    std::string out = str_tr("Parameter Objects in %s");
    // A translation without the placeholder is used as it stands, without the name.
    const size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, patcherName ? patcherName->s_name : "");
    if (out.size() > 256) {
        // out[n] is the first byte to be dropped. While it is a UTF-8 continuation byte the cut
        // moves back: with a two-byte character at 255 and 256, n goes from 256 to 255, so the
        // whole character is dropped. Reading out[256] is valid because the size is above 256.
        size_t n = 256;
        while (n > 0 && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80)
            --n; /* cut on a UTF-8 boundary */
        out.resize(n);
    }
    return out;
}

} // namespace zov::paramwindows

namespace {

using namespace zov::paramwindows;

t_class *g_windowClass = nullptr;

t_symbol *windowSym(const char *s) { return gensym(s); }

/* The title as one word of window text: quoted when it holds a blank (mayquote), with the
   characters that would end or escape the quotes taken out. */
std::string titleWord(const std::string &title)
{
    // For example, a title of My "big" synth becomes My big synth before mayquote puts quotes
    // around it.
    std::string plain;
    for (char c : title)
        if (c != '"' && c != '\\')
            plain += c;
    return mayquote(plain.c_str());
}

// True when the owner is itself the holder of the hub, not just something inside another holder.
// The snapshot commands and the embed state depend on it, and it turns false once windowNotify has
// cleared a freed owner.
bool ownsItsHub(t_param_hub_window *x) { return x->owner && jpatcher_get_hubholder(x->owner) == x->owner; }

void deferredVis(void *, t_symbol *, short argc, t_atom *argv)
{
    auto *view = argc > 0 ? static_cast<t_object *>(atom_getobj(argv)) : nullptr;
    if (view && zov::live_object_contains(view))
        object_method(view, windowSym("vis"));
}

/* The view's place on the screen, read while its window still shows it: once the window has
   gone the view answers its canvas's bounds inside the window. */
void keepViewPlace(t_object *view)
{
    // The place is saved only when all four numbers were read; otherwise the previously saved one
    // stays.
    double r[4] = {0, 0, 0, 0};
    if (view && zov::live_object_contains(view) && object_attr_getdouble_array(view, windowSym("rect"), 4, r) == 4)
        setSavedWindowRect({r[0], r[1], r[2], r[3]});
}

// Makes client a listener of server. A null server is ignored, so callers can pass an owner or hub
// without testing it first.
void attachRegistered(void *client, t_object *server)
{
    if (server)
        object_attach_byptr_register(client, server, windowSym("nobox"));
}

// Keeps the stored pointers in step with objects that can die before the window does. Each branch
// checks the sender against its field, and the null test stops a missing sender from matching a
// field already cleared.
t_zov_err windowNotify(t_param_hub_window *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    if (msg == windowSym("free") && sender && sender == x->patcher) {
        // The patcher is going away by itself, so the field is cleared before object_free;
        // otherwise param_hub_window_free would free the patcher a second time. That function
        // skips its viewer and hub detach when patcher is null, so it is done here. After
        // object_free nothing may touch x.
        object_detach_byptr(x, x->patcher);
        if (x->viewer && x->hub)
            object_detach_byptr(x->viewer, x->hub);
        x->patcher = nullptr;
        x->patcherview = nullptr;
        object_free(x);
    } else if (msg == windowSym("freepatcherview") && sender && sender == x->viewer) {
        // Another view of the same patcher may close while ours stays, so the pointer is dropped
        // only on a match.
        if (data == x->patcherview)
            x->patcherview = nullptr;
    } else if (msg == windowSym("free") && sender && sender == x->viewer) {
        // Clearing viewer keeps param_hub_window_free from detaching from a freed object.
        object_detach_byptr(x, x->viewer);
        x->viewer = nullptr;
    } else if (msg == windowSym("free") && sender && sender == x->owner) {
        object_detach_byptr(x, x->owner);
        x->owner = nullptr;
    } else if (msg == windowSym("attr_modified") && sender && sender == x->owner && data) {
        // For this notice, data is the attribute object, which is asked for its name. Listeners of
        // the window are told only about "embedsnapshot" and can then read the state through
        // getembedsnapshotstate.
        if (static_cast<t_symbol *>(object_method(data, windowSym("getname"))) == windowSym("embedsnapshot"))
            object_notify(x, windowSym("updateembedsnapshotstate"), nullptr);
    }
    return ZOV_ERR_NONE;
}

/* The view of the window goes out of sight (hidden or closing): its place is kept. */
void viewInvisible(t_param_hub_window *x, t_object *view)
{
    // Other views of the patcher do not change the saved place.
    if (view && view == x->patcherview)
        keepViewPlace(view);
}

// Gives the table both as the result and through out, which may be null.
t_param_hub_windata *getViewer(t_param_hub_window *x, t_param_hub_windata **out)
{
    if (out)
        *out = x->viewer;
    return x->viewer;
}

t_object *getPatcherView(t_param_hub_window *x) { return x->patcherview; }

// Claims the command as handled in every case and answers whether it is enabled, as the enabler
// registered beside it in param_hub_window_initclass decides.
long updateCommand(t_param_hub_window *x, t_symbol *command, long *handled)
{
    if (handled)
        *handled = 1;
    return object_commandenabled(&x->ob, command);
}

// Looks the method up before calling it, so an owner that lacks the message is passed over. The
// result is "no error" whether or not anything was sent.
t_zov_err sendOwner(t_param_hub_window *x, const char *message)
{
    if (ownsItsHub(x) && zgetfn(x->owner, windowSym(message)))
        object_method(x->owner, windowSym(message));
    return ZOV_ERR_NONE;
}

t_zov_err snapshotCommand(t_param_hub_window *x, t_symbol *, long, t_atom *, t_atom *) { return sendOwner(x, "snapshot"); }
t_zov_err restoreCommand(t_param_hub_window *x, t_symbol *, long, t_atom *, t_atom *) { return sendOwner(x, "restore"); }
t_zov_err defaultCommand(t_param_hub_window *x, t_symbol *, long, t_atom *, t_atom *)
{
    return sendOwner(x, "backtodefault");
}
t_zov_err embedCommand(t_param_hub_window *, t_symbol *, long, t_atom *, t_atom *) { return ZOV_ERR_NONE; }

long ownerEnabled(t_param_hub_window *x, t_symbol *) { return ownsItsHub(x) ? 1 : 0; }
// Restoring needs more than owning the hub: the owner is asked whether it has something to
// restore, and one without that method counts as no.
long restoreEnabled(t_param_hub_window *x, t_symbol *)
{
    if (!ownsItsHub(x) || !zgetfn(x->owner, windowSym("restoreenabled")))
        return 0;
    return object_method(x->owner, windowSym("restoreenabled")) ? 1 : 0;
}
long alwaysEnabled(t_param_hub_window *, t_symbol *) { return 1; }

// A result of 0 means either that embedding is off or that the owner does not hold the hub.
long getEmbedState(t_param_hub_window *x)
{
    return ownsItsHub(x) ? static_cast<long>(object_attr_getlong(x->owner, windowSym("embedsnapshot"))) : 0;
}

void setEmbedState(t_param_hub_window *x, long value)
{
    if (ownsItsHub(x))
        object_attr_setlong(x->owner, windowSym("embedsnapshot"), value);
}

} // namespace

extern "C" {

// May be called repeatedly. g_windowClass is set last, so after a failed class_new the next call
// tries again.
void param_hub_window_initclass(void)
{
    if (g_windowClass)
        return;
    param_hub_windata_initclass();
    // No constructor is given, because instances come from object_alloc in param_hub_window_new;
    // the free function is what object_free runs.
    t_class *c = class_new("param_hub_window", nullptr, zov::asMethod(&param_hub_window_free),
                           sizeof(t_param_hub_window), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&windowNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getViewer), "getviewer", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&viewInvisible), "patcherview_invis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getPatcherView), "getpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&updateCommand), "updatecommand", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getEmbedState), "getembedsnapshotstate", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&setEmbedState), "setembedsnapshotstate", ATOM_NOTCALLABLE, 0);
    // Each command is paired with the function that says whether it is enabled. Restore has a
    // stricter one than snapshot and default.
    class_addcommand(c, zov::asMethod(&snapshotCommand), zov::asMethod(&ownerEnabled), nullptr, "snapshotpatcher");
    class_addcommand(c, zov::asMethod(&restoreCommand), zov::asMethod(&restoreEnabled), nullptr,
                     "restorepatchersnapshot");
    class_addcommand(c, zov::asMethod(&defaultCommand), zov::asMethod(&ownerEnabled), nullptr, "backtodefault");
    class_addcommand(c, zov::asMethod(&embedCommand), zov::asMethod(&alwaysEnabled), nullptr, "embedsnapshotenabler");
    class_register(windowSym("nobox"), c);
    g_windowClass = c;
}

// Keeps one window per hub: an existing one is shown or brought forward, and a new one is built
// only when the hub has none.
void param_hub_show_window(t_param_hub *hub)
{
    if (!hub)
        return;
    param_hub_window_initclass();
    if (auto *window = reinterpret_cast<t_param_hub_window *>(zov::parameters::hubWindow(hub))) {
        t_object *view = window->patcherview;
        if (!view || !zov::live_object_contains(view))
            return;
        if (patcherview_get_visible(view)) {
            t_atom a;
            atom_setobj(&a, view);
            defer(nullptr, zov::asMethod(&deferredVis), windowSym("vis"), 1, &a);
        } else {
            patcherview_set_visible(view, 1);
        }
        return;
    }
    t_param_hub_window *window = param_hub_window_new(hub);
    if (!window)
        return;
    // Recorded on the hub before the rows are filled in, so that another request to show the
    // window finds this one instead of building a second. The hub also listens to the window.
    zov::parameters::setHubWindow(hub, &window->ob);
    attachRegistered(hub, &window->ob);
    // A hub without parameters still gets its window, just with an empty table.
    const long count = param_hub_parameter_count(hub);
    if (count <= 0)
        return;
    // Collected first so that the table receives one bulk addition. Null entries are skipped, so
    // the number of rows passed is the size of the vector and may be below count.
    std::vector<t_param_object *> rows;
    rows.reserve(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i)
        if (t_param_object *p = param_hub_parameter_in_list(hub, i))
            rows.push_back(p);
    param_hub_window_showhidecolumns(window, hub);
    param_hub_windata_addsomerows(window->viewer, static_cast<long>(rows.size()), rows.data());
}

t_param_hub_window *param_hub_window_new(t_param_hub *hub)
{
    param_hub_window_initclass();
    if (!g_windowClass || !hub)
        return nullptr;
    auto *x = static_cast<t_param_hub_window *>(object_alloc(g_windowClass));
    if (!x)
        return nullptr;
    // Cleared before building because makepatcher attaches listeners and shows the window before
    // it hands back its pointers. A notification arriving in between then finds null fields and
    // matches none of them.
    x->patcher = x->patcherview = nullptr;
    x->viewer = nullptr;
    x->hub = hub;
    x->owner = static_cast<t_object *>(object_method(hub, windowSym("getowner")));
    // An owner that is gone or absent gives a null name, which windowTitle accepts.
    t_symbol *name = x->owner ? object_attr_getsym(x->owner, windowSym("name")) : nullptr;
    const std::string title = windowTitle(name);
    const t_rect rect = savedWindowRect();
    // May leave all three pointers null if the patcher cannot be made; the window object is
    // returned even so, and later code tests the fields.
    param_hub_window_makepatcher(x, title.c_str(), &rect, &x->patcher, &x->viewer, &x->patcherview);
    attachRegistered(x, x->owner);
    // The table listens to the hub directly. This is the link that windowNotify and
    // param_hub_window_free undo before the table goes away.
    if (x->viewer)
        attachRegistered(x->viewer, reinterpret_cast<t_object *>(hub));
    return x;
}

void param_hub_window_free(t_param_hub_window *x)
{
    // Detached first, since the table is a box inside the patcher and goes with it when the
    // patcher is freed below.
    if (x->viewer)
        object_detach_byptr(x, x->viewer);
    if (x->owner)
        object_detach_byptr(x, x->owner);
    x->owner = nullptr;
    // Reached with a patcher only when the window object is freed first. The field is cleared and
    // the listener removed before object_free, so that the patcher's own "free" notice cannot lead
    // windowNotify to free x again.
    if (t_object *patcher = x->patcher) {
        if (x->viewer && x->hub)
            object_detach_byptr(x->viewer, x->hub);
        x->patcher = nullptr;
        object_detach_byptr(x, patcher);
        object_free(patcher);
    }
    x->viewer = nullptr;
    x->patcherview = nullptr;
}

void param_hub_window_makepatcher(t_param_hub_window *x, const char *title, const t_rect *rect, t_object **patcher,
                                  t_param_hub_windata **viewer, t_object **view)
{
    // The outputs are optional and are nulled up front, so each early return leaves the caller
    // with null rather than stale pointers.
    if (patcher)
        *patcher = nullptr;
    if (viewer)
        *viewer = nullptr;
    if (view)
        *view = nullptr;
    if (!rect)
        return;
    const std::string word = titleWord(title ? title : "");
    t_dictionary *d = dictionary_sprintf("@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f "
                                         "@presentation 0 @noedit 1 @toolbarid \"parameterwindow\"",
                                         rect->x, rect->y, rect->width, rect->height, word.c_str(), 1.0, 1.0, 1.0, 1.0);
    if (!d)
        return;
    // The dictionary travels as a single object atom. It is freed right after the constructor
    // call, before the result is tested, so a failed creation does not leak it.
    t_atom a;
    atom_setobj(&a, d);
    auto *p = static_cast<t_object *>(object_new_typed(windowSym("nobox"), windowSym("jpatcher"), 1, &a));
    object_free(d);
    if (!p)
        return;
    jpatcher_set_title(p, windowSym(title ? title : ""));
    // Locked and without scroll bars, the patcher is merely a frame; scrolling is left to the
    // table inside it.
    object_attr_setlong(p, windowSym("locked"), 1);
    object_attr_setchar(p, windowSym("enablehscroll"), 0);
    object_attr_setchar(p, windowSym("enablevscroll"), 0);
    // The flags are only gathered by the first message and take effect with "exec", so the order
    // of these two calls matters.
    object_method_parse(p, windowSym("window"), "flags nomenu", nullptr);
    object_method_parse(p, windowSym("window"), "exec", nullptr);
    attachRegistered(x, p);
    // The class has to be registered before the text below can create a box by its name.
    param_hub_windata_initclass();
    // Placed at the origin with the window's own width and height, so the table fills the frame
    // from the start.
    auto *box = reinterpret_cast<t_param_hub_windata *>(
        newobject_sprintf(p,
                          "@zovclass param_hub_windata @patching_rect %.6f %.6f %.6f %.6f @fontname Arial"
                          "\t\t\t\t\t\t\t\t\t  @fontsize 12. @rowheight 18. @selectcolor 0.57 0.54 0.31 1.",
                          0.0, 0.0, rect->width, rect->height));
    if (box)
        attachRegistered(x, &box->box.b_ob);
    // The window is shown before the first view is looked up; the view may still be null, hence
    // the test before its owner is set.
    object_method(p, windowSym("vis"));
    t_object *first = jpatcher_get_firstview(p);
    if (first)
        object_attr_setobj(first, windowSym("owner"), &x->ob);
    if (patcher)
        *patcher = p;
    if (viewer)
        *viewer = box;
    if (view)
        *view = first;
}

void param_hub_window_showhidecolumns(t_param_hub_window *x, t_param_hub *hub)
{
    // The data view can be missing when the table was not fully built, so there may be no column
    // to change.
    if (!x || !x->viewer || !x->viewer->dv)
        return;
    // The column is found by name and hidden when hub is null or param_hub_is_in_Uvra answers
    // zero.
    if (t_object *c = jdataview_getnamedcolumn(x->viewer->dv, windowSym("parameter_mapping_index")))
        jcolumn_setvisible(c, hub && param_hub_is_in_Uvra(hub) ? 1 : 0);
}

} // extern "C"
