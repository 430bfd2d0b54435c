/* The colour boxes, on an Xvfb of the program's own (so the figures are Xvfb's, software
   drawn): (a) a colour well's click to its popup's first paint ("showpopup", as the well's
   release sends it, then the popup window drawn whole into an image), beside a
   juce::ColourSelector put in a juce::CallOutBox and drawn the same way; (b) one step of a
   drag in the saturation and brightness field (the selector's "setSV", as the field's drag
   calls it, and the selector drawn again), beside juce::ColourSelector given the same colour
   and drawn again; (c) the calendar grid's paint (its box component drawn into an image, its
   kept picture dropped first), beside juce::Graphics filling the same 42 cells with their day numbers. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <string>

#include "box/boxaccessors.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "toolkit/boxes/calendargrid.h"
#include "toolkit/boxes/clickscreen.h"
#include "toolkit/boxes/colorpalette.h"
#include "toolkit/colour/colourselector.h"
#include "toolkit/colourboxes/colourpanel.h"
#include "toolkit/colourboxes/colourpopupparts.h"
#include "toolkit/colourboxes/colourwell.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "windowdisplay.h"

namespace {

struct World {
    World()
    {
        if (display.server == 0)
            return;
        colorpanel_initclass();
        colorwell_initclass();
        calendargrid_initclass();
        patcher = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        object_attr_setchar(patcher, gensym("locked"), 1);
        well = newobject_sprintf(patcher, "@zovclass colorwell @patching_rect 40 40 24 24 @color 0.2 0.6 0.4 1");
        grid = newobject_sprintf(patcher, "@zovclass calendargrid @patching_rect 100 40 280 280");
        object_method(patcher, gensym("vis"));
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 20; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    zovbench::WindowDisplay display{"bench_colourboxes"};
    t_object *patcher = nullptr;
    t_object *well = nullptr;
    t_object *grid = nullptr;
};

World &world()
{
    static World w;
    return w;
}

juce::Image drawn(juce::Component &c) { return c.createComponentSnapshot(c.getLocalBounds()); }

void WellClickToPopupFirstPaint(benchmark::State &state)
{
    World &w = world();
    if (!w.well) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        object_method(w.well, gensym("showpopup"));
        t_object *popup = zov::toolkitboxes::openColourPopup();
        t_object *view = popup ? zov::toolkitboxes::popupPart(popup, zov::toolkitboxes::PopupPart::view) : nullptr;
        juce::Component *canvas = view ? zov::view::canvasOf(view) : nullptr;
        if (!canvas) {
            state.SkipWithError("no popup");
            return;
        }
        benchmark::DoNotOptimize(drawn(*canvas->getTopLevelComponent()));
        state.PauseTiming();
        object_free(popup);
        state.ResumeTiming();
    }
}
BENCHMARK(WellClickToPopupFirstPaint)->Unit(benchmark::kMillisecond);

void JuceColourSelectorInCallOutBox(benchmark::State &state)
{
    if (world().display.server == 0) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        auto selector = std::make_unique<juce::ColourSelector>();
        selector->setSize(210, 187);
        auto box = std::make_unique<juce::CallOutBox>(*selector, juce::Rectangle<int>(300, 300, 24, 24), nullptr);
        benchmark::DoNotOptimize(drawn(*box));
        state.PauseTiming();
        box.reset();
        selector.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(JuceColourSelectorInCallOutBox)->Unit(benchmark::kMillisecond);

/* A drag across the field: the saturation and brightness of step i of 100. */
float fieldStep(long i) { return static_cast<float>(i % 100) / 100.0f; }

void ColourSelectorFieldDragStep(benchmark::State &state)
{
    if (world().display.server == 0) {
        state.SkipWithError("no display");
        return;
    }
    zov::toolkit::JColourSelector selector;
    selector.setSize(300, 400);
    selector.setHue(0.3f);
    long i = 0;
    for (auto _ : state) {
        selector.setSV(fieldStep(i), 1.0f - fieldStep(i));
        ++i;
        benchmark::DoNotOptimize(drawn(selector));
    }
}
BENCHMARK(ColourSelectorFieldDragStep)->Unit(benchmark::kMillisecond);

void JuceColourSelectorFieldDragStep(benchmark::State &state)
{
    if (world().display.server == 0) {
        state.SkipWithError("no display");
        return;
    }
    juce::ColourSelector selector;
    selector.setSize(300, 400);
    long i = 0;
    for (auto _ : state) {
        selector.setCurrentColour(juce::Colour::fromHSV(0.3f, fieldStep(i), 1.0f - fieldStep(i), 1.0f),
                                  juce::dontSendNotification);
        ++i;
        benchmark::DoNotOptimize(drawn(selector));
    }
}
BENCHMARK(JuceColourSelectorFieldDragStep)->Unit(benchmark::kMillisecond);

void CalendarGridPaint(benchmark::State &state)
{
    World &w = world();
    t_object *view = w.grid ? jpatcher_get_firstview(w.patcher) : nullptr;
    zov::view::PatcherComponent *canvas = view ? zov::view::canvasOf(view) : nullptr;
    if (!canvas) {
        state.SkipWithError("no display");
        return;
    }
    /* The box's component keeps its last picture: each step drops it, so the grid paints. */
    juce::Component *box = canvas->boxComponentFromBox(w.grid);
    if (!box) {
        state.SkipWithError("no box component");
        return;
    }
    for (auto _ : state) {
        box->repaint();
        benchmark::DoNotOptimize(drawn(*box));
    }
}
BENCHMARK(CalendarGridPaint)->Unit(benchmark::kMillisecond);

void JuceGraphicsFortyTwoCells(benchmark::State &state)
{
    const juce::Font font(12.0f);
    for (auto _ : state) {
        juce::Image image(juce::Image::ARGB, 280, 280, true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::white);
        g.setFont(font);
        for (int cell = 0; cell < 42; ++cell) {
            const juce::Rectangle<int> r(cell % 7 * 40, 40 + cell / 7 * 40, 40, 40);
            g.setColour(cell % 7 == 0 ? juce::Colours::lightgrey : juce::Colours::white);
            g.fillRect(r.reduced(1));
            g.setColour(juce::Colours::black);
            g.drawText(juce::String(cell % 31 + 1), r, juce::Justification::centred);
        }
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(JuceGraphicsFortyTwoCells)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
