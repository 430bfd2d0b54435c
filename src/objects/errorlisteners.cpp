/* The error-listener list, the dispatch of posted errors to it, and the error object.

   Errors reach the listeners on the main thread only: an error posted on another thread is
   turned into atoms there (the posting object is alive then) and queued with a copy of them.
   The list is installed as the kernel's error dispatcher only while it holds a listener.

   At most 255 atoms follow the name; an error posted while the same thread is handing one out
   (a listener that posts) is dropped; the list is locked, and each listener is called from a
   copy of it only while it is still subscribed, so listeners may leave or free each other while
   dispatched; errors posted on other threads are queued with defer_low. */
#include "objects/errorlisteners.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "kernel/appservices.h"
#include "kernel/atomtext.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "messaging/classicports.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/objectkit.h"
#include "objects/objectsseams.h"
#include "time/deferred.h"

namespace {

using namespace zov::objects;

std::mutex g_listenersLock; /* guards g_listeners, g_listenerCount and the dispatcher's presence */
t_errorlistener *g_listeners = nullptr;
long g_listenerCount = 0;

/* An error posted while this thread hands one out (a listener that posts) is dropped: each
   delivery could otherwise post the next one, without end. */
thread_local bool t_dispatching = false;

t_symbol *errorSelector()
{
    static t_symbol *const s = gensym("error");
    return s;
}

bool subscribed(t_object *x)
{
    std::lock_guard<std::mutex> guard(g_listenersLock);
    for (t_errorlistener *node = g_listeners; node; node = node->el_next) {
        if (node->el_object == x)
            return true;
    }
    return false;
}

/* Listeners may subscribe, unsubscribe or free each other while they are called: each is
   called from a copy of the list, and only while it is still in the list. */
void deliver(long argc, t_atom *argv)
{
    std::vector<t_object *> listeners;
    {
        std::lock_guard<std::mutex> guard(g_listenersLock);
        for (t_errorlistener *node = g_listeners; node; node = node->el_next)
            listeners.push_back(node->el_object);
    }
    for (t_object *listener : listeners) {
        if (subscribed(listener))
            object_method_typed(listener, errorSelector(), argc, argv, nullptr);
    }
}

void deliverQueued(void *, t_symbol *, long argc, t_atom *argv)
{
    if (t_dispatching)
        return;
    t_dispatching = true;
    deliver(argc, argv);
    t_dispatching = false;
}

/* The posting object's console name and a colon, then at most ERROR_DISPATCH_ATOMS atoms of
   the text; atoms holds 1 + ERROR_DISPATCH_ATOMS. */
long errorAtoms(t_object *x, const char *text, t_atom *atoms)
{
    long count = 0;
    if (x) {
        t_symbol *name = objectsSeams().postName(x);
        char label[256];
        std::snprintf(label, sizeof label, "%s:", name && name->s_name ? name->s_name : "");
        atoms[count++] = zov::symbolAtom(gensym(label));
    }
    count += zov::textToAtoms(std::string_view(text ? text : ""), atoms + count, ERROR_DISPATCH_ATOMS);
    return count;
}

void dispatchErrors(t_object *x, const char *text)
{
    if (t_dispatching)
        return;
    t_dispatching = true;
    t_atom atoms[1 + ERROR_DISPATCH_ATOMS];
    const long count = errorAtoms(x, text, atoms);
    if (systhread_ismainthread())
        deliver(count, atoms);
    else
        defer_low(nullptr, zov::asMethod(&deliverQueued), errorSelector(), static_cast<short>(count), atoms);
    t_dispatching = false;
}

/* The error object */

struct t_error {
    t_object ob;
    char listening;
};

t_class *g_errorClass = nullptr;

void errorInt(t_error *x, t_atom_long n)
{
    if (n != 0 && !x->listening)
        x->listening = error_subscribe(&x->ob) != nullptr;
    else if (n == 0 && x->listening) {
        error_unsubscribe(&x->ob);
        x->listening = 0;
    }
}

void errorFloat(t_error *x, double f) { errorInt(x, truncated(f)); }

void errorMessage(t_error *x, t_symbol *, long argc, t_atom *argv)
{
    outlet_anything(x->ob.o_outlet, errorSelector(), shortCount(argc), argv);
}

void errorAssist(t_error *, void *, long m, long, char *s)
{
    assistText(s, m == ASSIST_INLET ? " 1 Turns Error Listening On, 0 Turns It Off" : " Error Message Output");
}

void errorFree(t_error *x)
{
    if (x->listening)
        error_unsubscribe(&x->ob);
}

} // namespace

extern "C" t_errorlistener *error_subscribe(t_object *x)
{
    if (!x)
        return nullptr;
    auto *node = new (std::nothrow) t_errorlistener{x, nullptr};
    if (!node)
        return nullptr;
    std::lock_guard<std::mutex> guard(g_listenersLock);
    node->el_next = g_listeners;
    g_listeners = node;
    if (g_listenerCount++ == 0)
        zov::app::setErrorDispatcher(&dispatchErrors);
    return node;
}

extern "C" void error_unsubscribe(t_object *x)
{
    t_errorlistener *gone = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_listenersLock);
        for (t_errorlistener **link = &g_listeners; *link; link = &(*link)->el_next) {
            if ((*link)->el_object == x) {
                gone = *link;
                *link = gone->el_next;
                if (--g_listenerCount == 0)
                    zov::app::setErrorDispatcher(nullptr);
                break;
            }
        }
    }
    delete gone;
}

extern "C" void *error_new(long on)
{
    if (!g_errorClass)
        return nullptr;
    auto *x = static_cast<t_error *>(object_alloc(g_errorClass));
    if (!x)
        return nullptr;
    outlet_new(x, nullptr);
    errorInt(x, on);
    return x;
}

extern "C" void error_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("error", asMethod(&error_new), asMethod(&errorFree), sizeof(t_error), nullptr,
                           ATOM_LONG_OPT, 0);
    class_addmethod(c, asMethod(&errorInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&errorFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&errorMessage), "error", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&errorAssist), "assist", ATOM_NOTCALLABLE, 0);
    g_errorClass = registerBoxClass(c);
}

namespace zov::objects {

long errorListenerCount()
{
    std::lock_guard<std::mutex> guard(g_listenersLock);
    return g_listenerCount;
}

} // namespace zov::objects
