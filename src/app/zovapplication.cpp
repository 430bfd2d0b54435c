/* The object owns the main-thread event handler and publishes it to the kernel's trigger
   entries. */

#include "app/zovapplication.h"

#include <atomic>
#include <thread>

#include <juce_events/juce_events.h>

#include "app/eventhandler.h"
#include "app/zovobject.h"
#include "kernel/appservices.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"

namespace zov::app {

namespace {

// Stays set after zovapplication_free, so a later start reuses the registered class.
t_class *g_class = nullptr;
t_zovapplication *g_instance = nullptr; /* main thread */

std::atomic<ToolkitQuit> g_toolkitQuit{nullptr};

/* What the kernel's trigger entries reach. It lives as long as the process, so a trigger that
   found it never meets a freed object; the handler behind it is unpublished, and triggers
   still inside it waited for, before the handler is deleted. */
class PublishedHandler final : public MainThreadWaker {
public:
    void publish(MainThreadEventHandler *handler) { handler_.store(handler); }

    // Must not be called from inside a trigger: that trigger is counted in inFlight_, so the loop
    // would wait for itself forever.
    void unpublishAndWait()
    {
        handler_.store(nullptr);
        while (inFlight_.load() != 0)
            std::this_thread::yield();
    }

    void requestSchedDequeue() override { forward(&MainThreadEventHandler::triggerSchedDequeue); }
    void requestSchedPoll() override { forward(&MainThreadEventHandler::triggerSchedPoll); }
    void requestSysqelemDequeue() override { forward(&MainThreadEventHandler::triggerSysqelemDequeue); }

private:
    void forward(void (MainThreadEventHandler::*trigger)())
    {
        // The count must rise before the handler is read. A trigger that still reads the old
        // pointer has then already been counted when unpublishAndWait checks, and is waited for;
        // one that comes later reads null and does nothing. The count drops only after the call
        // has returned.
        inFlight_.fetch_add(1);
        if (MainThreadEventHandler *handler = handler_.load())
            (handler->*trigger)();
        inFlight_.fetch_sub(1);
    }

    std::atomic<MainThreadEventHandler *> handler_{nullptr};
    std::atomic<int> inFlight_{0};
};

PublishedHandler &published()
{
    static PublishedHandler *const instance = new PublishedHandler;
    return *instance;
}

void quitToolkit()
{
    if (ToolkitQuit quit = g_toolkitQuit.load())
        quit();
    else
        juce::JUCEApplicationBase::quit();
}

// Asks without creating a message manager; having none counts as quitting, which ends the loop in
// zovapplication_run.
bool toolkitQuitting()
{
    auto *manager = juce::MessageManager::getInstanceWithoutCreating();
    return !manager || manager->hasStopMessageBeenSent();
}

// Each run remembers its own depth and loops in 10 ms slices while the depth stays there. With an
// inner run at depth 2, one quit lowers it to 1: the inner loop ends and the outer one, whose
// depth is 1, goes on.
t_zov_err zovapplication_run(t_zovapplication *x)
{
    const t_atom_long depth = ++x->z_rundepth;
    auto *manager = juce::MessageManager::getInstance();
    do {
        if (!manager->runDispatchLoopUntil(10) || toolkitQuitting())
            break;
    } while (x->z_rundepth == depth);
    return ZOV_ERR_NONE;
}

// Ends the innermost run if there is one, whatever force says. With no run active, force quits the
// toolkit and a call without it does nothing.
t_zov_err zovapplication_quit(t_zovapplication *x, long force)
{
    if (x->z_rundepth > 0)
        --x->z_rundepth;
    else if (force)
        quitToolkit();
    return ZOV_ERR_NONE;
}

t_zov_err zovapplication_notify(t_zovapplication *x, t_symbol *, t_symbol *message, void *sender, void *data)
{
    t_object *zov = zovObject();
    if (message != gensym("attr_modified") || !zov || sender != zov || !data || !x->z_handler)
        return ZOV_ERR_NONE;
    // The data is the changed attribute, which is asked for its name.
    auto *name = static_cast<t_symbol *>(object_method(data, gensym("getname")));
    if (name == gensym("eventinterval"))
        x->z_handler->setInterval(static_cast<double>(object_attr_getlong(zov, name)));
    return ZOV_ERR_NONE;
}

void makeClass()
{
    if (g_class)
        return;
    t_class *c = class_new("zovapplication", nullptr, nullptr, sizeof(t_zovapplication), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&zovapplication_run), "run", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&zovapplication_quit), "quit", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&zovapplication_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_class = c;
}

} // namespace

t_zovapplication *zovapplication_instance() { return g_instance; }

void zovapplication_init_with(const EventHandlerServices &services, EventHandlerBackend *backend)
{
    if (g_instance)
        return;
    makeClass();
    if (!g_class)
        return;
    auto *x = static_cast<t_zovapplication *>(object_alloc(g_class));
    if (!x)
        return;
    x->z_rundepth = 0;
    x->z_handler = new MainThreadEventHandler(services, backend);
    g_instance = x;
    gensym("zovapplication")->s_thing = &x->z_ob;
    if (t_object *zov = zovObject()) {
        object_attach_byptr(x, zov);
        // Read once here because notify reports only later changes. The handler must exist before
        // the attachment, since notify uses it.
        x->z_handler->setInterval(static_cast<double>(object_attr_getlong(zov, gensym("eventinterval"))));
    }
    // Published before the waker is installed, so the first request that comes through it finds
    // the handler.
    published().publish(x->z_handler);
    setMainThreadWaker(&published());
    x->z_handler->triggerSysqelemDequeue();
    x->z_handler->triggerSchedDequeue();
}

// The order matters: triggers are shut out and waited for, then notifications are detached, and
// only then is the handler deleted. The waker stays installed and forwards nothing until another
// start publishes a handler.
void zovapplication_free()
{
    t_zovapplication *x = g_instance;
    if (!x)
        return;
    g_instance = nullptr;
    published().unpublishAndWait();
    // The name is cleared only if it is still bound to this instance.
    if (gensym("zovapplication")->s_thing == &x->z_ob)
        gensym("zovapplication")->s_thing = nullptr;
    if (t_object *zov = zovObject())
        object_detach_byptr(x, zov);
    delete x->z_handler;
    x->z_handler = nullptr;
    object_free(x);
}

// Null brings back the JUCE application's own quit.
void setToolkitQuit(ToolkitQuit quit) { g_toolkitQuit.store(quit); }

} // namespace zov::app

extern "C" void zovapplication_init(void) { zov::app::zovapplication_init_with({}, nullptr); }
