/* The classic class API: a class is described by a sequence of calls made while an install is
   open (c_setup or an initialiser run by obj_new, then c_new or setup, addmess and the like,
   alias) and c_install turns the description into a class record of the object system, registered
   by name. */
#ifndef ZOV_CLASSICCLASS_H
#define ZOV_CLASSICCLASS_H

#include "zov/classes.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The argument types follow menufun as 16-bit codes ended by 0; at most six are kept. */
void setup(t_class **location, method makefun, method freefun, long size, method menufun, short type, ...);
void addmess(method f, const char *name, short type, ...);
void addbang(method f);
void addint(method f);
void addfloat(method f);
void addinx(method f, short n);
void addftx(method f, short n);
void alias(const char *name);
t_symbol *class_setname(const char *classname, const char *filename);
void class_noinlet(t_class **location);
void *newobject(t_class *c);

#ifdef __cplusplus
}
#endif

#endif
