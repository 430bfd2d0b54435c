/* Windows of layers not in the program yet that the application's commands open. Each keeps
   the exact name its layer will export and does nothing until then; when a layer lands, its
   function here is deleted and its own header included instead. */
#ifndef ZOV_APP_UISTANDINS_H
#define ZOV_APP_UISTANDINS_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The About window (the panels' layer). */
void sysabout_show(long show);

/* The preference editors' menu and the editor of one of its items (this layer's simple
   preferences, once they list the "preference-editors" folder). */
void prefeditors_enumerate(t_object *menu, t_symbol *command);
void prefeditors_fromcmd(long id);

#ifdef __cplusplus
}
#endif

#endif
