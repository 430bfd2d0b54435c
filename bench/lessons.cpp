/* The lesson catalogue's scan of 1,000 lesson files in nested folders (10 folders of 10
   folders of 10 files, each a lesson of ten steps) into catalogue lessons, kept sorted, beside
   walking the same folders and parsing each file with nlohmann::json. Items are lesson files;
   the figure to watch is the ratio (at most 2x). */
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/simpleprefs.h"
#include "benchhome.h"
#include "docs/lessons/lesson.h"
#include "docs/lessons/lessoncatalogue.h"
#include "files/pathnames.h"
#include "patcherlayers.h"

namespace {

namespace fs = std::filesystem;

// The folder arithmetic below uses the literals 100 and 10 rather than kFan, so the tree is 10 by
// 10 by 10 only while kFan stays 10.
constexpr int kFan = 10, kLessons = kFan * kFan * kFan;

std::string lessonText(int i)
{
    std::string steps;
    // The separator goes before each step but the first, which keeps the JSON array free of a
    // trailing comma; step 3 runs from "3:00" to "3:30".
    for (int s = 0; s < 10; ++s)
        steps += std::string(s ? ", " : "") + R"({"start": ")" + std::to_string(s) + R"(:00", "stop": ")" +
                 std::to_string(s) + R"(:30", "description": "Step )" + std::to_string(s) +
                 R"( shows how the patch cords carry messages", "patcher": "step.zovpat"})";
    // Sequence numbers repeat every 50 lessons, so twenty lessons share each one (7, 57, 107 and
    // so on) while ids and titles stay unique.
    return R"({"metadata": {"title": "Lesson )" + std::to_string(i) + R"(", "id": "lesson)" + std::to_string(i) +
           R"(", "estimated_time": 20, "level": "intermediate", "sequence": )" + std::to_string(i % 50) +
           R"(, "topics": ["Basics", "Messages"], "description": "A lesson of the benchmark"},
           "files": {"start_patcher": "start.zovpat", "movie": "lesson.mov"}, "steps": [)" + steps + "]}";
}

struct World {
    World()
    {
        home = zovbench::startFilesInTemporaryHome();
        zovbench::startPatcherLayers();
        simpleprefs_init();
        lesson_initclass();
        root = home + "/lessons";
        for (int i = 0; i < kLessons; ++i) {
            // Lesson 437 lands in a4/b3: 437 / 100 is 4, and 437 / 10 % 10 is 3.
            const fs::path folder = fs::path(root) / ("a" + std::to_string(i / 100)) / ("b" + std::to_string(i / 10 % 10));
            fs::create_directories(folder);
            // The temporary stream closes at the end of the statement, so each file is written out
            // before a scan can read it.
            std::ofstream(folder / ("lesson" + std::to_string(i) + ".zovlesson")) << lessonText(i);
        }
        char name[MAX_PATH_CHARS];
        path_frompathname((root + "/").c_str(), &path, name);
    }
    ~World() { fs::remove_all(home); }
    std::string home, root;
    short path = 0;
};

World &world()
{
    // Built once, by whichever benchmark asks first, and before its timed loop; later calls reuse
    // the same files, which are removed at exit.
    static World w;
    return w;
}

void BM_LessonCatalogueScan(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        lesson_checkfolder(w.path);
        // The count check and the emptying of the catalogue are kept off the clock. SkipWithError
        // does not leave the loop body, so the catalogue is still forgotten and the timer resumed
        // after a failed check.
        state.PauseTiming();
        if (zov::docs::catalogueLessons() == nullptr || linklist_getsize(zov::docs::catalogueLessons()) != kLessons)
            state.SkipWithError("the scan did not find every lesson");
        zov::docs::forgetCatalogue();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLessons);
}
BENCHMARK(BM_LessonCatalogueScan)->Unit(benchmark::kMillisecond);

void BM_NlohmannParseOfTheSameFiles(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        size_t parsed = 0;
        for (const fs::directory_entry &e : fs::recursive_directory_iterator(w.root)) {
            if (!e.is_regular_file() || e.path().extension() != ".zovlesson")
                continue;
            std::ifstream in(e.path(), std::ios::binary);
            // The extra parentheses round the first iterator stop the line from being read as a
            // function declaration.
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // With exceptions turned off, malformed text gives a discarded value, which adds
            // nothing to parsed and so shows up in the count check.
            nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
            parsed += j.is_discarded() ? 0 : 1;
        }
        benchmark::DoNotOptimize(parsed);
        if (parsed != static_cast<size_t>(kLessons))
            state.SkipWithError("nlohmann did not parse every lesson");
    }
    // Counted per file, as in the scan, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * kLessons);
}
BENCHMARK(BM_NlohmannParseOfTheSameFiles)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
