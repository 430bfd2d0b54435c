/* The server and the client in one process: the main thread calls its own server, so each
   call also runs the main thread's serving while it waits for the reply. */

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <thread>
#include <unistd.h>

#include "data/dictionary.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "remotetest.h"
#include "testatoms.h"
#include "web/remote/connection.h"
#include "web/remote/remote.h"
#include "web/remote/server.h"

using namespace zovtest;

namespace {

// Besides proxies, the tests can send requests by hand, with ids, atoms and selectors of their own
// choosing.
class RemoteServer : public ServedTest {
protected:
    /* Sends one raw request to the server from this thread and reads its reply's atoms. */
    std::vector<std::string> rawRequest(const char *selector, std::vector<t_atom> atoms)
    {
        t_object *c = zov::remote::newTcpConnection();
        std::vector<std::string> texts;
        if (reinterpret_cast<long>(object_method(c, gensym("connect"), gensym(address.c_str()))) == 0 &&
            zovremote_sendmessage(c, gensym(selector), static_cast<t_atom_long>(atoms.size()), atoms.data(), 0, 0,
                                  nullptr) == 0) {
            t_symbol *s = nullptr;
            t_atom_long argc = 0;
            t_atom *argv = nullptr;
            // When the server closes without answering, the read fails and the result stays empty,
            // which is how a test sees an unanswered request. Otherwise the reply's selector comes
            // first, then its atoms as text, such as "object_free_response", "-1".
            if (zovremote_readmessage(c, &s, &argc, &argv, nullptr, nullptr, nullptr) == 0) {
                texts.push_back(s->s_name);
                for (t_atom_long i = 0; i < argc; ++i)
                    texts.push_back(argv[i].a_type == ATOM_LONG ? std::to_string(argv[i].a_w.w_long) : "?");
            }
            // The atoms of the reply belong to the reader, so they are freed here once their
            // values are copied into strings.
            sysmem_freeptr(argv);
        }
        object_free(c);
        return texts;
    }
};

t_atom_long idOf(t_object *proxy) { return zov::remote::remoteId(proxy); }

} // namespace

TEST_F(RemoteServer, IdsStartAtOneAndGrowWithEachObjectHandedOut)
{
    // Nothing is bound to this name. SetUp() starts a new server for each test, so the numbering
    // below does not depend on tests run before.
    EXPECT_EQ(remote_object_get(address.c_str(), gensym("remotetest_unbound"), 0, nullptr), nullptr);
    t_object *first = remote_object_get(address.c_str(), gensym("remotetest_named"), 0, nullptr);
    EXPECT_EQ(remote_object_new_typed(address.c_str(), gensym("nobox"), gensym("nosuchclass"), 0, nullptr, 0, nullptr),
              nullptr);
    t_object *made = remote_object_new_typed(address.c_str(), gensym("nobox"), gensym("remotefixture"), 0, nullptr, 0,
                                             nullptr);
    t_object *second = remote_object_get(address.c_str(), gensym("remotetest_named"), 0, nullptr);
    ASSERT_TRUE(first && made && second);
    EXPECT_EQ(idOf(first), 1) << "a failed lookup or creation takes no id";
    EXPECT_EQ(idOf(made), 2);
    EXPECT_EQ(idOf(second), 3) << "the same name twice gives two ids";
    object_free(first);
    object_free(made);
    object_free(second);
}

TEST_F(RemoteServer, FreeingOneIdOfANameLeavesTheObjectAndTheOtherId)
{
    t_object *a = remote_object_get(address.c_str(), gensym("remotetest_named"), 0, nullptr);
    t_object *b = remote_object_get(address.c_str(), gensym("remotetest_named"), 0, nullptr);
    ASSERT_TRUE(a && b);
    // Noted while the proxy still exists; the raw request below needs the id after it is gone.
    const t_atom_long freedId = idOf(a);
    object_free(a);
    // A proxy got by name does not own its object: freeing it gives up the id, and the object
    // stays bound.
    EXPECT_EQ(gensym("remotetest_named")->s_thing, named);
    std::vector<t_atom> args = {longAtom(2), longAtom(40)};
    t_atom result;
    EXPECT_EQ(remote_object_method_typed(b, gensym("add"), 2, args.data(), &result, 0, nullptr), 0);
    EXPECT_EQ(atom_getlong(&result), 42);
    EXPECT_EQ(rawRequest("object_free", {longAtom(freedId)}), (std::vector<std::string>{"object_free_response", "-1"}))
        << "a freed id is not served";
    // Ids begin at 1, so 0 and -4 lie outside the range, and 999 was not handed out.
    for (t_atom_long id : {0L, -4L, 999L})
        EXPECT_EQ(rawRequest("object_free", {longAtom(id)}), (std::vector<std::string>{"object_free_response", "-1"}));
    object_free(b);
    EXPECT_EQ(zov::remote::servedCount(), 0);
}

TEST_F(RemoteServer, OwnedObjectsGoWithTheirProxy)
{
    t_object *made = remote_object_new_typed(address.c_str(), gensym("nobox"), gensym("remotefixture"), 0, nullptr, 0,
                                             nullptr);
    ASSERT_TRUE(made);
    EXPECT_EQ(zov::remote::servedCount(), 1);
    // The count runs on through the whole process, so only the difference from this reading tells
    // something.
    const int frees = fixtureFrees();
    object_free(made);
    EXPECT_EQ(zov::remote::servedCount(), 0);
    EXPECT_EQ(fixtureFrees(), frees + 1) << "the server made it, so freeing the proxy frees it";
}

TEST_F(RemoteServer, MethodsAttributesAndContentReachTheObject)
{
    t_object *p = remote_object_get(address.c_str(), gensym("remotetest_named"), 0, nullptr);
    ASSERT_TRUE(p);
    t_atom level = longAtom(9);
    EXPECT_EQ(remote_object_attr_setvalueof(p, gensym("level"), 1, &level, 0, nullptr), 0);
    t_atom_long count = -1;
    t_atom *values = nullptr;
    EXPECT_EQ(remote_object_attr_getvalueof(p, gensym("level"), &count, &values, 0, nullptr), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(atom_getlong(values), 9);
    // The call allocated the array of values for its caller, who frees it.
    sysmem_freeptr(values);
    // count is still 1 and values still holds the freed pointer; the failing call has to reset
    // both, which leaves nothing to free.
    EXPECT_NE(remote_object_attr_getvalueof(p, gensym("nosuchattr"), &count, &values, 0, nullptr), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(values, nullptr);

    t_atom result;
    // The method answers 3 only if the three bytes are "abc", and -3 for others, so the result
    // vouches for the bytes as well as the length.
    EXPECT_EQ(remote_object_method_typed(p, gensym("contentlength"), 0, nullptr, &result, 3, "abc"), 0);
    EXPECT_EQ(atom_getlong(&result), 3) << "the method read the request's content";
    t_atom_long length = 5;
    char *content = reinterpret_cast<char *>(1);
    // No request is being served now, so there is no content. Both variables start with wrong
    // values to show that the failing call clears them.
    EXPECT_EQ(zovserver_getcontent(&length, &content), -1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(content, nullptr);
    EXPECT_EQ(remote_object_method_typed(p, gensym("nosuchmethod"), 0, nullptr, &result, 0, nullptr), -1);
    object_free(p);
}

TEST_F(RemoteServer, ADictionaryResultArrivesAsANewLocalDictionary)
{
    t_object *p = remote_object_get(address.c_str(), gensym("remotetest_named"), 0, nullptr);
    ASSERT_TRUE(p);
    std::vector<t_atom> args = {symbolAtom("answer"), longAtom(42)};
    t_atom result;
    EXPECT_EQ(remote_object_method_typed(p, gensym("makedict"), 2, args.data(), &result, 0, nullptr), 0);
    ASSERT_EQ(result.a_type, ATOM_OBJECT);
    auto *d = reinterpret_cast<t_dictionary *>(result.a_w.w_obj);
    EXPECT_EQ(object_classname(d), gensym("dictionary"));
    t_atom_long value = 0;
    EXPECT_EQ(dictionary_getlong(d, gensym("answer"), &value), 0);
    EXPECT_EQ(value, 42);
    // The dictionary was built in the caller's name from the reply, so the caller frees it, apart
    // from the proxy.
    object_free(d);

    // The method's return value 7 comes through even though its object cannot be sent.
    EXPECT_EQ(remote_object_method_typed(p, gensym("makefixture"), 0, nullptr, &result, 0, nullptr), 7);
    EXPECT_EQ(result.a_type, ATOM_LONG) << "an object without a serialized form comes back as 0";
    EXPECT_EQ(result.a_w.w_long, 0);
    object_free(p);
}

TEST_F(RemoteServer, ProxiesWithoutAnIdSendNothing)
{
    // Created directly through its class rather than by a lookup, the proxy has no id from a
    // server. Calls through it, like those on a null proxy, fail with -1.
    t_object *bare = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("remoteobject"), 0, nullptr));
    ASSERT_TRUE(bare);
    t_atom result;
    EXPECT_EQ(remote_object_method_typed(bare, gensym("add"), 0, nullptr, &result, 0, nullptr), -1);
    EXPECT_EQ(remote_object_method_typed(nullptr, gensym("add"), 0, nullptr, &result, 0, nullptr), -1);
    EXPECT_EQ(remote_object_attr_getvalueof(bare, gensym("level"), nullptr, nullptr, 0, nullptr), -1);
    object_free(bare);
}

TEST_F(RemoteServer, AnUnknownSelectorClosesTheConnectionUnanswered)
{
    EXPECT_TRUE(rawRequest("object_explode", {longAtom(1)}).empty());
    // Known selectors with unusable atoms are answered, unlike the unknown one above: no atoms at
    // all here, numbers in place of the two symbols below. The reply carries -1 and the id 0.
    EXPECT_EQ(rawRequest("object_get", {}), (std::vector<std::string>{"object_get_response", "-1", "0"}));
    EXPECT_EQ(rawRequest("object_new_typed", {longAtom(1), longAtom(2)}),
              (std::vector<std::string>{"object_new_typed_response", "-1", "0"}));
}

/* A request flagged 1 waits while the main thread waits for a reply; one without the flag is
   served inside that wait. The reply awaited comes from a listener of the test that answers
   only once the unflagged request has run. */
TEST_F(RemoteServer, ARequestFlaggedOneRunsOnlyAfterTheMainThreadsWait)
{
    t_object *p = remote_object_get(address.c_str(), gensym("remotetest_named"), 0, nullptr);
    ASSERT_TRUE(p);
    std::mutex lock;
    std::condition_variable cv;
    bool unflaggedAnswered = false;
    // Runs on the helper threads and blocks each of them until the main thread has served its
    // "record".
    auto call = [&](const char *word, t_atom_long flags) {
        t_atom w = symbolAtom(word);
        t_atom result;
        remote_object_method_typed_flags(p, gensym("record"), 1, &w, &result, flags, 0, nullptr);
    };
    // Declared out here because the peer thread starts them while the main thread joins them; peer
    // has to be joined first, so that both are set by then.
    std::thread flagged, unflagged;
    ConnectionPair slow; /* the test plays the peer whose reply the main thread awaits */
    ASSERT_TRUE(slow.server);
    std::thread peer([&] {
        /* the request has come: the main thread is waiting */
        zov::remote::setReadLimit(slow.server, 30000);
        // One line is enough: its arrival shows that the main thread has sent its request and goes
        // on to wait for the reply.
        char *line = nullptr;
        long length = 0;
        object_method(slow.server, gensym("readline"), &line, &length);
        sysmem_freeptr(line);
        flagged = std::thread(call, "flagged", 1);
        /* the unflagged request goes only once the flagged one is queued */
        for (int i = 0; i < 30000 && zovserver_connectionspending() < 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Has its own thread because the call blocks until it is served, and the peer thread must
        // stay free to time the reply.
        unflagged = std::thread([&] {
            call("unflagged", 0);
            std::lock_guard<std::mutex> g(lock);
            unflaggedAnswered = true;
            cv.notify_all();
        });
        std::unique_lock<std::mutex> g(lock);
        // The reply is held back until the unflagged call has returned, which proves it was served
        // during the wait. After 30 seconds it is sent anyway, so a failure shows in the order of
        // words instead of hanging the test.
        cv.wait_for(g, std::chrono::seconds(30), [&] { return unflaggedAnswered; });
        g.unlock();
        zovremote_sendmessage(slow.server, gensym("object_get_response"), 0, nullptr, 0, 0, nullptr);
    });
    zovremote_sendmessage(slow.client, gensym("object_get"), 0, nullptr, 0, 0, nullptr);
    t_symbol *s = nullptr;
    // The main thread waits here, and in this wait it serves the unflagged request but leaves the
    // flagged one queued.
    zovremote_readmessage(slow.client, &s, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(s, gensym("object_get_response"));
    recorded().push_back("wait ended");
    peer.join();
    unflagged.join();
    // The flagged request is served by this pumping. Joining its thread first would block for
    // good, since that thread waits for a reply only the main thread can give.
    for (int i = 0; i < 3000 && recorded().size() < 3; ++i) {
        pumpQueues();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    flagged.join();
    EXPECT_EQ(recorded(), (std::vector<std::string>{"unflagged", "wait ended", "flagged"}));
    object_free(p);
}

TEST_F(RemoteServer, APeerOfAnotherUserIsRefused)
{
    // Shows that the same lookup works with the real user ids, so the failure below comes from the
    // forged one.
    t_object *before = remote_object_get(address.c_str(), gensym("remotetest_named"), 0, nullptr);
    EXPECT_TRUE(before);
    object_free(before);
    /* Forged on the server's end only (its local port is the server's): the client connects,
       the server closes on it unread. */
    zov::remote::setPeerUidProbe([](int fd, bool) -> long {
        sockaddr_in self{};
        socklen_t length = sizeof self;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&self), &length);
        // The port is stored in network byte order, hence ntohs(). Only the end whose own port is
        // the server's reports a different user; the client's end reports the true one and goes on
        // to connect.
        return ntohs(self.sin_port) == testPort() ? static_cast<long>(::geteuid()) + 1 : ::geteuid();
    });
    EXPECT_EQ(remote_object_get(address.c_str(), gensym("remotetest_named"), 0, nullptr), nullptr);
    EXPECT_EQ(zov::remote::servedCount(), 0);
    /* And on the client's end: the server is not called at all. */
    zov::remote::setPeerUidProbe([](int, bool) -> long { return static_cast<long>(::geteuid()) + 1; });
    t_object *c = zov::remote::newTcpConnection();
    // Here the client's end sees another user as well, so connect itself fails.
    EXPECT_EQ(reinterpret_cast<long>(object_method(c, gensym("connect"), gensym(address.c_str()))), -1);
    object_free(c);
}

TEST_F(RemoteServer, TheStartArgumentChoosesThePeerAddress)
{
    object_free(server);
    // Set to null because TearDown() frees whatever server is still set.
    server = nullptr;
    pumpQueues();
    zov::remote::setCommandLine("Zov -nosplash");
    EXPECT_EQ(zovserver_getremoteurl(), nullptr);
    EXPECT_EQ(zov::remote::serverInstance(), nullptr) << "without /sms nothing starts";
    server = zovserver_new();
    t_atom local = symbolAtom("x");
    zovserver_start(server, nullptr, 1, &local);
    // The symbol given was "x", yet both the remote URL and the start parameter read zfu64_706.
    EXPECT_EQ(zovserver_getremoteurl(), gensym("zfu64_706")) << "a symbol argument means the local sockets";
    auto startParam = [this] {
        long argc = 0;
        t_atom *argv = nullptr;
        object_attr_getvalueof(server, gensym("startparam"), &argc, &argv);
        // Copied into a string before the atoms are freed. Anything but a single number or symbol
        // reads as "?".
        std::string text = argc == 1 && argv[0].a_type == ATOM_LONG ? std::to_string(argv[0].a_w.w_long)
                           : argc == 1 && argv[0].a_type == ATOM_SYMBOL ? argv[0].a_w.w_sym->s_name
                                                                        : "?";
        sysmem_freeptr(argv);
        return text;
    };
    EXPECT_EQ(startParam(), "zfu64_706");
    t_atom port = longAtom(7400);
    zovserver_start(server, nullptr, 1, &port);
    // The peer is expected one port above the server's own: 7400 gives 7401, while the start
    // parameter stays 7400.
    EXPECT_EQ(zovserver_getremoteurl(), gensym("zovremote://127.0.0.1:7401"));
    EXPECT_EQ(startParam(), "7400");
    zovserver_stop(server);
}

TEST_F(RemoteServer, APeerCannotFreeAServedObjectByItsFreeMessage)
{
    t_object *made = remote_object_new_typed(address.c_str(), gensym("nobox"), gensym("remotefixture"), 0, nullptr, 0,
                                             nullptr);
    ASSERT_TRUE(made);
    const int frees = fixtureFrees();
    t_atom result;
    // Sent like any other method call. Its status does not matter here; the unchanged count shows
    // that the object was not freed.
    remote_object_method_typed(made, gensym("free"), 0, nullptr, &result, 0, nullptr);
    EXPECT_EQ(fixtureFrees(), frees);
    object_free(made);
    EXPECT_EQ(fixtureFrees(), frees + 1) << "freed once, by its proxy";
}

TEST_F(RemoteServer, TheReadLockWorksOnlyWithAServerAndOnlyForItsHolder)
{
    EXPECT_EQ(zovserver_readmessage_unlock(), -1) << "not held";
    EXPECT_EQ(zovserver_readmessage_wait(), -1);
    EXPECT_EQ(zovserver_readmessage_lock(), 0);
    // A second lock by the holder fails at once instead of blocking, and the one unlock below is
    // enough to release it.
    EXPECT_EQ(zovserver_readmessage_lock(), -1) << "held already";
    EXPECT_EQ(zovserver_readmessage_unlock(), 0);
    EXPECT_EQ(zovserver_connectionspending(), 0);
    object_free(server);
    server = nullptr;
    // The four functions share a signature, so one loop covers them. Without a server each gives
    // -1, while the count of pending connections below is 0, not an error.
    for (long (*call)() : {&zovserver_readmessage_lock, &zovserver_readmessage_unlock, &zovserver_readmessage_wait,
                           &zovserver_readmessage_signal})
        EXPECT_EQ(call(), -1);
    EXPECT_EQ(zovserver_connectionspending(), 0);
}
