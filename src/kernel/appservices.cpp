/*
 * Connects kernel calls such as alerts, debug output, menu commands and wake-ups to callbacks that
 * other layers install at run time. A set function stores a callback, and the matching C entry
 * point loads it when called and forwards to it, or else falls back to recording, counting,
 * printing or doing nothing. Single pointers are atomics, stored with release and loaded with
 * acquire; strings, lists, the option map and the patcher struct sit behind mutexes. Callbacks run
 * after those mutexes are let go, so a callback may call back in here. The take functions hand
 * over what has gathered and leave it empty.
 */
#include "kernel/appservices.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/console.h"
#include "kernel/strings.h"
#include "kernel/symbols.h"
#include "platform/systemlog.h"

short g_zov_debug = 0;

namespace zov::app {

namespace {

// Room for 255 characters and the terminating zero.
constexpr std::size_t alertBufferSize = 256;

// The flags and the counter are used with relaxed order, since no other data is published through
// them. The pointers below need release and acquire, so that whatever an installer set up before
// storing its pointer is visible to the thread that loads it.
std::atomic<bool> mirrorSwitch{false};
std::atomic<bool> consoleVisibleFlag{false};
std::atomic<long> showRequests{0};
std::atomic<MainThreadWaker *> mainThreadWaker{nullptr};
std::atomic<AlertPresenter> alertPresenter{nullptr};
std::atomic<ConsoleShower> consoleShower{nullptr};
std::atomic<ErrorDispatcher> errorDispatcher{nullptr};

std::mutex alertsLock; /* guards pendingAlerts */
std::vector<std::string> pendingAlerts;

std::mutex debugOutputLock; /* guards debugCapturing, debugCaptured */
bool debugCapturing = false;
std::string debugCaptured;

std::mutex patcherServicesLock; /* guards installedPatcherServices */
PatcherServices installedPatcherServices;

std::mutex optionsLock; /* guards options */
// Keyed by the symbol's address: gensym gives one symbol per name, so equal names meet in the same
// entry.
std::unordered_map<t_symbol *, t_atom_long> options;

} // namespace

void setMirrorToConsole(bool on) { mirrorSwitch.store(on, std::memory_order_relaxed); }
bool mirrorToConsole() { return mirrorSwitch.load(std::memory_order_relaxed); }
void setConsoleVisible(bool visible) { consoleVisibleFlag.store(visible, std::memory_order_relaxed); }
bool consoleVisible() { return consoleVisibleFlag.load(std::memory_order_relaxed); }
long consoleShowRequests() { return showRequests.load(std::memory_order_relaxed); }

void setApplicationOption(t_symbol *name, t_atom_long value)
{
    std::lock_guard<std::mutex> guard(optionsLock);
    options[name] = value;
}

t_atom_long applicationOption(t_symbol *name)
{
    std::lock_guard<std::mutex> guard(optionsLock);
    // A lookup with find rather than [], so that asking for an unset option does not add an entry.
    auto found = options.find(name);
    return found == options.end() ? 0 : found->second;
}

// The waker is not owned. A thread that loaded the old pointer may still be inside a request when
// this returns, so the object must outlive such calls.
void setMainThreadWaker(MainThreadWaker *waker) { mainThreadWaker.store(waker, std::memory_order_release); }

namespace {

struct QuitTasks {
    std::mutex lock; /* guards everything here */
    QuitTaskInstaller installer = nullptr;
    // Tasks in the order asked for; filled only while installer is null, and emptied when one is
    // set.
    std::vector<std::pair<method, void *>> waiting;
};

QuitTasks &quitTasks()
{
    static QuitTasks *tasks = new QuitTasks; /* used at quit, after static destruction may begin */
    return *tasks;
}

} // namespace

// Takes the waiting tasks in the same locked step that publishes the installer, so each is handed
// over once. A null installer leaves the list as it is.
void setQuitTaskInstaller(QuitTaskInstaller installer)
{
    QuitTasks &q = quitTasks();
    std::vector<std::pair<method, void *>> waiting;
    {
        std::lock_guard<std::mutex> guard(q.lock);
        q.installer = installer;
        if (installer)
            waiting.swap(q.waiting);
    }
    // Outside the lock, because the installer may itself call installQuitTask, which takes the
    // same mutex.
    for (const auto &[fn, arg] : waiting)
        installer(fn, arg);
}

void installQuitTask(method fn, void *arg)
{
    QuitTasks &q = quitTasks();
    QuitTaskInstaller installer = nullptr;
    {
        // The check and the insertion share one lock. Were they apart, an installer set in between
        // would have emptied the list already and this task would stay behind.
        std::lock_guard<std::mutex> guard(q.lock);
        installer = q.installer;
        if (!installer)
            q.waiting.emplace_back(fn, arg);
    }
    if (installer)
        installer(fn, arg);
}
void setAlertPresenter(AlertPresenter presenter) { alertPresenter.store(presenter, std::memory_order_release); }
void setConsoleShower(ConsoleShower shower) { consoleShower.store(shower, std::memory_order_release); }

std::vector<std::string> takeAlerts()
{
    std::lock_guard<std::mutex> guard(alertsLock);
    return std::exchange(pendingAlerts, {});
}

// Turning the capture off keeps the text gathered so far; takeDebugOutput is what empties it.
void setDebugOutputCapture(bool on)
{
    std::lock_guard<std::mutex> guard(debugOutputLock);
    debugCapturing = on;
}

std::string takeDebugOutput()
{
    std::lock_guard<std::mutex> guard(debugOutputLock);
    return std::exchange(debugCaptured, {});
}

void setPatcherServices(const PatcherServices &services)
{
    std::lock_guard<std::mutex> guard(patcherServicesLock);
    installedPatcherServices = services;
}

// Answers a copy, so callers can test and call its members without holding the lock.
PatcherServices patcherServices()
{
    std::lock_guard<std::mutex> guard(patcherServicesLock);
    return installedPatcherServices;
}

void setErrorDispatcher(ErrorDispatcher dispatcher) { errorDispatcher.store(dispatcher, std::memory_order_release); }

} // namespace zov::app

using namespace zov::app;

extern "C" {

/* The terminal is kept for the console's rows; developers who want the debug output beside
   them set ZOV_DEBUG_STDERR=1, and get each text as a line of its own. The variable is read on
   each call, as the debug output is rare. A capture gets the text as given. */
void cocoa_utils_outputdebugstring(const char *text)
{
    if (!text)
        return;
    {
        std::lock_guard<std::mutex> guard(debugOutputLock);
        if (debugCapturing) {
            debugCaptured += text;
            return;
        }
    }
    zov::platform::writeSystemLog(text);
    const char *copy = std::getenv("ZOV_DEBUG_STDERR");
    if (!copy || std::strcmp(copy, "1") != 0)
        return;
    // Text and line end go out in one write: "abc" becomes "abc\n", "abc\n" stays as it is, and an
    // empty text gives a blank line.
    std::string out = text;
    if (out.empty() || out.back() != '\n')
        out += '\n';
    std::fwrite(out.data(), 1, out.size(), stderr);
}

void hate(const char *text)
{
    cocoa_utils_outputdebugstring(text);
}

void jzovwindow_show(void)
{
    if (ConsoleShower shower = consoleShower.load(std::memory_order_acquire)) {
        shower();
        return;
    }
    // Without a window the request is counted and the visible flag set here; with a shower
    // installed, neither is touched and the flag is left to that layer.
    showRequests.fetch_add(1, std::memory_order_relaxed);
    setConsoleVisible(true);
}

void ouchstring(const char *fmt, ...)
{
    char text[alertBufferSize];
    va_list args;
    va_start(args, fmt);
    vsnprintf_zero(text, sizeof text, fmt, args);
    va_end(args);
    if (AlertPresenter presenter = alertPresenter.load(std::memory_order_acquire)) {
        // The text lives in this function's stack buffer, so a presenter that queues it for
        // another thread has to copy it first.
        presenter(text);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(alertsLock);
        pendingAlerts.emplace_back(text);
    }
    std::fprintf(stderr, "[alert] %s\n", text);
}

void readerror(const char *filename)
{
    // A null pointer must not reach %s, so it is printed as an empty name.
    error("%s: read failed", filename ? filename : "");
}

void zovapplication_triggerscheddequeue(void)
{
    // The pointer is loaded once into a local, so an uninstall between the test and the call
    // cannot turn it into null.
    if (MainThreadWaker *waker = mainThreadWaker.load(std::memory_order_acquire))
        waker->requestSchedDequeue();
}

void zovapplication_triggerschedpoll(void)
{
    if (MainThreadWaker *waker = mainThreadWaker.load(std::memory_order_acquire))
        waker->requestSchedPoll();
}

void zovapplication_triggersysqelemdequeue(void)
{
    if (MainThreadWaker *waker = mainThreadWaker.load(std::memory_order_acquire))
        waker->requestSysqelemDequeue();
}

t_zov_err zov_symcount(t_object *)
{
    // The cast matches the argument to %lld whatever integer type symtab_total answers.
    post("%lld symbols in memory", static_cast<long long>(symtab_total()));
    return ZOV_ERR_NONE;
}

t_zov_err zov_usecontext(t_object *, t_atom_long n)
{
    utils_usecontext(n != 0);
    return ZOV_ERR_NONE;
}

t_object *jbox_get_patcher(t_object *box)
{
    PatcherServices services = patcherServices();
    if (!box || !services.patcherOfBox)
        return nullptr;
    return services.patcherOfBox(box);
}

void error_dispatch(t_object *x, const char *text)
{
    if (ErrorDispatcher dispatcher = errorDispatcher.load(std::memory_order_acquire))
        dispatcher(x, text);
}

} // extern "C"

namespace zov::app {

/* Without a patcher model there is no window to show the report in; the plain error line
   is what a patcher without a view falls back to. */
void reportInPatcher(t_object *patcher, t_object *x, const char *text, t_object *owner, long param)
{
    PatcherServices services = patcherServices();
    if (patcher && services.reportInPatcher) {
        // The three nulls are the link text, the hyperlink and the "don't show" id, which this
        // report does without.
        services.reportInPatcher(patcher, x, text, owner, param, nullptr, nullptr, nullptr);
        return;
    }
    // The text goes in as an argument and not as the format, so a percent sign in it is printed as
    // it stands. owner and param have no use on this path.
    object_error(x, "%s", text ? text : "");
}

} // namespace zov::app

namespace {

// Guards both g_standInCalls and g_overdriveLocks.
std::mutex g_standInLock;
std::vector<zov::app::StandInCall> g_standInCalls;
long g_overdriveLocks = 0;

void recordStandIn(const char *name, t_object *object, t_symbol *symbol, long value)
{
    std::lock_guard<std::mutex> guard(g_standInLock);
    g_standInCalls.push_back({name, object, symbol, value});
}

} // namespace

namespace {
std::atomic<zov::app::OverdriveLock> g_overdriveLock{nullptr};
std::atomic<zov::app::OverdriveLock> g_overdriveUnlock{nullptr};
} // namespace

// With a lock function installed, its result is the answer and nothing is counted or recorded
// here.
t_zov_err zov_lockoverdrive(void *x, t_atom_long state)
{
    if (zov::app::OverdriveLock lock = g_overdriveLock.load(std::memory_order_acquire))
        return lock(x, state);
    {
        // This scope must close before recordStandIn, which takes the same non-recursive mutex;
        // holding it across the call would deadlock.
        std::lock_guard<std::mutex> guard(g_standInLock);
        ++g_overdriveLocks;
    }
    recordStandIn("zov_lockoverdrive", nullptr, nullptr, static_cast<long>(state));
    return ZOV_ERR_NONE;
}

t_zov_err zov_unlockoverdrive(void *x, t_atom_long state)
{
    if (zov::app::OverdriveLock unlock = g_overdriveUnlock.load(std::memory_order_acquire))
        return unlock(x, state);
    {
        std::lock_guard<std::mutex> guard(g_standInLock);
        // The count stops at 0: lock, unlock, unlock leaves 0 and not -1, while all three calls
        // are still recorded.
        if (g_overdriveLocks > 0)
            --g_overdriveLocks;
    }
    recordStandIn("zov_unlockoverdrive", nullptr, nullptr, static_cast<long>(state));
    return ZOV_ERR_NONE;
}

namespace {
std::atomic<zov::app::CommandStateCall> g_setState{nullptr};
std::atomic<zov::app::CommandStateCall> g_enable{nullptr};
} // namespace

// Forwards to the installed function and answers its result; a call is recorded only when there is
// none, and then counts as a success.
t_zov_err jmenu_command_setstate(t_symbol *command, long state)
{
    if (zov::app::CommandStateCall call = g_setState.load(std::memory_order_acquire))
        return call(command, state);
    recordStandIn("jmenu_command_setstate", nullptr, command, state);
    return ZOV_ERR_NONE;
}

t_zov_err jmenu_command_enable(t_symbol *command, long enable)
{
    if (zov::app::CommandStateCall call = g_enable.load(std::memory_order_acquire))
        return call(command, enable);
    recordStandIn("jmenu_command_enable", nullptr, command, enable);
    return ZOV_ERR_NONE;
}

namespace {
std::atomic<zov::app::ObjectRevealer> g_revealer{nullptr};
} // namespace

t_object *object_reveal(t_object *x, long flag)
{
    // Recorded before the revealer is looked up, so reveals are listed with or without one, unlike
    // the menu and overdrive calls.
    recordStandIn("object_reveal", x, nullptr, flag);
    zov::app::ObjectRevealer revealer = g_revealer.load(std::memory_order_acquire);
    return revealer ? revealer(x, flag) : nullptr;
}

namespace zov::app {

void setObjectRevealer(ObjectRevealer revealer) { g_revealer.store(revealer, std::memory_order_release); }

// Each pointer is atomic by itself but the two are not changed as a pair: a call made between the
// stores can meet the new setstate and the old enable.
void setCommandStateCalls(CommandStateCall setstate, CommandStateCall enable)
{
    g_setState.store(setstate, std::memory_order_release);
    g_enable.store(enable, std::memory_order_release);
}

void setOverdriveLocks(OverdriveLock lock, OverdriveLock unlock)
{
    g_overdriveLock.store(lock, std::memory_order_release);
    g_overdriveUnlock.store(unlock, std::memory_order_release);
}

std::vector<StandInCall> takeStandInCalls()
{
    std::lock_guard<std::mutex> guard(g_standInLock);
    std::vector<StandInCall> taken;
    taken.swap(g_standInCalls);
    return taken;
}

// Counts the fallback path only; locks taken through an installed function do not move it.
long overdriveLockDepth()
{
    std::lock_guard<std::mutex> guard(g_standInLock);
    return g_overdriveLocks;
}

} // namespace zov::app
