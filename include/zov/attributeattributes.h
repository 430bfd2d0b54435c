/* Attributes of attributes: an attribute record is an object, so it can carry attributes of its
   own (label, style, default, frozen, disabled ...). */
#ifndef ZOV_ATTRIBUTEATTRIBUTES_H
#define ZOV_ATTRIBUTEATTRIBUTES_H

#include "zov/classes.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Replaces argument references (the prefix and a digit) in the atoms by the arguments of the
   patcher holding the object; -1 when the object is in no patcher. */
t_zov_err object_replaceargs(t_object *x, long argc, t_atom *argv, char prefix, char keep);

/* Attributes with their own storage and a first value; null when the record cannot be made. */
t_object *attribute_new_atoms(const char *attrname, t_symbol *type, long flags, long ac, t_atom *av);
t_object *attribute_new_parse(const char *attrname, t_symbol *type, long flags, const char *parsestr);
t_object *attribute_new_binbuf(const char *attrname, t_symbol *type, long flags, void *binbuf);
t_object *attribute_new_attrval(const char *attrname, t_symbol *type, long flags, t_symbol *fromname,
                                t_object *from);
t_object *attribute_new_objval(const char *attrname, t_symbol *type, long flags, t_object *from);
t_object *attribute_new_format(const char *attrname, t_symbol *type, long flags, const char *fmt, ...);

/* Making an attribute and adding it to a class or an object: 0, -1 when it cannot be made. */
t_zov_err class_addattr_atoms(t_class *c, const char *attrname, t_symbol *type, long flags, long ac,
                              t_atom *av);
t_zov_err class_addattr_parse(t_class *c, const char *attrname, t_symbol *type, long flags,
                              const char *parsestr);
t_zov_err class_addattr_format(t_class *c, const char *attrname, t_symbol *type, long flags,
                               const char *fmt, ...);
t_zov_err object_addattr_atoms(t_object *x, const char *attrname, t_symbol *type, long flags, long ac,
                               t_atom *av);
t_zov_err object_addattr_parse(t_object *x, const char *attrname, t_symbol *type, long flags,
                               const char *parsestr);
t_zov_err object_addattr_format(t_object *x, const char *attrname, t_symbol *type, long flags,
                                const char *fmt, ...);
t_zov_err class_attr_addattr(t_class *c, t_symbol *attrname, t_object *attr);
t_zov_err class_attr_addattr_atoms(t_class *c, const char *attrname, const char *attrname2, t_symbol *type,
                                   long flags, long ac, t_atom *av);
t_zov_err class_attr_addattr_parse(t_class *c, const char *attrname, const char *attrname2, t_symbol *type,
                                   long flags, const char *parsestr);
t_zov_err class_attr_addattr_format(t_class *c, const char *attrname, const char *attrname2,
                                    t_symbol *type, long flags, const char *fmt, ...);
t_zov_err object_attr_addattr(t_object *x, t_symbol *attrname, t_object *attr);
t_zov_err object_attr_addattr_atoms(t_object *x, const char *attrname, const char *attrname2,
                                    t_symbol *type, long flags, long ac, t_atom *av);
t_zov_err object_attr_addattr_parse(t_object *x, const char *attrname, const char *attrname2,
                                    t_symbol *type, long flags, const char *parsestr);
t_zov_err object_attr_addattr_format(t_object *x, const char *attrname, const char *attrname2,
                                     t_symbol *type, long flags, const char *fmt, ...);

/* Reading and writing attribute-attributes. */
t_object *object_attr_attr_get(t_object *x, t_symbol *attrname, t_symbol *attrname2);
t_zov_err object_attr_attr_getvalueof(t_object *x, t_symbol *attrname, t_symbol *attrname2, long *argc,
                                      t_atom **argv);
t_zov_err object_attr_attr_setvalueof(t_object *x, t_symbol *attrname, t_symbol *attrname2, long argc,
                                      t_atom *argv);
t_object *class_attr_attr_get(t_class *c, t_symbol *attrname, t_symbol *attrname2);
t_zov_err class_attr_attr_getvalueof(t_class *c, t_symbol *attrname, t_symbol *attrname2, long *argc,
                                     t_atom **argv);
t_zov_err class_attr_attr_setvalueof(t_class *c, t_symbol *attrname, t_symbol *attrname2, long argc,
                                     t_atom *argv);
t_zov_err object_attr_enforcelocal(t_object *x, t_symbol *attrname);
t_zov_err object_attr_setdisabled(t_object *x, t_symbol *attrname, long way);
t_zov_err object_attr_setinvisible(t_object *x, t_symbol *attrname, long way);

long object_attr_getdisabled(t_object *x, t_symbol *attrname);

/* Accessors of attributes a class keeps only so that older documents naming them still load. */
t_zov_err object_attr_obsolete_getter(t_object *x, t_object *attr, long *argc, t_atom **argv);
t_zov_err object_attr_obsolete_setter(t_object *x, t_object *attr, long argc, t_atom *argv);
void object_method_obsolete(t_object *x, t_symbol *s, long argc, t_atom *argv);

#ifdef __cplusplus
}
#endif

#endif
