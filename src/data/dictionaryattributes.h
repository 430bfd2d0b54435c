/* Attributes and dictionaries: "@" creation arguments collected into a dictionary, a box
   dictionary's entries applied to an object's attributes and checked against them, and the
   class prototype of default attribute values. */
#ifndef ZOV_DATA_DICTIONARYATTRIBUTES_H
#define ZOV_DATA_DICTIONARYATTRIBUTES_H

#include "data/dictionary.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Each "@name" of the arguments with its values: one value stored as an atom, several as
   atoms, none skipped. */
void attr_args_dictionary(t_dictionary *x, short ac, t_atom *av);
/* Sets the object's attributes from every entry (its "style" first); the dirty marks are
   cleaned afterwards. */
void attr_dictionary_process(void *x, t_dictionary *d);
/* Posts "invalid attribute %s" for each key (but "#P") that names no restorable attribute;
   answers what the walk answers. */
t_zov_err attr_dictionary_check(void *x, t_dictionary *d);

/* The per-entry steps of the two walks above. */
void attr_dictionary_process_cb(t_dictionary_entry *entry, void *x);
void attr_dictionary_check_cb(t_dictionary_entry *entry, void *x);

#ifdef __cplusplus
}

namespace zov::data {

/* The object system's dictionary seams: the constructor dictionary of a creation, the clone
   of a class prototype and the prototype step of class registration. */
void installObjectSeams();

} // namespace zov::data
#endif

#endif
