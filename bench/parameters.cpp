/* Parameters: handing a value to the owner beside a plain attribute write with the same
   "setvalueof"; a tick with automation and Bipolar modulation ramps beside the same
   arithmetic inline; value text per unit style beside snprintf with the row's format and
   typed text beside strtod and a unit-word compare; and registering 10,000 owners named
   "dial" in one hub beside inserting the same names into a std::unordered_set; a value set
   through the object interface of a "param_tester" box with an index and a host output beside
   a plain attribute running the same "setvalueof", with the allocations per set; and gathering
   and swapping 10,000 parameters beside sorting their (order, name) pairs. */
#include <benchmark/benchmark.h>

#include "../tests/allocationcount.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/datastartup.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "data/jsonwriter.h"
#include "files/filesstartup.h"
#include "kernel/consolesink.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "messaging/messagingstartup.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/attributeattributes.h"
#include "objects/zovpcre.h"
#include "parameters/objectparameter.h"
#include "parameters/paramhub.h"
#include "parameters/paramobject.h"
#include "parameters/parameters.h"
#include "patcher/patcher.h"
#include "time/timestartup.h"

namespace {

// The t_object must stay the first field, since the memory from object_alloc is used both as an
// Owner and as a plain object. Both attribute setters write "value"; "plain" merely gives the
// second attribute a field of its own to point at. "param" is made in newOwner and freed in
// freeOwner.
struct Owner {
    t_object ob;
    double value;
    double plain;
    t_param_object *param;
};

// Set once by start(), so start() has to run before the first newOwner.
t_class *g_ownerClass = nullptr;

// One store, run by both setters, so that a difference between the two benchmarks comes from the
// road to it and not from the work at its end.
void setvalueof(Owner *x, double v) { x->value = v; }

/* As a parameter-enabled object's value attribute: it ends the hand-over context and runs
   "setvalueof" under its own. */
t_zov_err valueofSet(Owner *x, void *, long ac, t_atom *av)
{
    // An empty argument list leaves before any context is touched, so that every begin below keeps
    // its matching end.
    if (ac < 1)
        return ZOV_ERR_NONE;
    t_eventcontext *ec = eventcontext_get();
    // Both class and variant must match: under a hand-over the output context is ended here, while
    // a set that arrives in some other context, or in none, leaves that context as it is.
    if (ec && ec->ec_class == EVENTCONTEXT_CLASS_PARAMETER && ec->ec_variant == PARAM_CONTEXT_OUTPUT)
        eventcontext_end();
    // The context names the owner's parameter as its object and has to enclose the "setvalueof"
    // call, so begin, call and end stay in this order with no return between them.
    eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, PARAM_CONTEXT_SETVALUEOF, 0, reinterpret_cast<t_object *>(x->param));
    setvalueof(x, atom_getfloat(av));
    eventcontext_end();
    return ZOV_ERR_NONE;
}

/* The peer: a plain float attribute whose setter runs the same "setvalueof". */
t_zov_err plainSet(Owner *x, void *, long ac, t_atom *av)
{
    // The value goes to the "value" field and not to "plain", so reading "plain" back does not
    // show what was set. An empty list changes nothing and still reports no error.
    if (ac >= 1)
        setvalueof(x, atom_getfloat(av));
    return ZOV_ERR_NONE;
}

// May be called as often as wanted: ready(), newHub(), testerSetup() and RegisterDials each call
// it, and whichever benchmark a filter picks first does the set-up.
void start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Echo goes off before the installs, so that what they post to the console is not echoed
        // among the benchmark's results.
        zov::ConsoleSink::instance().setEcho(false);
        zov::parameters::install();
        zov::messaging::startup();
        zov::data::addDataStartup();
        zov::time::startScheduling();
        zov::start_files();
        jpatcher_api_init();
        zovpcre_init();
        t_class *c = class_new("bench_paramowner", nullptr, nullptr, sizeof(Owner), nullptr, 0, 0);
        // The name must match the one newOwner looks up for "valueattr". The offset says where the
        // value is read; a set goes through valueofSet, which stores it there itself.
        class_addattr(c, attr_offset_new("valueof", gensym("float64"), 0, nullptr, zov::asMethod(&valueofSet),
                                         offsetof(Owner, value)));
        class_addattr(c, attr_offset_new("plain", gensym("float64"), 0, nullptr, zov::asMethod(&plainSet),
                                         offsetof(Owner, plain)));
        class_register(gensym("nobox"), c);
        // Published last, when the class has both attributes and is registered.
        g_ownerClass = c;
    });
}

t_object *newPatcher() { return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr)); }

// Makes an owner whose parameter is named but not yet registered: the caller still has to run
// param_object_loadfn. Keeping that step apart lets RegisterDials time the registration without
// the construction. The result goes back through freeOwner.
Owner *newOwner(t_object *patcher, const char *name)
{
    auto *o = static_cast<Owner *>(object_alloc(g_ownerClass));
    // The patcher is stored under "#P" before the parameter is created, so that the owner can
    // already be traced to its patcher when param_object receives it.
    object_obex_store(o, gensym("#P"), patcher);
    o->param = static_cast<t_param_object *>(object_new(gensym("nobox"), gensym("param_object"), o));
    // Ties the parameter to the attribute through which it hands values over; valueofSet is
    // therefore the end of the measured road.
    o->param->valueattr = object_attr_get(&o->ob, gensym("valueof"));
    t_atom a = zov::symbolAtom(gensym(name));
    // The long name is set inside a loading context, as when a saved patcher is read, and the
    // context is ended at once so that later sets do not run under it.
    eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, 0, 0, nullptr);
    object_attr_setvalueof(o->param, gensym("parameter_longname"), 1, &a);
    eventcontext_end();
    return o;
}

void freeOwner(Owner *o)
{
    // The parameter goes first, while the owner it was created for still exists.
    object_free(o->param);
    object_free(o);
}

struct Ready {
    t_object *patcher;
    Owner *owner;
};

// One patcher and one parameter, made on first use and kept until the process ends. The benchmarks
// that call this share them, so what one leaves in the parameter (modulation mode, range, unit
// style) is what the next one finds.
const Ready &ready()
{
    static Ready r = [] {
        start();
        t_object *p = newPatcher();
        Owner *o = newOwner(p, "gain");
        param_object_loadfn(o->param);
        // Set after loading, so that the benchmarks run with a speed limit of 0 whatever the load
        // left there.
        o->param->speedlim = 0;
        return Ready{p, o};
    }();
    return r;
}

void SetLval(benchmark::State &state)
{
    t_param_object *p = ready().owner->param;
    double v = 0;
    for (auto _ : state) {
        // Runs 1, 2 .. 100, 0, 1 and so on, so that two sets in a row never carry the same value
        // and a shortcut for unchanged values could not flatter the result.
        v = v >= 100 ? 0 : v + 1;
        param_object_parameter_setlval(p, v);
    }
}

void SetPlainAttribute(benchmark::State &state)
{
    Owner *o = ready().owner;
    // The symbol is made once, outside the loop; the set by name stays inside, as it is part of
    // what an attribute write costs.
    t_symbol *plain = gensym("plain");
    double v = 0;
    for (auto _ : state) {
        v = v >= 100 ? 0 : v + 1;
        object_attr_setfloat(o, plain, v);
    }
}

// Arms both ramps for 100 ticks of length 1. The start times lie one unit back, so the first tick
// at "now" already covers a full unit. By the inline arithmetic, automation climbs 0.5 a tick from
// 0 to 50 and modulation 0.001 a tick from 0 to 0.1.
void armRamps(t_param_object *p, double now)
{
    p->autostep = 0.5;
    p->autotime = now - 1;
    p->autorest = 100;
    p->modstep = 0.001;
    p->modtime = now - 1;
    p->modrest = 100;
}

void TickWithRamps(benchmark::State &state)
{
    t_param_object *p = ready().owner->param;
    t_atom mode = zov::longAtom(PARAM_MOD_BIPOLAR);
    object_attr_setvalueof(p, gensym("parameter_modmode"), 1, &mode);
    // Starts one past the parameter's last output time, so that time keeps moving forward when the
    // library calls this function again with the same parameter.
    double now = p->lastouttime + 1;
    long i = 0;
    for (auto _ : state) {
        // A ramp is used up after 100 ticks. Putting both values back to 0 and arming again keeps
        // the ticks on moving ramps; otherwise most of a long run would measure ramps at rest.
        if (i++ % 100 == 0) {
            p->autoval = 0;
            p->modval = 0;
            armRamps(p, now);
        }
        param_object_tick(p, 0, now);
        now += 1;
    }
}

/* The same ramps and Bipolar output computed in place, handed to "setvalueof". */
void TickArithmeticInline(benchmark::State &state)
{
    Owner *o = ready().owner;
    // The first four are the automation's value, step, last time and remaining length, the next
    // four the same for modulation, and the last two the range, here 0 to 127.
    struct {
        double a, as, at, ar, m, ms, mt, mr, lo, hi;
    } r{0, 0, 0, 0, 0, 0, 0, 0, 0, 127};
    double now = 1;
    long i = 0;
    auto ramp = [](double &v, double &s, double &t, double &rest, double n) {
        const double el = n - t;
        // The elapsed time is cut to what remains, so a late tick cannot overshoot the ramp's end;
        // a clock that stood still or went back gives 0.
        double u = el > 0 ? std::min(el, rest) : 0;
        // With no usable time the whole step is added at once. Otherwise it is scaled: step 0.5,
        // last time 0, now 1 and 100 remaining add 0.5 and leave 99. Once the remainder reaches 0
        // the step is cleared, so later calls add nothing.
        v += u != 0 ? s * u : s;
        rest -= u;
        t = n;
        if (rest <= 0)
            s = 0;
    };
    for (auto _ : state) {
        if (i++ % 100 == 0) {
            r.a = r.m = 0;
            r.as = 0.5, r.at = now - 1, r.ar = 100, r.ms = 0.001, r.mt = now - 1, r.mr = 100;
        }
        ramp(r.a, r.as, r.at, r.ar, now);
        ramp(r.m, r.ms, r.mt, r.mr, now);
        // The swing is the distance to the nearer end of the range, so a modulation between -1 and
        // 1 cannot leave it. The middle is 63.5: after 20 ticks the base is 10 and modulation
        // 0.02, giving 10 + 10 * 0.02 = 10.2. A base above the middle swings by its distance to
        // the upper end.
        double out = (r.lo + r.hi) / 2 >= r.a ? r.a + (r.a - r.lo) * r.m : r.a + (r.hi - r.a) * r.m;
        // Written as "not greater" so that a NaN, which fails every comparison, lands on the lower
        // bound instead of passing through.
        out = !(out > r.lo) ? r.lo : std::min(out, r.hi);
        setvalueof(o, out);
        benchmark::DoNotOptimize(o->value);
        now += 1;
    }
}

/* Unit style rows: the style, the value, the format snprintf writes and a typed text. */
struct Row {
    // "typed" is the input of both text readers; "unit" is its unit word in capitals, cut to three
    // characters at most, because TextToValueStrtod compares it that way.
    int32_t style;
    double value;
    const char *format;
    const char *typed;
    const char *unit;
};
// The benchmark argument is the index into this table. There are nine rows, so a row added here is
// not run until the DenseRange(0, 8) registrations at the end are widened too.
const Row kRows[] = {
    {PARAM_UNIT_INT, 42, "%ld", "42", ""},          {PARAM_UNIT_FLOAT, 4.25, "%.2f", "4.25", ""},
    {PARAM_UNIT_TIME, 1500, "%.2f s", "1.5 s", "S"}, {PARAM_UNIT_HZ, 12500, "%.1f kHz", "12.5 kHz", "KHZ"},
    {PARAM_UNIT_DB, -12, "%.0f dB", "-12 dB", "DB"}, {PARAM_UNIT_PERCENT, 50, "%.1f %%", "50 %", "%"},
    {PARAM_UNIT_PAN, -30, "%ldL", "30L", "L"},       {PARAM_UNIT_SEMITONES, 3, "+%ld st", "+3 st", "ST"},
    {PARAM_UNIT_MIDI, 60, "%s%ld", "C3", ""},
};

// Turns the shared parameter into one for the given unit style. The range is wide enough for each
// row's value, such as 12500 or -30, so that no clamping mixes into the text timings, and
// modulation is off again after TickWithRamps. The fields are written directly, without the
// attributes' setters.
t_param_object *textParameter(int32_t style)
{
    t_param_object *p = ready().owner->param;
    p->mmin = -100000;
    p->mmax = 100000;
    p->exponent = 1;
    p->modmode = 0;
    p->unitstyle = style;
    return p;
}

void ValueToText(benchmark::State &state)
{
    const Row &row = kRows[state.range(0)];
    t_param_object *p = textParameter(row.style);
    char text[256];
    for (auto _ : state) {
        param_object_parameter_valuetostring(p, text, sizeof text, row.value);
        benchmark::DoNotOptimize(text);
    }
    // The label shows the text of the last pass, so that the report tells what was written for
    // each row.
    state.SetLabel(text);
}

void ValueToTextSnprintf(benchmark::State &state)
{
    const Row &row = kRows[state.range(0)];
    char text[256];
    for (auto _ : state) {
        // "%s" has to be tested first: the MIDI format "%s%ld" contains both, and the "%ld" branch
        // would pass a number where a string is expected. The remaining formats take a double,
        // divided by 1000 above 1000, so 12500 becomes "12.5 kHz".
        if (std::strstr(row.format, "%s"))
            std::snprintf(text, sizeof text, row.format, "C", 3L);
        else if (std::strstr(row.format, "%ld"))
            std::snprintf(text, sizeof text, row.format, static_cast<long>(row.value));
        else
            std::snprintf(text, sizeof text, row.format, row.value > 1000 ? row.value / 1000 : row.value);
        benchmark::DoNotOptimize(text);
    }
}

void TextToValue(benchmark::State &state)
{
    const Row &row = kRows[state.range(0)];
    t_param_object *p = textParameter(row.style);
    double v = 0;
    for (auto _ : state) {
        param_object_parameter_stringtovalue(p, &v, row.typed);
        benchmark::DoNotOptimize(v);
    }
}

void TextToValueStrtod(benchmark::State &state)
{
    const Row &row = kRows[state.range(0)];
    for (auto _ : state) {
        char *end = nullptr;
        // strtod stops at the first character that is not part of the number: for "12.5 kHz" it
        // gives 12.5 and leaves " kHz", from which the space is skipped before the unit is read.
        double v = std::strtod(row.typed, &end);
        while (*end == ' ')
            ++end;
        // Four zeroed bytes with at most three filled, so the word always ends in a zero. The loop
        // also stops at the end of the text, and a bare number leaves an empty unit.
        char unit[4] = {0};
        for (int i = 0; i < 3 && end[i]; ++i)
            unit[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(end[i])));
        // The factor is 1, so the value stays as typed, 12.5 for "12.5 kHz". The peer stands for
        // the cost of the number and the compare, not for a conversion.
        if (std::strcmp(unit, row.unit) == 0)
            v *= 1;
        benchmark::DoNotOptimize(v);
    }
}

// Times param_object_loadfn alone: making and freeing the owners happens with the clock stopped.
// All n ask for the same long name in one patcher, so each registration after the first meets a
// name already asked for.
void RegisterDials(benchmark::State &state)
{
    start();
    const long n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        t_object *patcher = newPatcher();
        std::vector<Owner *> owners;
        for (long i = 0; i < n; ++i)
            owners.push_back(newOwner(patcher, "dial"));
        state.ResumeTiming();
        for (Owner *o : owners)
            param_object_loadfn(o->param);
        state.PauseTiming();
        // The owners go before the patcher they refer to.
        for (Owner *o : owners)
            freeOwner(o);
        object_free(patcher);
        state.ResumeTiming();
    }
}

void RegisterDialsUnorderedSet(benchmark::State &state)
{
    const long n = state.range(0);
    for (auto _ : state) {
        std::unordered_set<std::string> names;
        // The first name is plain and the others are "dial[1]", "dial[2]" and so on, so every
        // insert adds an entry. Formatting the names and tearing down the set are part of the
        // measured time.
        names.insert("dial");
        char text[64];
        for (long i = 1; i < n; ++i) {
            std::snprintf(text, sizeof text, "dial[%ld]", i);
            names.insert(text);
        }
        benchmark::DoNotOptimize(names.size());
    }
}

/* A hub with n Float parameters, gathered and swapped; every tenth is "Stored Only". */
struct Hub {
    t_object *patcher;
    std::vector<Owner *> owners;
    // Looked up from the patcher; freeHub releases the owners and the patcher and does not free
    // this one itself.
    t_object *hub;
};

Hub newHub(long n)
{
    start();
    Hub h{newPatcher(), {}, nullptr};
    for (long i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%ld", i);
        Owner *o = newOwner(h.patcher, name);
        param_object_loadfn(o->param);
        o->param->speedlim = 0;
        // Picks p9, p19, p29 and so on: 100 of 1,000. sameContent repeats this rule and the names,
        // so the two must change together.
        if (i % 10 == 9)
            object_attr_setlong(o->param, gensym("parameter_invisible"), 1);
        h.owners.push_back(o);
    }
    h.hub = parameter_get_hub_for_patcher(h.patcher, 0);
    // Gather, then swap, after the last parameter is registered and its visibility set: callers
    // read the count of automatable parameters and use indices below it straight after this
    // returns.
    object_method(h.hub, gensym("gather"), nullptr);
    object_method(h.hub, gensym("swap"));
    return h;
}

void freeHub(Hub &h)
{
    for (Owner *o : h.owners)
        freeOwner(o);
    object_free(h.patcher);
}

/* The host road: a value for each of 1,000 parameters, then one tick that hands them over. */
void HostAutomationThenTick(benchmark::State &state)
{
    Hub h = newHub(1000);
    auto *hub = reinterpret_cast<t_param_hub *>(h.hub);
    // Taken from the hub and not from the number made, so the loop stays within the indices the
    // hub has given out.
    const long count = param_hub_automatable_count(hub);
    double v = 0;
    for (auto _ : state) {
        v = v >= 100 ? 0 : v + 1;
        for (long i = 0; i < count; ++i)
            param_hub_set_automation_value(hub, i, v, 0, 5, 0);
        param_hub_tick(hub);
    }
    state.counters["parameters"] = static_cast<double>(count);
    freeHub(h);
}

/* Its floor: the same number of plain attribute sets running the same "setvalueof". */
void HostFloorPlainSets(benchmark::State &state)
{
    Hub h = newHub(1000);
    // The count comes from an equal hub, so both sides do the same number of sets. Which owners
    // are used does not matter, as a plain set is the same work for each.
    const long count = param_hub_automatable_count(reinterpret_cast<t_param_hub *>(h.hub));
    t_symbol *plain = gensym("plain");
    double v = 0;
    for (auto _ : state) {
        v = v >= 100 ? 0 : v + 1;
        for (long i = 0; i < count; ++i)
            object_attr_setfloat(h.owners[static_cast<size_t>(i)], plain, v);
    }
    freeHub(h);
}

/* "saveparamstojson" and "restoreparamsfromjson" of n parameters, beside the JSON writer and reader
   on a dictionary of the same content. */
void HubSaveJson(benchmark::State &state)
{
    Hub h = newHub(state.range(0));
    for (auto _ : state) {
        // A fresh null handle for every save. The text is freed inside the loop, so its allocation
        // and release both count.
        t_handle text = nullptr;
        object_method(h.hub, gensym("saveparamstojson"), &text);
        benchmark::DoNotOptimize(text);
        sysmem_freehandle(text);
    }
    freeHub(h);
}

void HubRestoreJson(benchmark::State &state)
{
    Hub h = newHub(state.range(0));
    t_handle text = nullptr;
    // Saved once before timing from the very hub it is restored into, so the names in the text are
    // those of its parameters.
    object_method(h.hub, gensym("saveparamstojson"), &text);
    for (auto _ : state)
        benchmark::DoNotOptimize(object_method(h.hub, gensym("restoreparamsfromjson"), *text));
    sysmem_freehandle(text);
    freeHub(h);
}

// Builds by hand what the hub is taken to save: nine names in ten at the top and every tenth in a
// nested "blob". For 1,000 parameters that is 900 and 100. The caller frees the outer dictionary
// alone.
t_dictionary *sameContent(const Hub &h)
{
    t_dictionary *d = dictionary_new();
    t_dictionary *blob = dictionary_new();
    for (size_t i = 0; i < h.owners.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%zu", i);
        if (i % 10 == 9)
            dictionary_appendfloat(blob, gensym(name), 1);
        else
            dictionary_appendfloat(d, gensym(name), 1);
    }
    dictionary_appenddictionary(d, gensym("blob"), reinterpret_cast<t_object *>(blob));
    return d;
}

void JsonWriterPeer(benchmark::State &state)
{
    Hub h = newHub(state.range(0));
    t_dictionary *d = sameContent(h);
    for (auto _ : state) {
        // A new writer for each pass, created and freed within the timing, as the hub's own save
        // starts from nothing each time it is asked.
        t_jsonwriter *w = jsonwriter_new();
        jsonwriter_writedictionary(w, d);
        t_handle text = nullptr;
        jsonwriter_getoutput(w, &text);
        benchmark::DoNotOptimize(text);
        object_free(w); // the writer keeps its output
    }
    object_free(d);
    freeHub(h);
}

void JsonReaderPeer(benchmark::State &state)
{
    Hub h = newHub(state.range(0));
    t_handle text = nullptr;
    // The same text HubRestoreJson reads, here parsed and thrown away, so the gap between the two
    // is what applying the values costs.
    object_method(h.hub, gensym("saveparamstojson"), &text);
    for (auto _ : state) {
        t_dictionary *d = dictionary_fromjson(*text);
        benchmark::DoNotOptimize(d);
        if (d)
            object_free(d);
    }
    sysmem_freehandle(text);
    freeHub(h);
}

/* A host interface that is also its own automation output and audio buffer: it counts the
   records written and always has room. */
struct HostDouble {
    // First field for the same reason as in Owner. "writes" only ever grows, so a reader takes the
    // difference between two readings.
    t_object ob;
    t_atom_long plugcontext;
    long writes;
};

t_class *g_hostClass = nullptr;

// Answers both "automationoutput" and "audiobuffer" with the object itself, so that "write" and
// "server_getschedtime" arrive at this same class.
void *hostSelf(HostDouble *x) { return x; }

void *hostWrite(HostDouble *x, void *, void *, const t_param_host_automation *)
{
    ++x->writes;
    // Any non-null pointer would do here; it is a mark that the record was taken and is not meant
    // to be followed.
    return reinterpret_cast<void *>(1);
}

void hostSchedTime(HostDouble *, double *out)
{
    // The clock stands at 0 for good, so no time passes between two records from the host's point
    // of view.
    if (out)
        *out = 0;
}

HostDouble *newHostDouble()
{
    if (!g_hostClass) {
        t_class *c = class_new("bench_pluginterface", nullptr, nullptr, sizeof(HostDouble), nullptr, 0, 0);
        class_addmethod(c, zov::asMethod(&hostSelf), "automationoutput", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&hostSelf), "audiobuffer", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&hostWrite), "write", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&hostSchedTime), "server_getschedtime", ATOM_NOTCALLABLE, 0);
        class_addattr(c, attr_offset_new("plugcontext", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(HostDouble, plugcontext)));
        class_register(gensym("nobox"), c);
        g_hostClass = c;
    }
    auto *h = static_cast<HostDouble *>(object_alloc(g_hostClass));
    // Set by hand, since no setter or default is given with the attribute.
    h->plugcontext = 1;
    return h;
}

/* The floor's setter: the tester's own "setvalueof", called as its value attribute would. */
t_zov_err plainTesterSet(t_object *x, void *, long ac, t_atom *av)
{
    using Setvalueof = t_zov_err (*)(t_object *, long, t_atom *);
    // The method is looked up on every set, which makes the lookup part of the floor. A class
    // without "setvalueof" leaves the value alone and reports no error.
    if (method m = zgetfn(x, gensym("setvalueof")))
        reinterpret_cast<Setvalueof>(reinterpret_cast<void (*)()>(m))(x, ac, av);
    return ZOV_ERR_NONE;
}

/* A "param_tester" box of type Float named "gain", speed limit 0, registered, with an index, in
   a patcher whose host interface takes its automation records; the tester also carries a plain
   float attribute "plain" whose setter runs the same "setvalueof". */
struct TesterSetup {
    t_object *patcher;
    HostDouble *host;
    t_object *tester;
    t_object *hub;
};

const TesterSetup &testerSetup()
{
    static TesterSetup s = [] {
        start();
        TesterSetup t{newPatcher(), newHostDouble(), nullptr, nullptr};
        // The host goes in before the box is made, so that the tester finds it from the start. It
        // is stored as a reference.
        object_obex_storeflags(t.patcher, gensym("##pluginterface##"), &t.host->ob, OBJ_FLAG_REF);
        t_symbol *poundP = gensym("#P");
        // "#P" points to the patcher just while the box is created and is cleared right after, so
        // that objects made later do not land in this patcher by accident.
        poundP->s_thing = t.patcher;
        t.tester = static_cast<t_object *>(object_new(gensym("box"), gensym("param_tester")));
        poundP->s_thing = nullptr;
        // Comes before the lookup: the "_parameter" object read next belongs to a tester whose
        // parameter is enabled.
        object_attr_setlong(t.tester, gensym("parameter_enable"), 1);
        t_object *found = nullptr;
        object_obex_lookup(t.tester, gensym("_parameter"), &found);
        auto *p = reinterpret_cast<t_param_object *>(found);
        t_atom name = zov::symbolAtom(gensym("gain"));
        eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, 0, 0, nullptr);
        object_attr_setvalueof(p, gensym("parameter_longname"), 1, &name);
        eventcontext_end();
        object_attr_setlong(p, gensym("parameter_type"), PARAM_TYPE_FLOAT);
        object_attr_setlong(p, gensym("parameter_invisible"), PARAM_VIS_AUTOMATED);
        // Name, type and visibility are in place before the parameter registers; gather and swap
        // follow, so that it has its index before the first measured set.
        param_object_loadfn(p);
        p->speedlim = 0;
        t.hub = parameter_get_hub_for_patcher(t.patcher, 0);
        object_method(t.hub, gensym("gather"), nullptr);
        object_method(t.hub, gensym("swap"));
        object_addattr(t.tester, attr_offset_new("plain", gensym("float64"), 0, nullptr, zov::asMethod(&plainTesterSet), 0));
        return t;
    }();
    return s;
}

/* Runs set(v) with v cycling through 0..100 and reports the heap allocations per set. */
template <typename Set>
void countedSets(benchmark::State &state, Set set)
{
    double v = 0;
    long allocations = 0;
    for (auto _ : state) {
        v = v >= 100 ? 0 : v + 1;
        // Zeroed and switched on right around the call, so that what the benchmark loop allocates
        // between sets is left out. The total is divided by the iterations at the end: 500
        // allocations in 1,000 sets read as 0.5.
        t_allocations = 0;
        t_counting = true;
        set(v);
        t_counting = false;
        allocations += t_allocations;
    }
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void TesterValueSetMode1(benchmark::State &state)
{
    const TesterSetup &t = testerSetup();
    // The host outlives this function and may already have counted records from an earlier call,
    // so the difference is reported, not the total.
    const long writes = t.host->writes;
    countedSets(state, [&t](double v) {
        // Passed by address, hence fresh locals for each set: whatever the call writes back cannot
        // leak into the next one.
        double norm = 0, real = v;
        object_parameter_value_set(t.tester, 1, &norm, &real, 0);
    });
    state.counters["host writes"] = benchmark::Counter(static_cast<double>(t.host->writes - writes), benchmark::Counter::kAvgIterations);
}

void TesterSetParamValueByName(benchmark::State &state)
{
    const TesterSetup &t = testerSetup();
    t_symbol *gain = gensym("gain");
    t_symbol *message = gensym("setparamvaluebyname");
    countedSets(state, [&](double v) {
        using ByName = long (*)(t_object *, t_symbol *, double);
        // Looked up at the first set and kept. This holds because testerSetup() always returns the
        // same hub; it also leaves the method lookup out of all later sets.
        static auto fn = reinterpret_cast<ByName>(reinterpret_cast<void (*)()>(zgetfn(t.hub, message)));
        fn(t.hub, gain, v);
    });
}

void TesterFloorPlainAttribute(benchmark::State &state)
{
    const TesterSetup &t = testerSetup();
    t_symbol *plain = gensym("plain");
    countedSets(state, [&](double v) { object_attr_setfloat(t.tester, plain, v); });
}

/* Gathering and swapping n parameters whose orders repeat every 7, beside sorting the same
   (order, name) pairs. */
void HubGatherSwap(benchmark::State &state)
{
    Hub h = newHub(state.range(0));
    // Set in place: through the attribute every change would re-sort the hub's whole list.
    for (size_t i = 0; i < h.owners.size(); ++i)
        h.owners[i]->param->order = static_cast<long>(i % 7);
    for (auto _ : state) {
        object_method(h.hub, gensym("gather"), nullptr);
        object_method(h.hub, gensym("swap"));
    }
    state.counters["indexed"] = static_cast<double>(param_hub_automatable_count(reinterpret_cast<t_param_hub *>(h.hub)));
    freeHub(h);
}

void SortOrderNamePairs(benchmark::State &state)
{
    const long n = state.range(0);
    // Pairs compare by order, then by name as text: those of order 0 begin p0, p105, p112, not p0,
    // p7, p14.
    std::vector<std::pair<long, std::string>> pairs;
    for (long i = 0; i < n; ++i)
        pairs.emplace_back(i % 7, "p" + std::to_string(i));
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh unsorted copy, made with the clock stopped; without it every pass after the
        // first would sort a list already in order.
        std::vector<std::pair<long, std::string>> work = pairs;
        state.ResumeTiming();
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
}

} // namespace

BENCHMARK(TesterValueSetMode1);
BENCHMARK(TesterSetParamValueByName);
BENCHMARK(TesterFloorPlainAttribute);
BENCHMARK(HubGatherSwap)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(SortOrderNamePairs)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(HostAutomationThenTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(HostFloorPlainSets)->Unit(benchmark::kMicrosecond);
BENCHMARK(HubSaveJson)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonWriterPeer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(HubRestoreJson)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonReaderPeer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
// The library runs benchmarks in the order registered, and from here to TextToValueStrtod several
// share one parameter: plain sets come first, then modulation, then the text runs that change
// range and unit style.
BENCHMARK(SetLval);
BENCHMARK(SetPlainAttribute);
BENCHMARK(TickWithRamps);
BENCHMARK(TickArithmeticInline);
BENCHMARK(ValueToText)->DenseRange(0, 8);
BENCHMARK(ValueToTextSnprintf)->DenseRange(0, 8);
BENCHMARK(TextToValue)->DenseRange(0, 8);
BENCHMARK(TextToValueStrtod)->DenseRange(0, 8);
BENCHMARK(RegisterDials)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(RegisterDialsUnorderedSet)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
