/* The connections: addresses, the socket folder, stale socket files, pipes. */

#include <cstring>
#include <string>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "remotetest.h"
#include "testatoms.h"
#include "web/remote/connection.h"
#include "web/remote/remote.h"

using namespace zovtest;

namespace {

// Receives the connections a listener accepts in the tests that only care whether connecting
// works.
struct DropOwner {
    t_object ob;
};

// An accepted connection belongs to the object it is handed to, so it is freed here at once.
void dropConnection(DropOwner *, t_object *connection) { object_free(connection); }

t_object *dropOwner()
{
    // Class and instance are made on the first call and shared by the later tests, so the class is
    // registered only once.
    static t_object *owner = [] {
        t_class *c = class_new("remotedropowner", nullptr, nullptr, sizeof(DropOwner), nullptr, 0);
        class_addmethod(c, zov::asMethod(&dropConnection), "handleconnection", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        return static_cast<t_object *>(object_alloc(c));
    }();
    return owner;
}

// Listens at a TCP port if the atom is a number, or at a local socket if it is a symbol. Gives 0
// on success and -1 if refused.
long startListening(t_object *listener, t_atom at)
{
    t_atom args[2] = {at, objectAtom(dropOwner())};
    return reinterpret_cast<long>(
        object_method(listener, gensym("startlistening"), gensym("startlistening"), reinterpret_cast<void *>(2L), args));
}

long connectTo(t_object *connection, const std::string &address)
{
    return reinterpret_cast<long>(object_method(connection, gensym("connect"), gensym(address.c_str())));
}

// The name ends in the effective user id, so each user has a separate folder; user 1000 gets one
// ending in ".1000".
std::string socketFolder() { return "/tmp/com.ostrand." + std::to_string(::geteuid()); }

class RemoteConnection : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startRemoteWorld(); }

    void SetUp() override { listener = zov::remote::newTcpConnection(); }
    void TearDown() override { object_free(listener); }

    t_object *listener = nullptr;
};

} // namespace

// The kind is 1 for a host with a port, 0 for a local name and -1 for an address that is refused.
// What stands before "://" does not matter, as the "x" case shows.
TEST_F(RemoteConnection, SplitsAddressesIntoHostAndPortOrALocalName)
{
    struct Case {
        std::string url;
        long kind;
        std::string host;
        long port;
    } cases[] = {
        {"zovremote://127.0.0.1:7401", 1, "127.0.0.1", 7401},
        {"127.0.0.1:7401", 1, "127.0.0.1", 7401},
        {"x://127.0.0.1:7401", 1, "127.0.0.1", 7401},
        {"zfu64_706", 0, "zfu64_706", 0},
        {"zovremote://" + std::string(2048, 'h'), -1, "", 0},
    };
    for (const Case &c : cases) {
        // Cut to 40 characters because the last address is 2060 long.
        SCOPED_TRACE(c.url.substr(0, 40));
        // The buffer is larger than the 2048 character host, so the refusal of that case does not
        // come from a lack of room here.
        char host[4096] = {};
        long port = 0;
        EXPECT_EQ(tcpconnection_grokurl(c.url.c_str(), host, sizeof host, &port), c.kind);
        if (c.kind >= 0) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
    char path[256];
    ASSERT_EQ(tcpconnection_getsocketpath("zfu64_706", path, sizeof path), 0);
    EXPECT_EQ(std::string(path), socketFolder() + "/zfu64_706");
    // The folder, a slash and 100 characters make at least 119 bytes. They would fit the 256 byte
    // buffer, so it is the limit on socket paths that refuses them.
    EXPECT_EQ(tcpconnection_getsocketpath(std::string(100, 'n').c_str(), path, sizeof path), -1)
        << "a socket path over 103 bytes cannot be used";
}

TEST_F(RemoteConnection, ConnectsOnlyToLoopbackAddressesThatListen)
{
    const int port = testPort() + 1;
    ASSERT_EQ(startListening(listener, longAtom(port)), 0);
    const std::string p = std::to_string(port);
    // The failing cases are a host that is not loopback, a loopback port where nothing listens,
    // and a local name without a socket.
    struct Case {
        std::string address;
        long result;
    } cases[] = {
        {"zovremote://127.0.0.1:" + p, 0}, {"127.0.0.1:" + p, 0}, {"x://127.0.0.1:" + p, 0},
        {"localhost:" + p, 0},             {"10.1.2.3:" + p, -1}, {"127.0.0.1:" + std::to_string(port + 1), -1},
        {"nosuchname_socket", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        // Each case gets a new client, so an earlier connection cannot affect what isconnected
        // says.
        t_object *client = zov::remote::newTcpConnection();
        EXPECT_EQ(connectTo(client, c.address), c.result);
        EXPECT_EQ(reinterpret_cast<long>(object_method(client, gensym("isconnected"))), c.result == 0 ? 1 : 0);
        object_free(client);
    }
    EXPECT_EQ(reinterpret_cast<long>(object_method(listener, gensym("stoplistening"))), 0);
    // Uses an address that connected in the loop above, so only the stopped listener can explain
    // the failure.
    t_object *late = zov::remote::newTcpConnection();
    EXPECT_EQ(connectTo(late, "127.0.0.1:" + p), -1) << "stopped listening";
    object_free(late);
}

TEST_F(RemoteConnection, AnIdleConnectionAnswersWithoutASocket)
{
    EXPECT_EQ(reinterpret_cast<long>(object_method(listener, gensym("stoplistening"))), 0);
    EXPECT_EQ(reinterpret_cast<long>(object_method(listener, gensym("isconnected"))), 0);
    EXPECT_EQ(reinterpret_cast<long>(object_method(listener, gensym("disconnect"))), -1);
    char c;
    // Without a socket, read answers -1 but write answers 0, so a caller cannot test both for
    // failure in the same way.
    EXPECT_EQ(reinterpret_cast<long>(object_method(listener, gensym("read"), &c, reinterpret_cast<void *>(1L))), -1);
    EXPECT_EQ(reinterpret_cast<long>(object_method(listener, gensym("write"), &c, reinterpret_cast<void *>(1L))), 0);
    t_atom one = longAtom(1);
    EXPECT_EQ(reinterpret_cast<long>(object_method(listener, gensym("startlistening"), gensym("startlistening"),
                                                   reinterpret_cast<void *>(1L), &one)),
              -1)
        << "listening needs a place and an owner";
}

TEST_F(RemoteConnection, ALocalListenerReplacesAStaleSocketFile)
{
    // The process id in the name keeps test runs at the same time from using one another's socket
    // file.
    const std::string name = "stale_" + std::to_string(::getpid());
    char path[256];
    ASSERT_EQ(tcpconnection_getsocketpath(name.c_str(), path, sizeof path), 0);
    ::mkdir(socketFolder().c_str(), 0700);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy fits because tcpconnection_getsocketpath has just accepted the path, and it refuses
    // those over 103 bytes.
    std::strcpy(address.sun_path, path);
    // Binding creates the file. A later plain bind to the same path would fail with the address in
    // use, which is the state the listener has to cope with.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd); /* the file stays, as after a process that ended without removing it */
    struct stat st;
    ASSERT_EQ(::stat(path, &st), 0);

    ASSERT_EQ(startListening(listener, symbolAtom(name.c_str())), 0);
    // Read again because the listener has put a new file in place of the one examined above.
    ASSERT_EQ(::stat(path, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "bound so that only this user can connect";
    t_object *client = zov::remote::newTcpConnection();
    // A stale file would refuse the connection, so success shows that a live socket is behind the
    // name.
    EXPECT_EQ(connectTo(client, name), 0);
    object_free(client);
    object_method(listener, gensym("stoplistening"));
    ::unlink(path);
}

TEST_F(RemoteConnection, ASocketFolderOpenToOthersOrNotOursRefusesLocalListening)
{
    const std::string folder = socketFolder();
    ::mkdir(folder.c_str(), 0700);
    const std::string name = "modes_" + std::to_string(::getpid());
    // Each mode gives something to group or others: 0755 read and search to both, 0770 everything
    // to the group, 0701 only search to others. A single extra bit is enough for a refusal.
    for (mode_t mode : {0755, 0770, 0701}) {
        // The trace prints the mode in decimal, so 0755 shows as 493.
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
        const long result = startListening(listener, symbolAtom(name.c_str()));
        ::chmod(folder.c_str(), 0700);
        // Checked only after the folder is back at 0700, so a failed expectation does not leave it
        // open for the tests that follow.
        EXPECT_EQ(result, -1);
    }
    /* Another user's folder (only a superuser can make one here to try). */
    if (::chown(folder.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) == 0) {
        const long result = startListening(listener, symbolAtom(name.c_str()));
        ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
        EXPECT_EQ(result, -1);
    }
    // The same name now works, which shows that the refusals above came from the folder's mode or
    // owner and not from the name.
    EXPECT_EQ(startListening(listener, symbolAtom(name.c_str())), 0);
    object_method(listener, gensym("stoplistening"));
    char path[256];
    tcpconnection_getsocketpath(name.c_str(), path, sizeof path);
    ::unlink(path);
}

TEST_F(RemoteConnection, APipeCarriesAMessageAndItsFilesAreThisUsersOnly)
{
    const std::string name = "pipe_" + std::to_string(::getpid());
    t_object *pipeListener = zov::remote::newPipeConnection();
    // Set by the handler, possibly on another thread, and read by the test. It is static because a
    // lambda without captures, as a method pointer needs, can still reach it.
    static t_object *handed = nullptr;
    struct Keep {
        t_object ob;
    };
    static t_class *keepClass = [] {
        t_class *c = class_new("remotepipekeeper", nullptr, nullptr, sizeof(Keep), nullptr, 0);
        class_addmethod(c, zov::asMethod(+[](Keep *, t_object *connection) {
                            // The release store pairs with the acquire loads below, so the test
                            // sees a complete connection once it sees the pointer. This owner
                            // keeps the connection, and the test frees it at the end.
                            __atomic_store_n(&handed, connection, __ATOMIC_RELEASE);
                        }),
                        "handleconnection", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    t_object *keeper = static_cast<t_object *>(object_alloc(keepClass));
    t_atom args[2] = {symbolAtom(name.c_str()), objectAtom(keeper)};
    ASSERT_EQ(reinterpret_cast<long>(object_method(pipeListener, gensym("startlistening"), gensym("startlistening"),
                                                   reinterpret_cast<void *>(2L), args)),
              0);
    t_object *client = zov::remote::newPipeConnection();
    long connected = -1;
    // Retries every 10 ms, for about 5 seconds at most, as the pipes may not be ready the moment
    // startlistening returns.
    for (int i = 0; i < 500 && connected != 0; ++i) {
        connected = connectTo(client, name);
        if (connected != 0)
            usleep(10000);
    }
    ASSERT_EQ(connected, 0);
    struct stat st;
    ASSERT_EQ(::stat((socketFolder() + "/" + name + "_in").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Tried on the client that is already connected; the message sent next shows that the refused
    // attempt leaves its connection usable.
    EXPECT_EQ(connectTo(client, "../elsewhere"), -1) << "pipes live in the socket folder only";
    // Sends only the first atom of args, the pipe's name, which is compared on the other side.
    ASSERT_EQ(zovremote_sendmessage(client, gensym("object_get"), 1, args, 0, 0, nullptr), 0);
    // Waits up to about 3 seconds for the listener to hand over its end of the pipe.
    for (int i = 0; i < 3000 && !__atomic_load_n(&handed, __ATOMIC_ACQUIRE); ++i)
        usleep(1000);
    t_object *server = __atomic_load_n(&handed, __ATOMIC_ACQUIRE);
    ASSERT_TRUE(server);
    t_symbol *selector = nullptr;
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    EXPECT_EQ(zovremote_readmessage(server, &selector, &argc, &argv, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(selector, gensym("object_get"));
    ASSERT_EQ(argc, 1);
    // gensym gives one symbol for equal text, so comparing the pointers compares the names.
    EXPECT_EQ(argv[0].a_w.w_sym, gensym(name.c_str()));
    // The reader allocated the argument array, and the caller has to free it.
    sysmem_freeptr(argv);
    object_free(client);
    // The listener goes before the keeper, since it hands its connections to that object.
    object_free(pipeListener);
    object_free(server);
    object_free(keeper);
}

// Connects to this machine's own IPv4 addresses outside loopback. A listener bound to all
// interfaces would accept these, while one bound to loopback does not.
TEST_F(RemoteConnection, ATcpListenerTakesNoPeerFromAnotherInterface)
{
    const int port = testPort() + 1;
    ASSERT_EQ(startListening(listener, longAtom(port)), 0);
    ifaddrs *all = nullptr;
    ASSERT_EQ(::getifaddrs(&all), 0);
    int tried = 0;
    for (ifaddrs *i = all; i; i = i->ifa_next) {
        // An interface may have no address at all, so the pointer is tested before the family is
        // read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        // A copy, so that setting the port leaves the system's list as it was.
        sockaddr_in to = *reinterpret_cast<sockaddr_in *>(i->ifa_addr);
        if ((ntohl(to.sin_addr.s_addr) >> 24) == 127)
            continue;
        to.sin_port = htons(static_cast<uint16_t>(port));
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        SCOPED_TRACE(i->ifa_name);
        EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
        ::close(fd);
        ++tried;
    }
    ::freeifaddrs(all);
    // With no address to try, the loop has checked nothing, so the test is reported as skipped and
    // not as passed.
    if (tried == 0)
        GTEST_SKIP() << "this machine has no interface besides loopback";
}
