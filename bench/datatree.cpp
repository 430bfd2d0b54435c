/* The data tree's test box on a folder of 5,000 files: a windowless patcher view opened (the
   box reads its folder into rows there) and the tree painted once, beside a
   juce::FileTreeComponent over the same folder's listing (read beforehand, untimed: the peer
   reads it on a thread of its own) made and painted. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "graphics/jgraphics.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "patcherlayers.h"
#include "toolkit/boxes/datatree.h"
#include "toolkit/fontservice.h"
#include "treeviewsteps.h"
#include "view/patcherview.h"
#include "view/viewstartup.h"
#include "zov/pathnames.h"
#include "viewlayers.h"

namespace {

constexpr int kFiles = 5000;
constexpr int kWidth = 400;
constexpr int kHeight = 600;

struct World {
    World()
    {
        gui = zovbench::startViewLayers();
        jdatatreetest_initclass();
        zov::ConsoleSink::instance().setEcho(false);
        folder = std::filesystem::temp_directory_path() / ("bench-datatree-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "files");
        for (int i = 0; i < kFiles; ++i)
            std::ofstream(folder / "files" / ("file" + std::to_string(i) + ".txt")) << "x";
        std::ofstream(folder / "files" / ".keep") << "x";
        short id = 0;
        char name[MAX_PATH_CHARS];
        path_frompathname((folder / "files" / ".keep").c_str(), &id, name);
        patcher = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        patcher->vol = id; // boxes are made with their patcher's folder as the default one
        t_dictionary *d = dictionary_fromjson(R"({"zovclass": "jdatatreetest", "patching_rect": [0, 0, 400, 600]})");
        t_atom a = zov::objectAtom(d), result{};
        jpatcher_newobject(patcher, gensym("newobject"), 1, &a, &result);
        box = static_cast<t_object *>(atom_getobj(&result));
    }
    ~World() { std::filesystem::remove_all(folder); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::filesystem::path folder;
    t_jpatcher *patcher;
    t_object *box;
};

World &world()
{
    static World *const w = new World;
    return *w;
}

void BM_DataTreeOpenedAndFirstPainted(benchmark::State &state)
{
    World &w = world();
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    for (auto _ : state) {
        t_atom a[2];
        atom_setobj(a, w.patcher);
        atom_setsym(a + 1, gensym(""));
        auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
        juce::Component *tree = nullptr;
        object_method(view, gensym("getcontainedcomponent"), w.box, &tree);
        if (!tree) {
            state.SkipWithError("no tree in the box");
            break;
        }
        tree->setSize(kWidth, kHeight);
        if (auto *t = dynamic_cast<juce::TreeView *>(tree); t && t->getRootItem())
            t->getRootItem()->setOpen(true);
        zovbench::paintInto(*tree, image);
        state.PauseTiming();
        if (auto *t = dynamic_cast<juce::TreeView *>(tree); t && t->getRootItem()) {
            state.counters["rows"] = t->getRootItem()->getNumSubItems();
        }
        object_free(view);
        zov::ConsoleSink::instance().clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DataTreeOpenedAndFirstPainted)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DataTreeFileTreeComponentFirstPainted(benchmark::State &state)
{
    World &w = world();
    juce::TimeSliceThread thread("bench file list");
    thread.startThread();
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    juce::DirectoryContentsList list(nullptr, thread);
    list.setDirectory(juce::File((w.folder / "files").string()), true, true);
    // The listing is read on its own thread, slowly (seconds for this folder): read once,
    // untimed, so the peer's figure is its tree's making and painting alone (the bound is a hang
    // guard only).
    for (int i = 0; i < 1000000 && list.isStillLoading(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    for (auto _ : state) {
        juce::FileTreeComponent tree(list);
        tree.setSize(kWidth, kHeight);
        zovbench::paintInto(tree, image);
        state.PauseTiming();
        state.counters["rows"] = list.getNumFiles();
        state.ResumeTiming();
    }
    thread.stopThread(1000);
}
BENCHMARK(BM_DataTreeFileTreeComponentFirstPainted)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
