/* Event contexts: per thread, what started the work that runs now (a click, a scheduler tick,
   a queued task, a file being loaded...), nested through each context's link to the one it
   replaced. User gestures: per thread, a continuous user action whose end subscribers hear. */
#ifndef ZOV_OBJECT_EVENTCONTEXT_H
#define ZOV_OBJECT_EVENTCONTEXT_H

#include "kernel/linklist.h"
#include "kernel/types.h"
#include "zov/eventcontext.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Records in the shared pool; more contexts at once come from the heap. */
enum { EVENTCONTEXT_POOL_SIZE = 32 };

struct eventcontext {
    t_atom_long ec_class;
    t_atom_long ec_variant;
    t_atom_long ec_detail;
    t_object *ec_object;
    struct eventcontext *ec_previous;
    int32_t ec_inuse; /* 1 while a pool record is taken; claimed by compare-and-swap */
};

t_eventcontext *eventcontext_new(t_atom_long ec_class, t_atom_long variant, t_atom_long detail, t_object *object);
void eventcontext_free(t_eventcontext *record);
void eventcontext_startup(void);

typedef struct usergesture_subscriber {
    t_usergesture_fn fn;
    void *data;
} t_usergesture_subscriber;

struct usergesture {
    t_atom_long kind;
    t_linklist *subscribers; /* of t_usergesture_subscriber, made on the first subscription */
};

t_usergesture *usergesture_get(void);
void usergesture_set(t_usergesture *gesture);
long usergesture_isopen(t_atom_long kind);
long usergesture_add_subscriber_unique(t_usergesture *gesture, const t_usergesture_subscriber *subscriber);
void usergesture_free(t_usergesture *gesture);
void usergesture_end_subscriber(t_usergesture_subscriber *subscriber);

#ifdef __cplusplus
}

namespace zov {

/* Clears x as the subject of the calling thread's contexts: it is being freed. */
void eventcontext_forget_object(t_object *x);

/* True when the record is one of the pool's (for tests of the pool's use). */
bool eventcontext_is_pooled(const t_eventcontext *record);

} // namespace zov
#endif

#endif
