/* The parameter layer's start and its seams to the layers that are not built yet. */
#ifndef ZOV_PARAMETERS_PARAMETERS_H
#define ZOV_PARAMETERS_PARAMETERS_H

#include "kernel/types.h"

/* The hub record (parameters/paramhub.h), declared here at global scope so that the seams below
   name the same type whichever header comes first. */
typedef struct _param_hub t_param_hub;

namespace zov::parameters {

/* Installs parameter_init and parameter_free in the object system's neighbour services and
   the real parameter hub in the patcher's seam. Call before the object system starts; again
   does nothing. */
void install();

struct ParameterSeams {
    /* event_getproject: the project of the current work, or null. No projects layer: null. */
    t_object *(*currentProject)() = nullptr;
    /* The hub's "show_window" and `param_hub_summon`: the Parameters window's layer
       (src/parameters/windows) shows the hub's window. Without it nothing opens. */
    void (*showWindow)(t_param_hub *hub) = nullptr;
};
void setParameterSeams(const ParameterSeams &seams);
const ParameterSeams &parameterSeams();

/* The hub's Parameters window object, or null. The window's layer stores it; the hub forgets
   it when the window is freed and frees it with itself. */
t_object *hubWindow(t_param_hub *hub);
void setHubWindow(t_param_hub *hub, t_object *window);

/* Registers "param_object" in "nobox"; parameter_init calls it. */
void registerParamObjectClass();

} // namespace zov::parameters

#endif
