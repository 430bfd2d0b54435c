/* The plug-in wrapper's "perform" beside the plug-in's own processBlock called directly on the
   same instance (the floor), at 64 and 256 samples with 4 MIDI note events a vector: mda DX10
   (LV2), ZamComp (VST3) and a fake processor that does nothing (the bare overhead). Plug-ins
   that are not installed are skipped. Then a report, not a timing: a JACK server with the
   dummy driver at 48 kHz and 256 frames runs through "jaudiowrapper" for
   ZOV_BENCH_JACK_SECONDS (default 60) seconds, and the callbacks are counted against the count
   expected, with the device's xruns. */
#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audiohost/audiowrapper.h"
#include "audiohost/pluginformats.h"
#include "audiohost/pluginwrapper.h"
#include "benchhome.h"
#include "data/datastartup.h"
#include "fakeplugins.h"
#include "files/pathnames.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/messagingstartup.h"
#include "object/objects.h"
#include "time/timestartup.h"

namespace {

struct Plugin {
    const char *format, *file, *identifier;
};

// Benchmark argument 0 is an index into this table, so plugInArguments must count as many rows as
// there are here.
const Plugin plugins[] = {
    {"VST", "null.vst", ""},
    {"LV2", "/usr/lib/lv2/mda.lv2", "http://drobilla.net/plugins/mda/DX10"},
    {"VST3", "/usr/lib/vst3/ZamComp.vst3", ""},
};

std::string g_home;

void start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // JUCE takes the thread that first asks for the message manager as its message thread, so this
    // comes first, on the main thread.
    juce::MessageManager::getInstance();
    zov::messaging::startup();
    zov::data::addDataStartup();
    zov::time::startScheduling();
    g_home = zovbench::startFilesInTemporaryHome();
    zov::audiohost::registerClasses();
    static zovtest::FakeFormat fake("VST");
    zov::audiohost::setTestPluginFormats({&fake});
}

// Answers a wrapper that the caller frees with object_free, or null when the file or its folder
// can't be found.
t_jpluginwrapper *make(const Plugin &p)
{
    start();
    std::string file = p.file;
    if (file[0] != '/') {
        file = g_home + "/" + file;
        // The fake plug-in needs a file on disk to pass the existence test below; the temporary
        // stream closes it at once.
        std::ofstream(file) << "fake";
    }
    if (!std::filesystem::exists(file))
        return nullptr;
    const std::filesystem::path whole(file);
    short path = 0;
    char none[MAX_PATH_CHARS];
    // Folder and file name go to the wrapper apart: /usr/lib/vst3/ZamComp.vst3 becomes a path id
    // for /usr/lib/vst3 and the name ZamComp.vst3.
    if (path_frompathname(whole.parent_path().c_str(), &path, none) != 0)
        return nullptr;
    const std::string name = whole.filename().string();
    return static_cast<t_jpluginwrapper *>(object_new(gensym("nobox"), gensym("jpluginwrapper"), gensym(p.format),
                                                      name.c_str(), reinterpret_cast<void *>(intptr_t(path)), nullptr,
                                                      p.identifier, nullptr));
}

// left and right are declared before channels, whose initializer takes their data pointers, and
// members are built in that order. A copy's channels would still point at the samples of the
// original.
struct Vector {
    explicit Vector(int samples) : left(size_t(samples), 0.1f), right(size_t(samples), 0.1f) {}
    std::vector<float> left, right;
    float *channels[2] = {left.data(), right.data()};
};

// Three MIDI bytes and one of padding a row, matching the queues' four-byte entries. Both notes
// switched on (0x90) are switched off (0x80) in the same vector, so none is held into the next
// round.
const uint8_t notes[4][4] = {{0x90, 60, 100, 0}, {0x90, 64, 100, 0}, {0x80, 60, 0, 0}, {0x80, 64, 0, 0}};

/* The wrapper of the benchmark's plug-in (argument 0), or null after skipping the benchmark. */
t_jpluginwrapper *wrapperFor(benchmark::State &state)
{
    const Plugin &p = plugins[state.range(0)];
    t_jpluginwrapper *x = make(p);
    if (!x)
        state.SkipWithError("plug-in not installed");
    else
        state.SetLabel(p.file);
    return x;
}

void BM_Perform(benchmark::State &state)
{
    const int samples = int(state.range(1));
    t_jpluginwrapper *x = wrapperFor(state);
    if (!x)
        return;
    object_method(x, gensym("setsamplerateandvectorsize"), reinterpret_cast<void *>(48000L),
                  reinterpret_cast<void *>(long(samples)));
    t_lockfreequeue *in = lockfreequeue_new(64, 4);
    t_lockfreequeue *out = lockfreequeue_new(64, 4);
    Vector v(samples);
    for (auto _ : state) {
        for (const auto &n : notes)
            lockfreequeue_push(in, n);
        jpluginwrapper_perform(x, v.channels, 2, samples, in, out);
        uint8_t e[4];
        // Emptied in each round so that events coming out can't pile up until the queue is full.
        while (lockfreequeue_pop(out, e) == LOCKFREEQUEUE_DONE) {
        }
    }
    object_free(x);
    lockfreequeue_free(in);
    lockfreequeue_free(out);
    sysmem_freeptr(in);
    sysmem_freeptr(out);
}

void BM_ProcessBlock(benchmark::State &state)
{
    const int samples = int(state.range(1));
    t_jpluginwrapper *x = wrapperFor(state);
    if (!x)
        return;
    // Borrowed from the wrapper, so it must not be used after object_free below.
    juce::AudioPluginInstance *plugin = x->plugin.load();
    plugin->prepareToPlay(48000, samples);
    Vector v(samples);
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    // Space is reserved now so that addEvent need not allocate inside the loop.
    midi.ensureSize(1024);
    for (auto _ : state) {
        audio.setDataToReferTo(v.channels, 2, samples);
        midi.clear();
        // Program change (0xC0) and channel pressure (0xD0) have two bytes, other channel messages
        // three: 0x90 & 0xE0 is 0x80, so a note-on gets 3.
        for (const auto &n : notes)
            midi.addEvent(n, (n[0] & 0xE0) == 0xC0 ? 2 : 3, 0);
        plugin->processBlock(audio, midi);
        benchmark::DoNotOptimize(midi.getNumEvents());
    }
    object_free(x);
}

void plugInArguments(benchmark::internal::Benchmark *b)
{
    for (int p = 0; p < 3; ++p)
        for (int samples : {64, 256})
            b->Args({p, samples});
}

BENCHMARK(BM_Perform)->Apply(plugInArguments);
BENCHMARK(BM_ProcessBlock)->Apply(plugInArguments);

// Atomic because the device's callback thread adds to it while the main thread resets and reads
// it.
std::atomic<long> g_callbacks{0};

void countCallback(t_object *, float **, int32_t, float **outputs, int32_t numOutputs, int32_t samples)
{
    for (int c = 0; c < numOutputs; ++c)
        std::fill(outputs[c], outputs[c] + samples, 0.0f);
    ++g_callbacks;
}

void BM_JackDummyReport(benchmark::State &state)
{
    if (!std::filesystem::exists("/usr/bin/jackd")) {
        state.SkipWithError("jackd is not installed");
        return;
    }
    start();
    // Text that is no number gives atoi's 0, which is raised to 1 second.
    const char *given = getenv("ZOV_BENCH_JACK_SECONDS");
    const int seconds = given ? std::max(1, atoi(given)) : 60;
    // The process id keeps this server's name apart from that of a server already running.
    const std::string server = "zovbench" + std::to_string(getpid());
    const pid_t jackd = fork();
    if (jackd == 0) {
        execl("/usr/bin/jackd", "jackd", "--no-realtime", "-n", server.c_str(), "-d", "dummy", "-r", "48000", "-p",
              "256", static_cast<char *>(nullptr));
        // Reached only if execl fails; _exit leaves without running the exit handlers copied from
        // the parent.
        _exit(127);
    }
    // The JACK client library reads this name, so it must be set before the device is created.
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    for (auto _ : state) {
        auto *x = static_cast<t_jaudiowrapper *>(object_new(gensym("nobox"), gensym("jaudiowrapper"), nullptr,
                                                            gensym("JACK")));
        // The server needs time to come up: up to 100 tries, 100 ms apart, give it about 10
        // seconds.
        for (int tries = 0; tries < 100 && !x->device; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            t_symbol **names = nullptr;
            long count = 0;
            object_method(x, gensym("getdevicenames"), reinterpret_cast<void *>(1L), &names, &count);
            sysmem_freeptr(names);
            object_method(x, gensym("createdevice"), gensym("system"), gensym("system"));
        }
        if (!x->device) {
            state.SkipWithError("the JACK server did not answer");
            object_free(x);
            // Leaves the loop rather than the function, so that the server is still stopped below.
            break;
        }
        object_method(x, gensym("setsamplerate"), reinterpret_cast<void *>(48000L));
        object_method(x, gensym("setvectorsize"), reinterpret_cast<void *>(256L));
        object_method(x, gensym("setiocallback"), reinterpret_cast<void *>(&countCallback));
        g_callbacks = 0;
        const auto began = std::chrono::steady_clock::now();
        object_method(x, gensym("start"));
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        object_method(x, gensym("stop"));
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        state.counters["callbacks"] = double(g_callbacks.load());
        // One callback per 256 frames at 48 kHz is 187.5 a second, so 60 seconds should give
        // 11,250.
        state.counters["expected"] = elapsed * 48000.0 / 256.0;
        state.counters["xruns"] = x->device->getXRunCount();
        object_free(x);
    }
    kill(jackd, SIGTERM);
    // Reaps the child so that it does not stay behind as a zombie.
    waitpid(jackd, nullptr, 0);
}

// One round lasts the whole listening time, so the library must not repeat it to refine a timing.
BENCHMARK(BM_JackDummyReport)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
