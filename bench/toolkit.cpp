/* The text field's "settext" (alternating two texts of 60 bytes, so every call copies and
   announces) and a cached "getlayoutinfo", beside the same text kept in a std::string: the
   ratio is the cost of the field's dispatch, comparison and cache over a plain copy. */
#include <benchmark/benchmark.h>

#include <string>

#include "data/datastartup.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "toolkit/textfield.h"

namespace {

struct Owner {
    t_object ob;
};

t_object *field()
{
    static t_object *made = [] {
        zov::data::addDataStartup();
        zov::start_object_system();
        textfield_initclass();
        t_class *c = class_new("bench_textfield_owner", nullptr, nullptr, sizeof(Owner), nullptr, 0, 0);
        t_atom owner;
        atom_setobj(&owner, object_alloc(c));
        return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("textfield"), 1, &owner));
    }();
    return made;
}

const std::string TEXTS[2] = {std::string(60, 'a'), std::string(59, 'b') + "c"};

void TextFieldSettext(benchmark::State &state)
{
    t_object *f = field();
    long i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(object_method(f, gensym("settext"), TEXTS[++i & 1].c_str()));
}
BENCHMARK(TextFieldSettext);

void StdStringAssign(benchmark::State &state)
{
    std::string kept;
    long i = 0;
    for (auto _ : state) {
        const std::string &next = TEXTS[++i & 1];
        if (kept != next)
            kept.assign(next);
        benchmark::DoNotOptimize(kept.data());
    }
}
BENCHMARK(StdStringAssign);

void TextFieldCachedMeasure(benchmark::State &state)
{
    t_object *f = field();
    object_method(f, gensym("settext"), TEXTS[0].c_str());
    for (auto _ : state) {
        double width = 200.0, height = 0.0;
        long lines = 0;
        object_method(f, gensym("getlayoutinfo"), reinterpret_cast<void *>(1), &width, &height, &lines, nullptr,
                      nullptr);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(TextFieldCachedMeasure);

} // namespace

BENCHMARK_MAIN();
