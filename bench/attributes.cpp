/* Reading and writing an attribute by name, beside reading and writing the field it is kept
   in, so that the cost of the attribute layer (lookup, getter or setter, dirty mark and
   notification) reads as a ratio. */
#include <benchmark/benchmark.h>

#include <cstddef>

#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"

namespace {

struct Holder {
    t_object ob;
    t_atom_long size;
};

struct Fixture {
    Holder *x;
    t_symbol *name;
};

const Fixture &fixture()
{
    static Fixture f = [] {
        zov::start_object_system();
        t_class *c = class_new("bench_attributes", nullptr, nullptr, sizeof(Holder), nullptr, 0);
        class_addattr(c, attr_offset_new("size", gensym("long"), 0, nullptr, nullptr, offsetof(Holder, size)));
        class_register(gensym("nobox"), c);
        return Fixture{static_cast<Holder *>(object_alloc(c)), gensym("size")};
    }();
    return f;
}

void FieldWrite(benchmark::State &state)
{
    Holder *volatile x = fixture().x;
    t_atom_long value = 0;
    for (auto _ : state) {
        x->size = ++value;
        benchmark::ClobberMemory();
    }
}

void AttributeWriteByName(benchmark::State &state)
{
    const Fixture &f = fixture();
    t_atom_long value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(object_attr_setlong(f.x, f.name, ++value));
}

void FieldRead(benchmark::State &state)
{
    Holder *volatile x = fixture().x;
    for (auto _ : state)
        benchmark::DoNotOptimize(x->size);
}

void AttributeReadByName(benchmark::State &state)
{
    const Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(object_attr_getlong(f.x, f.name));
}

BENCHMARK(FieldWrite);
BENCHMARK(AttributeWriteByName);
BENCHMARK(FieldRead);
BENCHMARK(AttributeReadByName);

} // namespace

BENCHMARK_MAIN();
