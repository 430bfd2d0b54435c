/* A tour stop's slide: frames of the holder growing over 30 steps (600 ms at 50 frames a second)
   with a stop canvas of 200 object boxes centred in it, each frame laid out and drawn whole into
   an image, beside drawing the same canvas on its own at its full size. Items are frames; each
   must stay under 16 ms. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

#include "docs/tours/touroverlay.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcherlayers.h"
#include "textboxclass.h"
#include "toolkit/fontservice.h"
#include "view/boxlayer.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/viewstartup.h"
#include "viewlayers.h"

namespace {

constexpr int kBoxes = 200, kColumns = 8, kFrames = 30, kWidth = 1024, kHeight = 700;

using World = zovbench::BoxGridView;

World &world()
{
    static World w({"benchtourbox", kBoxes, kColumns, 110, 26, 100, 22, "step", 900, 660});
    return w;
}

void TourSlideFrame(benchmark::State &state)
{
    World &w = world();
    zov::docs::TourHolderComponent holder(w.view);
    juce::Image frame(juce::Image::ARGB, kWidth, kHeight, true);
    int step = 0;
    for (auto _ : state) {
        // Growing from the right edge, as a stop reached by "next" does.
        const int width = std::max(1, kWidth * (step % kFrames + 1) / kFrames);
        holder.setBounds(kWidth - width, 0, width, kHeight);
        juce::Graphics g(frame);
        holder.paintEntireComponent(g, false);
        ++step;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TourSlideFrame)->Unit(benchmark::kMillisecond);

/* The peer: the stop's canvas alone drawn at its size. */
void CanvasFrame(benchmark::State &state)
{
    World &w = world();
    juce::Component *canvas = zov::view::canvasOf(w.view);
    juce::Image frame(juce::Image::ARGB, canvas->getWidth(), canvas->getHeight(), true);
    for (auto _ : state) {
        juce::Graphics g(frame);
        canvas->paintEntireComponent(g, false);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CanvasFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
