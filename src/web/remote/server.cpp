/* The server. Threads: the listen thread (connection.cpp); one thread per accepted connection,
   which reads the request, queues it and waits for its completion; the main thread, which
   alone runs the handlers and frees contexts. g_lock guards the pending list, the contexts'
   done flags and the wake-up of a main thread waiting in a client read (wire.cpp); a handler
   may make remote calls itself, so requests nest, and the current request is saved and
   restored around each. */

#include "web/remote/server.h"

#include <atomic>
#include <cstddef>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/objectmaker.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "time/deferred.h"
#include "time/mainqueue.h"
#include "web/remote/connection.h"
#include "web/remote/remote.h"

namespace zov::remote {

namespace {

// Lets a peer process make, look up, call and free objects in this one. Each request becomes a
// context object; the main thread sends that context the request's own selector as a message, so
// the handlers are simply its methods, and each writes its reply before the request is marked
// done. The peer knows objects by number: the served map leads from an id to a record, and the
// record to the object through a symbol. Start only schedules the listening; freeing the server
// stops it, ends what is queued and waits for the connection threads before the shared parts go.
struct t_servercontext;

// What one id stands for. The object is not held directly but read from bound->s_thing at each
// call, so an id whose symbol has been unbound yields null instead of an old pointer. When owned
// is set, freeing the record frees the object as well.
struct t_serverobject {
    t_object ob;
    t_symbol *bound;
    t_atom_long id;
    long owned;
};

struct t_zovserver {
    t_object ob;
    // Held by pointer because object_alloc hands out plain memory and runs no C++ constructor;
    // server_new makes the map and server_free deletes it.
    std::map<t_atom_long, t_serverobject *> *served;
    t_object *listening;
    // Counts up from 1 and is never set back, so ids are not reused and 0 can mean "no object".
    t_atom_long nextid;
    t_atom startparam;
    // The address for calls to the peer, handed out by zovserver_getremoteurl; it differs from
    // listenat, where this process answers.
    t_symbol *peer;
    t_atom listenat; /* the port or local name of the latest "start" */
    t_qelem *service;
};

struct t_servercontext {
    t_object ob;
    t_object *connection;
    t_symbol *selector;
    t_atom_long argc;
    t_atom *argv;
    // Bit 0 keeps the request from running while the main thread is inside a client read; it then
    // waits for an ordinary service pass.
    t_atom_long flags;
    t_atom_long contentlength;
    char *content;
    bool done;    /* under g_lock */
    bool replied; /* by the main thread before done */
};

std::mutex g_lock;
std::condition_variable g_wake;   /* a request queued, or a client read done */
std::condition_variable g_doneCv; /* a request run */
std::list<t_servercontext *> g_pending;
std::atomic<t_zovserver *> g_instance{nullptr};
t_servercontext *g_current = nullptr; /* main thread only */
thread_local bool g_holdsReadLock = false; /* this thread took g_lock by zovserver_readmessage_lock */
// Nesting depth of zovserver_serviceconnections, for the trace only.
int g_enterCount = 0;
std::string g_commandLine;
std::mutex g_commandLineLock;

t_class *g_serverClass = nullptr, *g_contextClass = nullptr, *g_recordClass = nullptr;

t_symbol *symbolOf(const t_atom &a)
{
    return a.a_type == ATOM_SYMBOL && a.a_w.w_sym && a.a_w.w_sym->s_name[0] ? a.a_w.w_sym : nullptr;
}

// A float is cut to a whole number (3.7 gives 3); any other type gives 0, which no record has.
t_atom_long idOf(const t_atom &a)
{
    return a.a_type == ATOM_LONG ? a.a_w.w_long : a.a_type == ATOM_FLOAT ? static_cast<t_atom_long>(a.a_w.w_float) : 0;
}

// Sends the reply at once on the calling thread. The replied flag later tells the connection's
// thread to let the client hang up first.
void reply(t_servercontext *x, t_symbol *selector, std::vector<t_atom> atoms, t_atom_long contentlength = 0,
           const char *content = nullptr)
{
    zovremote_sendmessage(x->connection, selector, static_cast<t_atom_long>(atoms.size()), atoms.data(), 0,
                          contentlength, content);
    x->replied = true;
}

// The short reply: the error, then the id if asked for. A failed creation therefore answers with
// -1 and 0. The same error goes to rv and to the caller.
t_atom_long answer(t_servercontext *x, t_symbol *selector, t_atom *rv, t_atom_long err, bool withId, t_atom_long id)
{
    std::vector<t_atom> atoms(withId ? 2 : 1);
    atom_setlong(&atoms[0], err);
    if (withId)
        atom_setlong(&atoms[1], id);
    reply(x, selector, atoms);
    if (rv)
        atom_setlong(rv, err);
    return err;
}

t_object *objectFromId(t_atom_long id)
{
    t_zovserver *s = g_instance.load();
    t_serverobject *so = nullptr;
    if (s) {
        auto it = s->served->find(id);
        so = it == s->served->end() ? nullptr : it->second;
    }
    t_object *o = so && so->bound ? static_cast<t_object *>(so->bound->s_thing) : nullptr;
    if (!o)
        remoteTrace("zovserver_getobjectfromid: NULL object: so=%p bound_symbol=%s\n", static_cast<void *>(so),
                    so && so->bound ? so->bound->s_name : "");
    return o;
}

// Enters an object under a fresh id. On failure ownership stays with the caller, which must free
// an object it made. Only an owned object is bound here; a looked-up name already points to its
// object.
t_atom_long storeRecord(t_zovserver *s, t_symbol *bound, t_object *o, bool owned, t_atom_long &id)
{
    id = s->nextid++;
    auto *so = static_cast<t_serverobject *>(object_alloc(g_recordClass));
    if (!so)
        return -1;
    so->bound = bound;
    so->id = id;
    so->owned = owned ? 1 : 0;
    if (owned)
        bound->s_thing = o;
    (*s->served)[id] = so;
    return 0;
}

// The first two atoms are the namespace and the class, the rest go to the constructor: argc 5
// passes three atoms from argv + 2.
t_atom_long ctx_object_new_typed(t_servercontext *x, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    t_symbol *response = protocolNames().objectNewTypedResponse;
    t_zovserver *s = g_instance.load();
    t_symbol *nsp = argc >= 2 ? symbolOf(argv[0]) : nullptr;
    t_symbol *cls = argc >= 2 ? symbolOf(argv[1]) : nullptr;
    if (!s || !nsp || !cls)
        return answer(x, response, rv, -1, true, 0);
    t_object *o = static_cast<t_object *>(object_new_typed(nsp, cls, argc - 2, argv + 2));
    if (!o) {
        cpost("loading audio lib!\n");
        // The cycle~ is made and freed at once for its side effect alone, by the message above the
        // loading of the audio library. It is skipped when "dsp" is already bound, but creation is
        // tried a second time either way.
        t_symbol *dsp = gensym("dsp");
        if (!dsp->s_thing)
            if (void *loader = newinstance(gensym("cycle~"), 0, nullptr))
                object_free(loader);
        o = static_cast<t_object *>(object_new_typed(nsp, cls, argc - 2, argv + 2));
        if (!o) {
            cpost("loading audio lib!\n");
            return answer(x, response, rv, -1, true, 0);
        }
    }
    t_atom_long id = 0;
    // A unique symbol belongs to this record alone, so record_free may clear its binding without
    // unbinding a name used elsewhere.
    t_atom_long err = storeRecord(s, symbol_unique(), o, true, id);
    if (err != 0)
        object_free(o);
    return answer(x, response, rv, err, true, id);
}

t_atom_long ctx_object_get(t_servercontext *x, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    t_symbol *response = protocolNames().objectGetResponse;
    t_zovserver *s = g_instance.load();
    t_symbol *name = argc >= 1 ? symbolOf(argv[0]) : nullptr;
    if (!s || !name || !name->s_thing)
        return answer(x, response, rv, -1, true, 0);
    t_atom_long id = 0;
    // Each lookup makes a new record, even for a name already served: two requests for one name
    // may give ids 4 and 5, and each is freed on its own. Not owned, so freeing the record leaves
    // the object alive.
    t_atom_long err = storeRecord(s, name, static_cast<t_object *>(name->s_thing), false, id);
    return answer(x, response, rv, err, true, id);
}

t_atom_long ctx_object_free(t_servercontext *x, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    t_zovserver *s = g_instance.load();
    t_atom_long err = -1;
    if (s && argc >= 1) {
        auto it = s->served->find(idOf(argv[0]));
        if (it != s->served->end()) {
            t_serverobject *so = it->second;
            // Taken out of the map before the free, so code that runs while the object is being
            // freed can no longer reach it by this id.
            s->served->erase(it);
            object_free(so);
            err = 0;
        }
    }
    return answer(x, protocolNames().objectFreeResponse, rv, err, false, 0);
}

t_atom_long ctx_object_method_typed(t_servercontext *x, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    t_atom result;
    // Preset, so that a missing object or a method that writes no result leaves nothing below to
    // be taken for an object.
    result.a_type = ATOM_NONE;
    result.a_w.w_long = 0;
    t_atom_long err = -1;
    t_object *o = argc >= 2 && symbolOf(argv[1]) ? objectFromId(idOf(argv[0])) : nullptr;
    if (o) {
        remoteTrace("zovservercontext_object_method_typed: calling %s method on %p\n", argv[1].a_w.w_sym->s_name,
                    static_cast<void *>(o));
        err = object_method_typed(o, argv[1].a_w.w_sym, argc - 2, argv + 2, &result);
    }
    t_handle blob = nullptr;
    // An object pointer means nothing in another process. If its class has "serializeblob", the
    // reply carries the class name in the atom and the blob as content; otherwise the atom becomes
    // 0.
    if (result.a_type == ATOM_OBJECT) {
        t_object *made = static_cast<t_object *>(result.a_w.w_obj);
        if (made && class_mess(object_class(made), gensym("serializeblob"))) {
            atom_setsym(&result, object_classname(made));
            object_method(made, gensym("serializeblob"), &blob);
        } else {
            if (made)
                cpost("zovservercontext_object_method_typed: object atom but no serializeblob\n");
            atom_setlong(&result, 0);
        }
        // A returned object belongs to this handler and is freed in both cases, for instance the
        // array that "getallpaths" of the path sync makes.
        if (made)
            object_free(made);
    }
    std::vector<t_atom> atoms(2);
    atom_setlong(&atoms[0], err);
    atoms[1] = result;
    if (blob)
        reply(x, protocolNames().objectMethodTypedResponse, atoms, static_cast<t_atom_long>(sysmem_handlesize(blob)),
              *blob);
    else
        reply(x, protocolNames().objectMethodTypedResponse, atoms);
    // Freed only after the reply, which sends straight from the handle's memory.
    if (blob)
        sysmem_freehandle(blob);
    if (rv)
        atom_setlong(rv, err);
    return err;
}

t_atom_long ctx_object_attr_setvalueof(t_servercontext *x, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    t_atom_long err = -1;
    t_object *o = argc >= 2 && symbolOf(argv[1]) ? objectFromId(idOf(argv[0])) : nullptr;
    if (o) {
        remoteTrace("zovservercontext_object_attr_setvalueof: attrname=%s and obj=%p\n", argv[1].a_w.w_sym->s_name,
                    static_cast<void *>(o));
        err = object_attr_setvalueof(o, argv[1].a_w.w_sym, argc - 2, argv + 2);
    }
    return answer(x, protocolNames().objectAttrSetResponse, rv, err, false, 0);
}

t_atom_long ctx_object_attr_getvalueof(t_servercontext *x, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    t_atom_long err = -1;
    long count = 0;
    t_atom *values = nullptr;
    t_object *o = argc >= 2 && symbolOf(argv[1]) ? objectFromId(idOf(argv[0])) : nullptr;
    if (o) {
        remoteTrace("zovservercontext_object_attr_getvalueof: attrname=%s obj=%p\n", argv[1].a_w.w_sym->s_name,
                    static_cast<void *>(o));
        err = object_attr_getvalueof(o, argv[1].a_w.w_sym, &count, &values);
    }
    // The reply is the error followed by the values, so an attribute of three values gives four
    // atoms; on failure the error goes alone. The values are copied into the vector, and their
    // block is freed here once the reply is sent.
    std::vector<t_atom> atoms(1);
    atom_setlong(&atoms[0], err);
    if (err == 0 && values)
        atoms.insert(atoms.end(), values, values + count);
    reply(x, protocolNames().objectAttrGetResponse, atoms);
    sysmem_freeptr(values);
    if (rv)
        atom_setlong(rv, err);
    return err;
}

// The selector comes from the peer and is about to be sent to the context as a message, so only
// these six pass. Symbols are compared by pointer.
bool knownRequest(t_symbol *s)
{
    const ProtocolNames &n = protocolNames();
    return s == n.objectNewTyped || s == n.objectGet || s == n.objectFree || s == n.objectMethodTyped ||
           s == n.objectAttrSet || s == n.objectAttrGet;
}

// The flag changes under g_lock so that the connection's thread cannot test it, miss the change
// and then sleep through the wake-up. That thread goes on from here and schedules the context's
// free, so this is the last step of a request.
void finish(t_servercontext *x)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        x->done = true;
    }
    g_doneCv.notify_all();
}

// An unknown selector runs nothing and sends nothing; replied stays false and the connection's
// thread disconnects without waiting for the client. The arguments and content last only as long
// as the handler, and their pointers are cleared so that context_free does not free them twice.
void runRequest(t_servercontext *x)
{
    t_servercontext *previous = g_current;
    g_current = x;
    if (knownRequest(x->selector)) {
        t_atom rv;
        object_method_typed(x, x->selector, static_cast<long>(x->argc), x->argv, &rv);
    }
    g_current = previous;
    sysmem_freeptr(x->argv);
    x->argv = nullptr;
    x->argc = 0;
    sysmem_freeptr(x->content);
    x->content = nullptr;
    x->contentlength = 0;
    finish(x);
}

void context_free(t_servercontext *x)
{
    remoteTrace("zovservercontext_free: x=%p\n", static_cast<void *>(x));
    // Still set only when the request never ran, as when the server was freed with it in the
    // queue.
    sysmem_freeptr(x->argv);
    sysmem_freeptr(x->content);
    if (x->connection)
        object_free(x->connection);
}

void freeContextLater(t_servercontext *x, t_symbol *, short, t_atom *) { object_free(x); }

// Takes over the connection: it is freed here if the read fails, otherwise with the context.
// Returns once the request has been run or abandoned.
t_atom_long server_handleconnection(t_zovserver *s, t_object *connection)
{
    remoteTrace("zovserver_handleconnection: x=%p connection=%p\n", static_cast<void *>(s),
                static_cast<void *>(connection));
    // A client that connects and sends nothing holds this thread for 10000 ms at most.
    setReadLimit(connection, requestReadLimitMs);
    t_symbol *selector = nullptr;
    t_atom_long argc = 0, flags = 0, contentlength = 0;
    t_atom *argv = nullptr;
    char *content = nullptr;
    auto *x = static_cast<t_servercontext *>(object_alloc(g_contextClass));
    if (!x || zovremote_readmessage(connection, &selector, &argc, &argv, &flags, &contentlength, &content) != 0) {
        sysmem_freeptr(argv);
        sysmem_freeptr(content);
        // The connection has not been given to the context yet, so freeing both frees each once.
        if (x)
            object_free(x);
        object_free(connection);
        return -1;
    }
    x->connection = connection;
    x->selector = selector;
    x->argc = argc;
    x->argv = argv;
    x->flags = flags;
    x->contentlength = contentlength;
    x->content = content;
    {
        /* Under the lock that the server's free takes to leave: it cannot go in between. */
        std::lock_guard<std::mutex> g(g_lock);
        if (t_zovserver *server = g_instance.load()) {
            g_pending.push_back(x);
            qelem_set(server->service);
        } else {
            // With no server left nobody would run the request; marking it done makes the wait
            // below fall through, and the connection closes unanswered.
            x->done = true;
        }
    }
    // The second of two wake-ups: the queue element set above serves an idle main thread, this one
    // a main thread blocked in a client read.
    g_wake.notify_all();
    {
        std::unique_lock<std::mutex> g(g_lock);
        // Testing the flag, not just the signal, covers a request that finished before this thread
        // began to wait.
        g_doneCv.wait(g, [x] { return x->done; });
    }
    remoteTrace("zovserver_handleconnection: x=%p connection=%p msc=%p waitcompletion returned\n",
                static_cast<void *>(s), static_cast<void *>(connection), static_cast<void *>(x));
    if (x->replied) {
        // Gives the client time to take the reply and hang up before this side closes.
        object_method(connection, gensym("waitforclientdisconnect"));
        remoteTrace("zovserver_handleconnection: x=%p connection=%p msc=%p waitforclientdisconnect returned\n",
                    static_cast<void *>(s), static_cast<void *>(connection), static_cast<void *>(x));
    }
    object_method(connection, gensym("disconnect"));
    // Hands the context to the main thread, the only one that frees contexts once they are queued.
    defer_low(x, asMethod(&freeContextLater), nullptr, 0, nullptr);
    return 0;
}

void serviceTask(t_zovserver *) { zovserver_serviceconnections(0); }

/* From the low-priority queue: the server may have been stopped, started anew or freed since;
   what the latest "start" asked for is what listens. */
void startListening(t_zovserver *s, t_symbol *, short, t_atom *)
{
    if (g_instance.load() != s || !s->listening)
        return;
    t_atom listenAt[2] = {s->listenat, {}};
    atom_setobj(&listenAt[1], s);
    object_method(s->listening, gensym("startlistening"), gensym("startlistening"), reinterpret_cast<void *>(2L),
                  listenAt);
}

// The order matters: listening stops first so that no new connection comes in, then queued
// requests are ended, then the connection threads are waited for, and only then do the records,
// the map and the queue element they use go.
void server_free(t_zovserver *s)
{
    zovserver_stop(&s->ob);
    /* Requests still queued are ended unanswered: their threads would wait for ever. */
    std::list<t_servercontext *> abandoned;
    {
        // Clearing the instance and taking the list under one lock leaves no gap: a connection's
        // thread has either queued its request, which is ended here, or finds no server and ends
        // it itself. The exchange leaves a newer server in place.
        std::lock_guard<std::mutex> g(g_lock);
        t_zovserver *self = s;
        g_instance.compare_exchange_strong(self, nullptr);
        abandoned.swap(g_pending);
        for (t_servercontext *x : abandoned)
            x->done = true;
    }
    g_doneCv.notify_all();
    /* The connections' threads end (a client has 5 s to go) before what they use does; at quit
       the process would otherwise end under them. */
    for (int waited = 0; zov::remote::liveConnectionThreads() > 0 && waited < 2 * clientDisconnectLimitMs; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (auto &[id, so] : *s->served) {
        so->owned = 0; /* the served objects outlive the server */
        object_free(so);
    }
    delete s->served;
    qelem_free(s->service);
    t_symbol *name = gensym("s_zovserver_instance");
    if (name->s_thing == s)
        name->s_thing = nullptr;
}

void record_free(t_serverobject *so)
{
    if (!so->owned || !so->bound)
        return;
    t_object *o = static_cast<t_object *>(so->bound->s_thing);
    // Unbound before the free, so a lookup made while the object goes finds null.
    so->bound->s_thing = nullptr;
    if (o)
        object_free(o);
}

void *server_new(t_symbol *, long, t_atom *)
{
    auto *s = static_cast<t_zovserver *>(object_alloc(g_serverClass));
    if (!s)
        return nullptr;
    s->served = new std::map<t_atom_long, t_serverobject *>;
    s->nextid = 1;
    atom_setlong(&s->startparam, 0);
    s->service = qelem_new(s, asMethod(&serviceTask));
    return s;
}

} // namespace

void registerServerClasses()
{
    if (g_serverClass)
        return;
    g_serverClass = class_new("zovserver", asMethod(&server_new), asMethod(&server_free), sizeof(t_zovserver), nullptr,
                              ATOM_VARLIST, 0);
    class_addmethod(g_serverClass, asMethod(&zovserver_start), "start", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_serverClass, asMethod(&zovserver_stop), "stop", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_serverClass, asMethod(&server_handleconnection), "handleconnection", ATOM_NOTCALLABLE, 0);
    class_addattr(g_serverClass,
                  attr_offset_new("startparam", gensym("atom"), 0, nullptr, nullptr, offsetof(t_zovserver, startparam)));
    class_register(gensym("nobox"), g_serverClass);

    g_contextClass = class_new("zovservercontext", nullptr, asMethod(&context_free), sizeof(t_servercontext), nullptr,
                               0);
    // runRequest dispatches by name, so each handler must be registered under the very selector
    // its request carries.
    class_addmethod(g_contextClass, asMethod(&ctx_object_new_typed), "object_new_typed", ATOM_VARLIST_RESULT, 0);
    class_addmethod(g_contextClass, asMethod(&ctx_object_get), "object_get", ATOM_VARLIST_RESULT, 0);
    class_addmethod(g_contextClass, asMethod(&ctx_object_free), "object_free", ATOM_VARLIST_RESULT, 0);
    class_addmethod(g_contextClass, asMethod(&ctx_object_method_typed), "object_method_typed", ATOM_VARLIST_RESULT, 0);
    class_addmethod(g_contextClass, asMethod(&ctx_object_attr_setvalueof), "object_attr_setvalueof",
                    ATOM_VARLIST_RESULT, 0);
    class_addmethod(g_contextClass, asMethod(&ctx_object_attr_getvalueof), "object_attr_getvalueof",
                    ATOM_VARLIST_RESULT, 0);
    class_register(gensym("nobox"), g_contextClass);

    g_recordClass = class_new("serverobject", nullptr, asMethod(&record_free), sizeof(t_serverobject), nullptr, 0);
    class_register(gensym("nobox"), g_recordClass);
}

void setCommandLine(const std::string &text)
{
    std::lock_guard<std::mutex> g(g_commandLineLock);
    g_commandLine = text;
}

t_object *serverInstance() { return g_instance.load() ? &g_instance.load()->ob : nullptr; }

// Counts records, not objects: one object looked up twice counts as two.
long servedCount()
{
    t_zovserver *s = g_instance.load();
    return s ? static_cast<long>(s->served->size()) : 0;
}

// Returns true when the read is done, false when a request came first that may run now; the caller
// then services it and waits again. The done function is called with g_lock held and must not take
// it.
bool waitForReadOrRequest(bool (*done)(void *), void *context)
{
    std::unique_lock<std::mutex> g(g_lock);
    g_wake.wait(g, [&] { return done(context) || pendingRunnableFromRead() > 0; });
    return done(context);
}

// The mark is made under g_lock, so a waiter cannot test just before it and then sleep past the
// signal.
void markReadDone(void (*mark)(void *), void *context)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        mark(context);
    }
    g_wake.notify_all();
}

// The caller holds g_lock. Of pending flags 0, 1 and 3 only the first counts. The test must match
// the one in zovserver_serviceconnections, or a waiting read would wake for a request that the
// service pass then leaves.
long pendingRunnableFromRead()
{
    long n = 0;
    for (t_servercontext *x : g_pending)
        n += (x->flags & 1) ? 0 : 1;
    return n;
}

} // namespace zov::remote

using namespace zov::remote;

extern "C" {

t_object *zovserver_new(void)
{
    // Comes first because it registers the class that object_new looks up by name.
    zovremote_init();
    auto *s = static_cast<t_zovserver *>(object_new(gensym("nobox"), gensym("zovserver")));
    if (!s)
        return nullptr;
    g_instance.store(s);
    gensym("s_zovserver_instance")->s_thing = s;
    return &s->ob;
}

t_atom_long zovserver_start(t_object *server, t_symbol *, long argc, t_atom *argv)
{
    auto *s = reinterpret_cast<t_zovserver *>(server);
    if (!s)
        return -1;
    // A second start replaces the listener; objects already served keep their ids.
    if (s->listening)
        zovserver_stop(server);
    t_atom &listenAt = s->listenat;
    if (argc > 0 && argv && argv[0].a_type == ATOM_LONG) {
        t_atom_long port = argv[0].a_w.w_long;
        atom_setlong(&s->startparam, port);
        // The peer is taken to listen one port higher: started with 7000, this process listens on
        // 7000 and calls the peer on 7001.
        s->peer = gensym(("zovremote://127.0.0.1:" + std::to_string(port + 1)).c_str());
        atom_setlong(&listenAt, port);
    } else {
        // Without a port number both sides use local names: the peer is called by the bare name,
        // and this process listens on the one ending in _LS.
        atom_setsym(&s->startparam, gensym("zfu64_706"));
        s->peer = gensym("zfu64_706");
        atom_setsym(&listenAt, gensym("zfu64_706_LS"));
    }
    s->listening = newTcpConnection();
    if (!s->listening)
        return -1;
    defer_low(s, zov::asMethod(&startListening), nullptr, 0, nullptr);
    return -1;
}

// Ends only the listening. Records and queued requests stay, and with no listener the answer is
// -1.
t_atom_long zovserver_stop(t_object *server)
{
    auto *s = reinterpret_cast<t_zovserver *>(server);
    if (!s || !s->listening)
        return -1;
    t_atom_long err = reinterpret_cast<t_atom_long>(object_method(s->listening, gensym("stoplistening")));
    object_free(s->listening);
    s->listening = nullptr;
    return err;
}

// Runs queued requests until none is eligible. With fromread set, those with flag bit 0 are passed
// over and keep their place: for a queue of flags 1, 0, 1 only the middle one runs, and a later
// call with 0 runs the other two in order.
void zovserver_serviceconnections(long fromread)
{
    ++g_enterCount;
    remoteTrace("zovserver_serviceconnections: fromread=%s entercount=%d\n", fromread ? "true" : "false",
                g_enterCount);
    for (;;) {
        t_servercontext *next = nullptr;
        {
            std::lock_guard<std::mutex> g(g_lock);
            for (auto it = g_pending.begin(); it != g_pending.end(); ++it)
                if (!fromread || !((*it)->flags & 1)) {
                    next = *it;
                    g_pending.erase(it);
                    break;
                }
        }
        if (!next)
            break;
        // Run with the lock released, since a handler may make remote calls that wait on it. The
        // search then starts again from the front, as the list may have changed.
        runRequest(next);
    }
    --g_enterCount;
}

/* The four act only with a server, and unlock and wait only on a thread that holds the lock
   through zovserver_readmessage_lock: a misplaced call answers -1 instead of unlocking a
   mutex it does not hold. */
long zovserver_readmessage_lock(void)
{
    if (!g_instance.load() || g_holdsReadLock)
        return -1;
    g_lock.lock();
    g_holdsReadLock = true;
    return 0;
}

long zovserver_readmessage_unlock(void)
{
    if (!g_holdsReadLock)
        return -1;
    g_holdsReadLock = false;
    g_lock.unlock();
    return 0;
}

long zovserver_readmessage_wait(void)
{
    if (!g_holdsReadLock || !g_instance.load())
        return -1;
    // Adopts the mutex this thread already holds, because a condition variable needs a
    // unique_lock; release() then lets go of it without unlocking, so the caller still holds the
    // lock. The wait has no condition, so the caller must test its own after each return.
    std::unique_lock<std::mutex> g(g_lock, std::adopt_lock);
    g_wake.wait(g);
    g.release();
    return 0;
}

long zovserver_readmessage_signal(void)
{
    g_wake.notify_all();
    return g_instance.load() ? 0 : -1;
}

// Counts flagged requests too, unlike pendingRunnableFromRead, and takes g_lock itself, so the
// caller must not hold it.
long zovserver_connectionspending(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return static_cast<long>(g_pending.size());
}

// The content of the request now being run. It is lent, not given: runRequest frees it when the
// handler returns, so copy what must last.
t_atom_long zovserver_getcontent(t_atom_long *length, char **content)
{
    if (!length || !content)
        return -1;
    if (!g_current) {
        *length = 0;
        *content = nullptr;
        return -1;
    }
    *length = g_current->contentlength;
    *content = g_current->content;
    return 0;
}

t_symbol *zovserver_getremoteurl(void)
{
    if (t_zovserver *s = g_instance.load())
        return s->peer;
    // Copied out so that the lock is not held while the server is started below, which may run
    // much other code.
    std::string text;
    {
        std::lock_guard<std::mutex> g(g_commandLineLock);
        text = g_commandLine;
    }
    size_t at = text.find("/sms ");
    if (at == std::string::npos)
        return nullptr;
    t_atom first;
    atom_setlong(&first, 0);
    long count = 0;
    t_atom *atoms = nullptr;
    // The 5 skips "/sms " itself: from "/sms 7000" the first atom is 7000. With nothing after it,
    // first stays 0.
    atom_setparse(&count, &atoms, text.c_str() + at + 5);
    if (count > 0)
        first = atoms[0];
    sysmem_freeptr(atoms);
    if (t_object *zov = static_cast<t_object *>(gensym("zov")->s_thing))
        object_method_typed(zov, gensym("startzovserver"), 1, &first, nullptr);
    // Read again because the message may or may not have made a server; without one the answer is
    // null.
    t_zovserver *s = g_instance.load();
    return s ? s->peer : nullptr;
}
}
