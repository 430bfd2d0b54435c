/* The regular-expression object on its hot paths, each beside a peer:
   - Execute: "execute" of ([0-9]+)\s*(ms|s|hz) over 100 KB holding 5,000 matches, results made
     and freed, beside a direct match loop on the same compiled (JIT) code that only finds the
     matches (the floor);
   - Substitute: the same with the substitution "%2=%1", beside that loop building the
     substituted text itself;
   - Short: "execute" on "440 hz".
   Run with --benchmark_repetitions for medians. */
#include <benchmark/benchmark.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>

#include "benchobjects.h"
#include "data/stringobject.h"
#include "kernel/atomarray.h"
#include "object/objects.h"
#include "objects/zovpcre.h"

namespace {

constexpr const char *kPattern = "([0-9]+)\\s*(ms|s|hz)";

void start()
{
    zovbench::startObjectSystem();
    zovpcre_init(); // a second call does nothing
}

const std::string &subject()
{
    static const std::string text = [] {
        std::string t;
        for (int i = 0; i < 5000; ++i)
            t += "play " + std::to_string(i % 1000) + (i % 3 == 0 ? " hz" : i % 3 == 1 ? "ms" : " s") + " next ";
        t.resize(100 * 1024 > t.size() ? t.size() : 100 * 1024);
        return t;
    }();
    return text;
}

/* The matches of the subject through the object's own compiled code and limits, with a
   visitor per match. */
template <typename Visit>
int eachMatch(const t_zovpcre *x, const std::string &text, Visit visit)
{
    pcre2_match_data *data = pcre2_match_data_create(10, nullptr);
    PCRE2_SIZE start = 0;
    int count = 0;
    while (start <= text.size()) {
        const int rc = pcre2_match(x->re, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start,
                                   PCRE2_NO_UTF_CHECK, data, x->extra);
        if (rc < 0)
            break;
        const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(data);
        visit(ovector, rc);
        ++count;
        start = ovector[1] > ovector[0] ? ovector[1] : ovector[1] + 1;
    }
    pcre2_match_data_free(data);
    return count;
}

void BM_Execute(benchmark::State &state)
{
    start();
    t_zovpcre *x = zovpcre_new(kPattern, nullptr);
    const std::string &text = subject();
    for (auto _ : state) {
        t_atomarray *results = nullptr;
        benchmark::DoNotOptimize(zovpcre_execute(x, text.c_str(), &results, nullptr));
        if (results)
            object_free(results);
    }
    zovpcre_free(x);
}
BENCHMARK(BM_Execute)->Unit(benchmark::kMicrosecond);

void BM_MatchLoop(benchmark::State &state)
{
    start();
    t_zovpcre *x = zovpcre_new(kPattern, nullptr);
    const std::string &text = subject();
    int found = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = eachMatch(x, text, [](const PCRE2_SIZE *, int) {}));
    if (found != 5000)
        state.SkipWithError("the subject does not hold 5,000 matches");
    zovpcre_free(x);
}
BENCHMARK(BM_MatchLoop)->Unit(benchmark::kMicrosecond);

void BM_Substitute(benchmark::State &state)
{
    start();
    t_zovpcre *x = zovpcre_new(kPattern, "%2=%1");
    const std::string &text = subject();
    for (auto _ : state) {
        t_atomarray *results = nullptr;
        t_string *out = nullptr;
        benchmark::DoNotOptimize(zovpcre_execute(x, text.c_str(), &results, &out));
        if (results)
            object_free(results);
        if (out)
            object_free(out);
    }
    zovpcre_free(x);
}
BENCHMARK(BM_Substitute)->Unit(benchmark::kMicrosecond);

void BM_SubstituteLoop(benchmark::State &state)
{
    start();
    t_zovpcre *x = zovpcre_new(kPattern, nullptr);
    const std::string &text = subject();
    for (auto _ : state) {
        std::string out;
        PCRE2_SIZE copied = 0;
        eachMatch(x, text, [&](const PCRE2_SIZE *ov, int) {
            out.append(text, copied, ov[0] - copied);
            out.append(text, ov[4], ov[5] - ov[4]);
            out.push_back('=');
            out.append(text, ov[2], ov[3] - ov[2]);
            copied = ov[1];
        });
        out.append(text, copied, std::string::npos);
        benchmark::DoNotOptimize(out.data());
    }
    zovpcre_free(x);
}
BENCHMARK(BM_SubstituteLoop)->Unit(benchmark::kMicrosecond);

void BM_ExecuteShort(benchmark::State &state)
{
    start();
    t_zovpcre *x = zovpcre_new(kPattern, nullptr);
    for (auto _ : state) {
        t_atomarray *results = nullptr;
        benchmark::DoNotOptimize(zovpcre_execute(x, "440 hz", &results, nullptr));
        if (results)
            object_free(results);
    }
    zovpcre_free(x);
}
BENCHMARK(BM_ExecuteShort);

} // namespace

BENCHMARK_MAIN();
