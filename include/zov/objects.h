/* Objects of the class records: allocation, creation, freeing, the lookup of a selector on an
   object and the calls by selector with raw words or with atoms, and attributes seen from the
   object. */
#ifndef ZOV_OBJECTS_H
#define ZOV_OBJECTS_H

#include "zov/classes.h"
#include "zov/hashtab.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct dictionary;

/* Creation and freeing */
void *object_new(t_symbol *name_space, t_symbol *classname, ...);
void *object_new_typed(t_symbol *name_space, t_symbol *classname, long ac, t_atom *av);

/* The class of an object */
t_class *object_class(void *x);
long object_classname_compare(void *x, t_symbol *name);
method object_getmethod(void *x, t_symbol *s);
method object_attr_method(t_object *x, t_symbol *methodname, void **attr, long *get);
t_zov_err object_method_typed(void *x, t_symbol *s, long ac, t_atom *av, t_atom *rv);
t_zov_err object_method_typedfun(void *x, t_messlist *mp, t_symbol *s, long ac, t_atom *av, t_atom *rv);

/* Values */
t_zov_err object_getvalueof(void *x, long *ac, t_atom **av);
t_zov_err object_setvalueof(void *x, long ac, t_atom *av);
t_zov_err object_getvalueof_ext(void *x, long *ac, t_atom **av, void *extra);
t_zov_err object_setvalueof_ext(void *x, long ac, t_atom *av, void *extra);

/* Attributes seen from the object */
t_object *object_attr_get(t_object *x, t_symbol *attrname);
t_zov_err object_attr_getnames(void *x, long *argc, t_symbol ***argv);
long object_attr_usercanset(t_object *x, t_symbol *attrname);
long object_attr_usercanget(t_object *x, t_symbol *attrname);
t_zov_err object_attr_getvalueof(void *x, t_symbol *attrname, long *argc, t_atom **argv);
t_zov_err object_attr_setvalueof(void *x, t_symbol *attrname, long argc, t_atom *argv);
t_zov_err object_addattr(t_object *x, t_object *attr);
t_zov_err object_deleteattr(t_object *x, t_symbol *attrname);
t_zov_err object_chuckattr(t_object *x, t_symbol *attrname);
void object_attr_getdump(t_object *x, t_symbol *s, long argc, t_atom *argv);

void object_zero(void *x);
t_object *object_getmethod_object(t_object *x, t_symbol *s);

/* Per-object methods */
t_zov_err object_addmethod(t_object *x, method m, const char *name, ...);
t_zov_err object_deletemethod(t_object *x, t_symbol *s);
t_zov_err object_chuckmethod(t_object *x, t_symbol *s);
t_zov_err object_attrhash_apply(t_object *x, t_hashtab *table);

struct dictionary *object_dictionary_fromnewargs(t_object *patcher, t_class *c, long argc, t_atom *argv,
                                                 long flags, long *made);

/* Creation and freeing */
void *object_new_imp(void *p1, void *p2, void *p3, void *p4, void *p5, void *p6, void *p7, void *p8,
                     void *p9, void *p10);

/* The class of an object */
t_symbol *object_namespace(t_object *x);

/* Lookup */
t_messlist *object_mess(t_object *x, t_symbol *s);
t_messlist *object_typedwrapper_get(t_object *x, t_symbol *s);
method object_method_direct_getmethod(t_object *x, t_symbol *s);
void *object_method_direct_getobject(t_object *x, t_symbol *s);
void *object_method_imp(void *x, void *sym, void *p1, void *p2, void *p3, void *p4, void *p5,
                        void *p6, void *p7, void *p8);

#ifdef __cplusplus
}
#endif

#endif
