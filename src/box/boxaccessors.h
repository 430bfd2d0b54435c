/* The exported accessors of boxes and cords: one function per property, each a typed call of
   the attribute system on the named attribute (so that a change runs the attribute's setter and
   notifies "attr_modified"), a few reading or writing a box field directly; and the point,
   size and rectangle forms of attribute values. */
#ifndef ZOV_BOX_BOXACCESSORS_H
#define ZOV_BOX_BOXACCESSORS_H

#include "box/jbox.h"
#include "zov/boxaccessors.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Two- and four-number attribute values: 0, or -1 for a null argument, a failed read or a
   count other than expected (the output is then left as it was). */
t_zov_err object_attr_set_xywh(t_object *o, t_symbol *attr, double x, double y, double w, double h);

const char *jbox_get_hintstring(t_object *box);
const char *jbox_get_annotation(t_object *box);
void jbox_set_annotation(t_object *box, const char *text);
char jbox_get_presentation(t_object *box);
long jbox_get_understanding(t_object *box, t_symbol *msg);
t_object *jbox_get_autocompletion(t_object *box);
void jbox_set_prototypename(t_object *box, t_symbol *name);

t_object *jpatchline_get_wiretap(t_object *line);

#ifdef __cplusplus
}
#endif

#endif
