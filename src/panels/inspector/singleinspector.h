/* The single-object inspector ("singleinspector" in "nobox"): one object's attributes in a
   window of its own, whatever is selected anywhere; the preferences window is one, on the
   application object. One per object, reused and brought to the front when asked again; its
   edits go straight to the object (no box target), which hears "inspectorchange" with each
   attribute set. The object may shape the window through optional messages ("inspector_rect",
   "inspector_title", "inspector_getcommontabname", ...). Main thread only. */
#ifndef ZOV_PANELS_INSPECTOR_SINGLEINSPECTOR_H
#define ZOV_PANELS_INSPECTOR_SINGLEINSPECTOR_H

#include "kernel/types.h"
#include "panels/inspector/inspectorbox.h"

extern "C" {

typedef struct _singleinspector {
    t_object ob;
    t_object *inspectee;
    t_object *patcher;
    t_object *view;
    t_jinspector *inspector; /* where t_inspectorowner has it */
    t_object *tabbar;
    t_object *searchfield;
    t_object *separator;
    t_symbol *category;
    t_objectlist *list; /* the inspectee alone */
    double tabheight;
    char canshowattrs;
} t_singleinspector;

void singleinspector_initclass(void);
t_singleinspector *singleinspector_new(t_object *inspectee);
void singleinspector_change_category(t_singleinspector *x, t_symbol *name);
/* The window's font becomes the inspectee's (the attributes its "inspector_fontattr" names) and
   the font panel is told. With the name of a changed attribute of the inspectee: 1 when the
   inspector's rows show that attribute in their font ("fontname", "fontsize", "fontface" not
   among the three), so its row wants a redraw; 0 otherwise, and then for an attribute that is
   no font attribute nothing is copied. */
long singleinspector_fontupdate(t_singleinspector *x, t_symbol *changed);

} // extern "C"

#endif
