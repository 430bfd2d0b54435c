/* The patcher's style attributes, its own style colours and its local styles in the patcher
   dictionary. The patcher layer calls these: the class set-up when it registers "jpatcher",
   the start of each patcher's table, the writer and the reader of the patcher dictionary. */
#ifndef ZOV_BOX_STYLEPATCHER_H
#define ZOV_BOX_STYLEPATCHER_H

#include "data/dictionary.h"
#include "kernel/types.h"
#include "object/classes.h"

#ifdef __cplusplus
extern "C" {
#endif

void jpatcher_class_style_init(t_class *c);
void jpatcher_initstyle(t_object *p);
t_zov_err jpatcher_attr_setpatchlinecolor(t_object *p, t_object *attr, long argc, t_atom *argv);
void object_style_noniherited_jrgba_appendtodictionary(t_object *o, t_symbol *attr, t_symbol *key, t_dictionary *d);
void jpatcher_stylecolors_appendtodictionary(t_object *p, t_dictionary *d);
void jpatcher_stylecolors_fromdictionary(t_object *p, t_dictionary *d);

/* The patcher's local styles in its dictionary: "styles" (written only when the patcher has
   local styles, in sorted name order) and one entry of it, "name" first; the entry is null
   when no style of that name is found. */
void jpatcher_boxstyles_appendtodictionary(t_object *p, t_dictionary *d);
t_dictionary *jpatcher_appendboxstyletodictionary(t_object *p, t_symbol *name, t_atom *out);
/* After a paste in which a style took another name: a pasted box naming the old name names
   the new one. */
void jpatcher_checkstylename(t_object *p, t_object *box);

#ifdef __cplusplus
}
#endif

#endif
