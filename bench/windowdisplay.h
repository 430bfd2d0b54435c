/* The window layer on an Xvfb of the benchmark's own, for the benchmarks that open program
   windows: the server, an application object (the toolkit's windows ask for one), the toolkit,
   the layers below the windows, the view and the window layer. The toolkit goes before the
   server. */
#ifndef ZOV_BENCH_WINDOWDISPLAY_H
#define ZOV_BENCH_WINDOWDISPLAY_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "graphics/jgraphics.h"
#include "patcherlayers.h"
#include "view/viewstartup.h"
#include "window/windowstartup.h"
#include "xvfb.h"

/* After JUCE; the key event names Xlib defines as numbers would hide the toolkit's KeyPress. */
#include <X11/Xlib.h>
#undef KeyPress
#undef KeyRelease

namespace zovbench {

struct BenchApplication : juce::JUCEApplication {
    explicit BenchApplication(const char *name) : name(name) {}
    const juce::String getApplicationName() override { return name; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise(const juce::String &) override {}
    void shutdown() override {}
    const char *name;
};

/* Without a window manager some atoms the toolkit asks about do not exist: their errors are
   ignored, as the program ignores them. */
inline int ignoreWindowXError(::Display *, XErrorEvent *) { return 0; }

struct WindowDisplay {
    explicit WindowDisplay(const char *program)
    {
        server = zovtest::startOwnXvfb();
        if (server == 0)
            return;
        XSetErrorHandler(&ignoreWindowXError);
        zov::window::installLayer(false); // before the loader registers "jwind"
        startPatcherLayers();
        application = std::make_unique<BenchApplication>(program);
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        zov::graphics::installSeams();
        zov::view::start();
        zov::window::start(false);
    }
    ~WindowDisplay()
    {
        if (server == 0)
            return;
        gui.reset();
        application.reset();
        zovtest::stopOwnXvfb(server);
    }
    WindowDisplay(const WindowDisplay &) = delete;
    WindowDisplay &operator=(const WindowDisplay &) = delete;
    pid_t server = 0;
    std::unique_ptr<BenchApplication> application;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

} // namespace zovbench

#endif
