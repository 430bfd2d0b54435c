/* Box assistance, descriptions, help names, class tests and the locked box's menu. */
#ifndef ZOV_BOX_BOXASSIST_H
#define ZOV_BOX_BOXASSIST_H

#include <cstddef>

#include "box/jbox.h"
#include "patcher/patcher.h"

/* The assistance text: a prefix of at most ASSIST_PREFIX_SIZE bytes (its terminator included),
   then what the object's "assist" wrote, cut to ASSIST_TEXT_SIZE; a caller's buffer holds
   ASSIST_STRING_SIZE bytes. An "assist" method may write up to ASSIST_SCRATCH_SIZE bytes. */
enum {
    ASSIST_PREFIX_SIZE = 512,
    ASSIST_TEXT_SIZE = 512,
    ASSIST_STRING_SIZE = ASSIST_PREFIX_SIZE + ASSIST_TEXT_SIZE,
    ASSIST_SCRATCH_SIZE = 16384,
    BOX_CONTEXTMENU_ITEMS = 256 /* the room "locked_contextmenu" is given */
};

extern "C" {
/* kind 1 inlet, 2 outlet; index from 0. The text is always written when the box holds an
   object; the inlet-info byte for inlets. */
void assist_getstring(t_jbox *b, long kind, long index, char *text, char *inletinfo);
void jpatcher_assist(t_jpatcher *x, void *box, long kind, long index, char *text);
t_symbol *jbox_getdescription(t_jbox *b);
void jbox_get_helpname_for_namespace(t_jbox *b, t_symbol *name_space, char *buffer, long size);
long jbox_containsbpatcher(t_jbox *b);
long jbox_containsvsttilde(t_jbox *b);
long jbox_containszovtilde(t_jbox *b);
/* The box message "boxcontextmenu": the number of items offered (0: no menu shown). */
long jbox_boxcontextmenu(t_jbox *b, t_object *view);
/* A control for the inlet made 30 above the box and connected to it in one undoable step: a
   button, number or float box for "bang", "int", "float"; an attribute control for an attribute
   of the object or the box; else a message box, whose placeholders are left selected in the
   view. 0, or -1 when nothing was made. */
long jbox_quickref_makeobject(t_jbox *b, t_object *view, long inlet, t_symbol *name);
}

namespace zov::box {

/* The length of text's longest prefix that fits room bytes with its terminator and ends on a
   UTF-8 character boundary. */
size_t utf8Cut(const char *text, size_t room);
/* Copies src into dst of room bytes, cut as utf8Cut says, always terminated. */
void copyCut(char *dst, size_t room, const char *src);

} // namespace zov::box

#endif
