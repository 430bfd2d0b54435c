/* The clue window's object, its text boxes and its preferences.

   The object is found through g_clue alone: the deferred attach to the window's view, queued
   at a show, looks it up when it runs, so a window closed (and the object freed) in between
   leaves it nothing to touch. The view learns the object as its owner, so the object clears
   that before it goes: a view outliving it must not call a freed owner. */
#include "app/cluewindow.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/application.h"
#include "app/cluetable.h"
#include "app/preferences.h"
#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "box/objectboxcompletion.h"
#include "data/dictionary.h"
#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "data/dictionaryattributes.h"
#include "kernel/atomtext.h"
#include "kernel/memory.h"
#include "object/atomformats.h"
#include "object/liveobjects.h"
#include "object/methodforms.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "patcher/patcher.h"
#include "time/deferred.h"
#include "toolkit/textfield.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/toolwindows.h"
#include "window/jwind.h"
#include "window/toplevelwindow.h"
#include "zov/graphics.h"
#include "zov/jgraphics.h"
#include "zov/textfield.h"

namespace {

using zov::sym;

struct t_jclue {
    t_object ob;
    t_object *patcher;
    t_object *view;
    t_object *headlinebox;
    t_object *textbox;
    t_object *active; /* the window active before the show, until the attach */
    char imbedded;
    char listening;
    long kind;
};

/* The clue window's text box: a text field that shows, is never edited, and paints no
   background of its own unless given one. */
struct t_cluetext {
    t_jbox b;
    t_jrgba bgcolor;
};

constexpr double kHeadlineHeight = 18.0;
constexpr double kFontSize = 12.76;
constexpr double kSmallestSide = 50.0;

t_class *g_clueClass = nullptr;
t_class *g_clueTextClass = nullptr;
t_jclue *g_clue = nullptr;     /* main thread */
bool g_makingClueBoxes = false; /* main thread: only the window makes its boxes */

/* The process state. The texts are also read by lastClue from other threads. */
std::mutex g_lastLock; /* guards g_last */
zov::app::ClueText g_last;
double g_rect[4] = {200.0, 200.0, 140.0, 300.0};
char g_atStartup = 0;

/* Interface colours, read when the window needs them: the interface file is read after the
   classes are registered. */
t_jrgba clueColour(const char *name, t_jrgba fallback)
{
    t_jrgba c = fallback;
    if (jcolor_getcolor(gensym(name), &c, nullptr) != 0)
        return fallback;
    return c;
}
t_jrgba systemBackground() { return clueColour("clue_system_background", {1.0, 0.98, 0.86, 1.0}); }
t_jrgba userBackground() { return clueColour("clue_user_background", {0.87, 0.93, 1.0, 1.0}); }
t_jrgba clueTextColour() { return clueColour("clue_text", {0.1, 0.1, 0.1, 1.0}); }

t_object *appObject() { return static_cast<t_object *>(sym("zov")->s_thing); }

t_symbol *systemFont()
{
    t_symbol *font = preferences_getsystemfontname();
    return font && font->s_name[0] ? font : sym("Arial");
}

/* ---- the text box ---- */

void *clueTextNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!g_makingClueBoxes || !d || !g_clueTextClass)
        return nullptr;
    auto *x = static_cast<t_cluetext *>(object_alloc(g_clueTextClass));
    if (!x)
        return nullptr;
    x->bgcolor = {1.0, 1.0, 1.0, 0.0};
    if (jbox_new(&x->b, JBOX_NODRAWBOX | JBOX_TRANSPARENT | JBOX_TEXTFIELD, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    x->b.b_firstin = &x->b.b_ob;
    if (t_object *field = x->b.b_textfield) {
        textfield_set_editonclick(field, 0);
        textfield_set_readonly(field, 1);
        textfield_set_noactivate(field, 1);
        textfield_set_wordwrap(field, 1);
        textfield_set_textmargins(field, 3.0, 2.0, 3.0, 2.0);
    }
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

void clueTextFree(t_cluetext *x) { jbox_free(&x->b); }

void clueTextPaint(t_cluetext *x, t_object *view)
{
    if (x->bgcolor.alpha <= 0.0)
        return;
    t_jgraphics *g = patcherview_get_jgraphics(view);
    t_rect r{};
    if (!g || jbox_get_rect_for_view(&x->b.b_ob, view, &r) != ZOV_ERR_NONE)
        return;
    jgraphics_set_source_jrgba(g, &x->bgcolor);
    jgraphics_rectangle(g, 0.0, 0.0, r.width, r.height);
    jgraphics_fill(g);
}

void registerClueTextClass()
{
    t_class *c = class_new("cluetext", zov::asMethod(&clueTextNew), zov::asMethod(&clueTextFree),
                           sizeof(t_cluetext), nullptr, ATOM_VARLIST, 0);
    if (!c)
        return;
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_TEXTFIELD | JBOX_FONTATTR);
    class_addmethod(c, zov::asMethod(&clueTextPaint), "paint", ATOM_NOTCALLABLE, 0);
    class_addattr(c, attr_offset_array_new("bgcolor", sym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(t_cluetext, bgcolor)));
    class_attr_addattr_parse(c, "bgcolor", "paint", sym("long"), 0, "1");
    class_register(sym("box"), c);
    zov::box::hideFromCompletion(c->c_sym);
    g_clueTextClass = c;
}

/* The text a clue box shows, as a symbol; the empty symbol without a box. */
t_symbol *boxText(t_object *box)
{
    const char *text = box ? zov::toolkit::textForReading(reinterpret_cast<t_jbox *>(box)->b_textfield) : nullptr;
    return sym(text ? text : "");
}

void setBoxText(t_object *box, const std::string &text)
{
    if (box && zov::live_object_contains(box))
        jbox_settext(reinterpret_cast<t_jbox *>(box), text.c_str());
}

/* ---- the window ---- */

void rememberRect(const double r[4])
{
    t_atom a[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(a + i, r[i]);
    zov::view::toolWindowRect(4, a, g_rect, kSmallestSide);
}

/* The boxes follow the view: the headline across the top, the text below it. */
void layOut(t_jclue *x)
{
    if (!x->view || !x->headlinebox || !x->textbox)
        return;
    double v[4] = {0.0, 0.0, 0.0, 0.0};
    if (object_attr_getdouble_array(x->view, sym("rect"), 4, v) != 4)
        return;
    t_rect head{0.0, 0.0, v[2], kHeadlineHeight};
    jbox_set_rect_for_view(x->headlinebox, x->view, &head);
    jbox_get_rect_for_view(x->headlinebox, x->view, &head);
    t_rect body{head.x, head.y + head.height + 2.0, head.width, v[3]};
    jbox_set_rect_for_view(x->textbox, x->view, &body);
}

void showTexts(t_jclue *x, const zov::app::ClueText &clue)
{
    if (!x->patcher)
        return;
    t_jrgba bg = clue.kind == 1 ? userBackground() : systemBackground();
    jpatcher_set_bgcolor(x->patcher, &bg);
    x->kind = clue.kind;
    setBoxText(x->headlinebox, clue.headline);
    setBoxText(x->textbox, clue.text);
    object_notify(x, sym("attr_modified"), object_attr_get(&x->ob, sym("headline")));
    object_notify(x, sym("attr_modified"), object_attr_get(&x->ob, sym("text")));
    if (x->listening)
        layOut(x);
}

t_object *makeClueBox(t_object *patcher, double y, double w, double h, bool headline)
{
    g_makingClueBoxes = true;
    t_object *box = newobject_sprintf(
        patcher, "@zovclass cluetext @patching_rect %.6f %.6f %.6f %.6f @fontsize %.2f @fontface %d @bgcolor 1. 1. 1. 0.",
        0.0, y, w, h, kFontSize, headline ? 1 : 0);
    g_makingClueBoxes = false;
    if (!box)
        return nullptr;
    // The font name is set after the box is made: a name of several words is one value.
    object_attr_setsym(box, sym("fontname"), systemFont());
    t_jrgba c = clueTextColour();
    object_attr_setdouble_array(box, sym("textcolor"), 4, &c.red);
    return box;
}

bool makeCluePatcher(t_jclue *x)
{
    const t_jrgba bg = systemBackground();
    t_dictionary *d = dictionary_sprintf("@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f "
                                         "@presentation 0 @noedit 1 @toolbarid \"\"",
                                         g_rect[0], g_rect[1], g_rect[2], g_rect[3], "Clue", bg.red, bg.green,
                                         bg.blue, bg.alpha);
    t_object *patcher = zov::view::newToolWindowPatcher(d);
    if (d)
        object_free(d);
    if (!patcher)
        return false;
    jpatcher_set_title(patcher, sym(str_tr("Clue")));
    if (object_attach_byptr_register(x, patcher, sym("nobox")) != ZOV_ERR_NONE) {
        object_free(patcher);
        return false;
    }
    x->patcher = patcher;
    for (const char *flags : {"flags float", "exec"})
        object_method_parse(patcher, sym("window"), flags, nullptr);
    object_attr_setlong(patcher, sym("noedit"), 1);
    x->headlinebox = makeClueBox(patcher, 0.0, g_rect[2], kHeadlineHeight, true);
    x->textbox = makeClueBox(patcher, 20.0, g_rect[2], g_rect[3] - kHeadlineHeight, false);
    return true;
}

/* Leaves the window's view and patcher without freeing either. */
void letGo(t_jclue *x)
{
    if (t_object *view = x->view) {
        x->view = nullptr;
        object_detach_byptr(x, view);
    }
    if (t_object *patcher = x->patcher) {
        x->patcher = nullptr;
        if (t_object *view = jpatcher_get_firstview(patcher))
            if (object_attr_getobj(view, sym("owner")) == &x->ob)
                object_attr_setobj(view, sym("owner"), nullptr);
        object_detach_byptr(x, patcher);
    }
    x->listening = 0;
    x->headlinebox = nullptr;
    x->textbox = nullptr;
}

void forgetClue(t_jclue *x)
{
    if (g_clue == x)
        g_clue = nullptr;
    letGo(x);
    object_free(x);
}

/* The window that was active before the show gets the keyboard back, and goes just below the
   clue window: without a window manager, which keeps a floating window above the others,
   bringing it to the front would cover the clue window. */
void giveFocusBack(t_jclue *x)
{
    t_object *active = x->active;
    if (!active || !zov::window::isWindowObject(active) || !x->patcher)
        return;
    object_method(active, sym("bringtofront"));
    t_object *view = jpatcher_get_firstview(x->patcher);
    juce::Component *canvas = view ? zov::view::canvasOf(view) : nullptr;
    juce::Component *top = canvas ? canvas->getTopLevelComponent() : nullptr;
    juce::ComponentPeer *peer = top ? top->getPeer() : nullptr;
    zov::window::ZovTopLevelWindow *below = zov::window::topLevelOf(active);
    const zov::window::WindowManagerCalls &calls = zov::window::windowManagerCalls();
    if (peer && below && below->nativeId() && calls.restackBelow)
        calls.restackBelow(below->nativeId(), reinterpret_cast<unsigned long>(peer->getNativeHandle()));
}

/* Runs after the show, from the low-priority queue: the object is looked up again. A window
   manager may have given the new window the keyboard meanwhile: it goes back once more. */
void attachToView(t_object *, t_symbol *, short, t_atom *)
{
    t_jclue *x = g_clue;
    if (!x || x->listening || !x->patcher)
        return;
    giveFocusBack(x);
    x->active = nullptr;
    t_object *view = jpatcher_get_firstview(x->patcher);
    if (!view)
        return;
    if (object_attach_byptr_register(x, view, sym("nobox")) != ZOV_ERR_NONE)
        return;
    x->view = view;
    x->listening = 1;
    layOut(x);
}

/* The window goes: its place is kept and, outside quitting, it stays closed at the next start. */
void viewHidden(t_object *view)
{
    double r[4];
    if (object_attr_getdouble_array(view, sym("rect"), 4, r) == 4)
        rememberRect(r);
    t_object *app = appObject();
    if (!(app && object_attr_getchar(app, sym("quitting"))))
        g_atStartup = 0;
}

void viewVisibility(t_object *view)
{
    if (object_attr_getchar(view, sym("visible")))
        g_atStartup = 1;
    else
        viewHidden(view);
}

/* The view tells its owner before it goes, also when closing frees the patcher first, which
   ends the object before the view announces that it is hidden. */
void clueViewInvisible(t_jclue *x, t_object *view)
{
    if (view && view == jpatcher_get_firstview(x->patcher))
        viewHidden(view);
}

t_zov_err clueNotify(t_jclue *x, t_symbol *, t_symbol *message, t_object *sender, void *data)
{
    if (message == sym("free")) {
        if (sender && sender == x->patcher)
            forgetClue(x);
        else if (sender && sender == x->view)
            x->view = nullptr, x->listening = 0;
        return ZOV_ERR_NONE;
    }
    if (message != sym("attr_modified") || !sender || sender != x->view || !data)
        return ZOV_ERR_NONE;
    auto *name = static_cast<t_symbol *>(object_method(data, sym("getname")));
    if (name == sym("rect"))
        layOut(x);
    else if (name == sym("visible"))
        viewVisibility(sender);
    return ZOV_ERR_NONE;
}

void clueUpdateLookAndFeel(t_jclue *x)
{
    for (t_object *box : {x->headlinebox, x->textbox})
        if (box)
            object_attr_setsym(box, sym("fontname"), systemFont());
}

t_zov_err giveClueSymbol(t_symbol *s, long *argc, t_atom **argv)
{
    char alloc = 0;
    if (!argc || !argv || atom_alloc(argc, argv, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setsym(*argv, s);
    *argc = 1;
    return ZOV_ERR_NONE;
}
t_zov_err getHeadline(t_jclue *x, void *, long *argc, t_atom **argv) { return giveClueSymbol(boxText(x->headlinebox), argc, argv); }
t_zov_err getText(t_jclue *x, void *, long *argc, t_atom **argv) { return giveClueSymbol(boxText(x->textbox), argc, argv); }
/* The texts are written through jclue_writetext alone. */
t_zov_err refuseClueText(t_jclue *, void *, long, t_atom *) { return ZOV_ERR_GENERIC; }

void registerClueClass()
{
    t_class *c = class_new("jclue", nullptr, nullptr, sizeof(t_jclue), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&clueNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&clueUpdateLookAndFeel), "updatelookandfeel", 0);
    class_addmethod(c, zov::asMethod(&clueViewInvisible), "patcherview_invis", ATOM_NOTCALLABLE, 0);
    for (auto [name, getter] : {std::pair{"headline", &getHeadline}, std::pair{"text", &getText}}) {
        class_addattr(c, attribute_new(name, sym("symbol"), 0, zov::asMethod(getter), zov::asMethod(&refuseClueText)));
        class_attr_addattr_parse(c, name, "readonly", sym("long"), 0, "1");
    }
    class_register(sym("nobox"), c);
    g_clueClass = c;
}

/* ---- the preferences ---- */

t_zov_err getRectPref(t_object *, t_object *, long *argc, t_atom **argv)
{
    char alloc = 0;
    if (!argc || !argv || atom_alloc_array(4, argc, argv, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    double v[4] = {g_rect[0], g_rect[1], g_rect[2], g_rect[3]};
    if (g_clue && g_clue->view)
        object_attr_getdouble_array(g_clue->view, sym("rect"), 4, v);
    for (int i = 0; i < 4; ++i)
        atom_setfloat(*argv + i, v[i]);
    *argc = 4;
    return ZOV_ERR_NONE;
}

t_zov_err setRectPref(t_object *, t_object *, long argc, t_atom *argv)
{
    zov::view::toolWindowRect(argc, argv, g_rect, kSmallestSide);
    return ZOV_ERR_NONE;
}

void definePreferences()
{
    preferences_define("cluewindow_rect", "atom", "Clue Window Location", "rect", "Clue", 0,
                       zov::asMethod(&getRectPref), zov::asMethod(&setRectPref), PREFERENCES_FLAGS_INVISIBLE);
    preferences_defineoption("cluewindow_startup", "Clue Window at Startup", "Clue", &g_atStartup, nullptr,
                             PREFERENCES_FLAGS_INVISIBLE);
}

/* Replaces the remembered texts; a negative kind keeps the remembered one. */
zov::app::ClueText remember(long kind, const char *headline, const char *text)
{
    std::lock_guard<std::mutex> hold(g_lastLock);
    g_last.headline = headline ? headline : "";
    g_last.text = text ? text : "";
    if (kind >= 0)
        g_last.kind = kind;
    ++g_last.writes;
    return g_last;
}

} // namespace

namespace zov::app {

ClueText lastClue()
{
    std::lock_guard<std::mutex> hold(g_lastLock);
    return g_last;
}

t_object *clueObject() { return g_clue ? &g_clue->ob : nullptr; }
t_object *cluePatcher() { return g_clue ? g_clue->patcher : nullptr; }
bool clueWindowAtStartup() { return g_atStartup != 0; }

} // namespace zov::app

extern "C" {

void jclue_initclass(void)
{
    if (g_clueClass)
        return;
    registerClueTextClass();
    registerClueClass();
    zov::app::readClueTable();
    definePreferences();
}

void jclue_show(void)
{
    jclue_initclass();
    if (!g_clueClass || zov::app::headless())
        return;
    if (!g_clue) {
        auto *x = static_cast<t_jclue *>(object_alloc(g_clueClass));
        if (!x)
            return;
        x->patcher = x->view = x->headlinebox = x->textbox = x->active = nullptr;
        x->imbedded = x->listening = 0;
        x->kind = 0;
        if (!makeCluePatcher(x)) {
            object_free(x);
            return;
        }
        g_clue = x;
    }
    t_jclue *x = g_clue;
    t_object *app = appObject();
    t_object *active = app ? object_attr_getobj(app, sym("activewindow")) : nullptr;
    object_method(x->patcher, sym("vis"));
    if (g_clue != x || !x->patcher)
        return;
    if (!x->imbedded) {
        jpatcher_patchernotify(reinterpret_cast<t_jpatcher *>(x->patcher), sym("imbed"));
        x->imbedded = 1;
    }
    x->active = active && zov::window::isWindowObject(active) ? active : nullptr;
    giveFocusBack(x);
    if (t_object *view = jpatcher_get_firstview(x->patcher)) {
        object_attr_setobj(view, sym("owner"), &x->ob);
        object_attr_setchar(view, sym("listwindow"), 0);
    }
    if (!x->listening)
        defer_low(nullptr, zov::asMethod(&attachToView), nullptr, 0, nullptr);
    showTexts(x, lastClue());
    g_atStartup = 1;
}

void jclue_writetext(long kind, const char *headline, const char *text)
{
    const zov::app::ClueText clue = remember(kind, headline, text);
    if (g_clue)
        showTexts(g_clue, clue);
}

void jclue_clear(void) { jclue_writetext(-1, "", ""); }

void jclue_shutdown(void)
{
    t_jclue *x = g_clue;
    if (!x)
        return;
    g_clue = nullptr;
    if (x->view) {
        double r[4];
        if (object_attr_getdouble_array(x->view, sym("rect"), 4, r) == 4)
            rememberRect(r);
    }
    t_object *patcher = x->patcher;
    letGo(x);
    object_free(x);
    if (patcher)
        object_free(patcher);
}

} // extern "C"
