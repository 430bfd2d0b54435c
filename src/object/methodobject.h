/* Method objects: one message record held as an object, so that a method can carry
   attributes of its own ("overridden", "derived", "undocumented", ...). A class's "methods"
   table owns the method objects made by class_addmethod. */
#ifndef ZOV_OBJECT_METHODOBJECT_H
#define ZOV_OBJECT_METHODOBJECT_H

#include "kernel/types.h"
#include "object/classes.h"
#include "zov/methodobject.h"

#ifdef __cplusplus
extern "C" {
#endif

struct method_object {
    t_object ob;
    t_messlist messlist;
};

void method_object_initclass(void);

#ifdef __cplusplus
}
#endif

#endif
