/* The editing controller ("jpatchercontroller" in "nobox"): every edit of a patcher goes through
   it, inside transactions whose outermost pair makes one undoable command. */
#ifndef ZOV_CONTROLLER_H
#define ZOV_CONTROLLER_H

#include "zov/dictionary.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void jpatchercontroller_setpatcherview(t_object *c, t_object *view);
t_object *jpatchercontroller_createobject(t_object *c, t_dictionary *box, long flags);
long jpatchercontroller_connectobjects(t_object *c, t_object *box1, long outlet, t_object *box2, long inlet,
                                       t_symbol *key);

/* A patcher, snippet or message-text file pasted with its top-left at (x, y): 0. */
long jpatchercontroller_pastefileat(t_object *c, const char *name, short path, double x, double y);

/* The file pasted at (0, 0) into every patcher the object holds: null. */
void *jpatchercontroller_pastefileintoobject(t_object *c, t_object *o, const char *name);

#ifdef __cplusplus
}
#endif

#endif
