/* Port arguments (getmidiargs), the channel-input base and the raw-input base: creation, hub
   delivery, port selection and deleted ports.

   The channel test of an object without a channel outlet compares absolute channels: the
   stored channel is absolute (offset-based when a port was fixed at creation) and so is the
   incoming one before it is made relative to the object's port for the channel outlet. */
#include <atomic>
#include <climits>
#include <cstring>
#include <string>

#include "kernel/classicclass.h"
#include "kernel/classicutilities.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "messaging/outlets.h"
#include "midi/midibases.h"
#include "midi/sysmidiinternal.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "objects/objectkit.h"
#include "time/scheduler.h"

namespace {

using namespace zov::midi;

bool isInteger(const t_atom *a) { return atom_gettype(a) == ATOM_LONG; }

/* The hub of each channel-input kind, indexed by parser kind (-1: none). */
t_through *g_stdinHubs[7];
/* The hubs of the raw kinds 1 real-time, 2 raw, 3 system-exclusive, and their objects' count:
   a packet is copied only when some object of the kind will receive it. */
t_through *g_midiinHubs[4];
// Raised in midiin_setup, lowered in midiin_free and read in midiin_sendinput. It is atomic so
// that these need no common lock.
std::atomic<long> g_rawObjects[4];

// Gives the index used by g_midiinHubs and g_rawObjects. Comparing pointers is enough because
// gensym returns the same symbol for the same name.
long rawKind(t_object *x)
{
    t_symbol *name = object_classname(x);
    return name == gensym("rtin") ? 1 : name == gensym("sysexin") ? 3 : 2;
}

t_midiport *portAtom(const t_atom *a) { return static_cast<t_midiport *>(atom_getobj(a)); }

/* The port a plug-in interface gives while the input object's port is null. */
void askIfNeeded(t_object *x, t_object *plug, t_midiport **port)
{
    // Runs at delivery, so an interface that had no port to give earlier is asked again until it
    // gives one. A plugcontext of 2 is left out, as in findPlugInterface.
    if (plug && !*port && object_attr_getlong(plug, gensym("plugcontext")) != 2)
        *port = askPlugInterface(plug, x, true);
}

// Ends the event context in the destructor, so an early return from an input method cannot leave
// it open.
struct EventScope {
    explicit EventScope(t_object *x) { eventcontext_begin(EVENTCONTEXT_CLASS_MIDI, 0, 0, x); }
    ~EventScope() { eventcontext_end(); }
};

/* Steps 1-3 of a delivery: whether it passes, and the channel made relative to the port. */
bool acceptChannelMessage(t_stdin *x, t_midiport *p, t_atom_long *c)
{
    if (!x->s_enabled)
        return false;
    askIfNeeded(&x->s_ob, x->s_plug, &x->s_port);
    // Without a port, messages from every port pass and the channel stays absolute. With a port
    // whose offset is 16, channel 19 becomes 3.
    if (x->s_port) {
        if (p != x->s_port)
            return false;
        *c -= x->s_port->p_offset;
    }
    return true;
}

/* Sends the channel, or answers whether the message is on the object's channel. */
bool channelPasses(t_stdin *x, t_atom_long relative)
{
    // An object with a channel outlet takes all channels. The channel goes out here, before the
    // caller sends its values, so call this once per message and only after the other tests.
    if (x->s_chanout) {
        outlet_int(static_cast<t_outlet *>(x->s_chanout), relative);
        return true;
    }
    // Puts back the offset that acceptChannelMessage took off: relative channel 3 on a port with
    // offset 16 is compared as 19.
    const t_atom_long absolute = x->s_port ? relative + x->s_port->p_offset : relative;
    return absolute == x->s_channel;
}

// The atoms are port, value and channel, in the order stdin_sendinput wrote them.
void stdinOneValue(t_stdin *x, long, t_atom *argv)
{
    t_atom_long c = atom_getlong(argv + 2);
    if (!acceptChannelMessage(x, portAtom(argv), &c) || !channelPasses(x, c))
        return;
    outlet_int(static_cast<t_outlet *>(x->s_out), atom_getlong(argv + 1) + (x->s_plusone ? 1 : 0));
}

// The atoms are port, first data byte, second data byte and channel.
void stdinTwoValues(t_stdin *x, long, t_atom *argv)
{
    t_atom_long c = atom_getlong(argv + 3);
    if (!acceptChannelMessage(x, portAtom(argv), &c))
        return;
    const t_atom_long a = atom_getlong(argv + 1), b = atom_getlong(argv + 2);
    if (x->s_match >= 0) {
        // The match is tested first because channelPasses may already send the channel; the other
        // way round, a rejected message would still put out its channel.
        if (a != x->s_match || !channelPasses(x, c))
            return;
        outlet_int(static_cast<t_outlet *>(x->s_out), b);
        return;
    }
    if (!channelPasses(x, c))
        return;
    // For ctlin, controller 7 with value 100 arrives as a = 7 and b = 100; value order 1 sends 7
    // from the second outlet and 100 from the main one. For notein, order 0 keeps the pitch on the
    // main outlet.
    const t_atom_long second = x->s_valueorder ? a : b, main = x->s_valueorder ? b : a;
    // A ctlin created with a fixed number has no second value outlet, and still gets here once set
    // has removed its filter.
    if (x->s_out2)
        outlet_int(static_cast<t_outlet *>(x->s_out2), second);
    outlet_int(static_cast<t_outlet *>(x->s_out), main);
}

// The atom count tells the two message forms apart. Fewer than three are ignored because both
// handlers read at least argv + 2.
void stdinInput(t_stdin *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 3)
        return;
    EventScope scope(&x->s_ob);
    if (argc == 3)
        stdinOneValue(x, argc, argv);
    else
        stdinTwoValues(x, argc, argv);
}

void stdinEnable(t_stdin *x, t_atom_long on) { x->s_enabled = on != 0; }

// With a plug-in interface the port is not the user's to choose. A name that resolves to no port
// leaves both the port and its abbreviation as they were.
void stdinPort(t_stdin *x, t_symbol *s)
{
    long abbrev = 0;
    if (x->s_plug)
        return;
    if (t_midiport *p = resolvePort(s, 1, &abbrev)) {
        x->s_port = p;
        x->s_abbrev = static_cast<char>(abbrev);
    }
}

void stdinDblclick(t_stdin *x)
{
    if (x->s_plug)
        return;
    t_midiport *p = x->s_port;
    // The dialog works on a local copy, kept only when it returns non-zero. A null port is
    // accepted here, unlike in midiinDblclick, because null means every port for channel input but
    // silence for raw input.
    if (sysmidi_inputdialog(object_classname(x), 0, &p))
        x->s_port = p;
}

// Drops the pointer before it can dangle. With a plug-in interface it becomes null, so the next
// delivery asks for a port again; otherwise another port takes its place.
void stdinPortDeleted(t_stdin *x, t_midiport *port)
{
    if (!port || x->s_port != port)
        return;
    x->s_port = x->s_plug ? nullptr : replacementPort(x->s_abbrev, 1);
}

void stdinEnumerate(t_stdin *x, t_symbol *, long argc, t_atom *argv)
{
    if (!x->s_plug)
        enumerateItems(x->s_port, 0, 1, argc, argv);
}

void stdinItemChosen(t_stdin *x, t_symbol *, long argc, t_atom *argv)
{
    if (x->s_plug || argc < 1)
        return;
    const t_atom_long i = numberArgument(argv);
    // Item 1 selects no port, and ports start at item 3: item 3 is port index 0. Item 2 is
    // ignored. The LONG_MAX test protects the cast where long is narrower than t_atom_long.
    if (i == 1)
        x->s_port = nullptr;
    else if (i > 2 && i - 3 < LONG_MAX)
        if (t_midiport *p = sysmidi_indextoport(static_cast<long>(i - 3), 1))
            x->s_port = p;
}

/* Raw input */

void midiinInput(t_midiin *x, t_symbol *, long argc, t_atom *argv)
{
    // The atoms are port, byte block and count, as built by midiin_sendinput.
    if (argc < 3)
        return;
    EventScope scope(&x->m_ob);
    if (!x->m_enabled)
        return;
    askIfNeeded(&x->m_ob, x->m_plug, &x->m_port);
    const long count = static_cast<long>(atom_getlong(argv + 2));
    // The byte block travels as an object pointer. It belongs to the hub message, which releases
    // it through freeBlock, so it must not be freed or kept here.
    auto *bytes = static_cast<unsigned char *>(static_cast<void *>(atom_getobj(argv + 1)));
    // Unlike channel input, a raw input without a port receives nothing.
    if (!x->m_port || portAtom(argv) != x->m_port || count <= 0 || !bytes)
        return;
    // Each byte is a separate outlet message, so a three-byte note message gives three integers.
    for (long i = 0; i < count; ++i)
        outlet_int(static_cast<t_outlet *>(x->m_out), bytes[i]);
}

void midiinEnable(t_midiin *x, t_atom_long on) { x->m_enabled = on != 0; }

void midiinPort(t_midiin *x, t_symbol *s)
{
    long abbrev = 0;
    if (x->m_plug)
        return;
    if (t_midiport *p = resolvePort(s, 1, &abbrev)) {
        x->m_port = p;
        x->m_abbrev = static_cast<int16_t>(abbrev);
    }
}

void midiinDblclick(t_midiin *x)
{
    if (x->m_plug)
        return;
    t_midiport *p = x->m_port;
    if (sysmidi_inputdialog(object_classname(x), 1, &p) && p)
        x->m_port = p;
}

// Same rule as stdinPortDeleted: null under a plug-in interface, so that midiinInput asks again,
// and a replacement otherwise.
void midiinPortDeleted(t_midiin *x, t_midiport *port)
{
    if (!port || x->m_port != port)
        return;
    x->m_port = x->m_plug ? nullptr : replacementPort(x->m_abbrev, 1);
}

void midiinEnumerate(t_midiin *x, t_symbol *, long argc, t_atom *argv)
{
    if (!x->m_plug)
        enumerateItems(x->m_port, 1, 1, argc, argv);
}

void midiinItemChosen(t_midiin *x, t_symbol *, long argc, t_atom *argv)
{
    if (x->m_plug || argc < 1)
        return;
    const t_atom_long i = numberArgument(argv);
    // The ports start at item 1 here, with no item for choosing none: item 1 is port index 0.
    if (i >= 1 && i - 1 < LONG_MAX)
        if (t_midiport *p = sysmidi_indextoport(static_cast<long>(i - 1), 1))
            x->m_port = p;
}

void freeBlock(void *block) { sysmem_freeptr(block); }

/* The object's own hold on its class's hub (made when the class was registered). */
t_through *holdHub(t_object *x, const char *prefix)
{
    // Must build the same name as classHub, for example ##stdin_notein##, because the name is all
    // that ties the object to the hub the senders use.
    const std::string name = std::string("##") + prefix + "_" + object_classname(x)->s_name + "##";
    return through_new(gensym(name.c_str()));
}

} // namespace

namespace zov::midi {

// Besides making the hub, this stores it under its message kind, where the send functions look it
// up.
t_through *classHub(const char *prefix, const char *classname)
{
    const std::string name = std::string("##") + prefix + "_" + classname + "##";
    t_through *hub = through_new(gensym(name.c_str()));
    // The position is the p_kind value that stdin_sendinput uses as an index. Slot 1 is empty
    // because notein is found at 0 and fills slot 1 separately below.
    static const char *const channelKinds[] = {"notein", nullptr, "polyin", "ctlin", "pgmin", "touchin", "bendin"};
    // Positions agree with the results of rawKind. Slot 0 is null, so the loop over this table
    // must start at 1.
    static const char *const rawKinds[] = {nullptr, "rtin", "midiin", "sysexin"};
    if (std::strcmp(prefix, "stdin") == 0) {
        for (int k = 0; k < 7; ++k)
            if (channelKinds[k] && std::strcmp(channelKinds[k], classname) == 0)
                g_stdinHubs[k] = hub;
        if (std::strcmp(classname, "notein") == 0)
            g_stdinHubs[1] = hub; /* note-off and note-on share notein */
    } else {
        for (int k = 1; k < 4; ++k)
            if (std::strcmp(rawKinds[k], classname) == 0)
                g_midiinHubs[k] = hub;
    }
    return hub;
}

// Goes from the object to its patcher and from there to the interface stored with the patcher.
// Null if either is absent or if plugcontext is 2.
t_object *findPlugInterface(t_object *x)
{
    t_object *patcher = nullptr, *plug = nullptr;
    if (object_obex_lookup(x, gensym("#P"), &patcher) != ZOV_ERR_NONE || !patcher)
        return nullptr;
    if (object_obex_lookup(patcher, gensym("##pluginterface##"), &plug) != ZOV_ERR_NONE || !plug)
        return nullptr;
    return object_attr_getlong(plug, gensym("plugcontext")) == 2 ? nullptr : plug;
}

t_midiport *askPlugInterface(t_object *plug, t_object *x, bool input)
{
    return static_cast<t_midiport *>(object_method(plug, gensym(input ? "midiinport" : "midioutport"), x));
}

// The global scheduler is written as null. The send functions convert in the same way, so an
// object is added, removed and reached under the same scheduler value.
t_scheduler *hubScheduler(t_object *x)
{
    t_scheduler *s = scheduler_fromobject(x);
    return s == scheduler_getglobal() ? nullptr : s;
}

// Success is judged by found, not by the id. Callers store the abbreviation only when a port comes
// back.
t_midiport *resolvePort(t_symbol *s, long isinput, long *abbrev)
{
    long found = 0;
    if (!s)
        return nullptr;
    const int64_t id = sysmidi_parseport(s, isinput, abbrev, &found);
    return found ? sysmidi_idtoport(id, isinput) : nullptr;
}

// Tries the port that now has the same abbreviation, then the port at index 0.
t_midiport *replacementPort(long abbrev, long isinput)
{
    t_midiport *p = sysmidi_abbrevtoport(abbrev, isinput);
    return p ? p : sysmidi_indextoport(0, isinput);
}

/* The context-menu calls carry their results as pointers in object atoms. */
void enumerateItems(t_midiport *current, long flags, long isinput, long argc, t_atom *argv)
{
    if (argc < 2)
        return;
    auto *count = static_cast<long *>(static_cast<void *>(atom_getobj(argv)));
    auto *items = static_cast<t_symbol ***>(static_cast<void *>(atom_getobj(argv + 1)));
    if (count && items)
        sysmidi_listportitems(flags, current, isinput, count, items);
}

// A float is truncated first, so a menu item given as 3.0 counts as item 3.
t_atom_long numberArgument(const t_atom *a)
{
    return atom_gettype(a) == ATOM_FLOAT ? zov::objects::truncated(atom_getfloat(a)) : atom_getlong(a);
}

// Starts from the current services and replaces two entries, so the others stay as they were set.
void installObjectSeams()
{
    zov::time::MidiServices m = zov::time::midiServices();
    m.sendInput = [](long kind, t_scheduler *s, t_midiport *port, unsigned char *bytes, long count) {
        midiin_sendinput(kind, s, port, port, bytes, count);
    };
    // The port is both the parser state and the port named in the message; its p_data holds the
    // data bytes.
    m.sendParsed = [](t_scheduler *s, t_midiport *port) { stdin_sendinput(s, port, port, port->p_data); };
    zov::time::setMidiServices(m);
}

} // namespace zov::midi

extern "C" {

// Reads an optional port name followed by up to two integers, then calls the maker. A port name
// and 3 give numbers 3 and 0 with a count of 1.
void *getmidiargs(t_midimaker maker, long isinput, t_symbol *classname, long argc, t_atom *argv)
{
    if (!maker)
        return nullptr;
    // The count of 0 lets a maker tell missing numbers from a typed 0.
    if (argc <= 0 || !argv)
        return maker(0, 0, 0, 0, 0, 0);
    int64_t id = 0;
    long abbrev = 0, found = 0, i = 0;
    if (atom_gettype(argv) == ATOM_SYMBOL) {
        // An argument that ispound accepts is taken as the port only when more than two arguments
        // are given; it then stands for id 1 with found left at 0. With one or two arguments it is
        // read below as a number and counts as 1.
        if (ispound(argv)) {
            if (argc > 2) {
                id = 1;
                i = 1;
            }
        } else {
            id = sysmidi_parseport(atom_getsym(argv), isinput, &abbrev, &found);
            i = 1;
        }
    }
    const long count = argc - i;
    t_atom_long numbers[2] = {0, 0};
    // Arguments after the second number are not read, though count includes them.
    for (long k = 0; k < 2 && i + k < argc; ++k) {
        t_atom *a = argv + i + k;
        if (ispound(a))
            numbers[k] = 1;
        else if (isInteger(a))
            numbers[k] = atom_getlong(a);
        else {
            // Anything else in a number's place, a float included, stops the creation.
            error("%s: bad argument", classname ? classname->s_name : "midi");
            return nullptr;
        }
    }
    return maker(id, numbers[0], numbers[1], count, abbrev, found);
}

// Turns a parsed channel message into atoms and sends them to the hub of its kind. The range test
// on p_kind guards the index into the seven hubs.
void stdin_sendinput(t_scheduler *scheduler, t_midiport *state, t_midiport *port, unsigned char *data)
{
    if (!state || !data || state->p_kind < 0 || state->p_kind > 6)
        return;
    t_through *hub = g_stdinHubs[state->p_kind];
    if (!hub)
        return;
    // p_channel counts from 0, while the message carries channels from 1.
    const t_atom_long channel = state->p_channel + 1;
    t_atom atoms[4];
    atom_setobj(atoms, port);
    long argc = 0;
    switch (state->p_kind) {
    case 0:
        // A note-off becomes a note with velocity 0, whatever its release velocity: key 60
        // released with 64 arrives as 60 and 0.
        atom_setlong(atoms + 1, data[0]);
        atom_setlong(atoms + 2, 0);
        atom_setlong(atoms + 3, channel);
        argc = 4;
        break;
    case 1:
    case 2:
    case 3:
        atom_setlong(atoms + 1, data[0]);
        atom_setlong(atoms + 2, data[1]);
        atom_setlong(atoms + 3, channel);
        argc = 4;
        break;
    case 4:
    case 5:
        atom_setlong(atoms + 1, data[0]);
        atom_setlong(atoms + 2, channel);
        argc = 3;
        break;
    default: /* pitch bend: the most significant byte only */
        atom_setlong(atoms + 1, data[1]);
        atom_setlong(atoms + 2, channel);
        argc = 3;
        break;
    }
    t_scheduler *s = scheduler == scheduler_getglobal() ? nullptr : scheduler;
    through_scheduler_sendit(hub, s, nullptr, 0, gensym("input"), argc, atoms);
}

void midiin_sendinput(long kind, t_scheduler *scheduler, t_midiport *, t_midiport *port, unsigned char *bytes,
                      long count)
{
    if (kind < 1 || kind > 3 || !g_midiinHubs[kind] || !bytes || count < 1 || g_rawObjects[kind].load() == 0)
        return;
    // The packet is copied so that its delivery does not depend on the caller's buffer.
    auto *block = reinterpret_cast<unsigned char *>(sysmem_newptr(static_cast<t_ptr_uint>(count)));
    if (!block)
        return;
    std::memcpy(block, bytes, static_cast<size_t>(count));
    t_atom atoms[3];
    atom_setobj(atoms, port);
    atom_setobj(atoms + 1, block);
    atom_setlong(atoms + 2, count);
    t_scheduler *s = scheduler == scheduler_getglobal() ? nullptr : scheduler;
    // freeBlock goes along with the message to release the copy, so the block is not freed here.
    through_scheduler_sendit_extended(g_midiinHubs[kind], s, nullptr, 0, gensym("input"), 3, atoms, &freeBlock, block);
}

// Settles port and channel first, since the channel decides whether a channel outlet is made, then
// makes the outlets and joins the hub.
void stdin_new(t_stdin *x, int64_t id, t_atom_long channel, long abbrev, long found, long threeoutlets)
{
    sysmidi_openports();
    x->s_plug = findPlugInterface(&x->s_ob);
    if (!x->s_plug) {
        // With a named port, the typed channel is reduced to 1 to 16 and moved to that port's
        // range: 3 on a port with offset 32 becomes 35. A channel out of range, or a port that is
        // not found, gives 0.
        if (found) {
            x->s_port = sysmidi_idtoport(id, 1);
            const long chans = sysmidi_inchans();
            if (x->s_port && channel >= 1 && channel <= chans)
                channel = x->s_port->p_offset + ((channel - 1) % 16) + 1;
            else
                channel = 0;
        }
    }
    x->s_channel = channel;
    x->s_enabled = 1;
    x->s_match = -1;
    x->s_abbrev = static_cast<char>(abbrev);
    // An object has either a channel outlet or a usable channel to test against. With 16 input
    // channels, both 0 and 17 lead to the outlet.
    if (channel <= 0 || channel > sysmidi_inchans())
        x->s_chanout = intout(x);
    if (threeoutlets)
        x->s_out2 = intout(x);
    // Outlets are made from right to left, so the main one comes last to be leftmost.
    x->s_out = intout(x);
    x->s_hub = holdHub(&x->s_ob, "stdin");
    // Joined after the outlets and port are set, because deliveries use them.
    if (x->s_hub)
        through_add(x->s_hub, hubScheduler(&x->s_ob), &x->s_ob);
    addLiveObject(&x->s_ob);
}

// Undoes the end of stdin_new: off the live list, out of the hub, then the object's own hold on
// the hub is given up.
void stdin_free(t_stdin *x)
{
    removeLiveObject(&x->s_ob);
    if (!x->s_hub)
        return;
    through_rm(x->s_hub, hubScheduler(&x->s_ob), &x->s_ob);
    through_detach(x->s_hub);
}

// The port comes from the plug-in interface, else from the port name, else from the number. The
// number counts in steps of 16 channels, so 2 asks for offset 32; its limits keep the product
// within a long.
void midiin_setup(t_midiin *x, int64_t id, t_atom_long number, long abbrev, long found)
{
    sysmidi_openports();
    if (x->m_plug)
        x->m_port = askPlugInterface(x->m_plug, &x->m_ob, true);
    else if (found)
        x->m_port = sysmidi_idtoport(id, 1);
    else if (number >= -2048 && number <= 2048)
        x->m_port = sysmidi_offsettoport(static_cast<long>(number * 16), 1);
    x->m_enabled = 1;
    x->m_out = intout(x);
    x->m_abbrev = static_cast<int16_t>(abbrev);
    x->m_hub = holdHub(&x->m_ob, "midiin");
    if (x->m_hub) {
        through_add(x->m_hub, hubScheduler(&x->m_ob), &x->m_ob);
        // Counted only once the hub is held, since midiin_free returns before lowering the count
        // when there is no hub.
        g_rawObjects[rawKind(&x->m_ob)].fetch_add(1);
    }
    addLiveObject(&x->m_ob);
}

void midiin_free(t_midiin *x)
{
    removeLiveObject(&x->m_ob);
    if (!x->m_hub)
        return;
    // Must use the same kind as the increase in midiin_setup, or packets would be copied for
    // nobody or withheld from objects still there.
    g_rawObjects[rawKind(&x->m_ob)].fetch_sub(1);
    through_rm(x->m_hub, hubScheduler(&x->m_ob), &x->m_ob);
    through_detach(x->m_hub);
}

// The hubs send the message named input, so that name must stay in step with stdin_sendinput. The
// port and anything messages both end in stdinPort.
void stdin_addmethods(t_class *c, long secondvalue)
{
    using zov::asMethod;
    class_addmethod(c, asMethod(&stdinEnable), "enable", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&portMessage<t_stdin, &stdinPort>), "port", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&anythingAsPort<t_stdin, &stdinPort>), "anything", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&stdinDblclick), "dblclick", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&stdinInput), "input", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&stdinInput), "input1", ATOM_VARLIST, 0);
    if (secondvalue)
        class_addmethod(c, asMethod(&stdinInput), "input2", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&stdinPortDeleted), "inportdeleted", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&stdinletinfo), "inletinfo", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&stdinEnumerate), "objectspecific_enumerate", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&stdinItemChosen), "objectspecific_itemchosen", ATOM_VARLIST, 0);
}

// Raw input has one value stream, so there is no input2. The name input must match the one
// midiin_sendinput sends.
void midiin_addmethods(t_class *c)
{
    using zov::asMethod;
    class_addmethod(c, asMethod(&midiinEnable), "enable", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&portMessage<t_midiin, &midiinPort>), "port", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&anythingAsPort<t_midiin, &midiinPort>), "anything", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&midiinDblclick), "dblclick", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&midiinInput), "input", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&midiinInput), "input1", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&midiinPortDeleted), "inportdeleted", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&midiinEnumerate), "objectspecific_enumerate", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&midiinItemChosen), "objectspecific_itemchosen", ATOM_VARLIST, 0);
}

} // extern "C"
