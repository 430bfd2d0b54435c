/* The two kinds of read-write lock behind systhread_rwlock_* (threads.h): the system kind, a
   platform read-write lock, and the spinning kind, which never sleeps while it waits and so
   suits short sections shared with audio threads.

   Every lock record begins with a pointer to its kind's table of operations, in this order. */
#ifndef ZOV_KERNEL_RWLOCK_H
#define ZOV_KERNEL_RWLOCK_H

#include "kernel/threads.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct systhread_rwlock_ops {
    long (*rdlock)(t_systhread_rwlock lock);
    long (*tryrdlock)(t_systhread_rwlock lock);
    long (*rdunlock)(t_systhread_rwlock lock);
    long (*wrlock)(t_systhread_rwlock lock);
    long (*trywrlock)(t_systhread_rwlock lock);
    long (*wrunlock)(t_systhread_rwlock lock);
    long (*free)(t_systhread_rwlock lock);
    long (*setspintime)(t_systhread_rwlock lock, double ms); /* null for the system kind */
    long (*getspintime)(t_systhread_rwlock lock, double *ms); /* null for the system kind */
} t_systhread_rwlock_ops;

struct systhread_rwlock_rec {
    const t_systhread_rwlock_ops *ops;
};

/* The system kind: the platform's results. */
long systhread_pthread_rwlock_rdlock(t_systhread_rwlock lock);
long systhread_pthread_rwlock_tryrdlock(t_systhread_rwlock lock);
long systhread_pthread_rwlock_rdunlock(t_systhread_rwlock lock);
long systhread_pthread_rwlock_wrlock(t_systhread_rwlock lock);
long systhread_pthread_rwlock_trywrlock(t_systhread_rwlock lock);
long systhread_pthread_rwlock_wrunlock(t_systhread_rwlock lock);
long systhread_pthread_rwlock_free(t_systhread_rwlock lock);

/* The spinning kind: 0 when obtained, -1 when busy, given up after the spin time, or the lock
   is null or of the other kind. A spin time of 0 (or any value that is not positive) spins
   without limit; it is measured on the system timer. */
long systhread_lite_rwlock_rdlock(t_systhread_rwlock lock);
long systhread_lite_rwlock_tryrdlock(t_systhread_rwlock lock);
long systhread_lite_rwlock_rdunlock(t_systhread_rwlock lock);
long systhread_lite_rwlock_wrlock(t_systhread_rwlock lock);
long systhread_lite_rwlock_trywrlock(t_systhread_rwlock lock);
long systhread_lite_rwlock_wrunlock(t_systhread_rwlock lock);
long systhread_lite_rwlock_free(t_systhread_rwlock lock);
long systhread_lite_rwlock_setspintime(t_systhread_rwlock lock, double ms);
long systhread_lite_rwlock_getspintime(t_systhread_rwlock lock, double *ms);

#ifdef __cplusplus
}
#endif

#endif
