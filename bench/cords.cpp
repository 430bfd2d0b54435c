/* 1,000 cords painted: "CordLayer" paints a view's cord layer (each cord component hands its
   cord a drawing context and the cord paints itself in the default outlined look) into a
   1,240 x 800 image, beside JUCE stroking the same 1,000 paths into an image of that size:
   "JuceOutlined" draws the same look (the 2-unit stroke's outline filled, then that outline
   stroked at 0.5), "JuceStroked" one plain 2-unit stroke per path. The argument is 1 for
   curved cords, 0 for straight ones. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "box/jbox.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcherlayers.h"
#include "portboxclass.h"
#include "toolkit/fontservice.h"
#include "view/cordpaths.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/patchlinecomponent.h"
#include "view/viewstartup.h"
#include "viewlayers.h"

namespace {

constexpr int kColumns = 40, kCords = 1000, kBoxes = kCords + kColumns;
constexpr int kCellW = 31, kCellH = 30, kBoxW = 20, kBoxH = 12;
constexpr int kImageW = 1240, kImageH = 800;

struct World {
    World()
    {
        gui = zovbench::startViewLayers();
        zov::view::PatcherComponent::s_boxfadetime = 0;
        class_register(gensym("box"), zovbench::makePortBoxClass("benchcordbox"));

        // Each box feeds the box below it and one column to the right: slanted cords that
        // cross the cell boundaries, as cords in a patcher do.
        patcher = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        std::vector<t_jbox *> boxes;
        for (int i = 0; i < kBoxes; ++i)
            boxes.push_back(zovbench::newPortBox(patcher, (i % kColumns) * kCellW + 5, (i / kColumns) * kCellH + 5,
                                                 kBoxW, kBoxH));
        for (int i = 0; i < kCords; ++i) {
            const int below = i + kColumns + ((i % kColumns) + 1 < kColumns ? 1 : -1);
            cords.push_back(reinterpret_cast<t_jpatchline *>(
                zovbench::connectPortBoxes(patcher, boxes[size_t(i)], boxes[size_t(below)])));
        }
        t_atom a[2];
        atom_setobj(a, patcher);
        atom_setsym(a + 1, gensym(""));
        view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
        zov::view::canvasOf(view)->setSize(kImageW, kImageH);
        zov::view::canvasOf(view)->doUpdateBounds();  // the queued update, now
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    t_jpatcher *patcher = nullptr;
    t_object *view = nullptr;
    std::vector<t_jpatchline *> cords;
};

World &world()
{
    static World w;
    return w;
}

/* Paints the cord layer with the canvas's origin at the image's corner (the layer's own
   origin lies far off, where the canvas can grow to the left and upwards). */
void paintCordLayer(zov::view::PatcherComponent *canvas, juce::Image &image)
{
    int x = 0, y = 0;
    canvas->canvasToComponentPosition(canvas->cordLayer, 0, 0, x, y);
    juce::Graphics g(image);
    g.setOrigin(-x, -y);
    canvas->cordLayer->paintEntireComponent(g, true);
}

/* The cords' own paths as JUCE paths, as the cords build them under the current curved
   setting (a paint refreshes each cached path first). */
std::vector<juce::Path> cordPaths(World &w)
{
    juce::Image scratch(juce::Image::ARGB, kImageW, kImageH, true);
    paintCordLayer(zov::view::canvasOf(w.view), scratch);
    std::vector<juce::Path> out;
    for (t_jpatchline *c : w.cords)
        zov::view::withCordPath(c, true, [&](t_jpath *p) {
            if (juce::Path *jp = p ? jgraphics_juce_path_from_path(p) : nullptr)
                out.push_back(*jp);
        });
    return out;
}

bool paintedSomething(const juce::Image &image)
{
    for (int y = 0; y < kImageH; ++y)
        for (int x = 0; x < kImageW; x += 3)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return true;
    return false;
}

void CordLayer(benchmark::State &state)
{
    World &w = world();
    jpatchline_setcurved(state.range(0));
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(w.view);
    juce::Image image(juce::Image::ARGB, kImageW, kImageH, true);
    for (auto _ : state)
        paintCordLayer(canvas, image);
    if (!paintedSomething(image) || cordPaths(w).size() != w.cords.size())
        state.SkipWithError("nothing painted, or a cord without a path");
    state.counters["cords"] = double(canvas->getLineComponents().size());
    jpatchline_setcurved(0);
}
BENCHMARK(CordLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void jucePeer(benchmark::State &state, bool outlined)
{
    World &w = world();
    jpatchline_setcurved(state.range(0));
    const std::vector<juce::Path> paths = cordPaths(w);
    juce::Image image(juce::Image::ARGB, kImageW, kImageH, true);
    const juce::PathStrokeType wide(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded);
    const juce::PathStrokeType thin(0.5f);
    const juce::Colour colour(0xff333333), contrast = colour.contrasting(0.3f);
    for (auto _ : state) {
        juce::Graphics g(image);
        for (const juce::Path &p : paths) {
            g.setColour(colour);
            if (!outlined) {
                g.strokePath(p, wide);
                continue;
            }
            juce::Path outline;
            wide.createStrokedPath(outline, p);
            g.fillPath(outline);
            g.setColour(contrast);
            g.strokePath(outline, thin);
        }
    }
    state.counters["cords"] = double(paths.size());
    jpatchline_setcurved(0);
}

void JuceOutlined(benchmark::State &state) { jucePeer(state, true); }
void JuceStroked(benchmark::State &state) { jucePeer(state, false); }
BENCHMARK(JuceOutlined)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(JuceStroked)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
