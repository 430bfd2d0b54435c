/* The common symbols: names interned once at start-up into a table that code indexes by slot
   number instead of calling gensym. */
#ifndef ZOV_COMMONSYMBOLS_H
#define ZOV_COMMONSYMBOLS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

t_symbol **common_symbols_gettable(void);

#ifdef __cplusplus
}
#endif

#endif
