/* The system MIDI layer: the registry "sysmidi" (bound to "#SM") between the MIDI drivers and the
   MIDI objects. */
#ifndef ZOV_SYSMIDI_H
#define ZOV_SYSMIDI_H

#include "zov/midiport.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* For drivers */
int64_t sysmidi_uniqueid(void);
t_midiport *sysmidi_createport(int64_t id, uint64_t drivervalue, t_symbol *name, t_object *driver, long isinput,
                               long flags);
void sysmidi_enqbigpacket(t_midiport *port, const unsigned char *bytes, long count, long notimestamp, double time);
void sysmidi_deletemarked(long isinput);
void sysmidi_iterate(void (*fn)(t_midiport *port, void *arg), void *arg, long isinput);
t_midiport *sysmidi_idtoport(int64_t id, long isinput);
t_midiport *sysmidi_data1toport(uint64_t value, long isinput);
t_symbol *sysmidi_indextoname(long index, long isinput);
long sysmidi_numinports(void);
long sysmidi_numoutports(void);

/* For drivers */
t_midiport *sysmidi_nametoport(t_symbol *name, long isinput);

#ifdef __cplusplus
}
#endif

#endif
