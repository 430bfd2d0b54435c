/* Empty fork-join latency, one fork at a time, ours and oneTBB's interleaved in rounds in one
   process so that both meet the same load: the median and the 99th percentile of single
   forks, and the processor time each side burns per fork (the whole process's, spinning
   threads included). The argument is the caller's own busy time between forks in µs: 0 keeps
   pool threads spinning, a long gap makes them sleep, so that each fork wakes them. */
#include <benchmark/benchmark.h>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "object/obexinit.h"
#include "tasks/paralleltasks.h"
#include "tasks/tasksstartup.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ROUNDS = 20;
constexpr int FORKS_A_ROUND = 500;

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void busyFor(double us)
{
    auto until = Clock::now() + std::chrono::duration<double, std::micro>(us);
    while (Clock::now() < until) {
    }
}

struct Side {
    std::vector<double> us;
    double cpuSeconds = 0.0;

    template <typename Fork>
    void round(Fork fork, double gapUs)
    {
        double cpu = processCpuSeconds();
        for (int i = 0; i < FORKS_A_ROUND; ++i) {
            if (gapUs > 0)
                busyFor(gapUs);
            auto begin = Clock::now();
            fork();
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
        }
        /* The caller's own gaps are not the fork's cost. */
        cpuSeconds += processCpuSeconds() - cpu - FORKS_A_ROUND * gapUs * 1e-6;
    }

    double percentile(double p)
    {
        std::sort(us.begin(), us.end());
        return us[static_cast<size_t>(p * static_cast<double>(us.size() - 1))];
    }
    double cpuUsPerFork() const { return cpuSeconds * 1e6 / static_cast<double>(us.size()); }
};

void ForkJoinLatency(benchmark::State &state)
{
    static bool started = [] {
        zov::tasks::startup();
        zov::start_object_system();
        return true;
    }();
    (void)started;
    const double gap = static_cast<double>(state.range(0));
    const long workers = sysparallel_processorcount();
    t_sysparallel_task *task = sysparallel_task_new(nullptr, [](t_sysparallel_worker *) -> long { return 0; }, workers);
    auto ours = [task] { sysparallel_task_execute(task); };
    auto peer = [workers] { tbb::parallel_for(0L, workers, [](long) {}); };
    for (auto _ : state) {
        Side zov, tbb;
        for (int r = 0; r < ROUNDS; ++r) {
            zov.round(ours, gap);
            tbb.round(peer, gap);
        }
        state.counters["zov_median_us"] = zov.percentile(0.5);
        state.counters["zov_p99_us"] = zov.percentile(0.99);
        state.counters["zov_cpu_us"] = zov.cpuUsPerFork();
        state.counters["tbb_median_us"] = tbb.percentile(0.5);
        state.counters["tbb_p99_us"] = tbb.percentile(0.99);
        state.counters["tbb_cpu_us"] = tbb.cpuUsPerFork();
        state.counters["median_ratio"] = zov.percentile(0.5) / tbb.percentile(0.5);
    }
    sysparallel_task_free(task);
}
BENCHMARK(ForkJoinLatency)->Arg(0)->Arg(20)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
