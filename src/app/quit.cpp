/* The alerts are advise, wind_advise..., cocoa_utils_advise. Headless, alerts go to the system
   log and answer as dismissed (2 with a third button text, else 3). */

#include "app/quit.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include "app/pendingsteps.h"
#include "app/zovobject.h"
#include "kernel/appservices.h"
#include "kernel/memory.h"
#include "kernel/strings.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "messaging/messagetrace.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/workspace.h"
#include "time/deferred.h"

namespace zov::app {

namespace {

constexpr std::size_t alertTextSize = 256;
constexpr std::size_t windowAlertTextSize = 2048;

/* Main thread only, as the quit tasks are. */
t_quittask *g_quitTasks = nullptr;
bool g_quitInProgress = false;
std::atomic<bool> g_quitDecided{false};
char g_noSave = 0;
char g_noCancel = 0;

std::mutex g_warningLock; /* guards g_warning */
std::string g_warning;    /* the deferred warning; empty when none waits */

std::atomic<AlertShower> g_alertShower{&headlessAlert};
std::atomic<TopLevelPatchers> g_topLevelPatchers{nullptr};

std::string formatted(std::size_t size, const char *fmt, va_list args)
{
    std::string text(size, '\0');
    vsnprintf_zero(text.data(), size, fmt, args);
    text.resize(std::strlen(text.c_str()));
    return text;
}

/* The window class's class method by name, or null: class_method would answer a do-nothing
   function for a missing one. */
method windowClassMethod(const char *name)
{
    t_class *jwind = class_findbyname(gensym("nobox"), gensym("jwind"));
    t_messlist *m = jwind ? class_fastmess(jwind, gensym(name)) : nullptr;
    return m ? m->m_fun : nullptr;
}

/* "iterate" hands each window's owner first and the window itself last. */
long cleanWindow(t_object *, void *, t_object *w) { return wind_clean(w); }

/* Closes every window ("closeall" asks about each dirty one; a refusal stops the quit), then
   frees the top-level patchers no window showed (hidden or headless ones). */
long closeAll()
{
    if (method closeall = windowClassMethod("closeall"))
        if (long refused = static_cast<long>(reinterpret_cast<t_ptr_int>(closeall(nullptr))))
            return refused;
    if (TopLevelPatchers list = g_topLevelPatchers.load(std::memory_order_acquire)) {
        for (t_object *patcher : list())
            object_free(patcher);
    }
    return 0;
}

/* Fills the request's texts and buttons, shows it, and turns the pressed button into the
   classic answer. */
long showAlert(AlertRequest &request, const char *message, const char *explanation, const char *first,
               const char *second, const char *third, long firstEnabled, long secondEnabled, long thirdEnabled)
{
    request.message = message ? message : "";
    request.explanation = explanation ? explanation : "";
    for (const char *text : {first, second, third}) {
        if (!text)
            break;
        request.buttons.emplace_back(text);
    }
    request.enabled[0] = firstEnabled != 0;
    request.enabled[1] = secondEnabled != 0;
    request.enabled[2] = thirdEnabled != 0;
    int pressed = g_alertShower.load()(request);
    if (pressed == 0)
        return 1;
    if (pressed == 1)
        return 3;
    return third && *third ? 2 : 3;
}


void setQuitting(long value)
{
    if (t_object *zov = zovObject())
        object_attr_setlong(zov, gensym("quitting"), value);
}

void presentAlert(const char *text)
{
    if (systhread_ismainthread())
        cocoa_utils_advise(nullptr, text, "", "OK", nullptr, nullptr, 1, 1, 1);
    else
        warn_defer(text);
}

} // namespace

int headlessAlert(const AlertRequest &request)
{
    std::string line = "alert: " + request.message;
    if (!request.explanation.empty())
        line += " (" + request.explanation + ")";
    cocoa_utils_outputdebugstring(line.c_str());
    return -1;
}

void setAlertShower(AlertShower shower) { g_alertShower.store(shower ? shower : &headlessAlert); }
void setTopLevelPatchers(TopLevelPatchers list) { g_topLevelPatchers.store(list, std::memory_order_release); }
short saveFailedAlert(t_object *w, const char *message, const char *explanation)
{
    AlertRequest request;
    request.forWindow = w != nullptr;
    request.returnButton = 0;
    request.escapeButton = 1;
    return static_cast<short>(showAlert(request, message, explanation, "Save As...", "Cancel", nullptr, 1, 1, 1));
}

bool quitDecided() { return g_quitDecided.load(); }
bool quitInProgress() { return g_quitInProgress; }
void installAlerts() { setAlertPresenter(&presentAlert); }

template <typename Match>
void removeFirstTask(Match match)
{
    for (t_quittask **link = &g_quitTasks; *link; link = &(*link)->q_next) {
        if (match(*link)) {
            t_quittask *found = *link;
            *link = found->q_next;
            sysmem_freeptr(found);
            return;
        }
    }
}

} // namespace zov::app

using namespace zov::app;

extern "C" {

t_quittask *quittask_install(method m, void *a)
{
    auto *task = reinterpret_cast<t_quittask *>(sysmem_newptr(sizeof(t_quittask)));
    if (!task)
        return nullptr;
    task->q_fn = m;
    task->q_arg = a;
    task->q_next = g_quitTasks;
    g_quitTasks = task;
    return task;
}

void quittask_remove(method m)
{
    removeFirstTask([m](const t_quittask *t) { return t->q_fn == m; });
}

void quittask_remove2(method m, void *a)
{
    removeFirstTask([m, a](const t_quittask *t) { return t->q_fn == m && t->q_arg == a; });
}

void quittask_exec(void)
{
    while (t_quittask *task = g_quitTasks) {
        g_quitTasks = task->q_next;
        if (task->q_fn)
            task->q_fn(task->q_arg);
        sysmem_freeptr(task);
    }
}

void wind_quit(void)
{
    if (g_quitInProgress)
        return;
    g_quitInProgress = true;
    if (zov::trace::inTraceLoop()) {
        advise_explain("Quitting is not possible now", "Before you can quit, you need to finish debugging", "OK",
                       nullptr, nullptr);
    } else {
        setQuitting(1);
        zovworkspace_notifymightquit(zovworkspace_getglobal());
        if (closeAll() != 0) {
            setQuitting(0);
        } else {
            g_quitDecided.store(true);
            zovworkspace_notifywillquit(zovworkspace_getglobal());
            if (t_object *application = static_cast<t_object *>(gensym("zovapplication")->s_thing))
                object_method(application, gensym("quit"), reinterpret_cast<void *>(1));
        }
    }
    if (!g_quitDecided.load())
        zovworkspace_notifyquitcancelled(zovworkspace_getglobal());
    g_quitInProgress = false;
}

void wind_allclean(void)
{
    if (method iterate = windowClassMethod("iterate"))
        iterate(nullptr, &cleanWindow, nullptr);
}

/* The window hands "dirty" to its owner, the view, whose setter marks the patcher saved as it
   stands; the patcher's own "dirty" setter records nothing. */
long wind_clean(t_object *w)
{
    if (w)
        object_attr_setchar(w, gensym("dirty"), 0);
    return 0;
}

long cocoa_utils_advise(void *syswind, const char *message, const char *explanation, const char *first,
                        const char *second, const char *third, long firstEnabled, long secondEnabled,
                        long thirdEnabled)
{
    AlertRequest request;
    request.forWindow = syswind != nullptr;
    return showAlert(request, message, explanation, first, second, third, firstEnabled, secondEnabled, thirdEnabled);
}

short advise(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = formatted(alertTextSize, fmt, args);
    va_end(args);
    return static_cast<short>(cocoa_utils_advise(nullptr, text.c_str(), nullptr, "Yes", "No", "Cancel", 1, 1, 1));
}

short advise_explain(const char *message, const char *explanation, const char *b1, const char *b2, const char *b3)
{
    if (!message)
        return 0;
    return static_cast<short>(cocoa_utils_advise(nullptr, message, explanation, b1, b2, b3, 1, 1, 1));
}

/* Until windows exist a window has no system window of its own: the alert is modal for the
   application and marked as the window's. */
short wind_advise(t_object *w, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = formatted(windowAlertTextSize, fmt, args);
    va_end(args);
    // "Save" on Return, "Cancel" on Escape.
    AlertRequest request;
    request.forWindow = w != nullptr;
    request.returnButton = 0;
    request.escapeButton = 1;
    return static_cast<short>(
        showAlert(request, text.c_str(), nullptr, "Save", "Cancel", "Don't Save", g_noSave ? 0 : 1, 1, 1));
}

short wind_advise_explain(t_object *w, const char *message, const char *explanation, const char *b1,
                          const char *b2, const char *b3)
{
    if (!message)
        return 0;
    void *syswind = w ? static_cast<void *>(w) : nullptr;
    return static_cast<short>(cocoa_utils_advise(syswind, message, explanation, b1, b2, b3, 1, 1, 1));
}

void wind_nosave(void) { g_noSave = 1; }

char *wind_nocancel(void)
{
    g_noCancel = 1;
    return &g_noCancel;
}

void memouch(void) { ouchstring("Out of memory"); }

void warn_defer(const char *text)
{
    {
        std::lock_guard<std::mutex> hold(g_warningLock);
        if (!g_warning.empty())
            return;
        g_warning.assign(text ? text : "", 0, alertTextSize - 1);
        if (g_warning.empty())
            return;
    }
    defer(nullptr, zov::asMethod(&warn_exec), nullptr, 0, nullptr);
}

void warn_exec(void)
{
    std::string text;
    {
        std::lock_guard<std::mutex> hold(g_warningLock);
        text.swap(g_warning);
    }
    cocoa_utils_advise(nullptr, text.c_str(), "", "OK", nullptr, nullptr, 1, 1, 1);
}

} // extern "C"
