/* The registry of live object headers. Symbols are bound to objects, but also to numbers and
   functions, so a pointer taken from a binding (or from any other unknown source) may not be
   an object at all. Code asks the registry before it reads a validity word through such a
   pointer: an object is in it from object_alloc until freeobject releases its memory. */
#ifndef ZOV_OBJECT_LIVEOBJECTS_H
#define ZOV_OBJECT_LIVEOBJECTS_H

#include "kernel/types.h"

#ifdef __cplusplus
namespace zov {

/* Adds and removes a header. Objects that are not made by object_alloc (the static object
   maker) add themselves for as long as they exist. */
void live_object_add(const void *x);
void live_object_remove(const void *x);

/* True when x is the header of a live object; never reads through x. */
bool live_object_contains(const void *x);

/* The object bound to a symbol, or null when the binding is empty or is not a live, valid
   object. */
t_object *symbol_bound_object(const t_symbol *s);

/* The object bound to a symbol that a message names; when there is none, posts the error
   "%s: no such object" with the symbol's text and answers null. */
t_object *symbol_message_target(const t_symbol *s);

} // namespace zov
#endif

#endif
