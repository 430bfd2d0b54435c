/* Blocks of bytes kept inside dictionaries: an atom array of the byte count, a type symbol and a
   string holding the bytes in a six-bit text form (64 printable characters, least significant
   bits first, no padding). */
#ifndef ZOV_BINARYDATA_H
#define ZOV_BINARYDATA_H

#include "zov/atomarray.h"
#include "zov/dictionary.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Stores length bytes under key as (length, type, text); the dictionary owns the array.
   0; -1 when the text cannot be made or stored. */
t_zov_err binarydata_appendtodictionary(const void *data, long length, t_symbol *key, t_symbol *type,
                                        t_dictionary *d);
t_zov_err atomarray_decodebinarydata(t_atomarray *x, void **data, long *length, t_symbol **type);

#ifdef __cplusplus
}
#endif

#endif
