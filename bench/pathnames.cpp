/* Path-name conversion against the standard library's lexical normalisation of the same
   names: the program's own form (type 0) and the boot-anchored form (type 3), with and without
   dot pieces. A counter reports the heap allocations made per conversion. */
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "files/filesstartup.h"
#include "files/pathnames.h"

namespace {

std::atomic<long> g_allocations{0};

const char *const kPlain = "Computer:/Users/someone/Documents/Zov 7/patchers/drums/loops/kick.zovpat";
const char *const kPlainPosix = "/Users/someone/Documents/Zov 7/patchers/drums/loops/kick.zovpat";
const char *const kDotted = "Computer:/Users/someone/Documents/./Zov 7/patchers/../patchers/drums/./loops/kick.zovpat";
const char *const kDottedPosix = "/Users/someone/Documents/./Zov 7/patchers/../patchers/drums/./loops/kick.zovpat";

void conform(benchmark::State &state, const char *name, long style, long type)
{
    zov::start_files();
    char out[MAX_PATH_CHARS];
    long before = g_allocations.load();
    for (auto _ : state) {
        path_nameconform(name, out, style, type);
        benchmark::DoNotOptimize(out);
    }
    state.counters["allocs/op"] =
        benchmark::Counter(static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}

void lexical(benchmark::State &state, const char *name)
{
    long before = g_allocations.load();
    for (auto _ : state) {
        std::filesystem::path normal = std::filesystem::path(name).lexically_normal();
        benchmark::DoNotOptimize(normal);
    }
    state.counters["allocs/op"] =
        benchmark::Counter(static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}

void BM_Conform_Type0_Plain(benchmark::State &state) { conform(state, kPlain, 0, 0); }
void BM_Conform_Type3_Plain(benchmark::State &state) { conform(state, kPlain, 3, 3); }
void BM_LexicallyNormal_Plain(benchmark::State &state) { lexical(state, kPlainPosix); }
void BM_Conform_Type0_Dotted(benchmark::State &state) { conform(state, kDotted, 0, 0); }
void BM_Conform_Type3_Dotted(benchmark::State &state) { conform(state, kDotted, 3, 3); }
void BM_LexicallyNormal_Dotted(benchmark::State &state) { lexical(state, kDottedPosix); }

BENCHMARK(BM_Conform_Type0_Plain);
BENCHMARK(BM_Conform_Type3_Plain);
BENCHMARK(BM_LexicallyNormal_Plain);
BENCHMARK(BM_Conform_Type0_Dotted);
BENCHMARK(BM_Conform_Type3_Dotted);
BENCHMARK(BM_LexicallyNormal_Dotted);

} // namespace

/* Not inlined: the compiler would otherwise pair the C library's free with this new at each
   call site and warn of a mismatch that the replacement pair does not have. */
[[gnu::noinline]] void *operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void *p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void *p, std::size_t) noexcept { std::free(p); }

BENCHMARK_MAIN();
