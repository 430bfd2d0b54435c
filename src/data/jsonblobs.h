/* Dictionaries and atom arrays as JSON text in a handle and back: the blob forms through
   which values are copied between documents, the clipboard and external code. */
#ifndef ZOV_DATA_JSONBLOBS_H
#define ZOV_DATA_JSONBLOBS_H

#include "data/dictionary.h"
#include "kernel/memory.h"
#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* JSON text of the dictionary in a handle that passes to the caller. 0, -1 for a null
   argument, else the writer's error. */
t_zov_err dictionary_serializeblob(t_dictionary *d, t_handle *blob);
/* Parses at most size bytes of the text; when its top value is a dictionary, its contents
   and the given dictionary's are exchanged and the old contents freed (any other value is
   freed). The parse's result. */
t_zov_err dictionary_deserializeblob(t_dictionary *d, long size, const char *text);

/* The array as one JSON array in a handle that passes to the caller. 0, -1 for a null
   argument, else the writer's error. */
t_zov_err atomarray_serializeblob(t_atomarray *x, t_handle *blob);
/* Parses at most length bytes of the text; when the top value is an array, its atoms replace
   the array's, texts becoming symbols, and the old atoms are let go as the array's own flags
   say. The parse's result. */
t_zov_err atomarray_deserializeblob(t_atomarray *x, long length, const char *text);

#ifdef __cplusplus
}

namespace zov::data {

/* Adds the JSON classes and the blob messages of dictionaries and atom arrays to the object
   system's start-up. */
void addJsonStartup();

} // namespace zov::data
#endif

#endif
