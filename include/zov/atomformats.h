/* Moving values between atom lists and other forms: lists built from a format and values, lists
   unpacked into variables, one line of text from atoms, atoms parsed from text, the atoms of a
   message buffer, another object's value, and plain arrays. */
#ifndef ZOV_ATOMFORMATS_H
#define ZOV_ATOMFORMATS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of atom_gettext. */
enum {
    ATOM_GETTEXT_PLAIN_SYMBOLS = 0x2,   /* symbols as their bare text: no quotes, no backslashes */
    ATOM_GETTEXT_QUOTE_SYMBOLS = 0x4,   /* every symbol in double quotes (wins over 0x2) */
    ATOM_GETTEXT_COMMA_SEPARATED = 0x8, /* ", " between atoms instead of " " */
    ATOM_GETTEXT_KEEP_ZEROS = 0x10,     /* floats keep their trailing zeros */
    ATOM_GETTEXT_HIGH_PRECISION = 0x20, /* floats with 12 decimals (wins over 0x40) */
    ATOM_GETTEXT_TWO_DECIMALS = 0x40    /* floats with 2 decimals */
};

t_zov_err atom_setformat(long *ac, t_atom **av, const char *fmt, ...);
t_zov_err atom_getformat(long ac, t_atom *av, const char *fmt, ...);
t_zov_err atom_gettext(long ac, t_atom *av, long *textsize, char **text, long flags);
t_zov_err atom_setparse(long *ac, t_atom **av, const char *parsestr);

/* Every atom of a message buffer, semicolons and commas included; a caller's array receives
   at most its capacity. 0; -1 for a null out-pointer or when the array cannot be allocated. */
t_zov_err atom_setbinbuf(long *ac, t_atom **av, void *buf);

/* The value of an attribute of the object, or the object's value, and that call's result. */
t_zov_err atom_setattrval(long *ac, t_atom **av, t_symbol *attrname, t_object *obj);
t_zov_err atom_setobjval(long *ac, t_atom **av, t_object *obj);
t_zov_err atom_getchar_array(long ac, t_atom *av, long count, unsigned char *vals);
t_zov_err atom_getlong_array(long ac, t_atom *av, long count, t_atom_long *vals);
t_zov_err atom_getfloat_array(long ac, t_atom *av, long count, float *vals);
t_zov_err atom_getdouble_array(long ac, t_atom *av, long count, double *vals);
t_zov_err atom_getsym_array(long ac, t_atom *av, long count, t_symbol **vals);
t_zov_err atom_getatom_array(long ac, t_atom *av, long count, t_atom *vals);
t_zov_err atom_getobj_array(long ac, t_atom *av, long count, t_object **vals);
t_zov_err atom_setchar_array(long ac, t_atom *av, long count, unsigned char *vals);
t_zov_err atom_setlong_array(long ac, t_atom *av, long count, t_atom_long *vals);
t_zov_err atom_setfloat_array(long ac, t_atom *av, long count, float *vals);
t_zov_err atom_setdouble_array(long ac, t_atom *av, long count, double *vals);
t_zov_err atom_setsym_array(long ac, t_atom *av, long count, t_symbol **vals);
t_zov_err atom_setobj_array(long ac, t_atom *av, long count, t_object **vals);
t_zov_err atom_setatom_array(long ac, t_atom *av, long count, t_atom *vals);

#ifdef __cplusplus
}
#endif

#endif
