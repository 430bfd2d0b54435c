/*
 * Implements the driver's sequencer interface over one lock-guarded World, which the test
 * functions change from the other end. On the way in, injectBytes, plugIn and unplug build an
 * event and push queues it and raises the eventfd; the driver polls that descriptor and takes the
 * event with read. On the way out, send turns the event back into bytes and stores them until
 * takeFakeSent collects them. The sequencer objects hold no state themselves, so ports,
 * subscriptions and queued events outlast any one of them.
 */
#include "midi/fakesequencer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

namespace zovtest {

namespace {

using zov::midi::SequencerPort;

struct World {
    std::mutex lock;
    std::vector<SequencerPort> ports;
    std::set<std::tuple<int, int, int>> subs;
    std::map<int, std::string> own;
    std::vector<SentEvent> sent;
    std::deque<snd_seq_event_t> pending;
    std::vector<std::vector<unsigned char>> sysexData; /* keeps injected system-exclusive bytes alive */
    // In semaphore mode each read takes 1 off the count, so the descriptor stays readable until as
    // many reads as wakes have been made. Without it, one read would clear the count and strand
    // the other queued events. Non-blocking mode makes a read at zero fail instead of hanging.
    int ready = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
};

// The world is never destroyed, so a thread still running while the process exits does not find it
// gone.
World &world()
{
    static World *w = new World;
    return *w;
}

void wake()
{
    const uint64_t one = 1;
    if (write(world().ready, &one, sizeof one) < 0)
        return;
}

std::vector<unsigned char> decode(const snd_seq_event_t *ev)
{
    snd_midi_event_t *coder = nullptr;
    std::vector<unsigned char> bytes(1024);
    if (snd_midi_event_new(1024, &coder) < 0)
        return {};
    // Turns running status off, so the bytes begin with their status byte. An event with no MIDI
    // form, or one too long for the buffer, decodes to a negative length and ends as an empty
    // vector.
    snd_midi_event_no_status(coder, 1);
    const long n = snd_midi_event_decode(coder, bytes.data(), static_cast<long>(bytes.size()), ev);
    snd_midi_event_free(coder);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

class FakeSequencer : public zov::midi::Sequencer {
public:
    bool open(const char *, std::string *) override { return true; }
    int clientId() override { return 128; }
    std::vector<SequencerPort> ports() override
    {
        std::lock_guard<std::mutex> hold(world().lock);
        return world().ports;
    }
    int createPort(const std::string &name, bool) override
    {
        // As the kernel numbers a client's ports: the lowest number free, up to its limit of 254
        // (an event carries a port in one byte, so numbers handed out past that would reach
        // the driver cut short).
        std::lock_guard<std::mutex> hold(world().lock);
        int port = 0;
        // A freed number is handed out again: with 0, 1 and 2 in use and 1 deleted, the next port
        // is 1. The highest number given is 253.
        while (world().own.count(port))
            ++port;
        if (port >= 254)
            return -1;
        world().own[port] = name;
        return port;
    }
    void deletePort(int port) override
    {
        std::lock_guard<std::mutex> hold(world().lock);
        world().own.erase(port);
    }
    bool connectFrom(int own, int client, int port) override
    {
        std::lock_guard<std::mutex> hold(world().lock);
        // Input and output subscriptions share this set and the direction is not kept. Repeating a
        // connection leaves one entry, and one disconnect removes it.
        world().subs.insert({own, client, port});
        return true;
    }
    void disconnectFrom(int own, int client, int port) override
    {
        std::lock_guard<std::mutex> hold(world().lock);
        world().subs.erase({own, client, port});
    }
    bool connectTo(int own, int client, int port) override { return connectFrom(own, client, port); }
    void disconnectTo(int own, int client, int port) override { disconnectFrom(own, client, port); }
    void listenToAnnouncements() override {}
    int send(snd_seq_event_t *ev) override
    {
        // Decoded during the call, because the event and any data it points to belong to the
        // caller.
        SentEvent sent{ev->type, ev->source.port, decode(ev)};
        std::lock_guard<std::mutex> hold(world().lock);
        world().sent.push_back(sent);
        return 0;
    }
    bool read(snd_seq_event_t *ev) override
    {
        std::lock_guard<std::mutex> hold(world().lock);
        if (world().pending.empty())
            return false;
        uint64_t one = 0;
        // push queues the event before it raises the count, so a reader can get here in between
        // and find the count still zero. The event must then stay queued; the wake that follows
        // makes the descriptor readable for it.
        if (::read(world().ready, &one, sizeof one) < 0)
            return false;
        *ev = world().pending.front();
        world().pending.pop_front();
        return true;
    }
    int pollDescriptor() override { return world().ready; }
};

void push(const snd_seq_event_t &ev)
{
    {
        std::lock_guard<std::mutex> hold(world().lock);
        world().pending.push_back(ev);
    }
    // Waking comes after queueing, so the count never runs ahead of the events waiting.
    wake();
}

} // namespace

void installFakeSequencer(const std::vector<SequencerPort> &ports)
{
    {
        std::lock_guard<std::mutex> hold(world().lock);
        // These ports raise no announcement; the driver can learn of them just by asking for
        // ports().
        world().ports = ports;
    }
    zov::midi::setSequencerFactory(&makeFakeSequencer);
}

std::unique_ptr<zov::midi::Sequencer> makeFakeSequencer() { return std::make_unique<FakeSequencer>(); }

std::set<std::tuple<int, int, int>> fakeSubscriptions()
{
    std::lock_guard<std::mutex> hold(world().lock);
    return world().subs;
}

std::vector<SentEvent> takeFakeSent()
{
    std::lock_guard<std::mutex> hold(world().lock);
    std::vector<SentEvent> sent;
    // Swapping empties the store, so each call returns what was sent since the one before.
    sent.swap(world().sent);
    return sent;
}

int fakeOwnPort(const std::string &name)
{
    std::lock_guard<std::mutex> hold(world().lock);
    for (const auto &[port, own] : world().own)
        if (own == name)
            return port;
    return -1;
}

void injectBytes(int ownPort, const std::vector<unsigned char> &bytes)
{
    snd_midi_event_t *coder = nullptr;
    snd_midi_event_new(1024, &coder);
    for (unsigned char b : bytes) {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        // The coder returns 1 on the byte that completes a message: for 0x91, 60, 100 the first
        // two bytes continue and the third pushes one event. An unfinished message at the end is
        // dropped with the coder.
        if (snd_midi_event_encode_byte(coder, b, &ev) != 1)
            continue;
        if (ev.type == SND_SEQ_EVENT_SYSEX) {
            std::lock_guard<std::mutex> hold(world().lock);
            // The event points into the coder's buffer, which is reused and then freed, while the
            // driver reads the event later on its own thread. The bytes are copied into the world,
            // and growing the outer vector moves the inner ones without moving their data, so
            // earlier pointers hold.
            world().sysexData.emplace_back(static_cast<unsigned char *>(ev.data.ext.ptr),
                                           static_cast<unsigned char *>(ev.data.ext.ptr) + ev.data.ext.len);
            ev.data.ext.ptr = world().sysexData.back().data();
        }
        ev.dest.client = 128;
        ev.dest.port = static_cast<unsigned char>(ownPort);
        push(ev);
    }
    snd_midi_event_free(coder);
}

void plugIn(const SequencerPort &port)
{
    {
        std::lock_guard<std::mutex> hold(world().lock);
        // The list changes before the announcement goes out, so a driver that answers it by asking
        // for ports() finds the new port there.
        world().ports.push_back(port);
    }
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    ev.type = SND_SEQ_EVENT_PORT_START;
    ev.data.addr.client = static_cast<unsigned char>(port.client);
    ev.data.addr.port = static_cast<unsigned char>(port.port);
    push(ev);
}

// Removes the port before announcing it, and announces even when no such port was listed.
// Subscriptions to it stay recorded until the driver disconnects them.
void unplug(int client, int port)
{
    {
        std::lock_guard<std::mutex> hold(world().lock);
        auto &ports = world().ports;
        ports.erase(std::remove_if(ports.begin(), ports.end(),
                                   [&](const SequencerPort &p) { return p.client == client && p.port == port; }),
                    ports.end());
    }
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    ev.type = SND_SEQ_EVENT_PORT_EXIT;
    ev.data.addr.client = static_cast<unsigned char>(client);
    ev.data.addr.port = static_cast<unsigned char>(port);
    push(ev);
}

} // namespace zovtest
