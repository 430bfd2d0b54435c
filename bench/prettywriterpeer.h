/* The peer of the save benchmarks: RapidJSON's PrettyWriter writing the parsed document, the
   parse outside the timing. */
#ifndef ZOV_BENCH_PRETTYWRITERPEER_H
#define ZOV_BENCH_PRETTYWRITERPEER_H

#include <benchmark/benchmark.h>

#include <string>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace zovbench {

inline void prettyWriteEach(benchmark::State &state, const std::string &text)
{
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
}

} // namespace zovbench

#endif
