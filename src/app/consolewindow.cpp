/* The console object is made once, at start-up of the windowed program, so that rows reach
   its viewer from the first drain on, whether or not the window is open; the window shows a
   view of its patcher and closing it keeps the rows. The three console settings are hidden
   preferences of "zov" with their own accessors: values read from files are checked (a
   rectangle within the X11 coordinate range with sides of at least 100, a font size within
   the drawing layer's range) and column widths come from "zovwindow.zovpref", where a damaged
   file only loses the widths. */

#include "app/consolewindow.h"
#include "app/fontpanel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/consolewindowinternal.h"
#include "app/console.h"
#include "app/consoleshow.h"
#include "app/preferences.h"
#include "box/boxaccessors.h"
#include "graphics/jgraphics.h"
#include "box/jbox.h"
#include "data/dictionaryattributes.h"
#include "data/stringobject.h"
#include "kernel/appservices.h"
#include "kernel/atomtext.h"
#include "kernel/memory.h"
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
#include "object/registration.h"
#include "patcher/patcher.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataviewcells/cells.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/toolwindows.h"

using zov::asMethod;

namespace zov::app {

/* Keeps the console's box filling its view, as the view's canvas is resized. */
class CanvasWatcher : public juce::ComponentListener {
public:
    // The canvas must exist here. It already has a size when watching starts, and no resize may
    // follow, so the box is fitted once at once.
    CanvasWatcher(juce::Component *canvas, t_object *box) : canvas(canvas), box(box)
    {
        canvas->addComponentListener(this);
        fit();
    }
    ~CanvasWatcher() override
    {
        // The canvas may be deleted before the watcher; the safe pointer is null then and there is
        // nothing to unregister from.
        if (juce::Component *c = canvas.getComponent())
            c->removeComponentListener(this);
    }
    void componentMovedOrResized(juce::Component &, bool, bool resized) override
    {
        // A mere move leaves the size alone, so the box needs no message.
        if (resized)
            fit();
    }

private:
    void fit()
    {
        juce::Component *c = canvas.getComponent();
        // The box belongs to the patcher and can be freed while the watcher still listens, so it
        // is looked up among the live objects each time.
        if (c && live_object_contains(box))
            object_method(box, gensym("containersizechange"), static_cast<t_atom_long>(c->getWidth()),
                          static_cast<t_atom_long>(c->getHeight()));
    }

    juce::Component::SafePointer<juce::Component> canvas;
    // Not owned, and may dangle; use it only after the check in fit.
    t_object *box;
};

namespace {

constexpr double kLargestFontSize = 10000.0; /* the drawing layer's largest character height */

t_class *g_consoleClass = nullptr;
t_class *g_boxClass = nullptr;
// The one console, set early in jzovwindow_new and cleared in jzovwindow_shutdown before the
// object is freed.
t_jzovconsole *g_console = nullptr;
bool g_installed = false; /* the windowed program: the console window may be made */

/* The process-wide settings, main thread. */
double g_rect[4] = {730.0, 100.0, 575.0, 480.0};
// Null until a font is set or first asked for; read it through fontName, which fills in the
// default.
t_symbol *g_fontName = nullptr;
double g_fontSize = 12.0;
// Nonzero to open the window at the next start. Showing the window sets it, closing it clears it
// unless the program is quitting. A char because the preference works on this address directly.
char g_atStartup = 1;

using zov::sym;

t_symbol *fontName() { return g_fontName ? g_fontName : (g_fontName = sym("Arial")); }

/* Four finite numbers; the sides raised to 100, everything kept within X11's range. */
void setRect(const t_atom *argv, long argc) { zov::view::toolWindowRect(argc, argv, g_rect); }

// An open window answers with its present place, as g_rect is brought up to date when the view
// goes, not while the user moves it.
t_zov_err getRectPref(t_object *, t_object *, long *argc, t_atom **argv)
{
    char alloc = 0;
    if (!argc || !argv || atom_alloc_array(4, argc, argv, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    // Starts from the stored rectangle, so values the view does not deliver keep a usable number.
    double v[4] = {g_rect[0], g_rect[1], g_rect[2], g_rect[3]};
    if (g_console && g_console->view)
        object_attr_getdouble_array(g_console->view, sym("rect"), 4, v);
    for (int i = 0; i < 4; ++i)
        atom_setfloat(*argv + i, v[i]);
    *argc = 4;
    return ZOV_ERR_NONE;
}

// Changes the stored rectangle and does not move an open window; patchers made later start from
// it.
t_zov_err setRectPref(t_object *, t_object *, long argc, t_atom *argv)
{
    setRect(argv, argc);
    return ZOV_ERR_NONE;
}

t_zov_err getFontNamePref(t_object *, t_object *, long *argc, t_atom **argv)
{
    char alloc = 0;
    if (!argc || !argv || atom_alloc(argc, argv, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setsym(*argv, fontName());
    return ZOV_ERR_NONE;
}

t_zov_err setFontNamePref(t_object *, t_object *, long argc, t_atom *argv)
{
    // A size of 0 tells jzovwindow_setfont to leave the size as it is. The console may not exist
    // yet, in which case the name is stored for it.
    if (argc >= 1 && argv && atom_gettype(argv) == ATOM_SYMBOL)
        jzovwindow_setfont(g_console ? &g_console->ob : nullptr, atom_getsym(argv), 0.0);
    return ZOV_ERR_NONE;
}

t_zov_err getFontSizePref(t_object *, t_object *, long *argc, t_atom **argv)
{
    char alloc = 0;
    if (!argc || !argv || atom_alloc(argc, argv, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    // The preference is a whole number, so a size of 12.5 is answered as 12.
    atom_setlong(*argv, static_cast<t_atom_long>(g_fontSize));
    return ZOV_ERR_NONE;
}

t_zov_err setFontSizePref(t_object *, t_object *, long argc, t_atom *argv)
{
    // Both number types are accepted, and the null name keeps the font. Range checks are left to
    // jzovwindow_setfont.
    if (argc >= 1 && argv && (atom_gettype(argv) == ATOM_LONG || atom_gettype(argv) == ATOM_FLOAT))
        jzovwindow_setfont(g_console ? &g_console->ob : nullptr, nullptr, atom_getfloat(argv));
    return ZOV_ERR_NONE;
}

// Rectangle, font name and font size go through accessors, because reading or setting them
// involves the window or the viewer; the start-up flag is plain memory and needs none.
void definePreferences()
{
    preferences_define("zovwindow_rect", "atom", "Zov Window Location", "rect", "Windows", 0,
                       asMethod(&getRectPref), asMethod(&setRectPref), PREFERENCES_FLAGS_INVISIBLE);
    preferences_define("zovwindow_fontname", "symbol", "Zov Window Font Name", "font", "Windows", 0,
                       asMethod(&getFontNamePref), asMethod(&setFontNamePref), PREFERENCES_FLAGS_INVISIBLE);
    preferences_define("zovwindow_fontsize", "long", "Zov Window Font Size", nullptr, "Windows", 0,
                       asMethod(&getFontSizePref), asMethod(&setFontSizePref), PREFERENCES_FLAGS_INVISIBLE);
    preferences_defineoption("zovatstartup", "Zov Window at Startup", "Windows", &g_atStartup, nullptr,
                             PREFERENCES_FLAGS_INVISIBLE);
}

/* ---- the console's box ---- */

struct t_zovviewerbox {
    // Must stay the first member, as the same pointer is used as the object, the box and this
    // struct.
    t_jbox b;
};

// Creation works from a dictionary alone; plain arguments, or a call before the class is
// registered, give null.
void *viewerBoxNew(t_symbol *, long argc, t_atom *argv)
{
    if (!object_dictionaryarg(argc, argv) || !g_boxClass)
        return nullptr;
    auto *x = static_cast<t_zovviewerbox *>(object_alloc(g_boxClass));
    if (!x)
        return nullptr;
    if (jbox_new(&x->b, 0x142, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    // Messages arriving at the box's inlet go to the box itself.
    x->b.b_firstin = &x->b.b_ob;
    attr_dictionary_process(x, object_dictionaryarg(argc, argv));
    // Comes last, once the attributes from the dictionary are in place.
    jbox_ready(&x->b);
    return x;
}

void viewerBoxFree(t_zovviewerbox *x) { jbox_free(&x->b); }

// Null before the console has its viewer and again during shutdown, when g_console is cleared
// before the console and its patcher are freed.
t_object *dataView() { return g_console && g_console->viewer ? g_console->viewer->dv : nullptr; }

// The box holds no rows of its own: a view that opens or closes on it is joined to or parted from
// the viewer's one data view. That is why rows survive a closed window.
void viewerBoxNewView(t_zovviewerbox *x, t_object *view) { jdataview_patchervis(dataView(), view, &x->b.b_ob); }
void viewerBoxFreeView(t_zovviewerbox *, t_object *view) { jdataview_patcherinvis(dataView(), view); }

// Answers the message CanvasWatcher sends, so the names must stay the same in both places.
t_atom_long viewerBoxContainerSize(t_zovviewerbox *x, t_atom_long width, t_atom_long height)
{
    return zov::view::fillContainer(&x->b.b_ob, width, height);
}

void registerBoxClass()
{
    t_class *c = class_new("zovviewerbox", asMethod(&viewerBoxNew), asMethod(&viewerBoxFree), sizeof(t_zovviewerbox),
                           nullptr, ATOM_VARLIST, 0);
    // Goes with viewerBoxNew, which refuses to make a box without a dictionary.
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0x142000);
    class_addmethod(c, asMethod(&viewerBoxNewView), "newpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&viewerBoxFreeView), "freepatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&viewerBoxContainerSize), "containersizechange", ATOM_NOTCALLABLE, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", sym("atom"), 0, "0. 0. 200. 200.");
    class_register(sym("box"), c);
    // Set once the class is complete; until then viewerBoxNew answers null.
    g_boxClass = c;
}

/* ---- the console object ---- */

void consoleNotify(t_jzovconsole *x, t_symbol *, t_symbol *msg, t_object *sender, void *)
{
    // The console's patcher is being freed by someone else, typically with its window. Clearing
    // the pointer makes the next show build a new one, and clearing imbedded lets that new patcher
    // be notified in its turn.
    if (msg == sym("free") && sender == x->patcher) {
        object_detach_byptr(x, x->patcher);
        x->patcher = nullptr;
        x->imbedded = 0;
    }
}

void stopWatching(t_jzovconsole *x)
{
    // Called from several places in a row, so the pointer is cleared after the delete; deleting
    // null does nothing.
    delete x->watcher;
    x->watcher = nullptr;
}

/* The window's view goes: its place, the column widths and, outside quitting, the start-up
   preference are kept. */
void viewInvisible(t_jzovconsole *x, t_object *view)
{
    // Views other than the window's own can share the console, and their closing must not change
    // the window's saved state.
    if (!view || view != x->view)
        return;
    x->imbedded = 0;
    // The watcher listens to this view's canvas, so it goes before the view does.
    stopWatching(x);
    object_detach_byptr(x, view);
    double r[4] = {g_rect[0], g_rect[1], g_rect[2], g_rect[3]};
    // The place is taken over only if all four numbers came back; otherwise the last good
    // rectangle stays.
    if (object_attr_getdouble_array(view, sym("rect"), 4, r) == 4) {
        t_atom a[4];
        for (int i = 0; i < 4; ++i)
            atom_setfloat(a + i, r[i]);
        setRect(a, 4);
        // Passes on g_rect, not r, so the patcher gets the values after setRect has checked them.
        if (x->patcher)
            object_attr_setdouble_array(x->patcher, sym("defrect"), 4, g_rect);
    }
    // The old dictionary is freed and its pointer cleared before the column states are saved into
    // the same field, or it would be lost.
    if (x->columnwidths)
        object_free(x->columnwidths);
    x->columnwidths = nullptr;
    /* The console keeps a hidden column's width for when it is shown again. */
    zov::toolkit::saveColumnStates(x->viewer->dv, &x->columnwidths);
    auto *app = static_cast<t_object *>(sym("zov")->s_thing);
    // Quitting closes the window as well, and that must not be taken for the user's wish to start
    // without it.
    if (!(app && object_attr_getchar(app, sym("quitting"))))
        g_atStartup = 0;
    // Commands prefer activeview, so leaving it would send them to a view that is gone.
    if (x->activeview == view)
        x->activeview = nullptr;
    x->view = nullptr;
}

void consoleFree(t_jzovconsole *x)
{
    stopWatching(x);
    if (x->patcher) {
        // Detached first, so that the free notice does not come back to consoleNotify while the
        // console is being taken apart.
        object_detach_byptr(x, x->patcher);
        object_free(x->patcher);
    }
    x->patcher = nullptr;
    // After the patcher, whose box shows this viewer's rows.
    if (x->viewer)
        object_free(x->viewer);
    x->viewer = nullptr;
    if (x->columnwidths)
        object_free(x->columnwidths);
    x->columnwidths = nullptr;
}

// The font panel's choice is fetched from it and applied to the whole console. The face is read
// because the call delivers it, and then dropped.
t_zov_err fontInfoChanged(t_jzovconsole *x)
{
    t_symbol *name = nullptr;
    double size = 0.0;
    long face = 0;
    fontpanel_clientwindow_getfontinfo(&x->ob, &name, &size, &face);
    jzovwindow_setfont(&x->ob, name, size);
    return ZOV_ERR_NONE;
}

t_zov_err getSelectedBoxes(t_jzovconsole *x, t_object *, long *argc, t_atom **argv)
{
    char alloc = 0;
    if (!argc || !argv || atom_alloc(argc, argv, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    // One atom is always delivered, holding a null object if no row is selected or the first row's
    // object or box cannot be found.
    atom_setobj(*argv, nullptr);
    long count = 0;
    t_rowref *rows = nullptr;
    jdataview_getselectedrowsforview(x->viewer->dv, commandView(x), &count, &rows);
    auto *row = count > 0 ? static_cast<t_postrow *>(rows[0]) : nullptr;
    t_object *box = nullptr;
    if (t_object *object = zovviewer_rowobject(x->viewer, row))
        object_obex_lookup(object, sym("#B"), &box);
    atom_setobj(*argv, box);
    // This frees the array of references; the rows named in it stay with the viewer.
    sysmem_freeptr(rows);
    return ZOV_ERR_NONE;
}

void registerConsoleClass()
{
    t_class *c = class_new("jzovwindow", nullptr, asMethod(&consoleFree), sizeof(t_jzovconsole), nullptr, 0);
    class_addmethod(c, asMethod(&consoleNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&viewInvisible), "patcherview_invis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&fontInfoChanged), "fontinfochanged", ATOM_NOTCALLABLE, 0);
    class_addattr(c, attr_offset_new("activeview", sym("object"), ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER, nullptr,
                                     nullptr, offsetof(t_jzovconsole, activeview)));
    // Worked out on request from the current selection, so there is no field behind it and no
    // setter.
    class_addattr(c, attribute_new("selectedboxes", sym("object"), ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER,
                                   asMethod(&getSelectedBoxes), nullptr));
    // Commands and font panel messages have to be on the class before it is registered below.
    addConsoleCommands(c);
    fontpanel_clientwindow_initclass(c);
    class_register(sym("nobox"), c);
    g_consoleClass = c;
}

/* Rows the drain hands over go to the viewer. */
void rowsAdded(t_postrow **rows, long count)
{
    // The viewer owns the rows from here on, which is why the output is installed with keepsRows
    // set: the batch code then neither frees nor reuses them.
    if (t_jzovconsole *x = console())
        zovviewer_takerows(x->viewer, rows, count);
}

/* Objects are freed on any thread; the viewer's lock covers its rows. */
std::atomic<t_zovviewer *> g_purgedViewer{nullptr};

void forgetRowObject(t_object *object)
{
    // May run on any thread, so it does not read g_console, which is for the main thread. The
    // acquire pairs with the release in consolewindow_install, so a viewer seen here is fully
    // made.
    if (t_zovviewer *v = g_purgedViewer.load(std::memory_order_acquire))
        zovviewer_objectgone(v, object);
}

void rowAppended(t_postrow *row, const char *)
{
    // The text has already been joined to the row, so a redraw is enough.
    if (t_jzovconsole *x = console())
        jdataview_redrawrow(x->viewer->dv, row);
}

t_symbol *consoleTitle(long lower)
{
    std::string title = "Zov Console";
    // The characters go through unsigned char because tolower is undefined for negative values.
    // The title becomes "zov console".
    if (lower)
        std::transform(title.begin(), title.end(), title.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return sym(title.c_str());
}

/* A text as one quoted word for attribute text: quotes and backslashes escaped. */
std::string quoted(const char *text)
{
    std::string out = "\"";
    // The text say "Hi" becomes "say \"Hi\"", which the attribute parser reads back as one word.
    for (const char *p = text; *p; ++p) {
        if (*p == '"' || *p == '\\')
            out += '\\';
        out += *p;
    }
    return out + "\"";
}

/* Closing the window frees the console's patcher with its view; the rows stay with the
   viewer, and the next show makes the patcher again. */
void attachPatcher(t_jzovconsole *x)
{
    const t_rect rect{g_rect[0], g_rect[1], g_rect[2], g_rect[3]};
    x->patcher = jzovwindow_makepatcher(&x->ob, &rect, 0);
    // Attaching is what brings the patcher's free notice to consoleNotify; without it x->patcher
    // would dangle after the window closes.
    if (x->patcher)
        object_attach_byptr_register(x, x->patcher, gensym("nobox"));
}

} // namespace

t_jzovconsole *console() { return g_console; }

// Null when no view is active and the window is closed, so callers must allow for that.
t_object *commandView(t_jzovconsole *x) { return x->activeview ? x->activeview : x->view; }

t_object *consoleObject() { return g_console ? &g_console->ob : nullptr; }

t_symbol *jzovwindow_fontname() { return fontName(); }
double jzovwindow_fontsize() { return g_fontSize; }

// Turning it on also opens the window now; turning it off leaves an open window alone.
void jzovwindow_setvisibleatstartup(t_atom_long on)
{
    g_atStartup = on ? 1 : 0;
    if (g_atStartup)
        showConsoleWindow();
}

void consolewindow_install()
{
    ConsoleRowOutput output;
    output.added = &rowsAdded;
    output.appended = &rowAppended;
    // Without this the batch code would free or reuse rows the viewer still shows.
    output.keepsRows = true;
    output.objectGone = &forgetRowObject;
    // Must be set before a show request can do anything, since showConsoleWindow returns at once
    // while it is false.
    g_installed = true;
    // The present seams are read, one is replaced and all are put back, so the others keep their
    // values.
    zov::toolkit::DataViewSeams seams = zov::toolkit::dataViewSeams();
    seams.withViewContext = &zov::toolkit::withViewContext;
    zov::toolkit::setDataViewSeams(seams);
    // The console and its viewer come before the output is switched, so the first batch handed
    // over has somewhere to go.
    jzovwindow_new();
    // Published before the output is installed: from then on a freed object can be reported from
    // another thread, and the viewer has to be found.
    g_purgedViewer.store(g_console ? g_console->viewer : nullptr, std::memory_order_release);
    setConsoleRowOutput(output);
    setConsoleShower(&showConsoleWindow);
}

} // namespace zov::app

using namespace zov::app;

extern "C" {

void jzovwindow_initclass(void)
{
    // The console class is set last among the classes, so a second call finds it and registers
    // nothing twice.
    if (g_consoleClass)
        return;
    zovviewer_initclass();
    registerBoxClass();
    registerConsoleClass();
    definePreferences();
}

t_object *jzovwindow_new(void)
{
    // There is one console per process; later calls answer the same object.
    if (g_console)
        return &g_console->ob;
    jzovwindow_initclass();
    auto *x = static_cast<t_jzovconsole *>(object_alloc(g_consoleClass));
    if (!x)
        return nullptr;
    // Set before the rest is built, because code run while building asks for the console: the box
    // reads its viewer through g_console, and a nested call here must find this object, not make a
    // second.
    g_console = x;
    jzovwindow_getinstance();
    t_dictionary *widths = nullptr;
    // A file that is missing or cannot be read leaves the widths null, and the console goes on
    // without them.
    if (preferences_readdictionary("zovwindow.zovpref", &widths) == ZOV_ERR_NONE)
        x->columnwidths = widths;
    // Made before the patcher, whose box looks for the viewer's data view. The filter flag is
    // shared by address, so the command that toggles it changes what the viewer reads.
    x->viewer = zovviewer_new(&x->showonlyerrors, &x->ob);
    attachPatcher(x);
    return &x->ob;
}

// Builds a patcher holding one box that fills the given rectangle. It does not store the result or
// attach it, so the caller decides who looks after it.
t_object *jzovwindow_makepatcher(t_object *, const t_rect *rect, long lower)
{
    if (!rect)
        return nullptr;
    // The title holds a space and would fall into two words unquoted. The focus box is named here
    // before it exists; the name must equal the box's varname below.
    t_dictionary *d = dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 "
        "@toolbarid %s @defaultfocusbox thezovviewer",
        rect->x, rect->y, rect->width, rect->height, quoted(consoleTitle(lower)->s_name).c_str(), 0.999, 0.999,
        0.999, 1.0, lower ? "zovconsole" : "zovwindow");
    t_object *patcher = zov::view::newToolWindowPatcher(d);
    // The dictionary is freed here whether or not a patcher was made from it.
    if (d)
        object_free(d);
    if (!patcher)
        return nullptr;
    // Placed at 0, 0 with the window's size, so a 575 by 480 rectangle gives a box of 575 by 480;
    // later resizes come through containersizechange.
    newobject_sprintf(patcher,
                      "@zovclass zovviewerbox @patching_rect %.6f %.6f %.6f %.6f @fontname %s @fontsize %.2f "
                      "@varname thezovviewer",
                      0.0, 0.0, rect->width, rect->height, quoted(fontName()->s_name).c_str(), g_fontSize);
    fontpanel_clientwindow_setfontinfo(patcher, fontName(), 0, g_fontSize);
    return patcher;
}

// Makes a patcher of its own, apart from the window's, so the result is a further view on the same
// rows and the window's patcher and view are left as they are.
t_object *jzovwindow_makeview(t_symbol *name, long lower)
{
    t_object *console = jzovwindow_new();
    const t_rect rect{g_rect[0], g_rect[1], g_rect[2], g_rect[3]};
    t_object *patcher = console ? jzovwindow_makepatcher(console, &rect, lower) : nullptr;
    return patcher ? jzovwindow_makeviewforpatcher(patcher, name) : nullptr;
}

t_object *jzovwindow_makeviewforpatcher(t_object *patcher, t_symbol *name)
{
    t_jzovconsole *x = reinterpret_cast<t_jzovconsole *>(jzovwindow_new());
    if (!x || !patcher)
        return nullptr;
    t_atom a[2];
    atom_setobj(a, patcher);
    if (name)
        atom_setsym(a + 1, name);
    // The second atom is set only when there is a name, so the count must be 1 without one.
    auto *view = static_cast<t_object *>(object_new_typed(sym("nobox"), sym("patcherview"), name ? 2 : 1, a));
    if (!view)
        return nullptr;
    // The window's own patcher is notified once per showing; viewInvisible and consoleNotify clear
    // the flag. Patchers made for other views are not notified here.
    if (patcher == x->patcher && !x->imbedded) {
        jpatcher_patchernotify(reinterpret_cast<t_jpatcher *>(patcher), sym("imbed"));
        x->imbedded = 1;
    }
    // Makes the console the view's owner, which is how a view is tied to the object whose commands
    // it uses.
    object_attr_setobj(view, sym("owner"), &x->ob);
    object_attr_setchar(view, sym("listwindow"), 0);
    return view;
}

} // extern "C"

namespace zov::app {

void showConsoleWindow()
{
    // In a program without windows a request to show the console does nothing, not even make the
    // console object.
    if (!g_installed)
        return;
    t_jzovconsole *x = reinterpret_cast<t_jzovconsole *>(jzovwindow_new());
    if (!x)
        return;
    // The patcher may have been freed with the last window; the rows are still with the viewer.
    if (!x->patcher)
        attachPatcher(x);
    if (!x->patcher)
        return;
    if (!jpatcher_get_firstview(x->patcher)) {
        // Widths go back before the view is made, so that it opens with them already in place.
        jdataview_restorecolumnwidths(x->viewer->dv, x->columnwidths);
        jzovwindow_makeviewforpatcher(x->patcher, nullptr);
    }
    object_method(x->patcher, sym("vis"));
    // Looked up again after the message, since that can change which view is first.
    t_object *view = jpatcher_get_firstview(x->patcher);
    // A view already adopted is left alone, so showing an open window again adds no second
    // attachment or watcher.
    if (view && view != x->view) {
        x->view = view;
        object_attach_byptr(x, view);
        stopWatching(x);
        t_object *box = jpatcher_get_firstobject(x->patcher);
        // The watcher needs both the canvas and the box; without either the window still works,
        // but the box no longer follows its size.
        if (juce::Component *canvas = zov::view::canvasOf(view); canvas && box)
            x->watcher = new CanvasWatcher(canvas, box);
    }
    // The counterpart of viewInvisible: a window open at quitting comes back at the next start.
    g_atStartup = 1;
}

} // namespace zov::app

extern "C" {

void jzovwindow_showpostrow(t_postrow *row)
{
    // The row may be null and its object may be gone; in both cases there is nothing to show.
    t_object *object = g_console ? zovviewer_rowobject(g_console->viewer, row) : nullptr;
    if (!object)
        return;
    t_object *objects[1] = {object};
    t_atom message;
    t_object *text = reinterpret_cast<t_object *>(string_new(row->p_text ? row->p_text : ""));
    atom_setobj(&message, text);
    object_show(1, objects, &message);
    // The message atom only borrows the string, so it is freed after object_show returns.
    if (text)
        object_free(text);
}

void jzovwindow_setfont(t_object *, t_symbol *name, double size)
{
    // Name and size are independent: a null or empty name keeps the present font, and a size that
    // is zero, negative or not finite keeps the present size. That lets callers change one alone.
    if (name && name->s_name[0])
        g_fontName = name;
    // A size of 20000 is stored as 10000.
    if (std::isfinite(size) && size > 0)
        g_fontSize = std::min(size, kLargestFontSize);
    if (g_console && g_console->viewer)
        zovviewer_applyfont(g_console->viewer, fontName(), g_fontSize);
}

void jzovwindow_shutdown(void)
{
    t_jzovconsole *x = g_console;
    if (!x)
        return;
    // Closes the books on an open window first, while the viewer can still give its column widths
    // for the file written next.
    if (x->view)
        viewInvisible(x, x->view);
    // Also written if the window was never opened, in which case the widths read at start-up go
    // back unchanged.
    if (x->columnwidths)
        preferences_writedictionary(x->columnwidths, "zovwindow.zovpref");
    // From here rows go to standard output again. This and the next line cut the ways to the
    // viewer before object_free destroys it.
    setConsoleRowOutput(ConsoleRowOutput{});
    g_purgedViewer.store(nullptr, std::memory_order_release);
    setConsoleShower(nullptr);
    g_installed = false;
    // Cleared before the free, so that code run while the patcher and viewer go finds no console
    // and does not use a half-freed one.
    g_console = nullptr;
    fontpanel_clientwindow_forget(&x->ob);
    object_free(x);
}

} // extern "C"
