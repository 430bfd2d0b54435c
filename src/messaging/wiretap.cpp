/* Watchpoint services, stand-ins until the patcher view exists. */
#include "messaging/wiretap.h"

#include <atomic>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace {

std::atomic<zov::WiretapRedraw> g_redraw{nullptr};
std::atomic<long> g_redrawRequests{0};
std::atomic<long> g_watchpoints{0};

} // namespace

// A result of 0 can mean a null watchpoint, a failed lookup, no atoms or an atom of another type,
// as well as an id of 0; a float 3.7 gives 3.
t_atom_long wiretap_get_id(t_object *watchpoint)
{
    if (!watchpoint)
        return 0;
    long argc = 0;
    t_atom *argv = nullptr;
    if (object_attr_getvalueof(watchpoint, gensym("id"), &argc, &argv) != ZOV_ERR_NONE)
        return 0;
    t_atom_long id = 0;
    if (argc > 0 && argv[0].a_type == ATOM_LONG)
        id = argv[0].a_w.w_long;
    else if (argc > 0 && argv[0].a_type == ATOM_FLOAT)
        id = static_cast<t_atom_long>(argv[0].a_w.w_float);
    sysmem_freeptr(argv);
    return id;
}

void wiretap_redraw(void)
{
    // Counted before the callback is looked at, so requests made with none installed count too.
    g_redrawRequests.fetch_add(1);
    // Loaded once, so a concurrent change to null cannot fall between test and call.
    if (zov::WiretapRedraw redraw = g_redraw.load())
        redraw();
}

t_atom_long wiretap_count(void) { return g_watchpoints.load(); }

// A negative change lowers the count.
void zov::watchpointCountChanged(long by) { g_watchpoints.fetch_add(by); }

void zov::setWiretapRedraw(WiretapRedraw redraw)
{
    g_redraw.store(redraw);
}

long zov::wiretapRedrawRequests()
{
    return g_redrawRequests.load();
}
