/* The Window menu's list of windows: entries for the windows a user may pick (sorted by title,
   untitled ones as "<untitled>"), rebuilt at each enumeration, and choosing one. */
#ifndef ZOV_MENUS_WINDOWLIST_H
#define ZOV_MENUS_WINDOWLIST_H

#include "menus/jmenu.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _windowitem t_windowitem;

void windowlist_traverse(void (*function)(t_object *window, void *argument), void *argument);
void windowlist_hidesubwindows(void);
/* A new "windowitem" object (the class registered on first use); freed with object_free, or
   windowitem_free. */
t_windowitem *windowitem_new(t_object *window, long flags);
void windowitem_free(t_windowitem *x);
/* The window's title, or "<untitled>", into the caller's buffer (512 bytes); returns it. */
char *windowitem_makemenutitle(t_windowitem *x, char *text);
long windowitem_comparetitles(t_windowitem *a, t_windowitem *b);

void interface_listwindows(t_jmenu *menu, t_jcommand *command);
void interface_addwindow(t_object *window, void *list);
void interface_selectwindow_fromcmd(t_atom_long id);
void interface_menubar_process(t_atom_long id);

#ifdef __cplusplus
}

struct _windowitem {
    t_object ob;
    t_object *window;
    long flags;
};
#endif

#endif
