// Device-file export of a 50 MB patcher file: "makeazvd" (the blocks before it, the bytes
// copied in chunks into a temporary renamed over the device file) beside
// std::filesystem::copy_file of the same file, both overwriting their previous output.
// Run with --benchmark_repetitions and --benchmark_enable_random_interleaving to take
// interleaved medians on a loaded machine.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/zovdevicemessages.h"
#include "benchhome.h"
#include "files/pathnames.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"

namespace {

constexpr std::size_t kPatcherBytes = 50u << 20;

struct DeviceBenchFolder {
    std::filesystem::path root;
    short folder = 0;
};

const DeviceBenchFolder &benchFolder()
{
    static const DeviceBenchFolder made = [] {
        DeviceBenchFolder f;
        f.root = zovbench::startFilesInTemporaryHome();
        std::string text = R"({"patcher": {"fileversion": 1, "boxes": [], "lines": []}})";
        text.resize(kPatcherBytes, ' ');
        std::ofstream(f.root / "large.zovpat", std::ios::binary) << text;
        char leaf[MAX_PATH_CHARS] = "";
        path_frompathname((f.root / "large.zovpat").c_str(), &f.folder, leaf);
        return f;
    }();
    return made;
}

void BM_MakeAzvd50MB(benchmark::State &state)
{
    const DeviceBenchFolder &f = benchFolder();
    t_atom atoms[3];
    atom_setsym(atoms, gensym("audio"));
    atom_setsym(atoms + 1, gensym("large.zovpat"));
    atom_setlong(atoms + 2, f.folder);
    for (auto _ : state)
        zov_makeazvd(nullptr, gensym("makeazvd"), 3, atoms);
    if (std::filesystem::file_size(f.root / "large.azvd") != kPatcherBytes + 20)
        state.SkipWithError("the device file has the wrong size");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPatcherBytes));
}

void BM_CopyFile50MB(benchmark::State &state)
{
    const DeviceBenchFolder &f = benchFolder();
    for (auto _ : state)
        std::filesystem::copy_file(f.root / "large.zovpat", f.root / "copy.zovpat",
                                   std::filesystem::copy_options::overwrite_existing);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPatcherBytes));
}

BENCHMARK(BM_MakeAzvd50MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFile50MB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove_all(benchFolder().root);
    return 0;
}
