/* Headless stand-ins of the window and editor layers.

   "jwind" is the window layer's class once it is installed (setWindowLayer); before, or headless,
   it is in "nobox" with a class method "iterate" that visits no window. New patchers are named
   "Untitled%d"; jed_openfile and jed_binbuf post the file (or untitled text) they would show;
   sysabout_post's start-up lines go nowhere: no start-up window shows them. */
#include "files/uistandins.h"

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "files/pathnames.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

using Visit = long (*)(t_object *window, void *data);

/* No top-level window exists without a window layer: nothing is visited. */
long iterateWindows(void *, Visit, void *) { return 0; }

std::mutex g_untitledLock; // guards g_untitledNext
long g_untitledNext = 1;   // the number the next untitled name takes

std::mutex g_layerLock; // guards g_layer
zov::files::WindowLayer g_layer;

zov::files::WindowLayer windowLayer()
{
    std::lock_guard<std::mutex> hold(g_layerLock);
    return g_layer;
}

std::atomic<zov::files::ProgressOutput> g_progress{nullptr};

/* The untitled text windows jed_new stands in for: each keeps the text it is given. They stay
   open (reachable here) as windows would until the user closes them. */
struct t_jedtext {
    t_object ob;
    std::string *text;
    t_symbol *title; /* the window title a command gives it ("newtext") */
};

std::mutex g_editorsLock; // guards the editors and g_jedTextClass
/* Never destroyed: the windows stay reachable to the end, as open windows would. */
std::vector<t_jedtext *> &editors()
{
    static auto *const open = new std::vector<t_jedtext *>;
    return *open;
}
t_class *g_jedTextClass = nullptr;

void jedTextInsert(t_jedtext *x, const char *text, t_symbol *)
{
    std::lock_guard<std::mutex> hold(g_editorsLock);
    if (text)
        x->text->append(text);
}

} // namespace

namespace zov::files {

bool untitledInUse(long n)
{
    std::lock_guard<std::mutex> hold(g_untitledLock);
    return n < g_untitledNext;
}

void setWindowLayer(const WindowLayer &layer)
{
    std::lock_guard<std::mutex> hold(g_layerLock);
    g_layer = layer;
}

void setStartupProgressOutput(ProgressOutput output) { g_progress = output; }

std::string lastEditorText()
{
    std::lock_guard<std::mutex> hold(g_editorsLock);
    return editors().empty() ? std::string() : *editors().back()->text;
}

t_object *lastEditor()
{
    std::lock_guard<std::mutex> hold(g_editorsLock);
    return editors().empty() ? nullptr : &editors().back()->ob;
}

} // namespace zov::files

extern "C" {

void sysabout_post(const char *fmt, ...)
{
    const zov::files::ProgressOutput output = g_progress.load();
    if (!fmt || !output)
        return;
    char line[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    output(line);
}


void jwind_initclass(void)
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (zov::files::WindowLayer layer = windowLayer(); layer.initClass) {
            layer.initClass();
            return;
        }
        t_class *c = class_new("jwind", nullptr, nullptr, sizeof(t_object), nullptr, 0, 0);
        if (!c)
            return;
        class_addmethod(c, zov::asMethod(&iterateWindows), "iterate", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
    });
}

long jwind_getcount(void)
{
    zov::files::WindowLayer layer = windowLayer();
    return layer.count ? layer.count() : 0;
}

t_object *jwind_getat(long index)
{
    zov::files::WindowLayer layer = windowLayer();
    return layer.at ? layer.at(index) : nullptr;
}

const char *jwind_getuntitledprefix(void) { return "Untitled"; }

void jwind_setuntitlednum_inuse(long n)
{
    std::lock_guard<std::mutex> hold(g_untitledLock);
    if (g_untitledNext <= n && n < LONG_MAX)
        g_untitledNext = n + 1;
}

t_symbol *jwind_nextuntitled(void)
{
    long n = 1;
    {
        std::lock_guard<std::mutex> hold(g_untitledLock);
        n = g_untitledNext;
        if (g_untitledNext < LONG_MAX)
            ++g_untitledNext;
    }
    char name[64];
    std::snprintf(name, sizeof name, "%s%ld", jwind_getuntitledprefix(), n);
    return gensym(name);
}

void jed_openfile(const char *name, short path)
{
    char full[2048] = "";
    if (!name || path_topathname(path, name, full) != 0)
        std::snprintf(full, sizeof full, "%s", name ? name : "");
    post("%s: opened as text (no text editor window)", full);
}

t_object *jed_new(void)
{
    std::lock_guard<std::mutex> hold(g_editorsLock);
    if (!g_jedTextClass) {
        g_jedTextClass = class_new("jed_untitledtext", nullptr, nullptr, sizeof(t_jedtext), nullptr, 0, 0);
        if (!g_jedTextClass)
            return nullptr;
        class_addmethod(g_jedTextClass, zov::asMethod(&jedTextInsert), "inserttext", ATOM_NOTCALLABLE, 0);
        class_addattr(g_jedTextClass,
                      attr_offset_new("title", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_jedtext, title)));
        class_register(gensym("nobox"), g_jedTextClass);
    }
    auto *x = static_cast<t_jedtext *>(object_alloc(g_jedTextClass));
    if (!x)
        return nullptr;
    x->text = new std::string;
    x->title = gensym("");
    editors().push_back(x);
    post("%s: opened as text (no text editor window)", jwind_nextuntitled()->s_name);
    return &x->ob;
}

void jed_open(void) {}

void jed_binbuf(void *)
{
    post("%s: opened as text (no text editor window)", jwind_nextuntitled()->s_name);
}

} // extern "C"
