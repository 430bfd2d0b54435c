/* Remote objects between two processes: remote_object_method_typed ("add" 1 2) on an object of
   the peer program (tests/web/remote/peer) over its local socket, beside a plain request and
   reply of the same bytes over a Unix socket to the same program in its echo mode (a fresh
   connection each, as the protocol makes); and both main threads calling each other 10,000
   times (counter calls_per_s, both directions together). */
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "remotetest.h"
#include "web/remote/remote.h"
#include "web/remote/server.h"

// Times calls that cross a process boundary, with a spawned peer program at the other end. Each
// benchmark starts its own peer, polls until it answers, runs the timed loop, checks the answer
// and then ends the peer. Polling is needed because a successful spawn says only that the process
// exists, not that it is listening. The two-way benchmark also runs a server in this process, so
// that the peer can call back.
extern char **environ;

namespace {

// These are arrays, not pointers, so that sizeof gives the text's length plus its terminating
// zero, which the check on the reply size relies on.
const char kRequest[] = "remote message object_method_typed 1 \"add\" 1 2";
const char kReply[] = "remote message object_method_typed_response 0 3";

pid_t spawnPeer(std::initializer_list<std::string> args)
{
    std::vector<std::string> all = {ZOV_BENCH_REMOTEPEER};
    all.insert(all.end(), args);
    // The pointers refer into the strings of `all`, so that vector must be complete before they
    // are taken: growing it afterwards could move the strings. The list ends with a null pointer,
    // as the spawn call requires.
    std::vector<char *> argv;
    for (std::string &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns an error number, not -1, so anything but 0 is a failure. The 0 returned
    // then is a value endPeer ignores.
    if (::posix_spawn(&pid, ZOV_BENCH_REMOTEPEER, nullptr, nullptr, argv.data(), environ) != 0)
        return 0;
    return pid;
}

void endPeer(pid_t pid)
{
    // Without this test a failed spawn's 0 would reach kill, which takes 0 as the caller's whole
    // process group and would end the benchmark itself. The wait after the signal reaps the child,
    // so it does not stay as a zombie.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

t_object *waitForObject(const char *address, const char *name)
{
    // Up to 3000 tries 10 ms apart, so at least 30 seconds pass before giving up with null. A
    // proxy that is returned belongs to the caller, who frees it.
    for (int i = 0; i < 3000; ++i) {
        if (t_object *p = remote_object_get(address, gensym(name), 0, nullptr))
            return p;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

void BM_RemoteMethodTyped(benchmark::State &state)
{
    zovtest::startRemoteWorld();
    pid_t peer = spawnPeer({"local"});
    t_object *proxy = waitForObject("zfu64_706_LS", "remotetest_named");
    if (!proxy) {
        state.SkipWithError("the peer does not answer");
        endPeer(peer);
        return;
    }
    t_atom args[2];
    atom_setlong(args, 1);
    atom_setlong(args + 1, 2);
    t_atom result;
    for (auto _ : state) {
        remote_object_method_typed(proxy, gensym("add"), 2, args, &result, 0, nullptr);
        benchmark::DoNotOptimize(result);
    }
    // Only the last answer is checked, outside the timing: 1 + 2 must give 3.
    if (atom_getlong(&result) != 3)
        state.SkipWithError("wrong answer");
    object_free(proxy);
    endPeer(peer);
}
// Wall time is used because much of a call is spent waiting for the other process, which this
// process's CPU time would not show.
BENCHMARK(BM_RemoteMethodTyped)->UseRealTime();

void BM_PlainRequestReplyUnixSocket(benchmark::State &state)
{
    // The name includes the effective user id, so different users get different paths. A socket
    // file left by an earlier run is removed, since binding to an existing path fails.
    const std::string path = "/tmp/com.ostrand." + std::to_string(::geteuid()) + "/bench_echo";
    ::unlink(path.c_str());
    pid_t peer = spawnPeer({"echo", path, kReply});
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    std::string request(kRequest);
    // The zero byte is added as a one-character string because appending a literal would stop at
    // it. The request comes to 46 + 1 + 2 = 49 bytes.
    request += std::string(1, '\0') + "\r\n";
    for (int i = 0; i < 3000; ++i) {
        // Each try takes a new socket, as one whose connect has failed cannot be relied on for
        // another attempt.
        int probe = ::socket(AF_UNIX, SOCK_STREAM, 0);
        bool up = ::connect(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(probe);
        if (up)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    size_t replied = 0;
    for (auto _ : state) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            char buffer[256];
            std::string reply;
            // A stream may deliver the reply in pieces, so reading goes on until the last two
            // bytes are CR LF. The size test comes first to keep size() - 2 from wrapping round.
            while (reply.size() < 2 || reply.compare(reply.size() - 2, 2, "\r\n") != 0) {
                ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                reply.append(buffer, static_cast<size_t>(n));
            }
            replied = reply.size();
        }
        ::close(fd);
    }
    // The text is 47 characters, so sizeof is 48 with the zero byte, and CR LF brings the expected
    // reply to 50.
    if (replied != sizeof kReply + 2)
        state.SkipWithError("no reply");
    endPeer(peer);
}
BENCHMARK(BM_PlainRequestReplyUnixSocket)->UseRealTime();

void BM_BothMainThreadsCallEachOther(benchmark::State &state)
{
    zovtest::startRemoteWorld();
    const int port = zovtest::testPort();
    t_object *server = zovserver_new();
    t_atom at;
    atom_setlong(&at, port);
    zovserver_start(server, nullptr, 1, &at);
    zovtest::pumpQueues();
    // Binds a fixture to the name so that it can be looked up here; one already bound is kept.
    if (!gensym("remotetest_named")->s_thing)
        gensym("remotetest_named")->s_thing = object_new(gensym("nobox"), gensym("remotefixture"));
    const std::string ours = "zovremote://127.0.0.1:" + std::to_string(port);
    const std::string theirs = "zovremote://127.0.0.1:" + std::to_string(port + 1);
    // Checks that this process's own server answers before a peer is started, so the failure path
    // has only the server to free.
    if (t_object *self = waitForObject(ours.c_str(), "remotetest_named")) {
        object_free(self);
    } else {
        state.SkipWithError("this process's server does not answer");
        object_free(server);
        return;
    }
    pid_t peer = spawnPeer({std::to_string(port + 1)});
    t_object *control = waitForObject(theirs.c_str(), "remotepeer_control");
    // Asked for once without polling, since finding the control object has already shown that the
    // peer is up.
    t_object *fixture = control ? remote_object_get(theirs.c_str(), gensym("remotetest_named"), 0, nullptr) : nullptr;
    const long calls = 10000;
    long peerDone = -1;
    for (auto _ : state) {
        t_atom start[2], args[2], result;
        // The peer is told where to call back and how often before this side begins its own calls,
        // so that the two streams can overlap.
        atom_setsym(start, gensym(ours.c_str()));
        atom_setlong(start + 1, calls);
        remote_object_method_typed(control, gensym("calls"), 2, start, &result, 0, nullptr);
        atom_setlong(args, 1);
        atom_setlong(args + 1, 2);
        for (long i = 0; i < calls; ++i)
            remote_object_method_typed(fixture, gensym("add"), 2, args, &result, 0, nullptr);
        // A negative count means the peer has not finished. The queues are pumped between
        // questions so that work queued in this process can still run.
        for (int i = 0; i < 60000 && peerDone < 0; ++i) {
            zovtest::pumpQueues();
            remote_object_method_typed(control, gensym("done"), 0, nullptr, &result, 0, nullptr);
            peerDone = atom_getlong(&result);
        }
    }
    // Counts 10,000 calls each way, 20,000 in all, for a single pass; with peerDone not reset
    // inside the loop either, the benchmark depends on Iterations(1).
    state.counters["calls_per_s"] = benchmark::Counter(2.0 * calls, benchmark::Counter::kIsRate);
    if (peerDone != calls)
        state.SkipWithError(("the peer's calls did not all finish: " + std::to_string(peerDone)).c_str());
    // The proxies are freed while the peer still runs, then the peer is ended, and the server it
    // was calling goes last.
    if (fixture)
        object_free(fixture);
    if (control)
        object_free(control);
    endPeer(peer);
    object_free(server);
    zovtest::pumpQueues();
}
BENCHMARK(BM_BothMainThreadsCallEachOther)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
