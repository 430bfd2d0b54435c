/* A fixed-size ring of fixed-size elements between one producer thread and one consumer thread,
   without a lock: the producer (an audio or device thread) never blocks. */
#ifndef ZOV_LOCKFREEQUEUE_H
#define ZOV_LOCKFREEQUEUE_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct lockfreequeue t_lockfreequeue;

t_lockfreequeue *lockfreequeue_new(long capacity, long elemsize);

/* 0 done, 1 full, 2 busy; -1 for a null queue or element. */
long lockfreequeue_push(t_lockfreequeue *queue, const void *element);

/* 0 done, 1 empty, 2 busy; -1 for a null queue or element. */
long lockfreequeue_pop(t_lockfreequeue *queue, void *element);

/* Releases the slots; the record stays the caller's, to release with sysmem_freeptr. A freed
   queue answers full to push and empty to pop until it is resized. */
void lockfreequeue_free(t_lockfreequeue *queue);

#ifdef __cplusplus
}
#endif

#endif
