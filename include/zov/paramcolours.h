/* The palette of parameter colours: "param_global", one instance for the whole run. */
#ifndef ZOV_PARAMCOLOURS_H
#define ZOV_PARAMCOLOURS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void param_global_initializecolors(void);

#ifdef __cplusplus
}
#endif

#endif
