/* Sending a message by selector, calling through a method object, and reading and writing an
   attribute by name, each beside a direct call through a function pointer, so that the cost
   of dispatch reads as a ratio. */
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/methodobject.h"
#include "object/obexinit.h"
#include "object/objects.h"

namespace {

struct Counter {
    t_object ob;
    long count;
    t_atom_long size;
};

void *increment(Counter *x)
{
    ++x->count;
    return x;
}

/* A registered class with `methods` messages, the counted one added last so that a scan of
   the list goes all the way. */
struct Fixture {
    t_class *cls;
    Counter *x;
    t_symbol *selector;
};

Fixture makeFixture(int methods)
{
    zov::start_object_system();
    std::string name = "bench_dispatch_" + std::to_string(methods);
    t_class *c = class_new(name.c_str(), nullptr, nullptr, sizeof(Counter), nullptr, 0);
    for (int i = 0; i < methods - 1; ++i)
        class_addmethod(c, zov::asMethod(increment), ("other" + std::to_string(i)).c_str(), 0);
    class_addmethod(c, zov::asMethod(increment), "bump", 0);
    class_addattr(c, attr_offset_new("size", gensym("long"), 0, nullptr, nullptr, offsetof(Counter, size)));
    class_register(gensym("nobox"), c);
    return {c, static_cast<Counter *>(object_alloc(c)), gensym("bump")};
}

const Fixture &fixture(int methods)
{
    static Fixture small = makeFixture(8);
    static Fixture large = makeFixture(40);
    return methods <= 8 ? small : large;
}

void DirectCall(benchmark::State &state)
{
    const Fixture &f = fixture(static_cast<int>(state.range(0)));
    void *(*volatile fn)(Counter *) = &increment;
    for (auto _ : state)
        benchmark::DoNotOptimize(fn(f.x));
}

void ObjectMethodByName(benchmark::State &state)
{
    const Fixture &f = fixture(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(object_method(f.x, f.selector));
}

void MethodObjectCall(benchmark::State &state)
{
    const Fixture &f = fixture(static_cast<int>(state.range(0)));
    auto *mo = reinterpret_cast<t_method_object *>(class_getmethod_object(f.cls, f.selector));
    for (auto _ : state)
        benchmark::DoNotOptimize(method_object_getmethod(mo)(f.x));
}

void AttributeGetLongByName(benchmark::State &state)
{
    const Fixture &f = fixture(static_cast<int>(state.range(0)));
    t_symbol *size = gensym("size");
    for (auto _ : state)
        benchmark::DoNotOptimize(object_attr_getlong(f.x, size));
}

void AttributeSetLongByName(benchmark::State &state)
{
    const Fixture &f = fixture(static_cast<int>(state.range(0)));
    t_symbol *size = gensym("size");
    t_atom_long value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(object_attr_setlong(f.x, size, ++value));
}

/* The message list holds 8 records (scanned) or 40 (found through the method table). */
BENCHMARK(DirectCall)->Arg(8)->Arg(40);
BENCHMARK(ObjectMethodByName)->Arg(8)->Arg(40);
BENCHMARK(MethodObjectCall)->Arg(8)->Arg(40);
BENCHMARK(AttributeGetLongByName)->Arg(8)->Arg(40);
BENCHMARK(AttributeSetLongByName)->Arg(8)->Arg(40);

} // namespace

BENCHMARK_MAIN();
