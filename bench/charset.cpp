/* Character-set conversion against the libraries that do the same job: the Mac Roman calls
   against iconv with a descriptor held across calls (the C library's "MACINTOSH", which
   differs only at two bytes), and the UTF-16 calls against ICU's own conversions (plus ICU's
   composed normal form for the way back, which UnicodeToUTF8 also performs). 32-byte names and
   1 MB texts. The "BesideIcu" pairs time ours and the peer in turn, batch after batch, on the
   thread's CPU clock, and give the ratio of their medians. */
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <time.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "files/charset.h"
#include "files/filesstartup.h"
#include "kernel/memory.h"

namespace {

/* Mac Roman text: mostly ASCII letters with accented ones, as old patcher texts are. */
std::string macRomanText(std::size_t n)
{
    // The fixed seed gives the same text on every run, so figures from separate runs compare.
    std::mt19937 rng(7);
    // The bytes 0x80 to 0x9F are accented letters in Mac Roman, and each takes two bytes in UTF-8.
    // With one byte in ten drawn from them, the 1,048,576 byte text grows to roughly 1.15 million
    // bytes of UTF-8.
    std::uniform_int_distribution<int> letter('a', 'z'), accent(0x80, 0x9F), pick(0, 9);
    std::string s(n, ' ');
    for (char &c : s)
        c = static_cast<char>(pick(rng) == 0 ? accent(rng) : letter(rng));
    return s;
}

const std::string &romanOf(std::size_t n)
{
    static std::string small = macRomanText(32), large = macRomanText(1 << 20);
    // There are just two texts: 32 picks the small one and any other n the 1 MB one. The Arg
    // values must therefore stay 32 or 1 << 20, since utf8Of passes n on as the length of the text
    // it gets here.
    return n == 32 ? small : large;
}

const std::string &utf8Of(std::size_t n)
{
    static std::string small, large;
    std::string &s = n == 32 ? small : large;
    // Converted at the first call for each size and kept, so later benchmarks get the same string
    // at no cost.
    if (s.empty()) {
        long length = 0;
        char *converted = charset_macromantoutf8(romanOf(n).data(), static_cast<long>(n), &length);
        // Takes the converted length rather than n, because the accented letters make the UTF-8
        // longer than the Mac Roman text.
        s.assign(converted, length);
        sysmem_freeptr(converted);
    }
    return s;
}

const std::u16string &utf16Of(std::size_t n)
{
    static std::u16string small, large;
    std::u16string &s = n == 32 ? small : large;
    if (s.empty()) {
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(utf8Of(n));
        // The length counts UTF-16 units, one for each letter here, so the small text has 32. The
        // units are copied because u and its buffer end with this block.
        s.assign(reinterpret_cast<const char16_t *>(u.getBuffer()), static_cast<std::size_t>(u.length()));
    }
    return s;
}

void setBytes(benchmark::State &state, std::size_t n)
{
    // Counts input bytes, not output bytes, so ours and the peer are rated on the same amount. It
    // belongs after the timed loop, when the iteration count is complete.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_MacRomanToUtf8(benchmark::State &state)
{
    zov::start_files();
    const std::string &in = romanOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        long n = 0;
        // The call hands back a new block, so allocating and freeing it are part of our time,
        // while the iconv peer writes into one buffer that it reuses.
        char *out = charset_macromantoutf8(in.data(), static_cast<long>(in.size()), &n);
        benchmark::DoNotOptimize(out);
        sysmem_freeptr(out);
    }
    setBytes(state, in.size());
}

void BM_IconvMacintoshToUtf8(benchmark::State &state)
{
    const std::string &in = romanOf(static_cast<std::size_t>(state.range(0)));
    iconv_t cd = iconv_open("UTF-8", "MACINTOSH");
    // Three bytes for each input byte is the most a Mac Roman character needs in UTF-8, so the
    // output cannot run out of room.
    std::vector<char> out(in.size() * 3);
    for (auto _ : state) {
        // iconv moves both pointers and counts down both sizes, so they are set afresh on each
        // pass; otherwise the second pass would find no input left. The cast is there because
        // iconv takes a non-const pointer, though it does not write to the input.
        char *inp = const_cast<char *>(in.data());
        char *outp = out.data();
        size_t inleft = in.size(), outleft = out.size();
        iconv(cd, &inp, &inleft, &outp, &outleft);
        benchmark::DoNotOptimize(outp);
    }
    iconv_close(cd);
    setBytes(state, in.size());
}

void BM_Utf8ToMacRoman(benchmark::State &state)
{
    zov::start_files();
    const std::string &in = utf8Of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        long n = 0;
        char *out = charset_utf8tomacroman(in.data(), static_cast<long>(in.size()), &n);
        benchmark::DoNotOptimize(out);
        sysmem_freeptr(out);
    }
    setBytes(state, in.size());
}

void BM_IconvUtf8ToMacintosh(benchmark::State &state)
{
    const std::string &in = utf8Of(static_cast<std::size_t>(state.range(0)));
    iconv_t cd = iconv_open("MACINTOSH", "UTF-8");
    // Each character becomes one byte and had at least one in UTF-8, so the input's size is
    // enough.
    std::vector<char> out(in.size());
    for (auto _ : state) {
        char *inp = const_cast<char *>(in.data());
        char *outp = out.data();
        size_t inleft = in.size(), outleft = out.size();
        iconv(cd, &inp, &inleft, &outp, &outleft);
        benchmark::DoNotOptimize(outp);
    }
    iconv_close(cd);
    setBytes(state, in.size());
}

void BM_UTF8ToUnicode(benchmark::State &state)
{
    zov::start_files();
    const std::string &in = utf8Of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        long n = 0;
        // No input length is passed, so the end is found by the terminating zero that c_str()
        // supplies; the generated letters hold no zero byte.
        t_unichar *out = UTF8ToUnicode(in.c_str(), &n);
        benchmark::DoNotOptimize(out);
        sysmem_freeptr(out);
    }
    setBytes(state, in.size());
}

void BM_IcuStrFromUTF8(benchmark::State &state)
{
    const std::string &in = utf8Of(static_cast<std::size_t>(state.range(0)));
    // UTF-8 never decodes to more UTF-16 units than it has bytes; the extra unit leaves room for
    // ICU's terminator.
    std::vector<UChar> out(in.size() + 1);
    for (auto _ : state) {
        // ICU calls do nothing when handed a status that already holds an error, so it is cleared
        // before each call.
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = 0;
        u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &n, in.data(), static_cast<int32_t>(in.size()),
                      &status);
        benchmark::DoNotOptimize(n);
    }
    setBytes(state, in.size());
}

void BM_UnicodeToUTF8(benchmark::State &state)
{
    zov::start_files();
    const std::u16string &in = utf16Of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        long n = 0;
        char *out = UnicodeToUTF8(reinterpret_cast<const t_unichar *>(in.data()), static_cast<long>(in.size()), &n);
        benchmark::DoNotOptimize(out);
        sysmem_freeptr(out);
    }
    // Two bytes for each UTF-16 unit.
    setBytes(state, in.size() * 2);
}

void BM_IcuNfcStrToUTF8(benchmark::State &state)
{
    const std::u16string &in = utf16Of(static_cast<std::size_t>(state.range(0)));
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance, so it is fetched once outside the timing and not freed.
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    // A single UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair four for its two
    // units. The text is already composed, so normalizing does not lengthen it.
    std::vector<char> out(in.size() * 3 + 1);
    for (auto _ : state) {
        status = U_ZERO_ERROR;
        // This constructor refers to the caller's units without copying them; false says that no
        // terminator is promised, so the length decides.
        icu::UnicodeString source(false, reinterpret_cast<const UChar *>(in.data()), static_cast<int32_t>(in.size()));
        icu::UnicodeString composed = nfc->normalize(source, status);
        int32_t n = 0;
        u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &n, composed.getBuffer(), composed.length(), &status);
        benchmark::DoNotOptimize(n);
    }
    setBytes(state, in.size() * 2);
}

/* CPU nanoseconds a call, over a batch of calls on this thread's clock. */
template <typename Call>
double batchNanoseconds(Call call, int calls)
{
    // The thread's CPU clock leaves out time spent waiting while other processes run.
    timespec from{}, to{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &from);
    for (int i = 0; i < calls; ++i)
        call();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &to);
    // The nanosecond difference may be negative and the seconds make up for it: from 1 s
    // 900,000,000 ns to 2 s 100,000,000 ns gives 1e9 - 8e8 = 2e8 ns, which over 2,000 calls is
    // 100,000 ns a call.
    return ((to.tv_sec - from.tv_sec) * 1e9 + static_cast<double>(to.tv_nsec - from.tv_nsec)) / calls;
}

// Takes the vector by value, so sorting leaves the caller's order alone. For an even count it
// returns the upper of the two middle values: of 400 batches, index 200. An empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

/* Ours and the peer in turn, batch after batch, so that the load of the machine falls on both
   alike: medians of the batches, and the peer's time over ours (1 or more: ours is as fast). */
template <typename Ours, typename Peer>
void besideEachOther(benchmark::State &state, Ours ours, Peer peer)
{
    const bool small = state.range(0) == 32;
    // A 32-byte call is short beside the cost of reading the clock, so 2,000 share one reading.
    // That makes 800,000 calls for each side at 32 bytes and 40 at 1 MB.
    const int calls = small ? 2000 : 1;
    const int batches = small ? 400 : 40;
    std::vector<double> zov, icu;
    // One iteration already runs the whole series of batches; further ones would just add samples
    // to the same two vectors. The time the library reports covers both sides together, so the
    // counters are the result to read.
    for (auto _ : state) {
        for (int batch = 0; batch < batches; ++batch) {
            zov.push_back(batchNanoseconds(ours, calls));
            icu.push_back(batchNanoseconds(peer, calls));
        }
    }
    state.counters["zov_ns"] = median(zov);
    state.counters["peer_ns"] = median(icu);
    // For example, a peer median of 120 ns over ours of 100 ns gives 1.2.
    state.counters["peer_over_zov"] = median(icu) / median(zov);
}

void BM_UTF8ToUnicodeBesideIcu(benchmark::State &state)
{
    zov::start_files();
    const std::string &in = utf8Of(static_cast<std::size_t>(state.range(0)));
    // Allocated once outside the timing and reused by the peer, whereas our call allocates its
    // result each time.
    std::vector<UChar> kept(in.size() + 1);
    besideEachOther(
        state,
        [&in] {
            long n = 0;
            t_unichar *out = UTF8ToUnicode(in.c_str(), &n);
            benchmark::DoNotOptimize(out);
            sysmem_freeptr(out);
        },
        [&in, &kept] {
            UErrorCode status = U_ZERO_ERROR;
            int32_t n = 0;
            u_strFromUTF8(kept.data(), static_cast<int32_t>(kept.size()), &n, in.data(),
                          static_cast<int32_t>(in.size()), &status);
            benchmark::DoNotOptimize(n);
        });
}

void BM_UnicodeToUTF8BesideIcu(benchmark::State &state)
{
    zov::start_files();
    const std::u16string &in = utf16Of(static_cast<std::size_t>(state.range(0)));
    // Serves the fetch of the normalizer; the peer's lambda declares its own status for each call.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    std::vector<char> kept(in.size() * 3 + 1);
    besideEachOther(
        state,
        [&in] {
            long n = 0;
            char *out = UnicodeToUTF8(reinterpret_cast<const t_unichar *>(in.data()), static_cast<long>(in.size()), &n);
            benchmark::DoNotOptimize(out);
            sysmem_freeptr(out);
        },
        [&in, &kept, nfc] {
            UErrorCode status = U_ZERO_ERROR;
            icu::UnicodeString source(false, reinterpret_cast<const UChar *>(in.data()), static_cast<int32_t>(in.size()));
            icu::UnicodeString composed = nfc->normalize(source, status);
            int32_t n = 0;
            u_strToUTF8(kept.data(), static_cast<int32_t>(kept.size()), &n, composed.getBuffer(), composed.length(),
                        &status);
            benchmark::DoNotOptimize(n);
        });
}

BENCHMARK(BM_MacRomanToUtf8)->Arg(32)->Arg(1 << 20);
BENCHMARK(BM_IconvMacintoshToUtf8)->Arg(32)->Arg(1 << 20);
BENCHMARK(BM_Utf8ToMacRoman)->Arg(32)->Arg(1 << 20);
BENCHMARK(BM_IconvUtf8ToMacintosh)->Arg(32)->Arg(1 << 20);
BENCHMARK(BM_UTF8ToUnicode)->Arg(32)->Arg(1 << 20);
BENCHMARK(BM_IcuStrFromUTF8)->Arg(32)->Arg(1 << 20);
BENCHMARK(BM_UnicodeToUTF8)->Arg(32)->Arg(1 << 20);
BENCHMARK(BM_IcuNfcStrToUTF8)->Arg(32)->Arg(1 << 20);
// Fixed at one iteration because besideEachOther does its own repeating.
BENCHMARK(BM_UTF8ToUnicodeBesideIcu)->Arg(32)->Arg(1 << 20)->Iterations(1);
BENCHMARK(BM_UnicodeToUTF8BesideIcu)->Arg(32)->Arg(1 << 20)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
