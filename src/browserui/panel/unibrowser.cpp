/* "unibrowser", the two browser windows that are local web pages: the file browser ("file")
   and the documentation ("docs"). Each is a locked patcher holding one "jweb" box. One window
   per kind is remembered and reused; the kinds' rectangles and open states are preferences,
   so the windows open at quit reappear at start-up, while one closed by hand stays closed.

   Addresses grow as they need (no cut), and reach the web view as one symbol set after the box
   is made: inside the creation text an address holding "@" would choose attributes. Only
   "http://" and "https://" addresses are taken as they are; anything else, "javascript:"
   included, follows the kind's base page. A port counts only in 1-65535; a saved rectangle
   needs four finite numbers and keeps its sides in 100-32767. */
#include "browserui/panel/unibrowser.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "app/preferences.h"
#include "browserui/panel/pageservers.h"
#include "browserui/panel/panelbuilder.h"
#include "files/charset.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "kernel/atomtext.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "box/boxaccessors.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributes.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "patcher/patcher.h"
#include "time/deferred.h"
#include "view/toolwindows.h"

namespace zov::browserui {

namespace {

// The values index g_kinds, and readSavedRects lists its preference names in the same order, so
// the numbers must stay 0 and 1.
enum Kind { kDocs = 0, kFile = 1 };

/* What each kind keeps across its windows. */
struct KindState {
    std::string base;       /* "file://" and the encoded index page, empty when not found */
    t_object *window = nullptr;
    // What getOpen reports as the open preference. makeWindow sets it; unibrowser_free clears it
    // for the remembered window unless the application is quitting.
    char open = 0;
    double rect[4] = {100, 100, 800, 600};
    // The rectangle the next new window opens with. recordRect, readSavedRects and setRect each
    // copy rect here after working on it.
    double styleRect[4] = {100, 100, 800, 600};
    long windowCount = 0;
};
KindState g_kinds[2];
bool g_rectsRead = false;
t_class *g_unibrowserClass = nullptr;

struct UniBrowser {
    // Must stay the first member: g_kinds and the accessors at the end of the file hold a window
    // as t_object * and cast it back to UniBrowser *.
    t_object ob;
    t_object *patcher;
    t_object *view;
    t_object *webview;
    t_symbol *address;
    t_symbol *kind;
    // Starts as the kind's styleRect; resizeWindow then replaces it with the view's rectangle as
    // that changes.
    double rect[4];
};

// Symbols are unique per name, so comparing pointers is enough. Anything but "file", null
// included, counts as the documentation.
Kind browserKindOf(t_symbol *kind) { return kind == gensym("file") ? kFile : kDocs; }

bool startsWith(const std::string &text, const std::string &prefix)
{
    // An empty prefix never matches, so a kind whose index page was not found has no base for
    // navigate to strip.
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string urlEncoded(const std::string &text)
{
    // Encoding can turn one byte into three ("%20" for a space), so three bytes of text get a
    // buffer of ten, terminator included. The string is then shortened to what was really written.
    std::string out(text.size() * 3 + 1, '\0');
    charset_urlencode(text.c_str(), out.data());
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string indexPage(const char *kind)
{
    short docs = 0;
    if (path_sysnameinpath("docs", &docs) != 0 || !docs)
        return "";
    char folder[MAX_PATH_CHARS];
    if (path_toabsolutesystempath(docs, "", folder) != 0)
        return "";
    std::string page = std::string(folder);
    // Drops a trailing slash so that the join below does not produce two in a row.
    if (!page.empty() && page.back() == '/')
        page.pop_back();
    page += std::string("/unibrowser/") + kind + "/index.html";
    // With an error code the check answers false on a file system error instead of throwing. It is
    // made on the plain path; only the address returned is encoded.
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(page, ignored))
        return "";
    return "file://" + urlEncoded(page);
}

/* The address's place for the server's port: before the last "#". */
std::string withPort(const std::string &address, long port)
{
    // With port 8080, "index.html#sec" becomes "index.html?port=8080#sec"; without a "#" the port
    // goes at the very end. The fragment has to stay last, or the port would be read as part of
    // it.
    const size_t hash = address.rfind('#');
    const std::string head = hash == std::string::npos ? address : address.substr(0, hash);
    const std::string tail = hash == std::string::npos ? "" : address.substr(hash);
    return head + "?port=" + std::to_string(port) + tail;
}

t_object *appObject() { return zov::symbol_bound_object(gensym("zov")); }

bool applicationQuitting()
{
    t_object *app = appObject();
    // Without an application object the answer is false, so a window freed then counts as closed
    // by hand.
    return app && object_attr_getchar(app, gensym("quitting")) != 0;
}
// Asked by unibrowser_free and replaceable through unibrowser_setquittingquery; it is never null.
bool (*g_quitting)() = &applicationQuitting;

void recordRect(UniBrowser *x)
{
    KindState &k = g_kinds[browserKindOf(x->kind)];
    double r[4];
    // Without a view, or with one that does not give four numbers, the kind's last known rectangle
    // stays and is still copied to styleRect.
    if (x->view && object_attr_getdouble_array(x->view, gensym("rect"), 4, r) == 4) {
        t_atom a[4];
        for (int i = 0; i < 4; ++i)
            atom_setfloat(a + i, r[i]);
        zov::view::toolWindowRect(4, a, k.rect);
    }
    std::memcpy(k.styleRect, k.rect, sizeof k.rect);
}

/* Sends the web view the address: "read" when it reads, else its "url". */
void loadAddress(UniBrowser *x, t_symbol *address)
{
    if (!x->webview)
        return;
    // The method is looked up first because the web box may have no "read"; the attribute is then
    // the way in.
    if (zgetfn(x->webview, gensym("read"))) {
        t_atom a;
        atom_setsym(&a, address);
        object_method_typed(x->webview, gensym("read"), 1, &a, nullptr);
    } else {
        object_attr_setsym(x->webview, gensym("url"), address);
    }
}

void navigate(UniBrowser *x, const std::string &text)
{
    const KindState &k = g_kinds[browserKindOf(x->kind)];
    std::string full, relative;
    // Works out both forms of the address. With base "B", the texts "B#x" and "#x" both give the
    // full address "B#x" and the relative part "#x". A page server is sent the relative part, the
    // web view the full one.
    if (startsWith(text, k.base)) {
        full = text;
        relative = text.substr(k.base.size());
    } else {
        full = k.base + text;
        relative = text;
    }
    x->address = gensym(full.c_str());
    if (t_object *server = pageServer(x->kind))
        pageServerGoto(server, relative.c_str());
    else
        loadAddress(x, x->address);
}

void readSavedRects()
{
    if (g_rectsRead)
        return;
    // Set before the application object is looked up, so the preferences are read at most once,
    // even if that lookup fails.
    g_rectsRead = true;
    t_object *app = appObject();
    if (!app)
        return;
    const char *names[2] = {"unibrowser_docsrect", "unibrowser_filerect"};
    for (int kind = 0; kind < 2; ++kind) {
        long ac = 0;
        t_atom *av = nullptr;
        if (object_attr_getvalueof(app, gensym(names[kind]), &ac, &av) == 0 && ac == 4)
            zov::view::toolWindowRect(ac, av, g_kinds[kind].rect);
        // The atoms handed back belong to this function, so they are released whether or not their
        // count was four.
        sysmem_freeptr(av);
        std::memcpy(g_kinds[kind].styleRect, g_kinds[kind].rect, sizeof g_kinds[kind].rect);
    }
}

void makeWindow(UniBrowser *x, const std::string &address, bool remember)
{
    KindState &k = g_kinds[browserKindOf(x->kind)];
    // Has to come before styleRect is copied into the window, or the first window would open at
    // the built-in 100 100 800 600 instead of the saved place.
    readSavedRects();
    std::string shown = address;
    // A port of 0 means there is none to pass on, and the address is shown unchanged.
    if (long port = pageServerPort(pageServer(x->kind)))
        shown = withPort(address, port);
    k.open = 1;
    ++k.windowCount;
    std::memcpy(x->rect, k.styleRect, sizeof x->rect);
    // The inner quotes keep the two words of "File Browser" together as one value in the creation
    // texts below.
    const char *prefix = x->kind == gensym("file") ? "\"File Browser\"" : "Documentation";
    // The window is titled for its kind until its page's title arrives.
    x->patcher = newLockedPatcher(dictionary_sprintf("@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor 1 1 1 1 "
                                                     "@noedit 1 @presentation 0 @toolbarid \"\"",
                                                     x->rect[0], x->rect[1], x->rect[2], x->rect[3], str_tr(prefix)));
    if (!x->patcher)
        return;
    object_attr_setlong(x->patcher, gensym("enablehscroll"), 0);
    object_attr_setlong(x->patcher, gensym("enablevscroll"), 0);
    // Registers for the patcher's notices, so that unibrowser_notify hears of its "free" when the
    // window is closed from outside.
    object_attach_byptr_register(x, x->patcher, gensym("nobox"));
    x->webview = newobject_sprintf(x->patcher,
                                   "@zovclass jweb @patching_rect 0 0 %.2f %.2f @scrollbars 1 @mirroractive 1 "
                                   "@patcher_title 1 @patcher_title_prefix %s @enablefind 1 @rendermode 1",
                                   x->rect[2], x->rect[3], str_tr(prefix));
    x->address = gensym(shown.c_str());
    if (x->webview)
        object_attr_setsym(x->webview, gensym("url"), x->address);
    // Only a remembered window is found and reused by unibrowser_new. The patcher exists by now,
    // as a failure has already returned above.
    if (remember)
        k.window = &x->ob;
}

// Called after the patcher is told "vis", because it takes the patcher's first view. If there is
// none, view stays null and the resizing and find code does nothing. Attaching to the view is what
// brings its "rect" changes to unibrowser_notify.
void attachView(UniBrowser *x)
{
    if (x->view || !x->patcher)
        return;
    x->view = jpatcher_get_firstview(x->patcher);
    if (!x->view)
        return;
    object_attach_byptr_register(x, x->view, gensym("nobox"));
    object_attr_setobj(x->view, gensym("owner"), &x->ob);
}

void *unibrowser_new(t_symbol *, long argc, t_atom *argv)
{
    // The arguments are address, kind and a flag. Each may be left out: a missing or non-symbol
    // kind means the documentation, and a nonzero flag keeps a newly made window from being
    // remembered.
    t_symbol *kindArg = argc > 1 && atom_gettype(argv + 1) == ATOM_SYMBOL ? atom_getsym(argv + 1) : nullptr;
    t_symbol *kind = kindArg == gensym("file") ? gensym("file") : gensym("docs");
    KindState &k = g_kinds[browserKindOf(kind)];
    const bool newWindow = argc > 2 && atom_getlong(argv + 2) != 0;
    std::string address = k.base;
    bool go = true;
    if (argc > 0 && atom_gettype(argv) == ATOM_SYMBOL) {
        const std::string given = atom_getsym(argv)->s_name;
        // With go false, a window already open is brought forward without leaving its page. A new
        // window still loads the address worked out here: the base for an empty symbol, the base
        // plus "#browse" for that one.
        if (given.empty())
            go = false;
        else if (startsWith(given, "http://") || startsWith(given, "https://"))
            address = given;
        else {
            address = k.base + given;
            go = given != "#browse";
        }
    }
    // The remembered window is reused and returned in place of a new object, so creating a
    // "unibrowser" can hand back one that already exists.
    if (k.window) {
        auto *w = reinterpret_cast<UniBrowser *>(k.window);
        recordRect(w);
        w->kind = kind;
        if (go)
            navigate(w, address);
        if (w->patcher)
            object_method(w->patcher, gensym("vis"));
        return w;
    }
    auto *x = static_cast<UniBrowser *>(object_alloc(g_unibrowserClass));
    if (!x)
        return nullptr;
    x->kind = kind;
    x->address = gensym("");
    makeWindow(x, address, !newWindow);
    // When the patcher could not be made, the object is still returned, but it has no window and
    // is not remembered.
    if (x->patcher) {
        object_method(x->patcher, gensym("vis"));
        attachView(x);
    }
    return x;
}

void unibrowser_free(UniBrowser *x)
{
    const bool quitting = g_quitting();
    // Must run while the view is still held, since the rectangle is read from it.
    recordRect(x);
    if (x->view)
        object_detach_byptr(x, x->view);
    if (t_object *patcher = x->patcher) {
        // Detaching and clearing the pointer before freeing the patcher keeps its "free" notice
        // from reaching unibrowser_notify, which would free this object a second time.
        object_detach_byptr(x, patcher);
        x->patcher = nullptr;
        object_free(patcher);
    }
    for (KindState &k : g_kinds) {
        if (k.window != &x->ob)
            continue;
        k.window = nullptr;
        // Leaving open set while quitting is what lets the preference bring the window back at the
        // next start; any other close clears it.
        if (!quitting)
            k.open = 0;
    }
}

void resizeWindow(UniBrowser *x)
{
    double r[4];
    if (!x->view || object_attr_getdouble_array(x->view, gensym("rect"), 4, r) != 4)
        return;
    std::memcpy(x->rect, r, sizeof r);
    if (x->webview) {
        // The box is placed from the view's own corner, so only width and height carry over: a
        // view at 100 100 800 600 gives the box 0 0 800 600.
        t_rect inside{0, 0, r[2], r[3]};
        jbox_set_rect_for_view(x->webview, x->view, &inside);
    }
}

void unibrowser_notify(UniBrowser *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    // The patcher is going away by itself. All three pointers are cleared first so that
    // unibrowser_free does not free the patcher again, and x must not be touched after
    // object_free.
    if (msg == gensym("free") && sender && sender == x->patcher) {
        object_detach_byptr(x, x->patcher);
        if (x->view)
            object_detach_byptr(x, x->view);
        x->patcher = nullptr;
        x->view = nullptr;
        x->webview = nullptr;
        object_free(x);
    } else if (msg == gensym("free") && sender && sender == x->view) {
        x->view = nullptr;
    } else if (msg == gensym("attr_modified") && sender && sender == x->view && data &&
               static_cast<t_symbol *>(object_method(data, gensym("getname"))) == gensym("rect")) {
        resizeWindow(x);
    }
}

/* ---- commands ---- */

/* The web box writes its answer into the byte it is given. */
bool webAnswers(UniBrowser *x, const char *question)
{
    if (!x->webview || !zgetfn(x->webview, gensym(question)))
        return false;
    // Starts at 0, so a web box that writes nothing counts as answering no.
    char answer = 0;
    object_method(x->webview, gensym(question), &answer);
    return answer != 0;
}

bool findActive(UniBrowser *x)
{
    // Only the low byte of the method's result is taken as the answer; the rest of the
    // pointer-sized value is ignored.
    return x->view && zgetfn(x->view, gensym("find_active")) &&
           (reinterpret_cast<t_atom_long>(object_method(x->view, gensym("find_active"))) & 0xff) != 0;
}

// One menu command: unibrowser_command carries it out through webMessage, and
// unibrowser_updatecommand asks enabled whether the menu item is available.
struct Command {
    const char *name;
    const char *webMessage; /* sent to the web view; null for the ones done here */
    bool (*enabled)(UniBrowser *x);
};

// The class gets a method for each row, so a new web command needs only a row here. A row with a
// null webMessage also needs a branch in unibrowser_command.
const Command kCommands[] = {
    {"browser_fwd", "forward", [](UniBrowser *x) { return webAnswers(x, "canforward"); }},
    {"browser_back", "back", [](UniBrowser *x) { return webAnswers(x, "canback"); }},
    {"find", nullptr, [](UniBrowser *) { return true; }},
    {"findnext", "findnextclicked", &findActive},
    {"findprev", "findprevclicked", &findActive},
    {"browser_home", nullptr, [](UniBrowser *x) { return x->webview != nullptr; }},
    {"cut", "bcut", [](UniBrowser *x) { return webAnswers(x, "cancut"); }},
    {"copy", "bcopy", [](UniBrowser *x) { return webAnswers(x, "cancopy"); }},
    {"paste", "bpaste", [](UniBrowser *x) { return webAnswers(x, "canpaste"); }},
    {"selectall", "selectall", [](UniBrowser *x) { return webAnswers(x, "canselectall"); }},
};

const Command *commandNamed(t_symbol *name)
{
    for (const Command &c : kCommands)
        if (name && std::strcmp(name->s_name, c.name) == 0)
            return &c;
    return nullptr;
}

void unibrowser_command(UniBrowser *x, t_symbol *s, long argc, t_atom *argv)
{
    const Command *c = commandNamed(s);
    if (!c || !x->webview)
        return;
    if (c->webMessage) {
        // A web box without the method ignores the command.
        if (zgetfn(x->webview, gensym(c->webMessage)))
            object_method(x->webview, gensym(c->webMessage));
    } else if (s == gensym("find")) {
        if (x->view)
            object_method_typed(x->view, gensym("rawfind"), argc, argv, nullptr);
    } else {
        // Only browser_home gets here, as the one command besides "find" that has no web message.
        navigate(x, "");
    }
}

long unibrowser_updatecommand(UniBrowser *x, t_symbol *command, char *handled)
{
    const Command *c = commandNamed(command);
    if (!c)
        return 0;
    // A known command is claimed even when it is disabled; an unknown one returns 0 and leaves the
    // flag untouched.
    if (handled)
        *handled = 1;
    return c->enabled(x) ? 1 : 0;
}

/* ---- preferences ---- */

template <int K>
t_zov_err getRect(t_object *, t_object *, long *argc, t_atom **argv)
{
    char alloc = 0;
    if (!argc || !argv || atom_alloc_array(4, argc, argv, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    for (int i = 0; i < 4; ++i)
        atom_setfloat(*argv + i, g_kinds[K].rect[i]);
    *argc = 4;
    return ZOV_ERR_NONE;
}

template <int K>
t_zov_err setRect(t_object *, t_object *, long argc, t_atom *argv)
{
    // A rectangle that is refused leaves styleRect as it was, and the setter still reports
    // success.
    if (zov::view::toolWindowRect(argc, argv, g_kinds[K].rect))
        std::memcpy(g_kinds[K].styleRect, g_kinds[K].rect, sizeof g_kinds[K].rect);
    return ZOV_ERR_NONE;
}

template <int K>
t_zov_err getOpen(t_object *, t_object *, long *argc, t_atom **argv)
{
    char alloc = 0;
    if (!argc || !argv || atom_alloc_array(1, argc, argv, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setlong(*argv, g_kinds[K].open);
    *argc = 1;
    return ZOV_ERR_NONE;
}

// Runs later from the queue and goes through the normal constructor, so a window of this kind that
// is already open is reused.
void reopen(t_object *, t_symbol *kind, long, t_atom *)
{
    t_atom a[2];
    atom_setsym(a, gensym(""));
    atom_setsym(a + 1, kind);
    object_new_typed(gensym("nobox"), gensym("unibrowser"), 2, a);
}

template <int K>
t_zov_err setOpen(t_object *, t_object *, long argc, t_atom *argv)
{
    // The value itself is not stored: a nonzero integer queues the window, and makeWindow then
    // sets open. Zero or another atom type does nothing. Queuing keeps the window from being
    // created inside the preference setter.
    if (argc >= 1 && atom_gettype(argv) == ATOM_LONG && atom_getlong(argv) != 0)
        defer_low(nullptr, zov::asMethod(&reopen), gensym(K == kFile ? "file" : "docs"), 0, nullptr);
    return ZOV_ERR_NONE;
}

void definePreferences()
{
    preferences_define("unibrowser_docsrect", "atom", "Documents Browser Window Location", "rect", "", 0,
                       zov::asMethod(&getRect<kDocs>), zov::asMethod(&setRect<kDocs>), PREFERENCES_FLAGS_INVISIBLE);
    preferences_define("unibrowser_docsopen", "long", "Documents Browser Open State", "", "", 0,
                       zov::asMethod(&getOpen<kDocs>), zov::asMethod(&setOpen<kDocs>), PREFERENCES_FLAGS_INVISIBLE);
    preferences_define("unibrowser_filerect", "atom", "File Browser Window Location", "rect", "", 0,
                       zov::asMethod(&getRect<kFile>), zov::asMethod(&setRect<kFile>), PREFERENCES_FLAGS_INVISIBLE);
    preferences_define("unibrowser_fileopen", "long", "File Browser Open State", "", "", 0,
                       zov::asMethod(&getOpen<kFile>), zov::asMethod(&setOpen<kFile>), PREFERENCES_FLAGS_INVISIBLE);
}

} // namespace

// Looks the index pages up again each time it is called; a page that is not found leaves that
// kind's base empty.
void unibrowser_findpages()
{
    g_kinds[kDocs].base = indexPage("docs");
    g_kinds[kFile].base = indexPage("file");
}

void unibrowser_initclass()
{
    // Makes repeated calls harmless, so the class and its preferences are set up once.
    if (g_unibrowserClass)
        return;
    t_class *c = class_new("unibrowser", zov::asMethod(&unibrowser_new), zov::asMethod(&unibrowser_free),
                           sizeof(UniBrowser), nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&unibrowser_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&unibrowser_updatecommand), "updatecommand", ATOM_NOTCALLABLE, 0);
    // The commands share one handler, which tells them apart by the message name it receives.
    for (const Command &command : kCommands)
        class_addmethod(c, zov::asMethod(&unibrowser_command), command.name, ATOM_VARLIST, 0);
    class_addattr(c, attr_offset_new("view", gensym("object"), 0, nullptr, nullptr, offsetof(UniBrowser, view)));
    class_register(gensym("nobox"), c);
    // The class and the base pages must be ready before the preferences are defined, because
    // setting an open preference leads to reopen, which needs both.
    g_unibrowserClass = c;
    unibrowser_findpages();
    definePreferences();
}

// Passing null goes back to asking the application object.
void unibrowser_setquittingquery(bool (*quitting)()) { g_quitting = quitting ? quitting : &applicationQuitting; }

// Returns a copy, so later changes to the window do not show in it. A symbol other than "file"
// gives the documentation's state.
UniBrowserState unibrowser_state(t_symbol *kind)
{
    const KindState &k = g_kinds[browserKindOf(kind)];
    UniBrowserState state;
    state.window = k.window;
    state.open = k.open != 0;
    state.base = k.base;
    std::memcpy(state.rect, k.rect, sizeof state.rect);
    return state;
}

// The argument must be a unibrowser object, as it is cast without a check; null gives null.
t_symbol *unibrowser_address(t_object *window)
{
    return window ? reinterpret_cast<UniBrowser *>(window)->address : nullptr;
}

t_object *unibrowser_webview(t_object *window)
{
    return window ? reinterpret_cast<UniBrowser *>(window)->webview : nullptr;
}

} // namespace zov::browserui
