/* Evaluating a box text of 1,000 atoms with dollar arguments as an atom buffer, beside the
   same text evaluated as a message buffer: the ratio is the cost of the box-text path. */
#include <benchmark/benchmark.h>

#include <string>

#include "kernel/atombuf.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"

namespace {

struct Counter {
    t_object ob;
    t_atom_long messages;
};

void *countMessage(Counter *x, t_symbol *, long, t_atom *)
{
    ++x->messages;
    return nullptr;
}

/* Messages of six atoms ("go", two dollar arguments, a number, a dollar symbol, a comma) to
   one receiver, up to 1,000 atoms. */
std::string boxText()
{
    std::string text;
    for (int i = 0; i < 1000 / 6; ++i)
        text += "go $1 $2 " + std::to_string(i) + " $1-x, ";
    text += "go $1 $2 7";
    return text;
}

struct Fixture {
    Counter *receiver;
    t_atombuf *atoms;
    t_binbuf *messages;
    t_atom args[2];
};

const Fixture &fixture()
{
    static Fixture f = [] {
        zov::start_object_system();
        t_class *c = class_new("bench_atombuf_counter", nullptr, nullptr, sizeof(Counter), nullptr, 0, 0);
        class_addmethod(c, zov::asMethod(countMessage), "anything", ATOM_VARLIST, 0);
        Fixture made{};
        made.receiver = static_cast<Counter *>(object_alloc(c));
        std::string text = boxText();
        char *chars = text.data();
        made.atoms = atombuf_new(0, nullptr);
        atombuf_text(&made.atoms, &chars, static_cast<long>(text.size()));
        made.messages = binbuf_new();
        chars = text.data();
        binbuf_text(made.messages, &chars, static_cast<long>(text.size()));
        made.args[0].a_type = ATOM_LONG;
        made.args[0].a_w.w_long = 42;
        made.args[1].a_type = ATOM_SYMBOL;
        made.args[1].a_w.w_sym = gensym("name");
        return made;
    }();
    return f;
}

void AtombufEval(benchmark::State &state)
{
    const Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(atombuf_eval(f.atoms, 2, const_cast<t_atom *>(f.args), f.receiver));
    state.counters["atoms"] = static_cast<double>(f.atoms->a_argc);
    state.SetItemsProcessed(state.iterations() * f.atoms->a_argc);
}

void BinbufEval(benchmark::State &state)
{
    const Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(binbuf_eval(f.messages, 2, const_cast<t_atom *>(f.args), f.receiver));
    state.counters["atoms"] = static_cast<double>(binbuf_countatoms(f.messages));
    state.SetItemsProcessed(state.iterations() * binbuf_countatoms(f.messages));
}

BENCHMARK(AtombufEval);
BENCHMARK(BinbufEval);

} // namespace

BENCHMARK_MAIN();
