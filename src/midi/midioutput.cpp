/* The channel-output base (noteout, polyout, ctlout, pgmout, touchout, bendout) and midiout:
   bytes go straight to the port's driver on the sending object's thread. */
#include <climits>

#include "kernel/classicclass.h"
#include "kernel/classicutilities.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "midi/midibases.h"
#include "midi/sysmidiinternal.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "objects/objectkit.h"

namespace {

using namespace zov::midi;

t_atom_long clamped(t_atom_long v, t_atom_long low, t_atom_long high) { return v < low ? low : v > high ? high : v; }

/* The output port whose offset is the channel's block of 16. */
t_midiport *portForChannel(t_atom_long channel) { return sysmidi_offsettoport(static_cast<long>(((channel - 1) / 16) * 16), 0); }

void stdoutFloat(t_stdout *x, double f) { stdout_int(x, zov::objects::truncated(f)); }
// Nothing is sent here. The value waits, limited to a data byte's range, until stdout_int sends it
// beside the next incoming int.
void stdoutHeld(t_stdout *x, t_atom_long v) { x->o_held = static_cast<int16_t>(clamped(v, 0, 127)); }
void stdoutEnable(t_stdout *x, t_atom_long on) { x->o_enabled = on != 0; }

// A plug-in interface dictates the port, so the message has no effect while there is one. A symbol
// that resolves to no port leaves port, flag and abbreviation as they were.
void stdoutPort(t_stdout *x, t_symbol *s)
{
    long abbrev = 0;
    if (x->o_plug)
        return;
    if (t_midiport *p = resolvePort(s, 0, &abbrev)) {
        x->o_port = p;
        // From here on stdout_chan keeps this port when the channel changes; the abbreviation is
        // kept for stdoutPortDeleted to look for a replacement.
        x->o_fixed = 1;
        x->o_abbrev = static_cast<char>(abbrev);
    }
}

// A null port clears the fixed flag, which hands the choice back to the channel: stdout_int looks
// the port up again on the next value.
void choosePort(t_stdout *x, t_midiport *p)
{
    x->o_port = p;
    x->o_fixed = p ? 1 : 0;
}

void stdoutDblclick(t_stdout *x)
{
    if (x->o_plug)
        return;
    t_midiport *p = x->o_port;
    if (sysmidi_outputdialog(object_classname(x), 0, &p))
        choosePort(x, p);
}

void stdoutPortDeleted(t_stdout *x, t_midiport *port)
{
    if (!port || x->o_port != port)
        return;
    // The old pointer must go before another value is sent. Under a plug-in interface, null makes
    // stdout_int ask for a port again; otherwise the stored abbreviation picks the substitute.
    x->o_port = x->o_plug ? nullptr : replacementPort(x->o_abbrev, 0);
}

void stdoutEnumerate(t_stdout *x, t_symbol *, long argc, t_atom *argv)
{
    if (!x->o_plug)
        enumerateItems(x->o_port, 0, 0, argc, argv);
}

void stdoutItemChosen(t_stdout *x, t_symbol *, long argc, t_atom *argv)
{
    if (x->o_plug || argc < 1)
        return;
    const t_atom_long i = numberArgument(argv);
    // Items count from 1. Item 1 returns to the channel's port, item 2 does nothing, and item 3 is
    // port index 0, so item 5 gives index 2. The LONG_MAX test precedes the cast to long, which
    // may be narrower than t_atom_long.
    if (i == 1)
        choosePort(x, nullptr);
    else if (i > 2 && i - 3 < LONG_MAX)
        if (t_midiport *p = sysmidi_indextoport(static_cast<long>(i - 3), 0))
            choosePort(x, p);
}

/* midiout */

void midioutInt(t_midiout *x, t_atom_long v)
{
    if (!x->mo_enabled)
        return;
    // The port is asked for on demand, both for the first byte and after midioutPortDeleted has
    // set it to null.
    if (x->mo_plug && !x->mo_port)
        x->mo_port = askPlugInterface(x->mo_plug, &x->mo_ob, false);
    /* the low 8 bits, unclamped: the driver gets the byte it was given */
    sysmidi_sendbytes(x->mo_port, 1, static_cast<unsigned char>(v & 0xFF), 0, 0);
}

void midioutFloat(t_midiout *x, double f) { midioutInt(x, zov::objects::truncated(f)); }

void midioutList(t_midiout *x, t_symbol *, long argc, t_atom *argv)
{
    // Elements go out one at a time through midioutInt, so 144 60 100 becomes three single-byte
    // sends. Elements that are not integers, floats included, are skipped without ending the list.
    for (long i = 0; i < argc; ++i)
        if (atom_gettype(argv + i) == ATOM_LONG)
            midioutInt(x, atom_getlong(argv + i));
}

void midioutEnable(t_midiout *x, t_atom_long on) { x->mo_enabled = on != 0; }

void midioutPort(t_midiout *x, t_symbol *s)
{
    long abbrev = 0;
    if (x->mo_plug)
        return;
    if (t_midiport *p = resolvePort(s, 0, &abbrev)) {
        x->mo_port = p;
        x->mo_abbrev = static_cast<int16_t>(abbrev);
    }
}

void midioutDblclick(t_midiout *x)
{
    if (x->mo_plug)
        return;
    t_midiport *p = x->mo_port;
    // A null result leaves the port unchanged, unlike in stdoutDblclick, because midiout has no
    // channel to derive a port from.
    if (sysmidi_outputdialog(object_classname(x), 1, &p) && p)
        x->mo_port = p;
}

void midioutInfo(t_midiout *)
{
    if (sysmidi_hasdriver())
        sysmidi_listinfo();
}

void midioutPortDeleted(t_midiout *x, t_midiport *port)
{
    if (!port || x->mo_port != port)
        return;
    x->mo_port = x->mo_plug ? nullptr : replacementPort(x->mo_abbrev, 0);
}

void midioutEnumerate(t_midiout *x, t_symbol *, long argc, t_atom *argv)
{
    if (!x->mo_plug)
        enumerateItems(x->mo_port, 1, 0, argc, argv);
}

void midioutItemChosen(t_midiout *x, t_symbol *, long argc, t_atom *argv)
{
    if (x->mo_plug || argc < 1)
        return;
    const t_atom_long i = numberArgument(argv);
    if (i >= 1 && i - 1 < LONG_MAX)
        if (t_midiport *p = sysmidi_indextoport(static_cast<long>(i - 1), 0))
            x->mo_port = p;
}

void midioutFree(t_midiout *x) { removeLiveObject(&x->mo_ob); }

} // namespace

namespace zov::midi {

void *midioutMake(t_class *c, int64_t id, long abbrev)
{
    auto *x = static_cast<t_midiout *>(object_alloc(c));
    if (!x)
        return nullptr;
    sysmidi_openports();
    x->mo_plug = findPlugInterface(&x->mo_ob);
    // An id of 0 selects the port at offset 0. With a plug-in interface no port is looked up here;
    // midioutInt asks for one later.
    if (!x->mo_plug)
        x->mo_port = id != 0 ? sysmidi_idtoport(id, 0) : sysmidi_offsettoport(0, 0);
    x->mo_enabled = 1;
    x->mo_abbrev = static_cast<int16_t>(abbrev);
    addLiveObject(&x->mo_ob);
    return x;
}

void midioutAddMethods(t_class *c)
{
    using zov::asMethod;
    class_addmethod(c, asMethod(&midioutInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&midioutFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&midioutList), "list", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&midioutEnable), "enable", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&portMessage<t_midiout, &midioutPort>), "port", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&anythingAsPort<t_midiout, &midioutPort>), "anything", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&midioutDblclick), "dblclick", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&midioutInfo), "info", 0);
    class_addmethod(c, asMethod(&midioutPortDeleted), "outportdeleted", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&midioutEnumerate), "objectspecific_enumerate", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&midioutItemChosen), "objectspecific_itemchosen", ATOM_VARLIST, 0);
}

method midioutFreeMethod() { return zov::asMethod(&midioutFree); }

} // namespace zov::midi

extern "C" {

void stdout_setup(t_stdout *x, int64_t id, t_atom_long channel, long abbrev, long found, long statusbase,
                  long valueorder, long bytecount, long extrainlets)
{
    sysmidi_openports();
    x->o_plug = findPlugInterface(&x->o_ob);
    // A port found at creation is pinned, so the stdout_chan call below leaves it in place.
    if (!x->o_plug && found) {
        x->o_port = sysmidi_idtoport(id, 0);
        x->o_fixed = 1;
    }
    x->o_enabled = 1;
    x->o_bytecount = static_cast<char>(bytecount);
    x->o_statusbase = static_cast<unsigned char>(statusbase);
    x->o_valueorder = static_cast<char>(valueorder);
    x->o_abbrev = static_cast<char>(abbrev);
    x->o_held = 0;
    // Inlets are made right to left, so number 2 comes before number 1. The count has to agree
    // with threeinlets in stdout_addmethods, or a registered inN message has no inlet.
    if (extrainlets >= 2) {
        intin(x, 2);
        intin(x, 1);
    } else {
        intin(x, 1);
    }
    // Runs after the status base, plug-in interface and fixed flag are set, since stdout_chan
    // reads all three.
    stdout_chan(x, channel);
    addLiveObject(&x->o_ob);
}

void stdout_chan(t_stdout *x, t_atom_long c)
{
    const t_atom_long chans = sysmidi_outchans();
    if (c < 2)
        c = 1;
    if (c >= chans)
        c = chans;
    // Also covers sysmidi_outchans returning 0, where the limit above would leave channel 0, and
    // keeps the value within int16_t.
    c = clamped(c, 1, SHRT_MAX);
    x->o_channel = static_cast<int16_t>(c);
    // Channels wrap in blocks of 16. With a status base of 144, channel 18 gives 144 + 17 % 16 =
    // 145, and an unpinned object uses the port at offset 16.
    x->o_status = static_cast<int16_t>(x->o_statusbase + ((c - 1) % 16));
    if (!x->o_fixed && !x->o_plug)
        x->o_port = portForChannel(c);
}

void stdout_int(t_stdout *x, t_atom_long v)
{
    if (!x->o_enabled)
        return;
    if (x->o_plug && !x->o_port)
        x->o_port = askPlugInterface(x->o_plug, &x->o_ob, false);
    v = clamped(v, 0, 127);
    if (!x->o_port) {
        // A plug-in object without a port drops the value; otherwise the channel's port is tried
        // once more, as it may have been missing earlier.
        if (x->o_plug)
            return;
        x->o_port = portForChannel(x->o_channel);
        if (!x->o_port)
            return;
    }
    const auto value = static_cast<unsigned char>(v), held = static_cast<unsigned char>(x->o_held);
    // Value order decides which data byte comes first. With 7 held and 100 arriving, zero order
    // passes status, 100, 7 and nonzero order passes status, 7, 100; the byte count tells the
    // driver how many to use.
    sysmidi_sendbytes(x->o_port, x->o_bytecount, static_cast<unsigned char>(x->o_status), x->o_valueorder ? held : value,
                      x->o_valueorder ? value : held);
}

void stdout_addmethods(t_class *c, long threeinlets)
{
    using zov::asMethod;
    class_addmethod(c, asMethod(&stdout_int), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&stdoutFloat), "float", ATOM_FLOAT, 0);
    if (threeinlets) {
        class_addmethod(c, asMethod(&stdoutHeld), "in1", ATOM_LONG, 0);
        class_addmethod(c, asMethod(&stdout_chan), "in2", ATOM_LONG, 0);
    } else {
        class_addmethod(c, asMethod(&stdout_chan), "in1", ATOM_LONG, 0);
    }
    class_addmethod(c, asMethod(&stdoutEnable), "enable", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&portMessage<t_stdout, &stdoutPort>), "port", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&anythingAsPort<t_stdout, &stdoutPort>), "anything", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&stdoutDblclick), "dblclick", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&stdoutPortDeleted), "outportdeleted", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&stdinletinfo), "inletinfo", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&stdoutEnumerate), "objectspecific_enumerate", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&stdoutItemChosen), "objectspecific_itemchosen", ATOM_VARLIST, 0);
}

} // extern "C"
