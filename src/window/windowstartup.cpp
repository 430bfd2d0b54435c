#include "window/windowstartup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "files/uistandins.h"
#include "graphics/jfont.h"
#include "window/jwind.h"
#include "window/toplevelwindow.h"
#include "window/windowseams.h"

namespace zov::window {

namespace {

WindowSeams g_seams;

long countWindows() { return juce::TopLevelWindow::getNumTopLevelWindows(); }

t_object *windowAt(long index)
{
    if (index < 0 || index >= juce::TopLevelWindow::getNumTopLevelWindows())
        return nullptr;
    auto *t = dynamic_cast<ZovTopLevelWindow *>(juce::TopLevelWindow::getTopLevelWindow(static_cast<int>(index)));
    return t ? t->windowObject() : nullptr;
}

} // namespace

void setWindowSeams(const WindowSeams &seams) { g_seams = seams; }
const WindowSeams &windowSeams() { return g_seams; }

short saveAlert(t_object *w, const char *prompt)
{
    return g_seams.saveAlert ? g_seams.saveAlert(w, prompt) : 3;
}

bool runKeyEquivalent(t_object *w, const juce::KeyPress &key)
{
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
    installLayer(false);
    jwind_initclass();
    zov::graphics::setTextRenderingSeams({&jwind_setrenderingengine});
}

} // namespace zov::window
