/* The rows of an inspector: one "attreditor" (in "nobox") per attribute of the inspected
   objects, the data view's row reference for it. A row reads everything from the first object
   of its list and keeps the value the inspection started with, so that the user can revert. */
#ifndef ZOV_PANELS_INSPECTOR_ATTREDITOR_H
#define ZOV_PANELS_INSPECTOR_ATTREDITOR_H

#include "kernel/types.h"
#include "panels/inspector/objectlist.h"

extern "C" {

struct _jinspector;

typedef struct _attreditor {
    t_object ob;
    t_object *attribute; /* of the list's first object */
    struct _jinspector *inspector;
    t_objectlist *list; /* the inspected list or the inner-object list, the inspector's */
    t_symbol *name;
    t_symbol *dragrole;
    t_atom *revert;
    t_symbol *fileeditortype;
    t_atom_long revertcount; /* 0: no revert value */
    char hasclassdefault;
    char visible;
    char frominner;
    char boxattr;
    char basic;
} t_attreditor;

void attreditor_initclass(void);
t_attreditor *attreditor_new(struct _jinspector *inspector, t_objectlist *list, t_symbol *name, long visible,
                             long frominner);
void attreditor_free(t_attreditor *x);
t_symbol *attreditor_category(t_attreditor *x);
long attreditor_changed(t_attreditor *x);
/* Non-zero when a comes before b in the sort the data view asked for last ("sortdata"). */
long attreditor_sort(t_attreditor *a, t_attreditor *b);
long attreditor_cluefromobjref(t_attreditor *x, t_symbol **title, char **text, char **digest);
void attreditor_makeobject(t_attreditor *x, t_object *patcher, t_object *box);
/* Keeps the sort record the data view passes before it sorts. */
void attreditor_sortdata(void *record);

} // extern "C"

#endif
