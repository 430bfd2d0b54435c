/* Inlet records: the second and further inlets of an object. */
#ifndef ZOV_INLETS_H
#define ZOV_INLETS_H

#include "zov/ports.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

t_inlet *inlet_append(t_object *owner, t_object *target, t_symbol *accepted, t_symbol *translated);
void inlet_delete(t_inlet *x);
void inlet_to(t_inlet *x, t_object *target);

/* Queries */
long inlet_count(t_object *x);
t_object *inlet_nth(t_object *x, long index);

/* Assistance */
void stdinletinfo(t_object *x, void *box, long index, char *cold);

/* dst must hold ASSIST_STRING_MAX bytes. */
void assist_string(short id, long msg, long arg, short firstin, short firstout, char *dst, ...);

#ifdef __cplusplus
}
#endif

#endif
