/* Character sets: conversion between UTF-8 and other encodings, the guess of a text's encoding,
   UTF-8 validation and measuring, URL encoding and the composed normal form. */
#ifndef ZOV_CHARSET_H
#define ZOV_CHARSET_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* UTF-16 code units, the platform string of this system (terminated by a zero unit). */
typedef unsigned short t_unichar;

t_zov_err charset_convert(t_symbol *src, const char *in, long inbytes, t_symbol *dst, char **out, long *outbytes);
long charset_isvalidutf8(const char *bytes, long length, long *ascii);
long charset_utf8_count(const char *utf8, long *bytecount);
char *charset_utf8_offset(char *utf8, long charoffset, long *byteoffset);
t_unichar *charset_utf8tounicode(const char *utf8, long *outlength);
char *charset_unicodetoutf8(const t_unichar *text, long length, long *outlength);

#ifdef __cplusplus
}
#endif

#endif
