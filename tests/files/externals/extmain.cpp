/* A test external with the entry point "ext_main": registers a "box" class under the name
   being loaded ("#I") and tells the console what the install record holds. */
#include <zov/zov.h>

#include "kernel/classicclass.h" /* install_loadingpath: the loader's record, not public */

namespace {

struct Probe {
    t_object ob;
};

t_class *g_class = nullptr;

void *probeNew(t_symbol *, long, t_atom *)
{
    return object_alloc(g_class);
}

} // namespace

extern "C" void ext_main(void *bundle)
{
    auto *name = static_cast<t_symbol *>(gensym("#I")->s_thing);
    g_class = class_new(name->s_name, zov::asMethod(&probeNew), nullptr, sizeof(Probe), nullptr,
                        ATOM_VARLIST, 0);
    class_register(gensym("box"), g_class);
    post("ext_main: %s, bundle %s, path %d", name->s_name, bundle ? "given" : "missing", install_loadingpath());
}
