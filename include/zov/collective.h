/* Collectives: single files that carry many files. */
#ifndef ZOV_COLLECTIVE_H
#define ZOV_COLLECTIVE_H

#include "zov/memory.h"
#include "zov/projectservices.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Each value is its own bit, so one number can carry several: LOAD with MAIN is 1 + 16 = 17. Test
   a flag by masking, not by comparing the whole number. */
enum {
    XPCENTRY_FLAG_LOAD = 1,
    XPCENTRY_FLAG_HIDDEN = 2,
    XPCENTRY_FLAG_RESOURCEFORK = 4,
    XPCENTRY_FLAG_EXTRACT = 8,
    XPCENTRY_FLAG_MAIN = 16,
    XPCENTRY_FLAG_LOWPRIORITY = 32
};

/* Consecutive numbers, not bits: 3 is USEDISK, not NONE with USECOLLECTIVE, so compare for
   equality. */
enum { MERGEACTION_UNKNOWN = 0, MERGEACTION_NONE = 1, MERGEACTION_USECOLLECTIVE = 2, MERGEACTION_USEDISK = 3 };

t_xpcoll *xpcoll_fromnameddata(t_handle data, long size, const char *name);
void xpcoll_setclientcallback(t_xpcoll *x, void *client, method callback);
void appbuilder_register(void);
void appbuilder_keyword(void);

#ifdef __cplusplus
}
#endif

#endif
