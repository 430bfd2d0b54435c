/* Clocks and the timer thread: setting and unsetting a clock among 10,000 pending ones at
   random due times, side by side with std::multimap insert and erase (the container a
   scheduler would use without a sorted list); poll throughput in clocks fired per second;
   and the timer thread's wake-up lateness over 1,000 one-millisecond clocks, median and 99th
   percentile, in overdrive so that the timer thread runs them itself, in turns with a plain
   thread that sleeps to the same one-millisecond deadlines (clock_nanosleep, absolute, 1 ns of
   timer slack): what the machine's wake-ups allow any thread without real-time rights. */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <time.h>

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

std::vector<double> timerThreadLateness()
{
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
    return l.samples;
}

double monotonicMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

/* The same 1,000 one-millisecond deadlines on a thread of its own, each one period after the
   last (or after now when that has passed, as a late periodic clock is set). */
std::vector<double> plainSleepLateness()
{
    std::vector<double> samples;
    std::thread sleeper([&samples] {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        double due = monotonicMs() + 1.0;
        while (samples.size() < 1000) {
            timespec deadline{};
            deadline.tv_sec = static_cast<time_t>(due / 1e3);
            deadline.tv_nsec = static_cast<long>((due - static_cast<double>(deadline.tv_sec) * 1e3) * 1e6);
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
            double now = monotonicMs();
            samples.push_back(now - due);
            due = std::max(due, now) + 1.0;
        }
    });
    sleeper.join();
    return samples;
}

double median(std::vector<double> values) { return percentile(std::move(values), 0.5); }

void BM_TimerThreadLateness(benchmark::State &state)
{
    zov::time::startScheduling();
    constexpr int turns = 5;
    for (auto _ : state) {
        std::vector<double> ourMedian, ourP99, plainMedian, plainP99;
        for (int turn = 0; turn < turns; ++turn) {
            std::vector<double> ours = timerThreadLateness();
            ourMedian.push_back(percentile(ours, 0.5));
            ourP99.push_back(percentile(ours, 0.99));
            std::vector<double> plain = plainSleepLateness();
            plainMedian.push_back(percentile(plain, 0.5));
            plainP99.push_back(percentile(plain, 0.99));
        }
        /* the median over the turns of each turn's median and 99th percentile */
        state.counters["median_ms"] = median(ourMedian);
        state.counters["p99_ms"] = median(ourP99);
        state.counters["p99_worst_ms"] = *std::max_element(ourP99.begin(), ourP99.end());
        state.counters["plain_median_ms"] = median(plainMedian);
        state.counters["plain_p99_ms"] = median(plainP99);
        state.counters["plain_p99_worst_ms"] = *std::max_element(plainP99.begin(), plainP99.end());
    }
}
BENCHMARK(BM_TimerThreadLateness)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
