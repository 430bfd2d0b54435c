/* The menu layer: plain item lists ("_jm" records, one record a menu or an item) and the sysmenu_
   operations over them, which external code may call too. */
#ifndef ZOV_MENULAYER_H
#define ZOV_MENULAYER_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares operations on menus whose record layout is hidden, so every change goes through these
   calls. Items are reached in two ways: by menu and position, or by a command id alone. A menu
   itself can be found again from its numeric id. */
struct _jm;
typedef struct _jm t_jm;

t_jm *sysmenu_new(long id, const char *title);
void sysmenu_dispose(t_jm *menu);
void sysmenu_appenditem(t_jm *menu, const char *text);
void sysmenu_appendrawitem(t_jm *menu, const char *text);
void sysmenu_appendseparator(t_jm *menu);
long sysmenu_itemcount(t_jm *menu);
void sysmenu_settext(t_jm *menu, long position, const char *text);
/* No length is passed, so the buffer must already have room for the whole text and its terminator. */
void sysmenu_gettext(t_jm *menu, long position, char *buffer);
void sysmenu_gettitle(t_jm *menu, char *buffer);
void sysmenu_deleteitem(t_jm *menu, long position);
void sysmenu_deleteallitems(t_jm *menu);
void sysmenu_setitem(t_jm *menu, long position, long enabled);
void sysmenu_checkitem(t_jm *menu, long position, long checked);
long sysmenu_getid(t_jm *menu);
void sysmenu_delete(long id);
void sysmenu_deletemh(t_jm *menu);
t_jm *sysmenu_menufromid(long id);
void sysmenu_setfont(t_jm *menu, long font, long size);

/* The state comes back through checked, not as a return value. */
void sysmenu_getcheck(t_jm *menu, long position, long *checked);
void sysmenu_assignsubmenu(t_jm *menu, long position, t_jm *submenu);
void sysmenu_cmdid_set(t_jm *menu, long position, t_atom_long id);
void sysmenu_setreference(t_jm *menu, long tag, void *value);
void *sysmenu_getreference(t_jm *menu, long tag);
void sysmenu_setcmd(t_jm *menu, long position, long cmd);
/* Takes no menu: the id alone selects what changes, unlike sysmenu_settext, which needs a menu and
   a position. */
void sysmenu_cmdid_settext(t_atom_long id, const char *text);
void sysmenu_cmdid_check(t_atom_long id, long checked);
void sysmenu_cmdid_getcheck(t_atom_long id, long *checked);
void sysmenu_copyitems(t_jm *from, t_jm *to);
long sysmenu_gethelp(t_jm *menu);

#ifdef __cplusplus
}
#endif

#endif
