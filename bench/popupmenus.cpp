/* A 300-item popup menu, on an Xvfb of the program's own, from the call that shows it to its
   first frame (the look and feel's first painting of the menu's background, which closes it;
   "unpainted" counts runs whose menu closed before it painted):
   jpopupmenu_popup (a modal loop) beside the toolkit's PopupMenu::showMenuAsync with the same
   items, run until the frame. Each run builds its menu anew, as callers do. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

#include "graphics/jpopupmenu.h"
#include "xvfb.h"

/* After JUCE; the key event names Xlib defines as numbers would hide the toolkit's KeyPress. */
#include <X11/Xlib.h>
#undef KeyPress
#undef KeyRelease

namespace {

/* Without a window manager some atoms the toolkit asks about do not exist: their errors are
   ignored, as the program ignores them. */
int ignoreXError(::Display *, XErrorEvent *) { return 0; }

constexpr int kItems = 300;

/* The program's look, noting the first frame of each menu and closing the menu there. */
struct FrameNoting : zov::toolkit::ZovLookAndFeel {
    void drawPopupMenuBackground(juce::Graphics &g, int width, int height) override
    {
        ZovLookAndFeel::drawPopupMenuBackground(g, width, height);
        if (!painted) {
            painted = true;
            juce::PopupMenu::dismissAllActiveMenus();
        }
    }
    bool painted = false;
};

struct MenuDisplay {
    MenuDisplay()
    {
        server = zovtest::startOwnXvfb();
        if (server == 0)
            return;
        XSetErrorHandler(&ignoreXError);
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        look = std::make_unique<FrameNoting>();
        juce::LookAndFeel::setDefaultLookAndFeel(look.get());
    }
    ~MenuDisplay()
    {
        if (server == 0)
            return;
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        look.reset();
        gui.reset();
        zovtest::stopOwnXvfb(server);
    }
    pid_t server = 0;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<FrameNoting> look;
};

MenuDisplay *ready(benchmark::State &state)
{
    static MenuDisplay display;
    if (display.server == 0) {
        state.SkipWithError("Xvfb did not start");
        return nullptr;
    }
    return &display;
}

std::string itemText(int i) { return "Item number " + std::to_string(i); }

void settle()
{
    while (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
}

/* Runs show (which builds a menu and returns at its first frame) once an iteration, the
   menus closed between them outside the timing. */
template <typename Show> void measure(benchmark::State &state, Show show)
{
    MenuDisplay *d = ready(state);
    if (!d)
        return;
    double unpainted = 0;
    for (auto _ : state) {
        d->look->painted = false;
        show();
        unpainted += d->look->painted ? 0 : 1;
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
    state.counters["unpainted"] = unpainted;
}

void ours(benchmark::State &state)
{
    measure(state, [] {
        t_jpopupmenu *m = jpopupmenu_create();
        for (int i = 1; i <= kItems; ++i)
            jpopupmenu_additem(m, i, itemText(i).c_str(), nullptr, 0, 0, nullptr);
        jpopupmenu_popup(m, t_pt{100, 20}, 0);
        jpopupmenu_destroy(m);
    });
}

void toolkit(benchmark::State &state)
{
    measure(state, [] {
        juce::PopupMenu m;
        for (int i = 1; i <= kItems; ++i)
            m.addItem(i, juce::String::fromUTF8(itemText(i).c_str()));
        m.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea({100, 20, 1, 1}));
        // Until the menu the first frame closed has gone, as the modal call returns then.
        while (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    });
}

} // namespace

BENCHMARK(ours)->Name("menu300/jpopupmenu")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(toolkit)->Name("menu300/juce")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
