/* The window and editor layers as loading reaches them.

   "jwind" is the window layer's class once it is installed (setWindowLayer); before, or headless,
   it is in "nobox" with a class method "iterate" that visits no window. New patchers are named
   "Untitled%d"; the text editor's calls go to its layer (setTextEditorLayer); sysabout_post's
   start-up lines go nowhere: no start-up window shows them. */
#include "files/uistandins.h"

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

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

zov::files::TextEditorLayer g_editorLayer; // set before start-up, read on the main thread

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

void setTextEditorLayer(const TextEditorLayer &layer) { g_editorLayer = layer; }

t_object *newTextEditor(t_object *owner, long flags)
{
    if (g_editorLayer.newEditor)
        return g_editorLayer.newEditor(owner, flags);
    post("%s: no text editor in this program", jwind_nextuntitled()->s_name);
    return nullptr;
}

long openFileAsText(const char *name, short path)
{
    if (g_editorLayer.openFile)
        return g_editorLayer.openFile(name, path);
    char full[2048] = "";
    if (!name || path_topathname(path, name, full) != 0)
        std::snprintf(full, sizeof full, "%s", name ? name : "");
    post("%s: no text editor in this program", full);
    return -1;
}

void openMessageBufferAsText(void *binbuf)
{
    if (g_editorLayer.openMessageBuffer)
        g_editorLayer.openMessageBuffer(binbuf);
    else
        post("%s: no text editor in this program", jwind_nextuntitled()->s_name);
}

void openTextFileDialog()
{
    if (g_editorLayer.openDialog)
        g_editorLayer.openDialog();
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

} // extern "C"
