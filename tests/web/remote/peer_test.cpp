/* Two processes: this one and the peer program, each with its server, creating, calling and
   freeing objects in each other from their main threads. */

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "remotetest.h"
#include "testatoms.h"
#include "web/remote/remote.h"
#include "web/remote/server.h"

extern char **environ;

using namespace zovtest;

namespace {

// Adds a child process running the peer program, and control, a proxy for an object in it. child
// and control start as 0 and null, so TearDown() can tell how far SetUp() came.
class RemotePeer : public ServedTest {
protected:
    void SetUp() override
    {
        ServedTest::SetUp();
        ours = address;
        peer = std::string(zovserver_getremoteurl()->s_name);
        // The remote URL read above names the port one above this server's, so the child has to
        // listen there. With process id 12345 the server takes 20000 + 345 * 2 = 20690 and the
        // child 20691.
        const std::string peerPort = std::to_string(testPort() + 1);
        char *args[] = {const_cast<char *>(ZOV_REMOTE_PEER), const_cast<char *>(peerPort.c_str()), nullptr};
        ASSERT_EQ(::posix_spawn(&child, ZOV_REMOTE_PEER, nullptr, nullptr, args, environ), 0);
        // The child needs time to start, so the lookup is repeated until it gives a proxy, at most
        // 3000 times with 10 ms in between.
        for (int i = 0; i < 3000 && !control; ++i) {
            control = remote_object_get(peer.c_str(), gensym("remotepeer_control"), 0, nullptr);
            if (!control)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(control) << "the peer answers";
    }

    void TearDown() override
    {
        // A failed assertion in SetUp() still leads here, perhaps with control null. The quit call
        // goes through the proxy, so the proxy is freed after it.
        if (control) {
            t_atom result;
            remote_object_method_typed(control, gensym("quit"), 0, nullptr, &result, 0, nullptr);
            object_free(control);
        }
        int status = 0;
        for (int i = 0; i < 3000 && child > 0 && ::waitpid(child, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A 0 here means the child is still running after some 30 seconds, so it is killed and
        // then reaped. A child already reaped by the loop gives -1 and is left alone. The check of
        // child > 0 matters because kill() with 0 would signal the whole process group.
        if (child > 0 && ::waitpid(child, &status, WNOHANG) == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        ServedTest::TearDown();
    }

    t_object *control = nullptr;
    pid_t child = 0;
    std::string ours, peer;
};

} // namespace

TEST_F(RemotePeer, CreatesCallsAndFreesObjectsInTheOtherProcessWithTraceOnAndOff)
{
    for (char trace : {0, 1, 0}) {
        SCOPED_TRACE(static_cast<int>(trace));
        zov::remote::setTrace(trace != 0);
        t_object *made = remote_object_new_typed(peer.c_str(), gensym("nobox"), gensym("remotefixture"), 0, nullptr, 0,
                                                 nullptr);
        ASSERT_TRUE(made);
        std::vector<t_atom> args = {longAtom(20), longAtom(22)};
        t_atom result;
        EXPECT_EQ(remote_object_method_typed(made, gensym("add"), 2, args.data(), &result, 0, nullptr), 0);
        EXPECT_EQ(atom_getlong(&result), 42);
        object_free(made);
    }
}

TEST_F(RemotePeer, APeerCallsBackWhileThisMainThreadWaitsForItsReply)
{
    t_object *fixture = remote_object_get(peer.c_str(), gensym("remotetest_named"), 0, nullptr);
    ASSERT_TRUE(fixture);
    std::vector<t_atom> args = {symbolAtom(ours.c_str()), symbolAtom("called back")};
    t_atom result;
    // The word lands in this process's recorded() although the test pumps no queue: the nested
    // "record" request is served while this call waits.
    EXPECT_EQ(remote_object_method_typed(fixture, gensym("callback"), 2, args.data(), &result, 0, nullptr), 0);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"called back"}));
    object_free(fixture);
}

TEST_F(RemotePeer, BothMainThreadsCallingEachOtherFinish)
{
    const long calls = 300;
    t_object *fixture = remote_object_get(peer.c_str(), gensym("remotetest_named"), 0, nullptr);
    ASSERT_TRUE(fixture);
    std::vector<t_atom> start = {symbolAtom(ours.c_str()), longAtom(calls)};
    t_atom result;
    ASSERT_EQ(remote_object_method_typed(control, gensym("calls"), 2, start.data(), &result, 0, nullptr), 0);
    long answered = 0;
    for (long i = 0; i < calls; ++i) {
        std::vector<t_atom> args = {longAtom(i), longAtom(1)};
        // The expected sum differs from call to call, so a reply belonging to another call is not
        // counted: i = 41 must give 42.
        if (remote_object_method_typed(fixture, gensym("add"), 2, args.data(), &result, 0, nullptr) == 0 &&
            atom_getlong(&result) == i + 1)
            ++answered;
    }
    EXPECT_EQ(answered, calls);
    long peerDone = -1;
    // Asks again while the answer is negative. The queues are pumped in each round so that
    // requests of the peer waiting in them get served.
    for (int i = 0; i < 6000 && peerDone < 0; ++i) {
        pumpQueues();
        remote_object_method_typed(control, gensym("done"), 0, nullptr, &result, 0, nullptr);
        peerDone = atom_getlong(&result);
        if (peerDone < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(peerDone, calls) << "every call of the peer was answered too";
    object_free(fixture);
}
