/* Scripting a patcher, 1,000 messages an iteration: "script newobject" beside making the same
   boxes from their text (newobject_fromboxtext, its floor), and "script connect" by scripting
   names beside jpatcher_connectobj on the same boxes. The patchers are made and freed outside
   the timing; the counter gives µs per message. Run with --benchmark_repetitions and
   --benchmark_enable_random_interleaving for medians. */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data/dictionary.h"
#include "kernel/consolesink.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"
#include "patcherlayers.h"

namespace {

// Also the number of boxes or cords that the checks after an iteration expect, and the figure the
// counter divides by.
constexpr int kMessages = 1000;

// Makes the cheapest box that can still be connected: no state and one outlet, from which the
// cords of the connect benchmarks leave. The arguments are ignored, and a failed allocation is
// returned as null.
void *scriptBenchNew(t_symbol *, long, t_atom *)
{
    t_object *x = static_cast<t_object *>(object_alloc(class_findbyname(gensym("box"), gensym("scriptbench"))));
    if (x)
        outlet_new(x, nullptr);
    return x;
}

void scriptBenchInt(t_object *, t_atom_long) {}

// Called at the head of each timeMessages run, so it must bear repeating: the class is made and
// registered only when startPatcherLayers returns true.
void start()
{
    if (!zovbench::startPatcherLayers())
        return;
    zov::ConsoleSink::instance().setEcho(false);
    t_class *c = class_new("scriptbench", zov::asMethod(&scriptBenchNew), nullptr, sizeof(t_object), nullptr,
                           ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&scriptBenchInt), "int", ATOM_LONG, 0);
    class_register(gensym("box"), c);
}

// The caller owns the patcher; timeMessages frees it at the end of the iteration.
t_jpatcher *newPatcher()
{
    return static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
}

// Takes the whole message after the word "script", its first atom being the command. Callers send
// the same vector again, so its atoms must still be as they were after a send.
void script(t_jpatcher *p, std::vector<t_atom> &atoms)
{
    typedmess(reinterpret_cast<t_object *>(p), gensym("script"), static_cast<short>(atoms.size()), atoms.data());
}

/* A patcher of boxes named n0, n1, ...; their boxes in order. */
t_jpatcher *namedBoxes(std::vector<t_object *> &boxes)
{
    t_jpatcher *p = newPatcher();
    boxes.clear();
    // One box more than there are messages, because a chain of 1,000 cords joins 1,001 boxes.
    for (int i = 0; i < kMessages + 1; ++i) {
        // Lays the boxes out in rows of 50, 20 apart across and 30 apart down: box 123 stands at x
        // = 20 * 23 = 460, y = 30 * 2 = 60.
        std::vector<t_atom> atoms = {zov::symbolAtom(gensym("newdefault")),
                                     zov::symbolAtom(gensym(("n" + std::to_string(i)).c_str())),
                                     zov::longAtom(20 * (i % 50)), zov::longAtom(30 * (i / 50)),
                                     zov::symbolAtom(gensym("scriptbench"))};
        script(p, atoms);
        // Looking the box up by name keeps boxes[i] in step with the name "n" + i, so that
        // ConnectObj makes the same cords as ScriptConnect.
        boxes.push_back(jpatcher_getnamedbox(p, gensym(("n" + std::to_string(i)).c_str())));
    }
    return p;
}

/* Times `send` over a patcher that `make` makes and that is freed after, outside the timing;
   `made` checks the patcher afterwards. The counter gives µs per message. */
template <typename Make, typename Send, typename Made>
void timeMessages(benchmark::State &state, Make make, Send send, Made made, const char *failure)
{
    start();
    for (auto _ : state) {
        state.PauseTiming();
        t_jpatcher *p = make();
        state.ResumeTiming();
        send(p);
        state.PauseTiming();
        // SkipWithError does not leave the loop body, so the patcher is still freed below.
        if (!made(p))
            state.SkipWithError(failure);
        object_free(p);
        // The timer has to run again before the loop comes round, since the next pass starts by
        // pausing it.
        state.ResumeTiming();
    }
    // The library multiplies the value by the iterations, divides by the time and inverts: at 5 ms
    // an iteration, 0.005 / (1000 * 1e-6) = 5, so the number reads as microseconds.
    state.counters["us_per_message"] = benchmark::Counter(kMessages * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                                benchmark::Counter::kInvert);
}

// An exact count works because newPatcher starts with no boxes. It would fail for a patcher from
// namedBoxes, which holds 1,001.
bool allBoxesMade(t_jpatcher *p) { return linklist_getsize(p->boxes) == kMessages; }
// One refused connection is enough to fail this, so a run that skipped work is not reported as a
// fast one.
bool allCordsMade(t_jpatcher *p) { return linklist_getsize(p->lines) == kMessages; }

void ScriptNewobject(benchmark::State &state)
{
    // One message serves for all the boxes, so building its atoms stays out of the timing.
    std::vector<t_atom> atoms = {zov::symbolAtom(gensym("newobject")), zov::symbolAtom(gensym("scriptbench"))};
    timeMessages(
        state, newPatcher,
        [&](t_jpatcher *p) {
            for (int i = 0; i < kMessages; ++i)
                script(p, atoms);
        },
        allBoxesMade, "a box was not made");
}

void NewobjectFromBoxtext(benchmark::State &state)
{
    timeMessages(
        state, newPatcher,
        [](t_jpatcher *p) {
            for (int i = 0; i < kMessages; ++i)
                benchmark::DoNotOptimize(newobject_fromboxtext(reinterpret_cast<t_object *>(p), "scriptbench"));
        },
        allBoxesMade, "a box was not made");
}

void ScriptConnect(benchmark::State &state)
{
    // The messages are built once and hold names, not boxes, so they stay valid for each new
    // patcher. Message i joins outlet 0 of box i to inlet 0 of box i + 1, and finding both names
    // is part of what is timed.
    std::vector<t_object *> boxes;
    std::vector<std::vector<t_atom>> messages;
    for (int i = 0; i < kMessages; ++i)
        messages.push_back({zov::symbolAtom(gensym("connect")), zov::symbolAtom(gensym(("n" + std::to_string(i)).c_str())),
                            zov::longAtom(0), zov::symbolAtom(gensym(("n" + std::to_string(i + 1)).c_str())),
                            zov::longAtom(0)});
    timeMessages(
        state, [&] { return namedBoxes(boxes); },
        [&](t_jpatcher *p) {
            for (auto &m : messages)
                script(p, m);
        },
        allCordsMade, "a cord was not made");
}

void ConnectObj(benchmark::State &state)
{
    // Refilled by namedBoxes for each iteration. The pointers from the last one are dead by then,
    // as their patcher has been freed.
    std::vector<t_object *> boxes;
    timeMessages(
        state, [&] { return namedBoxes(boxes); },
        [&](t_jpatcher *p) {
            // The last pass reads boxes[1000], the extra box that namedBoxes makes.
            for (size_t i = 0; i < static_cast<size_t>(kMessages); ++i)
                jpatcher_connectobj(p, boxes[i], 0, boxes[i + 1], 0, 0, 0, 0);
        },
        allCordsMade, "a cord was not made");
}

BENCHMARK(ScriptNewobject)->Unit(benchmark::kMillisecond);
BENCHMARK(NewobjectFromBoxtext)->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptConnect)->Unit(benchmark::kMillisecond);
BENCHMARK(ConnectObj)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
