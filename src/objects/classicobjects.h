/* The classic message objects that users type into object boxes: their registration at
   start-up and the creation functions the object maker "#N" and the box layer call. Each
   class's initialisation function makes its class, registers it in "box" with its aliases and
   keeps it where its creation function reads it. A creation function answers null, after a
   console line, when the object cannot be made; the box layer then makes a placeholder. */
#ifndef ZOV_OBJECTS_CLASSICOBJECTS_H
#define ZOV_OBJECTS_CLASSICOBJECTS_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers every classic class in its fixed order; a second call does nothing. */
void internals_initclass(void);

/* trigger ("t"), unpack, pack ("list") */
void trigger_initclass(void);
void *trigger_new(t_symbol *s, long argc, t_atom *argv);
void unpack_initclass(void);
void *unpack_new(t_symbol *s, long argc, t_atom *argv);
void pack_initclass(void);
void *pack_new(t_symbol *s, long argc, t_atom *argv);

/* route ("routepass"), messfilt, select ("sel", made by the object maker), switch */
void route_initclass(void);
void *route_new(t_symbol *s, long argc, t_atom *argv);
void *messfilt_new(t_symbol *s, long argc, t_atom *argv);
/* How an argument matches the first atom of a list: 0 no match, 1 by value, 2 by kind (the
   argument "list" against a number). */
long route_matchatom(const t_atom *pattern, const t_atom *input);
void c_sel(void);
void *select_new(t_symbol *s, long argc, t_atom *argv);
void switch_initclass(void);
void *switch_new(long count, long initial);

/* midiparse and midiformat: MIDI bytes to channel messages and back */
void midiparse_initclass(void);
void *midiparse_new(void);
void midiformat_initclass(void);
void *midiformat_new(t_atom_long channel);

/* setclock: a named clock source (made by the object maker) */
void *setclock_new(t_symbol *s, long argc, t_atom *argv);

/* send ("s"), receive ("r"), value ("v") */
void send_initclass(void);
void *send_new(t_symbol *name);
void receive_initclass(void);
void *receive_new(t_symbol *name);
void value_initclass(void);
void *value_new(t_symbol *s, long argc, t_atom *argv);

/* gate, grab, int ("i") */
void gate_initclass(void);
void *gate_new(long outlets, long open);
void gate_free(void *x);
void grab_initclass(void);
void *grab_new(long outlets, t_symbol *name);
void integer_initclass(void);
void *integer_new(long value);

/* The patcher event objects: loadbang, closebang, freebang, active, key, keyup */
void loadbang_initclass(void);
void *loadbang_new(void);
void closebang_initclass(void);
void *closebang_new(void);
void freebang_initclass(void);
void *freebang_new(void);
void active_initclass(void);
void *active_new(void);
/* Start-up calls these early and internals_initclass again; the classes are made once. */
void key_initclass(void);
void *key_new(void);
void keyup_initclass(void);
void *keyup_new(void);

#ifdef __cplusplus
}

namespace zov::objects {

/* Fills the object maker's constructors of this layer ("unpack", "select", "sel") and adds
   internals_initclass to the end of the object system's start-up, so that it runs before the
   global-symbol class. Call before the object system starts, or after it: then it runs at
   once. Main thread. */
void startup();

/* Only the object maker's constructors of this layer, with the seams of the patcher-facing
   objects (the patcher's name listeners, the loader's opened_load): for the application,
   whose own start-up runs internals_initclass at its place. */
void fillMakerSeams();

using InitStep = void (*)();

/* Fills the empty step of a classic class not built here (e.g. "loadbang", "print"), keeping
   its place in the registration order; false for a name that has no step or a step already
   run. Call before internals_initclass runs. */
bool setInitStep(const char *className, InitStep step);

/* The class names of the registration order, one per step, in order. */
const char *const *registrationOrder(long *count);

} // namespace zov::objects
#endif

#endif
