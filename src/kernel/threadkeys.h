/* Thread-specific keys of our own: the platform's keys run out at about a thousand per process,
   and every thread-specific attribute holds one, so the kernel keeps its own table. A key names
   a slot; each slot has a generation so that a value set under a deleted key is never seen
   through a later key that reuses the slot. */
#ifndef ZOV_KERNEL_THREADKEYS_H
#define ZOV_KERNEL_THREADKEYS_H

#include "kernel/threads.h"

namespace zov::threadkeys {

/* The most keys that can exist at once. */
constexpr t_systhread_key kMaxKeys = t_systhread_key(1) << 20;

/* 0, or EAGAIN when every key is in use. */
long create(t_systhread_key *key);
/* 0, or EINVAL for a key that does not exist. */
long remove(t_systhread_key key);
/* 0, or EINVAL for a key that does not exist; ENOMEM when this thread's table cannot grow. */
long set(t_systhread_key key, const void *value);
/* This thread's value under the key; null when none was set or the key does not exist. */
void *get(t_systhread_key key);

} // namespace zov::threadkeys

#endif
