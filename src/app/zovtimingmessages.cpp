/* Every overdrive change, by the user or by a lock, goes through the attribute "overdrive" and so
   through zov_overdrive, which keeps the menu command's check mark and enabled state current.
   The first of nested locks saves the state; nested locks never turn overdrive off; the last
   unlock restores the saved state.

   Patchers send the setters from the timer thread in overdrive while other threads read the
   values: the state here is atomic and the kernel's getter-setters are too, so no lock is
   taken and no read races a write. */

#include "app/zovtimingmessages.h"

#include <atomic>
#include <cmath>

#include "app/quit.h"
#include "files/patcherload.h"
#include "files/uistandins.h"
#include "kernel/appservices.h"
#include "kernel/atomtext.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "kernel/systimer.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "time/deferred.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"
#include "time/scheduler.h"
#include "time/timerthread.h"

namespace zov::app {

namespace {

// Connects the application object's timing messages to the scheduler, its queues and the windows,
// and holds the overdrive state. Setters ignore values outside their range, and getters send the
// kernel's current value to a named receiver. A switch goes from zov_setoverdrive or "preempt" to
// the attribute's setter and on to zov_overdrive, the one place here that writes the two overdrive
// flags. The lock functions add a count and a saved flag around that path, so
// addOverdriveAttribute must have run before a switch can take effect.
std::atomic<bool> g_overdrive{false};       /* on while overdrive is on */
std::atomic<bool> g_wantedOverdrive{false}; /* what the last switch asked for */
std::atomic<int> g_lockCount{0};
std::atomic<bool> g_savedOverdrive{false}; /* the flag when the first nested lock was taken */
std::atomic<bool> g_optionsDirty{false};

using zov::sym;

// The first lock applies state as given. A nested lock with state 0 asks for 1 while overdrive is
// on: after lock(1), lock(0) overdrive stays on. If it was already off, the nested 0 stays 0.
t_zov_err lockOverdrive(void *x, t_atom_long state)
{
    const bool first = g_lockCount.load() == 0;
    if (first)
        g_savedOverdrive.store(g_overdrive.load());
    const t_atom_long set = (first || state || !g_overdrive.load()) ? state : 1;
    // The count rises before the switch because zov_overdrive reads it to disable the menu
    // command.
    g_lockCount.fetch_add(1);
    return zov_setoverdrive(x, set);
}

t_zov_err unlockOverdrive(void *x, t_atom_long state)
{
    if (g_lockCount.load() <= 0)
        return ZOV_ERR_NONE; /* an unlock without its lock would leave the count below zero */
    // fetch_sub answers the count before the subtraction, so 1 means the last lock. The count is
    // then already 0 when zov_overdrive runs, which enables the menu command again.
    if (g_lockCount.fetch_sub(1) == 1)
        return zov_setoverdrive(x, g_savedOverdrive.load() ? 1 : 0);
    return zov_setoverdrive(x, (state && g_overdrive.load()) ? 0 : 1);
}

t_zov_err overdriveGet(t_object *, void *, long *argc, t_atom **argv)
{
    char allocated = 0;
    if (!argc || !argv || atom_alloc(argc, argv, &allocated) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setlong(*argv, g_overdrive.load() ? 1 : 0);
    *argc = 1;
    return ZOV_ERR_NONE;
}

// An empty value counts as 0 and so turns overdrive off.
t_zov_err overdriveSet(t_object *x, void *, long argc, t_atom *argv)
{
    return zov_overdrive(x, argc > 0 && argv ? atom_getlong(argv) : 0);
}

/* Messages. */

void zov_set(t_object *, double ms)
{
    // An infinite or NaN time is ignored, so it cannot become the timer's current time.
    if (std::isfinite(ms))
        systimer_settime(ms);
}

// Both limits are accepted: 1 and 20 set the interval, while 0.5 or 25 change nothing and leave
// the options unmarked.
void zov_interval(t_object *, double ms)
{
    if (ms >= 1.0 && ms <= 20.0) { /* NaN fails both */
        systimer_setinterval(ms);
        setOptionsDirty(true);
    }
}

void zov_sendinterval(t_object *, t_symbol *receiver) { replyFloat(receiver, systimer_getinterval()); }

// Goes through the attribute instead of calling zov_overdrive directly, as the locks do; any
// nonzero argument becomes 1.
void zov_preempt(t_object *x, t_atom_long on) { object_attr_setlong(x, sym("overdrive"), on ? 1 : 0); }

void zov_checkpreempt(t_object *, t_symbol *receiver) { replyInt(receiver, g_wantedOverdrive.load() ? 1 : 0); }

// Values below 1 are dropped, which also keeps a message from passing the -1 that zov_getslop uses
// to ask for the value. NaN fails the comparison as well.
void zov_setslop(t_object *, double ms)
{
    if (ms >= 1.0)
        sched_setslop(nullptr, ms);
}

void zov_getslop(t_object *, t_symbol *receiver)
{
    double slop = 0;
    // The -1 asks for the current value without setting one; the throttle getters below work the
    // same way with a second argument for the answer.
    sched_setslop(&slop, -1.0);
    replyFloat(receiver, slop);
}

void zov_setpollthrottle(t_object *, t_atom_long n)
{
    if (n >= 1)
        sched_setpollthrottle(static_cast<long>(n), nullptr);
}

void zov_getpollthrottle(t_object *, t_symbol *receiver)
{
    long n = 0;
    sched_setpollthrottle(-1, &n);
    replyInt(receiver, n);
}

void zov_setqueuethrottle(t_object *, t_atom_long n)
{
    if (n >= 1)
        sched_setqueuethrottle(static_cast<long>(n), nullptr);
}

void zov_getqueuethrottle(t_object *, t_symbol *receiver)
{
    long n = 0;
    sched_setqueuethrottle(-1, &n);
    replyInt(receiver, n);
}

void zov_setsysqelemthrottle(t_object *, t_atom_long n)
{
    if (n >= 1)
        sysqelem_setthrottle(static_cast<long>(n), nullptr);
}

void zov_getsysqelemthrottle(t_object *, t_symbol *receiver)
{
    long n = 0;
    sysqelem_setthrottle(-1, &n);
    replyInt(receiver, n);
}

void zov_takedump(t_object *) { sched_takedump(); }
void zov_printthreads(t_object *) { sched_printthreads(); }
void zov_printqueue(t_object *) { sched_printqueue(); }
void zov_resume(t_object *, t_symbol *, long, t_atom *) { sched_restart(); }

t_zov_err zov_loadbangsuspend(t_object *, t_symbol *, long, t_atom *, t_atom *rv)
{
    // A row with ATOM_VARLIST_RESULT supplies a result atom, so it is given a defined value
    // although there is nothing to report.
    atom_setlong(rv, 0);
    loadbang_suspend();
    return ZOV_ERR_NONE;
}

t_zov_err zov_loadbangresume(t_object *, t_symbol *, long, t_atom *, t_atom *rv)
{
    atom_setlong(rv, 0);
    loadbang_resume();
    return ZOV_ERR_NONE;
}

void zov_quitnow(t_object *, t_symbol *, long, t_atom *) { zov_doquit(); }

void zov_clean(t_object *) { wind_allclean(); }

/* From the last window to the first. */
void *zov_refreshall(void *, t_symbol *, short, t_atom *)
{
    // Counting down keeps the lower indices in place if a refresh removes the window just handled.
    // The zgetfn test skips windows that have no "refresh" method.
    for (long i = jwind_getcount() - 1; i >= 0; --i) {
        t_object *w = jwind_getat(i);
        if (w && zgetfn(w, sym("refresh")))
            object_method(w, sym("refresh"));
    }
    return nullptr;
}

// defer moves the window work to the main thread when the message arrives on the timer thread.
void zov_refresh(t_object *x) { defer(x, asMethod(&zov_refreshall), nullptr, 0, nullptr); }

/* "stop", "start", "write", "granularity", "int", "v2", "zov", "vor", "dsp": accepted, no effect. */
void timingNothing(t_object *, t_symbol *, long, t_atom *) {}

t_zov_err zov_lockoverdrive_message(t_object *x, t_atom_long state) { return zov_lockoverdrive(x, state); }
t_zov_err zov_unlockoverdrive_message(t_object *x, t_atom_long state) { return zov_unlockoverdrive(x, state); }

const ZovMessage timingRows[] = {
    {"set", asMethod(&zov_set), {ATOM_FLOAT}},
    {"interval", asMethod(&zov_interval), {ATOM_FLOAT}},
    {"sendinterval", asMethod(&zov_sendinterval), {ATOM_SYMBOL}},
    {"preempt", asMethod(&zov_preempt), {ATOM_LONG}},
    {"lockoverdrive", asMethod(&zov_lockoverdrive_message), {ATOM_NOTCALLABLE}},
    {"unlockoverdrive", asMethod(&zov_unlockoverdrive_message), {ATOM_NOTCALLABLE}},
    {"checkpreempt", asMethod(&zov_checkpreempt), {ATOM_SYMBOL}},
    {"setslop", asMethod(&zov_setslop), {ATOM_FLOAT}},
    {"getslop", asMethod(&zov_getslop), {ATOM_SYMBOL}},
    {"setpollthrottle", asMethod(&zov_setpollthrottle), {ATOM_LONG}},
    {"getpollthrottle", asMethod(&zov_getpollthrottle), {ATOM_SYMBOL}},
    {"setqueuethrottle", asMethod(&zov_setqueuethrottle), {ATOM_LONG}},
    {"getqueuethrottle", asMethod(&zov_getqueuethrottle), {ATOM_SYMBOL}},
    {"setsysqelemthrottle", asMethod(&zov_setsysqelemthrottle), {ATOM_LONG}},
    {"getsysqelemthrottle", asMethod(&zov_getsysqelemthrottle), {ATOM_SYMBOL}},
    {"takedump", asMethod(&zov_takedump), {}},
    {"printthreads", asMethod(&zov_printthreads), {}},
    {"printqueue", asMethod(&zov_printqueue), {}},
    {"resume", asMethod(&zov_resume), {ATOM_VARLIST}},
    {"loadbangsuspend", asMethod(&zov_loadbangsuspend), {ATOM_VARLIST_RESULT}},
    {"loadbangresume", asMethod(&zov_loadbangresume), {ATOM_VARLIST_RESULT}},
    {"quitnow", asMethod(&zov_quitnow), {ATOM_VARLIST}},
    {"clean", asMethod(&zov_clean), {}},
    {"refresh", asMethod(&zov_refresh), {}},
    {"stop", asMethod(&timingNothing), {ATOM_VARLIST}},
    {"start", asMethod(&timingNothing), {ATOM_VARLIST}},
    {"write", asMethod(&timingNothing), {ATOM_VARLIST}},
    {"granularity", asMethod(&timingNothing), {ATOM_VARLIST}},
    {"int", asMethod(&timingNothing), {ATOM_VARLIST}},
    {"v2", asMethod(&timingNothing), {ATOM_VARLIST}},
    {"zov", asMethod(&timingNothing), {ATOM_VARLIST}},
    {"vor", asMethod(&timingNothing), {ATOM_VARLIST}},
    {"dsp", asMethod(&timingNothing), {ATOM_VARLIST}},
};

} // namespace

ZovMessageRows zovTimingRows() { return {timingRows, std::size(timingRows)}; }

// Besides the attribute, this hands over the lock pair, so "lockoverdrive" and "unlockoverdrive"
// depend on this call too.
void addOverdriveAttribute(t_class *c)
{
    t_object *attr = attribute_new("overdrive", sym("char"), 0, asMethod(&overdriveGet), asMethod(&overdriveSet));
    class_addattr(c, attr);
    setOverdriveLocks(&lockOverdrive, &unlockOverdrive);
}

bool wantedOverdrive() { return g_wantedOverdrive.load(); }
bool optionsDirty() { return g_optionsDirty.load(); }
void setOptionsDirty(bool dirty) { g_optionsDirty.store(dirty); }

} // namespace zov::app

using namespace zov::app;

extern "C" {

// There is no early return for an unchanged value: when overdrive is on and lock(1) arrives, the
// switch is from 1 to 1, yet the count is now 1 and the menu command must still be disabled.
t_zov_err zov_overdrive(void *, t_atom_long onoff)
{
    const bool on = onoff != 0;
    const bool was = g_overdrive.load();
    sched_preempt(was ? 1 : 0, on ? 1 : 0);
    g_wantedOverdrive.store(on);
    g_overdrive.store(on);
    // g_zov_preempt is a plain integer, not a std::atomic, so the builtin is what makes this store
    // atomic for other threads.
    __atomic_store_n(&g_zov_preempt, on ? 1L : 0L, __ATOMIC_SEQ_CST);
    jmenu_command_setstate(sym("overdrive"), on ? 1 : 0);
    jmenu_command_enable(sym("overdrive"), g_lockCount.load() == 0 ? 1 : 0);
    return ZOV_ERR_NONE;
}

// Works on the object bound to the symbol "zov". If none is bound, nothing switches and the answer
// is still ZOV_ERR_NONE, so callers cannot tell from the result; a lock or unlock has changed its
// count all the same.
t_zov_err zov_setoverdrive(void *, t_atom_long onoff)
{
    auto *zov = static_cast<t_object *>(sym("zov")->s_thing);
    if (zov)
        object_attr_setlong(zov, sym("overdrive"), onoff ? 1 : 0);
    return ZOV_ERR_NONE;
}

} // extern "C"
