/* Copying and pasting boxes through the patcher clipboard. Copying 5,000 boxes with their
   5,000 cords compressed (what "copycompressed" does), beside the JSON writer on the same copy
   dictionary plus python3's zlib.compress(..., 9) of the JSON it writes (python3 runs once at
   start; its median per call is added to each writer iteration). Pasting the plain copy into
   an empty patcher through the controller (read, parse, paste, after-work, undo records),
   beside the patcher's own paste of the already parsed dictionary. The clipboard is the
   process's own (no display): the figures are the data path, not the X server's. */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/patcher/cordpatchers.h"
#include "box/jbox.h"
#include "data/jsonreader.h"
#include "data/jsonwriter.h"
#include "editing/controller.h"
#include "editing/editingstartup.h"
#include "editing/systemclip.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherlinequeries.h"
#include "patcher/patcherrecord.h"
#include "patcherlayers.h"

namespace {

constexpr long kBoxes = 5000;

t_class *g_class = nullptr;

void *benchBoxNew(t_symbol *, long argc, t_atom *argv) { return zovtest::newReadyBox(g_class, argc, argv, 1); }
void benchBoxFree(t_jbox *x) { jbox_free(x); }

void start()
{
    // The process's own clipboard: no X server in the figures.
    unsetenv("DISPLAY");
    if (!zovbench::startPatcherLayers())
        return;
    char folder[] = "/tmp/zov-clipboard-bench-XXXXXX";
    if (mkdtemp(folder))
        setenv("XDG_CONFIG_HOME", folder, 1);
    zov::editing::start();
    g_class = class_new("clipbenchbox", zov::asMethod(&benchBoxNew), zov::asMethod(&benchBoxFree), sizeof(t_jbox),
                        nullptr, ATOM_VARLIST, 0);
    g_class->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(g_class, JBOX_DRAWFIRSTIN);
    class_register(gensym("box"), g_class);
}

t_jpatcher *newPatcher(t_dictionary *outer)
{
    t_object *inner = nullptr;
    if (outer)
        dictionary_getdictionary(outer, gensym("patcher"), &inner);
    t_atom a = zov::objectAtom(inner);
    return static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), inner ? 1 : 0, &a));
}

/* A patcher of 5,000 boxes and 5,000 cords, and all its boxes. */
struct Source {
    t_dictionary *file = nullptr;
    t_jpatcher *patcher = nullptr;
    std::vector<t_atom> boxes;

    Source()
    {
        zovtest::GeneratedPatcher g;
        g.boxClass = "clipbenchbox";
        g.boxes = kBoxes;
        g.cords = kBoxes;
        g.ports = 1;
        file = dictionary_fromjson(zovtest::generatedPatcherText(g).c_str());
        patcher = newPatcher(file);
        boxes.resize(static_cast<size_t>(linklist_getsize(patcher->boxes)));
        linklist_makeatomarray(patcher->boxes, static_cast<long>(boxes.size()), boxes.data());
    }
    ~Source()
    {
        object_free(patcher);
        object_free(file);
    }
    long count() const { return static_cast<long>(boxes.size()); }
    t_object *controller() const { return jpatcher_get_controller(patcher); }
};

/* The dictionary a copy of every box makes: boxes, the cords among them, the app version. */
t_dictionary *copyDictionary(Source &s)
{
    t_dictionary *d = dictionary_new();
    std::vector<t_object *> list;
    for (t_atom &a : s.boxes)
        list.push_back(static_cast<t_object *>(atom_getobj(&a)));
    jpatcher_appendboxestodictionary(s.patcher, d, static_cast<long>(list.size()), list.data());
    long n = 0;
    t_atom *lines = nullptr;
    jpatcher_getfullyconnectedlines(s.patcher, s.count(), s.boxes.data(), &n, &lines);
    std::vector<t_object *> cords;
    for (long i = 0; i < n; ++i)
        cords.push_back(static_cast<t_object *>(atom_getobj(lines + i)));
    sysmem_freeptr(lines);
    jpatcher_appendlinestodictionary(s.patcher, d, static_cast<long>(cords.size()), cords.data());
    jpatcher_appendappversiontodictionary(d);
    return d;
}

std::string jsonOf(t_dictionary *d)
{
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_writedictionary(w, d);
    t_handle text = nullptr;
    jsonwriter_getoutput(w, &text);
    std::string s = text && *text ? *text : "";
    object_free(w);
    return s;
}

/* python3's zlib.compress(json, 9), median seconds per call over 15 calls; -1 when python3
   cannot be run. */
double pythonCompressSeconds(const std::string &json)
{
    char name[] = "/tmp/zov-clipboard-json-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return -1;
    std::ofstream(name) << json;
    const std::string command = std::string("python3 -c \"import sys,zlib,time,statistics;d=open('") + name +
                                "','rb').read();t=[]\nfor i in range(15):\n s=time.perf_counter();zlib.compress(d,9);"
                                "t.append(time.perf_counter()-s)\nprint(statistics.median(t))\"";
    double seconds = -1;
    if (FILE *p = popen(command.c_str(), "r")) {
        if (std::fscanf(p, "%lf", &seconds) != 1)
            seconds = -1;
        pclose(p);
    }
    std::remove(name);
    return seconds;
}

void CopyCompressed(benchmark::State &state)
{
    start();
    Source s;
    for (auto _ : state)
        benchmark::DoNotOptimize(jpatchercontroller_copyboxes(s.controller(), s.count(), s.boxes.data(), 1));
    t_ptr_uint length = 0;
    systemclip_gettext(&length, nullptr);
    state.counters["bytes"] = static_cast<double>(length);
}

/* The JSON writer on the copy's dictionary, plus python3's compression of its text. */
void PeerWriterPlusZlib(benchmark::State &state)
{
    start();
    Source s;
    t_dictionary *d = copyDictionary(s);
    const double zlibSeconds = pythonCompressSeconds(jsonOf(d));
    if (zlibSeconds < 0)
        state.SkipWithError("python3 could not be run");
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        t_jsonwriter *w = jsonwriter_new();
        jsonwriter_writedictionary(w, d);
        object_free(w);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
        state.SetIterationTime(took.count() + zlibSeconds);
    }
    state.counters["zlib_ms"] = zlibSeconds * 1000;
    object_free(d);
}

/* Ctrl+V of a plain copy of 5,000 boxes into an empty patcher. */
void Paste(benchmark::State &state)
{
    start();
    {
        Source s;
        jpatchercontroller_copyboxes(s.controller(), s.count(), s.boxes.data(), 0);
    }
    for (auto _ : state) {
        state.PauseTiming();
        t_jpatcher *p = newPatcher(nullptr);
        state.ResumeTiming();
        jpatchercontroller_paste(jpatcher_get_controller(p), 83);
        state.PauseTiming();
        if (linklist_getsize(p->boxes) != kBoxes)
            state.SkipWithError("the paste made the wrong number of boxes");
        object_free(p);
        state.ResumeTiming();
    }
}

/* The patcher's own paste of the copy's dictionary, already parsed. */
void PeerPasteFromDictionary(benchmark::State &state)
{
    start();
    t_dictionary *copy = nullptr;
    {
        Source s;
        copy = copyDictionary(s);
    }
    for (auto _ : state) {
        state.PauseTiming();
        t_jpatcher *p = newPatcher(nullptr);
        t_dictionary *d = dictionary_clone(copy);
        state.ResumeTiming();
        jpatcher_pastefromdictionary(p, d);
        state.PauseTiming();
        object_free(d);
        object_free(p);
        state.ResumeTiming();
    }
    object_free(copy);
}

BENCHMARK(CopyCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerWriterPlusZlib)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(Paste)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerPasteFromDictionary)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
