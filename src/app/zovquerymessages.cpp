/* Handlers that find their arguments missing, of the wrong kind, or no object bound to a name
   they need, do nothing and post nothing.

   "debug" and "debugbreak" trap only while a debugger is attached: SIGTRAP with nobody
   listening would end the program. "crash" does nothing. */

#include "app/zovquerymessages.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <iterator>
#include <string>

#include "app/startup.h"
#include "box/objectbox.h"
#include "kernel/appservices.h"
#include "kernel/classicutilities.h"
#include "kernel/console.h"
#include "kernel/datetime.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/objectmaker.h"
#include "kernel/symbols.h"
#include "messaging/hubs.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "time/scheduler.h"
#include "web/remote/remote.h"

extern "C" {
// Answers the application object's query, routing and debugging messages with the handlers that
// queryRows ties to their names and zovQueryRows hands out. Handlers that are given a receiver's
// name reply by sending it a message, while the routing handlers pass their remaining atoms on by
// typed dispatch. Work done by other layers goes through function pointers put in place by the
// setters near the end. The single pointers and switches are atomics, but the server and its seam
// change together and so share one mutex.
char g_zov_notypeinfo = 0;
}

namespace zov::app {

namespace {

using zov::sym;

/* Guards the server slot; "startzovserver" and "stopzovserver" may come from any thread. */
std::mutex g_serverLock;
// Null means that no server is running; read or write it only with g_serverLock held.
void *g_server = nullptr;
// While a server runs, this is the seam that created it, since setRemoteServerSeam leaves it alone
// until the slot is empty. That way the server's pointer goes back to the matching destroy.
RemoteServerSeam g_serverSeam;
std::atomic<bool> g_remoteDebug{false};
// Each user loads this pointer once into a local and tests that copy, so a change from another
// thread cannot come between the test and the call. The lister and dialog pointers below are used
// the same way.
std::atomic<ClassPropertyLookup> g_classProperty{nullptr};
std::atomic<void (*)()> g_midiLister{nullptr};
std::atomic<TextDialog> g_textDialog{nullptr};

/* The server of a process without the remote layer: a marker that opens nothing. */
void *standInServerCreate() { return new char(0); }
void standInServerStart(void *, long, t_atom *) {}
// The cast back to char matches the new char(0) in standInServerCreate; deleting through a void
// pointer would be undefined.
void standInServerDestroy(void *server) { delete static_cast<char *>(server); }

// Accepts only a symbol atom whose symbol is not null, so callers may use a_w.w_sym right after
// it. A null atom pointer gives false.
bool queryIsSymbol(const t_atom *a) { return a && a->a_type == ATOM_SYMBOL && a->a_w.w_sym; }

void zov_getversion(t_object *, t_symbol *receiver) { replyInt(receiver, static_cast<short>(zovversion())); }
void zov_getsystem(t_object *, t_symbol *receiver) { replyMessage(receiver, sym("macintosh"), 0, nullptr); }
void zov_getarch(t_object *, t_symbol *receiver) { replyMessage(receiver, sym("x64"), 0, nullptr); }
void zov_getruntime(t_object *, t_symbol *receiver) { replyInt(receiver, 1); }

// Sends the message named by the second atom back to x with the atoms after it; the first atom is
// the condition the caller has already judged. With "system macintosh foo 1 2", x gets foo with 1
// and 2. Callers must have checked that argc is at least 2 and that argv[1] holds a symbol.
t_zov_err dispatchToSelf(t_object *x, long argc, t_atom *argv)
{
    // Takes the called method's return value, which is dropped; the caller gets just the error
    // code.
    t_atom rv;
    return object_method_typed(x, argv[1].a_w.w_sym, argc - 2, argv + 2, &rv);
}

t_zov_err zov_system(t_object *x, t_symbol *, long argc, t_atom *argv)
{
    // The count and pointer tests come first because the later ones read argv[0] and argv[1].
    // Another system's name is not an error: the message is passed over and ZOV_ERR_NONE returned.
    if (argc < 2 || !argv || !queryIsSymbol(argv) || argv[0].a_w.w_sym != sym("macintosh") || !queryIsSymbol(argv + 1))
        return ZOV_ERR_NONE;
    return dispatchToSelf(x, argc, argv);
}

t_zov_err zov_runtime(t_object *x, t_symbol *, long argc, t_atom *argv)
{
    // The condition must be an integer atom other than 0: "runtime 1 foo 5" sends foo 5 to x,
    // while "runtime 0 foo 5" sends nothing.
    if (argc < 2 || !argv || argv[0].a_type != ATOM_LONG || argv[0].a_w.w_long == 0 || !queryIsSymbol(argv + 1))
        return ZOV_ERR_NONE;
    return dispatchToSelf(x, argc, argv);
}

// Replies with the attribute's own name as the message and its value as the arguments. The null
// argv with a zero count leaves it to object_attr_getvalueof to supply the atoms, which are
// released here.
void zov_sendattr(t_object *x, t_symbol *attribute, t_symbol *receiver)
{
    if (!attribute || !zovReceiver(receiver))
        return;
    long argc = 0;
    t_atom *argv = nullptr;
    if (object_attr_getvalueof(x, attribute, &argc, &argv) == ZOV_ERR_NONE && argc > 0 && argv)
        replyMessage(receiver, attribute, argc, argv);
    // Kept apart from the success test, so that atoms handed back along with an error or a zero
    // count are released too.
    if (argv)
        sysmem_freeptr(argv);
}

// The first atom names the target and the second the message: "sendtonamed foo bar 1 2" sends bar
// with 1 and 2 to the object found for foo. The target's return value and error are ignored.
void zov_sendtonamed(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 2 || !argv || !queryIsSymbol(argv) || !queryIsSymbol(argv + 1))
        return;
    if (t_object *to = zovReceiver(argv[0].a_w.w_sym))
        object_method_typed(to, argv[1].a_w.w_sym, argc - 2, argv + 2, nullptr);
}

void zov_handleremotesend(t_object *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 2 || !argv || !queryIsSymbol(argv) || !queryIsSymbol(argv + 1))
        return;
    t_object *hub = zovReceiver(argv[0].a_w.w_sym);
    // The class is checked before the cast to t_through below; an object of another class under
    // that name would be read with the wrong layout.
    if (!hub || object_classname(hub) != sym("through"))
        return;
    through_scheduler_sendit(reinterpret_cast<t_through *>(hub), scheduler_get(), x, 0, argv[1].a_w.w_sym,
                             argc - 2, argv + 2);
}

// The lock is held through create and start, so two threads cannot each make a server. The mutex
// is not recursive: a seam's functions must not call remoteServerRunning, setRemoteServerSeam or
// the start and stop handlers on the same thread.
void zov_startzovserver(t_object *, t_symbol *, long argc, t_atom *argv)
{
    std::lock_guard<std::mutex> guard(g_serverLock);
    if (g_server)
        return;
    RemoteServerSeam seam = g_serverSeam;
    if (!seam.create)
        seam = {&standInServerCreate, &standInServerStart, &standInServerDestroy};
    g_server = seam.create();
    // If create returns null, start is skipped and the slot stays empty, so a later message tries
    // again.
    if (g_server && seam.start)
        seam.start(g_server, argc, argv);
    g_serverSeam = seam; /* the server is freed by the layer that made it */
}

void zov_stopzovserver(t_object *)
{
    std::lock_guard<std::mutex> guard(g_serverLock);
    if (!g_server)
        return;
    // The destroy function is optional; the slot is cleared with or without it, and a new start
    // can follow.
    if (g_serverSeam.destroy)
        g_serverSeam.destroy(g_server);
    g_server = nullptr;
}

void zov_midi(t_object *, t_symbol *, long argc, t_atom *argv)
{
    t_object *midi = zovReceiver(sym("#SM"));
    if (!midi || argc < 1 || !argv || !queryIsSymbol(argv))
        return;
    object_method_typed(midi, argv[0].a_w.w_sym, argc - 1, argv + 1, nullptr);
}

void zov_midilist(t_object *)
{
    if (void (*lister)() = g_midiLister.load())
        lister();
}

// When nothing is bound to "dsp", a temporary cycle~ object is made and the name looked up once
// more, in case creating it brought the binding about. If the name is still unbound, no status is
// asked for.
void zov_dspstatus(t_object *, t_symbol *, long, t_atom *)
{
    t_object *dsp = zovReceiver(sym("dsp"));
    t_object *loader = nullptr;
    if (!dsp) {
        loader = static_cast<t_object *>(newinstance(sym("cycle~"), 0, nullptr));
        dsp = zovReceiver(sym("dsp"));
    }
    if (dsp)
        object_method_typed(dsp, sym("status"), 0, nullptr, nullptr);
    // Freed only after the status call, so that whatever came with the object is still there while
    // it runs.
    if (loader)
        object_free(loader);
}

void queryNothing(t_object *) {}

long zov_within_freeobject(t_object *) { return within_freeobject(); }

const char *zov_getpattr_separator(t_object *) { return "::"; }

// The trap comes before the flag changes, so a debugger stops with the old g_zov_debug still in
// place.
void zov_debug(t_object *, t_atom_long on)
{
    if (debuggerAttached())
        std::raise(SIGTRAP);
    g_zov_debug = on ? 1 : 0;
    post(on ? "turning on debugging" : "turning off debugging");
}

void zov_debugbreak(t_object *)
{
    if (debuggerAttached())
        std::raise(SIGTRAP);
}

void zov_counter(t_object *) { utils_report(); }
void zov_reset(t_object *) { utils_resetcount(); }

// The arguments come as month, day, year. The other fields of the date stay zero, and the
// resulting seconds are posted in hexadecimal.
void zov_goto(t_object *, t_atom_long month, t_atom_long day, t_atom_long year)
{
    t_datetime date{};
    date.year = static_cast<uint32_t>(year);
    date.month = static_cast<uint32_t>(month);
    date.day = static_cast<uint32_t>(day);
    post("%llx", static_cast<unsigned long long>(systime_datetoseconds(&date)));
}

void zov_setcontext(t_object *, t_atom_long n) { utils_setcontext(static_cast<long>(n)); }

// Posts the symbol's s_thing pointer as a number, in hexadecimal and then in decimal; an unbound
// symbol shows 0 (0).
void zov_printsymvalue(t_object *, t_symbol *s)
{
    if (!s)
        return;
    auto value = reinterpret_cast<intptr_t>(s->s_thing);
    post("%s value %lx (%ld)", s->s_name, static_cast<unsigned long>(value), static_cast<long>(value));
}

// The class must exist in the "box" name space before the lookup is asked; an unknown class or a
// property without a value posts nothing.
void zov_printproperty(t_object *, t_symbol *classname, t_symbol *property)
{
    ClassPropertyLookup lookup = g_classProperty.load();
    if (!classname || !property || !lookup || !class_findbyname(sym("box"), classname))
        return;
    if (t_symbol *value = lookup(classname, property))
        post("property %s of %s is %s", property->s_name, classname->s_name, value->s_name);
}

// The flag is a plain char shared with C code, so the atomic builtin stands in for std::atomic.
// Relaxed order makes the write itself whole but orders no other data.
void zov_notypeinfo(t_object *, t_atom_long on) { __atomic_store_n(&g_zov_notypeinfo, on ? 1 : 0, __ATOMIC_RELAXED); }
// Two switches are kept in step: the flag that remoteDebugOutput reports and the remote layer's
// own trace.
void zov_debugipc(t_object *, t_atom_long on)
{
    g_remoteDebug.store(on != 0);
    zov::remote::setTrace(on != 0);
}

void zov_testdialog(t_object *, t_symbol *prompt, t_symbol *defaultText)
{
    std::string text;
    TextDialog dialog = g_textDialog.load();
    // Null symbols become empty strings, so the dialog gets valid C strings. With no dialog
    // installed the result is 0 and text stays empty, so the second post is left out.
    const long result = dialog ? dialog(prompt ? prompt->s_name : "", defaultText ? defaultText->s_name : "", &text)
                               : 0;
    post("result is %d", static_cast<int>(result));
    if (!text.empty())
        post("and text is %s", text.c_str());
}

void zov_test2floats(t_object *, double f1, double f2) { post("f1=%f, f2=%f", f1, f2); }
void zov_test3floats(t_object *, double f1, double f2, double f3) { post("f1=%f, f2=%f, f3=%f", f1, f2, f3); }
void zov_test4floats(t_object *, double f1, double f2, double f3, double f4)
{
    post("f1=%f, f2=%f, f3=%f, f4=%f", f1, f2, f3, f4);
}

/* Typed dispatch has no call form for five floats: the atoms come as they are, each read as
   a float, a missing one as 0. */
void zov_test5floats(t_object *, t_symbol *, long argc, t_atom *argv)
{
    double f[5] = {0, 0, 0, 0, 0};
    // Stops at five atoms, at argc or on a null argv: with two atoms, f3 to f5 are posted as 0.
    for (long i = 0; i < 5 && i < argc && argv; ++i)
        f[i] = atom_getfloat(argv + i);
    post("f1=%f, f2=%f, f3=%f, f4=%f, f5=%f", f[0], f[1], f[2], f[3], f[4]);
}

void zov_newobj_border(t_object *x, t_symbol *s, long argc, t_atom *argv) { jnewobj_setborder(x, s, argc, argv); }

// Each row's type list must agree with the parameters its handler takes after the object:
// ATOM_VARLIST goes with symbol, count and atoms, and three ATOM_LONG with three t_atom_long.
// Change both together.
const ZovMessage queryRows[] = {
    {"getversion", asMethod(&zov_getversion), {ATOM_SYMBOL}},
    {"getsystem", asMethod(&zov_getsystem), {ATOM_SYMBOL}},
    {"getarch", asMethod(&zov_getarch), {ATOM_SYMBOL}},
    {"getruntime", asMethod(&zov_getruntime), {ATOM_SYMBOL}},
    {"system", asMethod(&zov_system), {ATOM_VARLIST}},
    {"runtime", asMethod(&zov_runtime), {ATOM_VARLIST}},
    {"sendattr", asMethod(&zov_sendattr), {ATOM_SYMBOL, ATOM_SYMBOL}},
    {"sendtonamed", asMethod(&zov_sendtonamed), {ATOM_VARLIST}},
    {"handleremotesend", asMethod(&zov_handleremotesend), {ATOM_VARLIST}},
    {"startzovserver", asMethod(&zov_startzovserver), {ATOM_VARLIST}},
    {"stopzovserver", asMethod(&zov_stopzovserver), {}},
    {"midi", asMethod(&zov_midi), {ATOM_VARLIST}},
    {"midilist", asMethod(&zov_midilist), {}},
    {"dspstatus", asMethod(&zov_dspstatus), {ATOM_VARLIST}},
    {"enabledspstatus", asMethod(&queryNothing), {}},
    {"within_freeobject", asMethod(&zov_within_freeobject), {ATOM_NOTCALLABLE}},
    {"getpattr_separator", asMethod(&zov_getpattr_separator), {ATOM_NOTCALLABLE}},
    {"debug", asMethod(&zov_debug), {ATOM_LONG_OPT}},
    {"crash", asMethod(&queryNothing), {}},
    {"debugbreak", asMethod(&zov_debugbreak), {}},
    {"counter", asMethod(&zov_counter), {}},
    {"reset", asMethod(&zov_reset), {}},
    {"goto", asMethod(&zov_goto), {ATOM_LONG, ATOM_LONG, ATOM_LONG}},
    {"setcontext", asMethod(&zov_setcontext), {ATOM_LONG}},
    {"printsymvalue", asMethod(&zov_printsymvalue), {ATOM_SYMBOL}},
    {"printproperty", asMethod(&zov_printproperty), {ATOM_SYMBOL, ATOM_SYMBOL}},
    {"notypeinfo", asMethod(&zov_notypeinfo), {ATOM_LONG}},
    {"debugipc", asMethod(&zov_debugipc), {ATOM_LONG}},
    {"testdialog", asMethod(&zov_testdialog), {ATOM_SYMBOL, ATOM_SYMBOL}},
    {"test2floats", asMethod(&zov_test2floats), {ATOM_FLOAT, ATOM_FLOAT}},
    {"test3floats", asMethod(&zov_test3floats), {ATOM_FLOAT, ATOM_FLOAT, ATOM_FLOAT}},
    {"test4floats", asMethod(&zov_test4floats), {ATOM_FLOAT, ATOM_FLOAT, ATOM_FLOAT, ATOM_FLOAT}},
    {"test5floats", asMethod(&zov_test5floats), {ATOM_VARLIST}},
    {"newobj_border", asMethod(&zov_newobj_border), {ATOM_VARLIST}},
};

} // namespace

ZovMessageRows zovQueryRows() { return {queryRows, std::size(queryRows)}; }

// Ignored while a server runs, because that server must be destroyed by the seam that made it.
// Install a seam before the start or after a stop.
void setRemoteServerSeam(const RemoteServerSeam &seam)
{
    std::lock_guard<std::mutex> guard(g_serverLock);
    if (!g_server)
        g_serverSeam = seam;
}

bool remoteServerRunning()
{
    std::lock_guard<std::mutex> guard(g_serverLock);
    return g_server != nullptr;
}

bool remoteDebugOutput() { return g_remoteDebug.load(); }
void setClassPropertyLookup(ClassPropertyLookup lookup) { g_classProperty.store(lookup); }
ClassPropertyLookup classPropertyLookup() { return g_classProperty.load(); }
void setMidiPortLister(void (*lister)()) { g_midiLister.store(lister); }
void setTextDialog(TextDialog dialog) { g_textDialog.store(dialog); }

// Linux writes the tracing process's id in this file, or 0 when there is none. If the file cannot
// be opened the loop never runs and the answer is false.
bool debuggerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // "TracerPid:" is 10 characters long, so atol starts just after the colon and skips the
        // white space: an id of 1234 gives true, 0 gives false.
        if (line.rfind("TracerPid:", 0) == 0)
            return std::atol(line.c_str() + 10) != 0;
    }
    return false;
}

} // namespace zov::app

