/* Small records from the 16-byte step heap against the system allocator: one record made and
   released per iteration, and batches of 64 held at once, on 1 and 8 threads. */
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>

#include "kernel/memory.h"
#include "kernel/startup.h"

namespace {

constexpr int kBatch = 64;

void StepHeapPair(benchmark::State &state)
{
    auto size = static_cast<t_ptr_uint>(state.range(0));
    for (auto _ : state) {
        char *block = getbytes16(size);
        benchmark::DoNotOptimize(block);
        freebytes16(block, size);
    }
}

void MallocPair(benchmark::State &state)
{
    auto size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void *block = std::malloc(size);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}

void StepHeapBatch(benchmark::State &state)
{
    auto size = static_cast<t_ptr_uint>(state.range(0));
    std::array<char *, kBatch> blocks{};
    for (auto _ : state) {
        for (char *&block : blocks)
            block = getbytes16(size);
        benchmark::DoNotOptimize(blocks.data());
        for (char *block : blocks)
            freebytes16(block, size);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void MallocBatch(benchmark::State &state)
{
    auto size = static_cast<size_t>(state.range(0));
    std::array<void *, kBatch> blocks{};
    for (auto _ : state) {
        for (void *&block : blocks)
            block = std::malloc(size);
        benchmark::DoNotOptimize(blocks.data());
        for (void *block : blocks)
            std::free(block);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(StepHeapPair)->Arg(32)->Arg(64)->Threads(1)->Threads(8);
BENCHMARK(MallocPair)->Arg(32)->Arg(64)->Threads(1)->Threads(8);
BENCHMARK(StepHeapBatch)->Arg(32)->Arg(64)->Threads(1)->Threads(8);
BENCHMARK(MallocBatch)->Arg(32)->Arg(64)->Threads(1)->Threads(8);

} // namespace

int main(int argc, char **argv)
{
    zov::startKernelBase();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
