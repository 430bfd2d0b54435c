/* The classic objects on their hot paths, each beside the plain code doing the same work:
   - ints through t i i i -> pack 0 0 0 -> unpack 0 0 0 -> pack 0 0 0, beside C++ structs doing
     the same copies through nested function-pointer calls;
   - a send to 10 receives, beside one outlet connected to the same 10 receivers;
   - route with 50 arguments matched on the last. */
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <vector>

#include "kernel/objectmaker.h"
#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "messaging/messagingstartup.h"
#include "messaging/outlets.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "time/timestartup.h"

namespace {

struct Sink {
    t_object ob;
    t_atom_long sum;
};

void sinkInt(Sink *x, t_atom_long v) { x->sum += v; }
void sinkBang(Sink *x) { ++x->sum; }
void sinkList(Sink *x, t_symbol *, long argc, t_atom *argv)
{
    for (long i = 0; i < argc; ++i)
        x->sum += argv[i].a_w.w_long;
}

void start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        zov::messaging::startup();
        zov::objects::startup();
        zov::time::startScheduling();
    });
}

t_class *sinkClass()
{
    static t_class *const c = [] {
        start();
        t_class *k = class_new("bench_objects_sink", nullptr, nullptr, sizeof(Sink), nullptr, 0);
        class_addmethod(k, zov::asMethod(sinkInt), "int", ATOM_LONG, 0);
        class_addmethod(k, zov::asMethod(sinkBang), "bang", 0);
        class_addmethod(k, zov::asMethod(sinkList), "list", ATOM_VARLIST, 0);
        return k;
    }();
    return c;
}

Sink *newSink()
{
    auto *x = static_cast<Sink *>(object_alloc(sinkClass()));
    x->sum = 0;
    return x;
}

t_object *make(const std::string &text)
{
    start();
    std::vector<t_atom> atoms;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(at, end - at);
        t_atom a{};
        if (word.find_first_not_of("0123456789") == std::string::npos) {
            a.a_type = ATOM_LONG;
            a.a_w.w_long = std::stoll(word);
        } else {
            a.a_type = ATOM_SYMBOL;
            a.a_w.w_sym = gensym(word.c_str());
        }
        atoms.push_back(a);
        at = end + 1;
    }
    return static_cast<t_object *>(newinstance(atoms[0].a_w.w_sym, static_cast<long>(atoms.size()) - 1, atoms.data() + 1));
}

/* An outlet of no object, connected to x's leftmost inlet, as a cord from another box is. */
t_outlet *driverInto(t_object *x)
{
    t_outlet *out = c_outlet_new(nullptr, nullptr);
    outlet_add(out, x);
    return out;
}

void connect(t_object *from, long outlet, t_object *to, long inlet)
{
    outlet_add(outlet_nth(from, outlet), inlet == 0 ? to : inlet_nth(to, inlet));
}

void ClassicChain(benchmark::State &state)
{
    t_object *t = make("t i i i");
    t_object *pack = make("pack 0 0 0");
    t_object *unpack = make("unpack 0 0 0");
    t_object *pack2 = make("pack 0 0 0");
    Sink *sink = newSink();
    for (long k = 0; k < 3; ++k) {
        connect(t, k, pack, k);
        connect(unpack, k, pack2, k);
    }
    connect(pack, 0, unpack, 0);
    connect(pack2, 0, &sink->ob, 0);
    t_outlet *driver = driverInto(t);
    t_atom_long v = 0;
    for (auto _ : state)
        outlet_int(driver, ++v);
    benchmark::DoNotOptimize(sink->sum);
    outlet_free(driver);
    state.SetItemsProcessed(state.iterations());
    for (t_object *x : {t, pack, unpack, pack2, &sink->ob})
        object_free(x);
}

/* The same copies in plain structs: a fan-out node calls three setters, the last of which
   sends the packed array on to a splitter, which calls the next packer's setters. */
struct PlainAtom {
    long type;
    t_atom_long value;
};
struct PlainPack;
using PlainSetter = void (*)(PlainPack *, long index, t_atom_long v);
struct PlainPack {
    PlainAtom values[3];
    void (*out)(void *next, long argc, PlainAtom *argv);
    void *next;
};
struct PlainUnpack {
    PlainAtom values[3];
    PlainSetter setter;
    PlainPack *next;
};
struct PlainTrigger {
    PlainSetter setter;
    PlainPack *next;
};
t_atom_long g_plainSum = 0;

void plainSet(PlainPack *x, long index, t_atom_long v)
{
    x->values[index] = {ATOM_LONG, v};
    if (index == 0)
        x->out(x->next, 3, x->values);
}
void plainSinkOut(void *, long argc, PlainAtom *argv)
{
    for (long i = 0; i < argc; ++i)
        g_plainSum += argv[i].value;
}
void plainUnpackIn(void *next, long argc, PlainAtom *argv)
{
    auto *x = static_cast<PlainUnpack *>(next);
    for (long i = argc - 1; i >= 0; --i) {
        x->values[i] = argv[i];
        x->setter(x->next, i, argv[i].value);
    }
}
void plainTrigger(PlainTrigger *x, t_atom_long v)
{
    for (long i = 2; i >= 0; --i)
        x->setter(x->next, i, v);
}

void PlainChain(benchmark::State &state)
{
    PlainPack last{{}, &plainSinkOut, nullptr};
    PlainUnpack split{{}, &plainSet, &last};
    PlainPack first{{}, &plainUnpackIn, &split};
    PlainTrigger trigger{&plainSet, &first};
    auto *volatile fire = &plainTrigger;
    t_atom_long v = 0;
    for (auto _ : state)
        fire(&trigger, ++v);
    benchmark::DoNotOptimize(g_plainSum);
    state.SetItemsProcessed(state.iterations());
}

void SendToTenReceives(benchmark::State &state)
{
    t_object *s = make("s bench_objects_hub");
    std::vector<t_object *> made;
    for (int i = 0; i < 10; ++i) {
        t_object *r = make("r bench_objects_hub");
        Sink *sink = newSink();
        connect(r, 0, &sink->ob, 0);
        made.push_back(r);
        made.push_back(&sink->ob);
    }
    t_outlet *driver = driverInto(s);
    t_atom_long v = 0;
    for (auto _ : state)
        outlet_int(driver, ++v);
    outlet_free(driver);
    state.SetItemsProcessed(state.iterations() * 10);
    object_free(s);
    for (t_object *x : made)
        object_free(x);
}

void OutletToTenReceivers(benchmark::State &state)
{
    t_object *t = make("t i");
    std::vector<Sink *> sinks;
    for (int i = 0; i < 10; ++i) {
        sinks.push_back(newSink());
        connect(t, 0, &sinks.back()->ob, 0);
    }
    t_outlet *driver = driverInto(t);
    t_atom_long v = 0;
    for (auto _ : state)
        outlet_int(driver, ++v);
    outlet_free(driver);
    state.SetItemsProcessed(state.iterations() * 10);
    object_free(t);
    for (Sink *x : sinks)
        object_free(x);
}

void RouteFiftyHitOnLast(benchmark::State &state)
{
    std::string text = "route";
    for (int i = 1; i <= 50; ++i)
        text += " " + std::to_string(i);
    t_object *route = make(text);
    Sink *sink = newSink();
    connect(route, 49, &sink->ob, 0);
    t_outlet *driver = driverInto(route);
    for (auto _ : state)
        outlet_int(driver, 50);
    outlet_free(driver);
    benchmark::DoNotOptimize(sink->sum);
    state.SetItemsProcessed(state.iterations());
    object_free(route);
    object_free(&sink->ob);
}

BENCHMARK(ClassicChain);
BENCHMARK(PlainChain);
BENCHMARK(SendToTenReceives);
BENCHMARK(OutletToTenReceivers);
BENCHMARK(RouteFiftyHitOnLast);

} // namespace

BENCHMARK_MAIN();
