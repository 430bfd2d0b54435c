/* Subclassing: a class derived from a registered class inherits its methods, attributes,
   header kind, flags and store offset, may replace methods, can call the superclass's version
   of a method and can build its instances through the superclass's constructor. A call up the
   chain records, per object and per thread, the class level that is running (the object's
   "class_stack" attribute), so that a method reached through a superclass call can call a
   method of its own level or go one level further up. */
#ifndef ZOV_OBJECT_SUBCLASSING_H
#define ZOV_OBJECT_SUBCLASSING_H

#include "kernel/types.h"
#include "object/classes.h"
#include "zov/subclassing.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Derives subclass from superclass; call it before the subclass gets methods of its own and
   before it is registered. Answers 0; -2 for a null class; -1 when the subclass is the
   superclass or one of its ancestors (the chain would have no end). */

/* From inside the constructor of c: runs the superclass's constructor with up to eight words
   and answers what it answers, an instance of c (or of the subclass of c being built); null
   when c has no superclass. The variadic form reads eight words whatever the caller passed. */

/* Calls the superclass's method for the selector, relative to the class level running on
   this thread, with up to eight words, and answers its result. Without a superclass or such
   a method it reports "object_super_method: no super class or method for %s" on the object
   and answers null. */

/* Calls the method of the class level running on this thread (the object's own class outside
   superclass calls); reports "object_this_method: no method for %s" and answers null when the
   level has no such method. */

/* The class level of the object on this thread: set adds the "class_stack" attribute on first
   use and notifies "attr_modified" like any attribute change (0, -2 for a null object, -1
   when the attribute cannot be made); a null class means the object's own class. get answers
   null outside superclass calls. */
t_zov_err object_class_stack_set(t_object *x, t_class *c);
t_class *object_class_stack_get(t_object *x);

#ifdef __cplusplus
}
#endif

#endif
