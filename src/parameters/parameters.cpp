/* The parameter layer's start and shut-down, installed into the object system's neighbour
   services and the patcher's hub seam. */
#include "parameters/parameters.h"

#include "editing/editingseams.h"
#include "object/neighbourservices.h"
#include "parameters/paramhub.h"
#include "parameters/paramcolours.h"
#include "parameters/paraminternal.h"

namespace {

bool g_started = false;

void parameterInit()
{
    if (g_started)
        return;
    // Set before the work begins, so a call that comes back in during start-up returns at once.
    g_started = true;
    // The names come first because the registrations use them, as registerParamGlobal does with
    // names().nobox. The palette instance must likewise exist before its colours are sent.
    zov::parameters::internSharedNames();
    zov::parameters::registerParamObjectClass();
    param_global_init();
    param_global_initializecolors();
    zov::parameters::registerHubClass();
    zov::parameters::registerUnitFormatter();
    zov::parameters::registerParamTester();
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
    // Takes a copy of the current services, replaces four entries and stores the whole, so
    // services set by others survive. The editing seams below are handled the same way.
    zov::NeighbourServices services = zov::neighbourServices();
    services.parameterInit = &parameterInit;
    services.parameterFree = &parameterFree;
    services.classParameterInit = &classParameterInit;
    services.objectParameterAlloc = &objectParameterAlloc;
    zov::setNeighbourServices(services);
    installHub();
    zov::editing::EditingSeams editing = zov::editing::editingSeams();
    // Captures nothing, so it can serve as a plain function pointer.
    editing.parameterObject = [](t_jpatcher *patcher, t_symbol *name) -> t_object * {
        return reinterpret_cast<t_object *>(object_parameter_get_param_object(reinterpret_cast<t_object *>(patcher), name));
    };
    zov::editing::setEditingSeams(editing);
}

} // namespace zov::parameters
