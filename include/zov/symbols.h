/* Symbols: interned names, each unique for the life of the process. */
#ifndef ZOV_SYMBOLS_H
#define ZOV_SYMBOLS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The symbol of the text, made on first use; the same record for the same text ever after. */
t_symbol *gensym(const char *text);

void utils_setcontext(long n);
long utils_usecontext(long flag);

long utils_getcontextnumber(void);
long utils_contextinuse(void);

#ifdef __cplusplus
}
#endif

#endif
