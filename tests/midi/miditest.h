/* What the MIDI suites share: the layers started as the program starts them, the registry
   made once with a fake driver "fakemidi" whose ports each test makes afresh, the bytes the
   driver was asked to send, and input delivered through the ring and a scheduler poll. */
#ifndef ZOV_TESTS_MIDI_MIDITEST_H
#define ZOV_TESTS_MIDI_MIDITEST_H

#include <string>
#include <vector>

#include "midi/sysmidi.h"
#include "objects/objectstest.h"

namespace zovtest {

/* One call of the fake driver's output function. */
struct SentBytes {
    t_midiport *port;
    long count;
    unsigned char b0, b1, b2;
    bool operator==(const SentBytes &o) const
    {
        return port == o.port && count == o.count && b0 == o.b0 && b1 == o.b1 && b2 == o.b2;
    }
};

/* The fake driver's record of what the layer asked of it. */
struct FakeDriverLog {
    std::vector<SentBytes> sent;
    std::vector<std::string> calls; /* "openports", "portenable <name> <previous>", ... */
};

class MidiTest : public ObjectsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    /* Removes every port of the fake driver and makes these, input and output, with the given
       flags, after the built-in driver's ports. */
    void makePorts(const std::vector<std::string> &inputs, const std::vector<std::string> &outputs,
                   long flags = SYSMIDI_ENABLED | SYSMIDI_SAVED);
    /* Enqueues bytes from a port (stamped now) and runs the scheduler until the ring is empty. */
    void deliver(t_midiport *port, const std::vector<unsigned char> &bytes);
    static t_object *driver();
    static FakeDriverLog takeLog();
    /* Whether the fake driver lets a port be deleted. */
    static void allowDeletion(bool allow);
    /* The preferences folder's path id and a file's text in it ("" when missing). */
    static short prefsFolder();
    static std::string prefsFileText(const std::string &name);
    static void writePrefsFile(const std::string &name, const std::string &text);
    static void removePrefsFile(const std::string &name);
};

/* The fake driver's class: made once; a second driver of another name for the case-blind
   lookup. */
t_object *newFakeDriver(const char *name);

} // namespace zovtest

#endif
