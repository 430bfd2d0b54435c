/* Notification: a server tells its attached clients (and itself, when self-attached) of a
   change through their "notify" methods. */
#ifndef ZOV_OBJECT_NOTIFY_H
#define ZOV_OBJECT_NOTIFY_H

#include "kernel/types.h"
#include "zov/notify.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sends message and data to one client only: 0, or -1 for a null or invalid sender. */
t_zov_err object_notify_specific(void *sender, t_symbol *message, void *data, void *client);
/* The object's "notify" method, looked up once and cached in its store; null without one. */
method object_obex_notify_get(void *x);

#ifdef __cplusplus
}
#endif

#endif
