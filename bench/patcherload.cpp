/* Loading a patcher file from memory with its loadbang, beside RapidJSON's DOM parse of the
   same text, and saving it beside RapidJSON's PrettyWriter of that document. Reading the same
   patcher in the old text form (its cords naming boxes by place) beside the file form's load. The file is made
   by this program: N object boxes of a small class registered here and 1.5 N cords, loaded
   once and saved, so that the text is the program's own file form (about 0.5 MB for 1,000
   boxes). Run with --benchmark_repetitions and --benchmark_enable_random_interleaving for
   medians. */
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include <rapidjson/document.h>

#include "data/datastartup.h"
#include "files/filesstartup.h"
#include "files/patcherload.h"
#include "kernel/atomtext.h"
#include "kernel/consolesink.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "messaging/messagingstartup.h"
#include "objectboxpatcher.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/oldtext.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "prettywriterpeer.h"
#include "time/timestartup.h"

namespace {

struct BenchObject {
    t_object ob;
    t_atom_long value;
};

void *benchNew(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<BenchObject *>(object_alloc(class_findbyname(gensym("box"), gensym("loadbench"))));
    if (x) {
        x->value = argc > 0 ? atom_getlong(argv) : 0;
        outlet_new(x, nullptr);
    }
    return x;
}

void benchLoadbang(BenchObject *x) { ++x->value; }

void start()
{
    static bool started = [] {
        // Console lines go to the sink only: echoing each to standard error would be measured.
        zov::ConsoleSink::instance().setEcho(false);
        zov::messaging::startup();
        zov::data::addDataStartup();
        zov::time::startScheduling();
        zov::start_files();
        jpatcher_api_init();
        t_class *c = class_new("loadbench", zov::asMethod(&benchNew), nullptr, sizeof(BenchObject), nullptr,
                               ATOM_VARLIST, 0);
        class_addmethod(c, zov::asMethod(&benchLoadbang), "loadbang", ATOM_NOTCALLABLE, 0);
        class_register(gensym("box"), c);
        return true;
    }();
    (void)started;
}

std::string generated(int boxes)
{
    return zovbench::objectBoxPatcher(boxes, [](int i) { return "loadbench " + std::to_string(i); });
}

/* The program's own text of an N-box file: the generated text loaded and saved. */
const std::string &fileText(int boxes)
{
    static std::map<int, std::string> texts;
    auto found = texts.find(boxes);
    if (found != texts.end())
        return found->second;
    start();
    const std::string source = generated(boxes);
    t_object *p = lowload_jpatcher_frombuffer(source.c_str(), static_cast<t_ptr_int>(source.size()));
    t_handle h = sysmem_newhandle(0);
    jpatcher_savetohandle(reinterpret_cast<t_jpatcher *>(p), h);
    std::string text = *h;
    sysmem_freehandle(h);
    object_free(p);
    return texts.emplace(boxes, std::move(text)).first->second;
}

/* The same patcher in the old text form: the boxes in order, then the cords, each end named
   by its place in the box list (0 the newest, so box i of N is at N - i). */
std::string oldFormText(int boxes)
{
    std::string s = "zov v2;\n#N vpatcher 0 0 1200 900;\n";
    for (int i = 1; i <= boxes; ++i)
        s += "#P newex " + std::to_string(15 * (i % 60)) + " " + std::to_string(25 * (i / 60)) +
             " 70 196617 loadbench " + std::to_string(i) + ";\n";
    for (int i = 1; i < boxes; ++i)
        for (int to : {i + 1, i + 2})
            if (to <= boxes && !(to == i + 2 && i % 2))
                s += "#P connect " + std::to_string(boxes - i) + " 0 " + std::to_string(boxes - to) + " 0;\n";
    return s + "#P pop;\n";
}

void setBytes(benchmark::State &state, const std::string &text)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["file_kb"] = static_cast<double>(text.size()) / 1024.0;
}

void BM_LoadWithLoadbang(benchmark::State &state)
{
    const std::string &text = fileText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        t_object *p = lowload_jpatcher_frombuffer(text.c_str(), static_cast<t_ptr_int>(text.size()));
        state.PauseTiming();
        if (!p)
            state.SkipWithError("no patcher");
        object_free(p);
        state.ResumeTiming();
    }
    setBytes(state, text);
}

/* As a file of the old form is read: its text as messages, then evaluated, with the loadbang. */
void BM_OldFormRead(benchmark::State &state)
{
    start();
    const std::string text = oldFormText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string copy = text;
        char *chars = copy.data();
        const long nested = lowload_preload(0);
        t_binbuf *b = binbuf_new();
        const long previous = cmdlex_setoldreadatom(1);
        binbuf_text(b, &chars, static_cast<long>(copy.size()));
        cmdlex_setoldreadatom(previous);
        void *p = zov::patcher::evaluateOldText(b, 0, nullptr, true);
        lowload_postload(p, nested);
        state.PauseTiming();
        freeobject(reinterpret_cast<t_object *>(b));
        if (!p || linklist_getsize(reinterpret_cast<t_jpatcher *>(p)->lines) == 0)
            state.SkipWithError("no patcher or no cords");
        object_free(p);
        state.ResumeTiming();
    }
    setBytes(state, text);
}

void BM_RapidJsonDomParse(benchmark::State &state)
{
    const std::string &text = fileText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(text.c_str(), text.size());
        benchmark::DoNotOptimize(doc.HasParseError());
    }
    setBytes(state, text);
}

void BM_Save(benchmark::State &state)
{
    const std::string &text = fileText(static_cast<int>(state.range(0)));
    t_object *p = lowload_jpatcher_frombuffer(text.c_str(), static_cast<t_ptr_int>(text.size()));
    for (auto _ : state) {
        t_handle h = sysmem_newhandle(0);
        jpatcher_savetohandle(reinterpret_cast<t_jpatcher *>(p), h);
        benchmark::DoNotOptimize(*h);
        sysmem_freehandle(h);
    }
    object_free(p);
    setBytes(state, text);
}

void BM_RapidJsonPrettyWriter(benchmark::State &state)
{
    const std::string &text = fileText(static_cast<int>(state.range(0)));
    zovbench::prettyWriteEach(state, text);
    setBytes(state, text);
}

BENCHMARK(BM_LoadWithLoadbang)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OldFormRead)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonDomParse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonPrettyWriter)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
