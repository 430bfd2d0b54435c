/* The magnifier over a 1,000-box patcher window, on an Xvfb of the benchmark's own (Xvfb
   figures): "MoveStep" is what one pointer move costs the lens (finding the patcher under the
   pointer through the desktop's windows, centring the lens's own view there at twice the size,
   and painting the lens with that view through its disc); "SnapshotInEllipse" is the toolkit's
   way of showing the same: a snapshot of the canvas area at scale 2, filled into an ellipse. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

#include "box/jbox.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "textboxclass.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "window/magnifier.h"
#include "windowdisplay.h"

namespace {

constexpr int kBoxes = 1000, kColumns = 40, kWindowW = 1200, kWindowH = 800, kLens = 200;

zovbench::WindowDisplay &display()
{
    static zovbench::WindowDisplay d("bench_magnifier");
    return d;
}

/* A locked patcher of 1,000 text boxes in 40 columns, shown in its window. */
t_jpatcher *shownPatcher()
{
    static t_class *const boxes = zovbench::makeTextBoxClass("benchmagnifierbox", zov::asMethod(&jnewobj_paint), 1);
    (void)boxes;
    auto *p = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    object_attr_setchar(p, gensym("locked"), 1);
    for (int i = 0; i < kBoxes; ++i) {
        const std::string json = R"({"zovclass": "benchmagnifierbox", "patching_rect": [)" +
                                 std::to_string((i % kColumns) * 130 + 5) + ", " + std::to_string((i / kColumns) * 30 + 5) +
                                 ", 120, 22]}";
        zovbench::newTextBox(p, json.c_str(), ("object " + std::to_string(i)).c_str());
    }
    const double rect[4] = {20, 40, kWindowW, kWindowH};
    object_attr_setdouble_array(p, gensym("defrect"), 4, const_cast<double *>(rect));
    object_method(p, gensym("vis"));
    return p;
}

void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(2); }

/* The screen points a pointer visits over the canvas, a few pixels apart. */
juce::Point<int> visited(juce::Component &canvas, int step)
{
    const juce::Rectangle<int> r = canvas.getScreenBounds();
    return {r.getX() + 150 + (step * 7) % 600, r.getY() + 150 + (step * 3) % 300};
}

void MoveStep(benchmark::State &state)
{
    if (display().server == 0) {
        state.SkipWithError("no Xvfb");
        return;
    }
    t_jpatcher *p = shownPatcher();
    juce::Component *canvas = zov::view::canvasOf(jpatcher_get_firstview(p));
    magnifier_toggle();
    zov::window::PatcherMagnifierComponent *lens = zov::window::magnifierComponent();
    lens->setTopLeftPosition(kWindowW + 100, 100);
    pump();
    juce::Image image(juce::Image::ARGB, kLens, kLens, true);
    int step = 0;
    for (auto _ : state) {
        lens->updateWithScreenPosition(visited(*canvas, step++));
        juce::Graphics g(image);
        lens->paintEntireComponent(g, false);
    }
    if (!lens->getFloatingView())
        state.SkipWithError("the lens magnified nothing");
    magnifier_shutdown();
    object_free(p);
    pump();
}
BENCHMARK(MoveStep)->Unit(benchmark::kMillisecond);

void SnapshotInEllipse(benchmark::State &state)
{
    if (display().server == 0) {
        state.SkipWithError("no Xvfb");
        return;
    }
    t_jpatcher *p = shownPatcher();
    juce::Component *canvas = zov::view::canvasOf(jpatcher_get_firstview(p));
    pump();
    juce::Image image(juce::Image::ARGB, kLens, kLens, true);
    juce::Path disc;
    disc.addEllipse(5, 5, kLens - 10, kLens - 10);
    int step = 0;
    for (auto _ : state) {
        const juce::Point<int> at = canvas->getLocalPoint(nullptr, visited(*canvas, step++));
        const juce::Image shot = canvas->createComponentSnapshot({at.x - kLens / 4, at.y - kLens / 4, kLens / 2, kLens / 2},
                                                                 true, 2.0f);
        juce::Graphics g(image);
        g.setFillType(juce::FillType(shot, juce::AffineTransform()));
        g.fillPath(disc);
    }
    object_free(p);
    pump();
}
BENCHMARK(SnapshotInEllipse)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
