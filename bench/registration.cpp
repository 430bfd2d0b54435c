/* Notification of 1 and of 100 attached clients, and finding a registered object by name:
   the costs every attribute change and every named lookup pay. */
#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
