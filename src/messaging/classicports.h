/* The classic calls that give an object its inlets and outlets, and the sending of a list of
   atoms by its first atom, over the inlet records and outlets of this layer. Classic code makes
   its ports from right to left: each new inlet record and outlet goes first in its chain. */
#ifndef ZOV_MESSAGING_CLASSICPORTS_H
#define ZOV_MESSAGING_CLASSICPORTS_H

#include "kernel/atomarray.h"
#include "kernel/types.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An inlet for the named message (null: any message) whose target is the object itself. */
t_inlet *inlet_new(void *x, const char *s);
/* An inlet of x that passes the message s to owner as the message s1. */
t_inlet *inlet4(void *x, void *owner, const char *s, const char *s1);
/* Inlets that turn "int" into "in1".."in9" and "float" into "ft1".."ft9"; another n posts
   "- external object error:" and "inlet %ld out of range" and answers null. */
t_inlet *intin(void *x, short n);
t_inlet *floatin(void *x, short n);

/* An outlet of the named message type (null: any message). */
t_outlet *outlet_new(void *x, const char *s);
t_outlet *bangout(void *x);
t_outlet *intout(void *x);
t_outlet *floatout(void *x);
t_outlet *listout(void *x);

/* One atom goes out as its own message (a symbol without arguments, "float", "int"); several
   go out with a leading symbol as the selector of the rest, else all as "list"; none sends
   nothing. */
void outlet_atoms(void *out, short argc, t_atom *argv);
/* With a prefix that is not the empty symbol, the prefix is the selector of all the atoms;
   otherwise as outlet_atoms. */
void outlet_atoms_prefix(void *out, t_symbol *prefix, long argc, t_atom *argv);
/* The array's atoms, copied first: a leading symbol is the selector of the rest, else all go
   as "list" (also when there are none). */
void outlet_atomarray(void *out, t_atomarray *array);

#ifdef __cplusplus
}
#endif

#endif
