/* Notification: a server tells its attached clients (and itself, when self-attached) of a change
   through their "notify" methods. */
#ifndef ZOV_NOTIFY_H
#define ZOV_NOTIFY_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sends message and data to every client attached to sender: 0, or -1 for a null or invalid
   sender. */
t_zov_err object_notify(void *sender, t_symbol *message, void *data);

#ifdef __cplusplus
}
#endif

#endif
