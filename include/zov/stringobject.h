/* The string object: one NUL-terminated text owned by an object, the form in which text travels
   where a symbol would be wasteful (texts read from documents, growing texts). */
#ifndef ZOV_STRINGOBJECT_H
#define ZOV_STRINGOBJECT_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _string t_string;

t_string *string_new(const char *text);
const char *string_getptr(t_string *x);
void string_reserve(t_string *x, long size);
void string_append(t_string *x, const char *s);
void string_chop(t_string *x, long numchars);

#ifdef __cplusplus
}
#endif

#endif
