/* Objects made from box text through the object maker "#N", beside object_new_typed by class
   name with the same atoms: the cost the maker adds (its lookup of the message, the loader's
   lookup of the class) to making the object. Two shapes: a built-in of one float ("float 1",
   made by the maker's own "float" message) and a box class of a variable list ("pack 0 0",
   reached through the maker's "anything"). */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kernel/classicseams.h"
#include "kernel/messagebuffer.h"
#include "kernel/objectmaker.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"

namespace {

struct Made {
    t_object ob;
    double value;
    long count;
};

t_class *g_float = nullptr;
t_class *g_pack = nullptr;

void *floatNew(double f)
{
    auto *x = static_cast<Made *>(object_alloc(g_float));
    if (x)
        x->value = f;
    return x;
}

void *packNew(t_symbol *, long argc, t_atom *)
{
    auto *x = static_cast<Made *>(object_alloc(g_pack));
    if (x)
        x->count = argc;
    return x;
}

/* The benchmark's own classes: "bench_float" made by the maker's "float" message, and
   "bench_pack" in "box". */
void setUp()
{
    static bool done = [] {
        zov::start_object_system();
        g_float = class_new("bench_float", zov::asMethod(&floatNew), nullptr, sizeof(Made), nullptr, ATOM_FLOAT_OPT, 0);
        class_register(gensym("box"), g_float);
        g_pack = class_new("bench_pack", zov::asMethod(&packNew), nullptr, sizeof(Made), nullptr, ATOM_VARLIST, 0);
        class_register(gensym("box"), g_pack);
        zov::ClassicSeams seams = zov::classicSeams();
        seams.realNew = &floatNew;
        zov::setClassicSeams(seams);
        return true;
    }();
    (void)done;
}

struct Shape {
    const char *makerText;  /* the box text the maker reads */
    const char *className;  /* the class object_new_typed is asked for */
};

const Shape kShapes[] = {{"float 1", "bench_float"}, {"bench_pack 0 0", "bench_pack"}};

std::vector<t_atom> atomsOf(const std::string &text)
{
    t_binbuf *b = binbuf_new();
    char *chars = const_cast<char *>(text.data());
    binbuf_text(b, &chars, static_cast<long>(text.size()));
    std::vector<t_atom> atoms;
    long typeIndex = 0, valueOffset = 0;
    t_atom a;
    while (binbuf_getatom(b, &typeIndex, &valueOffset, &a) == 0)
        atoms.push_back(a);
    object_free(b);
    return atoms;
}

/* Makes and frees one object per iteration. */
template <typename Make>
void measure(benchmark::State &state, const char *label, Make make)
{
    for (auto _ : state) {
        void *x = make();
        benchmark::DoNotOptimize(x);
        object_free(x);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(label);
}

void *throughMaker(std::vector<t_atom> &atoms)
{
    return newinstance(atoms[0].a_w.w_sym, static_cast<long>(atoms.size() - 1), atoms.data() + 1);
}

/* From the text each time: tokenising, then the maker. */
void BM_MakerFromText(benchmark::State &state)
{
    setUp();
    const std::string text = kShapes[state.range(0)].makerText;
    measure(state, text.c_str(), [&] {
        std::vector<t_atom> atoms = atomsOf(text);
        return throughMaker(atoms);
    });
}
BENCHMARK(BM_MakerFromText)->DenseRange(0, 1);

/* The text's atoms, read once, through the maker. */
void BM_MakerFromAtoms(benchmark::State &state)
{
    setUp();
    const char *text = kShapes[state.range(0)].makerText;
    std::vector<t_atom> atoms = atomsOf(text);
    measure(state, text, [&] { return throughMaker(atoms); });
}
BENCHMARK(BM_MakerFromAtoms)->DenseRange(0, 1);

/* The peer: object_new_typed by class name with the same atoms. */
void BM_ObjectNewTyped(benchmark::State &state)
{
    setUp();
    const Shape &shape = kShapes[state.range(0)];
    std::vector<t_atom> atoms = atomsOf(shape.makerText);
    t_symbol *box = gensym("box");
    t_symbol *name = gensym(shape.className);
    measure(state, shape.className,
            [&] { return object_new_typed(box, name, static_cast<long>(atoms.size() - 1), atoms.data() + 1); });
}
BENCHMARK(BM_ObjectNewTyped)->DenseRange(0, 1);

} // namespace

BENCHMARK_MAIN();
