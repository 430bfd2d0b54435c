/* Services the kernel calls in the application and in the patcher, box and built-in-object
   layers: the console's entry, the system log, alerts, the debug flag, the requests that wake
   the main-thread event handler, and the few patcher services posting relies on.

   Those layers do not exist yet. Each service here does the least its callers rely on, and
   each has a seam (C++ section below) through which the layer that really provides it
   installs itself later, so that no kernel code needs editing when it arrives. */
#ifndef ZOV_KERNEL_APPSERVICES_H
#define ZOV_KERNEL_APPSERVICES_H

#include "kernel/types.h"
#include "zov/appservices.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The application's debug flag: when set, the kernel posts extra diagnostics. */
extern short g_zov_debug;

/* The console's entry: one line of kind 0 post, 1 error, 2 warning or 3 bug, from any thread. */
void object_consolepurge(t_object *x);
void jzovwindow_show(void);

/* The system log. */
void cocoa_utils_outputdebugstring(const char *text);
void hate(const char *text);

void readerror(const char *filename);

/* Requests that the main-thread event handler serve the scheduler's main-thread queue,
   poll the scheduler, or serve the low-priority queue. */
void zovapplication_triggerscheddequeue(void);
void zovapplication_triggerschedpoll(void);
void zovapplication_triggersysqelemdequeue(void);

/* Messages of the application object. */
t_zov_err zov_symcount(t_object *x);
t_zov_err zov_usecontext(t_object *x, t_atom_long n);

/* Patcher, box and built-in-object services. */
void error_dispatch(t_object *x, const char *text);

/* The nested overdrive locks (the message trace passes state 0), the check mark and enabled
   state of a menu command, and bringing an object's window into view. */
t_zov_err zov_lockoverdrive(void *x, t_atom_long state);
t_zov_err zov_unlockoverdrive(void *x, t_atom_long state);

#ifdef __cplusplus
}

#include <string>
#include <vector>

namespace zov::app {

/* Process-wide switches of the application. */
void setMirrorToConsole(bool on); /* the "setmirrortoconsole" state */
bool mirrorToConsole();
void setConsoleVisible(bool visible); /* set while the console window is shown */
bool consoleVisible();
/* How often the console was asked to show while no console window is installed. */
long consoleShowRequests();
/* The options the application object's "setoption" sets, by name ("cantclosetoplevelpatchers",
   "noloadbangdisable", ...): each answers the last value set, 0 before any. Any thread. */
void setApplicationOption(t_symbol *name, t_atom_long value);
t_atom_long applicationOption(t_symbol *name);

/* The main-thread event handler, installed when it exists. Requests made while none is
   installed are dropped: the queued work waits for the first request afterwards. */
class MainThreadWaker {
public:
    virtual ~MainThreadWaker() = default;
    virtual void requestSchedDequeue() = 0;
    virtual void requestSchedPoll() = 0;
    virtual void requestSysqelemDequeue() = 0;
};
void setMainThreadWaker(MainThreadWaker *waker); /* null uninstalls */

/* The application's quit tasks, for the layers below it: a call made in the quit sequence.
   A task asked for before the application installs its registrar is kept and handed over
   when it does, so a service started early still ends at quit. */
using QuitTaskInstaller = void (*)(method fn, void *arg);
void setQuitTaskInstaller(QuitTaskInstaller installer);
void installQuitTask(method fn, void *arg);

/* Shows an alert text (at most 255 characters) or queues it for the main thread; called on
   whatever thread raised it. Until one is installed, alerts are kept for takeAlerts(). */
using AlertPresenter = void (*)(const char *text);
void setAlertPresenter(AlertPresenter presenter);
std::vector<std::string> takeAlerts();

/* What object_reveal answers: the application's walk through the object's patcher and its
   views. Until one is installed the call is only recorded and answers null. */
using ObjectRevealer = t_object *(*)(t_object *x, long open);
void setObjectRevealer(ObjectRevealer revealer);

/* The console window's "show"; until one is installed, jzovwindow_show only counts. */
using ConsoleShower = void (*)();
void setConsoleShower(ConsoleShower shower);

/* Capture of the system log, for tests: while on, the text goes to the capture instead of
   the system log and standard error. */
void setDebugOutputCapture(bool on);
std::string takeDebugOutput();

/* The patcher, box and built-in-object layers install these. */
struct PatcherServices {
    t_object *(*patcherOfBox)(t_object *box) = nullptr;
    /* the box stored under "#B" in the object's per-object store */
    t_object *(*storedBox)(t_object *x) = nullptr;
    /* jpatcher_error_obtrusive_owner: records the error in the patcher's window */
    void (*reportInPatcher)(t_object *patcher, t_object *x, const char *text, t_object *owner, long param,
                            const char *linktext, const char *hyperlink, t_symbol *dontshowid) = nullptr;
};
void setPatcherServices(const PatcherServices &services);
PatcherServices patcherServices();
/* An error about x shown in the patcher's window (told to owner with param when dismissed);
   without a patcher model, or without a patcher, the plain error line for x. */
void reportInPatcher(t_object *patcher, t_object *x, const char *text, t_object *owner, long param);

/* What error_dispatch hands each error line to: the error listeners, which install it while
   any listener is subscribed and remove it when the last one leaves, so that an error posted
   while nobody listens costs one atomic load. Null uninstalls. Any thread. */
using ErrorDispatcher = void (*)(t_object *x, const char *text);
void setErrorDispatcher(ErrorDispatcher dispatcher);

/* The application's overdrive locks; until they are installed, the calls are only counted
   and recorded. Null uninstalls. */
using OverdriveLock = t_zov_err (*)(void *x, t_atom_long state);
void setOverdriveLocks(OverdriveLock lock, OverdriveLock unlock);

/* The menu layer's check mark and enabled state of a command by name (-1 for an unknown
   command); until it installs them, the calls are only recorded. Null uninstalls. */
using CommandStateCall = t_zov_err (*)(t_symbol *command, long value);
void setCommandStateCalls(CommandStateCall setstate, CommandStateCall enable);

/* Until the application and the patcher windows exist, the overdrive lock, menu check marks
   and reveals are only recorded: one entry per call, taken by takeStandInCalls. */
struct StandInCall {
    std::string name;      /* the function called */
    t_object *object;      /* object_reveal's object */
    t_symbol *symbol;      /* jmenu_command_setstate's or jmenu_command_enable's command */
    long value;            /* the state or flag */
    bool operator==(const StandInCall &) const = default;
};
std::vector<StandInCall> takeStandInCalls();
/* Nested overdrive locks held now. */
long overdriveLockDepth();

} // namespace zov::app
#endif

#endif
