/* Start-up, shut-down and quit steps whose layers are not in the program yet. Each keeps the
   exact name its layer will export and does nothing until then; when a layer lands, its
   function here is deleted and its own header included instead. */
#ifndef ZOV_APP_PENDINGSTEPS_H
#define ZOV_APP_PENDINGSTEPS_H

#include "object/classes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* start-up */
void snippet_init(void);

/* shut-down */
void swatches_shutdown(void);

#ifdef __cplusplus
}
#endif

#endif
