/* What the reference views share of symbols: interning by text, and the empty or missing
   symbol. */
#ifndef ZOV_DOCS_REFERENCE_SYMBOLKIT_H
#define ZOV_DOCS_REFERENCE_SYMBOLKIT_H

#include "kernel/symbols.h"

namespace zov::docs {

inline t_symbol *sym(const char *s) { return gensym(s); }
inline bool isEmpty(t_symbol *s) { return !s || !*s->s_name; }

} // namespace zov::docs

#endif
