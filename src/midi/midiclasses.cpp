/* The sixteen MIDI box classes, each a thin layer over one base: one row of a table per class
   (its base, status byte, value order, outlets or inlets and descriptions), registered in
   their places in the classic registration order. */
#include <cstring>

#include "kernel/classicclass.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "midi/midibases.h"
#include "midi/midistartup.h"
#include "midi/sysmidiinternal.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/objectkit.h"
#include "time/scheduler.h"

namespace zov::midi {
void *midioutMake(t_class *c, int64_t id, long abbrev);
void midioutAddMethods(t_class *c);
method midioutFreeMethod();
} // namespace zov::midi

namespace {

using namespace zov::midi;
using zov::objects::assistText;

// A row's base decides both which struct registerClass sizes the class for and which creation
// function make calls. The two must agree, because the creation functions cast the allocated
// object to that struct.
enum class Base { ChannelIn, RawIn, ChannelOut, MidiOut };
enum class Filter { None, KeyOrController };

// Rows are filled by position, so a field moved or added here shifts the values of each row in
// kClasses.
struct ClassSpec {
    const char *name;
    Base base;
    Filter filter;
    bool threeValues;        /* channel input: the three-outlet form without a filter */
    // Copied to s_plusone, which adds 1 to the value sent: program 0 leaves the outlet as 1.
    bool plusOne;            /* pgmin */
    unsigned char status;    /* channel output */
    // For channel input, 1 sends the second data byte from the main outlet and the first from the
    // second outlet. Channel output passes it on to stdout_setup.
    char valueOrder;
    char byteCount;
    char extraInlets;
    // Tells which typed number is stored in o_held at creation. With anything but NoHeld, the
    // channel is read from the second typed number instead of the first.
    enum HeldFrom { NoHeld, FirstNumber, ControllerNumber } held;
    // The index is the outlet or inlet number. A null entry has no description, and the assist
    // methods then write nothing.
    const char *texts[3];    /* outlet texts (input) or inlet texts (output) */
};

// A row's index is the template argument of make, newObject and registerClass and also its place
// in g_classes. Some names are compared as strings elsewhere (midiin, ctlin, pgmout), so renaming
// a row can change its behaviour.
const ClassSpec kClasses[] = {
    {"notein", Base::ChannelIn, Filter::None, true, false, 0, 0, 0, 0, ClassSpec::NoHeld, {" Pitch", " Velocity", " MIDI Channel"}},
    {"polyin", Base::ChannelIn, Filter::KeyOrController, true, false, 0, 1, 0, 0, ClassSpec::NoHeld, {" Key Pressure", " Key Number", " MIDI Channel"}},
    {"ctlin", Base::ChannelIn, Filter::KeyOrController, true, false, 0, 1, 0, 0, ClassSpec::NoHeld, {" Controller Value", " Controller Number", " MIDI Channel"}},
    {"pgmin", Base::ChannelIn, Filter::None, false, true, 0, 0, 0, 0, ClassSpec::NoHeld, {" Program Change", " MIDI Channel", nullptr}},
    {"touchin", Base::ChannelIn, Filter::None, false, false, 0, 0, 0, 0, ClassSpec::NoHeld, {" After Touch", " MIDI Channel", nullptr}},
    {"bendin", Base::ChannelIn, Filter::None, false, false, 0, 0, 0, 0, ClassSpec::NoHeld, {" Pitch Bend Amount", " MIDI Channel", nullptr}},
    {"midiin", Base::RawIn, Filter::None, false, false, 0, 0, 0, 0, ClassSpec::NoHeld, {" Raw MIDI Messages", nullptr, nullptr}},
    {"sysexin", Base::RawIn, Filter::None, false, false, 0, 0, 0, 0, ClassSpec::NoHeld, {" System-Exclusive Messages", nullptr, nullptr}},
    {"rtin", Base::RawIn, Filter::None, false, false, 0, 0, 0, 0, ClassSpec::NoHeld, {" Incoming MIDI Clock Messages", nullptr, nullptr}},
    {"noteout", Base::ChannelOut, Filter::None, false, false, 0x90, 0, 3, 2, ClassSpec::NoHeld, {" Pitch", " Velocity (0 for Note-off)", " MIDI Channel"}},
    {"polyout", Base::ChannelOut, Filter::None, false, false, 0xA0, 1, 3, 2, ClassSpec::FirstNumber, {" Key Pressure", " Key Number", " MIDI Channel"}},
    {"ctlout", Base::ChannelOut, Filter::None, false, false, 0xB0, 1, 3, 2, ClassSpec::ControllerNumber, {" Controller Value", " Controller Number", " MIDI Channel"}},
    {"pgmout", Base::ChannelOut, Filter::None, false, false, 0xC0, 0, 2, 1, ClassSpec::NoHeld, {" Program Change", " MIDI Channel", nullptr}},
    {"touchout", Base::ChannelOut, Filter::None, false, false, 0xD0, 0, 2, 1, ClassSpec::NoHeld, {" After Touch", " MIDI Channel", nullptr}},
    {"bendout", Base::ChannelOut, Filter::None, false, false, 0xE0, 1, 3, 1, ClassSpec::NoHeld, {" Pitch Bend Amount", " MIDI Channel", nullptr}},
    {"midiout", Base::MidiOut, Filter::None, false, false, 0, 0, 0, 0, ClassSpec::NoHeld, {" Raw MIDI Messages", nullptr, nullptr}},
};
constexpr int kClassCount = sizeof kClasses / sizeof kClasses[0];
constexpr const char *kInputInlet = " port Message Sets MIDI Input Port/Device";

// Filled by registerClass and read when an object is made, so a class must be registered before
// its first object is created.
t_class *g_classes[kClassCount];

// The assist methods are shared between classes, so they find their row by the object's class
// name. A name that is not in the table gives row 0.
int indexOf(t_object *x)
{
    t_symbol *name = object_classname(x);
    for (int k = 0; k < kClassCount; ++k)
        if (std::strcmp(kClasses[k].name, name->s_name) == 0)
            return k;
    return 0;
}

// Without a filter the first typed number is the channel. With one, the first is the number to
// match and the second the channel: ctlin 7 2 passes controller 7 on channel 2 and has no number
// outlet.
void *makeChannelIn(int k, int64_t id, t_atom_long first, t_atom_long second, long count, long abbrev, long found)
{
    const ClassSpec &spec = kClasses[k];
    auto *x = static_cast<t_stdin *>(object_alloc(g_classes[k]));
    if (!x)
        return nullptr;
    // Negative means no fixed number; stdinTwoValues filters only when s_match is 0 or more.
    int64_t match = -1;
    bool three = spec.threeValues;
    t_atom_long channel = first;
    if (spec.filter == Filter::KeyOrController) {
        channel = second;
        // 128 is another way to ask for number 0.
        if (first == 128) {
            match = 0;
            three = false;
        } else if ((first >= 1 && first <= 127) || (first == 0 && count != 0)) {
            // getmidiargs passes 0 for a number that was not typed, so count separates ctlin 0,
            // which matches controller 0, from a plain ctlin, which matches all and keeps three
            // outlets.
            match = first;
            three = false;
        }
    }
    x->s_valueorder = spec.valueOrder;
    x->s_plusone = spec.plusOne;
    stdin_new(x, id, channel, abbrev, found, three);
    // Must follow stdin_new, which resets s_match to -1; set earlier, the filter would be lost.
    x->s_match = match;
    return x;
}

void *makeRawIn(int k, int64_t id, t_atom_long first, long abbrev, long found)
{
    const bool isMidiin = std::strcmp(kClasses[k].name, "midiin") == 0;
    // Stays null for rtin and sysexin, which then neither enter nor leave the critical region.
    t_critical timer = isMidiin ? scheduler_get_timer_critical(scheduler_getglobal()) : nullptr;
    if (timer)
        critical_enter(timer); /* no delivery sees a half-made midiin */
    auto *x = static_cast<t_midiin *>(object_alloc(g_classes[k]));
    if (x) {
        // Must come before midiin_setup, which looks at m_plug first to decide where the port
        // comes from.
        if (isMidiin)
            x->m_plug = findPlugInterface(&x->m_ob);
        midiin_setup(x, id, first, abbrev, found);
    }
    // Reached after a failed allocation too, so the region is left on both paths.
    if (timer)
        critical_exit(timer);
    return x;
}

// The first number is the channel unless the class holds a number: noteout 3 sends on channel 3,
// while polyout 60 3 holds key 60 and sends on channel 3.
void *makeChannelOut(int k, int64_t id, t_atom_long first, t_atom_long second, long count, long abbrev, long found)
{
    const ClassSpec &spec = kClasses[k];
    auto *x = static_cast<t_stdout *>(object_alloc(g_classes[k]));
    if (!x)
        return nullptr;
    const bool heldFirst = spec.held != ClassSpec::NoHeld;
    stdout_setup(x, id, heldFirst ? second : first, abbrev, found, spec.status, spec.valueOrder, spec.byteCount,
                 spec.extraInlets);
    // A ctlout without numbers holds controller 1, but ctlout 0 holds 0, because count is then 1.
    // A polyout without numbers holds 0.
    t_atom_long held = 0;
    if (spec.held == ClassSpec::FirstNumber)
        held = first;
    else if (spec.held == ClassSpec::ControllerNumber)
        held = count == 0 ? 1 : first;
    // Limited to the range of a MIDI data byte before it is narrowed to 16 bits: 200 becomes 127
    // and -5 becomes 0.
    x->o_held = static_cast<int16_t>(held < 0 ? 0 : held > 127 ? 127 : held);
    return x;
}

// The maker signature that getmidiargs calls has no room for a row index, so the index is compiled
// in, giving one function per class.
template <int K>
void *make(int64_t id, t_atom_long first, t_atom_long second, long count, long abbrev, long found)
{
    switch (kClasses[K].base) {
    case Base::ChannelIn:
        return makeChannelIn(K, id, first, second, count, abbrev, found);
    case Base::RawIn:
        return makeRawIn(K, id, first, abbrev, found);
    case Base::ChannelOut:
        return makeChannelOut(K, id, first, second, count, abbrev, found);
    case Base::MidiOut:
        break;
    }
    return midioutMake(g_classes[K], id, abbrev);
}

// getmidiargs reads the typed arguments and calls make for this row. The 1 or 0 tells it whether a
// port name is looked up among inputs or outputs. A bad argument gives null and no object.
template <int K>
void *newObject(t_symbol *, long argc, t_atom *argv)
{
    const bool input = kClasses[K].base == Base::ChannelIn || kClasses[K].base == Base::RawIn;
    return getmidiargs(&make<K>, input ? 1 : 0, gensym(kClasses[K].name), argc, argv);
}

void inputAssist(t_object *x, void *, long m, long a, char *s)
{
    const ClassSpec &spec = kClasses[indexOf(x)];
    if (m == zov::objects::ASSIST_INLET) {
        assistText(s, "%s", kInputInlet);
        return;
    }
    if (a < 0 || a > 2 || !spec.texts[a])
        return;
    const char *text = spec.texts[a];
    // An object created with a fixed number has no number outlet, so its second outlet, if there
    // is one, carries the channel.
    if (a == 1 && spec.filter == Filter::KeyOrController) {
        auto *in = reinterpret_cast<t_stdin *>(x);
        if (in->s_match >= 0 && in->s_chanout)
            text = " MIDI Channel";
    }
    assistText(s, "%s", text);
}

void outputAssist(t_object *x, void *, long m, long a, char *s)
{
    const ClassSpec &spec = kClasses[indexOf(x)];
    if (m == zov::objects::ASSIST_INLET && a >= 0 && a <= 2 && spec.texts[a])
        assistText(s, "%s", spec.texts[a]);
}

// A negative number removes the filter. The outlets were made at creation and do not change.
void ctlinSet(t_stdin *x, t_atom_long v) { x->s_match = v < 0 ? -1 : v; }

// Programs count from 1 in the box and from 0 in MIDI, so 1 is sent as 0. The smallest integer is
// passed unchanged because subtracting from it would overflow.
void pgmoutInt(t_stdout *x, t_atom_long v) { stdout_int(x, v == INT64_MIN ? v : v - 1); }

void stdoutFree(t_stdout *x) { removeLiveObject(&x->o_ob); }

// Size and free function are chosen first because class_new needs them; the methods can be added
// only once the class exists.
template <int K>
void registerClass()
{
    using zov::asMethod;
    const ClassSpec &spec = kClasses[K];
    method freeFn = nullptr;
    size_t size = 0;
    switch (spec.base) {
    case Base::ChannelIn:
        freeFn = asMethod(&stdin_free);
        size = sizeof(t_stdin);
        break;
    case Base::RawIn:
        freeFn = asMethod(&midiin_free);
        size = sizeof(t_midiin);
        break;
    case Base::ChannelOut:
        freeFn = asMethod(&stdoutFree);
        size = sizeof(t_stdout);
        break;
    case Base::MidiOut:
        freeFn = midioutFreeMethod();
        size = sizeof(t_midiout);
        break;
    }
    t_class *c = class_new(spec.name, asMethod(&newObject<K>), freeFn, static_cast<long>(size), nullptr, ATOM_VARLIST, 0);
    switch (spec.base) {
    case Base::ChannelIn:
        // This call also enters the hub in the table that stdin_sendinput reads. Without it,
        // messages for this class would be dropped there.
        classHub("stdin", spec.name);
        stdin_addmethods(c, spec.threeValues ? 1 : 0);
        class_addmethod(c, asMethod(&inputAssist), "assist", ATOM_NOTCALLABLE, 0);
        if (std::strcmp(spec.name, "ctlin") == 0)
            class_addmethod(c, asMethod(&ctlinSet), "set", ATOM_LONG, 0);
        break;
    case Base::RawIn:
        classHub("midiin", spec.name);
        midiin_addmethods(c);
        class_addmethod(c, asMethod(&inputAssist), "assist", ATOM_NOTCALLABLE, 0);
        break;
    case Base::ChannelOut:
        stdout_addmethods(c, spec.extraInlets >= 2 ? 1 : 0);
        if (std::strcmp(spec.name, "pgmout") == 0)
            class_addmethod(c, asMethod(&pgmoutInt), "int", ATOM_LONG, 0);
        class_addmethod(c, asMethod(&outputAssist), "assist", ATOM_NOTCALLABLE, 0);
        break;
    case Base::MidiOut:
        midioutAddMethods(c);
        class_addmethod(c, asMethod(&outputAssist), "assist", ATOM_NOTCALLABLE, 0);
        break;
    }
    g_classes[K] = zov::objects::registerBoxClass(c);
}

// Expands to one setInitStep call per row, handing over registerClass for that row under the class
// name instead of calling it here.
template <int... K>
void fillSteps(std::integer_sequence<int, K...>)
{
    (zov::objects::setInitStep(kClasses[K].name, &registerClass<K>), ...);
}

} // namespace

namespace zov::midi {

void fillInitSteps() { fillSteps(std::make_integer_sequence<int, kClassCount>{}); }

} // namespace zov::midi
