/* Subpatchers. A message through a chain of 100 "p" boxes, each [inlet] -> [+ 1] -> [outlet],
   beside 100 [+ 1] boxes in one patcher, with the heap allocations each message costs (malloc,
   calloc and realloc counted while a message runs). Loading and saving a file of 1,000 "p"
   boxes, each holding two inlet and two outlet boxes, beside RapidJSON's DOM parse and
   PrettyWriter of the same text. A class-name completion (mode 0) over a patcher domain of
   10,000 classes beside filtering a vector of the same names. Run with --benchmark_repetitions
   and --benchmark_enable_random_interleaving for medians. */
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "allocationcount.h"
#include "box/objectboxcompletion.h"
#include "data/datastartup.h"
#include "files/filesstartup.h"
#include "files/patcherload.h"
#include "kernel/consolesink.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "messaging/messagingstartup.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/operators.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"
#include "prettywriterpeer.h"
#include "time/timestartup.h"

namespace {

/* The end of a chain: keeps the last integer. */
struct Sink {
    // Must stay the first field: the object functions treat a pointer to a Sink as a pointer to
    // its t_object.
    t_object ob;
    // Written by sinkInt and read after the timed loop to check what the chain added.
    t_atom_long last;
};

t_class *g_sink = nullptr;

void *sinkNew(t_symbol *, long, t_atom *) { return object_alloc(g_sink); }
void sinkInt(Sink *x, long n) { x->last = n; }

void start()
{
    // A static initialiser runs once, so each benchmark can call start() whichever of them the
    // command line selects. The classes must be registered before a patcher text that names them
    // is loaded.
    static bool started = [] {
        zov::ConsoleSink::instance().setEcho(false);
        zov::messaging::startup();
        zov::data::addDataStartup();
        zov::time::startScheduling();
        zov::start_files();
        jpatcher_api_init();
        zov::objects::startup();
        obj2_init(); // the arithmetic classes
        g_sink = class_new("benchsink", zov::asMethod(&sinkNew), nullptr, sizeof(Sink), nullptr, ATOM_VARLIST, 0);
        // Declares one integer argument, which is why sinkInt receives a plain long and not an
        // atom list.
        class_addmethod(g_sink, zov::asMethod(&sinkInt), "int", ATOM_LONG, 0);
        class_register(gensym("box"), g_sink);
        return true;
    }();
    (void)started;
}

// Builds the JSON of one box. An empty text leaves the "text" key out, and extra is raw JSON
// placed before the closing braces, so it must bring its own leading comma. Nothing is escaped:
// the arguments must hold no quotes or backslashes. box("a", "newobj", "+ 1", 0, 40) gives a
// patching_rect of [0.000000, 40.000000, 40.0, 22.0] and a "text" of "+ 1".
std::string box(const std::string &id, const std::string &cls, const std::string &text, double x, double y,
                const std::string &extra = "")
{
    return R"({"box": {"id": ")" + id + R"(", "zovclass": ")" + cls + R"(", "patching_rect": [)" + std::to_string(x) +
           ", " + std::to_string(y) + R"(, 40.0, 22.0])" + (text.empty() ? "" : R"(, "text": ")" + text + "\"") + extra +
           "}}";
}

// One patch cord as JSON: cord("i", 0, "a", 0) gives a source of ["i", 0] and a destination of
// ["a", 0]. The ids must be those of boxes in the same patcher.
std::string cord(const std::string &from, int outlet, const std::string &to, int inlet)
{
    return R"({"patchline": {"source": [")" + from + "\", " + std::to_string(outlet) + R"(], "destination": [")" + to +
           "\", " + std::to_string(inlet) + "]}}";
}

std::string joined(const std::vector<std::string> &parts)
{
    std::string all;
    // The separator depends on whether anything has been added yet, so the first part gets none
    // and an empty list gives an empty string.
    for (const std::string &p : parts)
        all += (all.empty() ? "" : ", ") + p;
    return all;
}

std::string patcherText(const std::vector<std::string> &boxes, const std::vector<std::string> &lines)
{
    return R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 1200.0, 900.0], "boxes": [)" + joined(boxes) +
           R"(], "lines": [)" + joined(lines) + "]}}";
}

/* The inner patcher of a "p" box: inlets, a body and outlets as given. */
std::string inner(const std::vector<std::string> &boxes, const std::vector<std::string> &lines)
{
    // Starts with a comma because the result is passed to box() as its extra argument, after the
    // keys already written.
    return R"(, "patcher": {"boxes": [)" + joined(boxes) + R"(], "lines": [)" + joined(lines) + "]}";
}

/* n links "head" -> link 1 -> ... -> link n -> "tail", each link a [+ 1] box or a "p" box
   holding [inlet] -> [+ 1] -> [outlet]. */
std::string chainText(int n, bool subpatchers)
{
    // The head adds 0, so it passes its input on unchanged and the whole chain adds exactly n.
    // With n = 100 the tail sits at y = 3060, below the last link at 3000.
    std::vector<std::string> boxes{box("head", "newobj", "+ 0", 0, 0), box("tail", "newobj", "benchsink", 0, 30 * (n + 2))};
    std::vector<std::string> lines;
    // One body text serves all the links. Its ids "i", "a" and "o" can repeat because each copy
    // lies in a patcher of its own.
    const std::string body = inner({box("i", "inlet", "", 0, 0), box("a", "newobj", "+ 1", 0, 40),
                                    box("o", "outlet", "", 0, 80)},
                                   {cord("i", 0, "a", 0), cord("a", 0, "o", 0)});
    // Id of the box the next cord leaves from. For n = 2 the cords are head to link-1, link-1 to
    // link-2 and, after the loop, link-2 to tail: n + 1 in all.
    std::string previous = "head";
    for (int i = 1; i <= n; ++i) {
        const std::string id = "link-" + std::to_string(i);
        boxes.push_back(subpatchers ? box(id, "newobj", "p link", 0, 30 * i, body) : box(id, "newobj", "+ 1", 0, 30 * i));
        lines.push_back(cord(previous, 0, id, 0));
        previous = id;
    }
    lines.push_back(cord(previous, 0, "tail", 0));
    return patcherText(boxes, lines);
}

void BM_MessageThroughChain(benchmark::State &state)
{
    start();
    // The benchmark's argument picks the chain: 0 for plain [+ 1] boxes, 1 for "p" boxes.
    const bool subpatchers = state.range(0) != 0;
    const std::string text = chainText(100, subpatchers);
    t_object *p = lowload_jpatcher_frombuffer(text.c_str(), static_cast<t_ptr_int>(text.size()));
    auto *patcher = reinterpret_cast<t_jpatcher *>(p);
    // Finds the two ends by the ids chainText gave them. The tail can be cast to Sink because its
    // box text, "benchsink", names the class registered in start().
    t_object *head = p ? jbox_get_object(jpatcher_getboxfromid(patcher, gensym("head"))) : nullptr;
    auto *tail = p ? reinterpret_cast<Sink *>(jbox_get_object(jpatcher_getboxfromid(patcher, gensym("tail")))) : nullptr;
    if (!head || !tail) {
        state.SkipWithError("chain not built");
        // A patcher may have loaded without one of the two boxes, so it is freed here before
        // leaving.
        if (p)
            object_free(p);
        return;
    }
    long allocations = 0;
    long messages = 0;
    for (auto _ : state) {
        // The count is reset and switched on just before the message and switched off right after
        // it, so that allocations made between messages are left out of the total.
        t_allocations = 0;
        t_counting = true;
        t_atom value;
        // The value cycles through 0 to 1023, so neighbouring messages differ and a result left by
        // the previous message would not pass the check below.
        atom_setlong(&value, messages & 1023);
        typedmess(head, gensym("int"), 1, &value);
        t_counting = false;
        allocations += t_allocations;
        ++messages;
    }
    // Checks the last message: after 2,000 of them the value sent was 1999 & 1023 = 975, so the
    // tail must hold 1075. The tail belongs to the patcher and has to be read before the patcher
    // is freed.
    if (tail->last != ((messages - 1) & 1023) + 100)
        state.SkipWithError(("the chain did not add 100: " + std::to_string(tail->last) + " after " + std::to_string(messages)).c_str());
    state.counters["allocs_per_message"] = static_cast<double>(allocations) / static_cast<double>(messages);
    state.SetLabel(subpatchers ? "100 p boxes" : "100 [+ 1] boxes");
    object_free(p);
}
BENCHMARK(BM_MessageThroughChain)->Arg(0)->Arg(1);

/* 1,000 "p" boxes, each with two inlet and two outlet boxes crossed through two [+ 1] boxes,
   chained two cords each: the program's own saved text. */
const std::string &portsFileText()
{
    static const std::string text = [] {
        start();
        std::vector<std::string> boxes, lines;
        // The cords cross: i1 goes through a2 to o2, and i2 through a1 to o1. A number entering on
        // the left leaves on the right with 1 added.
        const std::string body = inner(
            {box("i1", "inlet", "", 0, 0), box("i2", "inlet", "", 60, 0), box("a1", "newobj", "+ 1", 0, 40),
             box("a2", "newobj", "+ 1", 60, 40), box("o1", "outlet", "", 0, 80), box("o2", "outlet", "", 60, 80)},
            {cord("i1", 0, "a2", 0), cord("i2", 0, "a1", 0), cord("a1", 0, "o1", 0), cord("a2", 0, "o2", 0)});
        for (int i = 1; i <= 1000; ++i) {
            const std::string id = "obj-" + std::to_string(i);
            // Lays the boxes out 60 to a row: box 59 is at (885, 0), box 60 at (0, 25) and box 61
            // at (15, 25).
            boxes.push_back(box(id, "newobj", "p pair", 15.0 * (i % 60), 25.0 * (i / 60), body));
            // The first box has no predecessor, so there are 999 pairs of cords, 1,998 in all.
            if (i > 1) {
                lines.push_back(cord("obj-" + std::to_string(i - 1), 0, id, 0));
                lines.push_back(cord("obj-" + std::to_string(i - 1), 1, id, 1));
            }
        }
        const std::string source = patcherText(boxes, lines);
        t_object *p = lowload_jpatcher_frombuffer(source.c_str(), static_cast<t_ptr_int>(source.size()));
        t_handle h = sysmem_newhandle(0);
        jpatcher_savetohandle(reinterpret_cast<t_jpatcher *>(p), h);
        // Copies up to the terminating zero, and has to do so before the handle is freed on the
        // next line.
        std::string saved = *h;
        sysmem_freehandle(h);
        object_free(p);
        return saved;
    }();
    return text;
}

void setBytes(benchmark::State &state, const std::string &text)
{
    // Every pass handles the whole text once, so the loads and saves of the program and of
    // RapidJSON can be compared in bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["file_kb"] = static_cast<double>(text.size()) / 1024.0;
}

void BM_LoadSubpatcherFile(benchmark::State &state)
{
    const std::string &text = portsFileText();
    for (auto _ : state) {
        t_object *p = lowload_jpatcher_frombuffer(text.c_str(), static_cast<t_ptr_int>(text.size()));
        state.PauseTiming();
        // Counts the top patcher's own boxes. The six boxes inside each "p" box belong to the
        // inner patchers and are not in this list.
        if (!p || linklist_getsize(reinterpret_cast<t_jpatcher *>(p)->boxes) != 1000)
            state.SkipWithError("not loaded whole");
        object_free(p);
        state.ResumeTiming();
    }
    setBytes(state, text);
}
BENCHMARK(BM_LoadSubpatcherFile)->Unit(benchmark::kMillisecond);

void BM_LoadSubpatcherFilePeer(benchmark::State &state)
{
    const std::string &text = portsFileText();
    for (auto _ : state) {
        // A new Document on each pass starts with an empty memory pool, so no pass profits from
        // memory the last one obtained.
        rapidjson::Document doc;
        doc.Parse(text.c_str(), text.size());
        benchmark::DoNotOptimize(doc.IsObject());
    }
    setBytes(state, text);
}
BENCHMARK(BM_LoadSubpatcherFilePeer)->Unit(benchmark::kMillisecond);

void BM_SaveSubpatcherFile(benchmark::State &state)
{
    const std::string &text = portsFileText();
    // Loaded once, before the loop; each pass saves this same patcher again.
    t_object *p = lowload_jpatcher_frombuffer(text.c_str(), static_cast<t_ptr_int>(text.size()));
    for (auto _ : state) {
        // Each pass writes into a new, empty handle, so its growth is part of the timed save.
        // Checking and freeing it are not.
        t_handle h = sysmem_newhandle(0);
        jpatcher_savetohandle(reinterpret_cast<t_jpatcher *>(p), h);
        state.PauseTiming();
        if (sysmem_handlesize(h) == 0)
            state.SkipWithError("nothing written");
        sysmem_freehandle(h);
        state.ResumeTiming();
    }
    object_free(p);
    setBytes(state, text);
}
BENCHMARK(BM_SaveSubpatcherFile)->Unit(benchmark::kMillisecond);

void BM_SaveSubpatcherFilePeer(benchmark::State &state)
{
    const std::string &text = portsFileText();
    // The timed loop runs inside this call, so setBytes comes after it, when the number of
    // iterations is known.
    zovbench::prettyWriteEach(state, text);
    setBytes(state, text);
}
BENCHMARK(BM_SaveSubpatcherFilePeer)->Unit(benchmark::kMillisecond);

/* A patcher domain of 10,000 classes named "c<4 digits><word>"; the completion of "c12". */
constexpr int kClasses = 10000;
const char *const kTyped = "c12";

std::vector<std::string> &domainNames()
{
    static std::vector<std::string> names = [] {
        std::vector<std::string> made;
        const char *words[] = {"osc", "line", "gate", "pack", "filter"};
        for (int i = 0; i < kClasses; ++i) {
            char name[32];
            // The padding to four digits gives all names the same shape: 7 becomes "c0007gate" and
            // 1234 becomes "c1234filter". The longest name has 11 characters, well within the
            // buffer.
            std::snprintf(name, sizeof name, "c%04d%s", i, words[i % 5]);
            made.emplace_back(name);
        }
        return made;
    }();
    return names;
}

t_jnewobj *domainBox()
{
    // Built once and kept for the life of the process, since the returned box lies in this patcher
    // and the benchmark uses it on every pass.
    static t_jnewobj *made = [] {
        start();
        for (const std::string &n : domainNames()) {
            // The classes have no constructor because no object of them is made; the completion
            // needs just their names.
            t_class *c = class_new(n.c_str(), nullptr, nullptr, sizeof(t_object), nullptr, 0);
            class_register(gensym("benchdomain"), c);
        }
        const char *text = R"({"patcher": {"boxes": [{"box": {"id": "b", "zovclass": "newobj", "text": "",
            "patching_rect": [0.0, 0.0, 40.0, 22.0]}}]}})";
        auto *p = reinterpret_cast<t_jpatcher *>(lowload_jpatcher_frombuffer(text, static_cast<t_ptr_int>(std::strlen(text))));
        // Ties the box to the 10,000 classes: the query receives the box, whose patcher names the
        // namespace to search.
        p->classnamespace = gensym("benchdomain");
        return reinterpret_cast<t_jnewobj *>(jpatcher_getboxfromid(p, gensym("b")));
    }();
    return made;
}

void BM_CompleteInDomain(benchmark::State &state)
{
    t_jnewobj *b = domainBox();
    long found = 0;
    for (auto _ : state) {
        long count = 0;
        t_symbol **names = nullptr, **kinds = nullptr;
        t_hashtab *history = nullptr;
        // The two arrays come back through the pointers and belong to the caller, so each pass
        // frees them before the next query.
        jnewobj_autocompletion_query(b, kTyped, 0, &count, &names, &kinds, &history);
        found = count;
        sysmem_freeptr(names);
        sysmem_freeptr(kinds);
    }
    // The typed "c12" leaves two digits open, so c1200 to c1299 match: 100 names.
    if (found != 100)
        state.SkipWithError("not 100 matches");
    state.counters["matches"] = static_cast<double>(found);
}
BENCHMARK(BM_CompleteInDomain)->Unit(benchmark::kMicrosecond);

void BM_CompleteInDomainPeer(benchmark::State &state)
{
    const std::vector<std::string> &all = domainNames();
    const size_t length = std::strlen(kTyped);
    size_t found = 0;
    for (auto _ : state) {
        // Holds pointers into domainNames(), whose strings do not change after they are made, so
        // no name is copied.
        std::vector<const std::string *> matches;
        // Tests the first three characters of all 10,000 names on each pass, with no index or
        // sorted order to help.
        for (const std::string &n : all)
            if (n.compare(0, length, kTyped) == 0)
                matches.push_back(&n);
        found = matches.size();
        benchmark::DoNotOptimize(matches.data());
    }
    state.counters["matches"] = static_cast<double>(found);
}
BENCHMARK(BM_CompleteInDomainPeer)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
