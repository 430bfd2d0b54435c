/* The interface file and the preferences file.
   - Loading a 1,000-command interface file (read, parse, commands made) beside nlohmann::json
     reading and parsing the same bytes: the two are timed in turn within each iteration, on the
     thread's CPU clock, and the medians compared (ratio = ours / peer).
   - The floor under the load, in its own run so that the load's runs as before: the file read
     into its dictionary alone (the first step the load cannot skip), beside the same peer.
   - Saving and restoring the preferences with 100 saved attributes: medians per operation.
   - Freeing n commands one by one, as a menu bar frees the commands of its menus, at 1,000
     and 10,000: each command has a menu id and an attribute, so it sits in every table a
     command can; beside the same records kept in and freed from standard containers. The
     time per command should not grow with n. */
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/interface.h"
#include "app/preferences.h"
#include "app/startup.h"
#include "app/zovobject.h"
#include "data/dictionary.h"
#include "files/dictionaryfiles.h"
#include "files/pathnames.h"
#include "kernel/appservices.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

/* This thread's CPU time: the machine is shared, and a wall clock counts the others' work. */
Clock::time_point threadNow()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return Clock::time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

double millisecondsSince(Clock::time_point begun)
{
    return std::chrono::duration<double, std::milli>(threadNow() - begun).count();
}

fs::path g_folder;

short folderId()
{
    short id = 0;
    char name[MAX_PATH_CHARS] = "";
    path_frompathname(g_folder.c_str(), &id, name);
    return id;
}

/* Commands as the shipped file writes them, with labels, shortcuts and flags. Names and labels
   differ in their first bytes, as the symbol table tells names apart by those. */
std::string interfaceText(int commands)
{
    static const char *const words[] = {"Open", "Save As", "New Patcher", "Close Window", "Show Console",
                                        "Zoom In", "Paste Replace", "Find Next"};
    std::ostringstream out;
    out << "{\n\t\"interface\" : {\n\t\t\"commands\" : [\n";
    for (int i = 0; i < commands; ++i) {
        out << "\t\t\t{\n\t\t\t\t\"message\" : \"cmd" << i << "\",\n\t\t\t\t\"label\" : \"" << i << " "
            << words[i % std::size(words)] << "...\",\n\t\t\t\t\"shortcut\" : \"shift alt " << static_cast<char>('a' + i % 26)
            << "\",\n\t\t\t\t\"target\" : \"owner\",\n\t\t\t\t\"flags\" : " << (i % 3) << "\n\t\t\t}"
            << (i + 1 < commands ? ",\n" : "\n");
    }
    out << "\t\t]\n\t}\n}\n";
    return out.str();
}

void freeCommands(int commands)
{
    for (int i = 0; i < commands; ++i)
        if (t_jcommand *c = jcommand_lookup(gensym(("cmd" + std::to_string(i)).c_str())))
            object_free(c);
}

void BM_InterfaceFileLoad(benchmark::State &state)
{
    const int commands = 1000;
    const std::string text = interfaceText(commands);
    std::ofstream(g_folder / "bench_interface.json") << text;
    std::ofstream(g_folder / "bench_small.json") << "{ \"interface\" : { } }";
    const short path = folderId();
    std::vector<double> ours, peer;
    for (auto _ : state) {
        auto begun = threadNow();
        t_zov_err err = jmenu_interface_fromfile("bench_interface.json", path);
        ours.push_back(millisecondsSince(begun));
        if (err != 0 || !jcommand_lookup(gensym("cmd999")))
            state.SkipWithError("the interface file did not load");
        begun = threadNow();
        std::ifstream in(g_folder / "bench_interface.json");
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        nlohmann::json parsed = nlohmann::json::parse(bytes);
        benchmark::DoNotOptimize(parsed);
        peer.push_back(millisecondsSince(begun));
        state.PauseTiming();
        freeCommands(commands);
        /* a small file takes the big one's place as the kept dictionary, outside the timing */
        jmenu_interface_fromfile("bench_small.json", path);
        state.ResumeTiming();
    }
    state.counters["zov_ms"] = median(ours);
    state.counters["peer_ms"] = median(peer);
    state.counters["ratio"] = median(peer) > 0 ? median(ours) / median(peer) : 0;
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_InterfaceFileLoad)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_InterfaceFileReadFloor(benchmark::State &state)
{
    const std::string text = interfaceText(1000);
    std::ofstream(g_folder / "bench_floor.json") << text;
    const short path = folderId();
    std::vector<double> read, peer;
    for (auto _ : state) {
        auto begun = threadNow();
        t_dictionary *file = nullptr;
        t_zov_err err = dictionary_read("bench_floor.json", path, &file);
        read.push_back(millisecondsSince(begun));
        if (err != 0 || !file)
            state.SkipWithError("the interface file did not read");
        begun = threadNow();
        std::ifstream in(g_folder / "bench_floor.json");
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        nlohmann::json parsed = nlohmann::json::parse(bytes);
        benchmark::DoNotOptimize(parsed);
        peer.push_back(millisecondsSince(begun));
        state.PauseTiming();
        if (file)
            object_free(file);
        state.ResumeTiming();
    }
    state.counters["read_ms"] = median(read);
    state.counters["peer_ms"] = median(peer);
    state.counters["ratio"] = median(peer) > 0 ? median(read) / median(peer) : 0;
}
BENCHMARK(BM_InterfaceFileReadFloor)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_PreferencesSaveAndRestore(benchmark::State &state)
{
    for (int i = 0; i < 100; ++i) {
        std::string name = "pref" + std::to_string(i);
        preferences_define(name.c_str(), i % 2 ? "long" : "symbol", name.c_str(), "text", "Bench", 0, nullptr,
                           nullptr, 0);
        if (i % 2)
            preferences_setlong(name.c_str(), i * 1000);
        else
            preferences_setsym(name.c_str(), gensym(("value number " + std::to_string(i)).c_str()));
    }
    const short path = folderId();
    t_object *zov = zov::app::zovObject();
    std::vector<double> saves, restores;
    for (auto _ : state) {
        auto begun = threadNow();
        t_zov_err saved = preferences_savefile(zov, "preferences", "bench.zovpref", path, 0);
        saves.push_back(millisecondsSince(begun));
        begun = threadNow();
        t_dictionary *file = nullptr;
        t_zov_err restored = preferences_restore(zov, "bench.zovpref", "preferences", path, &file, nullptr);
        restores.push_back(millisecondsSince(begun));
        if (saved != 0 || restored != 0)
            state.SkipWithError("the preferences did not round-trip");
        if (file)
            object_free(file);
    }
    state.counters["save_ms"] = median(saves);
    state.counters["restore_ms"] = median(restores);
}
BENCHMARK(BM_PreferencesSaveAndRestore)->Iterations(200)->Unit(benchmark::kMillisecond);

void perCommand(benchmark::State &state)
{
    state.counters["per_command"] = benchmark::Counter(static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/* The names start with their number, as the symbol table tells names apart by their first
   bytes. */
std::vector<t_symbol *> commandNames(long n)
{
    std::vector<t_symbol *> names;
    for (long i = 0; i < n; ++i)
        names.push_back(gensym((std::to_string(i) + "_freed_command").c_str()));
    return names;
}

constexpr t_atom_long kFirstId = 1000000;

void BM_FreeCommands(benchmark::State &state)
{
    const std::vector<t_symbol *> names = commandNames(state.range(0));
    t_dictionary *attribute = dictionary_new();
    dictionary_appendsym(attribute, gensym("name"), gensym("choice"));
    dictionary_appendsym(attribute, gensym("type"), gensym("index"));
    t_atom attributes[1];
    atom_setobj(attributes, attribute);
    std::vector<t_jcommand *> made;
    for (auto _ : state) {
        state.PauseTiming();
        made.clear();
        for (std::size_t i = 0; i < names.size(); ++i) {
            made.push_back(jcommand_new(names[i], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, attributes));
            jmenu_command_setid(names[i], kFirstId + static_cast<t_atom_long>(i));
        }
        state.ResumeTiming();
        for (t_jcommand *c : made)
            object_free(c);
    }
    if (jcommand_lookup(names.front()) || jcommand_fromid(kFirstId))
        state.SkipWithError("a freed command is still found");
    object_free(attribute);
    perCommand(state);
}
BENCHMARK(BM_FreeCommands)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

/* The same records in standard containers: by name, by id, the list of all, and the type of
   each attribute, each command taken out of all four when it is freed. */
struct PeerCommand {
    t_symbol *name;
    t_atom_long id;
    std::vector<std::pair<t_symbol *, t_symbol *>> attributeTypes;
};

void BM_FreeCommandsPeer(benchmark::State &state)
{
    const std::vector<t_symbol *> names = commandNames(state.range(0));
    std::unordered_map<t_symbol *, PeerCommand *> byName;
    std::unordered_map<t_atom_long, PeerCommand *> byId;
    std::unordered_set<PeerCommand *> all;
    std::vector<PeerCommand *> made;
    t_symbol *choice = gensym("choice");
    t_symbol *index = gensym("index");
    for (auto _ : state) {
        state.PauseTiming();
        made.clear();
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto *c = new PeerCommand{names[i], kFirstId + static_cast<t_atom_long>(i), {{choice, index}}};
            byName[c->name] = c;
            byId[c->id] = c;
            all.insert(c);
            made.push_back(c);
        }
        state.ResumeTiming();
        for (PeerCommand *c : made) {
            if (auto found = byName.find(c->name); found != byName.end() && found->second == c)
                byName.erase(found);
            byId.erase(c->id);
            all.erase(c);
            delete c;
        }
    }
    perCommand(state);
}
BENCHMARK(BM_FreeCommandsPeer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    g_folder = fs::temp_directory_path() / ("zov-bench-interface-" + std::to_string(getpid()));
    fs::create_directories(g_folder / "config");
    setenv("XDG_CONFIG_HOME", (g_folder / "config").c_str(), 1);
    zov::app::setDebugOutputCapture(true); /* start-up's own log lines */
    zov_startup();
    zov::app::takeDebugOutput();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(g_folder);
    return 0;
}
