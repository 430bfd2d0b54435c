/* Desktop UI windows: borderless, temporary, transparent windows an object puts on the screen by
   itself, outside any patcher window. */
#ifndef ZOV_JDESKTOPUI_H
#define ZOV_JDESKTOPUI_H

#include "zov/geometry.h"
#include "zov/graphics.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum _jdesktopui_flags { JDESKTOPUI_FLAGS_FIRSTFLAG = 1 } t_jdesktopui_flags;
/* The window; its record is the program's own. */
typedef struct DesktopUIComponent t_jdesktopui;

t_jdesktopui *jdesktopui_new(t_object *owner, t_jdesktopui_flags flags, t_rect rect);
void jdesktopui_destroy(t_jdesktopui *x);
void jdesktopui_setvisible(t_jdesktopui *x, long way);
void jdesktopui_setalwaysontop(t_jdesktopui *x, long way);
void jdesktopui_setrect(t_jdesktopui *x, t_rect rect);
void jdesktopui_getrect(t_jdesktopui *x, t_rect *rect);
void jdesktopui_setposition(t_jdesktopui *x, double left, double top);
void jdesktopui_setfadetimes(t_jdesktopui *x, int fade_in_ms, int fade_out_ms);
t_jgraphics *jdesktopui_get_jgraphics(t_jdesktopui *x);
void jdesktopui_redraw(t_jdesktopui *x);
void jdesktopui_redrawrect(t_jdesktopui *x, t_rect rect);

#ifdef __cplusplus
}
#endif

#endif
