/* Interface texts in the user's language, for the interface loader and the preferences: the
   translation layer installs its table lookup (symbol_tr) when a translation is active; until
   then, and with English, every text is its own translation. */
#ifndef ZOV_APP_INTERFACETRANSLATION_H
#define ZOV_APP_INTERFACETRANSLATION_H

#include "kernel/types.h"

namespace zov::app {

using SymbolTranslator = t_symbol *(*)(t_symbol *text);
void setSymbolTranslator(SymbolTranslator translator); /* null restores the identity */

/* The text in the user's language; null and the empty text stay as they are. */
t_symbol *translated(t_symbol *text);
t_symbol *translated(const char *text);

} // namespace zov::app

#endif
