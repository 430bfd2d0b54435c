/* The error listeners: objects that get every error posted on the console as the message "error",
   with the posting object's console name and a colon first, then the error's words; and the error
   object, which sends those messages out of its outlet. */
#ifndef ZOV_ERRORLISTENERS_H
#define ZOV_ERRORLISTENERS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _errorlistener t_errorlistener;

/* Adds the object at the front of the list and answers its node (null for a null object or
   when memory ran out). The node is the list's: it lives until the object unsubscribes. */
t_errorlistener *error_subscribe(t_object *x);

/* Removes and frees the first node holding the object; nothing when there is none. */
void error_unsubscribe(t_object *x);

#ifdef __cplusplus
}
#endif

#endif
