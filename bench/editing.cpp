/* Editing with undo. A drag: 2,000 boxes moved 100 steps inside one transaction (each step
   records every box; records coalesce), beside the same moves unrecorded, and beside Qt's
   undo stack merging as many commands (mergeWith). Undoing the deletion of 5,000 boxes and
   7,500 cords, beside making the same patcher from its dictionary. Writing the editing log of
   a history, beside the JSON writer on the same dictionary. Run with --benchmark_repetitions
   and --benchmark_enable_random_interleaving for medians. */
#include <benchmark/benchmark.h>

#include <QUndoCommand>
#include <QUndoStack>

#include <cstdlib>
#include <utility>
#include <string>
#include <vector>

#include "../tests/patcher/cordpatchers.h"
#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "data/jsonreader.h"
#include "data/jsonwriter.h"
#include "files/dictionaryfiles.h"
#include "editing/controller.h"
#include "editing/editinglog.h"
#include "editing/editingstartup.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"
#include "patcherlayers.h"

namespace {

t_class *g_class = nullptr;

void *benchBoxNew(t_symbol *, long argc, t_atom *argv) { return zovtest::newReadyBox(g_class, argc, argv, 2); }
void benchBoxFree(t_jbox *x) { jbox_free(x); }

void start()
{
    if (!zovbench::startPatcherLayers())
        return;
    // The log goes to a preferences folder of the benchmark's own.
    char folder[] = "/tmp/zov-editing-bench-XXXXXX";
    if (mkdtemp(folder))
        setenv("XDG_CONFIG_HOME", folder, 1);
    zov::editing::start();
    g_class = class_new("editbenchbox", zov::asMethod(&benchBoxNew), zov::asMethod(&benchBoxFree), sizeof(t_jbox),
                        nullptr, ATOM_VARLIST, 0);
    g_class->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(g_class, JBOX_DRAWFIRSTIN);
    class_register(gensym("box"), g_class);
}

t_dictionary *patcherDictionary(long boxes, long cords)
{
    zovtest::GeneratedPatcher g;
    g.boxClass = "editbenchbox";
    g.boxes = boxes;
    g.cords = cords;
    return dictionary_fromjson(zovtest::generatedPatcherText(g).c_str());
}

t_jpatcher *patcherFrom(t_dictionary *outer)
{
    t_object *inner = nullptr;
    dictionary_getdictionary(outer, gensym("patcher"), &inner);
    t_atom a = zov::objectAtom(inner);
    return static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
}

std::vector<t_atom> boxesOf(t_jpatcher *p)
{
    const t_atom_long n = linklist_getsize(p->boxes);
    std::vector<t_atom> v(static_cast<size_t>(n));
    linklist_makeatomarray(p->boxes, n, v.data());
    return v;
}

constexpr long kDragBoxes = 2000;
constexpr int kDragSteps = 100;

/* Every box moved one unit per step, through the controller inside one transaction. */
void DragRecorded(benchmark::State &state)
{
    start();
    t_dictionary *d = patcherDictionary(kDragBoxes, 0);
    for (auto _ : state) {
        state.PauseTiming();
        t_jpatcher *p = patcherFrom(d);
        std::vector<t_atom> boxes = boxesOf(p);
        t_object *c = jpatcher_get_controller(p);
        state.ResumeTiming();
        jpatchercontroller_begintransaction(c, "drag");
        for (int step = 1; step <= kDragSteps; ++step)
            for (t_atom &a : boxes) {
                t_rect r;
                jbox_get_rect_for_sym(static_cast<t_object *>(atom_getobj(&a)), gensym("patching_rect"), &r);
                r.x += 1;
                jpatchercontroller_setboxrect(c, 1, &a, gensym("patching_rect"), &r);
            }
        jpatchercontroller_endtransaction(c);
        state.PauseTiming();
        object_free(p);
        state.ResumeTiming();
    }
    object_free(d);
}

/* The same moves straight on the boxes. */
void DragUnrecorded(benchmark::State &state)
{
    start();
    t_dictionary *d = patcherDictionary(kDragBoxes, 0);
    for (auto _ : state) {
        state.PauseTiming();
        t_jpatcher *p = patcherFrom(d);
        std::vector<t_atom> boxes = boxesOf(p);
        state.ResumeTiming();
        for (int step = 1; step <= kDragSteps; ++step)
            for (t_atom &a : boxes) {
                auto *b = static_cast<t_object *>(atom_getobj(&a));
                t_rect r;
                jbox_get_rect_for_sym(b, gensym("patching_rect"), &r);
                r.x += 1;
                jbox_set_rect_for_sym(b, gensym("patching_rect"), &r);
            }
        state.PauseTiming();
        object_free(p);
        state.ResumeTiming();
    }
    object_free(d);
}

/* Qt's undo stack: one command per step holding every box's new position, merged into the
   drag's first command (QUndoStack merges with the top command only): as many position
   records merged as the controller coalesces. */
class MoveCommand : public QUndoCommand {
public:
    explicit MoveCommand(std::vector<double> x) : x_(std::move(x)) {}
    int id() const override { return 1; }
    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *o = static_cast<const MoveCommand *>(other);
        for (size_t i = 0; i < x_.size() && i < o->x_.size(); ++i)
            x_[i] = o->x_[i];
        return true;
    }

private:
    std::vector<double> x_;
};

void PeerQtMerge(benchmark::State &state)
{
    for (auto _ : state) {
        QUndoStack stack;
        for (int step = 1; step <= kDragSteps; ++step)
            stack.push(new MoveCommand(std::vector<double>(kDragBoxes, step)));
        benchmark::DoNotOptimize(stack.count());
    }
}

/* Undoing the deletion of every box (and so every cord) of a patcher. */
void UndoDeletion(benchmark::State &state)
{
    start();
    t_dictionary *d = patcherDictionary(5000, 7500);
    for (auto _ : state) {
        state.PauseTiming();
        t_jpatcher *p = patcherFrom(d);
        std::vector<t_atom> boxes = boxesOf(p);
        t_object *c = jpatcher_get_controller(p);
        jpatchercontroller_removeobjects(c, static_cast<long>(boxes.size()), boxes.data());
        state.ResumeTiming();
        jpatchercontroller_undo(c);
        state.PauseTiming();
        if (linklist_getsize(p->lines) != 7500)
            state.SkipWithError("the cords did not come back");
        object_free(p);
        state.ResumeTiming();
    }
    object_free(d);
}

/* The same patcher made from its dictionary. */
void MakeFromDictionary(benchmark::State &state)
{
    start();
    t_dictionary *d = patcherDictionary(5000, 7500);
    for (auto _ : state) {
        t_jpatcher *p = patcherFrom(d);
        state.PauseTiming();
        object_free(p);
        state.ResumeTiming();
    }
    object_free(d);
}

/* A history of 200 drags of 50 boxes each, as the log keeps it. */
t_jpatcher *historyPatcher(t_dictionary *d)
{
    t_jpatcher *p = patcherFrom(d);
    std::vector<t_atom> boxes = boxesOf(p);
    t_object *c = jpatcher_get_controller(p);
    for (int n = 0; n < 200; ++n) {
        jpatchercontroller_begintransaction(c, "drag");
        for (size_t i = 0; i < 50; ++i) {
            t_atom &a = boxes[(static_cast<size_t>(n) * 50 + i) % boxes.size()];
            t_rect r;
            jbox_get_rect_for_sym(static_cast<t_object *>(atom_getobj(&a)), gensym("patching_rect"), &r);
            r.x += 1;
            jpatchercontroller_setboxrect(c, 1, &a, gensym("patching_rect"), &r);
        }
        jpatchercontroller_endtransaction(c);
    }
    return p;
}

void WriteLog(benchmark::State &state)
{
    start();
    t_dictionary *d = patcherDictionary(1000, 0);
    t_jpatcher *p = historyPatcher(d);
    t_undomanager *m = jpatchercontroller_getundomanager(jpatcher_get_controller(p));
    for (auto _ : state)
        zov::editing::writeLog(m);
    object_free(p);
    object_free(d);
}

/* The JSON writer on the dictionary the log holds, into a file written the same way. */
void PeerJsonWriter(benchmark::State &state)
{
    start();
    t_dictionary *d = patcherDictionary(1000, 0);
    t_jpatcher *p = historyPatcher(d);
    t_object *c = jpatcher_get_controller(p);
    t_dictionary *history = dictionary_new();
    undomanager_appendtodictionary(jpatchercontroller_getundomanager(c), history, 0);
    jpatchercontroller_createlogfile(c);
    short path = 0;
    char name[512];
    jpatchercontroller_getlogfilepath(c, &path, name);
    for (auto _ : state)
        benchmark::DoNotOptimize(dictionary_write(history, name, path));
    object_free(history);
    object_free(p);
    object_free(d);
}

BENCHMARK(DragRecorded)->Unit(benchmark::kMillisecond);
BENCHMARK(DragUnrecorded)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerQtMerge)->Unit(benchmark::kMillisecond);
BENCHMARK(UndoDeletion)->Unit(benchmark::kMillisecond);
BENCHMARK(MakeFromDictionary)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteLog)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerJsonWriter)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
