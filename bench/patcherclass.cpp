/* The patcher class as boxes and views use it.
   (a) The accessors a box calls while it is made (default font name, size and face, "locked",
       "fileversion"), each beside object_attr_getvalueof on the same attribute and beside a
       read of the patcher's field: the accessors are thin wrappers, so they should stay near
       the generic attribute read.
   (b) "tallnewobj" and "default_plcolor" set on a patcher of N object boxes and 1.5 N cords, at
       N = 10,000 and 100,000: both walk every box or cord, so the time per box should not grow
       with N.
   (c) 1,000 box redraws between two services of the patcher's redraw queue (one walk of the
       box list) beside 1,000 box notifications sent directly.
   A view of this program's own counts what each step tells it, and every benchmark checks the
   count or the value it read. Run with --benchmark_repetitions for medians. */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "box/boxseams.h"
#include "box/jbox.h"
#include "kernel/consolesink.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objectboxpatcher.h"
#include "patcher/patcherrecord.h"
#include "patcherlayers.h"
#include "time/lowqueue.h"

namespace {

/* Stops the program: a benchmark whose result is wrong measures nothing. */
void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "bench_patcherclass: %s\n", what);
        std::abort();
    }
}

/* The boxes' own object: nothing but an inlet and an outlet for the cords. */
struct BenchObject {
    t_object ob;
};

void *benchObjectNew(t_symbol *, long, t_atom *)
{
    auto *x = static_cast<BenchObject *>(object_alloc(class_findbyname(gensym("box"), gensym("classbench"))));
    if (x)
        outlet_new(x, nullptr);
    return x;
}

/* A view that counts what its patcher tells it. */
struct CountingView {
    t_object ob;
    long redraws; // box notifications "redraw" and "redrawcontents"
    long linenotes;
};
t_class *g_viewClass = nullptr;

void viewBoxNotify(CountingView *x, t_symbol *, long argc, t_atom *argv)
{
    static t_symbol *const redraw = gensym("redraw"), *const contents = gensym("redrawcontents");
    t_symbol *what = argc > 0 ? atom_getsym(argv) : nullptr;
    x->redraws += what == redraw || what == contents;
}
void viewLineNotify(CountingView *x, t_symbol *, long, t_atom *) { ++x->linenotes; }
void viewPatcherNotify(CountingView *, t_symbol *, long, t_atom *) {}

void start()
{
    if (!zovbench::startPatcherLayers())
        return;
    zov::ConsoleSink::instance().setEcho(false);
    t_class *c = class_new("classbench", zov::asMethod(&benchObjectNew), nullptr, sizeof(BenchObject), nullptr,
                           ATOM_VARLIST, 0);
    class_register(gensym("box"), c);
    g_viewClass = class_new("classbenchview", nullptr, nullptr, sizeof(CountingView), nullptr, ATOM_NOTCALLABLE, 0);
    class_addmethod(g_viewClass, zov::asMethod(&viewBoxNotify), "boxnotify", ATOM_VARLIST, 0);
    class_addmethod(g_viewClass, zov::asMethod(&viewLineNotify), "linenotify", ATOM_VARLIST, 0);
    class_addmethod(g_viewClass, zov::asMethod(&viewPatcherNotify), "patchernotify", ATOM_VARLIST, 0);
    class_register(gensym("nobox"), g_viewClass);
    // Every view of this program is on screen, so redraws are queued as they are in a window.
    zov::box::BoxServices s = zov::box::boxServices();
    s.viewIsVisible = [](t_object *) -> long { return 1; };
    zov::box::setBoxServices(s);
}

/* A patcher of N object boxes and about 1.5 N cords, with a counting view linked. */
struct BenchPatcher {
    t_jpatcher *patcher = nullptr;
    CountingView *view = nullptr;
    long cords = 0;

    explicit BenchPatcher(int boxes)
    {
        start();
        const std::string text = zovbench::objectBoxPatcher(boxes, [](int) { return std::string("classbench"); });
        t_dictionary *outer = dictionary_fromjson(text.c_str());
        t_object *inner = nullptr;
        dictionary_getdictionary(outer, gensym("patcher"), &inner);
        t_atom a = zov::objectAtom(inner);
        patcher = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
        object_free(outer);
        require(patcher && linklist_getsize(patcher->boxes) == boxes, "the patcher lacks boxes");
        cords = static_cast<long>(linklist_getsize(patcher->lines));
        require(cords >= boxes, "the patcher lacks cords");
        view = static_cast<CountingView *>(object_alloc(g_viewClass));
        jpatcher_linkview(patcher, &view->ob);
        // Loading leaves redraws pending; the first service takes them.
        sysqelem_dequeue();
        view->redraws = view->linenotes = 0;
    }
    ~BenchPatcher()
    {
        jpatcher_unlinkview(patcher, &view->ob);
        object_free(view);
        object_free(patcher);
    }
    std::vector<t_object *> boxes() const
    {
        std::vector<t_object *> all;
        for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
            all.push_back(b);
        return all;
    }
};

/* (a) */

struct Accessor {
    const char *attribute;
    double (*accessor)(t_jpatcher *);
    double (*field)(t_jpatcher *);
};

const Accessor kAccessors[] = {
    {"fontname", [](t_jpatcher *p) { return static_cast<double>(reinterpret_cast<uintptr_t>(jpatcher_get_default_fontname(p))); },
     [](t_jpatcher *p) { return static_cast<double>(reinterpret_cast<uintptr_t>(p->fontname)); }},
    {"fontsize", [](t_jpatcher *p) { return static_cast<double>(jpatcher_get_default_fontsize(p)); },
     [](t_jpatcher *p) { return static_cast<double>(static_cast<float>(p->fontsize)); }},
    {"fontface", [](t_jpatcher *p) { return static_cast<double>(jpatcher_get_default_fontface(p)); },
     [](t_jpatcher *p) { return static_cast<double>(p->fontface); }},
    {"locked", [](t_jpatcher *p) { return static_cast<double>(jpatcher_get_locked(p)); },
     [](t_jpatcher *p) { return static_cast<double>(p->locked); }},
    {"fileversion", [](t_jpatcher *p) { return static_cast<double>(jpatcher_get_fileversion(p)); },
     [](t_jpatcher *p) { return static_cast<double>(p->fileversion); }},
};

/* The attribute's value as the generic read gives it, in the accessor's terms. */
double valueOf(t_jpatcher *p, t_symbol *attribute)
{
    long argc = 0;
    t_atom *argv = nullptr;
    object_attr_getvalueof(p, attribute, &argc, &argv);
    double v = 0;
    if (argc == 1 && atom_gettype(argv) == ATOM_SYMBOL)
        v = static_cast<double>(reinterpret_cast<uintptr_t>(atom_getsym(argv)));
    else if (argc == 1)
        v = atom_getfloat(argv);
    else
        require(false, "getvalueof answered no single value");
    sysmem_freeptr(argv);
    return v;
}

t_jpatcher *accessorPatcher()
{
    static BenchPatcher *p = [] {
        auto *made = new BenchPatcher(10);
        object_attr_setsym(made->patcher, gensym("fontname"), gensym("Lato"));
        object_attr_setfloat(made->patcher, gensym("fontsize"), 13.0);
        object_attr_setlong(made->patcher, gensym("fontface"), 2);
        return made;
    }();
    return p->patcher;
}

void prepareAccessor(benchmark::State &state, const Accessor &a, t_jpatcher *p)
{
    state.SetLabel(a.attribute);
    const double field = a.field(p);
    require(a.accessor(p) == field, "the accessor and the field differ");
    require(valueOf(p, gensym(a.attribute)) == field, "getvalueof and the field differ");
}

void Accessors(benchmark::State &state)
{
    const Accessor &a = kAccessors[state.range(0)];
    t_jpatcher *p = accessorPatcher();
    prepareAccessor(state, a, p);
    for (auto _ : state)
        benchmark::DoNotOptimize(a.accessor(p));
}

void GetValueOf(benchmark::State &state)
{
    const Accessor &a = kAccessors[state.range(0)];
    t_jpatcher *p = accessorPatcher();
    prepareAccessor(state, a, p);
    t_symbol *attribute = gensym(a.attribute);
    for (auto _ : state) {
        long argc = 0;
        t_atom *argv = nullptr;
        object_attr_getvalueof(p, attribute, &argc, &argv);
        benchmark::DoNotOptimize(argv);
        sysmem_freeptr(argv);
    }
}

void FieldRead(benchmark::State &state)
{
    const Accessor &a = kAccessors[state.range(0)];
    t_jpatcher *p = accessorPatcher();
    prepareAccessor(state, a, p);
    for (auto _ : state) {
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(a.field(p));
    }
}

BENCHMARK(Accessors)->DenseRange(0, std::size(kAccessors) - 1);
BENCHMARK(GetValueOf)->DenseRange(0, std::size(kAccessors) - 1);
BENCHMARK(FieldRead)->DenseRange(0, std::size(kAccessors) - 1);

/* (b) */

void perBox(benchmark::State &state, long boxes)
{
    state.counters["us_per_box"] = benchmark::Counter(static_cast<double>(boxes) * 1e-6,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

/* Each set turns the flag over, so every one walks the boxes and their cords. */
void Tallnewobj(benchmark::State &state)
{
    const int boxes = static_cast<int>(state.range(0));
    BenchPatcher b(boxes);
    long sets = 0;
    for (auto _ : state)
        object_attr_setchar(b.patcher, gensym("tallnewobj"), static_cast<char>(++sets & 1));
    sysqelem_dequeue();
    // Each cord is told from both of its boxes; each box redraws once a service.
    require(b.view->linenotes == 2 * b.cords * sets, "not every cord was told");
    require(b.view->redraws == boxes, "not every box redrew once");
    require(b.patcher->tallnewobj == (sets & 1), "the flag was not kept");
    perBox(state, boxes);
}

void DefaultPlcolor(benchmark::State &state)
{
    const int boxes = static_cast<int>(state.range(0));
    BenchPatcher b(boxes);
    t_jrgba colours[2] = {{0.2, 0.3, 0.4, 1.0}, {0.8, 0.8, 0.8, 0.9}};
    long sets = 0;
    for (auto _ : state)
        object_attr_setcolor(&b.patcher->ob, gensym("default_plcolor"), &colours[++sets & 1]);
    require(b.view->linenotes == b.cords * sets, "not every cord was told");
    require(std::fabs(b.patcher->default_plcolor.red - colours[sets & 1].red) < 1e-6, "the colour was not kept");
    perBox(state, boxes);
}

BENCHMARK(Tallnewobj)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(DefaultPlcolor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

/* (c) */

constexpr int kRedrawBoxes = 1000;

void RedrawsBetweenServices(benchmark::State &state)
{
    BenchPatcher b(kRedrawBoxes);
    const std::vector<t_object *> boxes = b.boxes();
    require(boxes.size() == kRedrawBoxes, "the box list is short");
    long rounds = 0;
    for (auto _ : state) {
        for (t_object *box : boxes)
            jbox_redraw(reinterpret_cast<t_jbox *>(box));
        sysqelem_dequeue();
        ++rounds;
    }
    require(b.view->redraws == kRedrawBoxes * rounds, "a service did not tell every box once");
}

void DirectBoxNotifications(benchmark::State &state)
{
    BenchPatcher b(kRedrawBoxes);
    const std::vector<t_object *> boxes = b.boxes();
    t_symbol *redraw = gensym("redraw");
    long rounds = 0;
    for (auto _ : state) {
        for (t_object *box : boxes)
            jpatcher_boxnotify(b.patcher, box, redraw);
        ++rounds;
    }
    require(b.view->redraws == kRedrawBoxes * rounds, "a notification was lost");
}

BENCHMARK(RedrawsBetweenServices)->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectBoxNotifications)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
