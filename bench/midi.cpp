/* MIDI input latency and output cost.
   Latency: a driver thread enqueues a note-on; the timer thread (overdrive) takes it from the
   ring, routes it and notein's outlet stamps the host clock in a sink. The floor beside it is a
   std::condition_variable hand-off to a thread that calls a function pointer. The driver
   thread lives through the run and sends 200 us after the last note arrived; both report the
   median and the 99th percentile in microseconds, from just before the send to the stamp.
   Output: noteout fed by an outlet, beside a plain nested call of the driver's output
   function through a pointer.
   midiparse fed a running-status stream, beside the same state machine in plain C++ whose
   outputs are nested function-pointer calls, and juce::MidiMessage over the same bytes.
   A generated format 0 file of 100,000 events read into seq and written by it, beside
   juce::MidiFile (readFrom with convertTimestampTicksToSeconds, writeTo format 0), in MB/s.
   10,000 clients on a pass setclock fired by one number (once as they are, once re-setting
   themselves as they fire), beside the same clocks on the scheduler. */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <juce_audio_basics/juce_audio_basics.h>

#include "kernel/objectmaker.h"
#include "kernel/symbols.h"
#include "messaging/messagingstartup.h"
#include "messaging/outlets.h"
#include "midi/midiseq.h"
#include "midi/midistartup.h"
#include "midi/sysmidi.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "time/clocks.h"
#include "time/deferred.h"
#include "time/scheduler.h"
#include "time/setclock.h"
#include "kernel/dispatch.h"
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
void sinkInt(Sink *, t_atom_long)
{
    g_arrived.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
    g_arrived.notify_all();
}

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

/* A driver thread that lives through the run does `send` when told; the time from just
   before it sends to the sink's stamp, per hand-off, gives the median and the 99th percentile.
   The driver thread and this one block rather than spin while they wait, so that they take no
   processor from the threads being measured on a busy machine. */
void measureHandOffs(benchmark::State &state, const std::function<void()> &send)
{
    std::atomic<int> go{0}; /* 1: send once, -1: end */
    std::atomic<Clock::time_point::rep> sentAt{0};
    std::thread driver([&] {
        for (;;) {
            go.wait(0);
            if (go.load() < 0)
                return;
            go.store(0);
            sentAt.store(Clock::now().time_since_epoch().count());
            send();
        }
    });
    std::vector<double> micros;
    for (auto _ : state) {
        /* Notes come apart: the receiver has finished with the last one and waits again. */
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        g_arrived.store(0);
        go.store(1);
        go.notify_one();
        g_arrived.wait(0);
        micros.push_back(
            std::chrono::duration<double, std::micro>(Clock::duration(g_arrived.load() - sentAt.load())).count());
    }
    go.store(-1);
    go.notify_one();
    driver.join();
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

/* midiparse and its plain peer */

std::vector<t_atom_long> runningStatusStream()
{
    std::vector<t_atom_long> bytes = {0x90};
    for (int i = 0; i < 30000; ++i) {
        bytes.push_back(36 + i % 60);
        bytes.push_back(i % 2 ? 0 : 100);
    }
    return bytes;
}

std::atomic<long> g_parsed{0};
void sinkList(Sink *, t_symbol *, long, t_atom *) { g_parsed.fetch_add(1, std::memory_order_relaxed); }
void sinkCount(Sink *, t_atom_long) { g_parsed.fetch_add(1, std::memory_order_relaxed); }

t_class *listSinkClass()
{
    static t_class *const c = [] {
        t_class *k = class_new("bench_midi_listsink", nullptr, nullptr, sizeof(Sink), nullptr, 0);
        class_addmethod(k, zov::asMethod(&sinkList), "list", ATOM_VARLIST, 0);
        class_addmethod(k, zov::asMethod(&sinkCount), "int", ATOM_LONG, 0);
        return k;
    }();
    return c;
}

void MidiparseRunningStatus(benchmark::State &state)
{
    start();
    t_object *parse = static_cast<t_object *>(newinstance(gensym("midiparse"), 0, nullptr));
    auto *sink = static_cast<Sink *>(object_alloc(listSinkClass()));
    outlet_add(outlet_nth(parse, 0), &sink->ob);
    outlet_add(outlet_nth(parse, 6), &sink->ob);
    /* Fed through a cord, as midiin feeds it. */
    auto *source = static_cast<Sink *>(object_alloc(sinkClass()));
    t_outlet *feed = c_outlet_new(&source->ob, nullptr);
    outlet_add(feed, parse);
    const std::vector<t_atom_long> bytes = runningStatusStream();
    for (auto _ : state)
        for (t_atom_long b : bytes)
            outlet_int(feed, b);
    state.SetItemsProcessed(state.iterations() * static_cast<long>(bytes.size()));
    outlet_rm(feed, parse);
    outlet_rm(outlet_nth(parse, 0), &sink->ob);
    outlet_rm(outlet_nth(parse, 6), &sink->ob);
    object_free(source);
    object_free(parse);
    object_free(sink);
}
BENCHMARK(MidiparseRunningStatus);

struct PlainParser {
    long status = -1, pending = -1;
    void (*channel)(long);
    void (*pair)(long, long);
};
void plainChannel(long) { g_parsed.fetch_add(1, std::memory_order_relaxed); }
void plainPair(long, long) { g_parsed.fetch_add(1, std::memory_order_relaxed); }

[[gnu::noinline]] void plainParse(PlainParser &p, t_atom_long v)
{
    if (v >= 128) {
        p.status = static_cast<long>(v & 0xFF);
        p.pending = -1;
        return;
    }
    long d = static_cast<long>(v & 0x7F);
    if ((p.status & 0xF0) == 0x90) {
        if (p.pending < 0) {
            p.pending = d;
            return;
        }
        p.channel((p.status & 0x0F) + 1);
        p.pair(p.pending, d);
        p.pending = -1;
    }
}

void PlainParserRunningStatus(benchmark::State &state)
{
    const std::vector<t_atom_long> bytes = runningStatusStream();
    PlainParser p{-1, -1, &plainChannel, &plainPair};
    PlainParser *volatile pp = &p;
    for (auto _ : state)
        for (t_atom_long b : bytes)
            plainParse(*pp, b);
    state.SetItemsProcessed(state.iterations() * static_cast<long>(bytes.size()));
}
BENCHMARK(PlainParserRunningStatus);

void JuceMidiMessageRunningStatus(benchmark::State &state)
{
    std::vector<juce::uint8> bytes;
    for (t_atom_long b : runningStatusStream())
        bytes.push_back(static_cast<juce::uint8>(b));
    for (auto _ : state) {
        /* The constructor takes the running status but does not hand it back: a data byte with
           none known is "used" as -1 bytes, so the caller must carry it. */
        juce::uint8 last = 0;
        const juce::uint8 *p = bytes.data();
        int left = static_cast<int>(bytes.size());
        while (left > 0) {
            int used = 0;
            juce::MidiMessage m(p, left, used, last, 0.0, false);
            benchmark::DoNotOptimize(m.getNoteNumber());
            if (used <= 0)
                break;
            last = m.getRawData()[0];
            p += used;
            left -= used;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(bytes.size()));
}
BENCHMARK(JuceMidiMessageRunningStatus);

/* Standard MIDI Files of 100,000 events */

std::string g_fileDir;

std::string generatedFile()
{
    static const std::string path = [] {
        g_fileDir = (std::filesystem::temp_directory_path() / "zov_bench_midi").string();
        std::filesystem::create_directories(g_fileDir);
        std::string name = g_fileDir + "/hundredthousand.mid";
        juce::MidiMessageSequence track;
        for (int i = 0; i < 100000; ++i)
            track.addEvent(juce::MidiMessage::noteOn(1 + i % 16, 36 + i % 60, static_cast<juce::uint8>(1 + i % 126)),
                           static_cast<double>(i * 12));
        juce::MidiFile file;
        file.setTicksPerQuarterNote(96);
        file.addTrack(track);
        juce::FileOutputStream out{juce::File(name)};
        out.setPosition(0);
        out.truncate();
        file.writeTo(out, 0);
        return name;
    }();
    return path;
}

void SeqReadsHundredThousandEvents(benchmark::State &state)
{
    start();
    const std::string name = generatedFile();
    t_object *seq = static_cast<t_object *>(newinstance(gensym("seq"), 0, nullptr));
    for (auto _ : state)
        midiseq_readfrom(reinterpret_cast<t_midiseq *>(seq), name.c_str(), 0);
    state.counters["events"] = static_cast<double>(reinterpret_cast<t_midiseq *>(seq)->count);
    state.SetBytesProcessed(state.iterations() * static_cast<long>(std::filesystem::file_size(name)));
    object_free(seq);
}
BENCHMARK(SeqReadsHundredThousandEvents)->Unit(benchmark::kMillisecond);

void JuceMidiFileReadsHundredThousandEvents(benchmark::State &state)
{
    const std::string name = generatedFile();
    int events = 0;
    for (auto _ : state) {
        juce::FileInputStream in{juce::File(name)};
        juce::MidiFile file;
        file.readFrom(in);
        file.convertTimestampTicksToSeconds();
        events = file.getTrack(0)->getNumEvents();
    }
    state.counters["events"] = events;
    state.SetBytesProcessed(state.iterations() * static_cast<long>(std::filesystem::file_size(name)));
}
BENCHMARK(JuceMidiFileReadsHundredThousandEvents)->Unit(benchmark::kMillisecond);

void SeqWritesHundredThousandEvents(benchmark::State &state)
{
    start();
    const std::string name = generatedFile();
    const std::string out = g_fileDir + "/seqwritten.mid";
    auto *seq = reinterpret_cast<t_midiseq *>(newinstance(gensym("seq"), 0, nullptr));
    midiseq_readfrom(seq, name.c_str(), 0);
    for (auto _ : state)
        midiseq_writeto(seq, out.c_str(), 0);
    state.SetBytesProcessed(state.iterations() * static_cast<long>(std::filesystem::file_size(out)));
    object_free(seq);
}
BENCHMARK(SeqWritesHundredThousandEvents)->Unit(benchmark::kMillisecond);

void JuceMidiFileWritesHundredThousandEvents(benchmark::State &state)
{
    const std::string name = generatedFile();
    const std::string out = g_fileDir + "/jucewritten.mid";
    juce::FileInputStream in{juce::File(name)};
    juce::MidiFile file;
    file.readFrom(in);
    for (auto _ : state) {
        juce::File target(out);
        target.deleteFile();
        juce::FileOutputStream stream(target);
        file.writeTo(stream, 0);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long>(std::filesystem::file_size(out)));
}
BENCHMARK(JuceMidiFileWritesHundredThousandEvents)->Unit(benchmark::kMillisecond);

/* 10,000 clients fired at once */

std::atomic<long> g_clientCalls{0};
void clientCall(void *) { g_clientCalls.fetch_add(1, std::memory_order_relaxed); }

/* The calls since the last reading over the iterations: 10,000 when every client fired. */
double firedPerIteration(const benchmark::State &state)
{
    double calls = static_cast<double>(g_clientCalls.exchange(0));
    return state.iterations() ? calls / static_cast<double>(state.iterations()) : 0.0;
}

void SetclockFiresTenThousandClients(benchmark::State &state)
{
    start();
    t_atom name;
    atom_setsym(&name, gensym("bench_setclock"));
    auto *sc = static_cast<t_object *>(newinstance(gensym("setclock"), 1, &name));
    std::vector<t_clock *> clients;
    for (int i = 0; i < 10000; ++i)
        clients.push_back(clock_new(nullptr, zov::asMethod(&clientCall)));
    double t = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 10000; ++i)
            setclock_fdelay(sc, clients[static_cast<size_t>(i)], static_cast<double>(i % 100) + 1);
        state.ResumeTiming();
        t += 1000;
        zov::time::setclockNumber(reinterpret_cast<t_setclock *>(sc), t);
    }
    state.counters["fired_per_iteration"] = firedPerIteration(state);
    for (t_clock *c : clients)
        clock_free(c);
    object_free(sc);
}
BENCHMARK(SetclockFiresTenThousandClients)->Unit(benchmark::kMillisecond);

/* The same clients re-setting themselves from their call with delay 0: each fires once a
   number and waits for the next, placed before the clients still due. */
t_object *g_repeatSource = nullptr;
std::vector<t_clock *> g_repeating;
void repeatingCall(void *index)
{
    g_clientCalls.fetch_add(1, std::memory_order_relaxed);
    setclock_fdelay(g_repeatSource, g_repeating[reinterpret_cast<size_t>(index)], 0.0);
}

void SetclockFiresTenThousandRepeatingClients(benchmark::State &state)
{
    start();
    t_atom name;
    atom_setsym(&name, gensym("bench_setclock_repeat"));
    g_repeatSource = static_cast<t_object *>(newinstance(gensym("setclock"), 1, &name));
    for (size_t i = 0; i < 10000; ++i)
        g_repeating.push_back(clock_new(reinterpret_cast<void *>(i), zov::asMethod(&repeatingCall)));
    for (size_t i = 0; i < g_repeating.size(); ++i)
        setclock_fdelay(g_repeatSource, g_repeating[i], static_cast<double>(i % 100) + 1);
    double t = 0;
    for (auto _ : state) {
        t += 1000;
        zov::time::setclockNumber(reinterpret_cast<t_setclock *>(g_repeatSource), t);
    }
    state.counters["fired_per_iteration"] = firedPerIteration(state);
    for (t_clock *c : g_repeating)
        clock_free(c);
    g_repeating.clear();
    object_free(g_repeatSource);
}
BENCHMARK(SetclockFiresTenThousandRepeatingClients)->Unit(benchmark::kMillisecond);

void SchedulerFiresTenThousandClocks(benchmark::State &state)
{
    start();
    std::vector<t_clock *> clients;
    t_scheduler *s = scheduler_new();
    /* One run fires all of them, as one number fires all of the setclock's. */
    long throttle = 0;
    sched_setpollthrottle(1L << 20, &throttle);
    for (int i = 0; i < 10000; ++i)
        clients.push_back(clock_new_withscheduler(nullptr, zov::asMethod(&clientCall), s));
    double t = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t_scheduler *previous = scheduler_set(s);
        scheduler_settime(s, t);
        for (int i = 0; i < 10000; ++i)
            clock_fdelay(clients[static_cast<size_t>(i)], static_cast<double>(i % 100) + 1);
        scheduler_set(previous);
        state.ResumeTiming();
        t += 1000;
        scheduler_run(s, t);
    }
    state.counters["fired_per_iteration"] = firedPerIteration(state);
    sched_setpollthrottle(throttle, nullptr);
    for (t_clock *c : clients)
        clock_free(c);
    object_free(s);
}
BENCHMARK(SchedulerFiresTenThousandClocks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
