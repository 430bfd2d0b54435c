/* The box: the record every user-interface object embeds first, its class set-up and attribute
   table, construction from a box dictionary, geometry, text and fonts, inlets and outlets with
   the firing order of an outlet's connections, and the placeholder boxes that stand for objects
   that could not be made. */
#ifndef ZOV_JBOX_H
#define ZOV_JBOX_H

#include "zov/boxes.h"
#include "zov/dictionary.h"
#include "zov/geometry.h"
#include "zov/threads.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

t_object *jbox_get_object(t_object *b);
t_zov_err jbox_notify(t_jbox *b, t_symbol *s, t_symbol *msg, void *sender, void *data);
void set_jrgba_from_boxcolor_index(short index, t_jrgba *c);
void jbox_validaterects(t_jbox *b);
void jbox_show_caption(t_jbox *b);
void jbox_hide_caption(t_jbox *b);
void jbox_updatetextfield(t_jbox *b);
void jbox_updatetextfield_lockmutex(t_jbox *b, t_systhread_mutex mutex);
void jbox_updatetextfield_safe(t_jbox *b, long lock);
void jbox_grabfocus(t_jbox *b);
void *jbox_getinlet(t_jbox *b, long n);
void *jbox_getoutlet(t_jbox *b, long n);

/* Class set-up and construction */
void jbox_processlegacydefaults(t_jbox *b, t_dictionary *d, long flags);
void jbox_redrawcontents(t_jbox *b);

#ifdef __cplusplus
}
#endif

#endif
