/* Collectives: single files that carry many files. */
#ifndef ZOV_COLLECTIVE_H
#define ZOV_COLLECTIVE_H

#include "zov/memory.h"
#include "zov/projectservices.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

t_xpcoll *xpcoll_fromnameddata(t_handle data, long size, const char *name);
void xpcoll_setclientcallback(t_xpcoll *x, void *client, method callback);
void appbuilder_register(void);
void appbuilder_keyword(void);

#ifdef __cplusplus
}
#endif

#endif
