/* The classic calls that give an object its inlets and outlets, and the sending of a list of
   atoms by its first atom, over the inlet records and outlets of this layer. Classic code makes
   its ports from right to left: each new inlet record and outlet goes first in its chain. */
#ifndef ZOV_MESSAGING_CLASSICPORTS_H
#define ZOV_MESSAGING_CLASSICPORTS_H

#include "kernel/atomarray.h"
#include "kernel/types.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "zov/ports.h"
#include "zov/classicports.h"

#ifdef __cplusplus
extern "C" {
#endif

/* inlet_new, intin and floatin, outlet_new, bangout and intout: zov/ports.h. intin and floatin
   with another n than 1..9 post "- external object error:" and "inlet %ld out of range" and
   answer null. */

/* One atom goes out as its own message (a symbol without arguments, "float", "int"); several
   go out with a leading symbol as the selector of the rest, else all as "list"; none sends
   nothing. */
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
