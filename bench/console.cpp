// Posting throughput: formatted lines from several threads into the console's pending lines,
// echo off, while one more thread drains them as the console window will. Lines dropped at the
// cap would flatter the figure, so the drain runs all the time and the lines it actually took
// are reported beside the lines posted ("kept/s").
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "kernel/console.h"
#include "kernel/consolesink.h"

namespace {

std::atomic<bool> draining{false};
std::atomic<long> drainedLines{0};
std::thread drainer;

void startDrainer(const benchmark::State &)
{
    zov::ConsoleSink::instance().setEcho(false);
    zov::ConsoleSink::instance().clear();
    drainedLines = 0;
    draining = true;
    drainer = std::thread([] {
        while (draining.load()) {
            drainedLines += static_cast<long>(zov::ConsoleSink::instance().take().lines.size());
            std::this_thread::yield();
        }
    });
}

void stopDrainer(const benchmark::State &)
{
    draining = false;
    drainer.join();
    zov::ConsoleSink::instance().clear();
}

void BM_PostFormattedLine(benchmark::State &state)
{
    int count = 0;
    for (auto _ : state)
        post("voice %d: note %d velocity %d", state.thread_index(), ++count, 100);
    state.SetItemsProcessed(state.iterations());
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (state.thread_index() == 0)
        state.counters["kept/s"] =
            benchmark::Counter(static_cast<double>(drainedLines.load()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PostFormattedLine)->Setup(startDrainer)->Teardown(stopDrainer)->Threads(1)->UseRealTime();
BENCHMARK(BM_PostFormattedLine)->Setup(startDrainer)->Teardown(stopDrainer)->Threads(8)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
