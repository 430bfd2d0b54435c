/* Object references: an object that forwards every message it does not answer itself to
   another object, which it does not own. */
#ifndef ZOV_OBJECT_OBJECTREFERENCE_H
#define ZOV_OBJECT_OBJECTREFERENCE_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct object_reference {
    t_object ob;
    t_object *obj;
} t_object_reference;

void object_reference_init(void);
t_object_reference *object_reference_new(t_object *o);
void object_reference_free(t_object_reference *x);
t_object *object_reference_decorator(t_object_reference *x);

#ifdef __cplusplus
}
#endif

#endif
