/* Subclassing: a class derived from a registered class inherits its methods, attributes, header
   kind, flags and store offset, may replace methods, can call the superclass's version of a
   method and can build its instances through the superclass's constructor. */
#ifndef ZOV_SUBCLASSING_H
#define ZOV_SUBCLASSING_H

#include "zov/classes.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

t_zov_err class_subclass(t_class *superclass, t_class *subclass);
void *class_super_construct(t_class *c, ...);
void *object_super_method(t_object *x, t_symbol *s, ...);
void *object_this_method(t_object *x, t_symbol *s, ...);

void *class_super_construct_imp(void *c, void *p1, void *p2, void *p3, void *p4, void *p5, void *p6,
                                void *p7, void *p8);
void *object_super_method_imp(void *x, void *s, void *p1, void *p2, void *p3, void *p4, void *p5, void *p6,
                              void *p7, void *p8);
void *object_this_method_imp(void *x, void *s, void *p1, void *p2, void *p3, void *p4, void *p5, void *p6,
                             void *p7, void *p8);

#ifdef __cplusplus
}
#endif

#endif
