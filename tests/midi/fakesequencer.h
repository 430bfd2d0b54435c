/* A sequencer for the built-in driver's tests: other clients' ports, subscriptions and sent
   events kept in memory; events and announcements injected by the test arrive through an
   eventfd that polls readable while they wait. One world per process, shared by every
   sequencer made from it. */
#ifndef ZOV_TESTS_MIDI_FAKESEQUENCER_H
#define ZOV_TESTS_MIDI_FAKESEQUENCER_H

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "midi/sequencer.h"

namespace zovtest {

struct SentEvent {
    int type;
    int source;
    std::vector<unsigned char> bytes; /* the event decoded back to MIDI bytes */
};

/* Installs the fake as the driver's sequencer; the ports the world starts with. */
void installFakeSequencer(const std::vector<zov::midi::SequencerPort> &ports);
std::unique_ptr<zov::midi::Sequencer> makeFakeSequencer();

/* The world's state, each call under its lock. */
std::set<std::tuple<int, int, int>> fakeSubscriptions(); /* (own port, client, port), both directions */
std::vector<SentEvent> takeFakeSent();
/* The own port the driver made for a name ("Zov <name>" or the created port's name), or -1. */
int fakeOwnPort(const std::string &name);
/* Delivers MIDI bytes as an event to one of our ports, from (client, port). */
void injectBytes(int ownPort, const std::vector<unsigned char> &bytes);
/* A port of another client appears or goes, with its announcement. */
void plugIn(const zov::midi::SequencerPort &port);
void unplug(int client, int port);

} // namespace zovtest

#endif
