/*
 * Presents a plug-in editor either inside this toolkit window or, when the editor has a separate
 * native window, by steering that one. The choice is made once in the constructor, and later calls
 * branch on it. Activation makes the application name the wrapper as active, and the destructor
 * takes that back. A window closed by the user tells the wrapper and deletes itself; one closed by
 * the wrapper is deleted by the wrapper.
 */
#include "audiohost/pluginwindow.h"

#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"

namespace zov::audiohost {

namespace {

constexpr int minimiseAndClose = juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton;

// Null while nothing is bound to the symbol, so callers must test it.
t_object *application() { return static_cast<t_object *>(gensym("zov")->s_thing); }

const char *const activeNames[] = {"activewindow", "activenonfloatingwindow"};

} // namespace

PluginWindow::PluginWindow(juce::AudioProcessorEditor *editor, t_jpluginwrapper *wrapper, const juce::String &name)
    : juce::DocumentWindow(name, juce::Colours::lightblue, minimiseAndClose, true),
      wrapper_(wrapper), editor_(editor), native_(getSeparateNativeWindow(*editor) != nullptr)
{
    if (native_) {
        setWindowListener(*editor, this);
        bringSeparateNativeWindowToFront(*editor, 0, 0);
        return;
    }
    setUsingNativeTitleBar(true);
    setSize(400, 300);
    // The window now owns the editor and resizes to fit it, replacing the size set above.
    setContentOwned(editor, true);
    setTopLeftPosition(100, 100);
    setVisible(true);
    setBroughtToFrontOnMouseClick(true);
}

PluginWindow::~PluginWindow()
{
    // This reads the wrapper, so the wrapper must still exist whenever its window is deleted.
    forgetActiveWindow();
    if (native_) {
        if (editor_)
            setWindowListener(*editor_, nullptr);
        delete editor_;
    } else {
        clearContentComponent();
    }
}

void PluginWindow::activeWindowStatusChanged()
{
    // The toolkit also calls this when the window loses activation; that is ignored, so the
    // application goes on naming the wrapper.
    if (isActiveWindow())
        windowBecomingActive();
}

void PluginWindow::closeButtonPressed() { windowClosing(); }

void PluginWindow::windowBecomingActive()
{
    if (t_object *app = application())
        for (const char *name : activeNames)
            object_attr_setobj(app, gensym(name), &wrapper_->ob);
}

/* The application must not go on naming a wrapper that may be freed once its window is gone. */
void PluginWindow::forgetActiveWindow()
{
    if (t_object *app = application())
        for (const char *name : activeNames)
            if (object_attr_getobj(app, gensym(name)) == &wrapper_->ob)
                object_attr_setobj(app, gensym(name), nullptr);
}

void PluginWindow::windowClosing()
{
    // The wrapper has to drop its pointers before the window goes. Nothing may touch the window's
    // members after the delete.
    object_method(wrapper_, gensym("notifyclose"));
    delete this;
}

void PluginWindow::bringEditorWindowToFront(int x, int y)
{
    if (native_) {
        if (editor_)
            bringSeparateNativeWindowToFront(*editor_, x, y);
        return;
    }
    toFront(true);
    if (x != 0 || y != 0)
        setTopLeftPosition(x, y);
}

void PluginWindow::closeEditorWindow()
{
    if (native_) {
        if (editor_)
            setWindowListener(*editor_, nullptr);
        delete editor_;
        // The destructor runs after this and deletes the editor as well, so the pointer must be
        // null by then. An editor inside this window is only hidden here and goes with the window.
        editor_ = nullptr;
    } else {
        setVisible(false);
    }
}

juce::Rectangle<int> PluginWindow::editorBounds()
{
    // With the native editor gone the rectangle is empty, which jpluginwrapper_getwindowrect turns
    // into its 500 by 200 default.
    if (native_)
        return editor_ ? getSeparateNativeWindowBounds(*editor_) : juce::Rectangle<int>();
    return getBounds();
}

} // namespace zov::audiohost
