/* The inspector controller ("inspectorcontroller" in "nobox"): it follows a patcher view (its
   target) and shows the view's selected boxes, or with nothing selected the patcher itself, in
   an inspector box that sits in a small patcher of its own under a tab bar. One shared
   controller serves the floating inspector window; the window sidebars have one each, by the
   view's holder. It re-reads the selection when it changes, except during a drag (once at its
   end), follows the application's active window, and answers the inspector's commands. Main
   thread only. */
#ifndef ZOV_PANELS_INSPECTOR_INSPECTORCONTROLLER_H
#define ZOV_PANELS_INSPECTOR_INSPECTORCONTROLLER_H

#include "data/dictionary.h"
#include "kernel/types.h"
#include "panels/inspector/inspectorbox.h"

extern "C" {

typedef struct _inspectorcontroller {
    t_object ob;
    t_objectlist *list;
    t_object *patcher;
    t_object *view;
    t_jinspector *inspector; /* where t_inspectorowner has it */
    t_object *app;
    t_object *target;
    t_object *holder;
    t_object *tabbar;
    char dragging;
    char intransaction;
    char pending;
    char details;
    char showpatcher;
    t_object *inspectedpatcher;
    t_atom_long viewindex;
    double tabheight;
    t_dictionary *columnwidths;
    t_atom_long sidebar;
    t_object *separator;
} t_inspectorcontroller;

void inspectorcontroller_initclass(void);
/* The shared controller, made on first use. */
t_inspectorcontroller *inspectorcontroller_shared(void);
t_inspectorcontroller *inspectorcontroller_setup(t_object *target, long argc, t_atom *argv, long sidebar);
t_object *inspectorcontroller_vis(t_inspectorcontroller *x, long editname);
void inspectorcontroller_checkselection(t_inspectorcontroller *x, long force);
void inspectorcontroller_forcecheckselection(t_inspectorcontroller *x);
void inspectorcontroller_activewindow(t_inspectorcontroller *x, t_object *window);
void inspectorcontroller_setactiveview(t_inspectorcontroller *x, void *unused, long argc, t_atom *argv);
void inspectorcontroller_change_view(t_inspectorcontroller *x, t_atom_long index);
void inspectorcontroller_settitle(t_inspectorcontroller *x);
void inspectorcontroller_refreshtoolbars(t_inspectorcontroller *x);
void inspectorcontroller_assign(t_inspectorcontroller *x, long argc, t_atom *argv);

t_object *inspector_makepatcher(t_object *owner, const t_rect *rect, t_symbol *toolbarid);
t_jinspector *inspector_makeinspector(t_object *owner, t_object *patcher, long argc, t_atom *argv,
                                      const t_jrgba *background, const t_jrgba *stripe, double tabheight,
                                      long boxtarget, long attrnames, long bars);
t_object *inspector_maketab(t_object *owner, t_object *patcher, t_jinspector *inspector, void *unused,
                            t_object **separator, const char *extra, double tabheight);
void inspector_resized(t_object *patcher, t_jinspector *inspector, void *unused1, t_object *tabbar, void *unused2,
                       void *unused3, t_object *separator, double tabheight);

} // extern "C"

#endif
