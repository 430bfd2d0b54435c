/* Event contexts: per thread, what started the work that runs now (a click, a scheduler tick, a
   queued task, a file being loaded...), nested through each context's link to the one it
   replaced. */
#ifndef ZOV_EVENTCONTEXT_H
#define ZOV_EVENTCONTEXT_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct usergesture t_usergesture;
typedef struct eventcontext t_eventcontext;
typedef void (*t_usergesture_fn)(void *data);

t_eventcontext *eventcontext_begin(t_atom_long ec_class, t_atom_long variant, t_atom_long detail, t_object *object);
void eventcontext_end(void);
t_eventcontext *eventcontext_get(void);
t_eventcontext *eventcontext_set(t_eventcontext *record);
t_usergesture *usergesture_begin(t_atom_long kind);
void usergesture_end(void);
long usergesture_add_uvra_undo_subscriber(t_usergesture_fn fn, void *data);

/* Kept for older externals. */
void notify_free(void);
void inspector_open(void);
long rescopy(void);

#ifdef __cplusplus
}
#endif

#endif
