/* Message buffers to and from files: 20 MB of patcher-shaped message text ("#P newex ...",
   "#P connect ...", comments, windows) held in one message buffer, written and read back by
   binbuf_write and binbuf_read in the compact form and in the text form. The figures are
   bytes of the same message text per second for both forms, so that they compare directly;
   the file sizes are counters. Writes include the atomic replacement (temporary, sync,
   rename) that every write makes. */
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "files/filesstartup.h"
#include "files/fsref.h"
#include "files/messagebufferfiles.h"
#include "kernel/memory.h"
#include "object/objects.h"

namespace {

constexpr size_t kTextBytes = 20u << 20;

struct World {
    std::string folder;
    short id = 0;
    t_binbuf *content = nullptr;
    double textBytes = 0;
};

/* One patcher's worth of lines, numbered so that the symbols and numbers vary. */
std::string patcherLines(long n)
{
    std::string k = std::to_string(n);
    return "#N vpatcher " + std::to_string(10 + n % 300) + " 59 610 459;\r"
           "#P window setfont \"Sans Serif\" 9.;\r"
           "#P newex 52 " + std::to_string(86 + n % 500) + " 45 196617 metro " + std::to_string(n % 1000) + ";\r"
           "#P message 120 40 50 196617 bang;\r"
           "#P number 30 200 35 9 0 0 0 3 0 0 0 221 221 221 222 222 222 0 0 0;\r"
           "#P newex 80 140 62 196617 route note" + k + " ctl" + std::to_string(n % 50) + ";\r"
           "#P flonum 30 230 35 9 0.5 -12.25 3 0 0 0 221 221 221 222 222 222 0 0 0;\r"
           "#P comment 10 10 100 196617 this patch counts beats, for the $1 voice;\r"
           "#P connect 0 0 1 0;\r#P connect 1 0 2 0;\r#P connect 2 1 3 0;\r"
           "#P pop;\r";
}

World &world()
{
    static World *w = [] {
        auto *made = new World;
        char pattern[] = "/var/tmp/zovbench.XXXXXX";
        std::string root = mkdtemp(pattern);
        for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            setenv(var, (root + "/home").c_str(), 1);
        std::filesystem::create_directories(root + "/home");
        zov::start_files();
        made->folder = root + "/files";
        std::filesystem::create_directories(made->folder);
        t_fsref ref;
        zov::files::fsrefFromRealPath(made->folder, true, &ref);
        made->id = path_fromfsref(&ref);
        std::string text;
        for (long n = 0; text.size() < kTextBytes; n++)
            text += patcherLines(n);
        t_handle h = sysmem_newhandle(text.size());
        std::copy(text.begin(), text.end(), *h);
        made->content = binbuf_new();
        binbuf_text(made->content, h, static_cast<long>(text.size()));
        sysmem_freehandle(h);
        made->textBytes = static_cast<double>(text.size());
        return made;
    }();
    return *w;
}

double fileSize(const std::string &real)
{
    struct stat st;
    return stat(real.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0;
}

const char *nameFor(long compact)
{
    return compact ? "bench.zovb" : "bench.txt";
}

void report(benchmark::State &state, World &w, long compact)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.textBytes));
    state.counters["file_MB"] = fileSize(w.folder + "/" + nameFor(compact)) / (1 << 20);
    state.counters["atoms"] = static_cast<double>(binbuf_countatoms(w.content));
}

void BM_Write(benchmark::State &state)
{
    World &w = world();
    long compact = state.range(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(binbuf_write(w.content, nameFor(compact), w.id, compact));
    report(state, w, compact);
}

void BM_Read(benchmark::State &state)
{
    World &w = world();
    long compact = state.range(0);
    binbuf_write(w.content, nameFor(compact), w.id, compact);
    t_binbuf *b = binbuf_new();
    for (auto _ : state) {
        binbuf_read(b, nameFor(compact), w.id, compact);
        benchmark::DoNotOptimize(binbuf_countatoms(b));
    }
    if (binbuf_countatoms(b) != binbuf_countatoms(w.content))
        state.SkipWithError("the file read back differs");
    object_free(b);
    report(state, w, compact);
}

// Argument 1 is the compact form, 0 the text form.
BENCHMARK(BM_Write)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Read)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
