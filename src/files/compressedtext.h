/* Compressed patcher text: JSON (or any text) compressed with zlib at level 9, written in the
   six-bit form of binary data as "<count>.<characters>", and, in the marked form, cut into
   lines of 60 between a begin and an end marker line, so that it survives mail, forums and
   the clipboard. The texts read here are pasted or received: outside input. */
#ifndef ZOV_FILES_COMPRESSEDTEXT_H
#define ZOV_FILES_COMPRESSEDTEXT_H

#include "kernel/memory.h"
#include "kernel/types.h"
#include "zov/compressedtext.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the marked form of length bytes of text into the handle (resized to the text plus a
   terminator; CR ends every line). 0, or -1 for a null argument, a negative length or memory
   running out. */
t_zov_err compression_compressjson(const char *text, long length, t_handle handle);

/* 1 when the begin marker starts at a position below length - 38 (the scan stops at a zero
   byte), else 0; 0 for a null text or a length of 38 or less. */
long compression_istextcompressedjson(const char *text, long length);

/* The text the marked form (anywhere in the first length bytes) carries, terminated, in the
   handle. 0; -1 without a begin marker, for a payload that is not whole (no '.', a count the
   characters cannot fill, a zlib stream that is damaged or cut short), past 256 MB of text,
   or when memory runs out. The handle is left as it was on -1. */
t_zov_err compression_decompressjson(const char *text, long length, t_handle handle);

#ifdef __cplusplus
}
#endif

#endif
