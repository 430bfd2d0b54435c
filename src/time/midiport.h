/* The MIDI port record: made by the system MIDI layer for its drivers, read by them, and
   carrying the receive state of the scheduler's packet router (the last five fields), which
   persists between packets so that running status and an open system-exclusive message carry
   over from one packet of a port to the next. Field order is what drivers compile against. */
#ifndef ZOV_TIME_MIDIPORT_H
#define ZOV_TIME_MIDIPORT_H

#include <stdint.h>

#include "kernel/types.h"
#include "zov/midiport.h"

#ifdef __cplusplus
extern "C" {
#endif

struct midiport {
    t_symbol *p_name;         /* shown to the user, written in preference files */
    t_object *p_driver;       /* the driver object that owns the port */
    uint64_t p_drivervalue;   /* the driver's value at creation; only listed */
    int64_t p_id;             /* unique, from sysmidi_uniqueid */
    int16_t p_abbrev;         /* 0 none, 1 "a", 2 "b" ... */
    int16_t p_offset;         /* added to channels 0-15 to make the absolute channel */
    char p_enabled;           /* creation flag bit 1 */
    char p_created;           /* creation flag bit 2: made on request */
    char p_saved;             /* creation flag bit 4: written to the preference file */
    char p_marked;            /* removed by sysmidi_deletemarked */
    uint64_t p_data1;         /* the driver's own value (sysmidi_data1toport) */
    uint64_t p_driverflags;
    uint64_t p_reserved;
    /* The packet router's state, touched by the scheduler that runs it only. */
    int64_t p_kind;           /* bits 4-6 of the last status byte */
    int64_t p_channel;        /* 0-based absolute channel of the last status byte */
    int64_t p_insysex;        /* nonzero while a system-exclusive message is open */
    int64_t p_count;          /* bytes of the packet being delivered */
    unsigned char *p_data;
};

#ifdef __cplusplus
}
#endif

#endif
