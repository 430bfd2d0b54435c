/* Clocks and the timer thread: setting and unsetting a clock among 10,000 pending ones at
   random due times, side by side with std::multimap insert and erase (the container a
   scheduler would use without a sorted list); poll throughput in clocks fired per second;
   and the timer thread's wake-up lateness over 1,000 one-millisecond clocks, median and 99th
   percentile, in overdrive so that the timer thread runs them itself. */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "kernel/systimer.h"
#include "time/clocks.h"
#include "time/scheduler.h"
#include "time/timestartup.h"

namespace {

constexpr int pendingClocks = 10000;

void nothing(void *) {}

void BM_ClockSetUnset(benchmark::State &state)
{
    zov::time::startScheduling();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> due(1e6, 2e6);
    std::vector<t_clock *> clocks;
    for (int i = 0; i < pendingClocks; ++i) {
        clocks.push_back(clock_new(nullptr, zov::asMethod(&nothing)));
        clock_fset(clocks.back(), due(random));
    }
    size_t next = 0;
    for (auto _ : state) {
        t_clock *c = clocks[next];
        next = (next + 1) % clocks.size();
        clock_unset(c);
        clock_fset(c, due(random));
    }
    for (t_clock *c : clocks)
        clock_free(c);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClockSetUnset);

void BM_MultimapInsertErase(benchmark::State &state)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> due(1e6, 2e6);
    std::multimap<double, void *> pending;
    std::vector<std::multimap<double, void *>::iterator> entries;
    for (int i = 0; i < pendingClocks; ++i)
        entries.push_back(pending.emplace(due(random), nullptr));
    size_t next = 0;
    for (auto _ : state) {
        pending.erase(entries[next]);
        entries[next] = pending.emplace(due(random), nullptr);
        next = (next + 1) % entries.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MultimapInsertErase);

/* Each iteration sets 20 due clocks (one poll's worth) and polls them. */
void BM_PollThroughput(benchmark::State &state)
{
    zov::time::startScheduling();
    std::vector<t_clock *> clocks;
    for (int i = 0; i < 20; ++i)
        clocks.push_back(clock_new(nullptr, zov::asMethod(&nothing)));
    double time = 0.0;
    for (auto _ : state) {
        time += 1.0;
        for (t_clock *c : clocks)
            clock_fset(c, time);
        sched_takepoll(1, &time);
    }
    for (t_clock *c : clocks)
        clock_free(c);
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_PollThroughput);

struct Lateness {
    t_clock *clock = nullptr;
    double due = 0.0;
    std::vector<double> samples;
    std::atomic<bool> done{false};
};

void measure(Lateness *l)
{
    l->samples.push_back(systimer_gettime() - l->due);
    if (l->samples.size() >= 1000) {
        l->done = true;
        return;
    }
    /* a periodic clock is due one period after its own logical time */
    l->due = clock_gettime() + 1.0;
    clock_fset(l->clock, l->due);
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * (values.size() - 1))];
}

void BM_TimerThreadLateness(benchmark::State &state)
{
    zov::time::startScheduling();
    for (auto _ : state) {
        Lateness l;
        l.clock = clock_new(&l, zov::asMethod(&measure));
        g_zov_preempt = 1;
        sched_start();
        l.due = systimer_gettime() + 1.0;
        clock_fset(l.clock, l.due);
        while (!l.done.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sched_close();
        g_zov_preempt = 0;
        clock_free(l.clock);
        state.counters["median_ms"] = percentile(l.samples, 0.5);
        state.counters["p99_ms"] = percentile(l.samples, 0.99);
    }
}
BENCHMARK(BM_TimerThreadLateness)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
