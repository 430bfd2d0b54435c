/* Small records from the 16-byte step heap against the system allocator: one record made and
   released per iteration, and batches of 64 held at once, at 32 and 256 bytes, on 1 and 8
   threads. The shared heap without the per-thread caches (the path every other heap takes)
   is measured beside them. Tagged blocks (every object, list node and entry of the system)
   are measured the same way, with batches of 1,000 at 32, 64 and 128 bytes, and as a whole
   document made and freed. Run with
   --benchmark_enable_random_interleaving=true and repetitions to interleave the sides. */
#include <benchmark/benchmark.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "kernel/memory.h"
#include "kernel/memoryheap.h"
#include "kernel/smallblocks.h"
#include "kernel/startup.h"
#include "heldbatch.h"

namespace {

struct StepHeap {
    static void *get(t_ptr_uint size) { return getbytes16(size); }
    static void put(void *block, t_ptr_uint size) { freebytes16(block, size); }
};

struct SharedHeap {
    static void *get(t_ptr_uint size) { return memoryheap_getbytes(zov::memoryheap_16(), size); }
    static void put(void *block, t_ptr_uint size) { memoryheap_freebytes(zov::memoryheap_16(), block, size); }
};

struct TaggedBlock {
    static void *get(t_ptr_uint size) { return sysmem_newptr(size); }
    static void put(void *block, t_ptr_uint) { sysmem_freeptr(block); }
};

using zovbench::Batch;
using zovbench::Malloc;

template <typename Allocator>
void Pair(benchmark::State &state)
{
    auto size = static_cast<t_ptr_uint>(state.range(0));
    for (auto _ : state) {
        void *block = Allocator::get(size);
        benchmark::DoNotOptimize(block);
        Allocator::put(block, size);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Pair<StepHeap>)->Arg(32)->Arg(256)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(Pair<SharedHeap>)->Arg(32)->Arg(256)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(Pair<Malloc>)->Arg(32)->Arg(256)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(Batch<StepHeap>)->Arg(32)->Arg(256)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(Batch<SharedHeap>)->Arg(32)->Arg(256)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(Batch<Malloc>)->Arg(32)->Arg(256)->Threads(1)->Threads(8)->UseRealTime();

constexpr int kTaggedBatch = 1000;
BENCHMARK(Pair<TaggedBlock>)->Arg(32)->Arg(64)->Arg(128)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(Pair<Malloc>)->Arg(64)->Arg(128)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(Batch<TaggedBlock, kTaggedBatch>)->Arg(32)->Arg(64)->Arg(128)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(Batch<Malloc, kTaggedBatch>)->Arg(32)->Arg(64)->Arg(128)->Threads(1)->Threads(8)->UseRealTime();

/* What a document read and freed does: 400,000 records of mixed sizes made, each written
   once, then all freed in the order made, round after round. The small-block heap reports the
   spans it holds and serves after the rounds, which stay flat when freed memory is reused. */
template <typename Allocator>
void Document(benchmark::State &state)
{
    constexpr t_ptr_uint kSizes[] = {24, 40, 56, 72, 24, 120, 40, 200};
    std::vector<void *> blocks(400000);
    for (auto _ : state) {
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            t_ptr_uint size = kSizes[i % std::size(kSizes)];
            blocks[i] = Allocator::get(size);
            std::memset(blocks[i], 1, 16);
        }
        benchmark::DoNotOptimize(blocks.data());
        for (void *block : blocks)
            Allocator::put(block, 0);
    }
    state.SetItemsProcessed(state.iterations() * blocks.size());
    state.counters["spans_held"] = static_cast<double>(zov::smallblocks::spansHeld());
    state.counters["spans_in_use"] = static_cast<double>(zov::smallblocks::spansInUse());
}

BENCHMARK(Document<TaggedBlock>)->Unit(benchmark::kMillisecond);
BENCHMARK(Document<Malloc>)->Unit(benchmark::kMillisecond);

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
