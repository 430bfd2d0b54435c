/*
 * Shows a wrapper's plug-in editor in two independent forms: one window per wrapper, and any
 * number of generic editor views. Opening either starts from editablePlugin, which gives null
 * without a display or without a plug-in. The wrapper's window and component pointers are set
 * together and cleared together, whether the wrapper closes the window or the window closes itself
 * and reports it. Views are tracked in the wrapper's list so that closeEditors can empty them
 * before the plug-in goes.
 */
#include "audiohost/editormessages.h"

#include <algorithm>
#include <atomic>

#include "audiohost/pluginwindow.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace zov::audiohost {

namespace {

std::atomic<bool> g_available{false};

PluginWindow *windowOf(t_jpluginwrapper *x) { return static_cast<PluginWindow *>(x->editorwindow); }

juce::AudioPluginInstance *editablePlugin(t_jpluginwrapper *x)
{
    return g_available.load() ? x->plugin.load() : nullptr;
}

} // namespace

void setEditorWindowsAvailable(bool available) { g_available.store(available); }

/* The toolkit's editor creation takes no allow-generic flag: a plug-in without an editor of
   its own gets the generic one whatever the flag says. */
t_atom_long openEditor(t_jpluginwrapper *x, long, long left, long top)
{
    juce::AudioPluginInstance *p = editablePlugin(x);
    if (!p)
        return 0;
    // A second open makes no new editor; it only raises the window that is already there.
    if (PluginWindow *w = windowOf(x)) {
        w->bringEditorWindowToFront(int(left), int(top));
        return 0;
    }
    juce::AudioProcessorEditor *editor = p->createEditorIfNeeded();
    if (!editor)
        editor = new juce::GenericAudioProcessorEditor(*p);
    editor->setBroughtToFrontOnMouseClick(false);
    x->editorcomponent = editor;
    auto *w = new PluginWindow(editor, x, p->getName());
    x->editorwindow = w;
    // 0, 0 means no position was asked for, so the window stays where its constructor put it; 0,
    // 50 does move it.
    if (left != 0 || top != 0)
        w->bringEditorWindowToFront(int(left), int(top));
    return 0;
}

t_jpluginwrapper_editorview *getEditor(t_jpluginwrapper *x)
{
    juce::AudioPluginInstance *p = editablePlugin(x);
    if (!p)
        return nullptr;
    auto *editor = new juce::GenericAudioProcessorEditor(*p);
    auto *view = static_cast<t_jpluginwrapper_editorview *>(
        object_new(gensym("nobox"), gensym("jpluginwrapper_editorview"), static_cast<juce::Component *>(editor)));
    // The view takes ownership of the editor only once it is made, so on failure the editor must
    // be deleted here.
    if (!view) {
        delete editor;
        return nullptr;
    }
    view->wrapper = x;
    x->editorviews->push_back(view);
    return view;
}

void closeEditor(t_jpluginwrapper *x)
{
    PluginWindow *w = windowOf(x);
    if (!w)
        return;
    // The window is shut down first, because that detaches the listener from a native editor
    // before anything is deleted.
    w->closeEditorWindow();
    delete w;
    x->editorwindow = nullptr;
    x->editorcomponent = nullptr;
}

void closeMessage(t_jpluginwrapper *x, t_symbol *, long, t_atom *) { closeEditor(x); }

void *getComponent(t_jpluginwrapper *x, void **where)
{
    void *component = x->editorwindow ? x->editorcomponent : nullptr;
    if (where)
        *where = component;
    return component;
}

// The window calls this just before it deletes itself, so the pointers are only dropped; deleting
// the window here would free it twice.
void notifyClose(t_jpluginwrapper *x)
{
    x->editorwindow = nullptr;
    x->editorcomponent = nullptr;
}

void closeEditors(t_jpluginwrapper *x)
{
    closeEditor(x);
    if (!x->editorviews)
        return;
    for (t_jpluginwrapper_editorview *view : *x->editorviews) {
        // The view itself belongs to its owner and may outlive the wrapper. With its wrapper
        // pointer null, a later free does not reach back into this list.
        emptyEditorView(view);
        view->wrapper = nullptr;
    }
    x->editorviews->clear();
}

void forgetEditorView(t_jpluginwrapper *x, t_jpluginwrapper_editorview *view)
{
    auto &views = *x->editorviews;
    views.erase(std::remove(views.begin(), views.end(), view), views.end());
}

} // namespace zov::audiohost

using namespace zov::audiohost;

extern "C" void jpluginwrapper_getwindowrect(t_jpluginwrapper *x, double *rect)
{
    juce::Rectangle<int> bounds;
    if (PluginWindow *w = windowOf(x))
        bounds = w->editorBounds();
    rect[0] = bounds.getX();
    rect[1] = bounds.getY();
    rect[2] = bounds.getWidth();
    rect[3] = bounds.getHeight();
    // Only a rectangle tiny in both directions is replaced: 0 by 0 becomes 500 by 200, while 1 by
    // 300 is kept. The position is left as read.
    if (rect[2] <= 1 && rect[3] <= 1) {
        rect[2] = 500;
        rect[3] = 200;
    }
}
