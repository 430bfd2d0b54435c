/* Interface translation and the user history.

   str_tr over a 10,000-pair table and 10,000 distinct texts beside glibc's dgettext over a
   catalog of the same pairs made by msgfmt; symbol_tr beside
   std::unordered_map<t_symbol *, t_symbol *>::find. Loading a 10,000-pair CSV and a
   quoted-pair file as start-up does (read, split, check the formats, intern, store) beside
   reading the bytes and interning both texts of each line. userhistory_search over 10,000
   entries, copies included, beside a scan of a std::vector<std::string> with find that copies
   the matches. */
#include <benchmark/benchmark.h>

#include <libintl.h>
#include <stdlib.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "benchhome.h"
#include "app/translationstate.h"
#include "app/userhistory.h"
#include "files/filesstartup.h"
#include "files/pathnames.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "object/translationlookup.h"

namespace {

// Sets up one set of 10,000 text pairs in several forms and times looking them up, loading them
// and searching a history. World writes the pairs to a CSV, a quoted-pair file and a gettext
// source, and stores them in a published hash table and an unordered_map, so each lookup and its
// peer work on the same data. The load benchmarks read the files World wrote. HistoryWorld calls
// world() before adding its own entries, and both are built once, at first use, outside the timed
// loops.
constexpr int kPairs = 10000;

// Neither this text nor the German one contains a comma, quote or line break: the files are
// written without escaping, and BM_ReadAndIntern splits at the first comma.
std::string englishOf(int i) { return "Interface text number " + std::to_string(i) + " of the menus"; }
std::string germanOf(int i) { return "Oberflächentext Nummer " + std::to_string(i) + " der Menüs"; }

struct World {
    std::string root;
    short folder = 0;
    std::vector<std::string> english;
    std::vector<t_symbol *> symbols;
    t_hashtab *table = nullptr;
    std::unordered_map<t_symbol *, t_symbol *> map;
    // Set only when a trial lookup really gave the German text; BM_Dgettext skips itself
    // otherwise.
    bool gettextReady = false;
};

std::string quotedForPo(const std::string &text) { return "\"" + text + "\""; }

World &world()
{
    // Allocated once and not deleted, so the published table and the symbols stay valid until the
    // process ends.
    static World *w = [] {
        auto *made = new World;
        made->root = zovbench::startFilesInTemporaryHome();
        std::filesystem::create_directories(made->root + "/de/LC_MESSAGES");

        std::ofstream csv(made->root + "/strings.csv", std::ios::binary);
        std::ofstream quoted(made->root + "/Localizable.strings", std::ios::binary);
        std::ofstream po(made->root + "/zovbench.po", std::ios::binary);
        // The entry with an empty msgid is the catalog's header; its charset is needed because the
        // German texts hold non-ASCII letters.
        po << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
        made->table = hashtab_new(0);
        for (int i = 0; i < kPairs; ++i) {
            std::string e = englishOf(i), g = germanOf(i);
            csv << e << "," << g << "\n";
            quoted << quotedForPo(e) << " = " << quotedForPo(g) << ";\n";
            po << "msgid " << quotedForPo(e) << "\nmsgstr " << quotedForPo(g) << "\n\n";
            made->english.push_back(e);
            t_symbol *s = gensym(e.c_str());
            made->symbols.push_back(s);
            // The value is a symbol, cast because the table stores object pointers. Interning the
            // same text again gives the same symbol, so the map below holds equal values.
            hashtab_storeflags(made->table, s, reinterpret_cast<t_object *>(gensym(g.c_str())), 1);
            made->map.emplace(s, gensym(g.c_str()));
        }
        // Closing flushes the buffers; msgfmt would otherwise read a truncated catalog source.
        csv.close();
        quoted.close();
        po.close();
        // str_tr and symbol_tr take no table argument, so the table has to be published before
        // they are timed.
        zov::publishTranslationTable(made->table);

        // gettext looks for directory/language/LC_MESSAGES/domain.mo, which fixes this output
        // path.
        std::string command = "msgfmt -o '" + made->root + "/de/LC_MESSAGES/zovbench.mo' '" + made->root +
                              "/zovbench.po'";
        if (std::system(command.c_str()) == 0) {
            // glibc ignores LANGUAGE in the "C" locale, so a real locale must be set as well;
            // LANGUAGE then selects the "de" folder.
            setenv("LANGUAGE", "de", 1);
            std::setlocale(LC_ALL, "en_US.UTF-8");
            bindtextdomain("zovbench", made->root.c_str());
            bind_textdomain_codeset("zovbench", "UTF-8");
            // dgettext returns its argument when it finds no translation, so only comparing with
            // the German text proves that the catalog is in use.
            made->gettextReady = std::string(dgettext("zovbench", made->english[0].c_str())) == germanOf(0);
        }
        char name[MAX_PATH_CHARS] = "";
        path_frompathname(made->root.c_str(), &made->folder, name);
        return made;
    }();
    return *w;
}

void BM_StrTr(benchmark::State &state)
{
    World &w = world();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(str_tr(w.english[i].c_str()));
        // Steps through all the texts and wraps from 9999 to 0 with a comparison, which avoids a
        // division in the timed loop.
        i = i + 1 == w.english.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_StrTr);

void BM_Dgettext(benchmark::State &state)
{
    World &w = world();
    if (!w.gettextReady) {
        state.SkipWithError("msgfmt or the en_US.UTF-8 locale is missing");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dgettext("zovbench", w.english[i].c_str()));
        i = i + 1 == w.english.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_Dgettext);

void BM_SymbolTr(benchmark::State &state)
{
    World &w = world();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(symbol_tr(w.symbols[i]));
        i = i + 1 == w.symbols.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_SymbolTr);

void BM_UnorderedMapFind(benchmark::State &state)
{
    World &w = world();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.map.find(w.symbols[i]));
        i = i + 1 == w.symbols.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_UnorderedMapFind);

void loadFile(benchmark::State &state, const char *name)
{
    World &w = world();
    for (auto _ : state) {
        // Each iteration fills a new, empty table. Creating it is timed, freeing it is not. The
        // texts themselves were already interned by world().
        t_hashtab *table = hashtab_new(0);
        zov::app::loadStringFile(name, w.folder, table);
        state.PauseTiming();
        object_free(table);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}

void BM_LoadCsv(benchmark::State &state) { loadFile(state, "strings.csv"); }
BENCHMARK(BM_LoadCsv)->Unit(benchmark::kMillisecond);

void BM_LoadQuotedPairs(benchmark::State &state) { loadFile(state, "Localizable.strings"); }
BENCHMARK(BM_LoadQuotedPairs)->Unit(benchmark::kMillisecond);

/* The least a load must do: read the bytes and intern both texts of each line. */
void BM_ReadAndIntern(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        std::ifstream in(w.root + "/strings.csv", std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t at = 0;
        while (at < bytes.size()) {
            // For the first line at is 0 and the comma is at 36, so the English text is bytes 0 to
            // 35 and the German one runs from 37 to the line break; at then moves just past it.
            size_t comma = bytes.find(',', at);
            size_t end = bytes.find('\n', at);
            if (comma == std::string::npos || end == std::string::npos)
                break;
            benchmark::DoNotOptimize(gensym(bytes.substr(at, comma - at).c_str()));
            benchmark::DoNotOptimize(gensym(bytes.substr(comma + 1, end - comma - 1).c_str()));
            at = end + 1;
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_ReadAndIntern)->Unit(benchmark::kMillisecond);

struct HistoryWorld {
    std::vector<std::string> texts;
    HistoryWorld()
    {
        world();
        for (int i = 0; i < kPairs; ++i) {
            // The numbers are spread but do not repeat, as 37 shares no factor with 100000: i = 1
            // gives 37, and i = 2703 gives 100011, which wraps to 11.
            std::string text = "metro " + std::to_string(i * 37 % 100000);
            texts.push_back(text);
            userhistory_add(gensym("newobj"), gensym(text.c_str()), gensym("obj"), nullptr);
        }
    }
};

HistoryWorld &historyWorld()
{
    static HistoryWorld h;
    return h;
}

void BM_UserHistorySearch(benchmark::State &state)
{
    historyWorld();
    for (auto _ : state) {
        long count = 0;
        t_userhistory_record *records = nullptr;
        // The caller owns the returned array and frees it inside the timing, as the peer's vector
        // is also destroyed inside its loop.
        userhistory_search(gensym("newobj"), "12", &count, &records);
        benchmark::DoNotOptimize(records);
        sysmem_freeptr(records);
    }
}
BENCHMARK(BM_UserHistorySearch);

void BM_VectorScan(benchmark::State &state)
{
    HistoryWorld &h = historyWorld();
    for (auto _ : state) {
        std::vector<std::string> found;
        for (const std::string &text : h.texts) {
            // "metro " has no digits, so a match comes from the number alone, as in "metro 1258".
            if (text.find("12") != std::string::npos)
                found.push_back(text);
        }
        benchmark::DoNotOptimize(found.data());
    }
}
BENCHMARK(BM_VectorScan);

} // namespace

BENCHMARK_MAIN();
