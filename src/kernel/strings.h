/* Byte-string utilities: bounded copies and formatting that always terminate, length-prefixed
   strings (one length byte, at most 255 characters), ASCII case, quoting for the message-text
   form and escaping for SQL LIKE patterns. */
#ifndef ZOV_KERNEL_STRINGS_H
#define ZOV_KERNEL_STRINGS_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include "zov/strings.h"

#ifdef __cplusplus
extern "C" {
#endif

/* size is the size of the destination in bytes, terminator included. */
int vsnprintf_zero(char *dst, size_t size, const char *fmt, va_list args)
    __attribute__((format(printf, 3, 0)));

char *newstr(const char *text);
void freestring(char *text);

int char_tolower(int c);
int char_toupper(int c);
void lower_string(char *text);
void upper_string(char *text);
int stringcasecmp(const char *a, const char *b);

/* dst must hold strlen(src) + 7 bytes. */
void quotestring_copy(const char *src, char *dst, long force);
void debracket(char *text);
void truncate_zeros(char *text);
char *sqlstring_escape(const char *text);

/* The answer is a per-thread buffer valid until the thread's next call. */
char *OSTypeString(uint32_t code);

#ifdef __cplusplus
}
#endif

#endif
