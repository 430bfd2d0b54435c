/* The history calendar with 10,000 events over the last thirty days.
   - "RestoreCalendar": the file's text restored into a new calendar (parse, checks, events made),
     beside "JuceJsonParse" of the same text (the aim: at most 2x).
   - "AddEventWith10000Held": one event recorded into the shared calendar holding them, its file
     rewritten (through a temporary and a rename) as every recording does (the aim: under 16 ms). */
#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "benchhome.h"
#include "browserui/calendar/calendar.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcherlayers.h"

namespace {

constexpr int kEvents = 10000;

std::string dayBack(int d)
{
    const std::time_t t = std::time(nullptr) - static_cast<std::time_t>(d) * 86400;
    std::tm local{};
    localtime_r(&t, &local);
    char key[32];
    std::snprintf(key, sizeof key, "%d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return key;
}

/* 10,000 events, a day's list every day of the last thirty. */
const std::string &calendarText()
{
    static const std::string text = [] {
        std::string t = "{";
        for (int d = 0; d < 30; ++d) {
            t += std::string(d ? ", " : "") + "\"" + dayBack(d) + "\" : [ ";
            for (int i = d; i < kEvents; i += 30)
                t += std::string(i == d ? "" : ", ") + "{ \"timestring\" : \"3786825600\", \"pathname\" : "
                     "\"/home/someone/Documents/patchers/piece" + std::to_string(i) + ".zovpat\", \"name\" : \"piece" +
                     std::to_string(i) + ".zovpat\", \"kind\" : \"document\", \"type\" : \"JSON\" }";
            t += " ]";
        }
        return t + "}";
    }();
    return text;
}

struct World {
    World()
    {
        zovbench::startFilesInTemporaryHome();
        zovbench::startPatcherLayers();
        calendar_init();
        zov::browserui::makeSharedCalendar();
        restored = zov::browserui::restoreCalendar(zov::browserui::sharedCalendar(), calendarText().data(),
                                                    calendarText().size());
        const std::string folder = std::filesystem::temp_directory_path() / "zovbenchcalendar";
        std::filesystem::create_directories(folder);
        for (const char *name : {"a.zovpat", "b.zovpat"}) {
            files.push_back(folder + "/" + name);
            std::ofstream(files.back()) << "{}";
        }
    }
    long restored = 0;
    std::vector<std::string> files;
};

World &world()
{
    static World *const w = new World;
    return *w;
}

void RestoreCalendar(benchmark::State &state)
{
    world();
    const std::string &text = calendarText();
    for (auto _ : state) {
        t_calendar *c = calendar_new();
        benchmark::DoNotOptimize(zov::browserui::restoreCalendar(c, text.data(), text.size()));
        object_free(c);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(RestoreCalendar)->Unit(benchmark::kMillisecond);

void JuceJsonParse(benchmark::State &state)
{
    const juce::String text = juce::String::fromUTF8(calendarText().data(), static_cast<int>(calendarText().size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(juce::JSON::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * calendarText().size()));
}
BENCHMARK(JuceJsonParse)->Unit(benchmark::kMillisecond);

void AddEventWith10000Held(benchmark::State &state)
{
    World &w = world();
    if (w.restored != kEvents)
        state.SkipWithError("the calendar did not restore its 10,000 events");
    size_t i = 0;
    for (auto _ : state) {
        const std::string &file = w.files[i++ % w.files.size()];
        calendar_addevent(file.c_str(), "a", gensym("JSON"), gensym("document"));
    }
}
BENCHMARK(AddEventWith10000Held)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
