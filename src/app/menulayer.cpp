#include "app/menulayer.h"

namespace zov::app {

namespace {
MenuLayerSteps g_steps; /* set before start-up, read on the main thread */
} // namespace

void setMenuLayerSteps(const MenuLayerSteps &steps) { g_steps = steps; }

void menuLayerInit()
{
    if (g_steps.init)
        g_steps.init();
}

void menuLayerStartup()
{
    if (g_steps.startup)
        g_steps.startup();
}

void menuLayerShutdown()
{
    if (g_steps.shutdown)
        g_steps.shutdown();
}

} // namespace zov::app
