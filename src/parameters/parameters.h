/* The parameter layer's start and its seams to the layers that are not built yet. */
#ifndef ZOV_PARAMETERS_PARAMETERS_H
#define ZOV_PARAMETERS_PARAMETERS_H

#include "kernel/types.h"

namespace zov::parameters {

/* Installs parameter_init and parameter_free in the object system's neighbour services and
   the real parameter hub in the patcher's seam. Call before the object system starts; again
   does nothing. */
void install();

struct ParameterSeams {
    /* event_getproject: the project of the current work, or null. No projects layer: null. */
    t_object *(*currentProject)() = nullptr;
};
void setParameterSeams(const ParameterSeams &seams);
const ParameterSeams &parameterSeams();

/* Registers "param_object" in "nobox"; parameter_init calls it. */
void registerParamObjectClass();

} // namespace zov::parameters

#endif
