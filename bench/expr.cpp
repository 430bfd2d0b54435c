/* The expression language on its hot paths, each beside a peer:
   - Arith: $f1 * 2 + sin($f2) through expr_eval on an expr_new object, beside muParser's
     Eval() of a*2+sin(b) and the plain C++ function (the floor);
   - Logic: ($i1 * 3 + $i2) % 7 > 2 && $i3 != 0 through expr_eval, beside the plain C++ floor;
   - Box: ints counted up into an "expr $i1 + 1" box and out to a sink, beside the "+ 1" box;
   - Compile: a 250-character expression compiled by expr_new (and freed), beside muParser's
     SetExpr and its first Eval.
   Run with --benchmark_repetitions for medians. */
#include <benchmark/benchmark.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include <muParser.h>

#include "kernel/consolesink.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "messaging/messagingstartup.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/exprlang.h"
#include "objects/operators.h"
#include "time/timestartup.h"

namespace {

// Setup that object-making benchmarks need first. The framework may call a benchmark function
// several times while it settles on an iteration count, so the work sits behind call_once and
// later calls fall straight through.
void start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        zov::ConsoleSink::instance().setEcho(false);
        zov::messaging::startup();
        zov::objects::startup();
        zov::time::startScheduling();
        obj2_init();
        internals_initclass();
    });
}

// Cuts the text at single spaces into atoms for expr_new or a box. "$f1 * 2 + sin($f2)" gives
// five: the symbols $f1, *, +, sin($f2) and the long 2. Texts must not hold two spaces in a row,
// since an empty word parses as the long 0.
std::vector<t_atom> words(const std::string &text)
{
    std::vector<t_atom> atoms;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find(' ', i);
        if (end == std::string::npos)
            end = text.size();
        const std::string w = text.substr(i, end - i);
        char *rest = nullptr;
        const long long n = std::strtoll(w.c_str(), &rest, 10);
        // A word is a number only if strtoll consumed it to its terminator: "2" becomes a long,
        // while "2x" or "1.5" stops early and stays a symbol.
        atoms.push_back(*rest == 0 ? zov::longAtom(n) : zov::symbolAtom(gensym(w.c_str())));
        i = end + 1;
    }
    return atoms;
}

// The caller owns the returned object and ends it with object_free. Compilation happens here,
// ahead of the timed loop.
void *compiled(const std::string &text)
{
    start();
    std::vector<t_atom> atoms = words(text);
    return expr_new(static_cast<long>(atoms.size()), atoms.data(), nullptr);
}

void Arith_Expr(benchmark::State &state)
{
    void *e = compiled("$f1 * 2 + sin($f2)");
    t_atom in[2] = {zov::floatAtom(1.5), zov::floatAtom(0.25)};
    t_atom out{};
    for (auto _ : state) {
        // Input moves by the same 1e-9 that the muParser and C++ versions add to a, so the three
        // work on matching values.
        in[0].a_w.w_float += 1e-9;
        expr_eval(e, 2, in, &out);
        benchmark::DoNotOptimize(out);
    }
    object_free(e);
}

void Arith_MuParser(benchmark::State &state)
{
    double a = 1.5, b = 0.25;
    mu::Parser p;
    p.DefineVar("a", &a);
    p.DefineVar("b", &b);
    p.SetExpr("a*2+sin(b)");
    for (auto _ : state) {
        // DefineVar bound the parser to the address of a, so Eval sees the new value without
        // another SetExpr; a and b must outlive p.
        a += 1e-9;
        benchmark::DoNotOptimize(p.Eval());
    }
}

// Without noinline the compiler could see that b stays 0.25 and work out the sine once, leaving
// the loop with only an addition to measure.
__attribute__((noinline)) double arithFloor(double a, double b) { return a * 2 + std::sin(b); }

void Arith_Cpp(benchmark::State &state)
{
    double a = 1.5, b = 0.25;
    for (auto _ : state) {
        a += 1e-9;
        benchmark::DoNotOptimize(arithFloor(a, b));
    }
}

void Logic_Expr(benchmark::State &state)
{
    // The first pass has $i1 at 5: 16 % 7 is 2, so the result is 0. The second has 6: 19 % 7 is 5,
    // above 2, and $i3 is 1, so the result is 1. Both outcomes therefore occur.
    void *e = compiled("( $i1 * 3 + $i2 ) % 7 > 2 && $i3 != 0");
    t_atom in[3] = {zov::longAtom(4), zov::longAtom(1), zov::longAtom(1)};
    t_atom out{};
    for (auto _ : state) {
        ++in[0].a_w.w_long;
        expr_eval(e, 3, in, &out);
        benchmark::DoNotOptimize(out);
    }
    object_free(e);
}

__attribute__((noinline)) long logicFloor(long a, long b, long c) { return (a * 3 + b) % 7 > 2 && c != 0; }

void Logic_Cpp(benchmark::State &state)
{
    long a = 4;
    for (auto _ : state)
        benchmark::DoNotOptimize(logicFloor(++a, 1, 1));
}

// The object header must stay first, because the pointer from object_alloc is used as a Sink and
// as an object.
struct Sink {
    t_object ob;
    t_atom_long sum;
};

void sinkInt(Sink *x, t_atom_long v) { x->sum += v; }

// The class is built on the first call and reused, since boxChain runs for two boxes and possibly
// several times for each.
t_class *sinkClass()
{
    static t_class *const c = [] {
        t_class *k = class_new("bench_expr_sink", nullptr, nullptr, sizeof(Sink), nullptr, 0);
        class_addmethod(k, zov::asMethod(sinkInt), "int", ATOM_LONG, 0);
        return k;
    }();
    return c;
}

/* n counted up into the box's left inlet; its outlet feeds a sink. */
void boxChain(benchmark::State &state, const char *name, const std::string &args)
{
    start();
    std::vector<t_atom> atoms = words(args);
    auto *box = static_cast<t_object *>(
        object_new_typed(gensym("box"), gensym(name), static_cast<long>(atoms.size()), atoms.data()));
    auto *sink = static_cast<Sink *>(object_alloc(sinkClass()));
    outlet_add(outlet_nth(box, 0), &sink->ob);
    t_atom_long n = 0;
    for (auto _ : state) {
        t_atom a = zov::longAtom(++n);
        typedmess(box, gensym("int"), 1, &a);
    }
    // The first int is 1 and both boxes add 1, so 2 arrives first and larger values follow; a sum
    // of zero means that no message got through.
    if (sink->sum == 0)
        state.SkipWithError("nothing reached the sink");
    // The connection is undone while both of its ends still exist, and only then are they freed.
    outlet_rm(outlet_nth(box, 0), &sink->ob);
    object_free(box);
    object_free(sink);
}

void Box_Expr(benchmark::State &state) { boxChain(state, "expr", "$i1 + 1"); }
void Box_Plus(benchmark::State &state) { boxChain(state, "+", "1"); }

/* A 250-character expression of the usual kinds of terms. */
std::string longText(bool muparser)
{
    std::string text;
    int i = 0;
    // The two texts match in length, not in terms: the expr form stops at 248 characters with 18
    // terms, the shorter muParser spelling at 244 with 34.
    while (text.size() < 240) {
        if (!text.empty())
            text += muparser ? "+" : " + ";
        // The expr form has spaces inside its brackets so that words() turns each multiplier into
        // a long atom of its own.
        text += muparser ? (i % 2 ? "sin(a*" + std::to_string(i) + ")" : "b*" + std::to_string(i))
                         : (i % 2 ? "sin( $f1 * " + std::to_string(i) + " )" : "$f2 * " + std::to_string(i));
        ++i;
    }
    return text;
}

void Compile_Expr(benchmark::State &state)
{
    start();
    // Splitting into atoms is done once, outside the loop, so the timing covers expr_new and
    // object_free alone.
    std::vector<t_atom> atoms = words(longText(false));
    for (auto _ : state) {
        void *e = expr_new(static_cast<long>(atoms.size()), atoms.data(), nullptr);
        benchmark::DoNotOptimize(e);
        object_free(e);
    }
}

void Compile_MuParser(benchmark::State &state)
{
    const std::string text = longText(true);
    double a = 1.5, b = 0.25;
    for (auto _ : state) {
        mu::Parser p;
        p.DefineVar("a", &a);
        p.DefineVar("b", &b);
        p.SetExpr(text);
        // SetExpr leaves the building of bytecode to the first Eval, so a new parser has to be
        // evaluated once for its compile cost to show.
        benchmark::DoNotOptimize(p.Eval());
    }
}

BENCHMARK(Arith_Expr);
BENCHMARK(Arith_MuParser);
BENCHMARK(Arith_Cpp);
BENCHMARK(Logic_Expr);
BENCHMARK(Logic_Cpp);
BENCHMARK(Box_Expr);
BENCHMARK(Box_Plus);
BENCHMARK(Compile_Expr);
BENCHMARK(Compile_MuParser);

} // namespace

BENCHMARK_MAIN();
