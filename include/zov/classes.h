/* Classes and their objects: making a class with its methods, registering it in a name space
   ("box" for classes that boxes make), making, messaging and freeing instances. */
#ifndef ZOV_CLASSES_H
#define ZOV_CLASSES_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A class record; external code reaches it only through these functions. */
typedef struct zov_class t_class;

/* A class named `name` whose instances are `size` bytes, the object header first. mnew makes
   an instance (with object_alloc) from the creation arguments described by the type codes
   (enum atomtype) that follow, ended by 0; mfree, when given, runs before an instance is
   freed; mmenu is kept and never called. */
t_class *class_new(const char *name, method mnew, method mfree, long size, method mmenu, short type, ...);
/* Adds the method m answering the message `name`, its argument type codes following, ended
   by 0. */
t_zov_err class_addmethod(t_class *c, method m, const char *name, ...);
t_zov_err class_register(t_symbol *name_space, t_class *c);
t_zov_err class_free(t_class *c);

/* A zeroed instance of a registered class with its header set up; null when c is none. */
void *object_alloc(t_class *c);
t_zov_err object_free(void *x);
/* Sends the message s with up to eight word arguments; the method's result. */
void *object_method(void *x, t_symbol *s, ...);
t_symbol *object_classname(void *x);

#ifdef __cplusplus
}
#endif

#endif
