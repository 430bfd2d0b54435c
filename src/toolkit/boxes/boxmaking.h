/* What the toolkit's box classes share when they make a box. */
#ifndef ZOV_TOOLKIT_BOXES_BOXMAKING_H
#define ZOV_TOOLKIT_BOXES_BOXMAKING_H

#include "box/jbox.h"
#include "data/dictionary.h"

namespace zov::toolkitboxes {

/* A box class made from box dictionaries, with the box attributes of jbox_initclass's flags;
   null when it cannot be made. */
t_class *newWidgetClass(const char *name, method make, method free, long size, long flags);

/* A box of the class from the creation arguments' box dictionary (put in *d), its header made
   with the box flags (by default those of a drawn widget: first inlet drawn, no box drawn,
   growing both ways) and itself as its first inlet; null without a dictionary. The caller
   sets its own fields, then applies the dictionary and calls jbox_ready. */
t_jbox *newWidgetBox(t_class *c, long argc, t_atom *argv, t_dictionary **d,
                     long flags = JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | JBOX_GROWBOTH);

/* A box listening to the view it shows in ("patcherview_vis"): attached as a client (the view
   registered under "nobox" when needed) and kept in *slot; the same view again does nothing.
   Detaching ("patcherview_invis") only from the view kept. */
void attachToView(t_object *box, t_object **slot, t_object *view);
void detachFromView(t_object *box, t_object **slot, t_object *view);
/* Forgets the kept view when it tells its clients it is being freed (a view may go without
   "patcherview_invis"), so that nothing detaches from a freed view later. */
void forgetFreedView(t_object **slot, void *sender, t_symbol *msg);

} // namespace zov::toolkitboxes

#endif
