/* Notification of 1 and of 100 attached clients, and finding a registered object by name:
   the costs every attribute change and every named lookup pay. Making and freeing bare
   objects (no store, not registered: what every list, table and entry of a document is),
   one at a time and 1,000 held at once, beside new and delete of a record of the same size,
   and beside a floor: the object's own records alone (a tagged block, its body zeroed, its
   header words written, the validity word cleared at release) with none of the look-ups the
   release sequence makes. */
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/notify.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "object/registration.h"

namespace {

struct Listener {
    t_object ob;
    long heard;
};

void *listenerNotify(Listener *x, t_symbol *, t_symbol *, void *, void *)
{
    ++x->heard;
    return nullptr;
}

t_class *listenerClass()
{
    static t_class *c = [] {
        zov::start_object_system();
        t_class *made = class_new("bench_listener", nullptr, nullptr, sizeof(Listener), nullptr, 0);
        class_addmethod(made, zov::asMethod(listenerNotify), "notify", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

void BM_NotifyClients(benchmark::State &state)
{
    t_class *c = listenerClass();
    t_symbol *ns = gensym("bench_space");
    t_symbol *name = gensym(("bench_server_" + std::to_string(state.range(0))).c_str());
    auto *server = static_cast<t_object *>(object_alloc(c));
    object_register(ns, name, server);
    std::vector<t_object *> clients;
    for (long i = 0; i < state.range(0); ++i) {
        clients.push_back(static_cast<t_object *>(object_alloc(c)));
        object_attach(ns, name, clients.back());
    }
    t_symbol *message = gensym("changed");
    for (auto _ : state)
        benchmark::DoNotOptimize(object_notify(server, message, nullptr));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    for (t_object *client : clients)
        freeobject(client);
    freeobject(server);
}
BENCHMARK(BM_NotifyClients)->Arg(1)->Arg(100);

void BM_FindRegistered(benchmark::State &state)
{
    t_class *c = listenerClass();
    t_symbol *ns = gensym("nobox");
    std::vector<t_object *> objects;
    for (int i = 0; i < 1000; ++i) {
        objects.push_back(static_cast<t_object *>(object_alloc(c)));
        object_register(ns, gensym(("bench_named_" + std::to_string(i)).c_str()), objects.back());
    }
    t_symbol *wanted = gensym("bench_named_500");
    for (auto _ : state)
        benchmark::DoNotOptimize(object_findregistered(ns, wanted));
    for (t_object *x : objects)
        freeobject(x);
}
BENCHMARK(BM_FindRegistered);

struct ObjectSide {
    static void *make() { return object_alloc(listenerClass()); }
    static void release(void *x) { freeobject(static_cast<t_object *>(x)); }
};

struct NewDeleteSide {
    static void *make() { return new Listener{}; }
    static void release(void *x) { delete static_cast<Listener *>(x); }
};

/* The floor: the tagged block, zeroed, with the header an object is specified to carry. */
struct FloorSide {
    static void *make()
    {
        auto *x = reinterpret_cast<t_object *>(sysmem_newptr(sizeof(Listener)));
        std::memset(x, 0, sizeof(Listener));
        x->o_messlist = listenerClass()->c_messlist + 1;
        x->o_magic = OBJECT_VALIDITY;
        return x;
    }
    static void release(void *x)
    {
        static_cast<t_object *>(x)->o_magic = 0;
        sysmem_freeptr(x);
    }
};

template <typename Side>
void BM_MakeAndFree(benchmark::State &state)
{
    listenerClass();
    std::vector<void *> held(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        for (void *&x : held)
            x = Side::make();
        benchmark::DoNotOptimize(held.data());
        for (void *x : held)
            Side::release(x);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MakeAndFree<ObjectSide>)->Arg(1)->Arg(1000);
BENCHMARK(BM_MakeAndFree<NewDeleteSide>)->Arg(1)->Arg(1000);
BENCHMARK(BM_MakeAndFree<FloorSide>)->Arg(1)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
