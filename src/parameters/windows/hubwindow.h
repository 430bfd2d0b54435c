/* The Parameters window: the object "param_hub_window" that ties a window patcher holding the
   table box to one hub and to the hub's patcher. One window per hub; the hub keeps it and frees
   it with itself, and forgets it when the window's patcher is closed. The window's place is
   kept for the process: the next window opens where the last one closed. Main thread only. */
#ifndef ZOV_PARAMETERS_WINDOWS_HUBWINDOW_H
#define ZOV_PARAMETERS_WINDOWS_HUBWINDOW_H

#include "parameters/paramhub.h"
#include "parameters/windows/hubwindata.h"
#include "zov/geometry.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _param_hub_window {
    t_object ob;
    t_object *patcher;              /* the window's patcher; cleared when it is freed */
    t_object *patcherview;          /* its first view */
    t_param_hub_windata *viewer;    /* the table box inside it */
    t_param_hub *hub;
    t_object *owner;                /* the hub's patcher */
} t_param_hub_window;

void param_hub_window_initclass(void);
/* The hub's "show_window": brings the hub's window to the front, or builds it with the hub's
   current parameters as rows. */
void param_hub_show_window(t_param_hub *hub);
t_param_hub_window *param_hub_window_new(t_param_hub *hub);
void param_hub_window_free(t_param_hub_window *x);
void param_hub_window_makepatcher(t_param_hub_window *x, const char *title, const t_rect *rect, t_object **patcher,
                                  t_param_hub_windata **viewer, t_object **view);
/* The automapping column shows only for a hub inside a host-sequencer device. */
void param_hub_window_showhidecolumns(t_param_hub_window *x, t_param_hub *hub);

#ifdef __cplusplus
}

namespace zov::paramwindows {

/* The place the next window opens at (x, y, width, height). */
t_rect savedWindowRect();
void setSavedWindowRect(const t_rect &r);
/* The title for a patcher name: "Parameter Objects in <name>", at most 256 bytes. */
std::string windowTitle(t_symbol *patcherName);

} // namespace zov::paramwindows

#include <string>
#endif

#endif
