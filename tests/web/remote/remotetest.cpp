/*
 * Builds the surroundings the remote suites run in. The layers start once a process, and the main
 * queues run only when pumped, so startTestServer() pumps until a probe connection succeeds.
 * ServedTest puts such a server and a named object around each test. ConnectionPair does without
 * the server: its listener hands the accepted connection to a shared owner object, which passes it
 * to the waiting constructor through g_handed, under g_handedLock. What remote calls did is read
 * from recorded() and fixtureFrees(), which last as long as the process.
 */
#include "remotetest.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "data/datastartup.h"
#include "kernel/appservices.h"
#include "data/dictionary.h"
#include "kernel/consolesink.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"
#include "time/timestartup.h"
#include "web/remote/connection.h"
#include "web/remote/remote.h"
#include "web/remote/server.h"

namespace zovtest {

namespace {

// ob comes first so that a pointer to the struct is also a pointer to its t_object. level is
// reached by its offset, as the attribute "level".
struct Fixture {
    t_object ob;
    t_atom_long level;
};

/* "add" a b: their sum. */
t_atom_long fixtureAdd(Fixture *, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    t_atom_long sum = 0;
    for (long i = 0; i < argc; ++i)
        sum += atom_getlong(argv + i);
    atom_setlong(rv, sum);
    return 0;
}

/* "record" word: appends the word. */
t_atom_long fixtureRecord(Fixture *, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    // A missing word or one that is not a symbol is recorded as "?", so the call still shows in
    // the order.
    recorded().push_back(argc > 0 && argv[0].a_type == ATOM_SYMBOL ? argv[0].a_w.w_sym->s_name : "?");
    atom_setlong(rv, 0);
    return 0;
}

/* "makedict" key value: a new dictionary holding them. */
t_atom_long fixtureMakeDict(Fixture *, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    t_dictionary *d = dictionary_new();
    if (argc >= 2)
        dictionary_appendlong(d, atom_getsym(argv), atom_getlong(argv + 1));
    atom_setobj(rv, d);
    return 0;
}

/* "makefixture": an object of a class that cannot serialize itself. */
t_atom_long fixtureMakeFixture(Fixture *, t_symbol *, long, t_atom *, t_atom *rv)
{
    atom_setobj(rv, object_new(gensym("nobox"), gensym("remotefixture")));
    // The 7 differs from the usual 0 and -1, so a caller can tell that the method's own return
    // value came back.
    return 7;
}

/* "contentlength": the length of the content that came with the request. */
t_atom_long fixtureContent(Fixture *, t_symbol *, long, t_atom *, t_atom *rv)
{
    t_atom_long length = 0;
    char *content = nullptr;
    zovserver_getcontent(&length, &content);
    // A mismatch shows as a negative length: "abc" gives 3, another three bytes give -3. The
    // length is compared before the bytes are read, so no more than the content is touched.
    atom_setlong(rv, content && length == 3 && std::string(content, 3) == "abc" ? length : -length);
    return 0;
}

/* "callback" address word: on this process's main thread, finds "remotetest_named" at the
   address and has it record the word; the peer's main thread is waiting for this reply. */
t_atom_long fixtureCallback(Fixture *, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    // Stays -1 when the arguments do not fit or the lookup fails; the caller sees the same value
    // as result and as return value.
    t_atom_long err = -1;
    if (argc >= 2 && argv[0].a_type == ATOM_SYMBOL)
        if (t_object *p = remote_object_get(argv[0].a_w.w_sym->s_name, gensym("remotetest_named"), 0, nullptr)) {
            t_atom result;
            err = remote_object_method_typed(p, gensym("record"), 1, argv + 1, &result, 0, nullptr);
            object_free(p);
        }
    atom_setlong(rv, err);
    return err;
}

void fixtureFree(Fixture *) { ++fixtureFrees(); }

void *fixtureNew(t_symbol *, long, t_atom *)
{
    static t_class *c = class_findbyname(gensym("nobox"), gensym("remotefixture"));
    return object_alloc(c);
}

void registerFixture()
{
    t_class *c = class_new("remotefixture", zov::asMethod(&fixtureNew), zov::asMethod(&fixtureFree), sizeof(Fixture), nullptr,
                           ATOM_VARLIST, 0);
    // The methods share one signature, with argc, argv and a result atom, which is what
    // ATOM_VARLIST_RESULT announces. A method of another shape needs another type here.
    class_addmethod(c, zov::asMethod(&fixtureAdd), "add", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&fixtureRecord), "record", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&fixtureMakeDict), "makedict", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&fixtureMakeFixture), "makefixture", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&fixtureContent), "contentlength", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&fixtureCallback), "callback", ATOM_VARLIST_RESULT, 0);
    class_addattr(c, attr_offset_new("level", gensym("long"), 0, nullptr, nullptr, offsetof(Fixture, level)));
    class_register(gensym("nobox"), c);
}

/* The owner of the pair's listener: keeps the one connection handed to it. */
struct PairOwner {
    t_object ob;
};

// These three pass one connection from the owner to the ConnectionPair being built. There is one
// set for the process, so pairs have to be built one after the other.
std::mutex g_handedLock;
std::condition_variable g_handedCv;
t_object *g_handed = nullptr;

void ownerHandle(PairOwner *, t_object *connection)
{
    std::lock_guard<std::mutex> g(g_handedLock);
    // Only the pointer is kept; the ConnectionPair that picks it up frees the connection.
    g_handed = connection;
    g_handedCv.notify_all();
}

t_object *pairOwner()
{
    // Made at the first use and kept, so later pairs share the owner. The class has no
    // constructor, hence the direct object_alloc().
    static t_object *owner = [] {
        t_class *c = class_new("remotepairowner", nullptr, nullptr, sizeof(PairOwner), nullptr, 0);
        class_addmethod(c, zov::asMethod(&ownerHandle), "handleconnection", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        return static_cast<t_object *>(object_alloc(c));
    }();
    return owner;
}

/* Stands in for the application's loop being woken: the peer's loop sleeps until a queue has
   work. */
class WakingPump final : public zov::app::MainThreadWaker {
public:
    void requestSchedDequeue() override { wake(); }
    void requestSchedPoll() override {}
    void requestSysqelemDequeue() override { wake(); }
    void wake()
    {
        {
            std::lock_guard<std::mutex> g(lock);
            woken = true;
        }
        cv.notify_all();
    }
    void wait(int ms)
    {
        std::unique_lock<std::mutex> g(lock);
        // woken is tested before sleeping, so a wake() that came earlier is not lost. Several
        // wakes before one wait count as one, so the caller has to drain the queues after it.
        cv.wait_for(g, std::chrono::milliseconds(ms), [this] { return woken; });
        woken = false;
    }

private:
    std::mutex lock;
    std::condition_variable cv;
    bool woken = false;
};

WakingPump g_pump;

} // namespace

void waitForQueuedWork(int ms) { g_pump.wait(ms); }

void startRemoteWorld()
{
    // Each suite calls this, but the initializer of a static runs once. The order matters: the
    // fixture class is registered last because class_new() needs the object system running.
    static bool started = [] {
        zov::ConsoleSink::instance().setEcho(false);
        zov::data::addDataStartup();
        zov::start_object_system();
        zov::time::startScheduling();
        zov::app::setMainThreadWaker(&g_pump);
        zovremote_init();
        registerFixture();
        return true;
    }();
    (void)started;
}

void pumpQueues()
{
    // Work from one queue may put more into the other, so both are run in turn. The fixed 20
    // rounds end the call even if work keeps queuing itself again.
    for (int i = 0; i < 20; ++i) {
        sched_dequeue();
        sysqelem_dequeue();
    }
}

std::vector<std::string> &recorded()
{
    static std::vector<std::string> words;
    return words;
}

t_object *startTestServer(std::string &address)
{
    t_object *server = zovserver_new();
    t_atom port;
    atom_setlong(&port, testPort());
    zovserver_start(server, nullptr, 1, &port);
    address = "zovremote://127.0.0.1:" + std::to_string(testPort());
    /* Listening starts from the low-priority queue: pumped until a connection is taken. */
    for (int i = 0; i < 3000; ++i) {
        pumpQueues();
        t_object *probe = zov::remote::newTcpConnection();
        // object_method() returns its result as a pointer, so the status is cast back to a number;
        // 0 means connected.
        const bool up = reinterpret_cast<long>(object_method(probe, gensym("connect"), gensym(address.c_str()))) == 0;
        object_free(probe);
        if (up)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return server;
}

void ServedTest::SetUp()
{
    // The words outlive a test, so they are cleared here. The count of frees is not, and tests
    // compare it with an earlier reading.
    recorded().clear();
    server = startTestServer(address);
    named = static_cast<t_object *>(object_new(gensym("nobox"), gensym("remotefixture")));
    gensym("remotetest_named")->s_thing = named;
}

void ServedTest::TearDown()
{
    // Unbound before the object is freed, so the name does not lead to a dead object.
    gensym("remotetest_named")->s_thing = nullptr;
    object_free(named);
    if (server)
        object_free(server);
    // Runs what is still queued once the server is gone. The probe and the trace switch below hold
    // for the whole process and would otherwise carry over into the next test.
    pumpQueues();
    zov::remote::setPeerUidProbe(nullptr);
    zov::remote::setTrace(false);
}

int &fixtureFrees()
{
    static int frees = 0;
    return frees;
}

/* Below the kernel's ephemeral ports (32768 up), which clients' own ends take. */
int testPort() { return 20000 + static_cast<int>(::getpid() % 6000) * 2; }

// Leaves server null when listening or connecting fails or nothing is handed over within 30
// seconds, so a test checks it before use.
ConnectionPair::ConnectionPair()
{
    std::string name = "pair_" + std::to_string(::getpid());
    t_object *listener = zov::remote::newTcpConnection();
    t_atom args[2];
    atom_setsym(args, gensym(name.c_str()));
    atom_setobj(args + 1, pairOwner());
    {
        std::lock_guard<std::mutex> g(g_handedLock);
        // An earlier pair leaves its pointer here, already freed. Without the reset the wait below
        // would end at once with that one.
        g_handed = nullptr;
    }
    if (reinterpret_cast<long>(object_method(listener, gensym("startlistening"), gensym("startlistening"),
                                             reinterpret_cast<void *>(2L), args)) == 0) {
        client = zov::remote::newTcpConnection();
        if (reinterpret_cast<long>(object_method(client, gensym("connect"), gensym(name.c_str()))) == 0) {
            std::unique_lock<std::mutex> g(g_handedLock);
            g_handedCv.wait_for(g, std::chrono::seconds(30), [] { return g_handed != nullptr; });
            server = g_handed;
        }
    }
    object_free(listener);
}

ConnectionPair::~ConnectionPair()
{
    if (server)
        object_free(server); /* a writer still blocked on a full socket gets its error */
    // Joined before the client is freed, because the thread writes through it. Destroying a
    // std::thread that is still joinable would end the program.
    if (writer_.joinable())
        writer_.join();
    if (client)
        object_free(client);
}

void ConnectionPair::sendRaw(const std::string &bytes, bool closeAfter)
{
    t_object *c = client;
    // The thread gets its own copy of the bytes, since the caller's string may be gone before the
    // write ends. Assigning over a thread still joinable would end the program, hence one call a
    // pair.
    writer_ = std::thread([c, bytes, closeAfter] {
        object_method(c, gensym("write"), const_cast<char *>(bytes.data()), reinterpret_cast<void *>(bytes.size()));
        if (closeAfter)
            object_method(c, gensym("disconnect"));
    });
}

std::string ConnectionPair::readAllAtServer()
{
    std::string all;
    char buffer[4096];
    for (;;) {
        // Reads byte by byte. Any return but 1, be it the close or an error, ends the loop, and
        // what came before is kept.
        long n = reinterpret_cast<long>(object_method(server, gensym("read"), buffer, reinterpret_cast<void *>(1L)));
        if (n != 1)
            break;
        all.append(buffer, 1);
    }
    return all;
}

} // namespace zovtest
