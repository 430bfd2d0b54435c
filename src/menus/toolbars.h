/* The records behind a window's toolbars: toolbars ("toolbar", named lists of items), their
   items ("toolbaritem", each bound to a command, a menu or a control), controls ("jcontrol",
   widgets described by class name and range) and toolbar groups ("toolbargroup", which toolbar
   goes on which side). All are made while the interface file is read and live for the process.
   Main thread only. */
#ifndef ZOV_MENUS_TOOLBARS_H
#define ZOV_MENUS_TOOLBARS_H

#include "app/interface.h"
#include "data/dictionary.h"
#include "kernel/linklist.h"
#include "menus/jmenu.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _jcontrol {
    t_object c_ob;
    t_symbol *c_id;
    t_symbol *c_label;
    t_symbol *c_classname;
    t_symbol *c_updatemessage;
    t_symbol *c_target;
    t_atom_long c_length;
    t_atom_long c_minlength;
    double c_initial;
    double c_min;
    double c_max;
    t_symbol *c_enabler;
    t_jcommand *c_enablercommand; /* found and kept on first use */
    t_symbol *c_color;
    t_atom_long c_flags;
} t_jcontrol;

typedef struct _jtoolbaritem {
    t_object t_ob;
    t_symbol *t_name;
    t_jcommand *t_command;
    t_jmenu *t_menu;
    t_symbol *t_dragrole;
    t_jcontrol *t_control;
} t_jtoolbaritem;

typedef struct _jtoolbar {
    t_object t_ob;
    t_symbol *t_name;
    t_linklist *t_items; /* of t_jtoolbaritem, owned */
    t_atom_long t_flags;
} t_jtoolbar;

typedef struct _jtoolbargroup {
    t_object g_ob;
    t_symbol *g_id;
    t_symbol *g_toolbar;
    t_symbol *g_toptoolbar;
    t_symbol *g_lefttoolbar;
    t_symbol *g_righttoolbar;
} t_jtoolbargroup;

t_jtoolbar *jtoolbar_fromdictionary(t_dictionary *d);
t_jtoolbar *jtoolbar_new(t_symbol *name, long count, t_atom *atoms);
long jtoolbar_appendcommand(t_jtoolbar *x, t_symbol *name);
void jtoolbar_free(t_jtoolbar *x);
t_jtoolbar *jtoolbar_lookup(t_symbol *name);
void jtoolbar_funall(t_jtoolbar *x, void (*function)(t_jtoolbaritem *item, void *argument), void *argument);

t_jtoolbargroup *jtoolbargroup_fromdictionary(t_dictionary *d);
t_jtoolbargroup *jtoolbargroup_new(t_symbol *id, t_symbol *toolbar, t_symbol *top, t_symbol *left, t_symbol *right);
t_jtoolbargroup *jtoolbargroup_lookup(t_symbol *id);

t_jcontrol *jcontrol_fromdictionary(t_dictionary *d);
t_jcontrol *jcontrol_new(t_symbol *id, t_symbol *label, t_symbol *classname, t_symbol *updatemessage,
                         t_symbol *target, t_atom_long length, t_atom_long minlength, double initial, double min,
                         double max, t_symbol *enabler, t_symbol *color, t_atom_long flags);
t_jcontrol *jcontrol_lookup(t_symbol *id);

t_jtoolbaritem *jtoolbaritem_new(t_symbol *name);
t_zov_err jtoolbaritem_getname(t_jtoolbaritem *x, t_symbol **name);
t_zov_err jtoolbaritem_getlabel(t_jtoolbaritem *x, t_symbol **label);
t_zov_err jtoolbaritem_getstatus(t_jtoolbaritem *x, t_object *target, long *checked, long *enabled);
void jtoolbaritem_processclick(t_jtoolbaritem *x, t_object *window, t_object *target, long menuclick, long x_,
                               long y);

#ifdef __cplusplus
}

namespace zov::menus {

/* The interface loader's controls, toolbars and toolbar groups (the rest goes on). */
bool buildToolbarEntry(zov::app::InterfaceEntry kind, t_dictionary *entry);
/* Fills the patcher's toolbar-flags question and the window layer's toolbar calls. */
void installToolbarCalls();

} // namespace zov::menus
#endif

#endif
