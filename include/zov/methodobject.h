/* Method objects: one message record held as an object, so that a method can carry attributes of
   its own ("overridden", "derived", "undocumented", ...). */
#ifndef ZOV_METHODOBJECT_H
#define ZOV_METHODOBJECT_H

#include "zov/classes.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct method_object t_method_object;

t_method_object *method_object_new(method m, const char *name, ...);
t_method_object *method_object_new_messlist(t_messlist *m);
void method_object_free(t_method_object *x);
t_symbol *method_object_getname(t_method_object *x);
void method_object_setname(t_method_object *x, t_symbol *s);
t_messlist *method_object_getmesslist(t_method_object *x);
void method_object_setmesslist(t_method_object *x, t_messlist *m);
method method_object_getmethod(t_method_object *x);
void method_object_setmethod(t_method_object *x, method m);

#ifdef __cplusplus
}
#endif

#endif
