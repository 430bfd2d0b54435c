/* Threads, mutexes, conditions, read-write locks, critical regions and thread marks. */
#ifndef ZOV_THREADS_H
#define ZOV_THREADS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the C layer for threads and for what they synchronise with: mutexes, conditions,
   read-write locks, critical regions and per-thread values. The four lock and condition records
   stay incomplete here, so callers hold only pointers, filled in by the "new" calls and given back
   to the matching "free" calls. A condition works together with a mutex, which is passed to the
   wait. */
struct systhread_rwlock_rec;
struct systhread_cond_rec;
struct systhread_mutex_rec;
struct critical_rec;

/* A recursive mutex lets its holder lock it again and needs one unlock for each lock. */
enum {
    SYSTHREAD_MUTEX_NORMAL = 0x0,
    SYSTHREAD_MUTEX_ERRORCHECK = 0x1,
    SYSTHREAD_MUTEX_RECURSIVE = 0x2
};

enum {
    SYSTHREAD_RWLOCK_SYSTEM = 0,
    SYSTHREAD_RWLOCK_SPINNING = 1
};

typedef unsigned long t_systhread_key;
/* A bare void pointer, so the compiler accepts any object pointer as a thread; the lock handles
   below are distinct types and do get checked. */
typedef void *t_systhread;
typedef struct systhread_rwlock_rec *t_systhread_rwlock;
typedef struct systhread_cond_rec *t_systhread_cond;
typedef struct systhread_mutex_rec *t_systhread_mutex;
typedef struct critical_rec *t_critical;

/* Critical regions: recursive mutexes; region 0 is the default region. */
void critical_new(t_critical *region);
/* Regions are recursive, so each enter needs its own critical_exit before another thread can get
   in. */
void critical_enter(t_critical region);
short critical_tryenter(t_critical region);
void critical_exit(t_critical region);
void critical_free(t_critical region);
long systhread_mutex_new(t_systhread_mutex *mutex, long flags);
/* Takes the handle by value: the caller's variable still holds the old pointer afterwards and must
   not be used again. */
long systhread_mutex_free(t_systhread_mutex mutex);
long systhread_mutex_lock(t_systhread_mutex mutex);
long systhread_mutex_unlock(t_systhread_mutex mutex);
long systhread_mutex_trylock(t_systhread_mutex mutex);

/* Makes the mutex on first use (once, whichever thread gets there first), then locks it:
   the caller unlocks it like any other. */
long systhread_mutex_newlock(t_systhread_mutex *mutex, long flags);
long systhread_cond_new(t_systhread_cond *cond, long flags);
long systhread_cond_free(t_systhread_cond cond);
/* As with any condition variable, call this with the mutex locked and test the awaited state again
   in a loop, since another thread may have changed it before the waiter runs. */
long systhread_cond_wait(t_systhread_cond cond, t_systhread_mutex mutex);
long systhread_cond_signal(t_systhread_cond cond);
long systhread_cond_broadcast(t_systhread_cond cond);
long systhread_rwlock_new(t_systhread_rwlock *lock, long kind);
long systhread_rwlock_free(t_systhread_rwlock lock);
long systhread_rwlock_rdlock(t_systhread_rwlock lock);
long systhread_rwlock_tryrdlock(t_systhread_rwlock lock);
/* Read and write holds have separate unlock calls, so the release must match the way the lock was
   taken. */
long systhread_rwlock_rdunlock(t_systhread_rwlock lock);
long systhread_rwlock_wrlock(t_systhread_rwlock lock);
long systhread_rwlock_trywrlock(t_systhread_rwlock lock);
long systhread_rwlock_wrunlock(t_systhread_rwlock lock);
long systhread_rwlock_setspintime(t_systhread_rwlock lock, double ms);
long systhread_rwlock_getspintime(t_systhread_rwlock lock, double *ms);
/* The argument crosses to the new thread as a bare pointer: what it points to must stay alive
   until the thread has finished with it. */
long systhread_create(void *(*fn)(void *), void *arg, long stacksize, long priority, long flags,
                      t_systhread *thread);
void systhread_exit(long status);
/* The status comes back unsigned although systhread_exit takes a signed long, so an exit value of
   -1 cannot be read back as negative. */
long systhread_join(t_systhread thread, unsigned int *status);
long systhread_terminate(t_systhread thread);
t_systhread systhread_self(void);
void systhread_sleep(long n);
long systhread_setpriority(t_systhread thread, long priority);
long systhread_getpriority(t_systhread thread);
short systhread_ismainthread(void);
short systhread_istimerthread(void);

void systhread_eliminatedenormals(void);
long systhread_key_create(t_systhread_key *key, void (*destructor)(void *));
long systhread_key_delete(t_systhread_key key);
long systhread_setspecific(t_systhread_key key, const void *value);
void *systhread_getspecific(t_systhread_key key);

long systhread_detach(t_systhread thread);
short systhread_isaudiothread(void);
void systhread_markasaudiothread_begin(void);
void systhread_markasaudiothread_end(void);

#ifdef __cplusplus
}
#endif

#endif
