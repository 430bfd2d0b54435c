/* Time maps: parsing time values in their common forms and formatting them, beside plain
   parsing (std::from_chars, an unordered_map of note names, inline arithmetic); converting
   ticks to ms beside the inline formula; scheduling and unscheduling a time-map clock among
   100 and 10,000 pending ones, and firing them, beside std::multimap<double, void *>; one
   permanent tick among 10,000 permanent clocks. */
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/symbols.h"
#include "object/objects.h"
#include "time/timemapclocks.h"
#include "time/timemaps.h"
#include "time/timestartup.h"
#include "time/timeunits.h"

namespace {

// Each time-map operation is timed next to a plain C++ counterpart given the same inputs or the
// same pattern of due times. parseInputs() feeds both parsers, and the clock benchmarks use
// nothing() as their callback so that the cost is the scheduling itself. Most of them share the
// map from benchMap(), so whatever they schedule or resume on it must be undone before they
// return. The permanent-clock benchmark makes and frees a map of its own.
t_atom sym(const char *s)
{
    t_atom a;
    a.a_type = ATOM_SYMBOL;
    a.a_w.w_sym = gensym(s);
    return a;
}

t_atom num(long v)
{
    t_atom a;
    a.a_type = ATOM_LONG;
    a.a_w.w_long = v;
    return a;
}

// One value per form: a note name, a colon form, a dotted form, three integers, and a number with
// its unit. BM_PlainParse() chooses its branches by these exact shapes, so a new form here needs a
// branch there.
std::vector<std::vector<t_atom>> parseInputs()
{
    return {{sym("4n")}, {sym("1:30")}, {sym("2.1.0")}, {num(1), num(2), num(3)}, {num(250), sym("ms")}};
}

// Scheduling is started before the map is made. The map is created once and never freed, so its
// state carries over from one benchmark to the next.
t_itm *benchMap()
{
    zov::time::startScheduling();
    static t_itm *map = itm_new(gensym("bench_timemap"), nullptr, nullptr);
    return map;
}

void BM_ItmParse(benchmark::State &state)
{
    t_itm *map = benchMap();
    auto inputs = parseInputs();
    double ticks = 0, fixed = 0;
    t_symbol *unit = nullptr;
    for (auto _ : state) {
        for (auto &in : inputs) {
            itm_parse(map, static_cast<long>(in.size()), in.data(), 0, &ticks, &fixed, &unit, nullptr, nullptr);
            benchmark::DoNotOptimize(ticks + fixed);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(inputs.size()));
}
BENCHMARK(BM_ItmParse);

/* The same five values read with the plainest tools: a note table, from_chars, arithmetic. */
void BM_PlainParse(benchmark::State &state)
{
    // Ticks at 480 to the quarter note, the same scale as the bar and beat arithmetic below, where
    // a bar is 1,920.
    const std::unordered_map<std::string, long> notes = {{"1n", 1920}, {"2n", 960}, {"4n", 480}, {"8n", 240}};
    auto inputs = parseInputs();
    for (auto _ : state) {
        double total = 0;
        for (auto &in : inputs) {
            if (in[0].a_type == ATOM_SYMBOL) {
                const char *text = in[0].a_w.w_sym->s_name;
                // Among the inputs only "4n" contains an n; the colon and dotted forms go to the
                // field reader.
                if (std::strchr(text, 'n')) {
                    auto it = notes.find(text);
                    total += it == notes.end() ? 0 : static_cast<double>(it->second);
                } else {
                    long fields[3] = {0, 0, 0};
                    const char *p = text, *end = text + std::strlen(text);
                    for (long &f : fields) {
                        auto r = std::from_chars(p, end, f);
                        // Steps over one separator without looking at which it is. "2.1.0" gives
                        // 2, 1, 0 and so 4,320 ticks; "1:30" gives 1, 30 and, with no text left, a
                        // third field still at 0, so 16,320.
                        p = r.ptr < end ? r.ptr + 1 : end;
                    }
                    total += fields[0] * 1920.0 + fields[1] * 480.0 + fields[2];
                }
            } else if (in.size() == 2) {
                // Only the number with a unit has two atoms; its 250 is added as it stands,
                // without reading the unit.
                total += static_cast<double>(in[0].a_w.w_long);
            } else {
                total += in[0].a_w.w_long * 1920.0 + in[1].a_w.w_long * 480.0 + in[2].a_w.w_long;
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(inputs.size()));
}
BENCHMARK(BM_PlainParse);

void BM_ItmFormat(benchmark::State &state)
{
    t_itm *map = benchMap();
    const char *units[] = {"ms", "hh:mm:ss", "hz", "samples", "ticks", "bars.beats.units", "bbu", "notevalues"};
    t_atom storage[8];
    for (auto _ : state) {
        for (const char *u : units) {
            // The count and the pointer are passed by address and the call may change them, so
            // both are set again for each unit. 8 is the capacity of storage.
            long ac = 8;
            t_atom *av = storage;
            itm_format(map, 0, gensym(u), &ac, &av, 5400500.0, 480.0);
            benchmark::DoNotOptimize(av);
        }
    }
    // This 8 is the number of unit names above and has to change with that list.
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_ItmFormat);

void BM_ItmTicksToMs(benchmark::State &state)
{
    t_itm *map = benchMap();
    double ticks = 0;
    for (auto _ : state) {
        ticks += 1;
        benchmark::DoNotOptimize(itm_tickstoms(map, ticks));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ItmTicksToMs);

void BM_InlineTicksToMs(benchmark::State &state)
{
    double ticks = 0, tempo = 120;
    // Hides the constant from the optimiser, which could otherwise fold 60000 / 120 into 500 and
    // leave less work to measure. At this tempo 480 ticks come to 500 ms.
    benchmark::DoNotOptimize(tempo);
    for (auto _ : state) {
        ticks += 1;
        benchmark::DoNotOptimize(ticks / 480.0 * (60000.0 / tempo));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InlineTicksToMs);

void nothing(void *) {}

void BM_ItmClockDelayUnset(benchmark::State &state)
{
    t_itm *map = benchMap();
    // The multimap benchmark uses the same seed and range, so both containers receive the same
    // sequence of due times.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> due(1e6, 2e6);
    std::vector<t_itmclock *> clocks;
    for (long i = 0; i < state.range(0); ++i) {
        clocks.push_back(itmclock_new(nullptr, nullptr, zov::asMethod(&nothing), nullptr, 0));
        itmclock_delay(clocks.back(), map, nullptr, 0, due(random));
    }
    size_t next = 0;
    for (auto _ : state) {
        t_itmclock *c = clocks[next];
        // Going round all the clocks moves each in turn, and as each one removed is put back at
        // once, the number pending stays at the benchmark's argument.
        next = (next + 1) % clocks.size();
        itmclock_unset(c);
        itmclock_delay(c, map, nullptr, 0, due(random));
    }
    // Freed here because the map is shared: clocks left pending would add to the load of the next
    // run.
    for (t_itmclock *c : clocks)
        object_free(c);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ItmClockDelayUnset)->Arg(100)->Arg(10000);

void BM_MultimapInsertErase(benchmark::State &state)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> due(1e6, 2e6);
    std::multimap<double, void *> pending;
    std::vector<std::multimap<double, void *>::iterator> entries;
    for (long i = 0; i < state.range(0); ++i)
        entries.push_back(pending.emplace(due(random), nullptr));
    size_t next = 0;
    for (auto _ : state) {
        pending.erase(entries[next]);
        // Erasing from a multimap invalidates only the erased iterator, and this slot is
        // overwritten with the new one at once, so every stored iterator stays usable.
        entries[next] = pending.emplace(due(random), nullptr);
        next = (next + 1) % entries.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MultimapInsertErase)->Arg(100)->Arg(10000);

/* Firing: every pending clock is due at once; one regular tick runs them (the pass limit
   raised out of the way by running ticks until the list is empty). */
void BM_ItmTickFire(benchmark::State &state)
{
    t_itm *map = benchMap();
    itm_resume(map);
    std::vector<t_itmclock *> clocks;
    for (long i = 0; i < state.range(0); ++i)
        clocks.push_back(itmclock_new(nullptr, nullptr, zov::asMethod(&nothing), nullptr, 0));
    for (auto _ : state) {
        state.PauseTiming();
        double now = itm_getticks(map);
        for (size_t i = 0; i < clocks.size(); ++i)
            itmclock_set(clocks[i], map, nullptr, now - static_cast<double>(i % 7));
        state.ResumeTiming();
        // A clock that has fired no longer reports a map, which is what ends the loop. Only the
        // two end clocks are examined; the first has the latest due time, now.
        while (itmclock_getmap(clocks.back()) || itmclock_getmap(clocks.front()))
            itm_tick(map);
    }
    // Undoes the resume above, since other benchmarks use this map too.
    itm_pause(map);
    for (t_itmclock *c : clocks)
        object_free(c);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ItmTickFire)->Arg(100)->Arg(10000);

void BM_MultimapFire(benchmark::State &state)
{
    std::multimap<double, void *> pending;
    for (auto _ : state) {
        state.PauseTiming();
        for (long i = 0; i < state.range(0); ++i)
            pending.emplace(static_cast<double>(-(i % 7)), nullptr);
        state.ResumeTiming();
        while (!pending.empty()) {
            auto first = pending.begin();
            nothing(first->second);
            pending.erase(first);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MultimapFire)->Arg(100)->Arg(10000);

void BM_ItmPermTick(benchmark::State &state)
{
    t_itm *map = itm_new(gensym("bench_permanent"), nullptr, nullptr);
    itm_resume(map);
    std::vector<t_itmclock *> clocks;
    for (int i = 0; i < 10000; ++i) {
        // The final 1 makes the clock permanent; the other benchmarks pass 0.
        clocks.push_back(itmclock_new(nullptr, nullptr, zov::asMethod(&nothing), nullptr, 1));
        itmclock_set(clocks.back(), map, nullptr, 1e6 + i * 10.0);
    }
    // Moves to 1,050,000, the time of clock 5,000, so that about half the clocks lie on either
    // side of the position being ticked.
    itm_seek(map, 0, 1e6 + 5000 * 10.0);
    for (auto _ : state)
        itm_permtick(map);
    // The clocks go before the map they are set on, so none is left referring to a freed map.
    for (t_itmclock *c : clocks)
        object_free(c);
    object_free(map);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ItmPermTick);

} // namespace

BENCHMARK_MAIN();
