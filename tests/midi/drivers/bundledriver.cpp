/* A MIDI driver bundle for the driver-loading tests: registers a "box" class under the name
   being loaded. Its objects accept being loaded unless the name ends in "refused", note
   whether "#SM_DI" reached the registry while they were made, and make one input port at
   "setup" whose name says so. A name ending in "mute" registers no "mididriverinfo". */
#include <cstring>
#include <string>

#include "kernel/classicclass.h"
#include "kernel/symbols.h"
#include "midi/sysmidi.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

struct BundleDriver {
    t_mididriver d;
    char sawRegistry;
};

t_class *g_class = nullptr;
t_symbol *g_name = nullptr;

bool endsWith(const char *s, const char *tail)
{
    const size_t n = std::strlen(s), m = std::strlen(tail);
    return n >= m && std::strcmp(s + n - m, tail) == 0;
}

void *driverNew(t_symbol *, long, t_atom *)
{
    auto *x = static_cast<BundleDriver *>(object_alloc(g_class));
    if (x)
        x->sawRegistry = gensym("#SM_DI")->s_thing == sysmidi_getinstance() ? 1 : 0;
    return x;
}

void driverInfo(BundleDriver *x)
{
    x->d.d_name = g_name;
    x->d.d_accept = endsWith(g_name->s_name, "refused") ? 0 : 1;
}

void driverSetup(BundleDriver *x, t_sysmidi *)
{
    const std::string port = std::string(g_name->s_name) + (x->sawRegistry ? " saw the registry" : " saw nothing");
    sysmidi_createport(sysmidi_uniqueid(), 0, gensym(port.c_str()), &x->d.d_ob, 1, SYSMIDI_ENABLED | SYSMIDI_SAVED);
}

} // namespace

extern "C" void ext_main(void *)
{
    g_name = static_cast<t_symbol *>(gensym("#I")->s_thing);
    g_class = class_new(g_name->s_name, zov::asMethod(&driverNew), nullptr, sizeof(BundleDriver), nullptr, ATOM_VARLIST, 0);
    if (!endsWith(g_name->s_name, "mute"))
        class_addmethod(g_class, zov::asMethod(&driverInfo), "mididriverinfo", 0);
    class_addmethod(g_class, zov::asMethod(&driverSetup), "setup", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), g_class);
}
