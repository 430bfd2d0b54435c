/* Blocks made and freed in batches held at once, the way a program's records live, on any
   allocator given as a type with get and put; the C library's malloc is one. */
#ifndef ZOV_BENCH_HELDBATCH_H
#define ZOV_BENCH_HELDBATCH_H

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>

#include "kernel/types.h"

namespace zovbench {

struct Malloc {
    static void *get(t_ptr_uint size) { return std::malloc(size); }
    static void put(void *block, t_ptr_uint) { std::free(block); }
};

/* Count blocks of the benchmark's argument in bytes, made, then freed in the order made. */
template <typename Allocator, int Count = 64>
void Batch(benchmark::State &state)
{
    auto size = static_cast<t_ptr_uint>(state.range(0));
    std::array<void *, Count> blocks{};
    for (auto _ : state) {
        for (void *&block : blocks)
            block = Allocator::get(size);
        benchmark::DoNotOptimize(blocks.data());
        for (void *block : blocks)
            Allocator::put(block, size);
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

} // namespace zovbench

#endif
