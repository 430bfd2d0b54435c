/* Attributes and dictionaries: "@" creation arguments collected into a dictionary, a box
   dictionary's entries applied to an object's attributes and checked against them, and the class
   prototype of default attribute values. */
#ifndef ZOV_DICTIONARYATTRIBUTES_H
#define ZOV_DICTIONARYATTRIBUTES_H

#include "zov/dictionary.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Each "@name" of the arguments with its values: one value stored as an atom, several as
   atoms, none skipped. */
void attr_args_dictionary(t_dictionary *x, short ac, t_atom *av);

/* Sets the object's attributes from every entry (its "style" first); the dirty marks are
   cleaned afterwards. */
void attr_dictionary_process(void *x, t_dictionary *d);
t_zov_err attr_dictionary_check(void *x, t_dictionary *d);

#ifdef __cplusplus
}
#endif

#endif
