/* Interface texts in the user's language: the lookups every layer calls. The English texts in
   the program are the keys of one process-wide table that the application fills at start-up
   and then publishes read-only; until then, or with English chosen, every text is its own
   translation. Any thread may look up. */
#ifndef ZOV_OBJECT_TRANSLATIONLOOKUP_H
#define ZOV_OBJECT_TRANSLATIONLOOKUP_H

#include <stddef.h>

#include "kernel/hashtab.h"
#include "kernel/types.h"
#include "zov/translationlookup.h"

#ifdef __cplusplus
namespace zov {

/* sprintf_tr into a buffer of `size` bytes, always terminated (when size > 0); answers the
   length the whole text needs, as vsnprintf. The program's own code uses this form. */
int snprintf_tr(char *out, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

/* Publishes the table from English symbol to translated symbol (entries hold symbols, stored
   with entry flag 1) and makes it read-only; null goes back to English. The caller fills the
   table before publishing it and never changes it after: lookups take no lock. */
void publishTranslationTable(t_hashtab *table);
/* The published table, null when English is active. */
t_hashtab *translationTable();

} // namespace zov
#endif

#endif
