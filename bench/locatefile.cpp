/* Finding a file by name on a search path of 200 folders of 10 files each (the default path an
   empty folder): the fast path cache (locatefile_extended) beside the folder walk of
   locatefilelist and a std::filesystem::recursive_directory_iterator walk over the same tree.
   Building the cache for those folders is measured with its memory per file and its watches. */
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "files/filesstartup.h"
#include "files/pathcache.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/searchpath.h"
#include "platform/bundle.h"

namespace {

constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 10;
constexpr uint32_t kText = uint32_t('T') << 24 | uint32_t('E') << 16 | uint32_t('X') << 8 | uint32_t('T');

struct World {
    std::string root;
    std::vector<short> folders;
};

std::string fileName(int folder, int file)
{
    char name[32];
    std::snprintf(name, sizeof name, "f%03d_%d.txt", folder, file);
    return name;
}

short folderIdOf(const std::string &real)
{
    char name[MAX_PATH_CHARS];
    char file[MAX_PATH_CHARS];
    short path = 0;
    std::snprintf(name, sizeof name, "%s", real.c_str());
    return path_frompathname(name, &path, file) == 0 ? path : 0;
}

/* A private world: the program's bundle in an almost empty folder, the 200 folders beside it. */
const World &world()
{
    static World w = [] {
        World made;
        char pattern[] = "/tmp/zov-bench-locatefile-XXXXXX";
        made.root = mkdtemp(pattern);
        static std::string removedAtExit = made.root;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removedAtExit, ignored);
        });
        std::filesystem::create_directories(made.root + "/app/Zov.app/Contents/Linux");
        std::filesystem::create_directories(made.root + "/empty");
        zov::platform::setBundlePathForTests(made.root + "/app/Zov.app");
        zov::start_files();
        for (int f = 0; f < kFolders; ++f) {
            char folder[64];
            std::snprintf(folder, sizeof folder, "/search/folder%03d", f);
            std::string real = made.root + folder;
            std::filesystem::create_directories(real);
            for (int i = 0; i < kFilesPerFolder; ++i)
                std::ofstream(real + "/" + fileName(f, i)) << "x";
            short id = folderIdOf(real);
            made.folders.push_back(id);
            path_addpath(id, 0, 0);
        }
        path_setdefault(folderIdOf(made.root + "/empty"), 0);
        // The cache reads a file in full again while its change time is under a second or
        // two old; the files of a real search path are older than that.
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
        return made;
    }();
    return w;
}

const int kMiddle = kFolders / 2;

/* Times one lookup of the name again and again; the name buffer is refilled each time, as a
   lookup may rewrite it. */
template <typename Lookup>
void timeLookups(benchmark::State &state, const std::string &name, bool hit, Lookup lookup)
{
    world();
    char buffer[MAX_PATH_CHARS];
    for (auto _ : state) {
        std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
        if ((lookup(buffer) == 0) != hit)
            state.SkipWithError("unexpected lookup result");
    }
}

void cached(benchmark::State &state, const std::string &name, std::vector<uint32_t> types, bool hit)
{
    short path = 0;
    uint32_t type = 0;
    timeLookups(state, name, hit, [&](char *buffer) {
        return locatefile_extended(buffer, &path, &type, types.data(), static_cast<short>(types.size()));
    });
}

void walked(benchmark::State &state, const std::string &name, bool hit)
{
    short path = 0;
    uint32_t type = 0;
    timeLookups(state, name, hit, [&](char *buffer) { return locatefilelist(buffer, &path, &type, nullptr, 0); });
}

void iterated(benchmark::State &state, const std::string &name, bool hit)
{
    const World &w = world();
    for (auto _ : state) {
        bool found = false;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(w.root + "/search"))
            if (entry.path().filename() == name) {
                found = true;
                break;
            }
        if (found != hit)
            state.SkipWithError("unexpected walk result");
    }
}

void BM_Cached_First(benchmark::State &s) { cached(s, fileName(0, 5), {}, true); }
void BM_Cached_Middle(benchmark::State &s) { cached(s, fileName(kMiddle, 5), {}, true); }
void BM_Cached_Last(benchmark::State &s) { cached(s, fileName(kFolders - 1, 5), {}, true); }
void BM_Cached_BaseName(benchmark::State &s) { cached(s, "f100_5", {kText}, true); }
void BM_Cached_Miss(benchmark::State &s) { cached(s, "nothing.txt", {}, false); }
void BM_Locatefilelist_First(benchmark::State &s) { walked(s, fileName(0, 5), true); }
void BM_Locatefilelist_Middle(benchmark::State &s) { walked(s, fileName(kMiddle, 5), true); }
void BM_Locatefilelist_Last(benchmark::State &s) { walked(s, fileName(kFolders - 1, 5), true); }
void BM_Locatefilelist_Miss(benchmark::State &s) { walked(s, "nothing.txt", false); }
void BM_RecursiveDirectoryIterator_Middle(benchmark::State &s) { iterated(s, fileName(kMiddle, 5), true); }
void BM_RecursiveDirectoryIterator_Miss(benchmark::State &s) { iterated(s, "nothing.txt", false); }

/* The cache's share of building at start-up: the 200 folders scanned and watched. */
void BM_BuildCache(benchmark::State &state)
{
    const World &w = world();
    double bytes = 0;
    double watches = 0;
    for (auto _ : state) {
        std::size_t before = mallinfo2().uordblks;
        t_pathcache_fast *cache = pathcache_fast_new();
        for (short folder : w.folders)
            pathcache_fast_addfolder(cache, folder);
        state.PauseTiming();
        bytes = double(mallinfo2().uordblks - before) / (kFolders * kFilesPerFolder);
        watches = double(zov::files::pathCacheCounts(cache).watching);
        state.ResumeTiming();
        pathcache_fast_free(cache);
    }
    state.counters["bytes/file"] = bytes;
    state.counters["watches"] = watches;
}

BENCHMARK(BM_Cached_First);
BENCHMARK(BM_Cached_Middle);
BENCHMARK(BM_Cached_Last);
BENCHMARK(BM_Cached_BaseName);
BENCHMARK(BM_Cached_Miss);
BENCHMARK(BM_Locatefilelist_First);
BENCHMARK(BM_Locatefilelist_Middle);
BENCHMARK(BM_Locatefilelist_Last);
BENCHMARK(BM_Locatefilelist_Miss);
BENCHMARK(BM_RecursiveDirectoryIterator_Middle);
BENCHMARK(BM_RecursiveDirectoryIterator_Miss);
BENCHMARK(BM_BuildCache)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
