/* Values in any unit, scheduling on a clock or a time-map clock, quantizing, rate limiting,
   mirroring into an attribute, following tempo and signature changes; class_time_addattr and
   its accessors. The value built from a selector and atoms has the size it needs; without flag
   0x20 a pending limited call ends at its due time; accessors of a missing time object answer
   an error. */

#include "time/timeobjects.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "kernel/atomtext.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "time/clocklist.h"
#include "time/setclock.h"
#include "time/timemapinternals.h"
#include "time/timeunits.h"

namespace {

// Keeps named time values for owner objects and turns them into clock calls. An owner holds one
// interface in its "time" slot, with a table of its time objects by name and the map they share;
// the time objects reach that map through the owner. Values in fixed units wait on a plain clock
// in ms, the others on a time-map clock in ticks, and the unit of the last parsed value picks
// between them. The classes must be set up by time_initclass first, since nothing can be created
// before that. Attributes find their time object again through the same table.
t_class *g_timeClass = nullptr;
t_class *g_interfaceClass = nullptr;

using zov::sym;

// The "time" slot is the one link from an owner to its map and its time objects. The result is
// cast without a class check, so only a t_itm_interface may be stored under that name. A missing
// owner or slot gives null, which callers take as having no map.
t_itm_interface *interfaceOf(t_object *owner)
{
    t_object *found = nullptr;
    if (!owner || object_obex_lookup(owner, sym("time"), &found) || !found)
        return nullptr;
    return reinterpret_cast<t_itm_interface *>(found);
}

// itm_object_setparse keeps this flag in step with the unit; it decides which of the two clocks is
// used and whether ms or ticks is the value that counts.
bool fixedUnit(const t_timeobject *x) { return (x->flags & TIME_FLAGS_FIXED) != 0; }

/* The ms a fixed value waits: for "samples" worked out again at the map's current rate. */
double fixedDelay(t_timeobject *x)
{
    if (x->unit == sym("samples"))
        x->ms = itm_sampstoms(time_getitm(x), x->samples);
    return x->ms;
}

/* The "setclock" object bound to the clock symbol, or null for the plain clock. */
t_object *boundSetclock(t_symbol *s)
{
    t_object *o = s ? zov::symbol_bound_object(s) : nullptr;
    // A symbol bound to an object of another class counts as no setclock at all, so the plain
    // clock is used.
    return o && object_classname(o) == sym("setclock") ? o : nullptr;
}

// The callback gets the owner, not the time object, and the defer setting as its second argument.
void callOwner(t_timeobject *x)
{
    if (x->callback)
        zov::time::asFunction<void (*)(t_object *, long)>(x->callback)(x->owner, x->defer);
}

/* Both rate-limit paths measure the interval the same way. */
double limitInterval(t_timeobject *x, t_itm *map, t_timeobject *quantize)
{
    // With a quantize value the interval is stretched or shortened so that it ends on a grid
    // point; without one it is the plain tick value.
    return quantize ? time_calcquantize(x, map, quantize) : x->ticks;
}

long quantumOf(t_timeobject *quantize)
{
    return quantize ? static_cast<long>(zov::time::saturatedLong(quantize->ticks)) : 0;
}

// Writes ms whatever the unit, and goes through the owner's attribute setter, so the owner sees it
// like an attribute change.
void mirrorInto(t_timeobject *x)
{
    if (x->listened)
        object_attr_setfloat(x->owner, x->listened, time_getms(x));
}

// Run for each time object in the table when the owner moves to another map. The clock is taken
// off first because it still waits on the old map; the owner then decides in "reschedule" whether
// to start again. The interface must already hold the new map at this point, or the owner would
// schedule on the old one.
void changeTransport(t_hashtab_entry *entry, void *)
{
    auto *x = reinterpret_cast<t_timeobject *>(entry->value);
    if (!x || !x->itmclock)
        return;
    itmclock_unset(x->itmclock);
    object_method(x->owner, sym("reschedule"), x);
}

/* The time object a companion attribute belongs to: named by its "timeobj" attribute. */
t_timeobject *companionOf(t_object *owner, t_object *attr)
{
    // class_time_addattr writes "timeobj" with the name of the main attribute. An attribute
    // "defer" added for a time attribute "interval" thus leads to the time object "interval".
    t_symbol *name = attr ? object_attr_getsym(attr, sym("timeobj")) : nullptr;
    return name ? time_getnamed(owner, name) : nullptr;
}

/* 1 when the stored bars, beats and units come later than the current position, 0 at it. */
long compareCounter(t_timeobject *x)
{
    // Bars decide first, then beats, then units, and an earlier stored position gives -1. Stored
    // 3.1.0 against a current 2.4.100 gives 1 from the bars alone, although its beats and units
    // are smaller.
    t_atom_long bars = 0, beats = 0;
    double units = 0.0;
    t_itm *map = time_getitm(x);
    itm_tickstobarbeatunits(map, &bars, &beats, &units, 1, itm_getticks(map));
    if (x->bars != bars)
        return x->bars > bars ? 1 : -1;
    if (x->beats != beats)
        return x->beats > beats ? 1 : -1;
    // The current units can have a fraction, so the whole stored units are compared as a double:
    // 240 against 240.5 is already earlier.
    double u = static_cast<double>(x->units);
    return u > units ? 1 : u < units ? -1 : 0;
}

} // namespace

extern "C" {

void time_initclass(void)
{
    // A second call must not register the classes again, since objects already made belong to the
    // first ones.
    if (g_timeClass)
        return;
    t_class *c = class_new("time", nullptr, zov::asMethod(&time_free), sizeof(t_timeobject), nullptr, 0);
    // Changes of an attached map arrive through this method; without it time_listen would have no
    // effect after its first mirroring.
    class_addmethod(c, zov::asMethod(&time_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_register(sym("nobox"), c);
    g_timeClass = c;
    t_class *i = class_new("itm_interface", nullptr, zov::asMethod(&itm_interface_free), sizeof(t_itm_interface),
                           nullptr, 0);
    class_register(sym("nobox"), i);
    g_interfaceClass = i;
}

// Takes a reference on the map, which itm_interface_free gives back. The interface is not stored
// here: the caller puts it in the owner's "time" slot, and until then time objects can't find it.
t_itm_interface *itm_interface_new(t_object *owner, t_symbol *name)
{
    if (!g_interfaceClass)
        return nullptr;
    auto *x = static_cast<t_itm_interface *>(object_alloc(g_interfaceClass));
    if (!x)
        return nullptr;
    x->times = hashtab_new(0);
    x->map = itm_getfromarg(owner, name ? name : sym(""));
    itm_reference(x->map);
    return x;
}

void itm_interface_free(t_itm_interface *x)
{
    if (!x)
        return;
    if (x->times)
        hashtab_chuck(x->times);
    itm_dereference(x->map);
}

// Creates the owner's interface on first use, so a map exists before the first time object does.
// The name is the key for time_getnamed and must equal the attribute name given to
// class_time_addattr for the accessors to find the object.
t_timeobject *time_new(t_object *owner, t_symbol *name, method callback, t_atom_long flags)
{
    if (!g_timeClass || !owner || !name)
        return nullptr;
    t_itm_interface *iface = interfaceOf(owner);
    if (!iface) {
        iface = itm_interface_new(owner, nullptr);
        if (!iface)
            return nullptr;
        object_obex_store(owner, sym("time"), &iface->ob);
    }
    t_object *earlier = nullptr;
    // A new time object replaces one of the same name. The key goes out before the old object is
    // freed, so the table never holds a freed pointer; pointers the owner kept to the old object
    // are no longer valid.
    if (!hashtab_lookup(iface->times, name, &earlier) && earlier) {
        hashtab_chuckkey(iface->times, name);
        object_free(earlier);
    }
    auto *x = static_cast<t_timeobject *>(object_alloc(g_timeClass));
    if (!x)
        return nullptr;
    x->ticks = x->ms = x->samples = x->lookahead = 0.0;
    x->unit = (flags & TIME_FLAGS_TICKSONLY) ? sym("ticks") : sym("ms");
    x->name = name;
    x->flags = flags;
    x->owner = owner;
    x->clock = nullptr;
    x->itmclock = nullptr;
    x->callback = callback;
    x->eventlist = sym("");
    x->listened = nullptr;
    x->nextallowed = 0.0;
    x->quantize = nullptr;
    x->defer = x->listening = x->pending = 0;
    x->bars = x->beats = x->units = 0;
    x->clocksym = sym("");
    hashtab_store(iface->times, name, &x->ob);
    if (t_scheduler *s = scheduler_fromobject(owner))
        object_obex_storeflags(x, sym("#S"), &s->s_ob, 2);
    if (flags & TIME_FLAGS_USECLOCK) {
        // With TIME_FLAGS_USEQELEM both clocks fire time_tick on the time object, which does the
        // rate-limit bookkeeping and passes on the defer setting. Without it they call the
        // callback directly with the owner. Both clocks are made at once because a later value can
        // switch between fixed and tick units.
        bool viaTick = flags & TIME_FLAGS_USEQELEM;
        void *target = viaTick ? static_cast<void *>(x) : static_cast<void *>(owner);
        method fn = viaTick ? zov::asMethod(&time_tick) : callback;
        x->clock = clock_new(target, fn);
        x->itmclock = itmclock_new(static_cast<t_object *>(target), &x->ob, fn, nullptr, flags & TIME_FLAGS_PERMANENT);
    }
    return x;
}

void time_free(t_timeobject *x)
{
    if (!x)
        return;
    if (t_itm_interface *iface = interfaceOf(x->owner)) {
        t_object *stored = nullptr;
        // The entry is removed only if it is still this object; the name may be gone already, as
        // when time_new replaces it, or belong to another object.
        if (!hashtab_lookup(iface->times, x->name, &stored) && stored == &x->ob)
            hashtab_chuckkey(iface->times, x->name);
        if (x->listening && iface->map)
            object_detach_byptr(x, iface->map);
    }
    if (x->clock) {
        // The clock leaves its setclock before it is freed, so that the setclock is not left
        // holding a freed clock.
        setclock_unset(boundSetclock(x->clocksym), x->clock);
        clock_free(x->clock);
    }
    if (x->itmclock)
        object_free(x->itmclock);
    x->clock = nullptr;
    x->itmclock = nullptr;
}

t_timeobject *time_getnamed(t_object *owner, t_symbol *name)
{
    t_itm_interface *iface = interfaceOf(owner);
    t_object *found = nullptr;
    if (!iface || !name || hashtab_lookup(iface->times, name, &found))
        return nullptr;
    return reinterpret_cast<t_timeobject *>(found);
}

// The map is looked up on every call and not kept in the time object, so a transport change
// reaches all of the owner's time objects by changing one pointer.
t_itm *time_getitm(t_timeobject *x)
{
    t_itm_interface *iface = x ? interfaceOf(x->owner) : nullptr;
    return iface ? iface->map : nullptr;
}

double time_getticks(t_timeobject *x) { return x ? x->ticks : 0.0; }

// Tick values are converted at the map's present tempo, so the answer can change between calls. A
// value in samples is worked out again from the sample count: 24000 samples are 500 ms at 48000 Hz
// but 250 ms at 96000 Hz.
double time_getms(t_timeobject *x)
{
    if (!x)
        return 0.0;
    t_itm *map = time_getitm(x);
    if (!fixedUnit(x))
        return itm_tickstoms(map, x->ticks);
    if (x->unit == sym("samples")) {
        x->ms = itm_sampstoms(map, x->samples);
        return x->ms;
    }
    return x->ms;
}

// Returns the flag bit itself, so test for nonzero, not for 1.
long time_isfixedunit(t_timeobject *x) { return x ? (x->flags & TIME_FLAGS_FIXED) : 0; }

// Parses into locals and copies them only after success, so a failed parse leaves the old value
// whole. Unit, flags and bars, beats and units then change together, which the scheduling and
// signature code relies on.
t_zov_err itm_object_setparse(t_itm *map, t_timeobject *x, long ac, t_atom *av)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    double ticks = 0.0, fixed = 0.0;
    t_symbol *unit = x->unit;
    t_atom_long bbu[3] = {x->bars, x->beats, x->units};
    char bbuflag = 0;
    t_zov_err err = itm_parse(map, ac, av, x->flags, &ticks, &fixed, &unit, bbu, &bbuflag);
    if (err)
        return err;
    // Refused only if neither number is at least 0, which includes NaN. The refusal is not an
    // error: the old value stays, and time_setvalue goes on to schedule and mirror it.
    if ((x->flags & TIME_FLAGS_POSITIVE) && !(ticks >= 0.0 || fixed >= 0.0))
        return ZOV_ERR_NONE;
    x->ticks = ticks;
    x->ms = fixed;
    x->unit = unit;
    if (itm_isunitfixed(unit)) {
        x->flags |= TIME_FLAGS_FIXED;
        // The sample count is kept beside the ms because it is what must survive a change of
        // sample rate.
        if (unit == sym("samples"))
            x->samples = itm_mstosamps(map, fixed);
    } else {
        x->flags &= ~static_cast<t_atom_long>(TIME_FLAGS_FIXED);
    }
    // Remembers that the value was given as bars, beats and units, so time_updatetimesignature can
    // rework its ticks. For other values the flag is cleared, or a signature change would
    // overwrite ticks that were set directly.
    if (bbuflag) {
        x->flags |= TIME_FLAGS_BBUSOURCE;
        x->bars = bbu[0];
        x->beats = bbu[1];
        x->units = bbu[2];
    } else {
        x->flags &= ~static_cast<t_atom_long>(TIME_FLAGS_BBUSOURCE);
    }
    return ZOV_ERR_NONE;
}

/* The selector list is built at the size needed: a long value is never cut short. */
void time_setvalue(t_timeobject *x, t_symbol *s, long ac, t_atom *av)
{
    if (!x || !interfaceOf(x->owner))
        return;
    std::vector<t_atom> atoms;
    // A selector other than "list" is itself the first part of the value: a selector with 2 atoms
    // becomes 3 atoms. The vector is declared outside this block because av points into it until
    // the parse is done.
    if (s && s != sym("list")) {
        atoms.resize(static_cast<size_t>(ac > 0 ? ac : 0) + 1);
        atom_setsym(atoms.data(), s);
        for (long i = 0; i < ac; ++i)
            atoms[static_cast<size_t>(i) + 1] = av[i];
        ac = static_cast<long>(atoms.size());
        av = atoms.data();
    }
    if (itm_object_setparse(time_getitm(x), x, ac, av))
        return;
    // A permanent value takes effect as soon as it is set; others wait until the owner schedules
    // them.
    if (x->flags & TIME_FLAGS_PERMANENT)
        time_mayschedule(x, nullptr);
    mirrorInto(x);
}

void time_mayschedule(t_timeobject *x, t_timeobject *quantize)
{
    if (!x)
        return;
    // The owner can veto by answering 0 to "canschedule", which gets the time object's name so it
    // can tell several apart.
    if ((x->flags & TIME_FLAGS_CHECKSCHEDULE) && !object_method(x->owner, sym("canschedule"), x->name))
        return;
    time_schedule(x, quantize);
}

// Fixed units use the plain or setclock clock and ignore quantize. Tick values need a map and a
// time-map clock, otherwise nothing is scheduled.
void time_schedule(t_timeobject *x, t_timeobject *quantize)
{
    if (!x)
        return;
    if (fixedUnit(x)) {
        if (x->clock)
            setclock_fdelay(boundSetclock(x->clocksym), x->clock, fixedDelay(x));
        return;
    }
    t_itm *map = time_getitm(x);
    if (!x->itmclock || !map)
        return;
    // A permanent location is an absolute position on the map, not a delay from now, so it is set
    // at its ticks and is not quantized.
    if ((x->flags & TIME_FLAGS_LOCATION) && (x->flags & TIME_FLAGS_PERMANENT)) {
        itmclock_set(x->itmclock, map, nullptr, x->ticks);
        return;
    }
    double delay = quantize ? time_calcquantize(x, map, quantize) : x->ticks;
    itmclock_delay(x->itmclock, map, nullptr, quantumOf(quantize), delay);
}

// Returns the delay from now that ends on a multiple of q near now + d. With now 100, d 480 and q
// 480 the target 580 is 0.208 past a grid point, so it moves back to 480 and the delay is 380.
// With now 300 the target 780 is 0.625 past, so it moves up to 960 and the delay is 660.
double time_calcquantize(t_timeobject *x, t_itm *map, t_timeobject *quantize)
{
    double d = x ? x->ticks : 0.0;
    double q = quantize ? quantize->ticks : 0.0;
    // A zero or non-finite quantum means no grid; the delay stays as it is and the division below
    // is avoided.
    if (q == 0.0 || !std::isfinite(q))
        return d;
    double t = itm_getticks(map) + d;
    double ratio = t / q;
    double n = std::trunc(ratio);
    double f = ratio - n;
    // When the quantum is longer than the delay, rounding down could land before now, so any
    // remainder rounds up. With now 100, d 120 and q 480 the target 220 goes to 480, a delay of
    // 380, and not back to 0.
    double r = (f > 0.49 || (f > 0.0 && q > d)) ? q * (n + 1.0) - t : q * n - t;
    return d + r >= 0.0 ? d + r : d - r;
}

// Fires without waiting for the stored value: with no delay, or at the next grid point if quantize
// is given.
void time_now(t_timeobject *x, t_timeobject *quantize)
{
    if (!x)
        return;
    if (fixedUnit(x)) {
        if (x->clock)
            setclock_fdelay(boundSetclock(x->clocksym), x->clock, 0.0);
        return;
    }
    t_itm *map = time_getitm(x);
    if (!x->itmclock || !map)
        return;
    if ((x->flags & TIME_FLAGS_LOCATION) && (x->flags & TIME_FLAGS_PERMANENT)) {
        itmclock_set(x->itmclock, map, nullptr, 0.0);
        return;
    }
    double delay = 0.0;
    if (quantize) {
        // The ticks are set to 0 for the call because time_calcquantize reads its delay from x.
        // With now 100 and a quantum of 480 this gives 380; exactly on a grid point it gives 0.
        double kept = x->ticks;
        x->ticks = 0.0;
        delay = time_calcquantize(x, map, quantize);
        x->ticks = kept;
    }
    itmclock_delay(x->itmclock, map, nullptr, quantumOf(quantize), delay);
}

// Lets a call through at once if the interval has passed, else delays one call and drops further
// ones while it is pending. With 100 ms and a call at 1000, the next is allowed at 1100: a call at
// 1030 sets the clock for 70 ms, and one at 1050 does nothing. The nextallowed field is in ms of
// scheduler time for fixed units and in map ticks otherwise.
void time_schedule_limit(t_timeobject *x, t_timeobject *quantize)
{
    if (!x || x->pending)
        return;
    if (fixedUnit(x)) {
        double now = 0.0;
        scheduler_gettime(scheduler_fromobject(x->owner), &now);
        if (now >= x->nextallowed) {
            // Set before the owner is called, so a call that comes back in from the callback
            // already meets the new limit.
            x->nextallowed = now + fixedDelay(x);
            x->pending = 0;
            callOwner(x);
        } else if (x->clock) {
            setclock_fdelay(boundSetclock(x->clocksym), x->clock, x->nextallowed - now);
            x->pending = 1;
        }
        return;
    }
    t_itm *map = time_getitm(x);
    if (!map)
        return;
    double now = itm_getticks(map);
    double d = limitInterval(x, map, quantize);
    // Kept for time_tick, which gets no quantize argument. The quantize object must therefore live
    // until the pending call has fired.
    x->quantize = quantize;
    // Ticks can jump back when the transport is moved. With an interval of 480 and nextallowed
    // 10480, a jump to 0 would block calls for 10480 ticks; since that is more than one interval,
    // the limit is dropped and the call goes through.
    if (x->nextallowed - now > d)
        x->nextallowed = now;
    if (now >= x->nextallowed) {
        x->pending = 0;
        x->nextallowed = now + d;
        callOwner(x);
    } else if (x->itmclock) {
        itmclock_delay(x->itmclock, map, nullptr, quantumOf(quantize), x->nextallowed - now);
        x->pending = 1;
    }
}

void time_tick(t_timeobject *x)
{
    if (!x)
        return;
    // The pending state is read and cleared before the callback runs, so the owner can ask for
    // another limited call from inside it. Only a tick that ended a limited call starts a new
    // interval, counted from after the callback; ordinary scheduled ticks leave nextallowed alone.
    bool wasPending = x->pending;
    x->pending = 0;
    callOwner(x);
    if (!wasPending)
        return;
    if (fixedUnit(x)) {
        double now = 0.0;
        scheduler_gettime(scheduler_fromobject(x->owner), &now);
        x->nextallowed = now + fixedDelay(x);
    } else if (t_itm *map = time_getitm(x)) {
        x->nextallowed = itm_getticks(map) + limitInterval(x, map, x->quantize);
    }
}

void time_stop(t_timeobject *x)
{
    if (!x)
        return;
    if (fixedUnit(x)) {
        // The clock must be unset on the same setclock that delayed it, which is why time_setclock
        // moves a waiting clock when the symbol changes.
        if (x->clock)
            setclock_unset(boundSetclock(x->clocksym), x->clock);
    } else if (x->itmclock) {
        itmclock_unset(x->itmclock);
    }
}

// Can be called again to mirror into another attribute; the object is still attached to the map
// only once.
void time_listen(t_timeobject *x, t_symbol *attr, long flags)
{
    if (!x || !attr)
        return;
    t_itm *map = time_getitm(x);
    if (!map)
        return;
    x->listened = attr;
    if (!x->listening) {
        // A fixed value needs no tempo changes here, so it is not attached and nothing is mirrored
        // now. The attribute is already remembered, so time_setvalue still mirrors later values.
        if ((flags & TIME_FLAGS_LISTENTICKS) && fixedUnit(x))
            return;
        object_attach_byptr(x, map);
        x->listening = 1;
    }
    mirrorInto(x);
}

// Called for the map attached by time_listen. Of the attribute changes only "tempo" matters, as it
// alters the ms of a tick value whose ticks stay the same; signature changes are handled even with
// no listened attribute.
t_zov_err time_notify(t_timeobject *x, t_symbol *, t_symbol *msg, void *, void *data)
{
    if (!x || !msg)
        return ZOV_ERR_NONE;
    if (msg == sym("attr_modified") && data && x->listened) {
        auto *name = static_cast<t_symbol *>(object_method(data, sym("getname")));
        if (name == sym("tempo"))
            mirrorInto(x);
    } else if (msg == sym("timesigchanged")) {
        time_updatetimesignature(x);
    }
    return ZOV_ERR_NONE;
}

// Works out the ticks again from the stored bars, beats and units: a length of one bar is four
// quarter notes in 4/4 but three in 3/4. Values given in other ways keep their ticks.
void time_updatetimesignature(t_timeobject *x)
{
    if (!x || !(x->flags & TIME_FLAGS_BBUSOURCE))
        return;
    bool position = x->flags & TIME_FLAGS_LOCATION;
    // A position already passed keeps its old ticks; one at or after the current position is
    // worked out again.
    if (position && compareCounter(x) < 0)
        return;
    t_itm *map = time_getitm(x);
    itm_barbeatunitstoticks(map, x->bars, x->beats, &x->ticks, position ? 1 : 0, static_cast<double>(x->units));
    x->ms = itm_tickstoms(map, x->ticks);
    if (fixedUnit(x))
        mirrorInto(x);
    else if (x->flags & TIME_FLAGS_PERMANENT)
        time_mayschedule(x, nullptr);
}

void time_setclock(t_timeobject *x, t_symbol *s)
{
    if (!x)
        return;
    // The old setclock must be found before the symbol is replaced, or the clock could not be
    // taken off it.
    t_object *old = boundSetclock(x->clocksym);
    x->clocksym = s ? s : sym("");
    if (!x->clock)
        return;
    // A waiting clock carries its remaining time over, since the two clocks may count from
    // different times. Due at 1500 on a setclock that now reads 1200 leaves 300, so on one that
    // reads 50 it fires at 350. A clock that was not waiting keeps -1.0 and is not started.
    bool set = x->clock->c_list.load() != nullptr;
    double remaining = -1.0;
    if (old) {
        if (set)
            remaining = x->clock->c_due - static_cast<double>(setclock_gettime(old));
        setclock_unset(old, x->clock);
    } else if (set) {
        remaining = x->clock->c_due - clock_gettime();
    }
    if (remaining < 0.0)
        return;
    if (t_object *now = boundSetclock(x->clocksym))
        setclock_fdelay(now, x->clock, remaining);
    else
        clock_fdelay(x->clock, remaining);
}

// Phase is the part of the current period already gone, and slope its growth per sample, 0 while
// the map is stopped. At tick 1200 with a value of 480 the phase is 240 / 480 = 0.5; if 480 ticks
// last 24000 samples the slope is 1 / 24000. Each output may be null.
void time_getphase(t_timeobject *x, double *phase, double *slope, double *ticks)
{
    // For fixed units only phase is written; slope and ticks keep what the caller had in them.
    if (!x || fixedUnit(x)) {
        if (phase)
            *phase = 0.0;
        return;
    }
    t_itm *map = time_getitm(x);
    double now = itm_getticks(map);
    if (ticks)
        *ticks = now;
    if (phase)
        *phase = x->ticks != 0.0 ? std::fmod(now, x->ticks) / x->ticks : 0.0;
    if (slope) {
        double samples = x->ticks != 0.0 ? itm_tickstosamps(map, x->ticks) : 0.0;
        *slope = (itm_getstate(map) && samples != 0.0) ? 1.0 / samples : 0.0;
    }
}

// Quantize and transport have no effect on a fixed value, so they are disabled for it.
// time_setvalue does not call this, so the owner must call it after a change of unit.
void time_enable_attributes(t_timeobject *x)
{
    if (!x)
        return;
    long disable = fixedUnit(x) ? 1 : 0;
    object_attr_setdisabled(x->owner, sym("quantize"), disable);
    object_attr_setdisabled(x->owner, sym("transport"), disable);
}

// The attribute holds no data of its own: its accessors look up the owner's time object under
// attrname. The flags choose the unit text and which companion attributes are added.
t_zov_err class_time_addattr(t_class *c, const char *attrname, const char *attrlabel, long flags)
{
    if (!c || !attrname)
        return ZOV_ERR_INVALID_PTR;
    t_object *attr = attribute_new(attrname, sym("atom"), 0, zov::asMethod(&time_attr_getvalue),
                                   zov::asMethod(&time_attr_setvalue));
    if (!attr)
        return ZOV_ERR_GENERIC;
    // The attribute must be in the class before its style, label and units are added, since those
    // calls find it by name.
    class_addattr(c, attr);
    class_attr_addattr_parse(c, attrname, "style", sym("symbol"), 0, "time");
    if (attrlabel)
        class_attr_addattr_format(c, attrname, "label", sym("symbol"), 0, "s", gensym(attrlabel));
    // If both unit flags are given, TIME_FLAGS_TICKSONLY wins.
    const char *units = (flags & TIME_FLAGS_TICKSONLY)   ? "ticks bars.beats.units notevalues"
                        : (flags & TIME_FLAGS_FIXEDONLY) ? "ms hh:mm:ss hz samples"
                                                         : "ms hh:mm:ss ticks bars.beats.units notevalues hz samples";
    class_attr_addattr_parse(c, attrname, "units", sym("symbol"), 0, units);
    class_attr_addattr_parse(c, attrname, "category", sym("symbol"), 0, "Timing");
    // One row for each optional attribute, added when its flag bit is set. The names are fixed and
    // not built from attrname; the link to the time attribute is the "timeobj" entry that
    // companionOf reads.
    struct Companion {
        long flag;
        const char *name;
        const char *type;
        const char *label;
        method get;
        method set;
    };
    const Companion companions[] = {
        {0x8, "lookahead", "float64", "Lookahead", zov::asMethod(&time_attr_getlookahead),
         zov::asMethod(&time_attr_setlookahead)},
        {0x20, "defer", "float64", "Defer", zov::asMethod(&time_attr_getdefer), zov::asMethod(&time_attr_setdefer)},
        {0x100, "transport", "symbol", "Transport", zov::asMethod(&time_attr_gettransport),
         zov::asMethod(&time_attr_settransport)},
        {0x200, "eventlist", "symbol", "Event List", zov::asMethod(&time_attr_geteventlist),
         zov::asMethod(&time_attr_seteventlist)},
    };
    for (const Companion &companion : companions) {
        if (!(flags & companion.flag))
            continue;
        class_addattr(c, attribute_new(companion.name, sym(companion.type), 0, companion.get, companion.set));
        class_attr_addattr_format(c, companion.name, "label", sym("symbol"), 0, "s", gensym(companion.label));
        class_attr_addattr_format(c, companion.name, "timeobj", sym("symbol"), 0, "s", gensym(attrname));
        if (companion.flag == 0x8)
            class_attr_addattr_parse(c, companion.name, "invisible", sym("long"), 0, "1");
        else
            class_attr_addattr_parse(c, companion.name, "category", sym("symbol"), 0, "Timing");
        // Defer is declared as a float but only ever stored as 0 or 1, so it is shown as a switch.
        if (companion.flag == 0x20)
            class_attr_addattr_parse(c, companion.name, "style", sym("symbol"), 0, "onoff");
    }
    return ZOV_ERR_NONE;
}

t_zov_err time_attr_getvalue(t_object *owner, t_object *attr, long *ac, t_atom **av)
{
    t_timeobject *x = attr ? time_getnamed(owner, attr_getname(reinterpret_cast<t_attr *>(attr))) : nullptr;
    if (!x || !ac || !av)
        return ZOV_ERR_GENERIC;
    // Both forms of the value are passed, ms at the current tempo or rate and ticks, along with
    // the unit it was given in.
    itm_format(time_getitm(x), x->flags, x->unit, ac, av, time_getms(x), x->ticks);
    return ZOV_ERR_NONE;
}

t_zov_err time_attr_setvalue(t_object *owner, t_object *attr, long ac, t_atom *av)
{
    t_timeobject *x = attr ? time_getnamed(owner, attr_getname(reinterpret_cast<t_attr *>(attr))) : nullptr;
    if (!x)
        return ZOV_ERR_GENERIC;
    // The null selector makes time_setvalue use the atoms as they are. A value that can't be
    // parsed is not reported: the old one stays and the answer is still ZOV_ERR_NONE.
    time_setvalue(x, nullptr, ac, av);
    return ZOV_ERR_NONE;
}

t_zov_err time_attr_getlookahead(t_object *owner, t_object *attr, long *ac, t_atom **av)
{
    t_timeobject *x = companionOf(owner, attr);
    // The answer is allocated whether or not the time object exists; without one it is 0.0.
    t_zov_err err = atom_alloc_array(1, ac, av, nullptr);
    if (!err)
        atom_setfloat(*av, x ? x->lookahead : 0.0);
    return err;
}

t_zov_err time_attr_setlookahead(t_object *owner, t_object *attr, long ac, t_atom *av)
{
    t_timeobject *x = companionOf(owner, attr);
    // With no time object or no atoms the call changes nothing and still reports success.
    if (x && ac > 0 && av)
        x->lookahead = atom_getfloat(av);
    return ZOV_ERR_NONE;
}

t_zov_err time_attr_getdefer(t_object *owner, t_object *attr, long *ac, t_atom **av)
{
    t_timeobject *x = companionOf(owner, attr);
    t_zov_err err = atom_alloc_array(1, ac, av, nullptr);
    if (!err)
        atom_setfloat(*av, x ? x->defer : 0);
    return err;
}

t_zov_err time_attr_setdefer(t_object *owner, t_object *attr, long ac, t_atom *av)
{
    t_timeobject *x = companionOf(owner, attr);
    // Any nonzero number becomes 1, the value callOwner hands to the callback.
    if (x && ac > 0 && av)
        x->defer = atom_getfloat(av) != 0.0 ? 1 : 0;
    return ZOV_ERR_NONE;
}

t_zov_err time_attr_geteventlist(t_object *owner, t_object *attr, long *ac, t_atom **av)
{
    t_timeobject *x = companionOf(owner, attr);
    t_zov_err err = atom_alloc_array(1, ac, av, nullptr);
    if (!err)
        atom_setsym(*av, x ? x->eventlist : sym(""));
    return err;
}

t_zov_err time_attr_seteventlist(t_object *owner, t_object *attr, long ac, t_atom *av)
{
    t_timeobject *x = companionOf(owner, attr);
    if (x && ac > 0 && av)
        x->eventlist = atom_getsym(av);
    return ZOV_ERR_NONE;
}

// The transport belongs to the owner's interface, so it is the same for all its time objects and
// the attribute argument is not needed.
t_zov_err time_attr_gettransport(t_object *owner, t_object *, long *ac, t_atom **av)
{
    t_zov_err err = atom_alloc_array(1, ac, av, nullptr);
    if (err)
        return err;
    t_itm_interface *iface = interfaceOf(owner);
    t_symbol *name = iface && iface->map ? itm_getname(iface->map) : sym("");
    // The internal name of the default map is replaced by a readable one.
    atom_setsym(*av, name == sym("__masterclock__") ? sym("<default>") : name);
    return ZOV_ERR_NONE;
}

t_zov_err time_attr_settransport(t_object *owner, t_object *, long ac, t_atom *av)
{
    t_symbol *name = ac > 0 && av ? atom_getsym(av) : sym("");
    t_itm_interface *iface = interfaceOf(owner);
    // If the transport is set before any time object exists, the interface is made here with that
    // map, and time_new later finds and uses it.
    if (!iface) {
        iface = itm_interface_new(owner, name);
        if (iface)
            object_obex_store(owner, sym("time"), &iface->ob);
        return ZOV_ERR_NONE;
    }
    t_itm *map = itm_getfromarg(owner, name);
    // The new map is referenced before the old one is released, so choosing the same map again
    // can't drop its count to zero in between.
    itm_reference(map);
    t_itm *old = iface->map;
    // Stored before the time objects are told, because "reschedule" looks the map up here. The old
    // map is released last, after their clocks have been taken off it.
    iface->map = map;
    if (old && old != map)
        hashtab_funall(iface->times, zov::asMethod(&changeTransport), nullptr);
    itm_dereference(old);
    return ZOV_ERR_NONE;
}

} // extern "C"
