/* The "zov" object's messages, after the program's whole start-up (headless).
   (a) "geteventinterval" with a receiver's name through object_method_typed, 1,000,000 a batch,
       beside calling the class's handler for it directly: the typed dispatch's own cost.
   (b) "openfile" and "closefile" of a 1,000-box file beside fileload and object_free of the
       same file: the messages add only a name binding.
   (c) zov_membench_cfn whole, and its four phases of block sizes through sysmem_newptr and
       sysmem_freeptr beside glibc malloc and free of the same sizes.
   Each benchmark checks what it made or heard, and stops the program when it is wrong. Run
   with --benchmark_repetitions for medians. */
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/zovobject.h"
#include "app/zovsupportmessages.h"
#include "files/fsref.h"
#include "files/pathtable.h"
#include "files/patcherload.h"
#include "kernel/appservices.h"
#include "kernel/dispatch.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objectboxpatcher.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "time/mainqueue.h"

namespace fs = std::filesystem;

namespace {

// Set by main before start-up and before any benchmark runs; fileFolder writes the test file here.
fs::path g_folder;

// Unlike assert, this check stays active when NDEBUG is defined, so optimised builds also stop on
// a wrong result.
void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "bench_zovmessages: %s\n", what);
        std::abort();
    }
}

t_object *zov() { return zov::app::zovObject(); }

/* (a) A receiver that counts the integers it is sent and keeps the last. */
struct Receiver {
    // The object header has to stay first: the receiver is handed to the object system through a
    // pointer to it.
    t_object ob;
    long heard;
    t_atom_long last;
};

void receiverInt(Receiver *x, t_atom_long v)
{
    ++x->heard;
    x->last = v;
}

// The class and the object are made once and live until the program ends. The count is cleared on
// every call because the library may enter a benchmark several times, and checkHeard compares it
// with the current run's iterations alone.
Receiver *receiver()
{
    static Receiver *r = [] {
        t_class *c = class_new("zovbenchreceiver", nullptr, nullptr, sizeof(Receiver), nullptr, 0);
        class_addmethod(c, zov::asMethod(&receiverInt), "int", ATOM_LONG, 0);
        class_register(gensym("nobox"), c);
        auto *made = static_cast<Receiver *>(object_alloc(c));
        // Binding the object to the symbol is what lets a message that carries only the name reach
        // it.
        gensym("zovbench_r")->s_thing = &made->ob;
        return made;
    }();
    r->heard = 0;
    return r;
}

constexpr long kMessages = 1000000;

void checkHeard(benchmark::State &state, Receiver *r)
{
    // Each iteration sends kMessages requests, and each must bring one integer back: 3 iterations
    // need exactly 3,000,000.
    require(r->heard == kMessages * static_cast<long>(state.iterations()), "a reply was lost");
    require(r->last == object_attr_getlong(zov(), gensym("eventinterval")), "the reply is not the interval");
    // The inverted rate is seconds per iteration divided by 0.001 (1,000,000 messages times 1e-9),
    // which comes out in nanoseconds: a batch of 50 ms gives 0.05 / 0.001 = 50.
    state.counters["ns_per_message"] = benchmark::Counter(static_cast<double>(kMessages) * 1e-9,
                                                          benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}

void GetEventIntervalTyped(benchmark::State &state)
{
    Receiver *r = receiver();
    // The atom and the message symbol are made before the loop, so no symbol lookup by text is
    // timed here.
    t_atom name = zov::symbolAtom(gensym("zovbench_r"));
    t_symbol *message = gensym("geteventinterval");
    for (auto _ : state)
        for (long i = 0; i < kMessages; ++i)
            object_method_typed(zov(), message, 1, &name, nullptr);
    checkHeard(state, r);
}

void GetEventIntervalHandler(benchmark::State &state)
{
    Receiver *r = receiver();
    using Handler = t_zov_err (*)(t_object *, t_symbol *);
    // The handler takes the name as a bare symbol, not an atom. The cast hides the signature from
    // the compiler, so Handler must be kept in step with the registered method; calling through a
    // type that does not match is undefined.
    auto handler = reinterpret_cast<Handler>(reinterpret_cast<void (*)()>(zgetfn(zov(), gensym("geteventinterval"))));
    require(handler != nullptr, "zov has no geteventinterval");
    t_symbol *name = gensym("zovbench_r");
    t_object *x = zov();
    for (auto _ : state)
        for (long i = 0; i < kMessages; ++i)
            handler(x, name);
    checkHeard(state, r);
}

BENCHMARK(GetEventIntervalTyped)->Unit(benchmark::kMillisecond);
BENCHMARK(GetEventIntervalHandler)->Unit(benchmark::kMillisecond);

/* (b) */

constexpr int kFileBoxes = 1000;
const char *const kFileName = "zovbench1000.zovpat";

// Writes the file on the first call and returns the folder's path number, which both file
// benchmarks pass on. They call it before their loops, so making the file is not timed.
short fileFolder()
{
    static short folder = [] {
        const fs::path file = g_folder / kFileName;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before anything can load the file.
        std::ofstream(file) << zovbench::objectBoxPatcher(kFileBoxes, [](int i) { return "+ " + std::to_string(i); });
        t_fsref ref;
        // canonical() resolves symbolic links and needs an existing folder; main has created it by
        // then.
        require(zov::files::fsrefFromRealPath(fs::canonical(g_folder).string(), true, &ref), "no folder");
        return path_fromfsref(&ref);
    }();
    return folder;
}

void checkPatcher(t_object *p)
{
    // Must precede the cast below, which holds only for a patcher; a null pointer stops here too.
    require(p && jpatcher_is_patcher(p), "no patcher was opened");
    require(linklist_getsize(reinterpret_cast<t_jpatcher *>(p)->boxes) == kFileBoxes, "the patcher lacks boxes");
}

void OpenfileClosefile(benchmark::State &state)
{
    const short folder = fileFolder();
    t_symbol *name = gensym("zovbench_file");
    // In order: the name to bind, the file's name and the number of its folder.
    t_atom open[] = {zov::symbolAtom(name), zov::symbolAtom(gensym(kFileName)), zov::longAtom(folder)};
    t_atom close = zov::symbolAtom(name);
    t_symbol *openfile = gensym("openfile"), *closefile = gensym("closefile");
    for (auto _ : state) {
        typedmess(zov(), openfile, 3, open);
        state.PauseTiming();
        // openfile returns nothing used here; the opened patcher is found through the name it was
        // bound to. The check runs with the timer paused.
        checkPatcher(static_cast<t_object *>(name->s_thing));
        state.ResumeTiming();
        typedmess(zov(), closefile, 1, &close);
    }
    require(name->s_thing == nullptr, "closefile left the name bound");
}

void FileloadObjectFree(benchmark::State &state)
{
    const short folder = fileFolder();
    for (auto _ : state) {
        // fileload gets a writable array, filled anew each round, so a change to it could not
        // carry over to the next load.
        char file[256];
        std::snprintf(file, sizeof file, "%s", kFileName);
        auto *p = static_cast<t_object *>(fileload(file, folder));
        state.PauseTiming();
        checkPatcher(p);
        state.ResumeTiming();
        object_free(p);
    }
}

BENCHMARK(OpenfileClosefile)->Unit(benchmark::kMillisecond);
BENCHMARK(FileloadObjectFree)->Unit(benchmark::kMillisecond);

/* (c) The phases membench runs, by their block sizes: size % modulo + offset. */

struct Phase {
    const char *name;
    uint64_t modulo;
    uint64_t offset;
};
// The remainder runs from 0 to modulo - 1, so the rows give 0 to 32750, 32752 to 65502, 1048576 to
// 2097151, and 20971521 to 22020096 bytes.
const Phase kPhases[] = {
    {"below 32752 bytes", 32751, 0},
    {"32752 to 65502 bytes", 32751, 32752},
    {"1 to 2 MB", 1048576, 1048576},
    {"20 to 21 MB", 1048576, 20971521},
};
constexpr long kBlocks = 10240; // as membench

std::vector<long> phaseSizes(const Phase &phase)
{
    // The fixed seed gives both allocators the same sizes in the same order. The engine's output
    // is set by the C++ standard and no distribution is used, so the sequence does not vary
    // between libraries.
    std::mt19937 random(7);
    std::vector<long> sizes(kBlocks);
    for (long &s : sizes)
        s = static_cast<long>(random() % phase.modulo + phase.offset);
    return sizes;
}

/* Each block of the phase made and released at once, as membench does. */
template <typename Make, typename Release>
void runPhase(benchmark::State &state, Make make, Release release)
{
    // The benchmark's argument is an index into kPhases.
    const Phase &phase = kPhases[state.range(0)];
    state.SetLabel(phase.name);
    const std::vector<long> sizes = phaseSizes(phase);
    for (auto _ : state)
        for (long size : sizes) {
            void *block = make(size);
            // The first phase can ask for 0 bytes. glibc's malloc returns a usable pointer for
            // that, so null means failure at every size.
            require(block != nullptr, "no block was made");
            // Keeps the compiler from dropping an allocation whose block is never used.
            benchmark::DoNotOptimize(block);
            release(block);
        }
    // Worked as in checkHeard, per block: a round of 2.048 ms over 10,240 blocks gives 200 ns.
    state.counters["ns_per_block"] = benchmark::Counter(static_cast<double>(kBlocks) * 1e-9,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

void SysmemPhase(benchmark::State &state)
{
    runPhase(state, [](long size) { return sysmem_newptr(size); }, [](void *block) { sysmem_freeptr(block); });
}

void MallocPhase(benchmark::State &state)
{
    runPhase(state, [](long size) { return std::malloc(static_cast<size_t>(size)); },
             [](void *block) { std::free(block); });
}

// DenseRange includes both ends, so the arguments are 0 to 3; a row added to kPhases is picked up
// by both registrations.
BENCHMARK(SysmemPhase)->DenseRange(0, std::size(kPhases) - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(MallocPhase)->DenseRange(0, std::size(kPhases) - 1)->Unit(benchmark::kMillisecond);

/* The whole of membench with its report lines, which are checked and not measured apart. */
void ZovMembench(benchmark::State &state)
{
    std::string out;
    for (auto _ : state) {
        // Switched on anew each round because the round ends by switching it off. Collecting the
        // text happens with the timer paused, but the writing of the report lines is timed.
        zov::app::setDebugOutputCapture(true);
        zov_membench_cfn(nullptr);
        state.PauseTiming();
        out = zov::app::takeDebugOutput();
        zov::app::setDebugOutputCapture(false);
        state.ResumeTiming();
    }
    // Only the last round's report is checked, since each round replaces the text.
    for (const char *line : {"entering getbytes iteration", "entering 1. > getbytes iteration",
                             "entering 2. > getbytes iteration", "entering 3. > getbytes iteration"})
        require(out.find(line) != std::string::npos, "membench skipped a phase");
    if (std::getenv("ZOV_BENCH_SHOW_MEMBENCH"))
        std::fprintf(stderr, "%s\n", out.c_str());
}

BENCHMARK(ZovMembench)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    unsetenv("DISPLAY"); // headless: nothing touches X
    // The process number keeps runs at the same time out of each other's files.
    g_folder = fs::temp_directory_path() / ("zov-bench-zovmessages-" + std::to_string(getpid()));
    fs::create_directories(g_folder / "config");
    // Both variables are set before zov_startup, so whatever it looks up through them lands in the
    // temporary folder and not in the user's own.
    setenv("XDG_CONFIG_HOME", (g_folder / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (g_folder / "data").c_str(), 1);
    zov::app::setDebugOutputCapture(true); // start-up's own log lines
    zov_startup();
    // Gives work queued during start-up a chance to run now, outside the measurements.
    for (int pass = 0; pass < 100; ++pass)
        sched_dequeue();
    // Takes and drops the captured start-up lines before capture ends.
    zov::app::takeDebugOutput();
    zov::app::setDebugOutputCapture(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(g_folder);
    return 0;
}
