/* The patcher view's layers on an Xvfb of the benchmark's own, for the benchmarks that show
   views: the server, the toolkit, the layers below the view and the view itself, box fades
   off. The toolkit goes before the server. */
#ifndef ZOV_BENCH_VIEWDISPLAY_H
#define ZOV_BENCH_VIEWDISPLAY_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "graphics/jgraphics.h"
#include "patcherlayers.h"
#include "toolkit/fontservice.h"
#include "toolkit/toolkitlife.h"
#include "view/patchercomponent.h"
#include "view/viewstartup.h"
#include "xvfb.h"

/* After JUCE; the key event names Xlib defines as numbers would hide the toolkit's KeyPress
   in the benchmark that includes this. */
#include <X11/Xlib.h>
#undef KeyPress
#undef KeyRelease

namespace zovbench {

/* Without a window manager some atoms the toolkit asks about do not exist; the toolkit
   ignores such errors through a handler it installs only inside an application. */
inline int ignoreXError(::Display *, XErrorEvent *) { return 0; }

struct ViewDisplay {
    ViewDisplay()
    {
        server = zovtest::startOwnXvfb();
        if (server == 0)
            return;
        XSetErrorHandler(&ignoreXError);
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        startPatcherLayers();
        zov::toolkit::installFontService();
        zov::graphics::installSeams();
        zov::view::start();
        zov::toolkit::start();
        zov::view::PatcherComponent::s_boxfadetime = 0;
    }
    ~ViewDisplay()
    {
        if (server == 0)
            return;
        zov::toolkit::stop();
        gui.reset();
        zovtest::stopOwnXvfb(server);
    }
    pid_t server = 0;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

} // namespace zovbench

#endif
