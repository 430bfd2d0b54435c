/* Watchpoints. "Send" passes integers along a cord into a box that takes them, with message
   tracing on, the cord watched (argument 1) or not (0): the watched figure over the unwatched
   one is what a watchpoint adds per message. "WindowPaint" paints the Watchpoints window's view
   with 100 rows into an image, as the window repaints when every row changed. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "box/jbox.h"
#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "kernel/traceswitch.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patchline.h"
#include "patcherlayers.h"
#include "portboxclass.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/fontservice.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/viewstartup.h"
#include "view/watchpointwindow.h"
#include "viewlayers.h"

namespace {

constexpr int kRows = 100;

void takeInt(zovbench::PortBox *, t_atom_long) {}

struct World {
    World()
    {
        gui = zovbench::startViewLayers();
        t_class *c = zovbench::makePortBoxClass("benchwatchbox");
        class_addmethod(c, zov::asMethod(&takeInt), "int", ATOM_LONG, 0);
        class_register(gensym("box"), c);
        patcher = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        for (int i = 0; i < kRows; ++i) {
            t_jbox *from = zovbench::newPortBox(patcher, 10, 10 + 40 * i, 20, 12);
            t_jbox *to = zovbench::newPortBox(patcher, 60, 30 + 40 * i, 20, 12);
            sources.push_back(from);
            cords.push_back(zovbench::connectPortBoxes(patcher, from, to));
        }
    }
    void watch(t_object *cord, long flags)
    {
        t_atom info[2];
        atom_setlong(info, 0);
        atom_setlong(info + 1, flags);
        object_attr_setvalueof(cord, gensym("wiretap_info"), 2, info);
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    t_jpatcher *patcher = nullptr;
    std::vector<t_jbox *> sources;
    std::vector<t_object *> cords;
};

World &world()
{
    static World w;
    return w;
}

void Send(benchmark::State &state)
{
    World &w = world();
    const bool watched = state.range(0) != 0;
    w.watch(w.cords[0], watched ? 1 : 0);
    if (!watched)
        w.watch(w.cords[0], 0);
    trace_enable(1);
    auto *outlet = static_cast<t_outlet *>(jbox_getoutlet(w.sources[0], 0));
    t_atom_long n = 0;
    for (auto _ : state)
        outlet_int(outlet, ++n);
    trace_enable(0);
    w.watch(w.cords[0], 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Send)->Arg(0)->Arg(1);

void WindowPaint(benchmark::State &state)
{
    World &w = world();
    for (t_object *cord : w.cords)
        w.watch(cord, 1);
    tapcontroller_show();
    t_object *patcher = zov::view::tapWindowPatcher();
    t_atom a[2];
    atom_setobj(a, patcher);
    atom_setsym(a + 1, gensym(""));
    auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(view);
    canvas->setSize(420, 21 * kRows + 40);
    canvas->doUpdateBounds();
    // The viewer box fills the window, as the window's view resizes it.
    t_object *box = jpatcher_get_firstobject(patcher);
    object_method(box, gensym("containersizechange"), reinterpret_cast<void *>(420),
                  reinterpret_cast<void *>(21 * kRows + 40));
    canvas->doUpdateBounds();
    t_object *dv = zov::view::tapWindowDataView();
    const long before = zov::toolkit::dataViewCellsPainted(dv);
    for (auto _ : state) {
        zov::view::redrawWatchpoints(); // every row changed, as when tracing switches
        juce::Image image = canvas->createComponentSnapshot(canvas->getLocalBounds(), false);
        benchmark::DoNotOptimize(image);
    }
    // Cells painted per paint: 7 columns of every row shown.
    state.counters["cells"] = double(zov::toolkit::dataViewCellsPainted(dv) - before) / double(state.iterations());
    object_free(view);
    object_free(patcher);
    for (t_object *cord : w.cords)
        w.watch(cord, 0);
}
BENCHMARK(WindowPaint)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
