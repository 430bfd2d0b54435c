/* Any bytes as the request of one connection to this process's remote-object server, whose
   handlers reach fixture objects ("remotetest_named" and those the request makes); the reply,
   when one comes, is read back as a client reads it. The checks: a reply answers the request's
   selector with "_response" and an integer error first. What a request made or found is let go
   again by its id. */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzzcheck.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "remotetest.h"
#include "web/remote/remote.h"
#include "web/remote/server.h"

namespace {

int g_wirePort = 0;

/* The whole request written, the writing side closed, the reply gathered until the server
   closes, the main queues pumped meanwhile (the requests run there). */
std::string wireExchange(const uint8_t *data, size_t size)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(g_wirePort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0) {
        size_t sent = 0;
        while (sent < size) {
            ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        for (;;) {
            zovtest::pumpQueues();
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1) == 0)
                continue;
            char buffer[4096];
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            reply.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    zovtest::pumpQueues();
    return reply;
}

/* The selector as the server reads it: the first line without its carriage returns, the text
   after "message " up to a space or a zero byte, at most 2,047 bytes. */
std::string requestSelector(const uint8_t *data, size_t size)
{
    std::string line;
    for (size_t i = 0; i < size && data[i] != '\n'; ++i)
        if (data[i] != '\r')
            line += static_cast<char>(data[i]);
    line = line.substr(0, std::strlen(line.c_str()));
    size_t at = line.find("message ", line.find("remote "));
    if (at == std::string::npos)
        return {};
    size_t end = line.find(' ', at + 8);
    return line.substr(at + 8, std::min<size_t>(end == std::string::npos ? std::string::npos : end - at - 8, 2047));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovtest::startRemoteWorld();
    gensym("remotetest_named")->s_thing = object_new(gensym("nobox"), gensym("remotefixture"));
    g_wirePort = zovtest::testPort() + 1;
    t_object *server = zovserver_new();
    t_atom port;
    atom_setlong(&port, g_wirePort);
    zovserver_start(server, nullptr, 1, &port);
    zovtest::pumpQueues();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string reply = wireExchange(data, size);
    if (!reply.empty()) {
        zovtest::ConnectionPair pair;
        EXPECT_TRUE(pair.server);
        pair.sendRaw(reply, true);
        t_symbol *selector = nullptr;
        t_atom_long argc = 0, flags = 0, length = 0;
        t_atom *argv = nullptr;
        char *content = nullptr;
        EXPECT_EQ(zovremote_doreadmessage(pair.server, &selector, &argc, &argv, &flags, &length, &content), 0);
        EXPECT_TRUE(selector);
        EXPECT_EQ(std::string(selector ? selector->s_name : ""), requestSelector(data, size) + "_response");
        EXPECT_GE(argc, 1);
        if (argc >= 1) {
            EXPECT_EQ(argv[0].a_type, ATOM_LONG);
        }
        /* What the input made or found is let go by its id, as its proxy would. */
        if (selector && argc >= 2 && argv[0].a_w.w_long == 0 &&
            (selector == gensym("object_get_response") || selector == gensym("object_new_typed_response"))) {
            std::string request = "remote message object_free " + std::to_string(argv[1].a_w.w_long) +
                                  std::string(1, '\0') + "\r\n";
            wireExchange(reinterpret_cast<const uint8_t *>(request.data()), request.size());
        }
        sysmem_freeptr(argv);
        sysmem_freeptr(content);
    }
    return 0;
}
