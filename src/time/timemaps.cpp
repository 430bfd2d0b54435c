/* A time map holds tempo, the time signature and its origin, and a transport in ticks; there is
   one map per name and scheduler. Clock sources are the internal one and named ones filled by
   outside code; the host-sync record is bound to "##plugsync_host##". The process-wide tables
   of maps and clock sources are guarded by one lock; itm_initclass runs once. Freeing a map
   uninstalls the clocks in its lists, and a map released during its own tick is freed when the
   tick ends. A beat under one tick (signatures 0/x, -3/4, 4/100000) is refused with an error
   line and converts to zeros; itm_setresolution refuses values under 1. No host clock source is
   provided: a named source without a provider answers position 0, stopped, tempo 127, 4/4. */

#include "time/timemaps.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/liveobjects.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "time/clocklist.h"
#include "time/timemapclocks.h"
#include "time/timemapinternals.h"
#include "time/timeobjects.h"
#include "time/timeunits.h"

using zov::time::MapState;

namespace {

// Keeps a position in ticks for each map by extrapolating from a sync pair: the tick syncTicks was
// current at scheduler time syncTime, and the rate ticksPerMs carries it on from there. Tempo,
// position, state and signature are read through the function pointers of the map's clock source,
// so the same calls serve the internal transport and named sources. Whatever changes the rate or
// the running state takes a new sync pair first, and a seek then moves the regular clocks.
// itm_initclass must run before any map is made, since itm_new returns null without its class.
constexpr long kMapEventContextClass = 11;

t_class *g_mapClass = nullptr;
t_class *g_sourceClass = nullptr;
// Ticks per quarter note, one value for every map; atomic because it is read and written without
// the tables' lock.
std::atomic<double> g_resolution{480.0};

/* The process-wide tables: maps by name (the first made under it), every map of each name,
   and clock sources by name. */
std::recursive_mutex g_tablesLock; /* guards g_firstByName, g_sameName, g_sources */
// Answers the usual lookup without a walk. An entry here is also in the g_sameName list of the
// same name, and removeFromTables must keep it so.
std::map<t_symbol *, t_itm *> g_firstByName;
// Each list is in order of creation, so its front is the oldest map still alive under that name.
std::map<t_symbol *, std::vector<t_itm *>> g_sameName;
std::map<t_symbol *, t_itm_clocksource *> g_sources;

t_itm_clocksource *g_internalSource = nullptr;
t_itm *g_global = nullptr;

using zov::sym;

MapState &mapState(t_itm *x) { return *x->m; }

/* The internal source: the map's own transport, advanced from scheduler time. */
void internalGetTicks(t_itm_clocksource *, t_itm *x, double *ticks);
long internalGetState(t_itm_clocksource *, t_itm *x) { return mapState(x).running; }
void internalGetTempo(t_itm_clocksource *, t_itm *x, double *bpm) { *bpm = mapState(x).tempo; }
void internalGetTimeSignature(t_itm_clocksource *, t_itm *x, long *num, long *den)
{
    *num = mapState(x).numerator;
    *den = mapState(x).denominator;
}

/* No audio engine answers here until one binds "dsp"; then it is asked "getsr". */
void internalGetRate(t_itm_clocksource *, t_itm *, double *rate)
{
    // With nothing bound to "dsp" the rate is left as the caller set it; mapRate starts from 0 and
    // so falls back to 44100.
    if (t_object *dsp = zov::symbol_bound_object(sym("dsp")))
        object_method(dsp, sym("getsr"), rate);
}

/* A named source that no provider has filled: position 0, stopped, tempo 127, 4/4. */
void zeroGetTicks(t_itm_clocksource *, t_itm *, double *ticks) { *ticks = 0.0; }
long zeroGetState(t_itm_clocksource *, t_itm *) { return 0; }
void zeroGetTempo(t_itm_clocksource *, t_itm *, double *bpm) { *bpm = 127.0; }
void zeroGetTimeSignature(t_itm_clocksource *, t_itm *, long *num, long *den)
{
    *num = 4;
    *den = 4;
}

// Walks the event contexts from the innermost outwards, so it also holds when the map's event has
// led to other, nested events.
bool inEventOf(t_itm *x)
{
    for (t_eventcontext *ec = eventcontext_get(); ec; ec = ec->ec_previous)
        if (ec->ec_class == kMapEventContextClass && ec->ec_object == &x->ob)
            return true;
    return false;
}

// Stopped, the position is the stored syncTicks. Inside one of the map's own events it is the
// event's logical tick, where 0 means none is set. Otherwise it is extrapolated: synced at 1000 ms
// on tick 480 with 0.96 ticks per ms, a call at 1500 ms gives 500 x 0.96 + 480 = 960.
void internalGetTicks(t_itm_clocksource *, t_itm *x, double *ticks)
{
    MapState &m = mapState(x);
    if (!m.running)
        *ticks = m.syncTicks;
    else if (m.logicalTicks != 0.0 && inEventOf(x))
        *ticks = m.logicalTicks;
    else
        *ticks = (zov::time::mapNow(x) - m.syncTime) * m.ticksPerMs + m.syncTicks;
}

// Caches the rates for the source's present tempo: 120 bpm at 480 ticks gives 0.96 ticks per ms
// and 57600 ticks per minute. No divisor is zero, as mapTempo falls back to 120 and the resolution
// is at least 1. The new rate applies to all time since syncTime, so a running map must be synced
// before this call.
void calcTempo(t_itm *x)
{
    MapState &m = mapState(x);
    double tempo = zov::time::mapTempo(x);
    double resolution = itm_getresolution();
    m.ticksPerMs = resolution * tempo / 60000.0;
    m.msPerTick = 60000.0 / (tempo * resolution);
    m.ticksPerMinute = tempo * resolution;
}

// The position must be read before syncTime is overwritten, because the internal source computes
// it from the old pair. The other way round the elapsed time would be zero and the map would fall
// back to its previous syncTicks.
void syncNow(t_itm *x)
{
    MapState &m = mapState(x);
    m.syncTicks = itm_getticks(x);
    m.syncTime = zov::time::mapNow(x);
}

/* The class's constructor: "itm" takes its name only. */
t_itm *newFromName(t_symbol *name) { return itm_new(name, nullptr, nullptr); }

void notifyMap(t_itm *x, const char *message, void *data) { object_notify(x, sym(message), data); }

/* Attribute accessors. */
t_zov_err getRateAttr(t_itm *x, void *, long *ac, t_atom **av)
{
    t_zov_err err = atom_alloc_array(1, ac, av, nullptr);
    if (!err)
        atom_setfloat(*av, itm_getsr(x));
    return err;
}

// The rate comes from the source's getsr, so setting it is refused.
t_zov_err setRateAttr(t_itm *, void *, long, t_atom *) { return ZOV_ERR_GENERIC; }

t_zov_err getTempoAttr(t_itm *x, void *, long *ac, t_atom **av)
{
    t_zov_err err = atom_alloc_array(1, ac, av, nullptr);
    if (!err)
        atom_setfloat(*av, itm_gettempo(x));
    return err;
}

t_zov_err setTempoAttr(t_itm *x, void *, long ac, t_atom *av)
{
    if (!x || ac < 1 || !av)
        return ZOV_ERR_GENERIC;
    MapState &m = mapState(x);
    double value = atom_getfloat(av);
    // Written as a negated test so that NaN is refused along with zero and negative values.
    if (!(value > 0.0) || !std::isfinite(value)) {
        object_error(&x->ob, "cannot set master clock tempo negative or zero");
        return ZOV_ERR_GENERIC;
    }
    // Compared with the last value accepted here, not with m.tempo, which stays as it is while
    // another source supplies the tempo.
    if (value == m.lastTempo)
        return ZOV_ERR_NONE;
    if (m.source->gettempo == &internalGetTempo)
        m.tempo = value;
    // The sync must come before calcTempo: ticks elapsed so far are counted at the old ticksPerMs
    // and only later ones at the new. 500 ms at 120 bpm stay 480 ticks even if the tempo now
    // doubles.
    syncNow(x);
    calcTempo(x);
    if (itm_getstate(x))
        itm_repoke(x);
    m.lastTempo = value;
    return ZOV_ERR_NONE;
}

t_zov_err getSourceAttr(t_itm *x, void *, long *ac, t_atom **av)
{
    t_zov_err err = atom_alloc_array(1, ac, av, nullptr);
    if (!err)
        atom_setsym(*av, mapState(x).sourceName);
    return err;
}

t_zov_err setSourceAttr(t_itm *x, void *, long ac, t_atom *av)
{
    if (!x || ac < 1 || !av)
        return ZOV_ERR_GENERIC;
    itm_clocksource_assign(x, atom_getsym(av));
    return ZOV_ERR_NONE;
}

t_zov_err getResetAttr(t_itm *x, void *, long *ac, t_atom **av)
{
    t_zov_err err = atom_alloc_array(1, ac, av, nullptr);
    if (!err)
        atom_setlong(*av, mapState(x).resetBarCount);
    return err;
}

t_zov_err setResetAttr(t_itm *x, void *, long ac, t_atom *av)
{
    if (!x || ac < 1 || !av)
        return ZOV_ERR_GENERIC;
    mapState(x).resetBarCount = atom_getlong(av) != 0 ? 1 : 0;
    return ZOV_ERR_NONE;
}

t_zov_err getExternalSyncAttr(t_itm *x, void *, long *ac, t_atom **av)
{
    t_zov_err err = atom_alloc_array(1, ac, av, nullptr);
    if (!err)
        atom_setlong(*av, zov::time::sourceIsInternal(mapState(x).source) ? 0 : 1);
    return err;
}

void addAttributes(t_class *c)
{
    t_symbol *float64 = sym("float64");
    class_addattr(c, attribute_new("sr", float64, 0, zov::asMethod(&getRateAttr), zov::asMethod(&setRateAttr)));
    class_addattr(c, attribute_new("tempo", float64, 0, zov::asMethod(&getTempoAttr), zov::asMethod(&setTempoAttr)));
    class_addattr(c, attribute_new("clocksource", sym("symbol"), 0, zov::asMethod(&getSourceAttr),
                                   zov::asMethod(&setSourceAttr)));
    class_addattr(c, attribute_new("resetbarcount", sym("char"), 0, zov::asMethod(&getResetAttr),
                                   zov::asMethod(&setResetAttr)));
    class_addattr(c, attribute_new("externalsync", sym("char"), ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER,
                                   zov::asMethod(&getExternalSyncAttr), nullptr));
}

/* Registration takes the default critical region, which a scheduler may hold while it runs a
   map's clock: it is never entered under the tables' lock. */
t_itm_clocksource *newSource(t_symbol *name)
{
    auto *s = static_cast<t_itm_clocksource *>(object_alloc(g_sourceClass));
    if (!s)
        return nullptr;
    // Every pointer gets a working default, so a map can call a source before a provider has
    // filled it. The rate alone uses the internal function, since it does not depend on the
    // transport.
    s->getticks = &zeroGetTicks;
    s->getstate = &zeroGetState;
    s->name = name;
    s->reserved = nullptr;
    s->gettempo = &zeroGetTempo;
    s->gettimesignature = &zeroGetTimeSignature;
    s->getsr = &internalGetRate;
    object_register(sym("nobox"), symbol_unique(), s);
    return s;
}

void attachToSource(t_itm *x, t_itm_clocksource *source)
{
    // Attachment lets the source's messages reach itm_notify. The internal source is left out
    // because the map's own methods change that transport directly.
    if (source && !zov::time::sourceIsInternal(source))
        object_attach_byptr(x, source);
}

void detachFromSource(t_itm *x, t_itm_clocksource *source)
{
    if (source && !zov::time::sourceIsInternal(source))
        object_detach_byptr(x, source);
}

// The record points back to its map without counting a reference. itm_free frees it, so it lives
// exactly as long as the map does.
t_itm_hostsync *newHostSync(t_itm *x)
{
    auto *r = reinterpret_cast<t_itm_hostsync *>(sysmem_newptrclear(sizeof(t_itm_hostsync)));
    if (!r)
        return nullptr;
    r->numerator = 4;
    r->denominator = 4;
    r->quartersperbeat = 1.0f;
    r->fill = &itm_syncproc;
    r->map = x;
    return r;
}

/* Whether a signature gives a beat of at least one tick; a shorter beat would divide by
   zero in every conversion. */
bool signatureUsable(long num, long den)
{
    // A denominator of 0 passes and is counted as 1, here and in itm_settimesignature_base. At 480
    // ticks a quarter note, 4/1920 gives a beat of exactly one tick and is the shortest accepted.
    if (num < 1 || den < 0)
        return false;
    long d = den == 0 ? 1 : den;
    return itm_getresolution() * 4.0 / static_cast<double>(d) >= 1.0;
}

// Anchors bar counting at a position, so that later bars are counted from there. Sources with
// their own getticks are left alone, and a negative or NaN target changes nothing.
void setOrigin(t_itm *x, double from, double to)
{
    MapState &m = mapState(x);
    if (!(to >= 0.0) || m.source->getticks != &internalGetTicks)
        return;
    t_atom_long bars = 0, beats = 0;
    double units = 0.0;
    if (from > to) {
        // A backward move counts afresh from tick 0 in the current signature, and the additions
        // below turn the counts into numbers from 1. In 4/4 at 480 ticks, tick 2400 is one bar and
        // one beat in, so the origin becomes bar 2, beat 2.
        itm_tickstobarbeatunits_timesig(m.numerator, m.denominator, &bars, &beats, &units, 0, to);
        m.originBar = bars + 1;
        m.originBeat = m.resetBarCount ? 1 : beats + 1;
        m.originUnits = m.resetBarCount ? 0.0 : units;
    } else {
        itm_tickstobarbeatunits(x, &bars, &beats, &units, 1, to);
        if (m.resetBarCount) {
            // With resetbarcount on, the origin has to be the start of a bar. A position on beat 1
            // within 240 units keeps its bar, anything later moves to the next: bar 5 beat 1 unit
            // 100 stays bar 5, bar 5 beat 3 becomes bar 6.
            if (!(beats == 1 && units <= 240.0))
                bars += 1;
            beats = 1;
            units = 0.0;
        }
        m.originBar = bars;
        m.originBeat = beats;
        m.originUnits = units;
    }
    m.originTicks = to;
}

// When the map held the first place under its name, the oldest remaining one takes it over, and a
// name without maps leaves both tables. itm_getnamed therefore cannot find the map once this
// returns.
void removeFromTables(t_itm *x)
{
    std::lock_guard<std::recursive_mutex> lock(g_tablesLock);
    t_symbol *name = mapState(x).name;
    auto same = g_sameName.find(name);
    if (same != g_sameName.end()) {
        auto &maps = same->second;
        maps.erase(std::remove(maps.begin(), maps.end(), x), maps.end());
        auto first = g_firstByName.find(name);
        if (first != g_firstByName.end() && first->second == x) {
            g_firstByName.erase(first);
            if (!maps.empty())
                g_firstByName[name] = maps.front();
        }
        if (maps.empty())
            g_sameName.erase(same);
    }
}

} // namespace

namespace zov::time {

// Starts from 0, so a source that writes nothing, or gives zero, a negative value, infinity or
// NaN, yields 120. Callers can divide by the result.
double mapTempo(t_itm *x)
{
    double bpm = 0.0;
    if (x)
        mapState(x).source->gettempo(mapState(x).source, x, &bpm);
    return bpm > 0.0 && std::isfinite(bpm) ? bpm : 120.0;
}

// Falls back to 44100 by the same test, which covers the case where no audio engine has answered.
double mapRate(t_itm *x)
{
    double rate = 0.0;
    if (x)
        mapState(x).source->getsr(mapState(x).source, x, &rate);
    return rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
}

void mapSignature(t_itm *x, long *num, long *den)
{
    *num = 4;
    *den = 4;
    if (x)
        mapState(x).source->gettimesignature(mapState(x).source, x, num, den);
}

// A null map reads the global scheduler.
double mapNow(t_itm *x)
{
    double now = 0.0;
    scheduler_gettime(x ? mapState(x).scheduler : scheduler_getglobal(), &now);
    return now;
}

bool sourceIsInternal(const t_itm_clocksource *source) { return source && source->getticks == &internalGetTicks; }

// The depth counts nested ticks, so only the outermost one frees a map whose last reference went
// meanwhile. The caller must not touch the map after this returns.
void endMapTick(t_itm *x)
{
    MapState &m = mapState(x);
    if (--m.tickDepth == 0 && m.freeWaiting)
        object_free(x);
}

} // namespace zov::time

extern "C" {

void itm_initclass(void)
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char *name : {"ms", "hh:mm:ss", "hz", "samples", "ticks", "bars.beats.units", "bbu",
                                 "notevalues", "internal", "<default>", "default", "tempo", "updatestate",
                                 "seek", "timesigchanged", "start", "stop", "##plugsync_host##"})
            gensym(name);
        itmclock_initclass();
        time_initclass();
        t_class *c = class_new("itm", zov::asMethod(&newFromName), zov::asMethod(&itm_free), sizeof(t_itm), nullptr,
                               ATOM_SYMBOL, 0);
        class_addmethod(c, zov::asMethod(&itm_notify), "notify", ATOM_NOTCALLABLE, 0);
        addAttributes(c);
        class_register(sym("nobox"), c);
        g_mapClass = c;
        g_sourceClass = class_new("itm_clocksource", nullptr, nullptr, sizeof(t_itm_clocksource), nullptr, 0);
        class_register(sym("nobox"), g_sourceClass);
        // Has to exist, with its own functions set, before the first map is made: itm_new falls
        // back on it and calls its gettempo at once. sourceIsInternal recognises it by its
        // getticks pointer.
        g_internalSource = newSource(sym("internal"));
        g_internalSource->getticks = &internalGetTicks;
        g_internalSource->getstate = &internalGetState;
        g_internalSource->gettempo = &internalGetTempo;
        g_internalSource->gettimesignature = &internalGetTimeSignature;
        {
            std::lock_guard<std::recursive_mutex> lock(g_tablesLock);
            g_sources[sym("internal")] = g_internalSource;
        }
        g_global = itm_new(sym("internal"), scheduler_getglobal(), nullptr);
        if (g_global) {
            // itm_new leaves the count at 0. These two references keep paired itm_reference and
            // itm_dereference calls from bringing it down to zero and freeing the global map.
            mapState(g_global).refcount += 2;
            sym("##plugsync_host##")->s_thing = mapState(g_global).hostsync;
        }
    });
}

// Makes a map whether or not one of that name exists; itm_getnamed is the call that looks first.
// The result has a reference count of 0, so an owner takes its reference with itm_reference before
// it ever calls itm_dereference.
t_itm *itm_new(t_symbol *name, t_scheduler *scheduler, t_symbol *clocksourcename)
{
    if (!g_mapClass || !name)
        return nullptr;
    auto *x = static_cast<t_itm *>(object_alloc(g_mapClass));
    if (!x)
        return nullptr;
    x->m = new MapState();
    MapState &m = mapState(x);
    m.name = name;
    m.scheduler = scheduler ? scheduler : scheduler_getglobal();
    object_obex_storeflags(x, sym("#S"), &m.scheduler->s_ob, 2);
    m.regularClock = clock_new_withscheduler(x, zov::asMethod(&itm_tick), m.scheduler);
    m.permanentClock = clock_new_withscheduler(x, zov::asMethod(&itm_permtick), m.scheduler);
    m.hostsync = newHostSync(x);
    if (clocksourcename && clocksourcename != sym("")) {
        m.source = itm_clocksource_getnamed(clocksourcename, 1);
        m.sourceName = clocksourcename;
    }
    // Reached both when no source was named and when the named one could not be made, so m.source
    // is never null from here on. The accessors call through it unchecked.
    if (!m.source) {
        m.source = g_internalSource;
        m.sourceName = sym("internal");
    }
    {
        std::lock_guard<std::recursive_mutex> lock(g_tablesLock);
        if (!g_firstByName.count(name))
            g_firstByName[name] = x;
        g_sameName[name].push_back(x);
    }
    calcTempo(x);
    object_register(sym("nobox"), symbol_unique(), x);
    attachToSource(x, m.source);
    return x;
}

// The order matters. The map leaves the tables first so that no lookup returns it, then its
// source, and its scheduler clocks are freed so that no tick starts. releaseMapClocks still needs
// the lists in the state, so the state is deleted last. The null left in x->m makes a second call
// return at once.
void itm_free(t_itm *x)
{
    if (!x || !x->m)
        return;
    MapState &m = mapState(x);
    removeFromTables(x);
    detachFromSource(x, m.source);
    if (m.regularClock)
        clock_free(m.regularClock);
    if (m.permanentClock)
        clock_free(m.permanentClock);
    zov::time::releaseMapClocks(x);
    if (m.hostsync)
        sysmem_freeptr(m.hostsync);
    delete x->m;
    x->m = nullptr;
}

// A map is identified by name and scheduler together, so one name can stand for several maps. The
// first-made map is tried before the list. A null name or "<default>" means "internal", and a null
// scheduler the global one.
t_itm *itm_getnamed(t_symbol *name, t_scheduler *scheduler, t_symbol *clocksourcename, long create)
{
    if (!name || name == sym("") || name == sym("<default>"))
        name = sym("internal");
    if (!scheduler)
        scheduler = scheduler_getglobal();
    {
        std::lock_guard<std::recursive_mutex> lock(g_tablesLock);
        auto first = g_firstByName.find(name);
        if (first != g_firstByName.end() && mapState(first->second).scheduler == scheduler)
            return first->second;
        auto same = g_sameName.find(name);
        if (same != g_sameName.end())
            for (t_itm *map : same->second)
                if (mapState(map).scheduler == scheduler)
                    return map;
    }
    /* Maps of one scheduler are made on its thread only, so no other thread makes this one
       meanwhile. */
    return create ? itm_new(name, scheduler, clocksourcename) : nullptr;
}

// Uses the global scheduler unless the object's own scheduler belongs to a plug-in whose
// plugcontext is 1. The containing patcher may also name a default clock source, which is handed
// to any map made here.
t_itm *itm_getfromarg(t_object *o, t_symbol *name)
{
    t_scheduler *scheduler = scheduler_getglobal();
    if (t_scheduler *own = o ? scheduler_fromobject(o) : nullptr) {
        t_object *plugin = nullptr;
        if (own->s_owner && !object_obex_lookup(own->s_owner, sym("##pluginterface##"), &plugin) && plugin &&
            object_attr_getlong(plugin, sym("plugcontext")) == 1)
            scheduler = own;
    }
    t_symbol *defaultSource = nullptr;
    t_object *patcher = nullptr;
    if (o && !object_obex_lookup(o, sym("#P"), &patcher) && patcher)
        object_obex_lookupsym(patcher, sym("##defaultclocksourcename##"), &defaultSource);
    t_itm *map = itm_getnamed(name, scheduler, defaultSource, 1);
    // An object that asked for no particular map gets the one named after the patcher's default
    // source instead of "internal". An explicitly named map is kept.
    if (defaultSource && map && mapState(map).name == sym("internal"))
        map = itm_getnamed(defaultSource, scheduler, defaultSource, 1);
    return map;
}

t_itm *itm_getglobal(void) { return g_global; }

t_symbol *itm_getname(t_itm *x) { return x ? mapState(x).name : nullptr; }

void itm_reference(t_itm *x)
{
    if (x)
        mapState(x).refcount++;
}

// Frees the map on the step to exactly zero. During a tick its state is still in use by the code
// further up the stack, so the release is only noted and endMapTick carries it out.
void itm_dereference(t_itm *x)
{
    if (!x)
        return;
    MapState &m = mapState(x);
    if (--m.refcount != 0)
        return;
    if (m.tickDepth > 0)
        m.freeWaiting = true;
    else
        object_free(x);
}

// Looks under the lock, makes the source outside it, then looks again while storing. emplace
// leaves an existing entry in place, so callers racing on one name all get the same pointer.
t_itm_clocksource *itm_clocksource_getnamed(t_symbol *name, long create)
{
    if (!name || !g_sourceClass)
        return nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(g_tablesLock);
        auto it = g_sources.find(name);
        if (it != g_sources.end())
            return it->second;
    }
    if (!create)
        return nullptr;
    t_itm_clocksource *made = newSource(name);
    if (!made)
        return nullptr;
    t_itm_clocksource *kept = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(g_tablesLock);
        kept = g_sources.emplace(name, made).first->second;
    }
    if (kept != made)
        object_free(made); /* another thread made it first */
    return kept;
}

void itm_clocksource_assign(t_itm *x, t_symbol *name)
{
    if (!x)
        return;
    MapState &m = mapState(x);
    t_itm_clocksource *source = (!name || name == sym("") || name == sym("default"))
                                    ? g_internalSource
                                    : itm_clocksource_getnamed(name, 1);
    if (!source || source == m.source)
        return;
    // Read while the old source still answers; the seek below needs it as its starting point.
    // Going from tick 960 to a source that stands at 0 becomes itm_seek(x, 960, 0), which carries
    // the regular clocks along.
    double before = itm_getticks(x);
    detachFromSource(x, m.source);
    attachToSource(x, source);
    m.source = source;
    m.sourceName = name ? name : sym("");
    double bpm = 0.0;
    source->gettempo(source, x, &bpm);
    object_attr_setfloat(x, sym("tempo"), bpm > 0.0 && std::isfinite(bpm) ? bpm : 120.0);
    itm_seek(x, before, itm_getticks(x));
    // Needed even after the tempo was set above, because that setter returns early when the value
    // equals lastTempo and then leaves the cached rates alone.
    calcTempo(x);
}

// The caller owns the array. It has one cleared slot beyond the count, so it also ends in a null.
// The order is that of the symbol pointers, not alphabetical. If the allocation fails, the count
// is 0 and the array null.
void itm_getclocksources(long *count, t_symbol ***names)
{
    if (!count || !names)
        return;
    std::lock_guard<std::recursive_mutex> lock(g_tablesLock);
    *count = static_cast<long>(g_sources.size());
    *names = reinterpret_cast<t_symbol **>(sysmem_newptrclear((g_sources.size() + 1) * sizeof(t_symbol *)));
    if (!*names) {
        *count = 0;
        return;
    }
    long i = 0;
    for (const auto &entry : g_sources)
        (*names)[i++] = entry.first;
}

long itm_getstate(t_itm *x) { return x ? mapState(x).source->getstate(mapState(x).source, x) : 0; }

double itm_gettempo(t_itm *x) { return zov::time::mapTempo(x); }

double itm_getsr(t_itm *x) { return zov::time::mapRate(x); }

void itm_gettimesignature(t_itm *x, long *num, long *den)
{
    long n = 4, d = 4;
    zov::time::mapSignature(x, &n, &d);
    if (num)
        *num = n;
    if (den)
        *den = d;
}

// Within one of the map's own events the position is the logical tick for any source, so code run
// by that event reads one steady value instead of a clock that has moved on.
double itm_getticks(t_itm *x)
{
    if (!x)
        return 0.0;
    MapState &m = mapState(x);
    if (m.logicalTicks != 0.0 && inEventOf(x))
        return m.logicalTicks;
    double ticks = 0.0;
    m.source->getticks(m.source, x, &ticks);
    return ticks;
}

double itm_gettime(void) { return clock_gettime(); }

double itm_getresolution(void) { return g_resolution.load(); }

// The limit of 1 keeps a quarter note from being shorter than a tick, and the negated test refuses
// NaN too. A map's cached rates take up the new value at its next calcTempo.
void itm_setresolution(double resolution)
{
    if (!(resolution >= 1.0) || !std::isfinite(resolution)) {
        error("itm: resolution %g refused: at least 1 tick a quarter note", resolution);
        return;
    }
    g_resolution.store(resolution);
}

// Sets the sync pair to the target before anything else, so every position read further down
// already gives the new place. Returns the running state.
long itm_seek(t_itm *x, double fromticks, double toticks)
{
    if (!x)
        return 0;
    MapState &m = mapState(x);
    m.syncTime = zov::time::mapNow(x);
    m.syncTicks = toticks;
    // Without this, code later in the same event would go on reading the tick from before the
    // jump.
    if (inEventOf(x))
        m.logicalTicks = toticks;
    // A signature change leaves this flag for the next seek, which anchors the bar count again at
    // its target. Permanent clocks are updated only on a backward move.
    if (m.timesigChanged) {
        setOrigin(x, fromticks, toticks);
        if (fromticks > toticks)
            zov::time::updatePermanentTimeSignature(x);
        m.timesigChanged = false;
    }
    zov::time::moveRegularClocks(x, fromticks, toticks);
    long running = itm_getstate(x);
    if (running) {
        itm_repoke(x);
        m.seeked = true;
    }
    return running;
}

// Syncing must come before running is cleared, since a stopped map answers syncTicks alone. Synced
// at tick 0 and run for 500 ms at 0.96, it holds 480; in the other order it would drop back to 0.
void itm_pause(t_itm *x)
{
    if (!x || !zov::time::sourceIsInternal(mapState(x).source))
        return;
    syncNow(x);
    mapState(x).running = 0;
    clock_unset(mapState(x).regularClock);
    notifyMap(x, "stop", nullptr);
}

void itm_resume(t_itm *x)
{
    if (!x || !zov::time::sourceIsInternal(mapState(x).source))
        return;
    // Still stopped at this point, so the held position is stamped with the present time. Without
    // it the whole pause would count as elapsed: a map paused at 480 must resume at 480.
    syncNow(x);
    mapState(x).running = 1;
    calcTempo(x);
    double now = itm_getticks(x);
    // A seek over no distance leaves the position alone, but with the map running it goes through
    // itm_repoke.
    itm_seek(x, now, now);
    notifyMap(x, "start", nullptr);
}

void itm_sync(t_itm *x)
{
    if (x)
        syncNow(x);
}

void itm_settimesignature(t_itm *x, long num, long den) { itm_settimesignature_base(x, num, den, -1, -1.0); }

// A bar of -1 together with ticks of -1.0 means the change happens at the present position. Any
// other pair states the origin outright, as beat 1 of that bar at that tick. The origin is updated
// even when the signature stays the same.
void itm_settimesignature_base(t_itm *x, long num, long den, long bar, double ticks)
{
    if (!x)
        return;
    if (!signatureUsable(num, den)) {
        object_error(&x->ob, "time signature %ld/%ld refused", num, den);
        return;
    }
    MapState &m = mapState(x);
    if (ticks == -1.0 && bar == -1) {
        // Must run before the new signature is stored, because the position is converted to bars
        // and beats in the old one.
        setOrigin(x, 0.0, itm_getticks(x));
    } else {
        m.originTicks = ticks;
        m.originBar = bar;
        m.originBeat = 1;
        m.originUnits = 0.0;
    }
    long newDen = den == 0 ? 1 : den;
    bool changed = num != m.numerator || newDen != m.denominator;
    m.numerator = num;
    m.denominator = newDen;
    if (changed) {
        notifyMap(x, "timesigchanged", nullptr);
        zov::time::updatePermanentTimeSignature(x);
        m.timesigChanged = true;
    }
}

// Carries a source's messages over to the map's transport. A message that arrives on a different
// scheduler's thread is ignored, while one from outside any scheduler is accepted.
t_zov_err itm_notify(t_itm *x, t_symbol *, t_symbol *message, void *, void *data)
{
    if (!x || !message)
        return ZOV_ERR_NONE;
    t_scheduler *current = scheduler_get();
    if (current && current != mapState(x).scheduler)
        return ZOV_ERR_NONE;
    MapState &m = mapState(x);
    if (message == sym("updatestate")) {
        syncNow(x);
        // The data pointer serves as a flag here: non-null means the transport started, null that
        // it stopped.
        if (data) {
            calcTempo(x);
            m.running = 1;
            double now = itm_getticks(x);
            itm_seek(x, now, now);
            notifyMap(x, "start", nullptr);
        } else {
            m.running = 0;
            clock_unset(m.regularClock);
            notifyMap(x, "stop", nullptr);
        }
    } else if (message == sym("tempo") && data) {
        // Goes through the attribute so that the setter's range check, sync and rate update all
        // apply.
        object_attr_setfloat(x, sym("tempo"), *static_cast<double *>(data));
    } else if (message == sym("seek") && data) {
        auto *positions = static_cast<double *>(data);
        itm_seek(x, positions[0], positions[1]);
    } else if (message == sym("timesigchanged") && data) {
        auto *change = static_cast<t_itm_timesigchange *>(data);
        itm_settimesignature_base(x, change->numerator, change->denominator, change->originbar,
                                  change->originticks);
    }
    return ZOV_ERR_NONE;
}

// Fills the host-sync record afresh from the map each time it is called; the values do not follow
// the transport in between.
void itm_syncproc(t_itm_hostsync *record)
{
    if (!record || !record->map)
        return;
    t_itm *x = record->map;
    double resolution = itm_getresolution();
    record->flags = 0;
    record->zero8 = 0;
    record->zero16 = 0;
    record->running = itm_getstate(x);
    long num = 4, den = 4;
    itm_gettimesignature(x, &num, &den);
    record->numerator = num;
    record->denominator = den;
    // The length of a beat in quarter notes, 0.5 for 6/8. The test guards against a source that
    // reports a denominator of 0.
    record->quartersperbeat = den != 0 ? 4.0f / static_cast<float>(den) : 0.0f;
    double ticks = itm_getticks(x);
    t_atom_long bars = 0, beats = 0;
    double units = 0.0;
    itm_tickstobarbeatunits(x, &bars, &beats, &units, 1, ticks);
    record->bar = bars;
    record->beat = beats;
    record->beatfraction = units / resolution;
    record->quarters = ticks / resolution;
    record->flags |= 0x1e;
    double tempo = itm_gettempo(x);
    // At 44100 Hz and 120 bpm this is 22050 samples. The tempo cannot be zero, as itm_gettempo
    // falls back to 120.
    record->samplesperquarter = itm_getsr(x) * 60.0 / tempo;
    record->tempo = tempo;
}

} // extern "C"
