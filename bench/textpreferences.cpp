/* Text preference files beside dictionary files: 1,000 remembered dialog folders written as
   "setdialogpath" lines and read back (each line sent to the application object), against
   the same key and path-name pairs written and read as a JSON dictionary, plus the same
   1,000 fileutils_setdialogpath calls after the read. And the Cache folder: checking an item
   at 100 and 10,000 entries beside a bare stat of its source, and recording a use (both of
   its writes, the queued one run at once) beside one dictionary_write of the index. */
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "benchhome.h"
#include "data/dictionary.h"
#include "files/cachefolder.h"
#include "files/dialogfolders.h"
#include "files/dictionaryfiles.h"
#include "files/filesstartup.h"
#include "files/fsref.h"
#include "files/pathnames.h"
#include "files/preferencesfolder.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

// The benchmarks here share one lazily built World, which holds a temporary home, the keys with
// their path names, an object bound to the symbol "zov" and a small source file. The text
// benchmarks move the pairs through the dialog folder table, which remember() fills, while the
// dictionary ones build the same pairs with pairsDictionary(). The cache benchmarks, apart from
// the bare stat, start from fillCache(), which replaces the index on disk. Since the table, the
// preferences folder and the cache folder outlive each benchmark, each one sets up the state it
// needs before its timed loop.
constexpr int kFolders = 1000;

struct Receiver {
    t_object ob;
};

// Feeds a line read back into the same call that remember() makes directly, so both routes fill
// one table. The instance carries no state and is ignored.
void receiverSetDialogPath(Receiver *, t_symbol *key, t_symbol *path)
{
    fileutils_setdialogpath(key->s_name, path->s_name);
}

struct World {
    std::string root;
    // Path number filled in by preferences_path(); both dictionary benchmarks keep pairs.json
    // under it.
    short prefs = 0;
    std::vector<std::pair<std::string, std::string>> pairs; // key, full path name
    std::string source;                                     // the cached items' source file
    short sourceFolder = 0;
};

// Writes i as three base-36 digits after "k": 999 gives 0, 27 and 27, so "k0rr". Keys stay
// distinct below 46,656, and the read benchmark relies on that when it compares the table's size
// with kFolders.
std::string keyOf(int i)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    return std::string("k") + digits[i / 1296 % 36] + digits[i / 36 % 36] + digits[i % 36];
}

World &world()
{
    // Built on the first call and kept on the heap without ever being deleted, so no destructor
    // runs for it at exit.
    static World *w = [] {
        auto *made = new World;
        made->root = zovbench::startFilesInTemporaryHome();
        preferences_path(nullptr, 1, &made->prefs);
        for (int i = 0; i < kFolders; ++i) {
            // The folder names contain a space, so a text line has to bring such a path back as a
            // single symbol.
            const std::string folder = made->root + "/folders/folder " + std::to_string(i);
            std::filesystem::create_directories(folder);
            t_fsref ref;
            zov::files::fsrefFromRealPath(folder, true, &ref);
            char name[2048];
            // The pair keeps the name made from the path number, not the file system string in
            // folder, so both formats store the same text.
            path_topathname(path_fromfsref(&ref), "", name);
            made->pairs.emplace_back(keyOf(i), name);
        }
        t_class *c = class_new("benchzov", nullptr, nullptr, sizeof(Receiver), nullptr, 0);
        class_addmethod(c, zov::asMethod(&receiverSetDialogPath), "setdialogpath", ATOM_SYMBOL, ATOM_SYMBOL, 0);
        class_register(gensym("nobox"), c);
        // Binding the instance here gives messages addressed to "zov" a target, and it has to
        // happen before any benchmark reads the preferences back.
        gensym("zov")->s_thing = object_alloc(c);
        made->source = made->root + "/source.png";
        FILE *f = std::fopen(made->source.c_str(), "w");
        std::fputs("image", f);
        std::fclose(f);
        t_fsref ref;
        zov::files::fsrefFromRealPath(made->root, true, &ref);
        made->sourceFolder = path_fromfsref(&ref);
        return made;
    }();
    return *w;
}

void remember()
{
    // Starting from an empty table leaves exactly the World's pairs in it, whatever an earlier
    // benchmark put there.
    zov::files::clearDialogFolders();
    for (const auto &[key, path] : world().pairs)
        fileutils_setdialogpath(key.c_str(), path.c_str());
}

// The caller owns the result and releases it with object_free().
t_dictionary *pairsDictionary()
{
    t_dictionary *d = dictionary_new();
    for (const auto &[key, path] : world().pairs)
        dictionary_appendsym(d, gensym(key.c_str()), gensym(path.c_str()));
    return d;
}

void BM_TextPreferencesWrite(benchmark::State &state)
{
    world();
    remember();
    for (auto _ : state)
        benchmark::DoNotOptimize(fileutils_saveprefs());
    state.SetItemsProcessed(state.iterations() * kFolders);
}
BENCHMARK(BM_TextPreferencesWrite)->Unit(benchmark::kMillisecond);

void BM_DictionaryWrite(benchmark::State &state)
{
    World &w = world();
    t_dictionary *d = pairsDictionary();
    for (auto _ : state)
        benchmark::DoNotOptimize(dictionary_write(d, "pairs.json", w.prefs));
    object_free(d);
    state.SetItemsProcessed(state.iterations() * kFolders);
}
BENCHMARK(BM_DictionaryWrite)->Unit(benchmark::kMillisecond);

void BM_TextPreferencesRead(benchmark::State &state)
{
    world();
    remember();
    fileutils_saveprefs();
    for (auto _ : state) {
        // Emptying the table on each pass makes the read restore every entry; otherwise the size
        // check below could pass on what remember() left. The clearing is part of the measured
        // time.
        zov::files::clearDialogFolders();
        fileutils_init();
    }
    if (zov::files::dialogFolders().size() != kFolders)
        state.SkipWithError("not every folder came back");
    state.SetItemsProcessed(state.iterations() * kFolders);
}
BENCHMARK(BM_TextPreferencesRead)->Unit(benchmark::kMillisecond);

void BM_DictionaryReadAndRemember(benchmark::State &state)
{
    World &w = world();
    t_dictionary *written = pairsDictionary();
    dictionary_write(written, "pairs.json", w.prefs);
    object_free(written);
    for (auto _ : state) {
        zov::files::clearDialogFolders();
        // Each pass reads into a new dictionary and frees it, so parsing, lookups, the folder
        // calls and the release are all timed.
        t_dictionary *d = nullptr;
        dictionary_read("pairs.json", w.prefs, &d);
        for (const auto &[key, path] : w.pairs) {
            t_symbol *value = nullptr;
            dictionary_getsym(d, gensym(key.c_str()), &value);
            fileutils_setdialogpath(key.c_str(), value->s_name);
        }
        object_free(d);
    }
    state.SetItemsProcessed(state.iterations() * kFolders);
}
BENCHMARK(BM_DictionaryReadAndRemember)->Unit(benchmark::kMillisecond);

/* An index of n entries, the item checked made from the source file. */
void fillCache(long n)
{
    zov::files::forgetCacheIndex();
    t_dictionary *index = dictionary_new();
    for (long i = 0; i < n; ++i) {
        t_dictionary *entry = dictionary_new();
        dictionary_appendlong(entry, gensym("last_accessed"), i);
        // The entry now belongs to the index, which is why only the index is freed below.
        dictionary_appenddictionary(index, gensym(("item " + std::to_string(i)).c_str()),
                                    reinterpret_cast<t_object *>(entry));
    }
    dictionary_write(index, "cacheinfo.json", zovcache_getpath());
    object_free(index);
    // Dropped a second time so that the next cache call starts from the file just written. The
    // call after it then adds "poster" beside the n numbered items, making 101 entries for an
    // argument of 100.
    zov::files::forgetCacheIndex();
    zovcache_usefile("poster", world().sourceFolder, "source.png");
}

void BM_CacheCheck(benchmark::State &state)
{
    fillCache(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(zovcache_checkfile("poster", world().sourceFolder, "source.png"));
    // Guards the figure: a check that finds the item out of date may take another path, so such a
    // run is reported as an error.
    if (!zovcache_checkfile("poster", world().sourceFolder, "source.png"))
        state.SkipWithError("the item is not current");
}
BENCHMARK(BM_CacheCheck)->Arg(100)->Arg(10000);

void BM_StatSource(benchmark::State &state)
{
    struct stat st;
    // Copied before the loop so that only the stat call is timed.
    const std::string source = world().source;
    for (auto _ : state)
        benchmark::DoNotOptimize(stat(source.c_str(), &st));
}
BENCHMARK(BM_StatSource);

void BM_CacheUse(benchmark::State &state)
{
    fillCache(state.range(0));
    for (auto _ : state) {
        zovcache_usefile("poster", world().sourceFolder, "source.png");
        zovcache_qfn(nullptr); // the queued second write, run now
    }
}
BENCHMARK(BM_CacheUse)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_CacheIndexWrite(benchmark::State &state)
{
    fillCache(state.range(0));
    t_dictionary *d = nullptr;
    // Takes the index as fillCache() left it, "poster" included, and writes it under another name
    // so that cacheinfo.json stays unchanged.
    dictionary_read("cacheinfo.json", zovcache_getpath(), &d);
    for (auto _ : state)
        benchmark::DoNotOptimize(dictionary_write(d, "copy.json", zovcache_getpath()));
    object_free(d);
}
BENCHMARK(BM_CacheIndexWrite)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
