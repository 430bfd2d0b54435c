/* The box-view record "jboxview": for one box that shows a working view inside its rectangle
   (a subpatcher box showing its patcher), the contained view made for each outer view, the
   eight settings that govern them, the exchange between the box's plain size and its view
   size, the saved settings waiting for the box to be ready, and the contents drag.

   The record is made on the first "candisplayview" question answered with non-zero and kept in
   the box's store under "jboxview" (as a reference: the box's free routine frees it). Its eight
   settings are attributes of the box instance, held by the record. Main thread only. */
#ifndef ZOV_BOX_BOXVIEW_H
#define ZOV_BOX_BOXVIEW_H

#include "box/jbox.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _jboxview t_jboxview;

void jboxview_init(void);
void jbox_init_jboxview(t_jbox *b);
t_jboxview *jbox_get_jboxview(t_jbox *b);
long jboxview_can_display_containingview(t_jbox *b);
long jboxview_display_containingview(t_jbox *b);
void jboxview_enable_containedviewattrs(t_jbox *b, long on);
void jboxview_dictionary_appendattributes(t_jbox *b, t_dictionary *d);
void jboxview_cachejboxviewattributes(t_jbox *b, t_dictionary *d);
void jboxview_restorejboxviewattributes(t_jbox *b);
void jboxview_viewvisibilitychanged(t_jbox *b);
void jboxview_notifybgcolor(t_jbox *b);
void jboxview_clearsizecache(t_jbox *b);
void jboxview_internal_newpatcherview(t_jbox *b, t_object *outerview);
t_object *jboxview_find_containedview(t_jbox *b, t_object *outerview);
void jboxview_updatescrollbars(t_jbox *b);
void jboxview_freepatcherview(t_jbox *b, t_object *outerview);
void jboxview_mousedown(t_jbox *b, t_object *outerview, t_pt pt, long modifiers);
void jboxview_mousedrag(t_jbox *b, t_object *outerview, t_pt pt, long modifiers);
void jboxview_mouseup(t_jbox *b, t_object *outerview, t_pt pt, long modifiers);
t_zov_err jboxview_notify(t_jboxview *x, t_symbol *s, t_symbol *msg, void *sender, void *data);

#ifdef __cplusplus
}

namespace zov::box {

/* The contents' scroll offset of a box with a record; (0, 0) without one. */
t_pt boxViewOffset(t_jbox *b);
/* Frees every contained view of the box and keeps the record (the shown patcher changes). */
void freeContainedViews(t_jbox *b);
/* Frees the box's record with its contained views (the box's free routine). */
void freeBoxView(t_jbox *b);
/* "displaycontainingview", "internalnewpatcherview", "freepatcherview" and "clearsizecache"
   for every box class; and the contents drag's "mousedown", "mousedrag", "mouseup" together
   with "wantsunlockedinteraction" (a Command-Shift press in an unlocked view), for a class
   whose boxes show a view and have no mouse messages of their own. */
void addBoxViewMessages(t_class *c);
void addBoxViewMouseMessages(t_class *c);

} // namespace zov::box
#endif

#endif
