/* The peer side of the parallel-for comparison, in a process of its own: oneTBB's parallel_for
   and the standard parallel algorithm (on the TBB backend) over the same work, and oneTBB's
   empty fork-join. */
#include <benchmark/benchmark.h>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <execution>
#include <vector>

namespace {

inline float scaled(float v) { return v * 1.0001f + 0.5f; }

void TbbParallelFor(benchmark::State &state)
{
    std::vector<float> data(static_cast<size_t>(state.range(0)), 1.0f);
    float *d = data.data();
    for (auto _ : state) {
        tbb::parallel_for(tbb::blocked_range<long>(0, state.range(0)), [d](const tbb::blocked_range<long> &r) {
            for (long i = r.begin(); i < r.end(); ++i)
                d[i] = scaled(d[i]);
        });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(TbbParallelFor)->Arg(1000)->Arg(100000)->Arg(10000000)->UseRealTime();

void StdExecutionPar(benchmark::State &state)
{
    std::vector<float> data(static_cast<size_t>(state.range(0)), 1.0f);
    for (auto _ : state) {
        std::transform(std::execution::par, data.begin(), data.end(), data.begin(), scaled);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(StdExecutionPar)->Arg(1000)->Arg(100000)->Arg(10000000)->UseRealTime();

/* One empty body per worker (the argument, or one per processor for 0), as the fork-join on
   the other side. */
void TbbEmptyForkJoin(benchmark::State &state)
{
    long workers = state.range(0) ? state.range(0) : tbb::this_task_arena::max_concurrency();
    for (auto _ : state)
        tbb::parallel_for(0L, workers, [](long) {});
}
BENCHMARK(TbbEmptyForkJoin)->Arg(1)->Arg(2)->Arg(0)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
