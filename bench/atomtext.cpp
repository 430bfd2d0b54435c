/* Message text to atoms and back over a large real text (the license files under
   /usr/share/common-licenses, concatenated), in MB/s of text, side by side with the plain
   alternative: a splitter that cuts at white space and tries strtoll, then strtod, keeping
   anything else as a string view, and a writer built on snprintf. The plain pair does no
   escaping, quoting, dollars or interning, so the ratio is the price of those. */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kernel/atomtext.h"

namespace {

std::string licenseText()
{
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator("/usr/share/common-licenses")) {
        // A symbolic link to a regular file passes this test too, so a license reachable under two
        // names goes in twice.
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting gives the same text from run to run on one machine.
    std::sort(files.begin(), files.end());
    std::string text;
    for (const auto &path : files) {
        std::ifstream in(path, std::ios::binary);
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Without the newline, a file lacking one at its end would have its last word joined to
        // the next file's first.
        text += '\n';
    }
    return text;
}

const std::string &corpus()
{
    // Read on the first call, which the benchmarks make before their timed loops, so no file
    // access is measured.
    static const std::string text = licenseText();
    return text;
}

using PlainValue = std::variant<long long, double, std::string_view>;

// Appends to out without clearing it. The string views point into text, so text must outlive the
// values.
void splitPlain(std::string_view text, std::vector<PlainValue> &out)
{
    std::size_t i = 0;
    std::string token;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        // Reached when the text ends in white space: an empty token would otherwise pass the
        // strtoll test below and add a 0.
        if (start == i)
            break;
        // strtoll and strtod need a closing NUL, which a view lacks; reusing token keeps its
        // capacity from word to word.
        token.assign(text.substr(start, i - start));
        char *end = nullptr;
        long long integer = std::strtoll(token.c_str(), &end, 10);
        // A number must take up the whole token: "12" is an integer, "1.5" stops strtoll at the
        // point and becomes a double, and "1.5x" fails both tests and stays a view.
        if (*end == '\0') {
            out.emplace_back(integer);
            continue;
        }
        double real = std::strtod(token.c_str(), &end);
        if (*end == '\0')
            out.emplace_back(real);
        else
            out.emplace_back(text.substr(start, i - start));
    }
}

void writePlain(const std::vector<PlainValue> &values, std::string &out)
{
    // Room for the longest %f: a sign, 309 digits, a point and six decimals make 317 characters
    // for the largest negative double.
    char number[400];
    for (const PlainValue &v : values) {
        if (auto *i = std::get_if<long long>(&v))
            out.append(number, static_cast<std::size_t>(std::snprintf(number, sizeof number, "%lld", *i)));
        else if (auto *d = std::get_if<double>(&v))
            out.append(number, static_cast<std::size_t>(std::snprintf(number, sizeof number, "%f", *d)));
        else
            out.append(std::get<std::string_view>(v));
        out += ' ';
    }
}

void BM_Tokenizer(benchmark::State &state)
{
    const std::string &text = corpus();
    std::vector<t_atom> atoms;
    for (auto _ : state) {
        atoms.clear();
        zov::textToAtoms(text, atoms);
        benchmark::DoNotOptimize(atoms.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["atoms"] = static_cast<double>(atoms.size());
}

void BM_PlainSplitter(benchmark::State &state)
{
    const std::string &text = corpus();
    std::vector<PlainValue> values;
    for (auto _ : state) {
        values.clear();
        splitPlain(text, values);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["tokens"] = static_cast<double>(values.size());
}

void BM_Writer(benchmark::State &state)
{
    std::vector<t_atom> atoms;
    // Parsed before the loop, so that the writing alone is timed.
    zov::textToAtoms(corpus(), atoms);
    std::string out;
    for (auto _ : state) {
        out.clear();
        for (const t_atom &a : atoms) {
            zov::writeAtom(out, a);
            out += ' ';
        }
        benchmark::DoNotOptimize(out.data());
    }
    // The rate counts the text written, not the corpus: one space follows each atom whatever white
    // space was read, so the sizes can differ.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

void BM_PlainWriter(benchmark::State &state)
{
    std::vector<PlainValue> values;
    splitPlain(corpus(), values);
    std::string out;
    for (auto _ : state) {
        out.clear();
        writePlain(values, out);
        benchmark::DoNotOptimize(out.data());
    }
    // Again the size written in the last round: a double read from "0.5", for one, goes out as
    // "0.500000".
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

} // namespace

BENCHMARK(BM_Tokenizer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSplitter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Writer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriter)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
