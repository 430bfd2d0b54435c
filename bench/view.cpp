/* The patcher view: (a) a full repaint of a locked 1,200 x 800 view of 1,000 object boxes with
   text (about 250 visible) at zoom 1.0 and 2.0, beside JUCE drawing the same fills, strips,
   borders and texts directly into an image of that size; the counter "surfaces" is the layer
   surfaces made per repaint (0 once the layers are cached); (b) opening a view of that patcher
   (and freeing it) beside making 1,000 plain components in one parent; (c) "RepaintChain": what
   the program paints of the patcher bench/realprogram.cpp opens, 1,000 boxes each joined to the
   next by a cord, 20 columns of "+ 1" boxes, in a view the size of that window (1,200 x 900,
   about 420 boxes and their cords visible), locked (1) and unlocked (0: the grid, inlets and
   outlets too), every component painted afresh as a change of lock makes it. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcherlayers.h"
#include "portboxclass.h"
#include "textboxclass.h"
#include "toolkit/fontservice.h"
#include "view/boxlayer.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/viewstartup.h"
#include "viewlayers.h"

namespace {

constexpr int kBoxes = 1000, kColumns = 40;
constexpr int kCellW = 130, kCellH = 30, kBoxW = 120, kBoxH = 22;
constexpr int kViewW = 1200, kViewH = 800;
constexpr int kChainColumns = 20, kChainPitchX = 58, kChainPitchY = 40, kChainBoxW = 50;
constexpr int kWindowW = 1200, kWindowH = 900;


std::string boxText(int i) { return "object " + std::to_string(i) + " arg"; }

struct World {
    World()
    {
        gui = zovbench::startViewLayers();
        // Painted as object boxes are: fill and strips, then the text field.
        zovbench::makeTextBoxClass("benchviewbox", zov::asMethod(&jnewobj_paint), 1);
        patcher = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        object_attr_setchar(patcher, gensym("locked"), 1);
        for (int i = 0; i < kBoxes; ++i) {
            const int x = (i % kColumns) * kCellW + 5, y = (i / kColumns) * kCellH + 5;
            const std::string json = R"({"zovclass": "benchviewbox", "patching_rect": [)" + std::to_string(x) + ", " +
                                     std::to_string(y) + ", " + std::to_string(kBoxW) + ", " + std::to_string(kBoxH) +
                                     "]}";
            zovbench::newTextBox(patcher, json.c_str(), boxText(i).c_str());
        }
        chain = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        t_jbox *previous = nullptr;
        for (int i = 0; i < kBoxes; ++i) {
            const int x = 30 + (i % kChainColumns) * kChainPitchX, y = 60 + (i / kChainColumns) * kChainPitchY;
            const std::string json = R"({"zovclass": "benchviewbox", "patching_rect": [)" + std::to_string(x) + ", " +
                                     std::to_string(y) + ", " + std::to_string(kChainBoxW) + ", " +
                                     std::to_string(kBoxH) + "]}";
            t_jbox *b = zovbench::newTextBox(chain, json.c_str(), "+ 1");
            if (previous)
                zovbench::connectPortBoxes(chain, previous, b);
            previous = b;
        }
        zov::view::PatcherComponent::s_boxfadetime = 0;
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    t_jpatcher *patcher = nullptr;
    t_jpatcher *chain = nullptr;
};

World &world()
{
    static World w;
    return w;
}

t_object *openView(t_jpatcher *patcher, int width = kViewW, int height = kViewH)
{
    t_atom a[2];
    atom_setobj(a, patcher);
    atom_setsym(a + 1, gensym(""));
    auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
    zov::view::canvasOf(view)->setSize(width, height);
    return view;
}

void Repaint(benchmark::State &state)
{
    World &w = world();
    t_object *view = openView(w.patcher);
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(view);
    patcherview_set_zoomfactor(view, state.range(0) / 10.0);
    juce::Image image(juce::Image::ARGB, kViewW, kViewH, true);
    {
        juce::Graphics g(image);
        canvas->paintEntireComponent(g, true);  // the first paint makes the layers
    }
    const long before = zov::view::layerSurfacesMade();
    for (auto _ : state) {
        juce::Graphics g(image);
        canvas->paintEntireComponent(g, true);
    }
    state.counters["surfaces"] = double(zov::view::layerSurfacesMade() - before) / double(state.iterations());
    object_free(view);
}
BENCHMARK(Repaint)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

/* Every component below asks to be painted afresh, as locking the view makes them do: the
   viewport's and the boxes' buffered images are painted again, not copied. */
void invalidateAll(juce::Component &c)
{
    c.repaint();
    for (juce::Component *child : c.getChildren())
        invalidateAll(*child);
}

void RepaintChain(benchmark::State &state)
{
    World &w = world();
    t_object *view = openView(w.chain, kWindowW, kWindowH);
    object_attr_setchar(view, gensym("locked"), static_cast<char>(state.range(0)));
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(view);
    juce::Image image(juce::Image::ARGB, kWindowW, kWindowH, true);
    {
        juce::Graphics g(image);
        canvas->paintEntireComponent(g, true);
    }
    for (auto _ : state) {
        invalidateAll(*canvas);
        juce::Graphics g(image);
        canvas->paintEntireComponent(g, true);
    }
    state.SetLabel(state.range(0) ? "locked" : "unlocked");
    object_free(view);
}
BENCHMARK(RepaintChain)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

/* The peer: the same visible boxes drawn straight into the image with JUCE. */
void JuceDirect(benchmark::State &state)
{
    World &w = world();
    const float zoom = float(state.range(0)) / 10.0f;
    juce::Image image(juce::Image::ARGB, kViewW, kViewH, true);
    const juce::Font font("Arial", 12.0f, juce::Font::plain);
    std::vector<std::string> texts;
    for (int i = 0; i < kBoxes; ++i)
        texts.push_back(boxText(i));
    (void)w;
    for (auto _ : state) {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::white);
        g.addTransform(juce::AffineTransform::scale(zoom));
        g.setFont(font);
        for (int i = 0; i < kBoxes; ++i) {
            const float x = float((i % kColumns) * kCellW + 5), y = float((i / kColumns) * kCellH + 5);
            if (x * zoom > kViewW || y * zoom > kViewH)
                continue;
            const juce::Rectangle<float> r(x, y, float(kBoxW), float(kBoxH));
            g.setColour(juce::Colours::lightgrey);
            g.fillRect(r);
            g.setColour(juce::Colours::darkgrey);
            g.fillRect(r.withHeight(4.0f));
            g.fillRect(r.withTrimmedTop(float(kBoxH - 4)));
            g.drawRect(r, 1.0f);
            g.setColour(juce::Colours::black);
            g.drawText(juce::String(texts[size_t(i)]), r.reduced(4.0f, 4.0f), juce::Justification::left, true);
        }
    }
}
BENCHMARK(JuceDirect)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

void OpenView(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state)
        object_free(openView(w.patcher));
}
BENCHMARK(OpenView)->Unit(benchmark::kMillisecond);

/* The peer: 1,000 plain components made, placed and added to one parent. */
void PlainComponents(benchmark::State &state)
{
    for (auto _ : state) {
        juce::Component parent;
        std::vector<std::unique_ptr<juce::Component>> children;
        for (int i = 0; i < kBoxes; ++i) {
            auto c = std::make_unique<juce::Component>();
            c->setBounds((i % kColumns) * kCellW, (i / kColumns) * kCellH, kBoxW + 14, kBoxH + 14);
            parent.addAndMakeVisible(c.get());
            children.push_back(std::move(c));
        }
        parent.removeAllChildren();
    }
}
BENCHMARK(PlainComponents)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
