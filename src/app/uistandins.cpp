#include "app/uistandins.h"

#include <atomic>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"

namespace {

std::atomic<zov::app::StandInListener> g_listener{nullptr};

void heard(const char *name, t_symbol *argument = nullptr)
{
    if (zov::app::StandInListener listener = g_listener.load(std::memory_order_acquire))
        listener(name, argument);
}

} // namespace

namespace zov::app {

void setStandInListener(StandInListener listener) { g_listener.store(listener, std::memory_order_release); }

} // namespace zov::app

extern "C" {

void defaults_listskinfiles(t_object *, t_symbol *) {}

void zov_showtour(t_object *, t_symbol *tour)
{
    if (tour && tour->s_name[0])
        heard("zov_showtour", tour);
}


} // extern "C"
