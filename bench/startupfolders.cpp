/* The start-up folders' walks. prototype_init5's scan of an "object-prototypes" folder of
   2,000 class folders of 10 files each (the 20 packages x 100 classes x 10 files a user with
   many packages has; packages are not built yet, so the trees sit in the one folder the
   program scans), beside a std::filesystem::recursive_directory_iterator walk of the same
   tree. startup_load of an "init" folder of 1,000 small patchers, beside startupfile called on
   the same files: the difference is the walk's share. Run with --benchmark_repetitions for
   medians. */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchhome.h"
#include "data/datastartup.h"
#include "files/fileformats.h"
#include "files/patcherload.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/prototypes.h"
#include "files/startupfolders.h"
#include "files/uistandins.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "messaging/messagingstartup.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "time/timestartup.h"

namespace {

// The two counts multiply to 20,000 prototype files, the number of items each pass of the two
// prototype benchmarks reports.
constexpr int kClassFolders = 2000;
constexpr int kFilesPerClass = 10;
constexpr int kStartupPatchers = 1000;

/* Every patcher a start-up file made, freed after each pass. */
std::vector<t_object *> g_opened;
// Set once in world(), before a patcher that names the class is loaded, because startNew allocates
// from it.
t_class *g_startClass = nullptr;

// Runs when a loaded patcher holds a "startbench" box. The symbol "#P" is bound to the patcher
// being loaded at that moment, so the constructor can record it for closePass. Each start-up file
// has one such box, so a full pass adds 1,000 entries.
void *startNew(t_symbol *, long, t_atom *)
{
    if (auto *patcher = static_cast<t_object *>(gensym("#P")->s_thing))
        g_opened.push_back(patcher);
    return object_alloc(g_startClass);
}

void ignoreLine(const char *) {}

struct World {
    std::string support;
    // Path id of the init folder; startupfile takes it together with a bare file name from
    // initFiles.
    short init = 0;
    std::vector<std::string> initFiles;
};

void writeText(const std::string &path, const std::string &text)
{
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

const World &world()
{
    // The lambda runs on the first call and later calls return the same object. The benchmarks
    // call world() before their loops, which keeps the writing of 21,000 files out of the timing.
    static const World made = [] {
        World w;
        zov::ConsoleSink::instance().setEcho(false);
        // The home is set before the support path is asked for below, since that folder receives
        // the files written here.
        zovbench::startFilesInTemporaryHome();
        zov::messaging::startup();
        zov::data::addDataStartup();
        zov::time::startScheduling();
        jpatcher_api_init();
        g_startClass = class_new("startbench", zov::asMethod(&startNew), nullptr, sizeof(t_object), nullptr,
                                 ATOM_VARLIST, 0);
        // Registered under "box" so that the text "startbench" in a newobj box finds this class.
        class_register(gensym("box"), g_startClass);
        zov::files::setStartupProgressOutput(&ignoreLine);

        char real[MAX_PATH_CHARS];
        path_toabsolutesystempath(path_getsupportpath(), "", real);
        w.support = real;
        const std::string prototypes = w.support + "/object-prototypes";
        for (int c = 0; c < kClassFolders; ++c) {
            const std::string folder = prototypes + "/class" + std::to_string(c);
            std::filesystem::create_directories(folder);
            for (int f = 0; f < kFilesPerClass; ++f)
                writeText(folder + "/proto" + std::to_string(f) + ".zovproto", R"({"box": {"size": 40}})");
        }

        const std::string init = w.support + "/init";
        std::filesystem::create_directories(init);
        for (int i = 0; i < kStartupPatchers; ++i) {
            const std::string name = "start" + std::to_string(i) + ".zovpat";
            writeText(init + "/" + name,
                      R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 640.0, 480.0], "boxes": [)"
                      R"({"box": {"id": "obj-1", "zovclass": "newobj", "numinlets": 1, "numoutlets": 0, )"
                      R"("patching_rect": [20.0, 20.0, 80.0, 22.0], "text": "startbench"}}], "lines": []}})");
            w.initFiles.push_back(name);
        }
        char name[MAX_PATH_CHARS];
        // Splits the first file's full path into a folder id and a file name. The id is kept and
        // the name dropped, as the start-up files share one folder.
        path_frompathname((init + "/" + w.initFiles.front()).c_str(), &w.init, name);
        return w;
    }();
    return made;
}

/* Outside the timing: checks that the pass opened every start-up patcher, then frees them. */
void closePass(benchmark::State &state, const char *failure)
{
    state.PauseTiming();
    // A wrong count marks the run as failed but does not leave the function, so the patchers that
    // did open are still freed.
    if (g_opened.size() != size_t(kStartupPatchers))
        state.SkipWithError(failure);
    for (t_object *patcher : g_opened)
        object_free(patcher);
    // Without this the second pass would count 2,000 entries and free the first 1,000 again.
    g_opened.clear();
    state.ResumeTiming();
}

void BM_PrototypeInit5(benchmark::State &state)
{
    world();
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass must start without the prototypes the last one found; dropping them is not
        // part of the scan, so the clock is stopped.
        zov::files::forgetPrototypes();
        state.ResumeTiming();
        prototype_init5();
    }
    // Looks at one class as a sample, after the last pass: class0 must have its 10 files.
    if (zov::files::prototypesOf(gensym("class0")).size() != kFilesPerClass)
        state.SkipWithError("the scan did not find the prototypes");
    state.SetItemsProcessed(state.iterations() * kClassFolders * kFilesPerClass);
}
BENCHMARK(BM_PrototypeInit5)->Unit(benchmark::kMillisecond);

void BM_RecursiveDirectoryWalk(benchmark::State &state)
{
    const std::string root = world().support + "/object-prototypes";
    size_t files = 0;
    for (auto _ : state) {
        // Reset on each pass, so the check after the loop sees the count of one walk and not a
        // running total.
        files = 0;
        // The test adds 1 for a file and 0 for a directory, so the 2,000 class folders the
        // iterator also visits do not count.
        for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
            files += entry.is_regular_file();
        benchmark::DoNotOptimize(files);
    }
    if (files != size_t(kClassFolders) * kFilesPerClass)
        state.SkipWithError("the walk did not find the files");
    state.SetItemsProcessed(state.iterations() * kClassFolders * kFilesPerClass);
}
BENCHMARK(BM_RecursiveDirectoryWalk)->Unit(benchmark::kMillisecond);

void BM_StartupLoad(benchmark::State &state)
{
    world();
    for (auto _ : state) {
        startup_load("init");
        closePass(state, "start-up did not open every patcher");
    }
    state.SetItemsProcessed(state.iterations() * kStartupPatchers);
}
BENCHMARK(BM_StartupLoad)->Unit(benchmark::kMillisecond);

void BM_StartupfileOnTheSameList(benchmark::State &state)
{
    const World &w = world();
    // The file type is looked up once, before the loop, and passed to each startupfile call.
    uint32_t json = 0;
    fileformat_symtofiletype(gensym("JSON"), &json);
    for (auto _ : state) {
        // The names come from the list made in world(), so this loop reads no directory to find
        // them.
        for (const std::string &name : w.initFiles)
            startupfile(name.c_str(), w.init, json);
        closePass(state, "startupfile did not open every patcher");
    }
    state.SetItemsProcessed(state.iterations() * kStartupPatchers);
}
BENCHMARK(BM_StartupfileOnTheSameList)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
