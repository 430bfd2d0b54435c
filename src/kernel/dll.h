/* Dynamic list entries: the doubly linked records from which outlets build their chains of
   connections and inlets their lists of connected outlets. An entry's per-object store
   carries the monitors of watchpoints. */
#ifndef ZOV_KERNEL_DLL_H
#define ZOV_KERNEL_DLL_H

#include "kernel/hashtab.h"
#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Flag bits of an outlet connection. */
enum {
    DLL_FLAG_MONITORED = 0x1, /* the store holds a monitor told of every delivery */
    DLL_FLAG_BREAKPOINT = 0x2 /* the message trace stops here */
};

typedef struct dll {
    t_object d_ob;
    struct dll *d_next;
    struct dll *d_prev;
    void *d_x1;           /* outlet connection: the receiver; inlet list: the connection record */
    method d_x2;          /* outlet connection: the receiver's cached method; inlet list: the outlet */
    t_atom_long d_flags;  /* DLL_FLAG_... */
    t_hashtab *d_obex;    /* the entry's per-object store */
} t_dll;

void dll_initclass(void);
/* A new first entry in front of next (whose previous becomes the new entry). */
t_dll *dll_new(t_dll *next);
void dll_free(t_dll *x);
void dll_addentry(t_dll *x, t_atom_long flags, t_symbol *key, t_object *value);
void dll_removeentry(t_dll *x, t_atom_long flags, t_symbol *key);
void dll_notify(t_dll *x, t_symbol *key, t_symbol *selector, long argc, t_atom *argv);

#ifdef __cplusplus
}
#endif

#endif
