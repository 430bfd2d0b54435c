/* The peer of the two-process tests and of the benchmark: a process with its own server on the
   port given, "remotetest_named" bound to a remotefixture, and a main loop that pumps its
   queues. Sent "calls" address count (to "remotepeer_control"), its main thread calls "add" on
   the other process's "remotetest_named" that many times, between pumps, while the other
   process calls it; "quit" ends it.

   remotepeer PORT | local        (a server on the TCP port, or on the local sockets)
   remotepeer PORT drive ADDRESS  (also reads commands from standard input, one a line, and
                                  answers each on standard output: "create" makes a "print"
                                  named "peer" at ADDRESS, calls it with "list 20 22" and frees
                                  it; "sync" makes a "remotezovpathsync" there whose peer is
                                  this process's "remotepeer_paths", which prints each path
                                  announced to it; "unsync" frees that; "quit" ends it)
   remotepeer echo PATH REPLY     (no objects: each connection to the Unix socket at PATH is read
                                  to its line end and answered with REPLY, its zero byte and CR
                                  LF, for the benchmark's plain request and reply) */

#include <atomic>
#include <poll.h>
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

/* The other process's server may not listen yet: it starts on its queue after the click. */
t_object *made(const std::string &address, const char *space, const char *cls, const char *argument)
{
    t_atom arg;
    atom_setsym(&arg, gensym(argument));
    for (int tries = 0; tries < 3000; ++tries) {
        if (t_object *proxy = remote_object_new_typed(address.c_str(), gensym(space), gensym(cls), 1, &arg, 0, nullptr))
            return proxy;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

void answer(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void driveCommand(const std::string &address, const std::string &command)
{
    static t_object *sync = nullptr;
    if (command == "create") {
        t_object *print = made(address, "box", "print", "peer");
        t_atom args[2];
        atom_setlong(args, 20);
        atom_setlong(args + 1, 22);
        t_atom result;
        const t_atom_long err = print ? remote_object_method_typed(print, gensym("list"), 2, args, &result, 0, nullptr)
                                      : -1;
        if (print)
            object_free(print);
        answer(print ? "created, called " + std::to_string(err) + ", freed" : "not created");
    } else if (command == "sync") {
        sync = made(address, "nobox", "remotezovpathsync", "remotepeer_paths");
        answer(sync ? "synced" : "not synced");
    } else if (command == "unsync" && sync) {
        object_free(sync);
        sync = nullptr;
        answer("unsynced");
    } else if (command == "quit") {
        g_quit = true;
    }
}

/* The commands on standard input, taken whole lines at a time, without blocking the loop. */
void driveFromInput(const std::string &address)
{
    static std::string pending;
    pollfd input{0, POLLIN, 0};
    if (::poll(&input, 1, 5) <= 0)
        return;
    char bytes[256];
    const ssize_t n = ::read(0, bytes, sizeof bytes);
    if (n <= 0) {
        g_quit = true;
        return;
    }
    pending.append(bytes, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
        const std::string command = pending.substr(0, end);
        pending.erase(0, end + 1);
        driveCommand(address, command);
    }
}

t_atom_long pathAnnounced(Control *, t_symbol *s, long argc, t_atom *argv, t_atom *rv)
{
    std::string line = s->s_name;
    for (long i = 0; i < argc; ++i)
        line += " " + (argv[i].a_type == ATOM_SYMBOL ? std::string(argv[i].a_w.w_sym->s_name)
                                                     : std::to_string(atom_getlong(argv + i)));
    answer(line);
    atom_setlong(rv, 0);
    return 0;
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
    t_class *paths = class_new("remotepeerpaths", nullptr, nullptr, sizeof(Control), nullptr, 0);
    class_addmethod(paths, zov::asMethod(&pathAnnounced), "addpath", ATOM_VARLIST_RESULT, 0);
    class_addmethod(paths, zov::asMethod(&pathAnnounced), "removepath", ATOM_VARLIST_RESULT, 0);
    class_register(gensym("nobox"), paths);
    gensym("remotepeer_paths")->s_thing = object_alloc(paths);
    const std::string driven = argc >= 4 && std::string(argv[2]) == "drive" ? argv[3] : "";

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
        else if (!driven.empty())
            driveFromInput(driven);
        else
            zovtest::waitForQueuedWork(5);
    }
    object_free(server);
    zovtest::pumpQueues();
    return 0;
}
