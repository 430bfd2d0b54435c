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

/* Tours (the documentation layer): the method of "showtour". */
void zov_showtour(t_object *x, t_symbol *tour);

#ifdef __cplusplus
}

namespace zov::app {

/* Hears each call of the stand-ins above that shows or toggles a window: the function's name
   and its symbol argument (null when it has none). Tests install one; null hears nothing. */
using StandInListener = void (*)(const char *name, t_symbol *argument);
void setStandInListener(StandInListener listener);

} // namespace zov::app
#endif

#endif
