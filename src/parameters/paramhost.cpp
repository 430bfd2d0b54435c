/* The hub's messages for the host: counts and descriptions by automation index, automation and
   modulation values with ramps advanced by "tick", the automation records written to the host
   interface, the device state, access by long name, automapping indices and the focus. Every
   message is for code only: plain arguments and out-pointers. "tick" and the value messages
   may come from the host's audio thread; the pending changes have a lock of their own and each
   parameter advances under its own. */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "box/jbox.h"
#include "kernel/atomtext.h"
#include "kernel/threads.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "parameters/objectparameter.h"
#include "parameters/paramhub.h"
#include "parameters/paramhubinternal.h"
#include "parameters/paraminternal.h"
#include "patcher/patcher.h"
#include "time/clocks.h"

using zov::asMethod;
using namespace zov::parameters;

// The record goes to the host interface as raw memory, so its layout is a contract. These checks
// stop the build if a field is moved or resized in the header.
static_assert(sizeof(t_param_host_automation) == 40, "the host reads 40 bytes");
static_assert(offsetof(t_param_host_automation, time) == 0, "host record layout");
static_assert(offsetof(t_param_host_automation, index) == 8, "host record layout");
static_assert(offsetof(t_param_host_automation, value) == 16, "host record layout");
static_assert(offsetof(t_param_host_automation, reserved) == 24, "host record layout");
static_assert(offsetof(t_param_host_automation, reserved) + sizeof(double) == 32, "host record layout");

namespace {

/* Gathering walks the name table and the patchers: a host thread finding the hub ungathered
   answers from what there is and leaves the gathering to the main thread's next request. */
void gatherAndSwap(t_param_hub *x)
{
    if (!systhread_ismainthread())
        return;
    param_hub_gather(x, 0);
    param_hub_swap_data(x);
}

// The lock is dropped before gathering, because a std::mutex cannot be taken twice by the same
// thread, and x->current is then read afresh. If nothing could be gathered, the count is 0 and the
// call still succeeds.
long getParamCount(t_param_hub *x, long *out)
{
    if (!out)
        return -1;
    bool none = false;
    {
        std::lock_guard<std::mutex> guard(x->host->lock);
        none = !x->current;
    }
    if (none)
        gatherAndSwap(x);
    std::lock_guard<std::mutex> guard(x->host->lock);
    *out = x->current ? x->current->count : 0;
    return 0;
}

// The pattern for access by index: InUse holds the parameter until the function returns, and get()
// is null when the index leads to none. The text belongs to the symbol, so the caller must not
// free it.
long getParamName(t_param_hub *x, long index, const char **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    InUse held(x, index);
    t_param_object *p = held.get();
    if (!p || !p->longname)
        return -1;
    *out = p->longname->s_name;
    return 0;
}

long getParamShortName(t_param_hub *x, long index, const char **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    InUse held(x, index);
    t_param_object *p = held.get();
    if (!p || !p->shortname)
        return -1;
    *out = p->shortname->s_name;
    return 0;
}

// The out value is -1 before the lookup, so a caller that ignores the result still sees that there
// is no type.
long getParamType(t_param_hub *x, long index, int32_t *out)
{
    if (!out)
        return -1;
    *out = -1;
    InUse held(x, index);
    t_param_object *p = held.get();
    if (!p)
        return -1;
    *out = p->type;
    return 0;
}

// An enum's range is its item indices: 5 items give 0 to 4, and an empty enum gives 0 to 0. Other
// types report mmin and mmax. An unknown index leaves both at 0.
long getParamValueRange(t_param_hub *x, long index, float *lo, float *hi)
{
    if (!lo || !hi)
        return -1;
    *lo = *hi = 0;
    InUse held(x, index);
    t_param_object *p = held.get();
    if (!p)
        return -1;
    // Type and limits are read under one lock, so a change on another thread cannot pair an old
    // minimum with a new maximum.
    Locked lock(p);
    if (p->type == PARAM_TYPE_ENUM) {
        *lo = 0;
        *hi = static_cast<float>(p->enum_count > 0 ? p->enum_count - 1 : 0);
    } else {
        *lo = static_cast<float>(p->mmin);
        *hi = static_cast<float>(p->mmax);
    }
    return 0;
}

// The answer depends on the type: a float parameter reports its mode as it is, an int reports
// absolute or 0, and other types report 0.
long getParamModMode(t_param_hub *x, long index, int32_t *out)
{
    if (!out)
        return -1;
    InUse held(x, index);
    t_param_object *p = held.get();
    if (!p)
        return -1;
    if (p->type == PARAM_TYPE_FLOAT)
        *out = p->modmode;
    else if (p->type == PARAM_TYPE_INT)
        *out = p->modmode == PARAM_MOD_ABSOLUTE ? PARAM_MOD_ABSOLUTE : 0;
    else
        *out = 0;
    return 0;
}

long getParamModRange(t_param_hub *x, long index, float *lo, float *hi)
{
    // A missing out-pointer is turned into index -1, so one null test covers bad arguments and
    // unknown parameters alike.
    InUse held(x, lo && hi ? index : -1);
    t_param_object *p = held.get();
    if (!p)
        return -1;
    *lo = static_cast<float>(p->modmin);
    *hi = static_cast<float>(p->modmax);
    return 0;
}

// The default is the first atom of the stored initial value if that is enabled and not empty,
// otherwise the current lval. Either way it is a real value and is converted to the linear scale
// before it goes out.
long getParamDefault(t_param_hub *x, long index, float *value, int32_t *flag)
{
    InUse held(x, value && flag ? index : -1);
    t_param_object *p = held.get();
    if (!p)
        return -1;
    *flag = 1;
    double v = 0;
    long ac = 0;
    t_atom *av = nullptr;
    if (p->initial_enable && p->initial && atomarray_getatoms(p->initial, &ac, &av) == ZOV_ERR_NONE && ac > 0) {
        v = atom_getfloat(av);
    } else {
        Locked lock(p);
        v = p->lval;
    }
    *value = static_cast<float>(param_object_real2linear(p, v));
    return 0;
}

long getParamValueString(t_param_hub *x, long index, const char **out, double value)
{
    /* Each thread gets its own text, valid until its next request. */
    thread_local char text[256];
    if (!out)
        return -1;
    // The caller's pointer is set to an empty text before the lookup, so even a failed request
    // leaves it readable.
    text[0] = 0;
    *out = text;
    InUse held(x, index);
    t_param_object *p = held.get();
    if (!p)
        return -1;
    param_object_parameter_valuetostring(p, text, sizeof text, value);
    return 0;
}

// The reverse of getParamValueString: the parameter itself parses the text, so its own units and
// item names can apply.
long getStringParamValue(t_param_hub *x, long index, float *out, const char *text)
{
    InUse held(x, out && text ? index : -1);
    t_param_object *p = held.get();
    if (!p)
        return -1;
    *out = static_cast<float>(param_object_parameter_value_get(p, text));
    return 0;
}

// Reports autoval, the automation side; the modulation kept in modval is not added. During a ramp
// this is the value reached so far.
long getParamValue(t_param_hub *x, long index, float *out)
{
    InUse held(x, out ? index : -1);
    t_param_object *p = held.get();
    if (!p)
        return -1;
    Locked lock(p);
    if (p->owner)
        *out = static_cast<float>(p->autoval);
    return 0;
}

// Searches the index slots, some of which may be null, and takes the first whose long name is the
// same symbol. No match leaves *out null.
void getNamedParameter(t_param_hub *x, t_symbol *name, t_param_object **out)
{
    if (!out)
        return;
    *out = nullptr;
    std::lock_guard<std::mutex> guard(x->host->lock);
    if (!x->current)
        return;
    for (t_param_object *p : x->current->index) {
        if (p && p->longname == name) {
            *out = p;
            return;
        }
    }
}

// Sets or clears the bits of mask and leaves the rest: state 5 with mask 4 switched off becomes 1.
// An unknown index is ignored, and the result is 0 either way.
long paramAutomationState(t_param_hub *x, long index, long mask, long on)
{
    InUse held(x, index);
    if (t_param_object *p = held.get())
        p->autostate = static_cast<int32_t>(on ? (p->autostate | mask) : (p->autostate & ~mask));
    return 0;
}

// The kind picks the field: 1 is MIDI, 2 is key and 3 is macro; other kinds change nothing. A null
// text clears the assignment to the empty symbol.
long assignmentChanged(t_param_hub *x, long index, int32_t kind, const char *text)
{
    InUse held(x, index);
    t_param_object *p = held.get();
    if (!p)
        return 0;
    t_symbol *s = text ? gensym(text) : names().empty;
    if (kind == 1)
        p->assign_midi = s;
    else if (kind == 2)
        p->assign_key = s;
    else if (kind == 3)
        p->assign_macro = s;
    return 0;
}

// Changes bits as paramAutomationState does, but for the whole device: state 1 with mask 2
// switched on becomes 3. Parameters are told only when the result differs from the old state.
long deviceState(t_param_hub *x, long mask, long on)
{
    const int32_t fresh = static_cast<int32_t>(on ? (x->devicestate | mask) : (x->devicestate & ~mask));
    if (fresh == x->devicestate)
        return 0;
    x->devicestate = fresh;
    // The list is copied under the lock and the notices go out after it is released, so a receiver
    // that calls back into the hub does not meet a lock held by its own thread.
    std::vector<t_param_object *> told;
    {
        std::lock_guard<std::mutex> guard(x->host->lock);
        if (x->current)
            told = x->current->parameters;
    }
    for (t_param_object *p : told)
        param_hub_device_state_changed(p, fresh);
    return 0;
}

// Prefers the device's own answer and remembers it. If the device is gone, fails or answers with
// something other than a long, the last known state is returned. No parameter is notified here.
long getDeviceState(t_param_hub *x)
{
    if (x->device && zov::live_object_contains(x->device)) {
        t_atom rv{};
        if (object_method_typed(x->device, gensym("getdevicestate"), 0, nullptr, &rv) == ZOV_ERR_NONE &&
            rv.a_type == ATOM_LONG)
            x->devicestate = static_cast<int32_t>(atom_getlong(&rv));
    }
    return x->devicestate;
}

long setSampleRate(t_param_hub *x, double rate)
{
    x->samplerate = static_cast<float>(rate);
    // The period is in milliseconds: 48000 gives about 0.0208. A zero or non-finite rate gives 0
    // instead of a division that yields infinity or NaN.
    x->sampleperiod = rate != 0 && std::isfinite(rate) ? 1000.0 / rate : 0;
    return 0;
}

long setAutomation(t_param_hub *x, long index, double value, double time, double ramp, double extra)
{
    return param_hub_set_automation_value(x, index, value, time, ramp, extra);
}

long setModulation(t_param_hub *x, long index, double value, double time, double ramp, double extra)
{
    return param_hub_set_modulation_value(x, index, value, time, ramp, extra);
}

long hubTick(t_param_hub *x) { return param_hub_tick(x); }

// A negative count is taken to mean that nothing has been gathered yet. Off the main thread
// gatherAndSwap does nothing, so the name is then looked up in whatever exists.
t_param_object *byName(t_param_hub *x, t_symbol *name)
{
    if (param_hub_automatable_count(x) < 0)
        gatherAndSwap(x);
    t_param_object *p = nullptr;
    getNamedParameter(x, name, &p);
    return p;
}

long setParamValueByName(t_param_hub *x, t_symbol *name, double value)
{
    t_param_object *p = byName(x, name);
    if (!p || !p->owner)
        return -1;
    // The value is passed as the real one; norm is just a placeholder for the other argument.
    double norm = 0, real = value;
    return object_parameter_value_set(p->owner, 1, &norm, &real, 1);
}

long getParamValueByName(t_param_hub *x, t_symbol *name, double *out)
{
    t_param_object *p = out ? byName(x, name) : nullptr;
    if (!p || !p->owner)
        return -1;
    object_parameter_value_get(p->owner, 0, 2, out);
    return 0;
}

// Both outcomes return 0, so the caller recognises success by count and atoms and should clear
// them beforehand. The atoms are a fresh block that the caller has to free.
long getParamInfoByName(t_param_hub *x, t_symbol *name, long *count, t_atom **atoms)
{
    t_param_object *p = count && atoms ? byName(x, name) : nullptr;
    if (!p || !p->owner)
        return 0;
    // Six atoms make three pairs of name and value: min, max and units.
    auto *av = reinterpret_cast<t_atom *>(sysmem_newptrclear(6 * static_cast<long>(sizeof(t_atom))));
    if (!av)
        return 0;
    atom_setsym(av, gensym("min"));
    atom_setfloat(av + 1, p->mmin);
    atom_setsym(av + 2, gensym("max"));
    atom_setfloat(av + 3, p->mmax);
    atom_setsym(av + 4, gensym("units"));
    atom_setsym(av + 5, p->units ? p->units : names().empty);
    *count = 6;
    *atoms = av;
    return 0;
}

// The search starts at 0, so negative mapping indices do not count, and 0 can mean either that
// none is mapped or that the highest is 0.
long getMaxAutomappingIndex(t_param_hub *x, long *out)
{
    if (!out)
        return 0;
    *out = 0;
    std::lock_guard<std::mutex> guard(x->host->lock);
    if (x->current) {
        for (t_param_object *p : x->current->parameters)
            *out = std::max<long>(*out, static_cast<long>(p->mapping_index));
    }
    return 0;
}

// Fills a window of count entries beginning at mapping index first. With first 10 and count 4, a
// parameter mapped at 12 puts its automation index into out[2]. If two parameters share a mapping
// index, the later one in the list wins.
long getAutomappingIndices(t_param_hub *x, long first, long count, int32_t fill, int32_t *out)
{
    if (!out || count <= 0)
        return 0;
    // Done before the hub's data is looked at, so the caller's array is fully set even when
    // nothing has been gathered.
    std::fill(out, out + count, fill);
    std::lock_guard<std::mutex> guard(x->host->lock);
    if (!x->current)
        return 0;
    for (t_param_object *p : x->current->parameters) {
        const t_atom_long m = p->mapping_index;
        // Comparing the difference with count avoids the sum of first and count, which could
        // overflow.
        if (m >= first && m - first < count)
            out[m - first] = static_cast<int32_t>(p->index);
    }
    return 0;
}

long automappingIndexExists(t_param_hub *x, long m, long *out)
{
    if (!out)
        return 0;
    *out = 0;
    std::lock_guard<std::mutex> guard(x->host->lock);
    if (x->current) {
        for (t_param_object *p : x->current->parameters)
            if (p->mapping_index == m)
                *out = 1;
    }
    return 0;
}

// Moves the focus to p. The old holder is cleared first, because the unselect call finds it
// through x->selected, which is replaced below. A null p just clears the focus.
void wantsFocus(t_param_hub *x, t_param_object *p)
{
    param_hub_unselect_selected_parameter(x);
    if (!p)
        return;
    object_attr_setchar(p, gensym("parameter_focus"), 1);
    x->selected = p;
    if (!x->device)
        return;
    t_atom a;
    // A parameter with an automation index is reported to the device by that index. One without
    // has no number the device could use, so the device itself is reported as selected.
    if (p->index >= 0) {
        atom_setlong(&a, p->index);
        object_method_typed(x->device, gensym("focus"), 1, &a, nullptr);
    } else {
        atom_setlong(&a, 0);
        object_method_typed(x->device, gensym("deviceselected"), 1, &a, nullptr);
    }
}

void unselectDevice(t_param_hub *x) { param_hub_unselect_selected_parameter(x); }

// A gesture travels as an ordinary automation record with PARAM_GESTURE_INDEX in place of a
// parameter's index: 1 opens it and 0 closes it. Without an interface, or outside the device
// classes known to param_hub_is_in_Uvra, nothing is written.
void gesture(t_param_hub *x, double value)
{
    if (x->interface && param_hub_is_in_Uvra(x))
        param_hub_write_param_automation(x, PARAM_GESTURE_INDEX, value);
}

void beginGesture(t_param_hub *x) { gesture(x, 1.0); }

void endGesture(t_param_hub *x) { gesture(x, 0.0); }

long isInEndRestorePreset(t_param_hub *x) { return object_parameter_is_in_endrestorepreset(x->device); }

// Queues p for the next tick, at most once. A parameter that is already waiting keeps its first
// entry, together with the nonotify flag recorded then.
void schedule(t_param_hub *x, t_param_object *p)
{
    if (!x->pending)
        return;
    std::lock_guard<std::mutex> hold(x->pending->lock);
    for (const Change &c : x->pending->changes)
        if (c.parameter == p)
            return;
    x->pending->changes.push_back(Change{p, p->nonotify});
}

/* Shared by automation and modulation: the ramp that moves *value to v over ramp milliseconds. */
void setRamp(t_param_object *p, double v, double time, double ramp, bool modulation)
{
    Locked lock(p);
    // The references select the automation or the modulation fields, so the arithmetic below is
    // written once.
    double &current = modulation ? p->modval : p->autoval;
    double &step = modulation ? p->modstep : p->autostep;
    double &rest = modulation ? p->modrest : p->autorest;
    double &at = modulation ? p->modtime : p->autotime;
    const double d = v - current;
    // The step is the change per millisecond: from 0.2 to 0.8 over 300 ms it is 0.002. With no
    // ramp it is the whole distance, 0.6, and with no distance it is 0.
    step = d != 0 ? (ramp != 0 ? d / ramp : d) : 0;
    rest = ramp;
    at = time;
}

// The common path of automation and modulation: check the numbers, fit an automation value to the
// parameter, divert it during a restore, set the ramp, inform the clients and queue the parameter
// for the tick. It returns 0 in every case, so a caller cannot tell an ignored value from an
// accepted one.
long setValue(t_param_hub *x, long index, double value, double time, double ramp, double extra, bool modulation)
{
    InUse held(x, index);
    t_param_object *p = held.get();
    if (!p)
        return 0;
    /* Values the host sends are numbers it made; the non-finite ones carry nothing. */
    if (!std::isfinite(value) || !std::isfinite(time) || !std::isfinite(ramp))
        return 0;
    // A negative ramp would give a step in the wrong direction, so it counts as a jump.
    if (ramp < 0)
        ramp = 0;
    double v = value;
    // During a restore the two kinds differ: modulation is dropped, while automation is kept in
    // the restore table under the parameter's long name.
    if (modulation) {
        if (hubRestoreTableExists(x))
            return 0;
    } else {
        {
            /* The range and steps may change on the main thread meanwhile. */
            Locked lock(p);
            v = param_object_clip_and_step(p, value);
        }
        // The restore table may end on the main thread meanwhile: it is checked and filled
        // under the hub's lock. The entry is made only for a restore (outside one a host set
        // allocates nothing) and outside the lock, which calls nothing while held.
        if (hubRestoreTableExists(x)) {
            t_atom a;
            atom_setfloat(&a, v);
            t_atomarray *entry = atomarray_new(1, &a);
            std::unique_lock<std::mutex> guard(x->host->lock);
            if (x->restore) {
                if (entry)
                    hashtab_store(x->restore, p->longname, reinterpret_cast<t_object *>(entry));
                // The value now waits in the table, so neither the ramp nor the clients are
                // touched.
                return 0;
            }
            // Reached when the table ended between the two checks. The entry is freed without the
            // lock, and the value carries on to the ramp below like any other.
            guard.unlock();
            if (entry)
                object_free(entry);
        }
    }
    double now = 0;
    object_getftime(reinterpret_cast<t_object *>(p), &now);
    setRamp(p, v, time, ramp, modulation);
    // A jump whose time is not yet past takes effect right here. Ramps and earlier times are left
    // to the tick that the schedule call below asks for.
    if (ramp == 0 && time >= now)
        param_object_tick(p, 0, time);
    if (p->autoclients > 0) {
        // Clients receive the clipped and stepped value, not the number the host sent.
        t_param_automation record{time, index, static_cast<float>(v), ramp, extra};
        if (modulation)
            param_object_modulate(p, &record);
        else
            param_object_automate(p, &record);
    }
    schedule(x, p);
    return 0;
}

/* The tick in the given working lists. */
void tickWith(t_param_hub *x, TickLists &w)
{
    {
        // Taken and marked in use together: a parameter freed meanwhile has left the pending
        // changes first, and one freed from now on waits for this tick.
        std::lock_guard<std::mutex> guard(x->host->lock);
        // Leaves before the pending changes are taken, so they stay queued until the hub has
        // parameters again.
        if (!x->current || x->current->count == 0)
            return;
        {
            // Copied out, not swapped: the pending list keeps its room, so a host thread
            // scheduling the next change allocates nothing.
            std::lock_guard<std::mutex> hold(x->pending->lock);
            w.taken.assign(x->pending->changes.begin(), x->pending->changes.end());
            x->pending->changes.clear();
        }
        for (const Change &c : w.taken) {
            // schedule admits a parameter once, so each gets one mark here, and the list built
            // alongside gives back exactly these marks at the end.
            markInUse(x, c.parameter);
            w.inUse.push_back(c.parameter);
        }
    }
    // With nothing taken nothing was marked, so there is nothing to release.
    if (w.taken.empty())
        return;
    /* Order and name may change on the main thread meanwhile: each is read once, under the
       parameter's lock. The place breaks ties, as a stable sort would, without its buffer. */
    for (size_t i = 0; i < w.taken.size(); ++i) {
        const Change &c = w.taken[i];
        Locked lock(c.parameter);
        w.keyed.push_back(TickKey{c, c.parameter->order, c.parameter->longname, i});
    }
    // Lower order goes first, then the long name by byte value, then the place in the queue. A
    // parameter "z" of order 1 therefore ticks before "a" of order 2. A missing name sorts as an
    // empty one.
    std::sort(w.keyed.begin(), w.keyed.end(), [](const TickKey &a, const TickKey &b) {
        if (a.order != b.order)
            return a.order < b.order;
        const int byName = std::strcmp(a.name ? a.name->s_name : "", b.name ? b.name->s_name : "");
        return byName != 0 ? byName < 0 : a.at < b.at;
    });
    for (size_t i = 0; i < w.keyed.size(); ++i)
        w.taken[i] = w.keyed[i].change;
    // The time is read once and shared, so the parameters of this tick advance to the same moment
    // however long the loop takes.
    double now = 0;
    object_getftime(reinterpret_cast<t_object *>(w.taken.front().parameter), &now);
    for (const Change &c : w.taken) {
        t_param_object *p = c.parameter;
        // Checked anew for each parameter, after the ticks of the earlier ones have run.
        if (!zov::live_object_contains(p))
            continue;
        const char saved = p->nonotify;
        // The tick runs with the flag recorded when the change was queued, not with the one the
        // parameter has now.
        p->nonotify = c.nonotify;
        param_object_tick(p, 0, now);
        bool again = false;
        {
            Locked lock(p);
            // A step that is still non-zero after the tick means a ramp is under way, so the
            // parameter has to be queued again.
            again = p->autostep != 0 || p->modstep != 0 || std::isnan(p->autostep) || std::isnan(p->modstep);
        }
        if (again)
            schedule(x, p);
        // Must follow the schedule call above, which reads p->nonotify: that way a ramp running
        // over several ticks keeps the flag it was queued with.
        p->nonotify = saved;
    }
    // Comes last, because a thread waiting to free one of these parameters may go ahead once the
    // marks are gone.
    releaseInUse(x, w.inUse.data(), w.inUse.size());
}

} // namespace

namespace zov::parameters {

// Belongs before the freeing of a parameter: once its entry is out, a later tick can no longer
// pick it up.
void forgetPending(t_param_hub *x, t_param_object *p)
{
    if (!x->pending)
        return;
    std::lock_guard<std::mutex> hold(x->pending->lock);
    auto &c = x->pending->changes;
    c.erase(std::remove_if(c.begin(), c.end(), [p](const Change &e) { return e.parameter == p; }), c.end());
}

void addHostMethods(t_class *c)
{
    // asMethod removes the signature, so the compiler does not check callers. Whoever sends one of
    // these messages has to match the function's parameters in number, order and type.
    const struct {
        method m;
        const char *name;
    } table[] = {
        {asMethod(&setSampleRate), "setsr"},
        {asMethod(&getParamCount), "getparamcount"},
        {asMethod(&getParamName), "getparamname"},
        {asMethod(&getParamShortName), "getparamshortname"},
        {asMethod(&getParamType), "getparamtype"},
        {asMethod(&getParamValueRange), "getparamvaluerange"},
        {asMethod(&getParamModMode), "getparammodmode"},
        {asMethod(&getParamModRange), "getparammodrange"},
        {asMethod(&getParamDefault), "getparamdefault"},
        {asMethod(&getParamValueString), "getparamvaluestring"},
        {asMethod(&getStringParamValue), "getstringparamvalue"},
        {asMethod(&paramAutomationState), "paramautomationstate"},
        {asMethod(&assignmentChanged), "assignment_changed"},
        {asMethod(&deviceState), "devicestate"},
        {asMethod(&getDeviceState), "getdevicestate"},
        {asMethod(&getMaxAutomappingIndex), "getmaxautomappingindex"},
        {asMethod(&getAutomappingIndices), "getautomappingindices"},
        {asMethod(&automappingIndexExists), "automappingindexexists"},
        {asMethod(&getParamValue), "getparamvalue"},
        {asMethod(&getNamedParameter), "getnamedparameter"},
        {asMethod(&setAutomation), "setautomationvalue"},
        {asMethod(&setModulation), "setmodulationvalue"},
        {asMethod(&hubTick), "tick"},
        {asMethod(&setParamValueByName), "setparamvaluebyname"},
        {asMethod(&getParamValueByName), "getparamvaluebyname"},
        {asMethod(&getParamInfoByName), "getparaminfobyname"},
        {asMethod(&unselectDevice), "unselectdevice"},
        {asMethod(&wantsFocus), "wantsfocus"},
        {asMethod(&beginGesture), "begingesture"},
        {asMethod(&endGesture), "endgesture"},
        {asMethod(&isInEndRestorePreset), "is_in_endrestorepreset"},
        {asMethod(&param_hub_boxclicked), "boxclicked"},
    };
    for (const auto &row : table)
        class_addmethod(c, row.m, row.name, ATOM_NOTCALLABLE, 0);
}

} // namespace zov::parameters

extern "C" {

long param_hub_set_automation_value(t_param_hub *x, long index, double value, double time, double ramp, double extra)
{
    return x ? setValue(x, index, value, time, ramp, extra, false) : 0;
}

long param_hub_set_modulation_value(t_param_hub *x, long index, double value, double time, double ramp, double extra)
{
    return x ? setValue(x, index, value, time, ramp, extra, true) : 0;
}

void param_hub_schedule_param_change(t_param_hub *x, t_param_object *p)
{
    if (x && p)
        schedule(x, p);
}

// Advances the queued parameters, using working lists that are kept between ticks so that a steady
// run need not allocate.
long param_hub_tick(t_param_hub *x)
{
    if (!x || !x->pending)
        return 0;
    TickLists own;
    // The first tick to arrive gets the kept lists; one that overlaps it finds the flag set and
    // uses lists of its own. Acquire here pairs with the release store below, so the next holder
    // sees the lists as the previous one left them.
    const bool kept = !x->pending->working.exchange(true, std::memory_order_acquire);
    TickLists &w = kept ? x->pending->work : own;
    // Clearing leaves a vector's capacity in place, which is what makes keeping the lists
    // worthwhile.
    w.taken.clear();
    w.inUse.clear();
    w.keyed.clear();
    tickWith(x, w);
    if (kept)
        x->pending->working.store(false, std::memory_order_release);
    return 0;
}

// Reports the parameter's present autoval to the host. It fails with -1 when there is no interface
// or when the index does not fall within the gathered table.
long param_hub_create_param_automation(t_param_hub *x, t_param_object *p)
{
    if (!x || !p || !x->interface)
        return -1;
    {
        // Called from ticks on the host's thread as well: the index and the table are read
        // under the hub's lock.
        std::lock_guard<std::mutex> guard(x->host->lock);
        if (p->index < 0 || !x->current || x->current->index.empty() || p->index >= x->current->count)
            return -1;
    }
    double v = 0;
    {
        // The hub's lock has been released by now, so this function does not hold both locks at
        // once.
        Locked lock(p);
        v = p->autoval;
    }
    return param_hub_write_param_automation(x, static_cast<long>(p->index), v);
}

// Stamps the value with the scheduler time of the interface's audio buffer, or 0 if there is none,
// and writes it to the automation output. A null answer from "write" is treated as a full buffer:
// it is posted and the value is not retried.
long param_hub_write_param_automation(t_param_hub *x, long index, double value)
{
    if (!x || !x->interface)
        return -1;
    auto *out = static_cast<t_object *>(object_method(x->interface, gensym("automationoutput")));
    if (!out)
        return -1;
    double time = 0;
    if (auto *buffer = static_cast<t_object *>(object_method(x->interface, gensym("audiobuffer"))))
        object_method(buffer, gensym("server_getschedtime"), &time);
    // Zeroed first, so the reserved part does not carry stray stack contents to the host.
    t_param_host_automation record{};
    record.time = time;
    record.index = index;
    record.value = static_cast<float>(value);
    if (!object_method(out, gensym("write"), reinterpret_cast<void *>(1), reinterpret_cast<void *>(1), &record)) {
        post("create_param_automation: parambuffer is full!");
        return -1;
    }
    return 0;
}

// Asks the device for the automation state of each indexed parameter. The device is found through
// the first slot and used for all of them, so an empty first slot or one without an owner ends the
// call.
void param_hub_gather_automation_state(t_param_hub *x)
{
    if (!x || !x->current || x->current->count <= 0 || x->current->index.empty())
        return;
    t_param_object *first = x->current->index.front();
    t_object *device = nullptr;
    if (!first || !first->owner ||
        object_parameter_getplugdevice(reinterpret_cast<t_object *>(first), &device) != ZOV_ERR_NONE || !device)
        return;
    // A copy, because the device's answers run other code that may replace x->current during the
    // loop.
    const std::vector<t_param_object *> slots = x->current->index;
    for (t_param_object *p : slots) {
        if (!p)
            continue;
        t_atom arg = zov::longAtom(p->index);
        t_atom rv;
        // Starting from a symbol makes a missing answer recognisable: it is not a long, so the
        // state below becomes 0.
        atom_setsym(&rv, names().empty);
        object_method_typed(device, names().getparameterstate, 1, &arg, &rv);
        // The device's answer may have freed the hub or the parameter.
        if (!zov::live_object_contains(x) || !zov::live_object_contains(p))
            return;
        p->autostate = rv.a_type == ATOM_LONG ? static_cast<int32_t>(atom_getlong(&rv)) : 0;
    }
}

// Three cases: a user-interface object that is a parameter and accepts focus is left to itself; an
// object without "focusgained" has its patcher's first view selected; otherwise the old focus is
// merely cleared. In the last two the device is then told that it is selected, and its answer is
// returned.
long param_hub_boxclicked(t_param_hub *x, t_object *box)
{
    if (!x)
        return 0;
    t_object *object = box ? jbox_get_object(box) : nullptr;
    const bool focusing = object && object_getmethod(object, gensym("focusgained"));
    if (object && focusing && (zov::classFlags(object_class(object)) & CLASS_FLAG_UIOBJECT) &&
        object_parameter_is_parameter(object))
        return 0; // the object takes the focus itself
    param_hub_unselect_selected_parameter(x);
    if (object && !focusing) {
        t_object *patcher = nullptr;
        object_obex_lookup(object, gensym("#P"), &patcher);
        if (t_object *view = patcher ? jpatcher_get_firstview(patcher) : nullptr)
            object_method(view, gensym("select"));
    }
    if (!x->device)
        return 0;
    t_atom rv;
    // Preset to 0, so a device that does not answer yields 0.
    atom_setlong(&rv, 0);
    object_method_typed(x->device, gensym("deviceselected"), 0, nullptr, &rv);
    return rv.a_type == ATOM_LONG ? static_cast<long>(atom_getlong(&rv)) : 0;
}

/* The parameter behind an object's value attribute, and the object's host device. */
static t_param_object *contextParameter(t_object *object, t_object **device)
{
    *device = nullptr;
    t_object *va = object ? object_attr_get(object, names().valueof) : nullptr;
    t_param_object *p = va ? object_parameter_getparameter(va) : nullptr;
    // A failed lookup may leave something in *device, so it is reset and callers need only test
    // for null.
    if (!p || object_parameter_getplugdevice(reinterpret_cast<t_object *>(p), device) != ZOV_ERR_NONE)
        *device = nullptr;
    return p;
}

// Passes the request on to the device with the parameter's index in front; a, b and c go through
// unread. *items is null whenever the device was not asked.
long object_parameter_getcontextmenuitems(t_object *object, void **items, long a, long b, long c)
{
    if (!items)
        return 0;
    *items = nullptr;
    t_object *device = nullptr;
    t_param_object *p = contextParameter(object, &device);
    if (!p || !device || !object_parameter_is_automated(object))
        return 0;
    return reinterpret_cast<long>(object_method(device, gensym("contextmenu_items"), reinterpret_cast<void *>(p->index),
                                                items, reinterpret_cast<void *>(a), reinterpret_cast<void *>(b),
                                                reinterpret_cast<void *>(c)));
}

long object_parameter_boxmenuitems(t_object *object, t_symbol **items, char *checks, long room)
{
    // The device writes a number into this pointer-sized slot, which is why it is read back below
    // as an integer and not followed.
    void *count = nullptr;
    if (!items || !checks || room <= 0)
        return 0;
    object_parameter_getcontextmenuitems(object, &count, reinterpret_cast<long>(items), 0,
                                         reinterpret_cast<long>(checks));
    // Bounded by the room in the caller's arrays: 12 reported items with room for 8 give 8, and a
    // negative number gives 0.
    return std::clamp<long>(static_cast<long>(reinterpret_cast<t_ptr_int>(count)), 0, room);
}

void object_parameter_contextaction(t_object *object, long action)
{
    t_object *device = nullptr;
    t_param_object *p = contextParameter(object, &device);
    if (!p || !device)
        return;
    t_atom args[2] = {zov::longAtom(p->index), zov::longAtom(action)};
    object_method_typed(device, gensym("contextmenu_action"), 2, args, nullptr);
}

void param_hub_device_state_changed(t_param_object *p, long state)
{
    if (p)
        object_notify(p, gensym("devicestatechanged"), reinterpret_cast<void *>(state));
}

// Turns the focus attribute off before forgetting the parameter, since x->selected is the way to
// reach it. A parameter that has already lost its focus is not written to again.
void param_hub_unselect_selected_parameter(t_param_hub *x)
{
    if (!x || !x->selected)
        return;
    if (x->selected->focus)
        object_attr_setchar(x->selected, gensym("parameter_focus"), 0);
    x->selected = nullptr;
}

// True when the hub's patcher sits in a device of one of the two classes named below. Class names
// are symbols, so comparing pointers is enough. A patcher that reports no device gives 0.
long param_hub_is_in_Uvra(t_param_hub *x)
{
    if (!x || !x->patcher)
        return 0;
    t_object *device = nullptr;
    object_method(x->patcher, gensym("getplugdevice"), &device);
    if (!device)
        return 0;
    t_symbol *cls = object_classname(device);
    return cls == gensym("zfu_device") || cls == gensym("uvraowner");
}

} // extern "C"
