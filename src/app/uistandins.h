/* Windows of layers not in the program yet that the application's commands open. Each keeps
   the exact name its layer will export and does nothing until then; when a layer lands, its
   function here is deleted and its own header included instead. */
#ifndef ZOV_APP_UISTANDINS_H
#define ZOV_APP_UISTANDINS_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The skins' list of the boxes' defaults (the defaults layer): nothing to list. */
void defaults_listskinfiles(t_object *menu, t_symbol *command);

#ifdef __cplusplus
}
#endif

#endif
