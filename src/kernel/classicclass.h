/* The classic class API: a class is described by a sequence of calls made while an install
   is open (c_setup or an initialiser run by obj_new, then c_new or setup, addmess and the
   like, alias) and c_install turns the description into a class record of the object system,
   registered by name. Installs nest: an initialiser may make further classes. Objects of these
   classes are made with obj_new, box_obj_new, newobject and c_newobject.

   Classes made here carry no object-system tag at the head of their message list, so their
   objects are dispatched as classic objects. They are never freed. */
#ifndef ZOV_KERNEL_CLASSICCLASS_H
#define ZOV_KERNEL_CLASSICCLASS_H

#include "kernel/types.h"
#include "object/classes.h"
#include "zov/classicclass.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An open install; its fields are the install layer's own. */
typedef struct install t_install;

/* Defining a class */
void c_setup(t_messlist *creator, t_symbol *name, short path, t_symbol *filename);
void c_new(t_symbol *name, method freefun, long size, long tiny, long noinlet);
/* Up to eight type codes ended by 0; give at most seven so the record stays ended by 0. */
void c_addmess(method f, t_symbol *s, short type, ...);
/* "in1".."in9" and "ft1".."ft9"; another n posts "inlet method out of range" and uses 1. */
void class_setnoinlet(t_class *c);

/* The install stack */
t_messlist *install_add(t_install *x);
void install_free(t_install *x);
short install_loadingpath(void);
void check_alias(t_symbol *filename, t_symbol *classname);
void c_install(t_class **location);
void box_class_register(t_class *c);

/* Making objects */
void *obj_new(t_class **location, method init);
void *box_obj_new(t_class **location, method init);
void *c_newobject(t_messlist *list);

#ifdef __cplusplus
}

namespace zov {

/* Fills the object system's install seams (the loading path and the storing of box classes)
   from this layer. Part of the object system's start-up. */
void classic_install_startup();

} // namespace zov
#endif

#endif
