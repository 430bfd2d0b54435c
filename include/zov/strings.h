/* Byte-string utilities: bounded copies and formatting that always terminate, length-prefixed
   strings (one length byte, at most 255 characters), ASCII case, quoting for the message-text
   form and escaping for SQL LIKE patterns. */
#ifndef ZOV_STRINGS_H
#define ZOV_STRINGS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The answer is the text itself or a per-thread buffer valid until the thread's next call. */
char *quotestring(const char *text);
void debug_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

char *strncpy_zero(char *dst, const char *src, long size);
char *strncat_zero(char *dst, const char *src, long size);
int snprintf_zero(char *dst, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

void ptoccpy(char *dst, const char *src);
void ctopcpy(char *dst, const char *src);
void pstrcpy(const char *src, char *dst);

#ifdef __cplusplus
}
#endif

#endif
