/* Base-64 of 10 MB both ways beside OpenSSL's block encoder and decoder. The same bytes and
   the same text go to both; neither side breaks lines. */
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "data/base64.h"
#include "kernel/memory.h"
#include "object/obexinit.h"

namespace {

// The + 2 makes the size a multiple of three: 10,485,762 bytes are 3,495,254 whole groups, which
// encode to 13,981,016 characters with no padding.
constexpr size_t kBytes = 10 * 1024 * 1024 + 2;

const std::vector<unsigned char> &bytes()
{
    static std::vector<unsigned char> data = [] {
        // The benchmarks get their data through bytes(), directly or by way of text(), so starting
        // the object system here puts it ahead of the b64 calls.
        zov::start_object_system();
        std::vector<unsigned char> b(kBytes);
        // The fixed seed gives the same bytes in each run; the cast below keeps the low 8 bits of
        // each number.
        std::mt19937 random(64);
        for (unsigned char &c : b)
            c = static_cast<unsigned char>(random());
        return b;
    }();
    return data;
}

const std::string &text()
{
    static std::string t = [] {
        char *out = nullptr;
        long length = 0;
        b64_encode_nonl(reinterpret_cast<const char *>(bytes().data()), static_cast<long>(kBytes), &out, &length);
        // The last byte counted in length is left out, so that the string holds the bare text
        // OpenSSL's output is compared with.
        std::string made(out, static_cast<size_t>(length - 1));
        sysmem_freeptr(out);
        return made;
    }();
    return t;
}

void BM_Base64Encode(benchmark::State &state)
{
    const std::vector<unsigned char> &in = bytes();
    for (auto _ : state) {
        char *out = nullptr;
        long length = 0;
        b64_encode_nonl(reinterpret_cast<const char *>(in.data()), static_cast<long>(in.size()), &out, &length);
        benchmark::DoNotOptimize(out);
        // The buffer is made and released in each round, so its cost is timed, as the vector's is
        // in BM_OpenSslEncodeBlock.
        sysmem_freeptr(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBytes));
}

void BM_OpenSslEncodeBlock(benchmark::State &state)
{
    const std::vector<unsigned char> &in = bytes();
    for (auto _ : state) {
        // Four characters for each group of three bytes, a part group rounded up, and one for the
        // NUL EVP_EncodeBlock adds: 13,981,017 here.
        std::vector<unsigned char> out(4 * ((in.size() + 2) / 3) + 1);
        int length = EVP_EncodeBlock(out.data(), in.data(), static_cast<int>(in.size()));
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBytes));
}

void BM_Base64Decode(benchmark::State &state)
{
    const std::string &in = text();
    for (auto _ : state) {
        char *out = nullptr;
        long length = 0;
        b64_unencode_nonl(in.data(), static_cast<long>(in.size()), &out, &length);
        benchmark::DoNotOptimize(out);
        sysmem_freeptr(out);
    }
    // Counts the bytes decoded, not the longer text read, so decoding and encoding rates share one
    // unit.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBytes));
}

void BM_OpenSslDecodeBlock(benchmark::State &state)
{
    const std::string &in = text();
    for (auto _ : state) {
        // More than enough: decoding writes three bytes for four characters, 10,485,762 in all.
        std::vector<unsigned char> out(in.size());
        int length = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(in.data()),
                                     static_cast<int>(in.size()));
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBytes));
}

/* Both sides must agree on the text and the bytes before their speed means anything. */
void BM_AgreesWithOpenSsl(benchmark::State &state)
{
    const std::vector<unsigned char> &in = bytes();
    std::vector<unsigned char> theirs(4 * ((in.size() + 2) / 3) + 1);
    int length = EVP_EncodeBlock(theirs.data(), in.data(), static_cast<int>(in.size()));
    // Worked out before the loop; a mismatch does not stop the run but shows as 0 in same_text.
    bool same = std::string(reinterpret_cast<char *>(theirs.data()), static_cast<size_t>(length)) == text();
    for (auto _ : state)
        benchmark::DoNotOptimize(same);
    state.counters["same_text"] = same ? 1 : 0;
}

BENCHMARK(BM_AgreesWithOpenSsl)->Iterations(1);
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslEncodeBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslDecodeBlock)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
