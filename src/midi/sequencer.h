/* The small seam between the built-in ALSA driver and the ALSA sequencer: clients, ports,
   subscriptions, events and the system announcements. The program uses the kernel's
   sequencer through libasound; tests put a sequencer of their own behind the same seam.
   Events are the sequencer's own records (snd_seq_event_t), which need no kernel. */
#ifndef ZOV_MIDI_SEQUENCER_H
#define ZOV_MIDI_SEQUENCER_H

#include <alsa/asoundlib.h>

#include "midi/sysmidi.h"

#include <memory>
#include <string>
#include <vector>

namespace zov::midi {

/* A port of another client that others may subscribe to. */
struct SequencerPort {
    int client;
    int port;
    std::string name;
    bool readable; /* a source: its events can be read (an input of ours) */
    bool writable; /* a destination: events can be written to it (an output of ours) */
};

class Sequencer {
public:
    virtual ~Sequencer() = default;
    /* Opens a non-blocking client of that name; false with the reason. */
    virtual bool open(const char *clientName, std::string *error) = 0;
    virtual int clientId() = 0;
    /* Every other client's subscribable ports (not the system client). */
    virtual std::vector<SequencerPort> ports() = 0;
    /* A port of ours: readable by others (output) or writable by others (input); -1 on failure. */
    virtual int createPort(const std::string &name, bool input) = 0;
    virtual void deletePort(int port) = 0;
    /* Subscriptions: events of (client, port) to our port, and ours to (client, port). */
    virtual bool connectFrom(int ownPort, int client, int port) = 0;
    virtual void disconnectFrom(int ownPort, int client, int port) = 0;
    virtual bool connectTo(int ownPort, int client, int port) = 0;
    virtual void disconnectTo(int ownPort, int client, int port) = 0;
    /* Port start and exit announcements arrive as events. */
    virtual void listenToAnnouncements() = 0;
    /* Sends at once, bypassing any queue; negative on failure. */
    virtual int send(snd_seq_event_t *event) = 0;
    /* The next waiting event, without blocking; false when none. */
    virtual bool read(snd_seq_event_t *event) = 0;
    /* A descriptor that polls readable while events wait. */
    virtual int pollDescriptor() = 0;
};

using SequencerFactory = std::unique_ptr<Sequencer> (*)();
/* The sequencer the built-in driver opens: the kernel's unless a test installs another. */
void setSequencerFactory(SequencerFactory factory);
std::unique_ptr<Sequencer> makeSequencer();
std::unique_ptr<Sequencer> makeAlsaSequencer();

/* Makes the built-in driver ("coremidi") and adds it to the registry (start-up step 3). */
void addBuiltInDriver(t_sysmidi *registry);

} // namespace zov::midi

#endif
