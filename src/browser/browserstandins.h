/* What the program's examples browser will export, used by the application's menus before it
   exists. Each keeps its exact name and does nothing until then; when it lands, its function
   here is deleted and its own header included instead. */
#ifndef ZOV_BROWSER_BROWSERSTANDINS_H
#define ZOV_BROWSER_BROWSERSTANDINS_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The examples menu, and the example of one of its items, by item id or by name. */
void examples_enumerate(t_object *menu, t_symbol *command);
void examples_fromcmd(long id);
void examples_fromname(const char *name);

#ifdef __cplusplus
}
#endif

#endif
