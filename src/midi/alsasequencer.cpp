/* The kernel's ALSA sequencer behind the driver's seam, through libasound. */
#include <poll.h>

#include <atomic>

#include "midi/sysmidi.h"
#include "midi/sequencer.h"

namespace {

using namespace zov::midi;

/* libasound writes its own errors to standard error; the driver reports them in the system log. */
void quietLibrary(const char *, int, const char *, int, const char *, ...) {}

// Holds one sequencer handle for its whole life. Every method except open and the destructor
// passes seq_ to libasound unchecked, so they need a successful open first.
class AlsaSequencer : public Sequencer {
public:
    ~AlsaSequencer() override
    {
        if (seq_)
            snd_seq_close(seq_);
    }
    bool open(const char *clientName, std::string *error) override
    {
        // Installed before the open, so that a failing open already goes through the silent
        // handler and the reason travels only in *error.
        snd_lib_error_set_handler(&quietLibrary);
        // Non-blocking mode is what lets read() drain the queue and then answer false; in blocking
        // mode the loop around it would hang on an empty queue.
        const int err = snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
        if (err < 0) {
            // Null keeps the destructor from closing a handle that was never opened.
            seq_ = nullptr;
            *error = snd_strerror(err);
            return false;
        }
        snd_seq_set_client_name(seq_, clientName);
        return true;
    }
    int clientId() override { return snd_seq_client_id(seq_); }
    std::vector<SequencerPort> ports() override
    {
        std::vector<SequencerPort> found;
        snd_seq_client_info_t *client;
        snd_seq_port_info_t *port;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        // The query answers the next higher number, so -1 makes client 0 the first candidate.
        snd_seq_client_info_set_client(client, -1);
        const int self = clientId();
        while (snd_seq_query_next_client(seq_, client) >= 0) {
            const int c = snd_seq_client_info_get_client(client);
            // Leaving out our own client keeps the ports made by createPort from being offered
            // back as foreign ones.
            if (c == SND_SEQ_CLIENT_SYSTEM || c == self)
                continue;
            snd_seq_port_info_set_client(port, c);
            // Starts again before port 0 for each client.
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(seq_, port) >= 0) {
                const unsigned caps = snd_seq_port_info_get_capability(port);
                if (caps & SND_SEQ_PORT_CAP_NO_EXPORT)
                    continue;
                // Both bits must be set: a port with READ but no SUBS_READ can be read, yet others
                // may not subscribe to it, so it does not count as readable.
                const bool readable = (caps & (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ)) ==
                                      (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
                const bool writable = (caps & (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE)) ==
                                      (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
                if (readable || writable)
                    found.push_back({c, snd_seq_port_info_get_port(port), snd_seq_port_info_get_name(port), readable, writable});
            }
        }
        return found;
    }
    int createPort(const std::string &name, bool input) override
    {
        // Capabilities are seen from the other side: our input is a port that others write to, our
        // output one that they read from.
        const unsigned caps = input ? SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE
                                    : SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
        return snd_seq_create_simple_port(seq_, name.c_str(), caps,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    }
    void deletePort(int port) override { snd_seq_delete_simple_port(seq_, port); }
    // Here own is the receiving end; in connectTo it is the sending end.
    bool connectFrom(int own, int client, int port) override { return snd_seq_connect_from(seq_, own, client, port) >= 0; }
    void disconnectFrom(int own, int client, int port) override { snd_seq_disconnect_from(seq_, own, client, port); }
    bool connectTo(int own, int client, int port) override { return snd_seq_connect_to(seq_, own, client, port) >= 0; }
    void disconnectTo(int own, int client, int port) override { snd_seq_disconnect_to(seq_, own, client, port); }
    void listenToAnnouncements() override
    {
        // Without SUBS_WRITE other clients cannot subscribe to this port. Its events arrive
        // through read() mixed with the MIDI input.
        const int own = snd_seq_create_simple_port(seq_, "announce", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                   SND_SEQ_PORT_TYPE_APPLICATION);
        if (own >= 0)
            snd_seq_connect_from(seq_, own, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    }
    // Bypasses the library's output buffer, so no drain call is needed afterwards.
    int send(snd_seq_event_t *event) override { return snd_seq_event_output_direct(seq_, event); }
    // Copies the event structure only. The data of a variable-length event, such as system
    // exclusive, still lies in the library's input buffer, so it must be used before the next
    // read.
    bool read(snd_seq_event_t *event) override
    {
        snd_seq_event_t *in = nullptr;
        if (snd_seq_event_input(seq_, &in) < 0 || !in)
            return false;
        *event = *in;
        return true;
    }
    int pollDescriptor() override
    {
        struct pollfd fd {};
        if (snd_seq_poll_descriptors(seq_, &fd, 1, POLLIN) != 1)
            return -1;
        return fd.fd;
    }

private:
    snd_seq_t *seq_ = nullptr;
};

std::unique_ptr<Sequencer> kernelSequencer() { return std::make_unique<AlsaSequencer>(); }
// Atomic, so one thread can replace the factory while another is making a sequencer.
std::atomic<SequencerFactory> g_factory{&kernelSequencer};

} // namespace

namespace zov::midi {

// Null restores the kernel sequencer. Sequencers already made are not affected.
void setSequencerFactory(SequencerFactory factory) { g_factory.store(factory ? factory : &kernelSequencer); }
std::unique_ptr<Sequencer> makeSequencer() { return g_factory.load()(); }
// Ignores the installed factory, unlike makeSequencer.
std::unique_ptr<Sequencer> makeAlsaSequencer() { return kernelSequencer(); }

} // namespace zov::midi
