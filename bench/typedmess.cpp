/* Typed dispatch against a direct call through a function pointer: the cost of finding the
   method, checking and converting the atoms and calling through the fixed call shape. */
#include <benchmark/benchmark.h>

#include "kernel/dispatch.h"
#include "kernel/startup.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"

namespace {

// Calls three small methods of one shared counter object, each directly and through typedmess with
// the same arguments. counter() starts the system, registers the methods under "one", "two" and
// "many" and allocates the object at first use; its sums then carry on from benchmark to
// benchmark. One set of benchmarks makes ten million calls in a single iteration, the other makes
// one call per iteration and leaves the count to the library. The object header must stay the
// first member, because the allocated object is cast to this struct.
struct Counter {
    t_object ob;
    t_atom_long total;
    double sum;
};

void *addLong(Counter *x, long n)
{
    x->total += n;
    return nullptr;
}

// The parameter order has to match the types registered for "two", float before long.
void *addFloatLong(Counter *x, double f, long n)
{
    x->sum += f;
    x->total += n;
    return nullptr;
}

// Reads w_long without looking at the atom's type, so callers must pass long atoms only. An empty
// list adds nothing.
void *addList(Counter *x, t_symbol *, long argc, t_atom *argv)
{
    for (long i = 0; i < argc; ++i)
        x->total += argv[i].a_w.w_long;
    return nullptr;
}

Counter *counter()
{
    static Counter *x = [] {
        // The kernel base and the object system have to be up before a class can be made, and the
        // static makes this run once.
        zov::startKernelBase();
        zov::start_object_system();
        t_class *c = class_new("bench_counter", nullptr, nullptr, sizeof(Counter), nullptr, 0);
        // The type list describes the C parameters after the object and ends with 0. Changing a
        // method's signature means changing its list too.
        class_addmethod(c, zov::asMethod(addLong), "one", ATOM_LONG, 0);
        class_addmethod(c, zov::asMethod(addFloatLong), "two", ATOM_FLOAT, ATOM_LONG, 0);
        // ATOM_VARLIST selects the shape with the message symbol, a count and an atom array, as
        // addList takes them.
        class_addmethod(c, zov::asMethod(addList), "many", ATOM_VARLIST, 0);
        return static_cast<Counter *>(object_alloc(c));
    }();
    return x;
}

t_atom longAtom(t_atom_long v)
{
    // Zeroed first, then given its type and the matching value member; the two must agree, since
    // the type tells a reader which member to use.
    t_atom a{};
    a.a_type = ATOM_LONG;
    a.a_w.w_long = v;
    return a;
}

t_atom floatAtom(double v)
{
    t_atom a{};
    a.a_type = ATOM_FLOAT;
    a.a_w.w_float = v;
    return a;
}

// With this count, a run of 10 ms means 1 ns per call.
constexpr int64_t calls = 10'000'000;

void BM_DirectLong(benchmark::State &state)
{
    Counter *x = counter();
    // The volatile pointer is read again for every call, so the compiler cannot inline addLong or
    // fold the loop into a single addition.
    void *(*volatile f)(Counter *, long) = &addLong;
    for (auto _ : state) {
        for (int64_t i = 0; i < calls; ++i)
            f(x, 1);
    }
    benchmark::DoNotOptimize(x->total);
    state.SetItemsProcessed(state.iterations() * calls);
}

void BM_TypedmessLong(benchmark::State &state)
{
    Counter *x = counter();
    // Interned before the loop, so making the symbol from its text is not part of the dispatch
    // cost.
    t_symbol *s = gensym("one");
    t_atom a = longAtom(1);
    for (auto _ : state) {
        for (int64_t i = 0; i < calls; ++i)
            typedmess(&x->ob, s, 1, &a);
    }
    // Uses the sum after the loop, so the additions count as needed work.
    benchmark::DoNotOptimize(x->total);
    // Counts calls instead of iterations, which makes the reported rate one of calls per second.
    state.SetItemsProcessed(state.iterations() * calls);
}

void BM_DirectFloatLong(benchmark::State &state)
{
    Counter *x = counter();
    void *(*volatile f)(Counter *, double, long) = &addFloatLong;
    for (auto _ : state) {
        for (int64_t i = 0; i < calls; ++i)
            f(x, 0.5, 1);
    }
    benchmark::DoNotOptimize(x->sum);
    state.SetItemsProcessed(state.iterations() * calls);
}

void BM_TypedmessFloatLong(benchmark::State &state)
{
    Counter *x = counter();
    t_symbol *s = gensym("two");
    // The atoms follow the registered order. 0.5 is exact in binary, so repeated adding brings no
    // rounding at these sizes.
    t_atom a[] = {floatAtom(0.5), longAtom(1)};
    for (auto _ : state) {
        for (int64_t i = 0; i < calls; ++i)
            typedmess(&x->ob, s, 2, a);
    }
    benchmark::DoNotOptimize(x->sum);
    state.SetItemsProcessed(state.iterations() * calls);
}

void BM_DirectVarlist(benchmark::State &state)
{
    Counter *x = counter();
    t_symbol *s = gensym("many");
    // Two atoms, so each call adds 1 + 2 = 3 to the total and goes through addList's loop twice.
    t_atom a[] = {longAtom(1), longAtom(2)};
    void *(*volatile f)(Counter *, t_symbol *, long, t_atom *) = &addList;
    for (auto _ : state) {
        for (int64_t i = 0; i < calls; ++i)
            f(x, s, 2, a);
    }
    benchmark::DoNotOptimize(x->total);
    state.SetItemsProcessed(state.iterations() * calls);
}

void BM_TypedmessVarlist(benchmark::State &state)
{
    Counter *x = counter();
    t_symbol *s = gensym("many");
    t_atom a[] = {longAtom(1), longAtom(2)};
    for (auto _ : state) {
        for (int64_t i = 0; i < calls; ++i)
            typedmess(&x->ob, s, 2, a);
    }
    benchmark::DoNotOptimize(x->total);
    state.SetItemsProcessed(state.iterations() * calls);
}

/* The same pairs one call per iteration, so that the per-call figure and its peer also come
   from the harness's own timing. */
void BM_OneDirectLong(benchmark::State &state)
{
    Counter *x = counter();
    void *(*volatile f)(Counter *, long) = &addLong;
    // Here the library's loop and DoNotOptimize are part of every call's time, in the direct and
    // the typed version alike.
    for (auto _ : state)
        benchmark::DoNotOptimize(f(x, 1));
}

void BM_OneTypedmessLong(benchmark::State &state)
{
    Counter *x = counter();
    t_symbol *s = gensym("one");
    t_atom a = longAtom(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(typedmess(&x->ob, s, 1, &a));
}

void BM_OneDirectFloatLong(benchmark::State &state)
{
    Counter *x = counter();
    void *(*volatile f)(Counter *, double, long) = &addFloatLong;
    for (auto _ : state)
        benchmark::DoNotOptimize(f(x, 0.5, 1));
}

void BM_OneTypedmessFloatLong(benchmark::State &state)
{
    Counter *x = counter();
    t_symbol *s = gensym("two");
    t_atom a[] = {floatAtom(0.5), longAtom(1)};
    for (auto _ : state)
        benchmark::DoNotOptimize(typedmess(&x->ob, s, 2, a));
}

void BM_OneDirectVarlist(benchmark::State &state)
{
    Counter *x = counter();
    t_symbol *s = gensym("many");
    t_atom a[] = {longAtom(1), longAtom(2)};
    void *(*volatile f)(Counter *, t_symbol *, long, t_atom *) = &addList;
    for (auto _ : state)
        benchmark::DoNotOptimize(f(x, s, 2, a));
}

void BM_OneTypedmessVarlist(benchmark::State &state)
{
    Counter *x = counter();
    t_symbol *s = gensym("many");
    t_atom a[] = {longAtom(1), longAtom(2)};
    for (auto _ : state)
        benchmark::DoNotOptimize(typedmess(&x->ob, s, 2, a));
}

// One fixed iteration already holds ten million calls; without it the library would pick the
// iteration count itself.
BENCHMARK(BM_DirectLong)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TypedmessLong)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DirectFloatLong)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TypedmessFloatLong)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DirectVarlist)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TypedmessVarlist)->Unit(benchmark::kMillisecond)->Iterations(1);
// No fixed count here, so the library repeats the single call until its timing is steady enough to
// report.
BENCHMARK(BM_OneDirectLong);
BENCHMARK(BM_OneTypedmessLong);
BENCHMARK(BM_OneDirectFloatLong);
BENCHMARK(BM_OneTypedmessFloatLong);
BENCHMARK(BM_OneDirectVarlist);
BENCHMARK(BM_OneTypedmessVarlist);

} // namespace

BENCHMARK_MAIN();
