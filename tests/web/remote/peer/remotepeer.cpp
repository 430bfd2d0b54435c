/* The peer of the two-process tests and of the benchmark: a process with its own server on the
   port given, "remotetest_named" bound to a remotefixture, and a main loop that pumps its
   queues. Sent "calls" address count (to "remotepeer_control"), its main thread calls "add" on
   the other process's "remotetest_named" that many times, between pumps, while the other
   process calls it; "quit" ends it.

   remotepeer PORT | local        (a server on the TCP port, or on the local sockets)
   remotepeer echo PATH REPLY     (no objects: each connection to the Unix socket at PATH is read
                                  to its line end and answered with REPLY, its zero byte and CR
                                  LF, for the benchmark's plain request and reply) */

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "remotetest.h"
#include "web/remote/remote.h"
#include "web/remote/server.h"

namespace {

struct Control {
    t_object ob;
};

bool g_quit = false;
std::string g_callAddress;
long g_callsLeft = 0;
long g_callsDone = 0;

t_atom_long controlCalls(Control *, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    if (argc >= 2 && argv[0].a_type == ATOM_SYMBOL) {
        g_callAddress = argv[0].a_w.w_sym->s_name;
        g_callsLeft = atom_getlong(argv + 1);
        g_callsDone = 0;
    }
    atom_setlong(rv, 0);
    return 0;
}

t_atom_long controlDone(Control *, t_symbol *, long, t_atom *, t_atom *rv)
{
    atom_setlong(rv, g_callsLeft == 0 ? g_callsDone : -1);
    return 0;
}

t_atom_long controlQuit(Control *, t_symbol *, long, t_atom *, t_atom *rv)
{
    g_quit = true;
    atom_setlong(rv, 0);
    return 0;
}

void callOnce()
{
    static t_object *proxy = nullptr;
    static std::string proxyAddress;
    if (proxyAddress != g_callAddress) {
        if (proxy)
            object_free(proxy);
        proxy = remote_object_get(g_callAddress.c_str(), gensym("remotetest_named"), 0, nullptr);
        proxyAddress = g_callAddress;
    }
    t_atom args[2];
    atom_setlong(args, 1);
    atom_setlong(args + 1, 2);
    t_atom result;
    if (proxy && remote_object_method_typed(proxy, gensym("add"), 2, args, &result, 0, nullptr) == 0 &&
        atom_getlong(&result) == 3)
        ++g_callsDone;
    --g_callsLeft;
}

int echoServer(const char *path, const std::string &reply)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path);
    ::unlink(path);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0)
        return 1;
    for (;;) {
        int peer = ::accept(fd, nullptr, nullptr);
        if (peer < 0)
            continue;
        char c = 0;
        while (::read(peer, &c, 1) == 1 && c != '\n')
            ;
        ::send(peer, reply.data(), reply.size(), MSG_NOSIGNAL);
        char rest;
        while (::read(peer, &rest, 1) == 1)
            ;
        ::close(peer);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    if (std::string(argv[1]) == "echo")
        return argc < 4 ? 2 : echoServer(argv[2], argv[3] + std::string(1, '\0') + "\r\n");
    zovtest::startRemoteWorld();
    t_class *c = class_new("remotepeercontrol", nullptr, nullptr, sizeof(Control), nullptr, 0);
    class_addmethod(c, zov::asMethod(&controlCalls), "calls", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&controlDone), "done", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&controlQuit), "quit", ATOM_VARLIST_RESULT, 0);
    class_register(gensym("nobox"), c);
    gensym("remotepeer_control")->s_thing = object_alloc(c);
    gensym("remotetest_named")->s_thing = object_new(gensym("nobox"), gensym("remotefixture"));

    t_object *server = zovserver_new();
    t_atom port;
    if (std::string(argv[1]) == "local")
        atom_setsym(&port, gensym("local"));
    else
        atom_setlong(&port, std::atol(argv[1]));
    zovserver_start(server, nullptr, 1, &port);
    while (!g_quit) {
        zovtest::pumpQueues();
        if (g_callsLeft > 0)
            callOnce();
        else
            zovtest::waitForQueuedWork(5);
    }
    object_free(server);
    zovtest::pumpQueues();
    return 0;
}
