/* A fixed-size ring of fixed-size elements between one producer thread and one consumer
   thread, without a lock: the producer (an audio or device thread) never blocks. */
#ifndef ZOV_KERNEL_LOCKFREEQUEUE_H
#define ZOV_KERNEL_LOCKFREEQUEUE_H

#include <stdint.h>

#include "kernel/types.h"
#include "zov/lockfreequeue.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Each counter advances by 2 per element: to an odd value before the slot is copied and to
   the next even value after, so an odd difference means the other side is mid-copy. Each
   side writes only its own counter. */
struct lockfreequeue {
    uint32_t lf_write;     /* producer's counter */
    uint32_t lf_read;      /* consumer's counter */
    uint32_t lf_capacity;  /* slots, a power of two */
    uint32_t lf_range;     /* 2 x capacity */
    uint32_t lf_elemsize;  /* slot stride in bytes, a power of two */
    char *lf_buffer;       /* capacity x stride bytes */
    uint32_t lf_copysize;  /* the element size asked for: the bytes a push or pop copies */
};

/* Results of push and pop. */
enum {
    LOCKFREEQUEUE_DONE = 0,
    LOCKFREEQUEUE_FULL = 1,  /* push: no free slot */
    LOCKFREEQUEUE_EMPTY = 1, /* pop: no element */
    LOCKFREEQUEUE_BUSY = 2   /* the other side is copying the slot concerned: try again */
};

/* A new empty queue (a capacity below 2 means 32 slots, an element size below 1 means 8
   bytes; slots and stride are rounded up to powers of two), or null when it cannot be made.
   Push and pop copy the element size asked for. */
/* Replaces the slots (contents lost): -1 when nothing would change, 0 done, -4 when the new
   slots cannot be made (the queue is then unchanged). Neither side may use the queue
   meanwhile. */
long lockfreequeue_resize(t_lockfreequeue *queue, long capacity, long elemsize);

#ifdef __cplusplus
}
#endif

#endif
