/* Transforms: messages of a class that answer a box dictionary describing a replacement for a
   box, offered in the editor's menus by their labels. The generic transform builds its
   dictionary from the "@" text kept on the message's method object; the standard transform of
   object boxes carries the object's changed attributes into its box text as "@" arguments. */
#ifndef ZOV_DATA_TRANSFORMS_H
#define ZOV_DATA_TRANSFORMS_H

#include "data/dictionary.h"
#include "kernel/types.h"
#include "object/classes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the transform as a message (the function, or object_transform_parse when null)
   and keeps its text, label and enabler on the message's method object. 0, or -1 when the
   message cannot be added. */
t_zov_err class_addtransform(t_class *c, method m, const char *transformname, const char *enabler,
                             const char *label, const char *transform);

/* The generic transform: *d is set to the dictionary made from the method object's
   "transform" text (null when there is none). Answers the dictionary, or null. */
void *object_transform_parse(t_object *x, t_symbol *s, t_dictionary **d);

/* Adds "transform_changedattrs" to an object box class. */
void jnewobj_addstandardtransforms(t_class *c);

/* The box dictionary of a box whose text carries its object's changed attributes as "@"
   arguments. 0; -1, leaving *d unset, when the box has no object or no text. */
t_zov_err object_transform_changedattrs(t_object *box, t_symbol *s, t_dictionary **d);

/* One entry of that dictionary appended to the text being built: " @key value...". state is
   the transform's own text accumulator, handed over by object_transform_changedattrs. */
void object_transform_printattrs(t_dictionary_entry *entry, void *state);

#ifdef __cplusplus
}

namespace zov::data {

/* What transforms need of the box layer. A null member keeps the default. */
struct TransformSeams {
    /* The object a box holds (jbox_get_object); null when none. Default: null, as no box
       layer exists yet. */
    t_object *(*boxObject)(t_object *box);
    /* The box's text editor (jbox_get_textfield), which answers "getptr" with the box text.
       Default: the box's "textfield" attribute. */
    t_object *(*boxTextfield)(t_object *box);
};

TransformSeams defaultTransformSeams();
const TransformSeams &transformSeams();
void setTransformSeams(const TransformSeams &seams);

} // namespace zov::data
#endif

#endif
