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

enum {
    EVENTCONTEXT_CLASS_UNKNOWN = 0,
    EVENTCONTEXT_CLASS_STARTUP = 1,
    EVENTCONTEXT_CLASS_UI = 2,
    EVENTCONTEXT_CLASS_QUEUE = 3,
    EVENTCONTEXT_CLASS_SCHEDULER = 4,
    EVENTCONTEXT_CLASS_SYSQUEUE = 5,
    EVENTCONTEXT_CLASS_AUDIO = 6,
    EVENTCONTEXT_CLASS_MIDI = 7,
    EVENTCONTEXT_CLASS_LOADING = 8
};

enum {
    EVENTCONTEXT_VARIANT_NONE = 0,
    EVENTCONTEXT_VARIANT_COMMAND = 256,
    EVENTCONTEXT_VARIANT_MOUSE = 512,
    EVENTCONTEXT_VARIANT_KEYBOARD = 768,
    EVENTCONTEXT_VARIANT_ENTERTEXT = 769,
    EVENTCONTEXT_VARIANT_PAINT = 770,
    EVENTCONTEXT_VARIANT_WINDOW = 771,
    EVENTCONTEXT_VARIANT_CONSTRUCTION = 1024,
    EVENTCONTEXT_VARIANT_LOADBANG = 1025,
    EVENTCONTEXT_VARIANT_ZOVTILDE = 1026,
    EVENTCONTEXT_VARIANT_AZVD = 1027
};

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
