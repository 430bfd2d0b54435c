/* The menu layer: plain item lists ("_jm" records, one record a menu or an item) and the
   sysmenu_ operations over them, which external code may call too. Positions are 1-based; an
   operation on a position without an item does nothing (and reads as unchecked). */
#ifndef ZOV_MENUS_MENULAYER_H
#define ZOV_MENUS_MENULAYER_H

#include "kernel/types.h"
#include "zov/menulayer.h"

#ifdef __cplusplus
extern "C" {
#endif

t_jm *jm_new(t_object *owner, const char *text);
void jm_free(t_jm *x);
void jm_appenditem(t_jm *x, const char *text);
void jm_appendseparator(t_jm *x);
long jm_itemcount(t_jm *x);
void jm_deleteallitems(t_jm *x);
void jm_deleteitem(t_jm *x, long position);
void jm_setitem(t_jm *x, long position, long enabled);
void jm_checkitem(t_jm *x, long position, long checked);
void jm_getcheck(t_jm *x, long position, long *checked);
void jm_setheader(t_jm *x, long position, long header);
void jm_settext(t_jm *x, long position, const char *text);
void jm_gettext(t_jm *x, long position, char *buffer);
void jm_gettitle(t_jm *x, char *buffer);
void jm_assignsubmenu(t_jm *x, long position, t_jm *submenu);
void jm_setcmdid(t_jm *x, long position, t_atom_long id);
long jm_getid(t_jm *x);
void jm_setreference(t_jm *x, void *value);
void *jm_getreference(t_jm *x);
long jm_gethelp(t_jm *x);
void jm_copyitems(t_jm *from, t_jm *to);

void sysmenu_processitemtext(t_jm *menu, long position, const char *text);
void sysmenu_setheader(t_jm *menu, long position, long header);

/* Kept stubs of the exported interface. */
void sysmenu_init(void);
void sysmenu_setmark(t_jm *menu, long position, long mark);
void sysmenu_cmdid_seticonindex(t_atom_long id, long index);

#ifdef __cplusplus
}

#include <string>
#include <vector>

/* One record is a menu (its items) or an item (text, flags, id, submenu). */
struct _jm {
    t_object m_ob;
    std::vector<t_jm *> *items; /* owned */
    t_symbol *text;
    char separator;
    char enabled;
    char checked;
    char header;
    t_atom_long commandid;
    t_jm *submenu; /* not owned */
    void *reference;
};

namespace zov::menus {

/* The item at a 1-based position, or null. */
t_jm *itemAt(t_jm *menu, long position);
/* Texts are copied into callers' buffers of 256 bytes: at most 255 bytes, cut at a UTF-8
   boundary, and the terminator. */
void copyText(t_symbol *text, char *buffer);

} // namespace zov::menus
#endif

#endif
