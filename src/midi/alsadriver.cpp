/* The built-in MIDI driver "coremidi": the ALSA sequencer. "setup" opens the client "Zov" and
   makes a port record for every subscribable port of the other clients (data1 and the driver
   value are client * 256 + port); "openports" subscribes one own port to each enabled input
   and starts the input thread, which waits in poll() on the sequencer and an eventfd (for
   "stop"), decodes each event into one packet (no running status) and stamps it on the timer's
   clock. Output feeds each port's encoder byte by byte, so that three single bytes make the
   same event as one call, and sends at once; one lock covers the encoders and the write
   (libasound's system-exclusive output shares a buffer of the handle). Ports appearing and
   going away (the system announcements) are handled on the main thread. When the sequencer
   cannot be opened the driver is still accepted, with no ports, and says so once in the
   system log. */
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "kernel/classicclass.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "kernel/systimer.h"
#include "midi/sequencer.h"
#include "midi/sysmidiinternal.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "time/deferred.h"

namespace {

using namespace zov::midi;

constexpr long kEncoderBytes = 256;

/* What the driver keeps of one port record: where it meets the sequencer. */
struct Link {
    bool input;
    bool created;       /* our own port that others connect to */
    int client, port;   /* the other end (unused for created ports) */
    int own = -1;       /* our port: subscribed from the source, or sending to the destination */
    bool subscribed = false;
    snd_midi_event_t *coder = nullptr; /* decoder for inputs, encoder for outputs */
};

struct DriverState {
    std::unique_ptr<Sequencer> seq;
    bool open = false;
    std::mutex lock;                          /* guards links, the coders and every write */
    std::map<t_midiport *, Link> links;       /* guarded by lock */
    std::thread input;
    int stopEvent = -1;
    bool started = false;
};

struct t_alsadriver {
    t_mididriver d;
    DriverState *state;
};

t_class *g_class = nullptr;

void freeLink(Link &link)
{
    if (link.coder)
        snd_midi_event_free(link.coder);
    link.coder = nullptr;
}

/* The name of a new port: ALSA's, with " 2", " 3" ... when the direction has it already. */
t_symbol *freeName(const std::string &base, bool input)
{
    std::string name = base;
    for (int n = 2; sysmidi_nametoport(gensym(name.c_str()), input ? 1 : 0); ++n)
        name = base + " " + std::to_string(n);
    return gensym(name.c_str());
}

t_midiport *addPort(t_alsadriver *x, const SequencerPort &p, bool input)
{
    const uint64_t value = static_cast<uint64_t>(p.client) * 256 + static_cast<uint64_t>(p.port);
    t_midiport *port = sysmidi_createport(sysmidi_uniqueid(), value, freeName(p.name, input), &x->d.d_ob, input ? 1 : 0,
                                          SYSMIDI_ENABLED | SYSMIDI_SAVED);
    if (!port)
        return nullptr;
    port->p_data1 = value;
    Link link{input, false, p.client, p.port};
    snd_midi_event_new(kEncoderBytes, &link.coder);
    if (link.coder && input)
        snd_midi_event_no_status(link.coder, 1);
    std::lock_guard<std::mutex> hold(x->state->lock);
    x->state->links[port] = link;
    return port;
}

/* Subscribes or unsubscribes a port's own end to follow its enabled flag (lock held). */
void follow(DriverState *s, t_midiport *port, Link &link)
{
    if (!s->open || link.created)
        return;
    const bool want = port->p_enabled && (s->started || !link.input);
    if (want == link.subscribed)
        return;
    if (want) {
        if (link.own < 0)
            link.own = s->seq->createPort(std::string("Zov ") + port->p_name->s_name, link.input);
        link.subscribed = link.own >= 0 && (link.input ? s->seq->connectFrom(link.own, link.client, link.port)
                                                        : s->seq->connectTo(link.own, link.client, link.port));
    } else {
        if (link.input)
            s->seq->disconnectFrom(link.own, link.client, link.port);
        else
            s->seq->disconnectTo(link.own, link.client, link.port);
        link.subscribed = false;
    }
}

/* Removes the driver's own links to a port, then marks and deletes it (main thread). */
void dropPort(t_alsadriver *x, t_midiport *port)
{
    const long isinput = sysmidi_porttoindex(port, 1) >= 0 ? 1 : 0;
    {
        std::lock_guard<std::mutex> hold(x->state->lock);
        auto found = x->state->links.find(port);
        if (found != x->state->links.end()) {
            if (found->second.own >= 0 && x->state->open)
                x->state->seq->deletePort(found->second.own);
            freeLink(found->second);
            x->state->links.erase(found);
        }
    }
    port->p_marked = 1;
    sysmidi_deletemarked(isinput);
}

/* Announcements, on the main thread: a: client, b: port, c: 1 started, 0 gone. */
void announced(t_alsadriver *x, t_symbol *, short argc, t_atom *argv)
{
    if (argc < 3)
        return;
    const int client = static_cast<int>(atom_getlong(argv)), port = static_cast<int>(atom_getlong(argv + 1));
    const uint64_t value = static_cast<uint64_t>(client) * 256 + static_cast<uint64_t>(port);
    if (atom_getlong(argv + 2)) {
        for (const SequencerPort &p : x->state->seq->ports()) {
            if (p.client != client || p.port != port)
                continue;
            for (bool input : {true, false}) {
                if ((input ? p.readable : p.writable) && !sysmidi_data1toport(value, input ? 1 : 0)) {
                    t_midiport *made = addPort(x, p, input);
                    std::lock_guard<std::mutex> hold(x->state->lock);
                    if (made)
                        follow(x->state, made, x->state->links[made]);
                }
            }
        }
        return;
    }
    for (long isinput : {1L, 0L})
        while (t_midiport *gone = sysmidi_data1toport(value, isinput))
            dropPort(x, gone);
}

/* One event of the input thread: an announcement, or bytes for a port. */
void receive(t_alsadriver *x, snd_seq_event_t *ev)
{
    DriverState *s = x->state;
    if (ev->type == SND_SEQ_EVENT_PORT_START || ev->type == SND_SEQ_EVENT_PORT_EXIT) {
        t_atom a[3];
        atom_setlong(a, ev->data.addr.client);
        atom_setlong(a + 1, ev->data.addr.port);
        atom_setlong(a + 2, ev->type == SND_SEQ_EVENT_PORT_START ? 1 : 0);
        defer_low(x, zov::asMethod(&announced), nullptr, 3, a);
        return;
    }
    std::lock_guard<std::mutex> hold(s->lock);
    for (auto &[port, link] : s->links) {
        /* a disabled port is unsubscribed, so nothing reaches it */
        if (!link.input || link.own != ev->dest.port || !link.coder)
            continue;
        unsigned char bytes[kEncoderBytes];
        snd_midi_event_reset_decode(link.coder);
        const long n = snd_midi_event_decode(link.coder, bytes, sizeof bytes, ev);
        if (n > 0)
            sysmidi_enqbigpacket(port, bytes, n, 0, systimer_gettime());
        else if (ev->type == SND_SEQ_EVENT_SYSEX && ev->data.ext.len > 0)
            sysmidi_enqbigpacket(port, static_cast<const unsigned char *>(ev->data.ext.ptr),
                                 static_cast<long>(ev->data.ext.len), 0, systimer_gettime());
        return;
    }
}

void inputLoop(t_alsadriver *x)
{
    DriverState *s = x->state;
    struct pollfd fds[2] = {{s->seq->pollDescriptor(), POLLIN, 0}, {s->stopEvent, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return;
        snd_seq_event_t ev;
        while (s->seq->read(&ev))
            receive(x, &ev);
    }
}

void driverInfo(t_alsadriver *x)
{
    x->d.d_name = gensym("coremidi");
    x->d.d_accept = 1;
}

void driverSetup(t_alsadriver *x, t_sysmidi *)
{
    DriverState *s = x->state;
    std::string why;
    s->seq = makeSequencer();
    s->open = s->seq && s->seq->open("Zov", &why);
    if (!s->open) {
        cpost("coremidi: no ALSA sequencer (%s): no MIDI ports", why.c_str());
        return;
    }
    s->seq->listenToAnnouncements();
    for (const SequencerPort &p : s->seq->ports()) {
        if (p.readable)
            addPort(x, p, true);
        if (p.writable)
            addPort(x, p, false);
    }
    std::lock_guard<std::mutex> hold(s->lock);
    for (auto &[port, link] : s->links)
        follow(s, port, link);
}

void driverOpenPorts(t_alsadriver *x)
{
    DriverState *s = x->state;
    if (!s->open || s->started)
        return;
    s->stopEvent = eventfd(0, EFD_CLOEXEC);
    {
        std::lock_guard<std::mutex> hold(s->lock);
        s->started = true;
        for (auto &[port, link] : s->links)
            follow(s, port, link);
    }
    s->input = std::thread(&inputLoop, x);
}

void driverStop(t_alsadriver *x)
{
    DriverState *s = x->state;
    if (!s->input.joinable())
        return;
    const uint64_t one = 1;
    if (write(s->stopEvent, &one, sizeof one) < 0)
        cpost("coremidi: the input thread was not told to stop");
    s->input.join();
    close(s->stopEvent);
    s->stopEvent = -1;
    /* stopped ports can be opened again: the subscriptions stay, so nothing is lost meanwhile */
    std::lock_guard<std::mutex> hold(s->lock);
    s->started = false;
}

void driverPortEnable(t_alsadriver *x, t_midiport *port, t_ptr_int)
{
    std::lock_guard<std::mutex> hold(x->state->lock);
    auto found = x->state->links.find(port);
    if (found != x->state->links.end())
        follow(x->state, port, found->second);
}

void createOwnPort(t_alsadriver *x, long argc, t_atom *argv, bool input)
{
    DriverState *s = x->state;
    if (!s->open || argc < 1 || atom_gettype(argv) != ATOM_SYMBOL)
        return;
    t_symbol *name = atom_getsym(argv);
    const int own = s->seq->createPort(name->s_name, input);
    if (own < 0)
        return;
    const uint64_t value = static_cast<uint64_t>(s->seq->clientId()) * 256 + static_cast<uint64_t>(own);
    t_midiport *port = sysmidi_createport(sysmidi_uniqueid(), value, name, &x->d.d_ob, input ? 1 : 0,
                                          SYSMIDI_ENABLED | SYSMIDI_CREATED | SYSMIDI_SAVED);
    if (!port) {
        s->seq->deletePort(own);
        return;
    }
    port->p_data1 = value;
    Link link{input, true, -1, -1, own};
    snd_midi_event_new(kEncoderBytes, &link.coder);
    if (link.coder && input)
        snd_midi_event_no_status(link.coder, 1);
    std::lock_guard<std::mutex> hold(s->lock);
    s->links[port] = link;
}

void driverCreateIn(t_alsadriver *x, t_symbol *, long argc, t_atom *argv) { createOwnPort(x, argc, argv, true); }
void driverCreateOut(t_alsadriver *x, t_symbol *, long argc, t_atom *argv) { createOwnPort(x, argc, argv, false); }

void driverDelete(t_alsadriver *x, t_midiport *port, t_ptr_int, short *result)
{
    *result = 0;
    std::lock_guard<std::mutex> hold(x->state->lock);
    auto found = x->state->links.find(port);
    if (found == x->state->links.end() || !found->second.created)
        return;
    if (x->state->open)
        x->state->seq->deletePort(found->second.own);
    freeLink(found->second);
    x->state->links.erase(found);
    *result = 1;
}

void driverSavePrefs(t_alsadriver *, t_symbol *, t_binbuf *) {}

void driverOutput(t_object *driver, t_midiport *port, long count, unsigned char b0, unsigned char b1, unsigned char b2)
{
    auto *x = reinterpret_cast<t_alsadriver *>(driver);
    DriverState *s = x->state;
    std::lock_guard<std::mutex> hold(s->lock);
    auto found = s->links.find(port);
    if (!s->open || found == s->links.end() || found->second.input || !found->second.coder || found->second.own < 0)
        return;
    Link &link = found->second;
    const unsigned char bytes[3] = {b0, b1, b2};
    for (long i = 0; i < count && i < 3; ++i) {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        if (snd_midi_event_encode_byte(link.coder, bytes[i], &ev) != 1)
            continue;
        snd_seq_ev_set_source(&ev, link.own);
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        s->seq->send(&ev);
    }
}

void driverFree(t_alsadriver *x)
{
    driverStop(x);
    for (auto &[port, link] : x->state->links)
        freeLink(link);
    delete x->state;
}

t_class *driverClass()
{
    if (g_class)
        return g_class;
    using zov::asMethod;
    t_class *c = class_new("coremidi", nullptr, asMethod(&driverFree), sizeof(t_alsadriver), nullptr, 0);
    class_addmethod(c, asMethod(&driverInfo), "mididriverinfo", 0);
    class_addmethod(c, asMethod(&driverSetup), "setup", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&driverOpenPorts), "openports", 0);
    class_addmethod(c, asMethod(&driverStop), "stop", 0);
    class_addmethod(c, asMethod(&driverPortEnable), "portenable", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&driverCreateIn), "createinport", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&driverCreateOut), "createoutport", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&driverDelete), "deleteinport", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&driverDelete), "deleteoutport", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&driverSavePrefs), "saveprefs", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_class = c;
    return c;
}

} // namespace

namespace zov::midi {

void addBuiltInDriver(t_sysmidi *registry)
{
    auto *x = static_cast<t_alsadriver *>(object_alloc(driverClass()));
    if (!x)
        return;
    x->state = new DriverState;
    x->d.d_output = &driverOutput;
    object_method(x, gensym("mididriverinfo"));
    sysmidi_adddriver(registry, x->d.d_name, &x->d.d_ob);
}

} // namespace zov::midi
