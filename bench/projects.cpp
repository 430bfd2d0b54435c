/* Projects: loading a project of 1,000 and 10,000 items (a generated folder, its project file
   and the patchers' dependency caches) with its watchers on, beside the floor of reading the
   same project file and one lstat per item file; 100,000 lookups (hits, misses and suffix
   completions) over 5,000 items beside a std::unordered_map of lower-case names; and the
   search path's rebuild over 10,000 folders beside `find -type d` with the same exclusions. */
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "benchhome.h"
#include "collectives/collectivesstartup.h"
#include "data/dictionary.h"
#include "files/dictionaryfiles.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "projects/project.h"
#include "projects/projectsstartup.h"
#include "time/timestartup.h"

namespace {

// The first call starts the runtime and makes the temporary home; later calls return the same
// string. Both fixture makers build their paths from it, so asking for a fixture also brings the
// runtime up before project_new is reached.
const std::string &home()
{
    static const std::string root = [] {
        zov::projects::start();
        std::string made = zovbench::startFilesInTemporaryHome();
        zov::time::startScheduling();
        xpcoll_init();
        // The exit handler needs its own copy: root finishes initialising after atexit is called,
        // so it is destroyed before the handler runs, while this string, built earlier, is still
        // alive then. Being static, it can be named in a lambda without captures, which atexit
        // requires.
        static std::string removed = made;
        std::atexit([] { std::filesystem::remove_all(removed); });
        return made;
    }();
    return root;
}

// The stream is a temporary that closes at the end of its statement, so the text is flushed when
// the call returns. An existing file is replaced.
void write(const std::string &path, const std::string &text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// Turns a real folder path into the id that project_new and dictionary_read take; 0 stands for a
// path that did not resolve.
short folderOf(const std::string &real)
{
    char name[MAX_PATH_CHARS], file[MAX_PATH_CHARS];
    short id = 0;
    std::snprintf(name, sizeof name, "%s", real.c_str());
    return path_frompathname(name, &id, file) == 0 ? id : 0;
}

std::string itemName(int i) { return "item" + std::to_string(i) + ".txt"; }

/* A project folder of n items: n - n/10 text files and n/10 patchers, each patcher's
   dependency cache naming nine of the text files. */
std::string makeProject(int n)
{
    std::string folder = home() + "/home/P" + std::to_string(n);
    // The library may enter a benchmark function several times while it settles the iteration
    // count, so a folder already made is used again.
    if (std::filesystem::exists(folder))
        return folder;
    // For n = 1,000 this gives 100 patchers and 900 text files. Patcher p names items 9p to 9p +
    // 8, so patcher 99 ends at item899.txt and each text file is in exactly one cache, as long as
    // n is a multiple of ten.
    const int patchers = n / 10;
    std::string contents = "{\"patchers\":{";
    for (int p = 0; p < patchers; ++p) {
        std::string cache;
        for (int k = 0; k < 9; ++k)
            cache += std::string(k ? "," : "") + "{\"name\":\"" + itemName(p * 9 + k) + "\",\"type\":\"TEXT\"}";
        write(folder + "/patchers/p" + std::to_string(p) + ".zovpat",
              "{\"patcher\":{\"boxes\":[],\"lines\":[],\"dependency_cache\":[" + cache + "]}}");
        contents += std::string(p ? "," : "") + "\"p" + std::to_string(p) + ".zovpat\":{\"kind\":\"patcher\",\"local\":1}";
    }
    contents += "},\"data\":{";
    for (int i = 0; i < n - patchers; ++i) {
        write(folder + "/data/" + itemName(i), "x");
        contents += std::string(i ? "," : "") + "\"" + itemName(i) + "\":{\"kind\":\"textfile\",\"local\":1}";
    }
    // Closes "data" and "contents"; the outer object is closed in the write below. The file's base
    // name equals the folder's, and the load benchmarks build the same "P" + n to find it.
    contents += "}}";
    write(folder + "/P" + std::to_string(n) + ".zovproj",
          "{\"name\":\"P" + std::to_string(n) + "\",\"version\":1,\"contents\":" + contents + "}");
    return folder;
}

void BM_ProjectLoad(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    std::string folder = makeProject(n);
    const short id = folderOf(folder);
    const std::string name = "P" + std::to_string(n);
    for (auto _ : state) {
        t_project *x = project_new(gensym(name.c_str()), id, PROJECT_FLAG_NOAUTOSTART);
        if (!x) {
            // SkipWithError only marks the run as failed; the function still has to leave the loop
            // itself.
            state.SkipWithError("no project");
            return;
        }
        project_filewatchers_start(x);
        // The free stays out of the load time, but it must happen in each pass so that the next
        // one does not load beside a project still held here.
        state.PauseTiming();
        object_free(x);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ProjectLoad)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

/* The floor: the same project file read as a dictionary and one lstat per item file. */
void BM_ProjectLoadFloor(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    std::string folder = makeProject(n);
    const short id = folderOf(folder);
    const std::string file = "P" + std::to_string(n) + ".zovproj";
    std::vector<std::string> files;
    // The paths are gathered before the loop, so the directory walk is not timed. The project file
    // is among them: the folder made for n = 1,000 yields 1,001 paths.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    for (auto _ : state) {
        t_dictionary *d = nullptr;
        dictionary_read(file.c_str(), id, &d);
        struct stat st {};
        for (const std::string &f : files)
            benchmark::DoNotOptimize(lstat(f.c_str(), &st));
        // Here the free is inside the timing, and it keeps the dictionaries from piling up over
        // the iterations.
        object_free(d);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ProjectLoadFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

/* 100,000 names: a third hits, a third misses, a third completed by a suffix. */
std::vector<std::string> lookupNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < 100000; ++i) {
        // 7919 shares no factor with 5000, so 5,000 consecutive values of i reach each k once, in
        // scattered order. The largest product, 99,999 * 7919 = 791,892,081, still fits an int.
        const int k = (i * 7919) % 5000;
        // i = 1 gives k = 2919 and "absent2919.txt"; i = 2 gives 838 and "item838", without its
        // suffix; i = 3 gives 3757 and "ITEM3757.TXT", which matches only when case is ignored.
        switch (i % 3) {
        case 0: names.push_back("ITEM" + std::to_string(k) + ".TXT"); break;
        case 1: names.push_back("absent" + std::to_string(k) + ".txt"); break;
        default: names.push_back("item" + std::to_string(k)); break;
        }
    }
    return names;
}

void BM_ProjectLookup(benchmark::State &state)
{
    std::string folder = makeProject(5000);
    t_project *x = project_new(gensym("P5000"), folderOf(folder), PROJECT_FLAG_NOAUTOSTART);
    if (!x) {
        state.SkipWithError("no project");
        return;
    }
    const std::vector<std::string> names = lookupNames();
    // Four characters packed with the first in the top byte: "TEXT" becomes 0x54455854, the type
    // the dependency caches spell as a string.
    const uint32_t text[] = {uint32_t('T') << 24 | uint32_t('E') << 16 | uint32_t('X') << 8 | uint32_t('T')};
    long found = 0;
    for (auto _ : state) {
        for (const std::string &n : names) {
            // Each lookup gets a fresh buffer, path and type, so nothing an earlier call wrote can
            // reach the next. The copying is part of the measured time.
            char name[MAX_PATH_CHARS];
            std::snprintf(name, sizeof name, "%s", n.c_str());
            short path = 0;
            uint32_t type = 0;
            found += project_object_locatefile(&x->ob, name, &path, &type, text, 1, 0) == 0;
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * static_cast<long>(names.size()));
    object_free(x);
}
BENCHMARK(BM_ProjectLookup)->Unit(benchmark::kMillisecond);

void BM_ProjectLookupPeer(benchmark::State &state)
{
    std::unordered_map<std::string, int> index;
    for (int i = 0; i < 5000; ++i)
        index.emplace(itemName(i), i);
    const std::vector<std::string> names = lookupNames();
    long found = 0;
    for (auto _ : state) {
        for (const std::string &n : names) {
            std::string lower = n;
            // Folds ASCII letters only, which covers the generated names; the index keys are
            // already in lower case.
            for (char &c : lower)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            // The suffixed name is built and probed only when the plain one misses, so "item838"
            // takes two probes, and an absent name also pays for both.
            found += index.count(lower) || index.count(lower + ".txt");
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * static_cast<long>(names.size()));
}
BENCHMARK(BM_ProjectLookupPeer)->Unit(benchmark::kMillisecond);

/* 10,000 folders: 100 folders of 99 folders each, with skipped folders beside them. */
std::string makeFolders()
{
    std::string root = home() + "/home/Tree";
    if (std::filesystem::exists(root))
        return root;
    // The 9,900 inner folders bring their 100 parents with them, which makes 10,000 without the
    // root.
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 99; ++j)
            std::filesystem::create_directories(root + "/d" + std::to_string(i) + "/e" + std::to_string(j));
    // Each excluded folder has a child, so a walk that only left out the name but still went down
    // would find extra folders.
    for (const char *skipped : {".git/x", "_DeletedItems/x", "duplicates_1/x", "discarded/x"})
        std::filesystem::create_directories(root + "/" + skipped);
    write(root + "/Tree.zovproj", "{\"name\":\"Tree\"}");
    return root;
}

void BM_SearchPathRebuild(benchmark::State &state)
{
    std::string root = makeFolders();
    t_project *x = project_new(gensym("Tree"), folderOf(root), PROJECT_FLAG_NOAUTOSTART | PROJECT_FLAG_NODATABASE);
    if (!x) {
        state.SkipWithError("no project");
        return;
    }
    // The project is opened once, outside the timing, so only the rebuild is measured.
    for (auto _ : state)
        project_searchpath_rebuild(x);
    object_free(x);
}
BENCHMARK(BM_SearchPathRebuild)->Unit(benchmark::kMillisecond);

void BM_SearchPathRebuildPeer(benchmark::State &state)
{
    std::string root = makeFolders();
    // A matching name ends in -prune, which is true, so the part after the last -o is not
    // evaluated: the folder is neither entered nor printed. The quotes keep a root with spaces in
    // one piece for the shell.
    const std::string command = "find '" + root +
                                "' -type d \\( -name .git -o -name .svn -o -name _DeletedItems -o -name 'discarded*' "
                                "-o -name 'duplicates*' \\) -prune -o -type d -print";
    for (auto _ : state) {
        FILE *out = popen(command.c_str(), "r");
        char line[4096];
        long count = 0;
        while (out && fgets(line, sizeof line, out))
            ++count;
        // pclose waits for the command to end, so the timing holds the whole life of the shell and
        // find, their start included.
        if (out)
            pclose(out);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_SearchPathRebuildPeer)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
