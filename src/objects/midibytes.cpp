/* midiparse and midiformat: a stream of MIDI bytes (integers, as midiin sends them) to
   separate channel messages, and back.

   midiparse keeps the last status byte, so running status works; a pitch bend's first data
   byte only marks that one has come. midiformat keeps one status byte per message kind with
   the channel in its low four bits; values pass unclamped. Every conversion is done in
   64-bit or unsigned arithmetic so that no input value overflows. */
#include "kernel/classicclass.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/objectkit.h"

namespace {

using namespace zov::objects;

/* midiparse */

struct t_midiparse {
    t_object ob;
    t_outlet *noteOut; /* from the left */
    t_outlet *polyOut;
    t_outlet *controlOut;
    t_outlet *programOut;
    t_outlet *touchOut;
    t_outlet *bendOut;
    t_outlet *channelOut;
    // -1 lies outside the 0 to 255 that a masked status byte can take, so a sign test is enough to
    // tell whether one has come.
    long status;  /* -1 before any */
    long pending; /* -1 when none */
};

t_class *g_midiparseClass = nullptr;

// Gathers the two data bytes of a message over two calls. The first call stores its byte and sends
// nothing; the second joins the stored byte with its own. Callers can pass the current byte as
// both first and second, because each call uses just one of them.
void parsePair(t_midiparse *x, t_outlet *out, long channel, long first, long second)
{
    if (x->pending < 0) {
        x->pending = first;
        return;
    }
    t_atom pair[2] = {zov::longAtom(x->pending), zov::longAtom(second)};
    // Cleared before the outlets fire, so a byte that comes back in during output starts a new
    // pair.
    x->pending = -1;
    // The channel goes out ahead of the data, so a receiver already knows it when the list
    // arrives.
    outlet_int(x->channelOut, channel);
    outlet_list(out, nullptr, 2, pair);
}

void midiparseInt(t_midiparse *x, t_atom_long v)
{
    if (v >= 128) {
        // A new status byte also drops a half-finished pair, so its lone data byte cannot leak
        // into the next message.
        x->status = static_cast<long>(v & 0xFF);
        x->pending = -1;
        return;
    }
    // Values below 128 count as data, negative ones too: the mask turns -1 into 127.
    long d = static_cast<long>(v & 0x7F);
    if (x->status < 0)
        return;
    // The wire counts channels from 0 and the outlet from 1: status 0x93 has low bits 3 and gives
    // channel 4.
    long channel = (x->status & 0x0F) + 1;
    switch (x->status & 0xF0) {
    // The second byte is replaced by 0, so a note-off looks like a note-on with velocity 0. Bytes
    // 128, 60, 64 send channel 1 and then the list 60 0.
    case 0x80:
        parsePair(x, x->noteOut, channel, d, 0);
        break;
    // Bytes 144, 60, 100 send channel 1 and the list 60 100. A following 64, 90 sends 64 90 under
    // the same status, since the status is kept and pending is empty again.
    case 0x90:
        parsePair(x, x->noteOut, channel, d, d);
        break;
    case 0xA0:
        parsePair(x, x->polyOut, channel, d, d);
        break;
    case 0xB0:
        parsePair(x, x->controlOut, channel, d, d);
        break;
    // Program change and aftertouch carry one data byte, so they send at once and leave pending
    // alone.
    case 0xC0:
        outlet_int(x->channelOut, channel);
        outlet_int(x->programOut, d);
        break;
    case 0xD0:
        outlet_int(x->channelOut, channel);
        outlet_int(x->touchOut, d);
        break;
    case 0xE0:
        // Bytes 224, 5, 64 send a bend of 64: the 5 only sets the marker, and the output stays
        // within 0 to 127.
        if (x->pending < 0) {
            x->pending = 0;
            return;
        }
        x->pending = -1;
        outlet_int(x->channelOut, channel);
        outlet_int(x->bendOut, d);
        break;
    // Status bytes from 0xF0 up match no case, so data bytes that follow them send nothing.
    default:
        break;
    }
}

void midiparseFloat(t_midiparse *x, double f) { midiparseInt(x, truncated(f)); }

// Forgets the running status, so data bytes are ignored until a new status byte arrives.
void midiparseBang(t_midiparse *x)
{
    x->status = -1;
    x->pending = -1;
}

void midiparseAssist(t_midiparse *, void *, long m, long a, char *s)
{
    static const char *const outlets[] = {
        "Note-on and Note-off (list: Pitch, Velocity)", "Poly Key Pressure (list: Key, Value)",
        "Control Change (list: Controller Number, Value)", "Program Change", "Aftertouch", "Pitch Bend",
        "MIDI Channel"};
    if (m == ASSIST_INLET)
        assistText(s, " MIDI Message Input");
    else if (a >= 0 && a < 7)
        assistText(s, "%s", outlets[a]);
}

/* midiformat */

enum { FORMAT_NOTE, FORMAT_POLY, FORMAT_CONTROL, FORMAT_PROGRAM, FORMAT_TOUCH, FORMAT_BEND, FORMAT_KINDS };

struct t_midiformat {
    t_object ob;
    t_outlet *out;
    long status[FORMAT_KINDS]; /* each kind's status byte, channel in the low four bits */
};

t_class *g_midiformatClass = nullptr;

// Indexed by the FORMAT_ constants, so the two orders must agree. The low four bits are 0, which
// means channel 1.
const long kFormatStatus[FORMAT_KINDS] = {0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0};

/* The low four bits of channel c: (c - 1) mod 16, never negative, with no overflow. */
long channelBits(t_atom_long c) { return static_cast<long>((static_cast<unsigned long long>(c) - 1u) & 0x0F); }

// Swaps the low four bits of each kind's status and keeps the high four. Channel 3 gives bits 2,
// so 0x90 becomes 0x92 and 0xE0 becomes 0xE2; channel 17 wraps round to channel 1.
void setChannel(t_midiformat *x, t_atom_long c)
{
    long bits = channelBits(c);
    for (long &s : x->status)
        s = (s & 0xF0) | bits;
}

// Floats are truncated, and an atom of another type, such as a symbol, counts as 0.
t_atom_long listValue(const t_atom *a)
{
    if (atom_gettype(a) == ATOM_LONG)
        return atom_getlong(a);
    if (atom_gettype(a) == ATOM_FLOAT)
        return truncated(atom_getfloat(a));
    return 0;
}

// Sends a status byte and two data values as three separate ints. On channel 1 the note list 60
// 100 comes out as 144, 60, 100. Shorter lists send nothing, and items past the second are
// ignored.
void formatList(t_midiformat *x, long kind, long argc, t_atom *argv)
{
    if (argc < 2)
        return;
    t_atom_long first = listValue(argv), second = listValue(argv + 1);
    outlet_int(x->out, x->status[kind]);
    outlet_int(x->out, first);
    outlet_int(x->out, second);
}

void formatNote(t_midiformat *x, t_symbol *, long argc, t_atom *argv) { formatList(x, FORMAT_NOTE, argc, argv); }
void formatPoly(t_midiformat *x, t_symbol *, long argc, t_atom *argv) { formatList(x, FORMAT_POLY, argc, argv); }
void formatControl(t_midiformat *x, t_symbol *, long argc, t_atom *argv) { formatList(x, FORMAT_CONTROL, argc, argv); }

void formatProgram(t_midiformat *x, t_atom_long v)
{
    outlet_int(x->out, x->status[FORMAT_PROGRAM]);
    outlet_int(x->out, v);
}

void formatTouch(t_midiformat *x, t_atom_long v)
{
    outlet_int(x->out, x->status[FORMAT_TOUCH]);
    outlet_int(x->out, v);
}

/* The least significant byte is 0 below 66, else 2v - 128 (computed without overflow: it
   wraps only as an unsigned number would, for values near the 64-bit limit). */
void formatBend(t_midiformat *x, t_atom_long v)
{
    // With v at 65 this stays 0, 66 gives 4, 100 gives 72 and 127 gives 126. It is sent before v
    // because a pitch bend message carries its least significant byte first.
    t_atom_long lsb = 0;
    if (v >= 66)
        lsb = static_cast<t_atom_long>(static_cast<unsigned long long>(v) * 2u - 128u);
    outlet_int(x->out, x->status[FORMAT_BEND]);
    outlet_int(x->out, lsb);
    outlet_int(x->out, v);
}

// Changes only the stored status bytes; the new channel shows in the next message sent.
void formatChannel(t_midiformat *x, t_atom_long c) { setChannel(x, c); }

void midiformatAssist(t_midiformat *, void *, long m, long a, char *s)
{
    static const char *const inlets[] = {
        " Note-on or Note-off (list: Pitch, Velocity)", " Poly Key Pressure (list: Key, Value)",
        " Control Change (list: Controller Number, Value)", " Program Change", " After Touch", " Pitch Bend",
        " Set MIDI Channel"};
    if (m == ASSIST_OUTLET)
        assistText(s, " MIDI Message Output");
    else if (a >= 0 && a < 7)
        assistText(s, "%s", inlets[a]);
}

void midiformatInletinfo(t_midiformat *, void *, long index, char *cold)
{
    // Index 6 is the channel inlet, the one that stores without sending.
    if (cold)
        *cold = index == 6 ? 1 : 0;
}

} // namespace

extern "C" void *midiparse_new(void)
{
    if (!g_midiparseClass)
        return nullptr;
    auto *x = static_cast<t_midiparse *>(object_alloc(g_midiparseClass));
    if (!x)
        return nullptr;
    // A new outlet is placed to the left of the earlier ones, so they are made from right to left.
    // Changing this order would break the match with the texts in midiparseAssist.
    x->channelOut = intout(x);
    x->bendOut = intout(x);
    x->touchOut = intout(x);
    x->programOut = intout(x);
    x->controlOut = outlet_new(x, nullptr);
    x->polyOut = outlet_new(x, nullptr);
    x->noteOut = outlet_new(x, nullptr);
    // Both need -1 from the start: 0 would pass for a received status and for a waiting first
    // byte.
    x->status = -1;
    x->pending = -1;
    return x;
}

extern "C" void midiparse_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("midiparse", asMethod(&midiparse_new), nullptr, sizeof(t_midiparse), nullptr, 0);
    class_addmethod(c, asMethod(&midiparseInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&midiparseFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&midiparseBang), "bang", 0);
    class_addmethod(c, asMethod(&midiparseAssist), "assist", ATOM_NOTCALLABLE, 0);
    g_midiparseClass = registerBoxClass(c);
}

extern "C" void *midiformat_new(t_atom_long channel)
{
    if (!g_midiformatClass)
        return nullptr;
    auto *x = static_cast<t_midiformat *>(object_alloc(g_midiformatClass));
    if (!x)
        return nullptr;
    for (long k = 0; k < FORMAT_KINDS; ++k)
        x->status[k] = kFormatStatus[k];
    // 0 leaves the default of channel 1. Passed to setChannel it would give bits 15, which is
    // channel 16.
    if (channel != 0)
        setChannel(x, channel);
    x->out = intout(x);
    // Inlets are also made from right to left, 7 down to 1. The first three to the left take
    // lists, which inlet4 renames to in1, in2 and in3, so those names must match the methods added
    // in midiformat_initclass.
    intin(x, 7);
    intin(x, 6);
    intin(x, 5);
    intin(x, 4);
    inlet4(x, x, "list", "in3");
    inlet4(x, x, "list", "in2");
    inlet4(x, x, "list", "in1");
    return x;
}

extern "C" void midiformat_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("midiformat", asMethod(&midiformat_new), nullptr, sizeof(t_midiformat), nullptr,
                           ATOM_LONG_OPT, 0);
    // Turns off the default inlet; midiformat_new makes the leftmost one itself, so that its lists
    // arrive as in1.
    class_setnoinlet(c);
    class_addmethod(c, asMethod(&formatNote), "in1", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&formatPoly), "in2", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&formatControl), "in3", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&formatProgram), "in4", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&formatTouch), "in5", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&formatBend), "in6", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&formatChannel), "in7", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&midiformatAssist), "assist", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&midiformatInletinfo), "inletinfo", ATOM_NOTCALLABLE, 0);
    g_midiformatClass = registerBoxClass(c);
}
