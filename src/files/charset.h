/* Character sets: conversion between UTF-8 and other encodings, the guess of a text's
   encoding, UTF-8 validation and measuring, URL encoding and the composed normal form. */
#ifndef ZOV_FILES_CHARSET_H
#define ZOV_FILES_CHARSET_H

#include "kernel/types.h"
#include "zov/charset.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _charset_converter t_charset_converter;

/* Call before any converter is made. */
void charset_init(void);
t_charset_converter *charset_converter_new(t_symbol *src, t_symbol *dst);
void charset_converter_free(t_charset_converter *x);
t_zov_err charset_converter_convert(t_charset_converter *x, const char *in, long inbytes, char **out,
                                    long *outbytes);
const char *charset_encoding_sym2enc(t_symbol *encoding);

/* For this and the next function a negative length means zero-terminated text, and the terminator
   is then counted in outlength. The caller frees the block with sysmem_freeptr. */
char *charset_macromantoutf8(const char *text, long length, long *outlength);
char *charset_utf8tomacroman(const char *text, long length, long *outlength);
t_symbol *charset_macromantoutf8_sym(t_symbol *s);

/* The answer is a name charset_encoding_sym2enc knows, except "binary", for which no converter
   exists. */
t_symbol *charset_whichencoding(const char *bytes, long length, long *ascii);

t_unichar *UTF8ToUnicode(const char *utf8, long *outlength);
char *UnicodeToUTF8(const t_unichar *text, long length, long *outlength);

/* The size of out is not checked: it needs three bytes per byte of text, plus one. */
long charset_urlencode(const char *text, char *out);
long zovstring_conform(const char *text, long length, char **out, long *outlength);
long zovstring_conform_cfstring(const t_unichar *text, char **out, long *outlength);

#ifdef __cplusplus
}
#endif

#endif
