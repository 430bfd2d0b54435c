/* "param_tester": a box whose value is a copy of any atoms, with only the parameter layer's
   own processing on its value messages. Patchers exercise registration, saving and the hub
   through it, and it reaches the hub of its hub holder for listing and gathering. */
#include <cstring>

#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "parameters/objectparameter.h"
#include "parameters/paramhub.h"
#include "parameters/paraminternal.h"
#include "patcher/patcher.h"

using zov::asMethod;
using namespace zov::parameters;

namespace {

struct ParamTester {
    t_object ob;
    long count;
    t_atom *atoms; /* owned */
};

t_class *g_testerClass = nullptr;

void *testerNew(t_symbol *, long, t_atom *)
{
    auto *x = static_cast<ParamTester *>(object_alloc(g_testerClass));
    if (!x)
        return nullptr;
    x->count = 0;
    x->atoms = nullptr;
    object_parameter_init(&x->ob, PARAM_TYPE_BLOB);
    return x;
}

void testerFree(ParamTester *x)
{
    object_parameter_free(&x->ob);
    // A parameter entered in its hub's tables stays there as a bogus one, so that undoing the
    // deletion finds its name, settings and value; the hub frees it. Any other has no keeper.
    t_object *found = nullptr;
    if (object_obex_lookup(x, gensym("_parameter"), &found) == ZOV_ERR_NONE && found) {
        auto *p = reinterpret_cast<t_param_object *>(found);
        if (!p->hashtab_name || !*p->hashtab_name->s_name)
            object_free(found);
    }
    sysmem_freeptr(x->atoms);
    x->atoms = nullptr;
}

void nothingLong(ParamTester *, t_atom_long) {}
void nothingFloat(ParamTester *, double) {}
void nothingAnything(ParamTester *, t_symbol *, long, t_atom *) {}

t_zov_err testerGetvalueof(ParamTester *x, long *ac, t_atom **av)
{
    if (!ac || !av || x->count <= 0)
        return ZOV_ERR_NONE;
    auto *copy = reinterpret_cast<t_atom *>(sysmem_newptr(x->count * static_cast<long>(sizeof(t_atom))));
    if (!copy)
        return ZOV_ERR_GENERIC;
    std::memcpy(copy, x->atoms, static_cast<size_t>(x->count) * sizeof(t_atom));
    *ac = x->count;
    *av = copy;
    return ZOV_ERR_NONE;
}

t_zov_err testerSetvalueof(ParamTester *x, long ac, t_atom *av)
{
    if (ac <= 0 || !av)
        return ZOV_ERR_NONE;
    auto *copy = reinterpret_cast<t_atom *>(sysmem_newptr(ac * static_cast<long>(sizeof(t_atom))));
    if (!copy)
        return ZOV_ERR_GENERIC;
    std::memcpy(copy, av, static_cast<size_t>(ac) * sizeof(t_atom));
    sysmem_freeptr(x->atoms);
    x->atoms = copy;
    x->count = ac;
    return ZOV_ERR_NONE;
}

/* The hub of the tester's hub holder; the console error when there is none. */
t_object *hubOf(ParamTester *x)
{
    t_object *patcher = nullptr;
    object_obex_lookup(x, gensym("#P"), &patcher);
    if (!patcher)
        return nullptr;
    t_object *holder = jpatcher_get_hubholder(patcher);
    t_object *hub = nullptr;
    if (holder)
        object_obex_lookup(holder, gensym("_parameter_hub"), &hub);
    if (!hub)
        object_error_obtrusive(nullptr, "parameter: missing parameter hub.");
    return hub;
}

void testerBlobtest(ParamTester *x)
{
    if (t_object *hub = hubOf(x))
        object_method(hub, gensym("blobtest"));
}

void testerGather(ParamTester *x)
{
    if (t_object *hub = hubOf(x)) {
        object_method(hub, gensym("gather"), reinterpret_cast<void *>(0));
        object_method(hub, gensym("swap"));
    }
}

void testerPrint(ParamTester *x) { object_parameter_print_hub(&x->ob); }

void testerDblclick(ParamTester *x) { param_hub_summon(&x->ob); }

} // namespace

namespace zov::parameters {

void registerParamTester()
{
    if (g_testerClass)
        return;
    t_class *c = class_new("param_tester", asMethod(&testerNew), asMethod(&testerFree), sizeof(ParamTester), nullptr,
                           ATOM_VARLIST, 0);
    classParameterInit(c);
    class_parameter_addmethod(c, asMethod(&nothingLong), "int", 0, ATOM_LONG, 0);
    class_parameter_addmethod(c, asMethod(&nothingFloat), "float", 0, ATOM_FLOAT, 0);
    class_parameter_addmethod(c, asMethod(&nothingAnything), "list", 0, ATOM_VARLIST, 0);
    class_parameter_addmethod(c, asMethod(&nothingAnything), "anything", 0, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&testerGetvalueof), "getvalueof", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&testerSetvalueof), "setvalueof", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&testerBlobtest), "blobtest", 0);
    class_addmethod(c, asMethod(&testerDblclick), "dblclick", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&testerPrint), "print", 0);
    class_addmethod(c, asMethod(&testerGather), "gather", 0);
    class_register(gensym("box"), c);
    g_testerClass = c;
}

} // namespace zov::parameters
