/* The string object: one NUL-terminated text owned by an object, the form in which text
   travels where a symbol would be wasteful (texts read from documents, growing texts). The
   text is read through string_getptr and changed only through these functions: appends rely
   on the length kept from the last change while the text still ends there. */
#ifndef ZOV_DATA_STRINGOBJECT_H
#define ZOV_DATA_STRINGOBJECT_H

#include "kernel/memory.h"
#include "kernel/types.h"
#include "zov/stringobject.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _string {
    t_object s_obj;
    char *s_text;        /* owned; null when the string has no buffer */
    t_atom_long s_size;  /* allocated bytes of s_text; 0 without a buffer */
    t_atom_long s_length; /* private: the text's length as last known, -1 when unknown */
};

/* Makes the class "string" and registers it in "nobox"; later calls do nothing. */
void string_initclass(void);

/* A copy of the text in a buffer of its length plus 1; no buffer for a null text. */
void string_free(t_string *x);
/* Grows the buffer to at least size bytes, keeping the text; never shrinks. */
void string_clear(t_string *x);
void string_replace(t_string *x, const char *s);
/* Removes the last numchars characters; a count not below the length leaves the empty text. */
t_zov_err string_getvalueof(t_string *x, long *ac, t_atom **av);
t_zov_err string_setvalueof(t_string *x, long ac, t_atom *av);
/* Into the caller's buffer of *size bytes when both are given, else into a new buffer the
   caller frees (its size stored). 0. */
t_zov_err string_getvaluetext(t_string *x, long *size, char **text);
t_zov_err string_setvaluetext(t_string *x, const char *text);
t_string *string_clone(t_string *x);
/* Adopts a buffer made with sysmem_newptr as the text. */
void string_setptr(t_string *x, char *buffer);
t_zov_err string_serializeblob(t_string *x, t_handle *blob);
t_zov_err string_deserializeblob(t_string *x, long size, const char *text);

/* When the atom holds a string object, it becomes the symbol of the string's text and the
   string is freed. Answers 1 when it converted. */
long string_toatom(t_atom *a);

#ifdef __cplusplus
}

namespace zov::data {

/* The string object an atom holds, or null. */
t_string *stringInAtom(const t_atom *a);

} // namespace zov::data
#endif

#endif
