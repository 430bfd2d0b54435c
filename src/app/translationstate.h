/* What tests and benchmarks need of the translation layer. */
#ifndef ZOV_APP_TRANSLATIONSTATE_H
#define ZOV_APP_TRANSLATIONSTATE_H

#include "kernel/hashtab.h"

namespace zov::app {

/* Reads one string file of a folder into the table as start-up does (CSV when its name holds
   ".csv", else quoted pairs), refusing pairs whose formats differ. */
void loadStringFile(const char *filename, short folder, t_hashtab *table);

/* Forgets the translations, the choice and the active table, so that translation_init runs
   again as at a new start. The table that was published stays allocated. */
void resetTranslationForTests();

} // namespace zov::app

#endif
