/*
 * Hands the window layer's functions to the other layers and forwards its own requests to the
 * layers above. installLayer gives the file layer the window class and the window list; start
 * repeats that, registers the window classes, then fills the window manager table and the seams of
 * the drawing and patcher layers. The alert and key functions call whatever setWindowSeams stored
 * and fall back to a fixed answer when a pointer is null. In a headless run both entry points
 * return before touching anything.
 */
#include "window/drawercontroller.h"
#include "window/toolbarbutton.h"
#include "window/toolbarcontrols.h"
#include "window/patcherframe.h"
#include "window/patcherholder.h"
#include "window/popoverholder.h"
#include "window/windowstartup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "files/uistandins.h"
#include "graphics/jfont.h"
#include "kernel/atomarray.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherseams.h"
#include "patcher/patcherviews.h"
#include "platform/x11window.h"
#include "view/patcherview.h"
#include "window/jwind.h"
#include "window/toplevelwindow.h"
#include "window/windowseams.h"

namespace zov::window {

namespace {

WindowSeams g_seams;

long countWindows() { return juce::TopLevelWindow::getNumTopLevelWindows(); }

t_object *windowAt(long index)
{
    // Checked while still a long, so that the cast to int below cannot turn an out-of-range index
    // into a valid one.
    if (index < 0 || index >= juce::TopLevelWindow::getNumTopLevelWindows())
        return nullptr;
    // A toolkit window of another class gives null although countWindows counts it, so a null here
    // does not mean the list has ended.
    auto *t = dynamic_cast<ZovTopLevelWindow *>(juce::TopLevelWindow::getTopLevelWindow(static_cast<int>(index)));
    return t ? t->windowObject() : nullptr;
}

/* The window the user works in: the application's active window, or the toolkit's while the
   program runs without an application object. */
t_object *topWindow()
{
    if (auto *app = static_cast<t_object *>(gensym("zov")->s_thing))
        return object_attr_getobj(app, gensym("activewindow"));
    return jwind_getactive();
}

namespace x11 = zov::platform::x11;

std::array<int, 4> frameExtents(unsigned long window)
{
    const x11::Edges e = x11::frameExtents(window);
    return {e.left, e.right, e.top, e.bottom};
}

bool workArea(int area[4])
{
    const std::optional<x11::Area> a = x11::workArea();
    if (!a)
        return false;
    area[0] = a->x, area[1] = a->y, area[2] = a->width, area[3] = a->height;
    return true;
}

/* The window manager's side of titles, buttons, panels, frames and order, through X. */
void installWindowManagerCalls()
{
    // Without X the function leaves before setWindowManagerCalls, so the current table stays as it
    // was.
    if (!x11::available())
        return;
    WindowManagerCalls calls;
    calls.setTitle = &x11::setTitle;
    calls.setDecorations = &x11::setDecorations;
    calls.setUtility = &x11::setUtility;
    calls.setTransientFor = &x11::setTransientFor;
    calls.frameExtents = &frameExtents;
    calls.workArea = &workArea;
    calls.stackingOrder = &x11::stackingOrder;
    calls.restackBelow = &x11::restackBelow;
    calls.wake = &x11::wake;
    calls.setMaximised = &x11::setMaximised;
    calls.isMaximised = &x11::isMaximised;
    calls.activate = &x11::activate;
    calls.shownAt = &x11::shownAt;
    setWindowManagerCalls(calls);
}

} // namespace

void setWindowSeams(const WindowSeams &seams) { g_seams = seams; }
const WindowSeams &windowSeams() { return g_seams; }

short saveAlert(t_object *w, const char *prompt)
{
    return g_seams.saveAlert ? g_seams.saveAlert(w, prompt) : 3;
}

short saveFailedAlert(t_object *w, const char *message, const char *explanation)
{
    return g_seams.saveFailedAlert ? g_seams.saveFailedAlert(w, message, explanation) : 3;
}

bool runKeyEquivalent(t_object *w, const juce::KeyPress &key)
{
    // Without a handler the answer is false: the key press counts as not used.
    return g_seams.keyEquivalent && g_seams.keyEquivalent(w, key);
}

void installLayer(bool headless)
{
    if (headless)
        return;
    zov::files::WindowLayer layer;
    layer.initClass = &registerWindowClass;
    layer.count = &countWindows;
    layer.at = &windowAt;
    zov::files::setWindowLayer(layer);
}

void start(bool headless)
{
    if (headless)
        return;
    // Hands over the same three functions again, so that start does not rely on an earlier
    // installLayer call.
    installLayer(false);
    jwind_initclass();
    jpatcherholder_initclass();
    jpopupholder_initclass();
    registerDrawerController();
    registerCaptionClass();
    registerToolbarControlClasses();
    installFrames();
    installWindowManagerCalls();
    zov::graphics::setTextRenderingSeams({&jwind_setrenderingengine});
    // Starts from the seams already set and changes three of them; a fresh PatcherSeams would drop
    // what was filled in elsewhere.
    zov::patcher::PatcherSeams patcher = zov::patcher::patcherSeams();
    patcher.windowsShow = [] { return true; };
    patcher.topWindow = &topWindow;
    patcher.viewPatcher = &patcherview_get_patcher;
    zov::patcher::setPatcherSeams(patcher);
}

} // namespace zov::window
