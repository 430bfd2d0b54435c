/* Attributes and dictionaries: "@" creation arguments collected into a dictionary, a box
   dictionary's entries applied to an object's attributes and checked against them, and the
   class prototype of default attribute values. */
#ifndef ZOV_DATA_DICTIONARYATTRIBUTES_H
#define ZOV_DATA_DICTIONARYATTRIBUTES_H

#include "data/dictionary.h"
#include "zov/dictionaryattributes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Posts "invalid attribute %s" for each key (but "#P") that names no restorable attribute;
   answers what the walk answers. */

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
