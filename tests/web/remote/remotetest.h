/* What the remote-object suites share: the object system with the data and time layers, the
   remote classes, the main queues pumped by hand (standing in for the application's loop), a
   pair of connected connections over a local socket, and "remotefixture", a class whose
   methods a peer calls. */
#ifndef ZOV_TESTS_WEB_REMOTE_REMOTETEST_H
#define ZOV_TESTS_WEB_REMOTE_REMOTETEST_H

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "zov/types.h"

namespace zovtest {

/* Starts the layers (once a process) and registers "remotefixture". */
void startRemoteWorld();
/* Runs what the main queues hold, as the application's loop would. */
void pumpQueues();
/* Sleeps until something is queued for the main thread, at most ms. */
void waitForQueuedWork(int ms);

/* Two ends of one connection: the client end made by "connect", the server end handed to the
   listener's owner. Both freed with the pair. */
struct ConnectionPair {
    ConnectionPair();
    ~ConnectionPair();
    t_object *client = nullptr;
    t_object *server = nullptr;
    /* Writes the bytes from a thread of its own (a writer blocks once the socket is full),
       then closes the client end when asked; once a pair. */
    void sendRaw(const std::string &bytes, bool closeAfter);
    /* Everything the server end receives until the client closes. */
    std::string readAllAtServer();

private:
    std::thread writer_;
};

/* Starts this process's server on testPort() and answers it once it takes connections;
   address is set to its address. */
t_object *startTestServer(std::string &address);

/* A test with this process's server on testPort() and a remotefixture bound to
   "remotetest_named"; both go with the test. */
class ServedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startRemoteWorld(); }
    void SetUp() override;
    void TearDown() override;

    t_object *server = nullptr;
    t_object *named = nullptr;
    std::string address; /* this server's */
};

/* What remotefixture's "record" calls received, in order (main thread only). */
std::vector<std::string> &recorded();

/* How many remotefixture objects were freed. */
int &fixtureFrees();

/* A TCP port for this process's server: processes of one run get different ones. */
int testPort();

} // namespace zovtest

#endif
