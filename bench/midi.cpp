/* MIDI input latency and output cost.
   Latency: a driver thread enqueues a note-on; the timer thread (overdrive) takes it from the
   ring, routes it and notein's outlet stamps the host clock in a sink. The floor beside it is a
   std::condition_variable hand-off to a thread that calls a function pointer. Both report the
   median and the 99th percentile in microseconds.
   Output: noteout fed by an outlet, beside a plain nested call of the driver's output
   function through a pointer. */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "kernel/objectmaker.h"
#include "kernel/symbols.h"
#include "messaging/messagingstartup.h"
#include "messaging/outlets.h"
#include "midi/midistartup.h"
#include "midi/sysmidi.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "time/scheduler.h"
#include "time/timerthread.h"
#include "time/timestartup.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long> g_sent{0};
std::atomic<Clock::time_point::rep> g_arrived{0};

void countOutput(t_object *, t_midiport *, long, unsigned char, unsigned char, unsigned char) { g_sent.fetch_add(1, std::memory_order_relaxed); }

struct Sink {
    t_object ob;
};
void sinkInt(Sink *, t_atom_long) { g_arrived.store(Clock::now().time_since_epoch().count(), std::memory_order_release); }

t_class *sinkClass()
{
    static t_class *const c = [] {
        t_class *k = class_new("bench_midi_sink", nullptr, nullptr, sizeof(Sink), nullptr, 0);
        class_addmethod(k, zov::asMethod(&sinkInt), "int", ATOM_LONG, 0);
        return k;
    }();
    return c;
}

void driverInfo(t_mididriver *x)
{
    x->d_name = gensym("benchmidi");
    x->d_accept = 1;
    x->d_output = &countOutput;
}

t_midiport *g_in = nullptr;
t_midiport *g_out = nullptr;
t_object *g_driver = nullptr;

void start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        zov::messaging::startup();
        zov::objects::startup();
        zov::midi::startup();
        zov::start_object_system();
        zov::time::startScheduling();
        internals_initclass();
        sysmidi_init();
        t_class *k = class_new("bench_midi_driver", nullptr, nullptr, sizeof(t_mididriver), nullptr, 0);
        class_addmethod(k, zov::asMethod(&driverInfo), "mididriverinfo", 0);
        g_driver = static_cast<t_object *>(object_alloc(k));
        object_method(g_driver, gensym("mididriverinfo"));
        sysmidi_adddriver(sysmidi_getinstance(), gensym("benchmidi"), g_driver);
        g_in = sysmidi_createport(sysmidi_uniqueid(), 0, gensym("bench in"), g_driver, 1, SYSMIDI_ENABLED);
        g_out = sysmidi_createport(sysmidi_uniqueid(), 0, gensym("bench out"), g_driver, 0, SYSMIDI_ENABLED);
        g_zov_preempt = 1;
        sched_start();
    });
}

/* Each iteration: a new thread does send, this thread waits for the sink's stamp; the median
   and the 99th percentile of the times between. */
void measureHandOffs(benchmark::State &state, const std::function<void()> &send)
{
    std::vector<double> micros;
    for (auto _ : state) {
        g_arrived.store(0);
        const auto sent = Clock::now();
        std::thread driver(send);
        driver.join();
        while (g_arrived.load(std::memory_order_acquire) == 0)
            std::this_thread::yield();
        micros.push_back(std::chrono::duration<double, std::micro>(
                             Clock::duration(g_arrived.load() - sent.time_since_epoch().count()))
                             .count());
    }
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

void MidiInputLatency(benchmark::State &state)
{
    start();
    t_object *notein = static_cast<t_object *>(newinstance(gensym("notein"), 0, nullptr));
    auto *sink = static_cast<Sink *>(object_alloc(sinkClass()));
    outlet_add(outlet_nth(notein, 0), &sink->ob);
    const unsigned char note[] = {0x90, 60, 100};
    measureHandOffs(state, [&] { sysmidi_enqbigpacket(g_in, note, 3, 1, 0.0); });
    outlet_rm(outlet_nth(notein, 0), &sink->ob);
    object_free(notein);
    object_free(sink);
}
BENCHMARK(MidiInputLatency)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void ConditionVariableHandOffFloor(benchmark::State &state)
{
    std::mutex lock;
    std::condition_variable wake;
    bool pending = false, stop = false;
    void (*call)(Sink *, t_atom_long) = &sinkInt;
    std::thread worker([&] {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            wake.wait(hold, [&] { return pending || stop; });
            if (stop)
                return;
            pending = false;
            call(nullptr, 60);
        }
    });
    measureHandOffs(state, [&] {
        std::lock_guard<std::mutex> hold(lock);
        pending = true;
        wake.notify_one();
    });
    {
        std::lock_guard<std::mutex> hold(lock);
        stop = true;
    }
    wake.notify_one();
    worker.join();
}
BENCHMARK(ConditionVariableHandOffFloor)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void NoteoutFromAnOutlet(benchmark::State &state)
{
    start();
    t_atom args[1];
    atom_setlong(args, 1);
    t_object *noteout = static_cast<t_object *>(newinstance(gensym("noteout"), 1, args));
    auto *source = static_cast<Sink *>(object_alloc(sinkClass()));
    t_outlet *out = c_outlet_new(&source->ob, nullptr);
    outlet_add(out, noteout);
    for (auto _ : state)
        outlet_int(out, 60);
    benchmark::DoNotOptimize(g_sent.load());
    outlet_rm(out, noteout);
    object_free(source);
    object_free(noteout);
}
BENCHMARK(NoteoutFromAnOutlet);

[[gnu::noinline]] void nestedSend(t_mididriver_output out, t_midiport *port, t_atom_long v)
{
    out(g_driver, port, 3, 0x90, static_cast<unsigned char>(v), 0);
}

void PlainNestedDriverCall(benchmark::State &state)
{
    start();
    t_mididriver_output volatile out = &countOutput;
    for (auto _ : state)
        nestedSend(out, g_out, 60);
    benchmark::DoNotOptimize(g_sent.load());
}
BENCHMARK(PlainNestedDriverCall);

} // namespace

BENCHMARK_MAIN();
