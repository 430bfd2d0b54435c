/* Fill attributes: a colour attribute whose full value is a fill dictionary (a plain colour
   or a two-colour linear gradient), with the attributes a fill brings along, reading and
   writing fills through the style chain, saving them as "<attr>_<key>" entries, and the
   painter's fill record (`t_fillspec`) made from a fill dictionary. Painting with a fill, the colour at a position
   and colour transforms belong to the drawing layer. */
#ifndef ZOV_BOX_FILL_H
#define ZOV_BOX_FILL_H

#include "data/dictionary.h"
#include "kernel/types.h"
#include "object/classes.h"
#include "patcher/patchertypes.h"
#include "zov/fill.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _fillspec {
    char gradient; /* 1 for a gradient */
    char points;   /* 1 when the end points were given */
    t_pt pt1;
    t_pt pt2;
    double angle;
    double proportion;
    t_jrgba color1;
    t_jrgba color2;
    t_jrgba color;
    double autogradient;
} t_fillspec;

/* The default fill: a gradient from the element colour to the background colour. */
void style_setfilldefaults(t_dictionary *d);

/* The object's own fill, read and written. */
t_zov_err object_style_fill_getvalueof(t_object *o, t_symbol *attr, long *argc, t_atom **argv);
t_zov_err object_style_fill_setvalueof(t_object *o, t_symbol *attr, long argc, t_atom *argv);

/* Accessors of the attributes a fill brings. */
t_zov_err object_attr_getfilldictionary(t_object *o, t_object *attr, long *argc, t_atom **argv);
t_zov_err object_attr_setfilldictionary(t_object *o, t_object *attr, long argc, t_atom *argv);
t_symbol *style_filldictionary_colorattrname(t_symbol *s);
t_zov_err fill_dictattr_getter(t_object *o, t_object *attr, long *argc, t_atom **argv);
t_zov_err fill_dictattr_setter(t_object *o, t_object *attr, long argc, t_atom *argv);
t_zov_err fill_attr_getbgcolor(t_object *o, t_object *attr, long *argc, t_atom **argv);
t_zov_err fill_attr_setbgcolor(t_object *o, t_object *attr, long argc, t_atom *argv);

/* Saving */
void fill_jsave(t_object *o, t_dictionary *d);
void fill_appendtodictionary(t_dictionary *fill, t_symbol *attr, t_dictionary *d);

/* The painter's fill record of a fill dictionary, and back. */
void fillspec_fromdictionary(t_dictionary *d, t_fillspec *f);
void fillspec_setdictionary(t_fillspec *f, t_dictionary *d);
t_zov_err object_attr_getfillspec(t_object *o, t_symbol *attr, t_fillspec *f);

#ifdef __cplusplus
}
#endif

#endif
