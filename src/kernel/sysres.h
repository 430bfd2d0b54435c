/* Indexed string resources: a read-only table from a key to a list of short strings. */
#ifndef ZOV_KERNEL_SYSRES_H
#define ZOV_KERNEL_SYSRES_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A string of a list is at most 255 characters, so an out buffer of this many bytes
   always holds it with its terminator. */
enum { SYSRES_STRING_MAX = 256 };

/* Makes the table (once). */
void sysres_init(void);

/* Copies the index-th string (from 1) of the key's list into out as a zero-terminated
   string: 0, or -1 with an empty string written when the key or the index is missing. */
t_zov_err sysres_getstring(t_symbol *key, long index, char *out);

/* The copy step over one list: a 16-bit count (native byte order) followed by the
   strings, each a length byte and its characters. 0, or -1 with an empty string written
   when the list is null or the index is outside 1..count. */
t_zov_err sysres_copyindex(const unsigned char *list, long index, char *out);

#ifdef __cplusplus
}
#endif

#endif
