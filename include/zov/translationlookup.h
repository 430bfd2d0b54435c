/* Interface texts in the user's language: the lookups every layer calls. */
#ifndef ZOV_TRANSLATIONLOOKUP_H
#define ZOV_TRANSLATIONLOOKUP_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The symbol of the text, translated when a translation is active; null for null. */
t_symbol *gensym_tr(const char *text);

/* The translation of the symbol, or the symbol itself when the table has none; null for null. */
t_symbol *symbol_tr(t_symbol *text);

/* The text itself when no translation is active, else the text of gensym_tr(text). */
const char *str_tr(const char *text);

/* sprintf with the format replaced by its translation: the caller sizes `out` as for sprintf.
   Answers the formatted length (negative on a format error). */
long sprintf_tr(char *out, const char *format, ...);

/* The text itself when it begins and ends with a double quote or holds no space; otherwise
   the text between double quotes in a buffer of the calling thread, valid until its next call. */
const char *mayquote(const char *text);

#ifdef __cplusplus
}
#endif

#endif
