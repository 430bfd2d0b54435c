/* Temporary marks on boxes and cords, the bulk update of many moved boxes, the refresh of the
   cords that end at a changed box, and the box-listener list. */
#ifndef ZOV_PATCHER_PATCHERMARKS_H
#define ZOV_PATCHER_PATCHERMARKS_H

#include <cstdint>

#include "kernel/types.h"
#include "patcher/patcher.h"
#include "patcher/patchline.h"

extern "C" {
void jpatcher_box_cleartemp(t_jpatcher *x);
void jpatcher_box_marktemp(t_jpatcher *x, long count, t_atom *boxes);
void jpatcher_box_settemp(t_jpatcher *x, t_object *box, long on);
uint64_t jpatcher_box_checktemp(t_jpatcher *x, t_object *box);
long jbox_cleartemp(t_object *box, t_jpatcher *x);
/* The record jbox_counttemp counts into. */
typedef struct _jbox_counttemp_record {
    t_jpatcher *patcher;
    long count;
} t_jbox_counttemp_record;
long jbox_counttemp(t_object *box, t_jbox_counttemp_record *record);
void jpatcher_patchline_marktemp(t_jpatcher *x, long count, t_atom *lines);
void jpatcher_beginbulkupdate(t_jpatcher *x);
void jpatcher_finishbulkupdate(t_jpatcher *x);
long jpatchline_updateifconnected_func(t_jpatchline *line, t_object *box);
long jpatchline_updateifboxmarked_func(t_jpatchline *line);
long jpatcher_freeifconnected_func(t_jpatchline *line, t_object *box);
}

namespace zov::patcher {

/* The box record of a listed box, or null for anything else linked into the list. */
struct _jbox *asListedBox(t_object *o);
/* Whether the box carries the patcher's current mark bit (never outside a level). */
bool boxMarked(t_jpatcher *x, t_object *box);
/* Refreshes a cord attached to a moved or changed box: its port numbers, the source outlet's
   order when the box is its destination, its path, and the views hear "linechanged". */
void refreshCord(t_jpatchline *line, t_object *box);
/* A box's "patching_rect" during a bulk update: marks it and answers true; false otherwise
   (the cords are then refreshed as ever). Main thread. */
bool markMovedInBulk(t_jpatcher *x, t_object *box);
/* The listeners of the patcher's boxes, or null while there is none. */
t_linklist *boxListeners(t_jpatcher *x);

} // namespace zov::patcher

#endif
