/* The MIDI port record: made by the system MIDI layer for its drivers, read by them, and carrying
   the receive state of the scheduler's packet router (the last five fields), which persists
   between packets so that running status and an open system-exclusive message carry over from one
   packet of a port to the next. */
#ifndef ZOV_MIDIPORT_H
#define ZOV_MIDIPORT_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct midiport t_midiport;

#ifdef __cplusplus
}
#endif

#endif
