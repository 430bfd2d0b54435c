/* What the files of the registry share: its record, its symbols and the seams tests and the
   menu layer fill. */
#ifndef ZOV_MIDI_SYSMIDIINTERNAL_H
#define ZOV_MIDI_SYSMIDIINTERNAL_H

#include <atomic>
#include <vector>

#include "midi/sysmidi.h"
#include "object/classes.h"

struct sysmidi {
    t_object s_ob;
    std::atomic<long> s_readpos;  /* the ring's positions; records are guarded by the ring lock */
    std::atomic<long> s_writepos;
    long s_ringsize;
    unsigned char *s_ring;        /* ring size plus the slack one record may run past it */
    t_linklist *s_drivers;
    t_linklist *s_inports;
    t_linklist *s_outports;
    char s_portsopened;
};

namespace zov::midi {

/* A record carries at most this many bytes; longer runs are split. */
constexpr long kMaxRecordBytes = 256;
constexpr long kRingSize = 150000;
constexpr long kRingSlack = 300;

/* The port list of a direction, or null without a registry. */
t_linklist *portList(long isinput);
/* The ports of a direction, in order (a snapshot). */
std::vector<t_midiport *> ports(long isinput);
/* Start-up's look for driver bundles: every bundle of a "mididrivers" folder on the search
   path is tried (sysmidi_tryfolder). */
void loadDriverFolder(t_sysmidi *x);
/* The drivers, in load order (a snapshot). */
std::vector<t_object *> drivers();
inline t_mididriver *asDriver(t_object *driver) { return reinterpret_cast<t_mididriver *>(driver); }

/* The ring (sysmidiring.cpp): made with the registry; drops are counted and reported on the
   main thread once per burst. */
void ringAllocate(t_sysmidi *x);
/* Makes every unread record of the port point at no port (before the port is freed). */
void ringForgetPort(t_midiport *port);
/* Packets dropped since the last report (tests). */
long ringDropped();

/* The registry's message table (sysmidimessages.cpp). */
void addRegistryMethods(t_class *c);

/* The port popup menu: shows the items with the checked index, placed by the offsets from the
   mouse (the menu layer knows where the mouse is), and answers
   the chosen index, or -1 when cancelled. Until the menu layer exists every menu is
   cancelled; tests install their own. */
struct PortMenu {
    std::vector<t_symbol *> items; /* the empty symbol is a separator */
    long checked;
    long dx, dy;
};
using PortMenuShower = long (*)(const PortMenu &menu);
void setPortMenuShower(PortMenuShower shower);

/* The live MIDI objects, told of deleted ports even when no patcher holds them. */
void addLiveObject(t_object *x);
void removeLiveObject(t_object *x);
std::vector<t_object *> liveObjects();

} // namespace zov::midi

#endif
