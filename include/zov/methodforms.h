/* Sending a message whose arguments are held in some form other than an atom list: a text to
   parse, a message buffer, another object's attribute value or value, a format and its values,
   one number, symbol or object, or a plain array. */
#ifndef ZOV_METHODFORMS_H
#define ZOV_METHODFORMS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Atoms sent by object_method_typed. object_method_format takes the return atom before the
   format, as the values follow it. */
t_zov_err object_method_parse(void *x, t_symbol *s, const char *parsestr, t_atom *rv);
t_zov_err object_method_binbuf(void *x, t_symbol *s, void *buf, t_atom *rv);
t_zov_err object_method_attrval(void *x, t_symbol *s, t_symbol *attrname, t_object *obj, t_atom *rv);
t_zov_err object_method_objval(void *x, t_symbol *s, t_object *obj, t_atom *rv);
t_zov_err object_method_format(void *x, t_symbol *s, t_atom *rv, const char *fmt, ...);

/* The char is taken as a byte, 0 to 255, as in the char arrays. */
t_zov_err object_method_char(void *x, t_symbol *s, char v, t_atom *rv);
t_zov_err object_method_long(void *x, t_symbol *s, t_atom_long v, t_atom *rv);
t_zov_err object_method_float(void *x, t_symbol *s, float v, t_atom *rv);
t_zov_err object_method_double(void *x, t_symbol *s, double v, t_atom *rv);
t_zov_err object_method_sym(void *x, t_symbol *s, t_symbol *v, t_atom *rv);
t_zov_err object_method_obj(void *x, t_symbol *s, t_object *v, t_atom *rv);
t_zov_err object_method_char_array(void *x, t_symbol *s, long ac, unsigned char *av, t_atom *rv);
t_zov_err object_method_long_array(void *x, t_symbol *s, long ac, t_atom_long *av, t_atom *rv);
t_zov_err object_method_float_array(void *x, t_symbol *s, long ac, float *av, t_atom *rv);
t_zov_err object_method_double_array(void *x, t_symbol *s, long ac, double *av, t_atom *rv);
t_zov_err object_method_sym_array(void *x, t_symbol *s, long ac, t_symbol **av, t_atom *rv);
t_zov_err object_method_obj_array(void *x, t_symbol *s, long ac, t_object **av, t_atom *rv);

/* The function m called directly; -2 when m is null. call_method_typed passes its arguments
   on unchanged. */
t_zov_err call_method_typed(method m, void *x, t_symbol *s, long ac, t_atom *av, t_atom *rv);
t_zov_err call_method_parse(method m, void *x, t_symbol *s, const char *parsestr, t_atom *rv);
t_zov_err call_method_binbuf(method m, void *x, t_symbol *s, void *buf, t_atom *rv);
t_zov_err call_method_attrval(method m, void *x, t_symbol *s, t_symbol *attrname, t_object *obj, t_atom *rv);
t_zov_err call_method_objval(method m, void *x, t_symbol *s, t_object *obj, t_atom *rv);
t_zov_err call_method_format(method m, void *x, t_symbol *s, t_atom *rv, const char *fmt, ...);
t_zov_err call_method_char(method m, void *x, t_symbol *s, char v, t_atom *rv);
t_zov_err call_method_long(method m, void *x, t_symbol *s, t_atom_long v, t_atom *rv);
t_zov_err call_method_float(method m, void *x, t_symbol *s, float v, t_atom *rv);
t_zov_err call_method_double(method m, void *x, t_symbol *s, double v, t_atom *rv);
t_zov_err call_method_sym(method m, void *x, t_symbol *s, t_symbol *v, t_atom *rv);
t_zov_err call_method_obj(method m, void *x, t_symbol *s, t_object *v, t_atom *rv);
t_zov_err call_method_char_array(method m, void *x, t_symbol *s, long ac, unsigned char *av, t_atom *rv);
t_zov_err call_method_long_array(method m, void *x, t_symbol *s, long ac, t_atom_long *av, t_atom *rv);
t_zov_err call_method_float_array(method m, void *x, t_symbol *s, long ac, float *av, t_atom *rv);
t_zov_err call_method_double_array(method m, void *x, t_symbol *s, long ac, double *av, t_atom *rv);
t_zov_err call_method_sym_array(method m, void *x, t_symbol *s, long ac, t_symbol **av, t_atom *rv);
t_zov_err call_method_obj_array(method m, void *x, t_symbol *s, long ac, t_object **av, t_atom *rv);

/* A new object made with object_new_typed from the converted atoms; null when it cannot be
   made. */
void *object_new_parse(t_symbol *name_space, t_symbol *classname, const char *parsestr);
void *object_new_binbuf(t_symbol *name_space, t_symbol *classname, void *buf);
void *object_new_attrval(t_symbol *name_space, t_symbol *classname, t_symbol *attrname, t_object *obj);
void *object_new_objval(t_symbol *name_space, t_symbol *classname, t_object *obj);
void *object_new_format(t_symbol *name_space, t_symbol *classname, const char *fmt, ...);

/* The attribute set with object_attr_setvalueof from the converted atoms; its result. */
t_zov_err object_attr_setparse(void *x, t_symbol *attrname, const char *parsestr);
t_zov_err object_attr_setbinbuf(void *x, t_symbol *attrname, void *buf);
t_zov_err object_attr_setattrval(void *x, t_symbol *attrname, t_symbol *srcattrname, t_object *srcobj);
t_zov_err object_attr_setobjval(void *x, t_symbol *attrname, t_object *srcobj);
t_zov_err object_attr_setformat(void *x, t_symbol *attrname, const char *fmt, ...);

#ifdef __cplusplus
}
#endif

#endif
