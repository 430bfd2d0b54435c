/* The box "inspector": the attributes of a list of objects as rows of a data view whose client
   it is. It stays attached to every inspected object, so that a change made anywhere redraws
   exactly that row, and turns the edits of its cells into attribute changes of every object,
   one undoable transaction of the patcher's editing controller when they are boxes. Main thread
   only; notifications from other threads are moved to it. */
#ifndef ZOV_PANELS_INSPECTOR_INSPECTORBOX_H
#define ZOV_PANELS_INSPECTOR_INSPECTORBOX_H

#include <stdint.h>

#include "box/jbox.h"
#include "panels/inspector/attreditor.h"
#include "panels/inspector/objectlist.h"

extern "C" {

typedef struct _jinspector {
    t_jbox box;
    t_jrgba brgba;
    t_jrgba frgba;
    t_jrgba selectedrow;
    t_object *dv;
    t_objectlist *inspectees;
    t_objectlist *inner; /* null unless the boxes hold other objects */
    void *rows;          /* the row table (inspectorinternal.h) */
    double name_width, name_minwidth, name_maxwidth;
    double attrname_width, attrname_minwidth, attrname_maxwidth;
    double value_width, value_minwidth, value_maxwidth;
    double rowheight;
    char autosize, boxtarget, attrvisible, cluelookupattr, showsaveable;
    t_atom_long untitled;
    t_symbol *clueclass;
    char objtype;
    char modal;
    int32_t top_inset, bottom_inset;
    char savelasttab;
    char changing;
    t_object *controller;
    t_object *singleowner;
    t_symbol *category;
    void *categories; /* the category table (inspectorinternal.h) */
    t_symbol *filtertext;
    int64_t lastpopup;
    t_object *transaction; /* the editing controller a value edit opened a transaction on */
    long view;             /* the view shown, -1 before the first */
} t_jinspector;

/* What both owners (the inspector controller and the single-object inspector) begin with: the
   box compares itself with the inspector field when a transaction ends. */
typedef struct _inspectorowner {
    t_object ob;
    void *subject; /* the controller's inspected list, the single inspector's inspectee */
    t_object *patcher;
    t_object *view;
    t_jinspector *inspector;
} t_inspectorowner;

void jinspector_boxclass(void);
/* The box from a box dictionary; null without "inspectees". */
t_jinspector *jinspector_new(t_symbol *s, long argc, t_atom *argv);
void jinspector_initialize(t_jinspector *x);

void jinspector_tool_addinstance(t_jinspector *x, void *unused, t_attreditor *row);
void jinspector_tool_removeinstance(t_jinspector *x, void *unused, t_attreditor *row);
void jinspector_tool_revert(t_jinspector *x, void *unused, t_attreditor *row);
void jinspector_tool_default(t_jinspector *x, void *unused, t_attreditor *row);
void jinspector_tool_settonamedvalue(t_jinspector *x, void *unused, t_attreditor *row);
void jinspector_tool_settofrozenvalue(t_jinspector *x, void *unused, t_attreditor *row);
void jinspector_copy(t_jinspector *x);
void jinspector_value_beginchange(t_jinspector *x, t_symbol *column, t_attreditor *row);
void jinspector_value_setvalue(t_jinspector *x, t_symbol *column, t_attreditor *row, long argc, t_atom *argv);
void jinspector_value_endchange(t_jinspector *x, t_symbol *column, t_attreditor *row);
void jinspector_redrawattribute(t_jinspector *x, t_symbol *attrname, t_object *sender, long listflag);
long jinspector_isclient(t_jinspector *x, t_object *o, long *listflag);
void jinspector_getfonttarget(t_jinspector *x, long *argc, t_atom **argv, t_object **view);
void jinspector_updatefonttarget(t_jinspector *x);

void jinspector_selectview(t_jinspector *x, long index);
void jinspector_selectcategory(t_jinspector *x, t_symbol *name);
t_symbol *jinspector_viewname(t_jinspector *x, long index);
void jinspector_collectcategories(t_jinspector *x);
void jinspector_analyzeattributes(t_jinspector *x);
long jinspector_textfilter(t_attreditor *row);
long jinspector_basic_filter(t_attreditor *row);
long jinspector_common_filter(t_attreditor *row);
long jinspector_color_filter(t_attreditor *row);
long jinspector_recent_filter(t_attreditor *row);
long jinspector_all_filter(t_attreditor *row);
long jinspector_category_filter(t_attreditor *row);
/* The tab bar's drag callback: the All tab's category popup, at most once a second; a null
   tab name resets the pause. */
void jinspector_tabdrag(t_jinspector *x, t_object *tab, t_symbol *tabname, long offset);
void jinspector_scrolltocategory(t_jinspector *x, void *section);

} // extern "C"

namespace zov::inspector {

/* The row of an attribute; null when there is none. */
t_attreditor *findRow(t_jinspector *x, t_symbol *name);
/* The symbol of the All view ("All" and a downward triangle, translated). */
t_symbol *allViewName();

} // namespace zov::inspector

#endif
