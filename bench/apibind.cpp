/* The glue framework's binding at start-up.
   - machoglue_init and machoglue_close against a framework offering "abi_set" and all 1,934
     entry points (the tests' recording framework), beside the dynamic loader binding the same
     built functions for a library that imports them all, opened RTLD_NOW and closed.
   - machoglue_init with no framework in either folder. */
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "apibind/gluebinding.h"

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

} // namespace

BENCHMARK(BM_MachoglueInitFullFramework)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoaderBindsEveryImport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MachoglueInitNoFramework)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
