/* The calendar popup on an Xvfb of the program's own (so the figures are Xvfb's, software
   drawn), with 300 events this month: the calendar button's call to the popup's first paint
   (`calendarwindow_show` on a patcher window's view, then the popup's canvas drawn whole into
   an image; the aim: under 100 ms), beside a juce::CallOutBox holding a component that paints
   the same header of two labels and a month of 42 cells, the days with events marked, drawn the
   same way. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <ctime>
#include <memory>
#include <set>
#include <string>

#include "browserui/boxes/browserboxes.h"
#include "browserui/calendar/calendar.h"
#include "browserui/calendar/calendarwindow.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "toolkit/boxes/calendargrid.h"
#include "toolkit/boxes/calendarstream.h"
#include "toolkit/boxes/clickscreen.h"
#include "toolkit/boxes/svgcolor.h"
#include "view/patchercomponent.h"
#include "windowdisplay.h"

namespace {

constexpr int kEvents = 300;

/* 300 events over the days of this month up to today. */
std::string monthText()
{
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    std::string t = "{";
    for (int day = 1; day <= today.tm_mday; ++day) {
        char key[48];
        std::snprintf(key, sizeof key, "%d-%02d-%02d", today.tm_year + 1900, today.tm_mon + 1, day);
        t += std::string(day > 1 ? ", " : "") + "\"" + key + "\" : [ ";
        for (int i = day - 1, first = 1; i < kEvents; i += today.tm_mday, first = 0)
            t += std::string(first ? "" : ", ") + "{ \"timestring\" : \"" + std::to_string(now - 60) +
                 "\", \"pathname\" : \"/home/someone/Documents/piece" + std::to_string(i) +
                 ".zovpat\", \"name\" : \"piece" + std::to_string(i) +
                 ".zovpat\", \"kind\" : \"document\", \"type\" : \"JSON\" }";
        t += " ]";
    }
    return t + "}";
}

struct World {
    World()
    {
        if (display.server == 0)
            return;
        calendargrid_initclass();
        calendarstream_initclass();
        clickscreen_initclass();
        svgcolor_initclass();
        zov::browserui::browserboxes_initclasses();
        calendar_init();
        zov::browserui::makeSharedCalendar();
        const std::string text = monthText();
        restored = zov::browserui::restoreCalendar(zov::browserui::sharedCalendar(), text.data(), text.size());
        patcher = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        object_method(patcher, gensym("vis"));
        settle();
        view = jpatcher_get_firstview(patcher);
    }
    static void settle()
    {
        for (int i = 0; i < 20; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    zovbench::WindowDisplay display{"bench_calendarpopup"};
    t_object *patcher = nullptr;
    t_object *view = nullptr;
    long restored = 0;
};

World &world()
{
    static World w;
    return w;
}

juce::Image drawn(juce::Component &c) { return c.createComponentSnapshot(c.getLocalBounds()); }

/* The popup's canvas laid out and drawn at the popup's full size: the popover opens from a
   strip one pixel wide that its animation grows, so the canvas does not yet have the size it
   will show. */
juce::Image drawnWhole(juce::Component &canvas)
{
    canvas.setSize(240, 270);
    return drawn(canvas);
}

std::set<juce::Component *> desktopComponents()
{
    std::set<juce::Component *> shown;
    auto &desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        shown.insert(desktop.getComponent(i));
    return shown;
}

zov::view::PatcherComponent *canvasIn(juce::Component &c)
{
    if (auto *canvas = dynamic_cast<zov::view::PatcherComponent *>(&c))
        return canvas;
    for (juce::Component *child : c.getChildren())
        if (auto *canvas = canvasIn(*child))
            return canvas;
    return nullptr;
}

/* The canvas of the one window that calendarwindow_show put on the desktop. */
zov::view::PatcherComponent *newPopupCanvas(const std::set<juce::Component *> &before)
{
    auto &desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (juce::Component *c = desktop.getComponent(i); !before.count(c))
            return canvasIn(*c);
    return nullptr;
}

void CalendarButtonToPopupFirstPaint(benchmark::State &state)
{
    World &w = world();
    if (!w.view || w.restored != kEvents) {
        state.SkipWithError("no display, window or calendar");
        return;
    }
    for (auto _ : state) {
        const std::set<juce::Component *> before = desktopComponents();
        if (calendarwindow_show(w.view) != 1) {
            state.SkipWithError("the popup did not open");
            return;
        }
        zov::view::PatcherComponent *canvas = newPopupCanvas(before);
        if (!canvas) {
            state.SkipWithError("no popup canvas");
            return;
        }
        benchmark::DoNotOptimize(drawnWhole(*canvas));
        state.PauseTiming();
        calendarwindow_show(w.view);
        World::settle();
        state.ResumeTiming();
    }
}
BENCHMARK(CalendarButtonToPopupFirstPaint)->Unit(benchmark::kMillisecond);

/* A month of 42 cells under two labels, the days with events marked. */
struct JuceMonth : juce::Component {
    JuceMonth() { setSize(240, 270); }
    void paint(juce::Graphics &g) override
    {
        g.fillAll(juce::Colour(0xff2d2d2d));
        g.setFont(font);
        g.setColour(juce::Colours::white);
        g.drawText("Grid View", 22, 6, 98, 24, juce::Justification::centredLeft);
        g.drawText("Stream View", 142, 6, 98, 24, juce::Justification::centredLeft);
        const int cw = 240 / 7, rh = 240 / 7;
        for (int cell = 0; cell < 42; ++cell) {
            const juce::Rectangle<int> r(cell % 7 * cw, 30 + (1 + cell / 7) * rh, cw, rh);
            if (cell % 3 == 0) {
                g.setColour(juce::Colour(0xff4a7fb0));
                g.fillEllipse(r.reduced(4).toFloat());
            }
            g.setColour(juce::Colours::white);
            g.drawText(juce::String(cell % 31 + 1), r, juce::Justification::centred);
        }
    }
    juce::Font font{11.0f};
};

void JuceMonthInCallOutBox(benchmark::State &state)
{
    if (world().display.server == 0) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        auto month = std::make_unique<JuceMonth>();
        auto box = std::make_unique<juce::CallOutBox>(*month, juce::Rectangle<int>(600, 60, 24, 24), nullptr);
        benchmark::DoNotOptimize(drawn(*box));
        state.PauseTiming();
        box.reset();
        month.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(JuceMonthInCallOutBox)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
