/* "jweb": a page of the web host shown inside a patcher. The box owns one page client and one
   image renderer; each view that shows the box hosts a component that paints the renderer's
   image and passes input to the page. Without a web host (none installed, no display) the box
   is still made, as stored patchers expect: it says so once and paints its panel.
   The page's events reach the box on the main thread, except "zovurlcallback", which comes on
   the web host's reader thread: the box only interns and defers there. The client's lock
   guards its pointer to the box, and the box lets go of it before it is freed. */
#include "web/box/webbox.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "box/jbox.h"
#include "data/dictionary.h"
#include "data/dictionaryattributes.h"
#include "data/stringobject.h"
#include "kernel/symbols.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherseams.h"
#include "web/bridge/schemehandler.h"
#include "web/box/zovcefbrowser.h"
#include "web/bridge/zovcefclient.h"
#include "web/engine/cefcomponent.h"
#include "web/engine/imagerenderer.h"
#include "web/engine/webengine.h"
#include "zov/appservices.h"
#include "zov/atomaccessors.h"
#include "zov/attributeapi.h"
#include "zov/memory.h"
#include "zov/strings.h"
#include "zov/boxes.h"
#include "zov/console.h"
#include "zov/deferred.h"
#include "zov/filedialogs.h"
#include "zov/graphics.h"
#include "zov/hashtab.h"
#include "zov/jfont.h"
#include "zov/linklist.h"
#include "zov/patcher.h"
#include "zov/patcherview.h"
#include "zov/pathnames.h"
#include "zov/ports.h"
#include "zov/stringobject.h"

using zov::web::CefComponent;
using zov::web::CefJuceImageRenderer;
using zov::web::ZovCefClient;

namespace {

// State of one "jweb" box. Its address goes from cweb_seturl into w_url and then to the client, at
// once or when a view appears; page events come back through the on... methods. The struct is raw
// memory from object_alloc, so a member with a C++ constructor needs placement new in cweb_new and
// an explicit destructor call in cweb_free.
struct t_cweb {
    // Stays first: the kernel and box calls treat a pointer to t_cweb as a pointer to its t_jbox
    // and t_object.
    t_jbox w_box;
    t_outlet *w_outlet;
    // The last address asked for or reported by the page. cweb_onaddresschange overwrites it, so
    // the saved "url" attribute follows the user's navigation.
    t_symbol *w_url;
    t_symbol *w_title;
    std::shared_ptr<ZovCefClient> w_client;
    std::shared_ptr<CefJuceImageRenderer> w_renderer;
    t_linklist *w_components;
    char w_patcher_title;
    t_symbol *w_patcher_title_prefix;
    // Message selector to inlet id, as bound by the page; null until the first cweb_bindinlet.
    t_hashtab *w_bindings;
    // 0 is offscreen and 1 is onscreen, in the order of the attribute's "enumvals".
    t_atom_long w_rendermode;
    // Raised by patcherview_vis and lowered by patcherview_invis; below 1, a new address waits
    // instead of loading.
    long w_visibleviews;
    // Set when w_url changed with no visible view; cleared by whichever comes first,
    // cweb_adjust_visibility or cweb_doload.
    long w_loadpending;
    t_object *w_owner;
    // The view whose find bar drives this box, set in onscreen mode only. The box does not own it,
    // so cweb_freepatcherview must clear it.
    t_object *w_findview;
    t_string *w_findtext;
    // 1 when the next Return in the find bar must start a search, 0 when it moves on to the next
    // match.
    char w_newsearch;
    char w_scrollbars;
    char w_autosize;
};

t_class *s_cweb_class = nullptr;

// Symbols are interned, one per text, so comparing a symbol's pointer with this one is a full test
// for emptiness.
t_symbol *cwebEmpty() { return gensym(""); }

juce::Component *cwebComponentIn(t_cweb *x, t_object *view)
{
    juce::Component *c = nullptr;
    object_method(view, gensym("getcontainedcomponent"), x, &c);
    return c;
}

// Shows or hides the page component in one view and starts a load that was waiting for a view.
// Returns true only if the component exists and is shown; without a component it returns early and
// leaves the pending load for a later call.
bool cweb_adjust_visibility(t_cweb *x, t_object *view)
{
    juce::Component *c = cwebComponentIn(x, view);
    if (!c)
        return false;
    // The outermost view decides, so a box in a nested patcher follows the lock of the window
    // around it. Offscreen mode shows the page locked or not; onscreen mode only while locked.
    t_object *top = patcherview_get_topview(view);
    const bool shown = (top && patcherview_get_locked(top)) || x->w_rendermode == 0;
    c->setVisible(shown);
    // The flag drops before the call, so the load goes out once even when several views are
    // adjusted one after another. It does not depend on shown: an unlocked onscreen box loads its
    // page too.
    if (x->w_loadpending) {
        x->w_loadpending = 0;
        x->w_client->LoadUrl(x->w_url->s_name);
    }
    return shown;
}

// Reads w_url when it runs, not when it was queued: if A and then B are set before the queue is
// served, both calls load B.
void cweb_doload(t_cweb *x, t_symbol *, short, t_atom *)
{
    x->w_loadpending = 0;
    x->w_client->LoadUrl(x->w_url->s_name);
}

// Common end of "read", "readfile" and the "url" attribute. The address is stored at once, so the
// attribute and the panel show it even while the load is still waiting.
void cweb_seturl(t_cweb *x, t_symbol *s)
{
    x->w_url = s ? s : cwebEmpty();
    if (x->w_visibleviews < 1) {
        x->w_loadpending = 1;
        return;
    }
    defer(x, zov::asMethod(&cweb_doload), nullptr, 0, nullptr);
}

// An empty or non-symbol value leaves the present address alone, so this attribute cannot clear
// the page; "read" without a name can.
t_zov_err cweb_attr_seturl(t_cweb *x, t_object *, long argc, t_atom *argv)
{
    t_symbol *s = (argc > 0 && argv && atom_gettype(argv) == ATOM_SYMBOL) ? atom_getsym(argv) : nullptr;
    if (!s || s == cwebEmpty())
        return ZOV_ERR_NONE;
    cweb_seturl(x, s);
    return ZOV_ERR_NONE;
}

void cweb_read(t_cweb *x, t_symbol *s) { cweb_seturl(x, s ? s : cwebEmpty()); }

// Turns a file name into a file URL and gives it to cweb_seturl. An empty name opens a file
// dialog, which is why cweb_readfile defers to this function; cancelling it changes nothing.
void cweb_doreadfile(t_cweb *x, t_symbol *s, short, t_atom *)
{
    char full[MAX_PATH_CHARS] = {};
    if (!s || s == cwebEmpty()) {
        char name[MAX_PATH_CHARS] = {};
        short path = 0;
        uint32_t type = 0;
        if (open_dialog(name, &path, &type, nullptr, 0) != 0)
            return;
        if (path_topathname(path, name, full) != 0)
            return;
    } else {
        strncpy_zero(full, s->s_name, MAX_PATH_CHARS);
    }
    /* The path layer names files in its own form ("Computer:/folder/page.html", what the
       dialog above and a lesson's pages give): the page needs the system's. */
    char native[MAX_PATH_CHARS] = {};
    const char *volume = std::strstr(full, ":/");
    if (volume && std::strncmp(full, "file://", 7) != 0 && !std::memchr(full, '/', size_t(volume - full)) &&
        path_nameconform(full, native, PATH_STYLE_SLASH, PATH_TYPE_BOOT) == 0)
        strncpy_zero(full, native, MAX_PATH_CHARS);
    const std::string text = full;
    if (text.empty())
        return;
    // A name that is already a file URL passes unchanged. Anything else must be an absolute path
    // by now, so "page.html" is dropped, while "/folder/page.html" goes through juce::URL, which
    // escapes characters such as spaces.
    std::string url = text.rfind("file://", 0) == 0 ? text : std::string();
    if (url.empty()) {
        if (text[0] != '/')
            return;
        url = juce::URL(juce::File(juce::String::fromUTF8(text.c_str()))).toString(false).toStdString();
    }
    cweb_seturl(x, gensym(url.c_str()));
}

void cweb_readfile(t_cweb *x, t_symbol *s)
{
    t_atom a;
    atom_setsym(&a, s ? s : cwebEmpty());
    defer(x, zov::asMethod(&cweb_doreadfile), s ? s : cwebEmpty(), 0, nullptr);
}

void cweb_paintinfo(t_cweb *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g)
        return;
    t_rect r{};
    jbox_get_rect_for_view(&x->w_box.b_ob, view, &r);
    const double grey = 221.0 / 255.0;
    jgraphics_set_source_rgba(g, grey, grey, grey, 1.0);
    jgraphics_rectangle(g, 1, 1, r.width - 2, r.height - 2);
    jgraphics_fill(g);
    t_jfont *font = jfont_create(systemfontsym()->s_name, 0, 0, 10);
    // The text layout gets the same grey as the fill, so the text is drawn for the colour it lies
    // on.
    const t_jrgba background{grey, grey, grey, 1.0};
    const t_jrgba black{0, 0, 0, 1};
    t_jtextlayout *layout = jtextlayout_withbgcolor(g, &background);
    jtextlayout_settextcolor(layout, &black);
    const char *line1 = (x->w_url && x->w_url != cwebEmpty()) ? x->w_url->s_name : "jweb";
    jtextlayout_set(layout, line1, font, 0, 10, r.width, 20, 36, 3);
    jtextlayout_draw(layout, g);
    const char *line2 = (x->w_title && x->w_title != cwebEmpty()) ? x->w_title->s_name : "";
    jtextlayout_set(layout, line2, font, 0, 20, r.width, 30, 36, 3);
    jtextlayout_draw(layout, g);
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

void cweb_paint(t_cweb *x, t_object *view)
{
    // The panel stands in wherever no page covers the box: hidden, empty, or no browser.
    if (!cweb_adjust_visibility(x, view) || x->w_url == cwebEmpty() || !x->w_client->hasBrowser())
        cweb_paintinfo(x, view);
}

// Gives a new view its own component; the components of all views share the box's one client and
// renderer.
void cweb_newpatcherview(t_cweb *x, t_object *view)
{
    auto *c = new CefComponent(x->w_client, x->w_renderer);
    // The pointer travels through an untyped call, so it must be cast to juce::Component first:
    // cwebComponentIn reads it back as that type.
    object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    // A component without a parent was not taken by the view, so it still belongs to this function
    // and is deleted before it can enter w_components.
    if (!c->getParentComponent()) {
        delete c;
        return;
    }
    linklist_append(x->w_components, c);
    cweb_adjust_visibility(x, view);
}

// Takes the component off the list without freeing it, and forgets the view if it held the find
// bar; otherwise cweb_free and the find methods would call a view that is gone.
void cweb_freepatcherview(t_cweb *x, t_object *view)
{
    if (juce::Component *c = cwebComponentIn(x, view))
        linklist_chuckobject(x->w_components, c);
    if (x->w_findview == view)
        x->w_findview = nullptr;
}

void cweb_patcherview_vis(t_cweb *x, t_object *view)
{
    ++x->w_visibleviews;
    cweb_adjust_visibility(x, view);
    // In onscreen mode the view's find bar is pointed at this box. With several views, the last
    // one to become visible is the one kept.
    if (x->w_rendermode == 1) {
        object_attr_setobj(view, gensym("findmaster"), &x->w_box.b_ob);
        x->w_findview = view;
    }
}

void cweb_patcherview_invis(t_cweb *x, t_object *view)
{
    if (juce::Component *c = cwebComponentIn(x, view))
        c->setVisible(false);
    --x->w_visibleviews;
}

// Answers with the system window handle of the patcher's first view. The handle is nulled first,
// so a caller sees null when there is no patcher, view or window peer. Onscreen mode answers with
// the component's own window, offscreen mode asks the view.
void cweb_nativewindow(t_cweb *x, void **handle)
{
    if (!handle)
        return;
    *handle = nullptr;
    t_object *patcher = jbox_get_patcher(&x->w_box.b_ob);
    t_object *view = patcher ? jpatcher_get_firstview(patcher) : nullptr;
    if (!view)
        return;
    if (x->w_rendermode == 1) {
        if (juce::Component *c = cwebComponentIn(x, view))
            if (auto *peer = c->getPeer())
                *handle = peer->getNativeHandle();
        return;
    }
    object_method(view, gensym("nativewindow"), handle);
}

void cweb_onloadingstatechange(t_cweb *, long, long, long) {}

// Copies the page title to the patcher and its first view when "patcher_title" is on. The prefix
// "Help" and the title "Intro" give "Help: Intro"; an empty prefix adds no colon.
void cweb_patcher_title(t_cweb *x)
{
    if (!x->w_patcher_title)
        return;
    t_object *patcher = jbox_get_patcher(&x->w_box.b_ob);
    t_object *view = patcher ? jpatcher_get_firstview(patcher) : nullptr;
    if (!patcher || !view)
        return;
    std::string text;
    if (x->w_patcher_title_prefix && x->w_patcher_title_prefix != cwebEmpty())
        text = std::string(x->w_patcher_title_prefix->s_name) + ": ";
    text += x->w_title->s_name;
    jpatcher_set_title(patcher, gensym(text.c_str()));
    object_attr_setsym(view, gensym("title"), gensym(text.c_str()));
}

void cweb_onaddresschange(t_cweb *x, const char *text)
{
    // Written directly, not through cweb_seturl, which would load again the page that has just
    // reported its address.
    x->w_url = gensym(text ? text : "");
    t_atom a;
    atom_setsym(&a, x->w_url);
    outlet_anything(x->w_outlet, gensym("url"), 1, &a);
    if (x->w_owner)
        object_method(x->w_owner, gensym("addresschange"));
}

void cweb_dotitlechange(t_cweb *x, t_symbol *, short argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return;
    x->w_title = atom_getsym(argv);
    outlet_anything(x->w_outlet, gensym("title"), 1, argv);
    cweb_patcher_title(x);
    jbox_redraw(&x->w_box);
}

// The text is interned before the call is queued, so the caller's buffer need not last until
// cweb_dotitlechange runs.
void cweb_ontitlechange(t_cweb *x, const char *text)
{
    t_atom a;
    atom_setsym(&a, gensym(text ? text : ""));
    defer(x, zov::asMethod(&cweb_dotitlechange), nullptr, 1, &a);
}

// The repaint makes cweb_paint ask hasBrowser again and draw the panel if there is no browser.
void cweb_onbrowsergone(t_cweb *x) { jbox_redraw(&x->w_box); }

void cweb_back(t_cweb *x) { x->w_client->GoBack(); }
void cweb_forward(t_cweb *x) { x->w_client->GoForward(); }
void cweb_reload(t_cweb *x) { x->w_client->Reload(); }
void cweb_canback(t_cweb *x, char *answer)
{
    if (answer)
        *answer = x->w_client->CanGoBack() ? 1 : 0;
}
void cweb_canforward(t_cweb *x, char *answer)
{
    if (answer)
        *answer = x->w_client->CanGoForward() ? 1 : 0;
}
// Also registered for "cancopy", "canpaste" and "canselectall"; the answer is yes whatever the
// page has selected.
void cweb_cancut(t_cweb *, char *answer)
{
    if (answer)
        *answer = 1;
}
void cweb_bcut(t_cweb *x) { x->w_client->Cut(); }
void cweb_bcopy(t_cweb *x) { x->w_client->Copy(); }
void cweb_bpaste(t_cweb *x) { x->w_client->Paste(); }
void cweb_bundo(t_cweb *x) { x->w_client->Undo(); }
void cweb_bredo(t_cweb *x) { x->w_client->Redo(); }
void cweb_selectall(t_cweb *x) { x->w_client->SelectAll(); }

// Sends atoms from the page out of the outlet. Two or more go as a list, even when the first is a
// symbol; a single one goes by its type, so a lone symbol "bang" leaves as the message bang. A
// single atom of another type is dropped.
void cweb_dov8outlet(t_cweb *x, t_symbol *, short argc, t_atom *argv)
{
    if (argc <= 0 || !argv)
        return;
    if (argc >= 2) {
        outlet_list(x->w_outlet, gensym("list"), argc, argv);
        return;
    }
    switch (atom_gettype(argv)) {
    case ATOM_SYMBOL: outlet_anything(x->w_outlet, atom_getsym(argv), 0, nullptr); break;
    case ATOM_FLOAT: outlet_float(x->w_outlet, atom_getfloat(argv)); break;
    case ATOM_LONG: outlet_int(x->w_outlet, atom_getlong(argv)); break;
    default: break;
    }
}

void cweb_v8_outlet(t_cweb *x, long count, t_atom *atoms)
{
    // A queued call carries a 16-bit count: at most 32,767 atoms go, never a wrapped count.
    if (count <= 0 || !atoms)
        return;
    // 40,000 atoms become 32,767; a bare cast to 16 bits would give -25,536, which cweb_dov8outlet
    // would discard.
    const short n = static_cast<short>(count > 32767 ? 32767 : count);
    defer(x, zov::asMethod(&cweb_dov8outlet), nullptr, n, atoms);
}

void cweb_bindinlet(t_cweb *x, long id, t_symbol *selector)
{
    if (!selector)
        return;
    if (!x->w_bindings) {
        x->w_bindings = hashtab_new(0);
        hashtab_flags(x->w_bindings, 2);
    }
    hashtab_storelong(x->w_bindings, selector, static_cast<int32_t>(id));
}

// Passes a message to the page only if the page bound its selector with cweb_bindinlet; other
// selectors are dropped without a word.
void cweb_anything(t_cweb *x, t_symbol *s, long argc, t_atom *argv)
{
    t_atom_long id = 0;
    if (s && x->w_bindings && hashtab_lookuplong(x->w_bindings, s, &id) == ZOV_ERR_NONE)
        x->w_client->SendInletMessage(static_cast<int32_t>(id), s, argc, argv);
}

void cweb_send_message(t_cweb *x, long callId, t_symbol *function, long count, t_atom *atoms)
{
    x->w_client->SendMessage(static_cast<int32_t>(callId), function, count, atoms);
}

// Main-thread half of cweb_zovurlcallback. Only the scheme "zov" with "db.refwindowsearch"
// somewhere in the rest starts a reference search, which also gets the current page address; every
// other pair goes to the outlet handler.
void cweb_dozovurlcallback(t_cweb *x, t_symbol *, short argc, t_atom *argv)
{
    if (argc < 2 || !argv || atom_gettype(argv) != ATOM_SYMBOL || atom_gettype(argv + 1) != ATOM_SYMBOL)
        return;
    t_symbol *scheme = atom_getsym(argv);
    t_symbol *rest = atom_getsym(argv + 1);
    if (scheme == gensym("zov") && std::strstr(rest->s_name, "db.refwindowsearch"))
        jweb_dorefwindowsearch(&x->w_box.b_ob, x->w_url->s_name, rest->s_name);
    else
        jweb_dozovmessage(x->w_outlet, scheme->s_name, rest->s_name);
}

void cweb_zovurlcallback(t_cweb *x, const char *scheme, const char *rest)
{
    t_atom a[2];
    // Null becomes the empty symbol, so both atoms are symbols, as cweb_dozovurlcallback demands
    // before it reads them.
    atom_setsym(&a[0], gensym(scheme ? scheme : ""));
    atom_setsym(&a[1], gensym(rest ? rest : ""));
    defer(x, zov::asMethod(&cweb_dozovurlcallback), gensym("zovurlcallback"), 2, a);
}

// Without a browser the script is dropped, not kept for later.
void cweb_executejavascript(t_cweb *x, t_symbol *s)
{
    if (s && x->w_client->hasBrowser())
        x->w_client->ExecuteJavaScript(s->s_name);
}

// Writes a whole long, where cweb_canback and its like write a char; the caller's variable must
// have the matching size.
void cweb_showfind(t_cweb *x, long *answer)
{
    if (answer)
        *answer = x->w_rendermode == 1 ? 1 : 0;
}

long cweb_find_enableselectall(t_cweb *) { return 0; }

// Empty text ends the search and marks the next one as new. findNext is 0 to start a search and 1
// to step from the current match.
void cweb_dofind(t_cweb *x, const char *text, char forward, char matchCase, char findNext)
{
    if (text && *text) {
        x->w_client->Find(text, forward, matchCase, findNext);
        return;
    }
    x->w_client->StopFinding();
    x->w_newsearch = 1;
}

void cweb_findtextchanged(t_cweb *x)
{
    if (!x->w_findview)
        return;
    char *copy = nullptr;
    // The view hands over an allocated string that this function must free. It is copied into
    // w_findtext first, and the search reads that copy.
    object_method(x->w_findview, gensym("getfindtext"), &copy);
    if (!copy)
        return;
    string_replace(x->w_findtext, copy);
    sysmem_freeptr(copy);
    cweb_dofind(x, string_getptr(x->w_findtext), 1, 0, 0);
    // Typing has already started the search, so a Return that follows steps to the next match.
    x->w_newsearch = 0;
}

void cweb_findnextclicked(t_cweb *x) { cweb_dofind(x, string_getptr(x->w_findtext), 1, 0, 1); }
void cweb_findprevclicked(t_cweb *x) { cweb_dofind(x, string_getptr(x->w_findtext), 0, 0, 1); }

// After "done" the first Return starts a search (findNext 0) and later ones step through it
// (findNext 1). w_findtext outlives "done", so the same text can be searched again.
void cweb_findreturnkeypressed(t_cweb *x)
{
    cweb_dofind(x, string_getptr(x->w_findtext), 1, 0, x->w_newsearch ? 0 : 1);
    x->w_newsearch = 0;
}

void cweb_finddoneclicked(t_cweb *x)
{
    if (!x->w_findview)
        return;
    object_method(x->w_findview, gensym("finddoneclicked"));
    x->w_client->StopFinding();
    x->w_newsearch = 1;
}

void *cweb_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !s_cweb_class)
        return nullptr;
    auto *x = static_cast<t_cweb *>(object_alloc(s_cweb_class));
    if (!x)
        return nullptr;
    // object_alloc runs no constructors; assigning to these pointers below would be undefined if
    // they were not constructed here.
    new (&x->w_client) std::shared_ptr<ZovCefClient>();
    new (&x->w_renderer) std::shared_ptr<CefJuceImageRenderer>();
    x->w_components = linklist_new();
    const t_zov_err made = jbox_new(&x->w_box, JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | JBOX_GROWBOTH | JBOX_HILITE, argc, argv);
    x->w_box.b_firstin = &x->w_box.b_ob;
    x->w_outlet = outlet_new(x, nullptr);
    // These defaults must come before attr_dictionary_process, which writes the saved attributes
    // over them.
    x->w_url = cwebEmpty();
    x->w_title = cwebEmpty();
    x->w_patcher_title = 0;
    x->w_patcher_title_prefix = cwebEmpty();
    x->w_bindings = nullptr;
    x->w_rendermode = 0;
    x->w_visibleviews = 0;
    x->w_loadpending = 0;
    x->w_owner = nullptr;
    x->w_findview = nullptr;
    x->w_findtext = string_new("");
    x->w_newsearch = 1;
    x->w_scrollbars = 1;
    x->w_autosize = 0;
    // The renderer comes first because the client is built on it; the components later get both.
    x->w_renderer = std::make_shared<CefJuceImageRenderer>();
    x->w_client = std::make_shared<ZovCefClient>(x->w_renderer, &x->w_box.b_ob);
    if (!zov_cef_isavailable())
        error("cweb: CEF is not available!");
    // A saved "url" arrives here through cweb_attr_seturl while w_visibleviews is 0, so it is only
    // marked pending and loads when a view has its component.
    attr_dictionary_process(x, d);
    if (made == ZOV_ERR_NONE)
        jbox_ready(&x->w_box);
    return x;
}

void cweb_free(t_cweb *x)
{
    object_free(x->w_components);
    if (x->w_client) {
        // Detaching comes before closing, so events raised while the browser closes no longer
        // reach a box that is being freed. Dropping the shared pointer alone would not do, since
        // others may still hold the client.
        x->w_client->DetachDelegate();
        x->w_client->CloseBrowser();
    }
    // Pairs with the placement new in cweb_new; the memory itself goes back with the object, not
    // here.
    x->w_client.~shared_ptr();
    x->w_renderer.~shared_ptr();
    if (x->w_bindings)
        object_free(x->w_bindings);
    // The view must not keep a find master that is about to be freed.
    if (x->w_findview)
        object_attr_setobj(x->w_findview, gensym("findmaster"), nullptr);
    object_free(x->w_findtext);
    jbox_free(&x->w_box);
}

// Adds an attribute that is stored with the patcher. It reads and writes the field at the given
// offset, so the type name must match the field: "long" on w_scrollbars would run over w_autosize.
void cwebAddSaved(t_class *c, const char *name, const char *type, std::size_t offset, method set = nullptr)
{
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, set, static_cast<long>(offset)));
    class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
}

// Like cwebAddSaved, but hidden from the user and without a setter: turning on "patcher_title" has
// no effect until the next title change.
void cwebAddInvisible(t_class *c, const char *name, const char *type, std::size_t offset)
{
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, static_cast<long>(offset)));
    class_attr_addattr_parse(c, name, "invisible", gensym("long"), 0, "1");
}

// Builds and registers the class once; a second call returns early. s_cweb_class is set last, and
// until then cweb_new makes no box.
void cweb_initclass()
{
    if (s_cweb_class)
        return;
    t_class *c = class_new("jweb", zov::asMethod(&cweb_new), zov::asMethod(&cweb_free), sizeof(t_cweb), nullptr,
                           ATOM_VARLIST, 0);
    if (!c)
        return;
    // Makes the kernel pass the box's dictionary to cweb_new, which returns null without one.
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_COLOR);
    struct Row {
        method fn;
        const char *name;
        short type;
    };
    // Methods for the program itself, called by name. ATOM_NOTCALLABLE keeps patch messages from
    // reaching them, as many take raw pointers that a message could not supply.
    const Row privateRows[] = {
        {zov::asMethod(&cweb_paint), "paint", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_patcherview_vis), "patcherview_vis", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_patcherview_invis), "patcherview_invis", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_newpatcherview), "newpatcherview", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_freepatcherview), "freepatcherview", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_nativewindow), "nativewindow", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_onloadingstatechange), "onloadingstatechange", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_onaddresschange), "onaddresschange", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_ontitlechange), "ontitlechange", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_onbrowsergone), "onbrowsergone", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_canback), "canback", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_canforward), "canforward", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_cancut), "cancut", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_cancut), "cancopy", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_cancut), "canpaste", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_cancut), "canselectall", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_bcut), "bcut", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_bcopy), "bcopy", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_bpaste), "bpaste", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_bundo), "bundo", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_bredo), "bredo", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_selectall), "selectall", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_v8_outlet), "v8_outlet", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_bindinlet), "bindinlet", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_send_message), "send_message", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_zovurlcallback), "zovurlcallback", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_showfind), "showfind", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_findnextclicked), "findnextclicked", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_findprevclicked), "findprevclicked", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_findtextchanged), "findtextchanged", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_findreturnkeypressed), "findreturnkeypressed", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_finddoneclicked), "finddoneclicked", ATOM_NOTCALLABLE},
        {zov::asMethod(&cweb_find_enableselectall), "find_enableselectall", ATOM_NOTCALLABLE},
    };
    for (const Row &r : privateRows)
        class_addmethod(c, r.fn, r.name, r.type, 0);
    class_addmethod(c, zov::asMethod(&cweb_read), "read", ATOM_SYMBOL_OPT, 0);
    class_addmethod(c, zov::asMethod(&cweb_readfile), "readfile", ATOM_SYMBOL_OPT, 0);
    class_addmethod(c, zov::asMethod(&cweb_back), "back", 0);
    class_addmethod(c, zov::asMethod(&cweb_forward), "forward", 0);
    class_addmethod(c, zov::asMethod(&cweb_reload), "reload", 0);
    class_addmethod(c, zov::asMethod(&cweb_executejavascript), "executejavascript", ATOM_SYMBOL, 0);
    class_addmethod(c, zov::asMethod(&cweb_anything), "anything", ATOM_VARLIST, 0);

    cwebAddSaved(c, "url", "symbol", offsetof(t_cweb, w_url), zov::asMethod(&cweb_attr_seturl));
    class_attr_addattr_parse(c, "url", "label", gensym("symbol"), 0, "\"Current URL\"");
    class_attr_addattr_parse(c, "url", "basic", gensym("long"), 0, "1");
    cwebAddInvisible(c, "patcher_title", "char", offsetof(t_cweb, w_patcher_title));
    cwebAddInvisible(c, "patcher_title_prefix", "symbol", offsetof(t_cweb, w_patcher_title_prefix));
    class_attr_addattr_parse(c, "ignoreclick", "invisible", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0. 0. 320. 240.");
    // Has no setter, so a new mode shows at the next paint, and the find bar is claimed at the
    // next patcherview_vis.
    cwebAddSaved(c, "rendermode", "long", offsetof(t_cweb, w_rendermode));
    class_attr_addattr_parse(c, "rendermode", "style", gensym("symbol"), 0, "enumindex");
    class_attr_addattr_parse(c, "rendermode", "enumvals", gensym("atom"), 0, "offscreen onscreen");
    // Opaque to users in both directions; the owner, if one is set, is told of each address
    // change.
    class_addattr(c, attr_offset_new("owner", gensym("object"), ATTR_GET_OPAQUE_USER | ATTR_SET_OPAQUE_USER, nullptr,
                                     nullptr, static_cast<long>(offsetof(t_cweb, w_owner))));
    cwebAddSaved(c, "scrollbars", "char", offsetof(t_cweb, w_scrollbars));
    cwebAddSaved(c, "autosize", "char", offsetof(t_cweb, w_autosize));
    class_register(gensym("box"), c);
    s_cweb_class = c;
}

} // namespace

namespace zov::webbox {

// Hands over the set-up functions without calling them; no "jweb" box can be made until
// cweb_initclass has run.
void install()
{
    zov::patcher::addBoxClassSetup(&cweb_initclass);
    zov::patcher::addBoxClassSetup(&zov::web::zovcefbrowser_initclass);
}

} // namespace zov::webbox
