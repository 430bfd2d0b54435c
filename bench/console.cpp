// Posting throughput.
// - The kernel's sink (runs without the application): formatted lines from several threads,
//   echo off, while one more thread takes them ("kept/s").
// - The application's console beside spdlog's asynchronous logger, both with a null sink:
//   4 threads x 1 M formatted lines while one more thread drains (the console's drain
//   makes rows, as the main thread does). "accepted/s" counts the lines that reached a row,
//   "drops" the lines the full ring turned away; spdlog's logger blocks instead of dropping.
// Run with --benchmark_repetitions and --benchmark_enable_random_interleaving to take
// interleaved medians on a loaded machine.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/null_sink.h>

#include "app/console.h"
#include "app/consolerows.h"
#include "kernel/console.h"
#include "kernel/consolesink.h"
#include "time/timestartup.h"

namespace {

constexpr int postingThreads = 4;
constexpr int postsPerThread = 1000000;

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

/* Runs post(thread, n) postsPerThread times on each posting thread; answers the seconds
   from the start to the last post. */
template <typename Post>
double postFromThreads(Post post)
{
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < postingThreads; ++t)
        threads.emplace_back([t, &post] {
            for (int i = 0; i < postsPerThread; ++i)
                post(t, i);
        });
    for (std::thread &thread : threads)
        thread.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/* The application's console, its rows counted and then dropped. */
std::atomic<long> consoleRows{0};

void countRows(t_postrow **rows, long count)
{
    long lines = 0;
    for (long i = 0; i < count; ++i)
        lines += rows[i]->p_kind == 0; /* not the truncation errors */
    consoleRows.fetch_add(lines, std::memory_order_relaxed);
}

void ignoreAppended(t_postrow *, const char *) {}

void BM_ConsolePosts(benchmark::State &state)
{
    zov::time::startScheduling();
    zov::app::ConsoleRowOutput output;
    output.added = &countRows;
    output.appended = &ignoreAppended;
    zov::app::setConsoleRowOutput(output);
    double posting = 0.0;
    double drainSeconds = 0.0;
    double accepted = 0.0;
    for (auto _ : state) {
        zov::app::console_reset();
        zov::app::console_install();
        t_jzovwindow *console = jzovwindow_getinstance();
        consoleRows = 0;
        std::atomic<bool> drain{true};
        auto start = std::chrono::steady_clock::now();
        /* The main thread between passes does other work: an empty pass gives the CPU back. */
        std::thread drainer([console, &drain] {
            while (drain.load()) {
                const long before = consoleRows.load(std::memory_order_relaxed);
                jzovwindow_qfn(console);
                if (consoleRows.load(std::memory_order_relaxed) == before)
                    std::this_thread::yield();
            }
        });
        double seconds = postFromThreads(
            [](int t, int i) { object_post(nullptr, "voice %d: note %d velocity %d", t, i, 100); });
        drain = false;
        drainer.join();
        zov::app::console_drainall();
        drainSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        posting += seconds;
        accepted += static_cast<double>(consoleRows.load());
        state.SetIterationTime(seconds);
        zov::app::console_uninstall();
    }
    const double posted = static_cast<double>(postingThreads) * postsPerThread * state.iterations();
    state.counters["accepted/s"] = accepted / posting;
    state.counters["posted/s"] = posted / posting;
    state.counters["drained/s"] = accepted / drainSeconds;
    state.counters["drops"] = (posted - accepted) / state.iterations();
    zov::app::console_reset();
}
BENCHMARK(BM_ConsolePosts)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

/* spdlog's asynchronous logger into its null sink: the posting threads wait when its queue is
   full, so everything posted is accepted. */
void BM_PeerAsyncLogger(benchmark::State &state)
{
    double posting = 0.0;
    for (auto _ : state) {
        auto pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
        auto logger = std::make_shared<spdlog::async_logger>("peer", std::make_shared<spdlog::sinks::null_sink_mt>(), pool,
                                                             spdlog::async_overflow_policy::block);
        double seconds =
            postFromThreads([&logger](int t, int i) { logger->info("voice {}: note {} velocity {}", t, i, 100); });
        logger.reset();
        pool.reset(); /* its worker drains what is queued before it ends */
        posting += seconds;
        state.SetIterationTime(seconds);
    }
    const double posted = static_cast<double>(postingThreads) * postsPerThread * state.iterations();
    state.counters["accepted/s"] = posted / posting;
}
BENCHMARK(BM_PeerAsyncLogger)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
