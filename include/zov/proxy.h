/* Proxies: small objects between an extra inlet and its owner. */
#ifndef ZOV_PROXY_H
#define ZOV_PROXY_H

#include "zov/ports.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void *proxy_new(void *owner, long id, long *stuffloc);
void *proxy_append(void *owner, long id, long *stuffloc);
void *proxy_new_forinlet(void *owner, long id, long *stuffloc, t_inlet *inlet);

/* Gives the proxy another record (the old one is aimed back at the owner) and answers the old
   one. */
t_inlet *proxy_setinletptr(void *proxy, t_inlet *inlet);
t_inlet *proxy_getinletptr(void *proxy);

/* The number of the inlet the message the owner is handling on this thread came through: 0
   for the leftmost inlet or a message that came another way. */
long proxy_getinlet(t_object *owner);

/* Removes the proxy's inlet from the owner, with its cords, and frees the proxy. */
void proxy_delete(void *proxy);

#ifdef __cplusplus
}
#endif

#endif
