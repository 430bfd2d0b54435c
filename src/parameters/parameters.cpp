/* The parameter layer's start and shut-down, installed into the object system's neighbour
   services and the patcher's hub seam. */
#include "parameters/parameters.h"

#include "object/neighbourservices.h"
#include "parameters/paramcolours.h"
#include "parameters/paraminternal.h"

namespace {

bool g_started = false;

void parameterInit()
{
    if (g_started)
        return;
    g_started = true;
    zov::parameters::internSharedNames();
    zov::parameters::registerParamObjectClass();
    param_global_init();
    param_global_initializecolors();
    zov::parameters::registerHubClass();
    zov::parameters::registerUnitFormatter();
}

void parameterFree()
{
    param_global_release();
    zov::parameters::freeUnitPatterns();
}

} // namespace

namespace zov::parameters {

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    zov::NeighbourServices services = zov::defaultNeighbourServices();
    services.parameterInit = &parameterInit;
    services.parameterFree = &parameterFree;
    zov::setNeighbourServices(services);
    installHub();
}

} // namespace zov::parameters
