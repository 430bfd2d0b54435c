/* Compressed patcher text: JSON (or any text) compressed with zlib at level 9, written in the
   six-bit form of binary data as "<count>.<characters>", and, in the marked form, cut into lines
   of 60 between a begin and an end marker line, so that it survives mail, forums and the
   clipboard. */
#ifndef ZOV_COMPRESSEDTEXT_H
#define ZOV_COMPRESSEDTEXT_H

#include "zov/memory.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The bare form, "<count>.<characters>" without breaks, terminated, in the handle; errors
   as above. */
t_zov_err compression_compressjson_headless(const char *text, long length, t_handle handle);

/* The same for a bare payload in the first length bytes (a zero byte ends it earlier). */
t_zov_err compression_decompressjson_headless(const char *text, long length, t_handle handle);

#ifdef __cplusplus
}
#endif

#endif
