/* Notification of an object's clients. Registration and attach come later with their own
   files; until then no object can have clients, and this is all notification needs to do. */
#ifndef ZOV_OBJECT_NOTIFY_H
#define ZOV_OBJECT_NOTIFY_H

#include "kernel/types.h"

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
