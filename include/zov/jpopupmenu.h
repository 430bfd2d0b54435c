/* Popup menus of the exported interface: a toolkit PopupMenu with a look and feel of its own for
   colours and font, the dark standard style, headers, submenus, icons and coloured items, shown
   modally below a rectangle, at a point, at a box, above a box or rectangle or to the left of a
   point, each answering the chosen item id (0 for none). */
#ifndef ZOV_JPOPUPMENU_H
#define ZOV_JPOPUPMENU_H

#include "zov/geometry.h"
#include "zov/jgraphics.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _jpopupmenu;
typedef struct _jpopupmenu t_jpopupmenu;

t_jpopupmenu *jpopupmenu_create(void);
void jpopupmenu_destroy(t_jpopupmenu *menu);
void jpopupmenu_clear(t_jpopupmenu *menu);
void jpopupmenu_additem(t_jpopupmenu *menu, int itemid, const char *utf8Text, t_jrgba *textColor, int checked,
                        int disabled, t_jsurface *icon);
void jpopupmenu_addsubmenu(t_jpopupmenu *menu, const char *utf8Name, t_jpopupmenu *submenu, int disabled);
void jpopupmenu_addseperator(t_jpopupmenu *menu);
void jpopupmenu_addownerdrawitem(t_jpopupmenu *menu, int itemid, t_object *owner);
void jpopupmenu_setcolors(t_jpopupmenu *menu, t_jrgba text, t_jrgba bg, t_jrgba highlightedtext,
                          t_jrgba highlightedbg);
void jpopupmenu_setfont(t_jpopupmenu *menu, t_jfont *font);
void jpopupmenu_setstandardstyle(t_jpopupmenu *menu, long style, long margin, double fontsize);
int jpopupmenu_popup(t_jpopupmenu *menu, t_pt screen, int defitemid);
int jpopupmenu_popup_belowrect(t_jpopupmenu *menu, t_rect rect, int defitemid);
int jpopupmenu_popup_nearbox(t_jpopupmenu *menu, t_object *box, t_object *view, int defitemid);
int jpopupmenu_popup_abovebox(t_jpopupmenu *menu, t_object *box, t_object *view, int offset, int defitemid);
int jpopupmenu_popup_leftofpt(t_jpopupmenu *menu, t_pt pt, int defitemid, int wide);
void jpopupmenu_closeall(void);

#ifdef __cplusplus
}
#endif

#endif
