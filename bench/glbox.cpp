/* The OpenGL box view following a window dragged, on an Xvfb of the program's own with Mesa's
   software renderer (llvmpipe): a view's window holding one box whose owner draws with an
   OpenGL context of its own (tests/glcontextowner.h), moved 50 times by 4 and 2 pixels as a
   window manager moves a window dragged by its title bar (the window moved by another client of
   the server, the program told by the server). "move_to_placed" is the mean time per step from
   the move asked of the server to the program having followed it ("worst_ms" the slowest
   step): the owner told
   "boxscreenrectchanged", the host's screen place where the window now puts it, and the GL
   child window the context made lying there on the screen. Steps are made one after the other:
   a mouse reports a drag every few milliseconds, and each step is measured alone. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "glcontextowner.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "toolkit/boxes/glbox.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "viewdisplay.h"

namespace juce {
/* The message loop's one step (juce_events): the benchmark turns the loop itself so that it
   sees the move handled as soon as it is. */
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace {

constexpr int kGLSteps = 50;

long g_glMovesTold = 0;

void glBenchOwnerMoved(zovtest::GLContextOwner *, t_object *) { ++g_glMovesTold; }

class GLBenchRed : public juce::OpenGLRenderer {
public:
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override { juce::OpenGLHelpers::clear(juce::Colours::red); }
    void openGLContextClosing() override {}
};

t_class *g_glBenchOwner = nullptr;

void *glBenchOwnerNew(t_symbol *, long argc, t_atom *argv)
{
    return zovtest::glContextOwnerMake(g_glBenchOwner, new GLBenchRed, argc, argv);
}

/* The GL child window inside the window's own and its place on the root: 0 until the context
   made it. */
::Window glChildOf(::Display *display, ::Window parent)
{
    ::Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) && count > 0)
        found = children[count - 1];
    if (children)
        XFree(children);
    return found;
}

juce::Point<int> glRootPlace(::Display *display, ::Window w)
{
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y};
}

template <typename Holds>
bool glTurnLoopUntil(Holds holds)
{
    const double until = juce::Time::getMillisecondCounterHiRes() + 10000; // hang guard
    while (!holds()) {
        if (juce::Time::getMillisecondCounterHiRes() > until)
            return false;
        juce::dispatchNextMessageOnSystemQueue(true);
    }
    return true;
}

void BM_GLBoxFollowsAWindowDrag(benchmark::State &state)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    static zovbench::ViewDisplay *const display = new zovbench::ViewDisplay;
    if (display->server == 0) {
        state.SkipWithError("no Xvfb");
        return;
    }
    if (!g_glBenchOwner) {
        jglbox_initclass();
        t_class *c = zovtest::glContextOwnerClass("benchglowner", zov::asMethod(&glBenchOwnerNew));
        class_addmethod(c, zov::asMethod(&glBenchOwnerMoved), "boxscreenrectchanged", ATOM_NOTCALLABLE, 0);
        class_register(gensym("box"), c);
        g_glBenchOwner = c;
    }
    t_jpatcher *patcher = zovbench::patcherOfBoxes(R"({"box": {"zovclass": "benchglowner", "patching_rect": [20, 30, 320, 240]}})");
    t_atom a[2];
    atom_setobj(a, patcher);
    atom_setsym(a + 1, gensym(""));
    auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
    patcherview_set_locked(view, 1);
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(view);
    canvas->setBounds(100, 100, 500, 400);
    canvas->addToDesktop(0);
    canvas->setVisible(true);
    patcherview_set_visible(view, 1);

    ::Display *x = XOpenDisplay(nullptr);
    const auto window = static_cast<::Window>(reinterpret_cast<uintptr_t>(canvas->getPeer()->getNativeHandle()));
    ::Window gl = 0;
    juce::Component *host = nullptr;
    if (!glTurnLoopUntil([&] { return (gl = glChildOf(x, window)) != 0; })) {
        state.SkipWithError("the context made no child window");
        return;
    }
    object_method(reinterpret_cast<zovtest::GLContextOwner *>(jpatcher_get_firstobject(patcher))->gl,
                  gensym("nativewindow"), &host);
    // The window's first paint places it again where the toolkit put it: a move before that
    // would be undone.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    double total = 0, worst = 0;
    int steps = 0;
    for (auto _ : state) {
        for (int i = 1; i <= kGLSteps; ++i) {
            const juce::Point<int> to(100 + 4 * i, 100 + 2 * i);
            const long told = g_glMovesTold;
            const double began = juce::Time::getMillisecondCounterHiRes();
            XMoveWindow(x, window, to.x, to.y);
            XFlush(x);
            const bool followed = glTurnLoopUntil([&] {
                return g_glMovesTold > told && canvas->getScreenPosition() == to &&
                       glRootPlace(x, gl) == host->getScreenPosition();
            });
            const double took = juce::Time::getMillisecondCounterHiRes() - began;
            if (!followed) {
                state.SkipWithError("the view did not follow a move");
                break;
            }
            total += took;
            worst = std::max(worst, took);
            ++steps;
        }
    }
    state.counters["move_to_placed_ms"] = steps ? total / steps : 0;
    state.counters["worst_ms"] = worst;
    state.counters["steps"] = steps;
    XCloseDisplay(x);
    object_free(view);
    object_free(patcher);
}
BENCHMARK(BM_GLBoxFollowsAWindowDrag)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
