/* MD5 digests as lower-case hexadecimal text. */
#ifndef ZOV_FILES_MD5_H
#define ZOV_FILES_MD5_H

#include <stddef.h>

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A new terminated text of 32 hexadecimal digits (freed with sysmem_freeptr) in *text; 0, or -1
   with *text untouched when an argument is null or length is 0. */
t_zov_err md5_hash(const void *bytes, size_t length, char **text);

#ifdef __cplusplus
}

#include <string>

namespace zov::files {

/* The digest of any bytes, none included (the folder signature of an empty folder). */
std::string md5Hex(const void *bytes, size_t length);

} // namespace zov::files
#endif

#endif
