/* The common symbols: names interned once at start-up into a table that code indexes by
   slot number instead of calling gensym. Slot numbers are compiled into external code, so
   the order and the version are part of the exported interface. */
#ifndef ZOV_KERNEL_COMMONSYMBOLS_H
#define ZOV_KERNEL_COMMONSYMBOLS_H

#include "kernel/types.h"
#include "zov/commonsymbols.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    COMMON_SYMBOLS_VERSION = 500, /* held in word 0 */
    COMMON_SYMBOLS_SLOTS = 1454,  /* symbols in words 1 to 1454 */
    COMMON_SYMBOLS_EMPTY = 921    /* the slot of the empty symbol */
};

/* One block of pointer-sized words: word 0 holds the version as an integer
   ((t_ptr_int)table[0]), word n holds the symbol of slot n. */
void common_symbols_init(void);

#ifdef __cplusplus
}
#endif

#endif
