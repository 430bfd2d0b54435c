/* Inlets and outlets: where an object receives messages besides its leftmost inlet, and where it
   sends them. Outlets deliver at once, depth first; the sending calls answer 1 when delivered. */
#ifndef ZOV_PORTS_H
#define ZOV_PORTS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct inlet t_inlet;
typedef struct outlet t_outlet;

/* An inlet for the named message (null: any message) whose target is the object itself. */
t_inlet *inlet_new(void *x, const char *s);
/* Inlets that turn "int" into "in1".."in9" and "float" into "ft1".."ft9". */
t_inlet *intin(void *x, short n);
t_inlet *floatin(void *x, short n);

/* An outlet of the named message type (null: any message). New outlets go to the left of
   those made before. */
t_outlet *outlet_new(void *x, const char *s);
t_outlet *bangout(void *x);
t_outlet *intout(void *x);

long outlet_bang(t_outlet *x);
long outlet_int(t_outlet *x, t_atom_long n);
long outlet_float(t_outlet *x, double f);
long outlet_list(t_outlet *x, t_symbol *s, short argc, t_atom *argv);
long outlet_anything(t_outlet *x, t_symbol *s, short argc, t_atom *argv);

#ifdef __cplusplus
}
#endif

#endif
