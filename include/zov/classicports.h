/* The classic calls that give an object its inlets and outlets, and the sending of a list of
   atoms by its first atom, over the inlet records and outlets of this layer. */
#ifndef ZOV_CLASSICPORTS_H
#define ZOV_CLASSICPORTS_H

#include "zov/ports.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An inlet of x that passes the message s to owner as the message s1. */
t_inlet *inlet4(void *x, void *owner, const char *s, const char *s1);
t_outlet *floatout(void *x);
t_outlet *listout(void *x);
void outlet_atoms(void *out, short argc, t_atom *argv);

#ifdef __cplusplus
}
#endif

#endif
