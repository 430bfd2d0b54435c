/* pcontrol: controls the subpatchers its outlet is connected to. Every message waits for the
   main thread's low-priority queue (the queue element belongs to the pcontrol, so freeing it
   drops what waits), then goes straight to each connected object of the class of the patcher
   the pcontrol was made in, not through their inlets. */
#include <algorithm>
#include <string_view>

#include "files/patcherload.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "objects/objectkit.h"
#include "objects/objectsseams.h"
#include "objects/patcherobjects.h"
#include "time/deferred.h"

namespace {

using namespace zov::objects;

struct t_pcontrol {
    t_object ob;
    t_outlet *out;
    t_object *patcher;    /* "#P" at creation */
    t_symbol *classname;  /* its class name, taken while it was surely alive */
};

t_class *g_pcontrolClass = nullptr;

t_atom_long longArgument(long argc, const t_atom *argv, long i)
{
    return i < argc ? atom_getlong(&argv[i]) : 0;
}

void load(t_pcontrol *, long argc, t_atom *argv, long show, long unique)
{
    if (argc < 1 || atom_gettype(argv) != ATOM_SYMBOL)
        return;
    nameload_unique(atom_getsym(argv)->s_name, static_cast<short>(argc - 1), argv + 1, show, unique);
}

void send(t_pcontrol *x, const char *msg, void *a1 = nullptr, void *a2 = nullptr)
{
    outlet_msg(x->out, x->classname, gensym(msg), a1, a2);
}

void run(t_pcontrol *x, t_symbol *s, short argc, t_atom *argv)
{
    const std::string_view m = s->s_name;
    if (argc < 0 || !argv)
        argc = 0;
    if (m == "enable")
        send(x, "setrock", reinterpret_cast<void *>(static_cast<t_ptr_int>(longArgument(argc, argv, 0))),
             reinterpret_cast<void *>(static_cast<t_ptr_int>(longArgument(argc, argv, 1))));
    else if (m == "open")
        send(x, "dblclick");
    else if (m == "close")
        send(x, "wclose");
    else if (m == "load")
        load(x, argc, argv, 1, 0);
    else if (m == "shroud")
        load(x, argc, argv, 0, 0);
    else if (m == "loadunique")
        load(x, argc, argv, 1, 1);
    else if (m == "help" && argc > 0 && atom_gettype(argv) == ATOM_SYMBOL)
        objectsSeams().openHelp(atom_getsym(argv)->s_name);
}

void later(t_pcontrol *x, t_symbol *s, long argc, t_atom *argv)
{
    defer_low(x, zov::asMethod(&run), s, static_cast<short>(std::clamp<long>(argv ? argc : 0, 0, 32767)), argv);
}

void pcontrolAssist(t_pcontrol *, void *, long m, long, char *s)
{
    assistText(s, "%s", m == ASSIST_INLET ? " Control Message to Send to Patcher Window"
                                          : " Connect to Inlet of Patcher to be Controlled");
}

} // namespace

extern "C" {

void *pcontrol_new(void)
{
    if (!g_pcontrolClass)
        return nullptr;
    auto *x = static_cast<t_pcontrol *>(object_alloc(g_pcontrolClass));
    if (!x)
        return nullptr;
    x->out = outlet_new(x, nullptr);
    x->patcher = zov::symbol_bound_object(gensym("#P"));
    x->classname = x->patcher ? object_classname(x->patcher) : gensym("jpatcher");
    return x;
}

void pcontrol_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("pcontrol", asMethod(&pcontrol_new), nullptr, sizeof(t_pcontrol), nullptr, 0);
    for (const char *m : {"enable", "open", "close", "load", "shroud", "loadunique", "help"})
        class_addmethod(c, asMethod(&later), m, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&pcontrolAssist), "assist", ATOM_NOTCALLABLE, 0);
    g_pcontrolClass = registerBoxClass(c);
}

} // extern "C"
