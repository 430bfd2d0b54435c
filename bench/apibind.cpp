/* The glue framework's binding at start-up.
   - machoglue_init and machoglue_close against a framework offering "abi_set" and all 1,934
     entry points (the tests' recording framework), beside the dynamic loader binding the same
     built functions for a library that imports them all, opened RTLD_NOW and closed.
   - machoglue_init with no framework in either folder.
   - zovcount loaded by name: a patcher holding only a [zovcount] box opened from its folder, with
     the bundle beside it, from the call to the box made; beside dlopen of the same file alone.
     An external is never unloaded, so each sample is a fresh copy of this program (run with
     --open-patcher or --dlopen), which reports its own milliseconds; 21 of each, whose median
     is the figure (a sample on a loaded machine sometimes takes four times the others). */
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "apibind/gluebinding.h"
#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "files/pathnames.h"
#include "files/patcherload.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcherlayers.h"

namespace {

namespace fs = std::filesystem;

struct Folders {
    Folders()
    {
        root = fs::temp_directory_path() / ("zov-bench-glue-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "with" / zov::apibind::glueFrameworkName);
        fs::create_directories(root / "without");
        fs::copy_file(ZOV_BENCH_FULLGLUE, root / "with" / zov::apibind::glueFrameworkName / zov::apibind::glueCodeName);
    }
    ~Folders() { fs::remove_all(root); }
    fs::path root;
};

const Folders &folders()
{
    static Folders f;
    return f;
}

void bindFrom(const fs::path &folder, benchmark::State &state)
{
    zov::apibind::FrameworkFolders use{folder.string(), (folders().root / "without").string()};
    zov::apibind::setFrameworkFoldersForTests(&use);
    for (auto _ : state) {
        machoglue_init();
        machoglue_close();
    }
    zov::apibind::setFrameworkFoldersForTests(nullptr);
}

void BM_MachoglueInitFullFramework(benchmark::State &state) { bindFrom(folders().root / "with", state); }

void BM_MachoglueInitNoFramework(benchmark::State &state) { bindFrom(folders().root / "without", state); }

void BM_LoaderBindsEveryImport(benchmark::State &state)
{
    for (auto _ : state) {
        void *importer = dlopen(ZOV_BENCH_IMPORTER, RTLD_NOW | RTLD_LOCAL);
        if (!importer) {
            state.SkipWithError(dlerror());
            return;
        }
        dlclose(importer);
    }
}

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/* In a fresh process: the patcher opened from its folder, its boxes made (one of them a
   zovcount); the milliseconds, or -1 when no zovcount was made. */
double openPatcherChild(const char *file)
{
    zov::ConsoleSink::instance().setEcho(false);
    zovbench::startPatcherLayers();
    short path = 0;
    char name[512];
    if (path_frompathname(file, &path, name) != 0)
        return -1;
    const Clock::time_point start = Clock::now();
    t_object *patcher = jpatcher_load(name, path, 0, nullptr);
    const double ms = millisecondsSince(start);
    for (t_object *box = patcher ? jpatcher_get_firstobject(patcher) : nullptr; box; box = jbox_get_nextobject(box))
        if (t_object *made = jbox_get_object(box); made && object_classname(made) == gensym("zovcount"))
            return ms;
    return -1;
}

double dlopenChild(const char *file)
{
    const Clock::time_point start = Clock::now();
    void *code = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    const double ms = millisecondsSince(start);
    return code ? ms : -1;
}

/* The milliseconds a fresh copy of this program reports for the mode, -1 on failure. */
double childMilliseconds(const char *mode, const std::string &file)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl("/proc/self/exe", "bench_apibind", mode, file.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char text[64] = {};
    ssize_t n = read(out[0], text, sizeof text - 1);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return n > 0 ? std::atof(text) : -1;
}

struct ExternalFolder {
    ExternalFolder()
    {
        root = fs::temp_directory_path() / ("zov-bench-zovcount-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        fs::copy(ZOV_BENCH_ZOVCOUNT, root / "zovcount.zvo", fs::copy_options::recursive);
        fs::copy_file(ZOV_BENCH_COUNTPATCHER, root / "onezovcount.zovpat");
    }
    ~ExternalFolder() { fs::remove_all(root); }
    fs::path root;
};

const ExternalFolder &externalFolder()
{
    static ExternalFolder f;
    return f;
}

void measureChildren(benchmark::State &state, const char *mode, const fs::path &file)
{
    for (auto _ : state) {
        const double ms = childMilliseconds(mode, file.string());
        if (ms < 0) {
            state.SkipWithError("the child failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

void BM_ExternalLoadedByNameFromPatcherFolder(benchmark::State &state)
{
    measureChildren(state, "--open-patcher", externalFolder().root / "onezovcount.zovpat");
}

void BM_DlopenOfTheExternalAlone(benchmark::State &state)
{
    measureChildren(state, "--dlopen", externalFolder().root / "zovcount.zvo/Contents/Linux/zovcount.so");
}

} // namespace

BENCHMARK(BM_ExternalLoadedByNameFromPatcherFolder)->Iterations(1)->Repetitions(21)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DlopenOfTheExternalAlone)->Iterations(1)->Repetitions(21)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MachoglueInitFullFramework)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoaderBindsEveryImport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MachoglueInitNoFramework)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (argc == 3 && (std::strcmp(argv[1], "--open-patcher") == 0 || std::strcmp(argv[1], "--dlopen") == 0)) {
        const double ms = std::strcmp(argv[1], "--dlopen") == 0 ? dlopenChild(argv[2]) : openPatcherChild(argv[2]);
        std::printf("%.4f\n", ms);
        std::fflush(stdout);
        std::_Exit(0); /* the child's object system is left as it is: only its figure counts */
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
