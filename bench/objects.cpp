/* The classic objects on their hot paths, each beside the plain code doing the same work:
   - ints through t i i i -> pack 0 0 0 -> unpack 0 0 0 -> pack 0 0 0, beside C++ structs doing
     the same copies through nested function-pointer calls, and the floor the records set (the
     same shapes of boxes, outlets, inlet records and proxies walked with the copies alone);
   - a send to 10 receives, beside one outlet connected to the same 10 receivers;
   - route with 50 arguments matched on the last;
   - messages through operator chains: 100 boxes alternating + 1 and - 1; 100 boxes alternating
     * 0.5, + 1.5 and / 4.; t i i into both inlets of +, then * 3, / 7, % 100, > 50, sel 1. Each
     beside the same arithmetic as nested function-pointer calls, the same calls made as jumps
     (the compiler's flat form), an inline loop, and the floor the system's records set (the
     same boxes, outlets and connections walked with the arithmetic and nothing else). */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kernel/dispatch.h"
#include "kernel/objectmaker.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "messaging/inlets.h"
#include "messaging/hubs.h"
#include "messaging/messagingstartup.h"
#include "messaging/methodcache.h"
#include "messaging/outlets.h"
#include "messaging/proxy.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/operators.h"
#include "time/timestartup.h"

namespace {

struct Sink {
    t_object ob;
    t_atom_long sum;
};

void sinkInt(Sink *x, t_atom_long v) { x->sum += v; }
void sinkFloat(Sink *x, double v) { x->sum += static_cast<t_atom_long>(v); }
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
        obj2_init();
    });
}

t_class *sinkClass()
{
    static t_class *const c = [] {
        start();
        t_class *k = class_new("bench_objects_sink", nullptr, nullptr, sizeof(Sink), nullptr, 0);
        class_addmethod(k, zov::asMethod(sinkInt), "int", ATOM_LONG, 0);
        class_addmethod(k, zov::asMethod(sinkFloat), "float", ATOM_FLOAT, 0);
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
        char *rest = nullptr;
        std::strtod(word.c_str(), &rest);
        const bool number = !word.empty() && *rest == '\0';
        if (number && word.find_first_of(".e") != std::string::npos) {
            a.a_type = ATOM_FLOAT;
            a.a_w.w_float = std::stod(word);
        } else if (number) {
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

[[gnu::aligned(64)]] void plainSet(PlainPack *x, long index, t_atom_long v)
{
    x->values[index] = {ATOM_LONG, v};
    if (index == 0)
        x->out(x->next, 3, x->values);
}
[[gnu::aligned(64)]] void plainSinkOut(void *, long argc, PlainAtom *argv)
{
    for (long i = 0; i < argc; ++i)
        g_plainSum += argv[i].value;
}
[[gnu::aligned(64)]] void plainUnpackIn(void *next, long argc, PlainAtom *argv)
{
    auto *x = static_cast<PlainUnpack *>(next);
    for (long i = argc - 1; i >= 0; --i) {
        x->values[i] = argv[i];
        x->setter(x->next, i, argv[i].value);
    }
}
[[gnu::aligned(64)]] void plainTrigger(PlainTrigger *x, t_atom_long v)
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

/* The floor the records set for a named send: the hub bound to the name, its outlet's
   connections to each receive's outlet, and that outlet's connection to the receiver, the
   receiver of each untyped outlet answered by name from the thread's method cache (the hub
   asks each receive's outlet for "int", then passes the number on as that method would). No
   send frame, no reference taken on the hub, no check of any kind. */
method floorMethod(t_object *receiver, t_symbol *s)
{
    return zov::methodcache::find(zov::classOfObject(receiver), s, [receiver, s] { return getfn_shared(receiver, s); });
}

[[gnu::noinline]] void floorUntyped(t_outlet *out, t_symbol *s, t_atom_long v)
{
    for (t_dll *c = out->o_connections; c; c = c->d_next) {
        auto *receiver = static_cast<t_object *>(c->d_x1);
        reinterpret_cast<void (*)(void *, t_atom_long)>(reinterpret_cast<void (*)()>(floorMethod(receiver, s)))(receiver, v);
    }
}

void FloorSendToTenReceives(benchmark::State &state)
{
    std::vector<t_object *> made;
    for (int i = 0; i < 10; ++i) {
        t_object *r = make("r bench_objects_floor_hub");
        Sink *sink = newSink();
        connect(r, 0, &sink->ob, 0);
        made.push_back(r);
        made.push_back(&sink->ob);
    }
    t_through *hub = through_new(gensym("bench_objects_floor_hub"));
    t_symbol *const intName = gensym("int");
    t_atom_long v = 0;
    for (auto _ : state) {
        ++v;
        for (t_dll *c = hub->t_ob.o_outlet->o_connections; c; c = c->d_next) {
            auto *relay = static_cast<t_object *>(c->d_x1);
            benchmark::DoNotOptimize(floorMethod(relay, intName));
            floorUntyped(reinterpret_cast<t_outlet *>(relay), intName, v);
        }
    }
    state.SetItemsProcessed(state.iterations() * 10);
    through_detach(hub);
    for (t_object *x : made)
        object_free(x);
}

/* The floor the records set for the classic chain: boxes of the same shapes (a fan-out with
   three int outlets; packers holding three atoms, their right inlets reached through inlet
   records and proxies; a splitter with an int outlet per element), made by the system and joined
   by its outlets, connections, inlet records and proxies. Each copies what the real object
   copies and reaches the next box through those records alone: a typed outlet through the
   method its connection caches, a right inlet through its record's proxy and the inlet number
   the proxy holds, an untyped outlet through the receiver's "list" answered by name from the
   thread's method cache. No send frame, no check of any kind, no active proxy kept. */
struct FloorPacker {
    t_object ob;
    t_atom values[3];
    long inletnum;
};
struct FloorSplitter {
    t_object ob;
    t_atom values[3];
    t_outlet *outs[3];
};

/* An int through outlet k of the fan-out or the splitter. Outlets 1 and 2 reach a packer's right
   inlets: each connection leads to an inlet record, whose proxy names the packer and the
   element. Outlet 0 reaches the packer itself, through the method its connection caches. */
void floorIntOut(t_outlet *out, long k, t_atom_long v)
{
    for (t_dll *c = out->o_connections; c; c = c->d_next) {
        if (k > 0) {
            auto *proxy = reinterpret_cast<t_proxy *>(static_cast<t_inlet *>(c->d_x1)->i_target);
            reinterpret_cast<FloorPacker *>(proxy->p_owner)->values[proxy->p_inletnum].a_w.w_long = v;
        } else {
            reinterpret_cast<void (*)(void *, t_atom_long)>(reinterpret_cast<void (*)()>(c->d_x2))(c->d_x1, v);
        }
    }
}

void floorListOut(t_outlet *out, long argc, t_atom *argv)
{
    static t_symbol *const list = gensym("list");
    for (t_dll *c = out->o_connections; c; c = c->d_next) {
        auto *receiver = static_cast<t_object *>(c->d_x1);
        reinterpret_cast<void (*)(void *, t_symbol *, long, t_atom *)>(reinterpret_cast<void (*)()>(floorMethod(receiver, list)))(
            receiver, list, argc, argv);
    }
}

void floorFanOutThree(t_object *x, t_atom_long v)
{
    t_outlet *outs[3];
    t_outlet *o = x->o_outlet;
    for (int i = 0; i < 3; ++i, o = o->o_next)
        outs[i] = o;
    for (long i = 2; i >= 0; --i)
        floorIntOut(outs[i], i, v);
}

void floorPackerInt(FloorPacker *x, t_atom_long v)
{
    x->values[0].a_w.w_long = v;
    floorListOut(x->ob.o_outlet, 3, x->values);
}

void floorSplitterList(FloorSplitter *x, t_symbol *, long argc, t_atom *argv)
{
    for (long i = argc - 1; i >= 0; --i) {
        x->values[i] = argv[i];
        floorIntOut(x->outs[i], i, argv[i].a_w.w_long);
    }
}

t_class *floorChainClass(const char *name, std::size_t size, method handler, const char *selector, long type)
{
    start();
    t_class *k = class_new(name, nullptr, nullptr, static_cast<long>(size), nullptr, 0);
    class_addmethod(k, handler, selector, type, 0);
    return k;
}

FloorPacker *floorPacker()
{
    static t_class *const k = floorChainClass("bench_objects_floor_pack", sizeof(FloorPacker), zov::asMethod(&floorPackerInt), "int", ATOM_LONG);
    auto *x = static_cast<FloorPacker *>(object_alloc(k));
    for (t_atom &a : x->values)
        a = {ATOM_LONG, {0}};
    x->inletnum = 0;
    /* Made right to left, as pack makes its proxies. */
    for (long i = 2; i >= 1; --i)
        proxy_new(&x->ob, i, &x->inletnum);
    c_outlet_new(&x->ob, nullptr);
    return x;
}

FloorSplitter *floorSplitter()
{
    static t_class *const k =
        floorChainClass("bench_objects_floor_unpack", sizeof(FloorSplitter), zov::asMethod(&floorSplitterList), "list", ATOM_VARLIST);
    auto *x = static_cast<FloorSplitter *>(object_alloc(k));
    for (long i = 2; i >= 0; --i) {
        x->values[i] = {ATOM_LONG, {0}};
        x->outs[i] = c_outlet_new(&x->ob, gensym("int"));
    }
    return x;
}

void FloorClassicChain(benchmark::State &state)
{
    static t_class *const fanClass = floorChainClass("bench_objects_floor_t3", sizeof(t_object), zov::asMethod(&floorFanOutThree), "int", ATOM_LONG);
    auto *t = static_cast<t_object *>(object_alloc(fanClass));
    for (int i = 0; i < 3; ++i)
        c_outlet_new(t, gensym("int"));
    FloorPacker *pack = floorPacker();
    FloorSplitter *unpack = floorSplitter();
    FloorPacker *pack2 = floorPacker();
    Sink *sink = newSink();
    for (long k = 0; k < 3; ++k) {
        connect(t, k, &pack->ob, k);
        connect(&unpack->ob, k, &pack2->ob, k);
    }
    connect(&pack->ob, 0, &unpack->ob, 0);
    connect(&pack2->ob, 0, &sink->ob, 0);
    void (*volatile head)(t_object *, t_atom_long) = &floorFanOutThree;
    t_atom_long v = 0;
    for (auto _ : state)
        head(t, ++v);
    benchmark::DoNotOptimize(sink->sum);
    state.SetItemsProcessed(state.iterations());
    for (t_object *x : {t, &pack->ob, &unpack->ob, &pack2->ob, &sink->ob})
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
    for (int i = 1; i <= 50; ++i) {
        text += ' ';
        text += std::to_string(i);
    }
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

/* Operator boxes made from texts and appended to made, each connected into the left inlet of
   the next (the first from what made held last); answers made's first object. */
t_object *operatorChain(const std::vector<std::string> &texts, std::vector<t_object *> &made)
{
    for (const std::string &text : texts) {
        made.push_back(make(text));
        if (made.size() > 1)
            connect(made[made.size() - 2], 0, made.back(), 0);
    }
    return made.front();
}

std::vector<std::string> alternating(std::initializer_list<const char *> texts, int boxes)
{
    std::vector<std::string> out;
    for (int i = 0; out.size() < static_cast<std::size_t>(boxes); ++i)
        out.push_back(texts.begin()[i % texts.size()]);
    return out;
}

/* Messages into head, counted one each; frees what was made and the sink afterwards. */
template <typename Value>
void driveOperators(benchmark::State &state, t_object *head, const std::vector<t_object *> &made, Sink *sink)
{
    t_outlet *driver = driverInto(head);
    Value v = 0;
    for (auto _ : state) {
        if constexpr (std::is_same_v<Value, double>)
            outlet_float(driver, v += 1.0);
        else
            outlet_int(driver, ++v);
    }
    benchmark::DoNotOptimize(sink->sum);
    outlet_free(driver);
    state.SetItemsProcessed(state.iterations());
    for (t_object *x : made)
        object_free(x);
    object_free(&sink->ob);
}

template <typename Value>
void runOperatorChain(benchmark::State &state, const std::vector<std::string> &texts)
{
    std::vector<t_object *> made;
    t_object *head = operatorChain(texts, made);
    Sink *sink = newSink();
    connect(made.back(), 0, &sink->ob, 0);
    driveOperators<Value>(state, head, made, sink);
}

void OperatorsPlusMinus(benchmark::State &state) { runOperatorChain<t_atom_long>(state, alternating({"+ 1", "- 1"}, 100)); }

void OperatorsFloat(benchmark::State &state) { runOperatorChain<double>(state, alternating({"* 0.5", "+ 1.5", "/ 4."}, 100)); }

/* t i i into both inlets of +, then * 3, / 7, % 100, > 50 and sel 1, both of whose outlets
   reach the sink. */
void OperatorsMixed(benchmark::State &state)
{
    t_object *t = make("t i i");
    std::vector<t_object *> made{t};
    t_object *plus = make("+");
    made.push_back(plus);
    connect(t, 1, plus, 1);
    connect(t, 0, plus, 0);
    operatorChain({"* 3", "/ 7", "% 100", "> 50", "sel 1"}, made); // "* 3" follows "+"
    Sink *sink = newSink();
    connect(made.back(), 0, &sink->ob, 0);
    connect(made.back(), 1, &sink->ob, 0);
    driveOperators<t_atom_long>(state, t, made, sink);
}

/* The plain peers: each node does its arithmetic and calls the next through a function
   pointer, as one box calls the next through its outlet. Nested, as the outlets benchmark's
   plain chain: something follows each call (here a compiler barrier, as the outlet's walk
   follows a delivery), so the calls nest and return one by one, as sends do. Tail: nothing
   follows the last call, so the compiler makes each one a jump and the chain runs flat, with
   no call or return per hop; no outlet can do that, since its walk goes on to its next
   connection and a feedback loop must meet the stack limit. Shown for reference. */
enum class Calls { Nested, Tail };

template <Calls calls>
inline void afterCall()
{
    if constexpr (calls == Calls::Nested)
        benchmark::ClobberMemory();
}

template <typename Value>
struct PlainOperator {
    PlainOperator *next;
    void (*receive)(PlainOperator *, Value);
    Value operand;
};
t_atom_long g_plainOperatorSum = 0;

template <typename Value, Calls calls>
[[gnu::noinline, gnu::aligned(64)]] void plainPassOn(PlainOperator<Value> *x, Value v)
{
    if (x->next)
        x->next->receive(x->next, v);
    else
        g_plainOperatorSum += static_cast<t_atom_long>(v);
    afterCall<calls>();
}
template <Calls calls>
[[gnu::noinline, gnu::aligned(64)]] void plainPlus(PlainOperator<t_atom_long> *x, t_atom_long v) { plainPassOn<t_atom_long, calls>(x, v + x->operand); }
template <Calls calls>
[[gnu::noinline, gnu::aligned(64)]] void plainMinus(PlainOperator<t_atom_long> *x, t_atom_long v) { plainPassOn<t_atom_long, calls>(x, v - x->operand); }
template <Calls calls>
[[gnu::noinline, gnu::aligned(64)]] void plainTimes(PlainOperator<double> *x, double v) { plainPassOn<double, calls>(x, v * x->operand); }
template <Calls calls>
[[gnu::noinline, gnu::aligned(64)]] void plainAdd(PlainOperator<double> *x, double v) { plainPassOn<double, calls>(x, v + x->operand); }

template <typename Value>
void runPlainChain(benchmark::State &state, std::vector<PlainOperator<Value>> &nodes, Value first)
{
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
        nodes[i].next = &nodes[i + 1];
    void (*volatile head)(PlainOperator<Value> *, Value) = nodes[0].receive;
    Value v = first;
    for (auto _ : state)
        head(&nodes[0], v += 1);
    benchmark::DoNotOptimize(g_plainOperatorSum);
    state.SetItemsProcessed(state.iterations());
}

template <Calls calls>
void plainPlusMinus(benchmark::State &state)
{
    std::vector<PlainOperator<t_atom_long>> nodes;
    for (int i = 0; i < 100; ++i)
        nodes.push_back({nullptr, i % 2 ? &plainMinus<calls> : &plainPlus<calls>, 1});
    runPlainChain(state, nodes, t_atom_long{0});
}
void PlainPlusMinus(benchmark::State &state) { plainPlusMinus<Calls::Nested>(state); }
void TailPlusMinus(benchmark::State &state) { plainPlusMinus<Calls::Tail>(state); }

template <Calls calls>
void plainFloat(benchmark::State &state)
{
    std::vector<PlainOperator<double>> nodes;
    const double operands[] = {0.5, 1.5, 1.0 / 4.0};
    for (int i = 0; i < 100; ++i)
        nodes.push_back({nullptr, i % 3 == 1 ? &plainAdd<calls> : &plainTimes<calls>, operands[i % 3]});
    runPlainChain(state, nodes, 0.0);
}
void PlainFloat(benchmark::State &state) { plainFloat<Calls::Nested>(state); }
void TailFloat(benchmark::State &state) { plainFloat<Calls::Tail>(state); }

/* The mixed chain: a fan-out that sets the adder's right operand and then triggers it, and
   the arithmetic stages after it. */
struct PlainStage {
    PlainStage *next;
    void (*receive)(PlainStage *, t_atom_long);
    void (*setRight)(PlainStage *, t_atom_long);
    t_atom_long operand;
};
template <Calls calls>
[[gnu::noinline, gnu::aligned(64)]] void plainStageOn(PlainStage *x, t_atom_long v)
{
    if (x->next)
        x->next->receive(x->next, v);
    else
        g_plainOperatorSum += v;
    afterCall<calls>();
}
[[gnu::noinline, gnu::aligned(64)]] void plainStageSetRight(PlainStage *x, t_atom_long v) { x->operand = v; }
template <Calls calls>
[[gnu::noinline, gnu::aligned(64)]] void plainFanOut(PlainStage *x, t_atom_long v)
{
    x->next->setRight(x->next, v);
    x->next->receive(x->next, v);
    afterCall<calls>();
}
template <Calls calls>
[[gnu::noinline, gnu::aligned(64)]] void plainStagePlus(PlainStage *x, t_atom_long v) { plainStageOn<calls>(x, v + x->operand); }
template <Calls calls>
[[gnu::noinline, gnu::aligned(64)]] void plainStageTimes(PlainStage *x, t_atom_long v) { plainStageOn<calls>(x, v * x->operand); }
template <Calls calls>
[[gnu::noinline, gnu::aligned(64)]] void plainStageDiv(PlainStage *x, t_atom_long v) { plainStageOn<calls>(x, v / x->operand); }
template <Calls calls>
[[gnu::noinline, gnu::aligned(64)]] void plainStageMod(PlainStage *x, t_atom_long v) { plainStageOn<calls>(x, v % x->operand); }
template <Calls calls>
[[gnu::noinline, gnu::aligned(64)]] void plainStageGreater(PlainStage *x, t_atom_long v) { plainStageOn<calls>(x, v > x->operand); }
template <Calls calls>
[[gnu::noinline, gnu::aligned(64)]] void plainStageSelect(PlainStage *x, t_atom_long v) { plainStageOn<calls>(x, v == x->operand ? -1 : v); }

template <Calls calls>
void plainMixed(benchmark::State &state)
{
    PlainStage stages[] = {
        {nullptr, &plainFanOut<calls>, nullptr, 0},     {nullptr, &plainStagePlus<calls>, &plainStageSetRight, 0},
        {nullptr, &plainStageTimes<calls>, nullptr, 3}, {nullptr, &plainStageDiv<calls>, nullptr, 7},
        {nullptr, &plainStageMod<calls>, nullptr, 100}, {nullptr, &plainStageGreater<calls>, nullptr, 50},
        {nullptr, &plainStageSelect<calls>, nullptr, 1},
    };
    for (std::size_t i = 0; i + 1 < std::size(stages); ++i)
        stages[i].next = &stages[i + 1];
    void (*volatile head)(PlainStage *, t_atom_long) = &plainFanOut<calls>;
    t_atom_long v = 0;
    for (auto _ : state)
        head(stages, ++v);
    benchmark::DoNotOptimize(g_plainOperatorSum);
    state.SetItemsProcessed(state.iterations());
}
void PlainMixed(benchmark::State &state) { plainMixed<Calls::Nested>(state); }
void TailMixed(benchmark::State &state) { plainMixed<Calls::Tail>(state); }

/* The floors: the same arithmetic in one loop, the operands read from memory. */
void InlinePlusMinus(benchmark::State &state)
{
    std::vector<t_atom_long> operands(100, 1);
    t_atom_long v = 0;
    for (auto _ : state) {
        t_atom_long w = ++v;
        for (std::size_t i = 0; i < operands.size(); ++i)
            w = i % 2 ? w - operands[i] : w + operands[i];
        benchmark::DoNotOptimize(w);
    }
    state.SetItemsProcessed(state.iterations());
}

void InlineFloat(benchmark::State &state)
{
    std::vector<double> operands;
    for (int i = 0; i < 100; ++i)
        operands.push_back(i % 3 == 0 ? 0.5 : i % 3 == 1 ? 1.5 : 0.25);
    double v = 0;
    for (auto _ : state) {
        double w = v += 1.0;
        for (std::size_t i = 0; i < operands.size(); ++i)
            w = i % 3 == 1 ? w + operands[i] : w * operands[i];
        benchmark::DoNotOptimize(w);
    }
    state.SetItemsProcessed(state.iterations());
}

void InlineMixed(benchmark::State &state)
{
    volatile t_atom_long three = 3, seven = 7, hundred = 100, fifty = 50;
    t_atom_long v = 0;
    for (auto _ : state) {
        ++v;
        t_atom_long w = (v + v) * three / seven % hundred > fifty;
        benchmark::DoNotOptimize(w == 1 ? -1 : w);
    }
    state.SetItemsProcessed(state.iterations());
}

/* The floors the records set for the operator chains: boxes of the same shape (the object
   header, then the left and right operands), made by the system and joined by its outlets and
   connections, each doing its operator's arithmetic and reaching the next through its outlet
   record, the outlet's connections and the method each connection caches; a right inlet is
   reached through its inlet record's translated method. No send record, no overflow, trace,
   type or removal test, no proxy: what the chains cost over this is the sends' checks, and
   what this costs over the plain peers is the price of the records alone. */
template <typename Value>
struct FloorBox {
    t_object ob;
    Value left;
    Value right;
};

/* Out of line, and each handler's last act, so that a handler jumps into it and every box
   of a deep chain returns to its one call site, as the sends do (see outlethop.h). */
template <typename Value>
[[gnu::noinline]] void floorSend(t_outlet *out, Value v)
{
    for (t_dll *c = out->o_connections; c; c = c->d_next)
        reinterpret_cast<void (*)(void *, Value)>(reinterpret_cast<void (*)()>(c->d_x2))(c->d_x1, v);
}

[[gnu::noinline]] void floorSendBang(t_outlet *out)
{
    for (t_dll *c = out->o_connections; c; c = c->d_next)
        reinterpret_cast<void (*)(void *)>(reinterpret_cast<void (*)()>(c->d_x2))(c->d_x1);
}

template <typename Value, Value (*F)(Value, Value)>
void floorOperate(FloorBox<Value> *x, Value v)
{
    x->left = v;
    floorSend(x->ob.o_outlet, F(v, x->right));
}

template <typename Value>
void floorRight(FloorBox<Value> *x, Value v)
{
    x->right = v;
}

/* t i i: the right outlet's connection leads to an inlet record, passed straight to its
   translated method; then the left outlet. */
void floorFanOut(FloorBox<t_atom_long> *x, t_atom_long v)
{
    for (t_dll *c = x->ob.o_outlet->o_next->o_connections; c; c = c->d_next) {
        auto *in = static_cast<t_inlet *>(c->d_x1);
        reinterpret_cast<void (*)(void *, t_atom_long)>(reinterpret_cast<void (*)()>(in->i_translated))(in->i_target, v);
    }
    floorSend(x->ob.o_outlet, v);
}

/* sel: a bang out of the left outlet on a match, else the number out of the right. */
void floorSelect(FloorBox<t_atom_long> *x, t_atom_long v)
{
    if (v == x->right)
        floorSendBang(x->ob.o_outlet);
    else
        floorSend(x->ob.o_outlet->o_next, v);
}

t_atom_long floorPlusInt(t_atom_long a, t_atom_long b) { return static_cast<t_atom_long>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
t_atom_long floorMinusInt(t_atom_long a, t_atom_long b) { return static_cast<t_atom_long>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
t_atom_long floorTimesInt(t_atom_long a, t_atom_long b) { return static_cast<t_atom_long>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
t_atom_long floorDivInt(t_atom_long a, t_atom_long b) { return b == -1 ? floorMinusInt(0, a) : a / b; }
t_atom_long floorModInt(t_atom_long a, t_atom_long b) { return b == -1 ? 0 : a % b; }
t_atom_long floorGreaterInt(t_atom_long a, t_atom_long b) { return a > b; }
double floorTimesFloat(double a, double b) { return a * b; }
double floorPlusFloat(double a, double b) { return a + b; }

/* A floor box of a class of its own (one per handler, as each operator has its own class),
   with outlets typed by Value so that their connections cache the receiver's method. */
template <typename Value>
FloorBox<Value> *floorBox(const char *name, method handler, Value right, int outlets = 1, const char *leftType = nullptr)
{
    static std::mutex lock;
    static std::vector<std::pair<std::string, t_class *>> classes;
    start();
    const char *type = std::is_same_v<Value, double> ? "float" : "int";
    t_class *k = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto &[n, c] : classes)
            if (n == name)
                k = c;
        if (!k) {
            k = class_new(name, nullptr, nullptr, sizeof(FloorBox<Value>), nullptr, 0);
            class_addmethod(k, handler, type, std::is_same_v<Value, double> ? ATOM_FLOAT : ATOM_LONG, 0);
            class_addmethod(k, zov::asMethod(&floorRight<Value>), "in1", ATOM_LONG, 0);
            classes.emplace_back(name, k);
        }
    }
    auto *x = static_cast<FloorBox<Value> *>(object_alloc(k));
    x->left = 0;
    x->right = right;
    /* Made right to left, as a box makes them. */
    for (int i = outlets - 1; i >= 0; --i)
        c_outlet_new(&x->ob, gensym(i == 0 && leftType ? leftType : type));
    return x;
}

template <typename Value>
void runFloorChain(benchmark::State &state, std::vector<t_object *> &made)
{
    for (std::size_t i = 0; i + 1 < made.size(); ++i)
        outlet_add(made[i]->o_outlet, made[i + 1]);
    Sink *sink = newSink();
    outlet_add(made.back()->o_outlet, &sink->ob);
    auto first = reinterpret_cast<void (*)(t_object *, Value)>(reinterpret_cast<void (*)()>(zgetfn(made.front(), gensym(std::is_same_v<Value, double> ? "float" : "int"))));
    void (*volatile head)(t_object *, Value) = first;
    Value v = 0;
    for (auto _ : state)
        head(made.front(), v += 1);
    benchmark::DoNotOptimize(sink->sum);
    state.SetItemsProcessed(state.iterations());
    for (t_object *x : made)
        object_free(x);
    object_free(&sink->ob);
}

void FloorPlusMinus(benchmark::State &state)
{
    std::vector<t_object *> made;
    for (int i = 0; i < 100; ++i)
        made.push_back(&(i % 2 ? floorBox<t_atom_long>("bench_objects_floor_minus", zov::asMethod(&floorOperate<t_atom_long, floorMinusInt>), 1)
                               : floorBox<t_atom_long>("bench_objects_floor_plus", zov::asMethod(&floorOperate<t_atom_long, floorPlusInt>), 1))
                             ->ob);
    runFloorChain<t_atom_long>(state, made);
}

void FloorFloat(benchmark::State &state)
{
    std::vector<t_object *> made;
    const double operands[] = {0.5, 1.5, 1.0 / 4.0}; // "/ 4." multiplies by its stored reciprocal
    for (int i = 0; i < 100; ++i) {
        method times = zov::asMethod(&floorOperate<double, floorTimesFloat>);
        method plus = zov::asMethod(&floorOperate<double, floorPlusFloat>);
        made.push_back(&(i % 3 == 1 ? floorBox<double>("bench_objects_floor_fplus", plus, operands[1])
                                    : floorBox<double>(i % 3 ? "bench_objects_floor_fdiv" : "bench_objects_floor_ftimes", times,
                                                       operands[i % 3]))
                             ->ob);
    }
    runFloorChain<double>(state, made);
}

void FloorMixed(benchmark::State &state)
{
    using zov::asMethod;
    FloorBox<t_atom_long> *fan = floorBox<t_atom_long>("bench_objects_floor_t", asMethod(&floorFanOut), 0, 2);
    FloorBox<t_atom_long> *plus = floorBox<t_atom_long>("bench_objects_floor_plus", asMethod(&floorOperate<t_atom_long, floorPlusInt>), 0);
    intin(plus, 1);
    outlet_add(fan->ob.o_outlet->o_next, inlet_nth(&plus->ob, 1));
    std::vector<t_object *> made{
        &fan->ob,
        &plus->ob,
        &floorBox<t_atom_long>("bench_objects_floor_times", asMethod(&floorOperate<t_atom_long, floorTimesInt>), 3)->ob,
        &floorBox<t_atom_long>("bench_objects_floor_div", asMethod(&floorOperate<t_atom_long, floorDivInt>), 7)->ob,
        &floorBox<t_atom_long>("bench_objects_floor_mod", asMethod(&floorOperate<t_atom_long, floorModInt>), 100)->ob,
        &floorBox<t_atom_long>("bench_objects_floor_gt", asMethod(&floorOperate<t_atom_long, floorGreaterInt>), 50)->ob,
        &floorBox<t_atom_long>("bench_objects_floor_sel", asMethod(&floorSelect), 1, 2, "bang")->ob,
    };
    /* sel's right outlet reaches the sink too. */
    Sink *other = newSink();
    outlet_add(made.back()->o_outlet->o_next, &other->ob);
    runFloorChain<t_atom_long>(state, made);
    object_free(&other->ob);
}

BENCHMARK(ClassicChain);
BENCHMARK(PlainChain);
BENCHMARK(FloorClassicChain);
BENCHMARK(SendToTenReceives);
BENCHMARK(OutletToTenReceivers);
BENCHMARK(FloorSendToTenReceives);
BENCHMARK(RouteFiftyHitOnLast);
BENCHMARK(OperatorsPlusMinus);
BENCHMARK(PlainPlusMinus);
BENCHMARK(TailPlusMinus);
BENCHMARK(InlinePlusMinus);
BENCHMARK(FloorPlusMinus);
BENCHMARK(OperatorsFloat);
BENCHMARK(PlainFloat);
BENCHMARK(TailFloat);
BENCHMARK(InlineFloat);
BENCHMARK(FloorFloat);
BENCHMARK(OperatorsMixed);
BENCHMARK(PlainMixed);
BENCHMARK(TailMixed);
BENCHMARK(InlineMixed);
BENCHMARK(FloorMixed);

} // namespace

BENCHMARK_MAIN();
