/*
 * Turns box text and message text into atoms, makes objects from them and collects what those
 * objects send. A message goes through typedmess into the object, out along the cords to probe
 * objects, and from their methods into one global log that heard() takes and empties. The fixture
 * lists its cords, objects and probes so that cords are removed while both of their ends still
 * exist. The rest starts the layers needed for patchers, reads a patcher from JSON and makes an
 * object that records notifications.
 */
#include "objects/objectstest.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "data/datastartup.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "files/filesstartup.h"
#include "kernel/dispatch.h"
#include "kernel/objectmaker.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "messaging/proxy.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "patcher/patcher.h"
#include "object/objects.h"

namespace zovtest {

namespace {

// The t_object must come first, because the object system and these methods share one pointer. The
// class is registered with only a byte size, so no C++ constructor runs; that is why the label is
// a pointer to a separate string.
struct Probe {
    t_object ob;
    long inletnum;
    long inlets;
    // Slot i - 1 holds the proxy of inlet i. Inlet 0 is the object itself and has none.
    void **proxies;
    std::string *label;
};

// Lets a probe record on one thread while heard() takes the log on another.
std::mutex g_logLock;
std::vector<std::string> g_log; /* guarded by g_logLock */

// The line is built before the lock is taken, so the lock covers only the append.
void record(Probe *x, t_symbol *s, long argc, const t_atom *argv)
{
    std::string line = *x->label;
    if (x->inlets > 1)
        line += ":" + std::to_string(proxy_getinlet(&x->ob));
    line += " " + messageLogText(s, argc, argv);
    std::lock_guard<std::mutex> guard(g_logLock);
    g_log.push_back(line);
}

void probeBang(Probe *x) { record(x, gensym("bang"), 0, nullptr); }
// Packs the bare number into an atom so that typed messages share the formatting of lists and
// other messages.
void probeInt(Probe *x, t_atom_long n)
{
    t_atom a = zov::longAtom(n);
    record(x, gensym("int"), 1, &a);
}
void probeFloat(Probe *x, double f)
{
    t_atom a = zov::floatAtom(f);
    record(x, gensym("float"), 1, &a);
}
void probeList(Probe *x, t_symbol *, long argc, t_atom *argv) { record(x, gensym("list"), argc, argv); }
void probeAnything(Probe *x, t_symbol *s, long argc, t_atom *argv) { record(x, s, argc, argv); }

// Releases what probe() allocated: inlets - 1 proxies, their array and the label.
void probeFree(Probe *x)
{
    for (long i = 0; i < x->inlets - 1; ++i)
        object_free(x->proxies[i]);
    delete[] x->proxies;
    delete x->label;
}

t_class *probeClass()
{
    // A local static is initialized once, even with several threads, so the class is registered a
    // single time.
    static t_class *const c = [] {
        using zov::asMethod;
        t_class *k = class_new("objects_probe", nullptr, asMethod(&probeFree), sizeof(Probe), nullptr, 0);
        class_addmethod(k, asMethod(&probeBang), "bang", 0);
        class_addmethod(k, asMethod(&probeInt), "int", ATOM_LONG, 0);
        class_addmethod(k, asMethod(&probeFloat), "float", ATOM_FLOAT, 0);
        class_addmethod(k, asMethod(&probeList), "list", ATOM_VARLIST, 0);
        class_addmethod(k, asMethod(&probeAnything), "anything", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// The whole token must parse and start with a digit, a minus or a point. So "+", "+5", "1abc" and
// "nan" stay symbols, although strtod would accept some of them. isFloat is set only when the
// result is true.
bool isNumberText(const std::string &token, bool &isFloat)
{
    if (token.empty())
        return false;
    char *end = nullptr;
    std::strtod(token.c_str(), &end);
    if (*end != '\0' || !(std::isdigit(static_cast<unsigned char>(token[0])) || token[0] == '-' || token[0] == '.'))
        return false;
    if (token == "-" || token == ".")
        return false;
    // The spelling decides the type, not the value: "4" is an integer, "4." and "4e0" are floats.
    isFloat = token.find_first_of(".eE") != std::string::npos || token.find("inf") != std::string::npos ||
              token.find("nan") != std::string::npos;
    return true;
}

} // namespace

// Splits at spaces only, so a symbol cannot contain one. The text "send x 0.1" gives two symbols
// and a float.
std::vector<t_atom> atomsFromText(const std::string &text)
{
    std::vector<t_atom> atoms;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end = text.find(' ', i);
        if (end == std::string::npos)
            end = text.size();
        std::string token = text.substr(i, end - i);
        i = end;
        bool isFloat = false;
        // Two quote characters stand for the empty symbol, which is also how the log writes it.
        if (token == "\"\"")
            atoms.push_back(zov::symbolAtom(gensym("")));
        else if (!isNumberText(token, isFloat))
            atoms.push_back(zov::symbolAtom(gensym(token.c_str())));
        else if (isFloat)
            atoms.push_back(zov::floatAtom(std::strtod(token.c_str(), nullptr)));
        else
            atoms.push_back(zov::longAtom(std::strtoll(token.c_str(), nullptr, 10)));
    }
    return atoms;
}

std::string atomLogText(const t_atom &a)
{
    char text[64];
    switch (a.a_type) {
    case ATOM_LONG: return std::to_string(a.a_w.w_long);
    // %g keeps six significant digits and drops a trailing ".0", so 3.0 logs as "3" and only the
    // selector tells it from an integer.
    case ATOM_FLOAT: std::snprintf(text, sizeof text, "%g", a.a_w.w_float); return text;
    case ATOM_SYMBOL: return a.a_w.w_sym && a.a_w.w_sym->s_name[0] ? a.a_w.w_sym->s_name : "\"\"";
    case ATOM_OBJECT: return "<object>";
    default: return "<" + std::to_string(a.a_type) + ">";
    }
}

std::string messageLogText(t_symbol *s, long argc, const t_atom *argv)
{
    std::string line = s && s->s_name[0] ? s->s_name : "\"\"";
    for (long i = 0; i < argc; ++i)
        line += " " + atomLogText(argv[i]);
    return line;
}

void ObjectsTest::SetUp()
{
    TimeTest::SetUp();
    // The log is global and not part of the fixture, so lines from before this test have to be
    // dropped.
    heard();
}

// The order matters: cords go first, while outlets and receivers still exist, then the made
// objects from newest to oldest, then the probes. The log is emptied again before the base class
// shuts down.
void ObjectsTest::TearDown()
{
    disconnect(nullptr);
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
        object_free(*it);
    made_.clear();
    for (t_object *p : probes_)
        object_free(p);
    probes_.clear();
    heard();
    TimeTest::TearDown();
}

// The first atom has to be a symbol, the class name; the atoms after it become the arguments.
// Empty text or a leading number gives null, and a failed object is not listed for freeing.
t_object *ObjectsTest::make(const std::string &boxText)
{
    std::vector<t_atom> atoms = atomsFromText(boxText);
    if (atoms.empty() || atoms[0].a_type != ATOM_SYMBOL)
        return nullptr;
    auto *x = static_cast<t_object *>(
        newinstance(atoms[0].a_w.w_sym, static_cast<long>(atoms.size()) - 1, atoms.data() + 1));
    if (x)
        made_.push_back(x);
    return x;
}

void ObjectsTest::disconnect(t_object *x)
{
    // The predicate also does the work: it removes the cord from the outlet as it marks the entry
    // for erasing. It compares x with the object and not with the receiver, since the receiver may
    // be a proxy.
    std::erase_if(cords_, [x](const Cord &c) {
        if (x && c.from != x && c.to != x)
            return false;
        outlet_rm(c.out, c.receiver);
        return true;
    });
}

void ObjectsTest::release(t_object *x)
{
    disconnect(x);
    // Must leave the list, or TearDown would free the object a second time. Probes that were
    // connected to it stay until then.
    std::erase(made_, x);
    object_free(x);
}

t_object *ObjectsTest::probe(const std::string &label, long inlets)
{
    auto *p = static_cast<Probe *>(object_alloc(probeClass()));
    p->label = new std::string(label);
    p->inlets = inlets < 1 ? 1 : inlets;
    p->proxies = new void *[p->inlets];
    // Runs from the highest inlet down to 1: three inlets create proxies 2 and 1, in slots 1 and
    // 0. Each proxy gets the address of the probe's own inletnum.
    for (long i = p->inlets - 1; i >= 1; --i)
        p->proxies[i - 1] = proxy_new(p, i, &p->inletnum);
    probes_.push_back(&p->ob);
    return &p->ob;
}

void ObjectsTest::watch(t_object *x, long outlet, const std::string &label)
{
    connect(x, outlet, probe(label.empty() ? std::to_string(outlet) : label), 0);
}

void ObjectsTest::watchAll(t_object *x)
{
    for (long k = 0, n = outlet_count(x); k < n; ++k)
        watch(x, k);
}

// Inlet 0 is the object itself, the others are looked up by number. A failed assertion leaves only
// this function, so the caller goes on without the cord.
void ObjectsTest::connect(t_object *x, long outlet, t_object *to, long inlet)
{
    t_object *receiver = inlet == 0 ? to : inlet_nth(to, inlet);
    ASSERT_NE(receiver, nullptr) << "inlet " << inlet;
    t_outlet *out = outlet_nth(x, outlet);
    ASSERT_NE(out, nullptr) << "outlet " << outlet;
    outlet_add(out, receiver);
    // Stores the exact outlet and receiver pair so that disconnect can undo this same connection.
    cords_.push_back({x, to, out, receiver});
}

void ObjectsTest::sendAtoms(t_object *x, long inlet, t_symbol *s, long argc, t_atom *argv)
{
    t_object *receiver = inlet == 0 ? x : inlet_nth(x, inlet);
    ASSERT_NE(receiver, nullptr) << "inlet " << inlet;
    typedmess(receiver, s, static_cast<short>(argc), argv);
}

// A leading symbol is the selector, so "set 2.7" sends "set" with one atom. A lone "5" becomes int
// and a lone "5." becomes float; several atoms that start with a number become a list.
void ObjectsTest::send(t_object *x, long inlet, const std::string &message)
{
    std::vector<t_atom> atoms = atomsFromText(message);
    ASSERT_FALSE(atoms.empty());
    long argc = static_cast<long>(atoms.size());
    if (atoms[0].a_type == ATOM_SYMBOL)
        sendAtoms(x, inlet, atoms[0].a_w.w_sym, argc - 1, atoms.data() + 1);
    else if (argc == 1)
        sendAtoms(x, inlet, gensym(atoms[0].a_type == ATOM_LONG ? "int" : "float"), 1, atoms.data());
    else
        sendAtoms(x, inlet, gensym("list"), argc, atoms.data());
}

std::vector<std::string> ObjectsTest::heard()
{
    std::lock_guard<std::mutex> guard(g_logLock);
    std::vector<std::string> taken;
    // Swapping under the lock takes the lines and leaves the log empty in one step, so no line is
    // lost or returned twice.
    taken.swap(g_log);
    return taken;
}

// The log is read once, after the last step, so the expected list covers the scenario as a whole.
// The object is freed before the next row, which keeps rows independent.
void ObjectsTest::play(const Scenario &scenario)
{
    SCOPED_TRACE(scenario.box);
    t_object *x = make(scenario.box);
    ASSERT_NE(x, nullptr);
    watchAll(x);
    for (const Step &step : scenario.steps)
        send(x, step.inlet, step.message);
    EXPECT_EQ(heard(), scenario.expected);
    release(x);
}

void ObjectsTest::playAll(const std::vector<Scenario> &scenarios)
{
    for (const Scenario &scenario : scenarios)
        play(scenario);
}

// Goes round a fixed 100 times, so work that queues more work gets further turns and the loop
// still ends if something keeps requeueing itself.
void ObjectsTest::pumpToIdle()
{
    for (int i = 0; i < 100; ++i) {
        sched_dequeue();
        sysqelem_dequeue();
        sched_poll(1);
    }
}

std::string ObjectsTest::assist(t_object *x, long m, long a)
{
    // Zeroed first, so an object that writes nothing yields an empty string. The numbers m and a
    // travel as pointer-sized arguments.
    char text[ASSIST_STRING_MAX] = {};
    object_method(x, gensym("assist"), nullptr, reinterpret_cast<void *>(m), reinterpret_cast<void *>(a), text);
    return text;
}

void ObjectsTest::expectAssists(const std::vector<AssistCase> &cases)
{
    for (const AssistCase &c : cases) {
        t_object *x = make(c.box);
        ASSERT_NE(x, nullptr) << c.box;
        EXPECT_EQ(assist(x, c.m, c.a), c.text) << c.box << " " << c.m << " " << c.a;
        release(x);
    }
}

bool ObjectsTest::cold(t_object *x, long a)
{
    // Starts at 0, so an object that gives no answer counts as hot.
    char c = 0;
    object_method(x, gensym("inletinfo"), nullptr, reinterpret_cast<void *>(a), &c);
    return c != 0;
}

namespace {

// The vector is borrowed: it belongs to the caller and must outlive the object, or be null to
// record nothing.
struct NoticeClient {
    t_object ob;
    std::vector<std::string> *messages;
};

// A notification without a name is recorded as an empty string, so the count and the order stay
// right.
void noticeClientNotify(NoticeClient *x, t_symbol *, t_symbol *message, void *, void *)
{
    if (x->messages)
        x->messages->push_back(message ? message->s_name : "");
}

} // namespace

t_object *noticeClient(std::vector<std::string> *messages)
{
    static t_class *const c = [] {
        t_class *k = class_new("objects_notice_client", nullptr, nullptr, sizeof(NoticeClient), nullptr, 0);
        class_addmethod(k, zov::asMethod(&noticeClientNotify), "notify", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<NoticeClient *>(object_alloc(c));
    x->messages = messages;
    return &x->ob;
}

// Later calls do nothing, so each suite can call it without knowing whether another one already
// did.
void startPatcherLayers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        zov::data::addDataStartup();
        zov::start_files();
        jpatcher_api_init();
    });
}

// The dictionary is passed as an object atom and freed here once the patcher has been made from
// it, also when that result is null.
t_jpatcher *patcherFromJson(const std::string &patcherJson)
{
    t_dictionary *d = dictionary_fromjson(patcherJson.c_str());
    if (!d)
        return nullptr;
    t_atom a = zov::objectAtom(d);
    auto *p = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    object_free(d);
    return p;
}

} // namespace zovtest
