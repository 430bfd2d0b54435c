/* TCP goes through the toolkit's StreamingSocket for connecting, listening and accepting;
   bytes move on its descriptor with send(MSG_NOSIGNAL), so that a peer gone away gives an
   error and not SIGPIPE. Local stream sockets are ours, on the same descriptor calls. */

#include "web/remote/streams.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <juce_core/juce_core.h>

#include "web/remote/connection.h"

namespace zov::remote {

namespace {

// How many local peers may queue between two accept calls; the kernel may cap it lower.
constexpr int socketBacklog = 128;

// Turns poll's answer into the three results of waitReadable. A hang-up or socket error counts as
// readable too, since poll reports both unasked; the recv that follows tells which it was.
int pollReadable(int fd, int ms)
{
    // poll skips a negative descriptor and would wait out the whole limit, so a closed stream
    // fails here at once.
    if (fd < 0)
        return -1;
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        int n = ::poll(&p, 1, ms < 0 ? -1 : ms);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        return n > 0 ? 1 : 0;
    }
}

// One recv, repeated only when a signal interrupts it. It may give fewer bytes than count, so a
// caller that needs them all has to loop.
int recvSome(int fd, void *buffer, int count)
{
    for (;;) {
        ssize_t n = ::recv(fd, buffer, static_cast<size_t>(count), 0);
        if (n < 0 && errno == EINTR)
            continue;
        return static_cast<int>(n);
    }
}

// Loops because a stream socket may take only part of the bytes: if send takes 6 of 10, the next
// turn sends 4 from offset 6. A failure midway returns the part already sent, and -1 only when
// nothing went out, so callers must compare the result with count.
int sendAll(int fd, const void *bytes, int count)
{
    int sent = 0;
    const char *p = static_cast<const char *>(bytes);
    while (sent < count) {
        ssize_t n = ::send(fd, p + sent, static_cast<size_t>(count - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return sent > 0 ? sent : -1;
        sent += static_cast<int>(n);
    }
    return sent;
}

class TcpStream final : public ByteStream {
public:
    /* A message goes out in up to five writes: without TCP_NODELAY the later ones wait for
       the peer's delayed acknowledgement. */
    explicit TcpStream(std::unique_ptr<juce::StreamingSocket> s) : socket_(std::move(s))
    {
        int on = 1;
        if (socket_->getRawSocketHandle() >= 0)
            ::setsockopt(socket_->getRawSocketHandle(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    int readSome(void *buffer, int count) override { return recvSome(handle(), buffer, count); }
    int write(const void *bytes, int count) override { return sendAll(handle(), bytes, count); }
    int waitReadable(int ms) override { return pollReadable(handle(), ms); }
    void close() override { socket_->close(); }
    bool isConnected() const override { return socket_->isConnected(); }
    int handle() const override { return socket_->getRawSocketHandle(); }
    bool local() const override { return false; }
    std::unique_ptr<ByteStream> accept() override
    {
        // The caller owns the plain pointer the toolkit returns; wrapping it in a TcpStream also
        // turns TCP_NODELAY on for the accepted side.
        juce::StreamingSocket *peer = socket_->waitForNextConnection();
        if (!peer)
            return nullptr;
        return std::make_unique<TcpStream>(std::unique_ptr<juce::StreamingSocket>(peer));
    }

private:
    std::unique_ptr<juce::StreamingSocket> socket_;
};

// Owns its descriptor, which is -1 once closed, so that later calls fail. Both members are atomic
// because close may come from another thread.
class LocalStream final : public ByteStream {
public:
    LocalStream(int fd, bool connected) : fd_(fd), connected_(connected) {}
    ~LocalStream() override { close(); }
    int readSome(void *buffer, int count) override { return recvSome(fd_, buffer, count); }
    int write(const void *bytes, int count) override { return sendAll(fd_, bytes, count); }
    int waitReadable(int ms) override { return pollReadable(fd_, ms); }
    /* From another thread than a listener's accept: shutdown wakes it, close alone would not. */
    void close() override
    {
        // Swapping in -1 lets one caller take the descriptor: when the destructor follows an
        // explicit close, it finds -1 and closes nothing.
        int fd = fd_.exchange(-1);
        if (fd >= 0) {
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
        connected_ = false;
    }
    bool isConnected() const override { return connected_; }
    int handle() const override { return fd_; }
    bool local() const override { return true; }
    std::unique_ptr<ByteStream> accept() override
    {
        int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            return nullptr;
        return std::make_unique<LocalStream>(peer, true);
    }

private:
    std::atomic<int> fd_;
    std::atomic<bool> connected_;
};

// A path of 103 bytes passes and one of 104 is refused, even where sun_path has more room; the
// second size test covers systems with less. The copy includes the terminating zero.
bool localAddress(const std::string &path, sockaddr_un &address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() > 103 || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

bool loopbackHost(const std::string &host, std::string &numeric)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    bool ok = false;
    for (addrinfo *a = found; a && !ok; a = a->ai_next) {
        auto *in = reinterpret_cast<sockaddr_in *>(a->ai_addr);
        if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
            numeric = text;
            ok = true;
        }
    }
    ::freeaddrinfo(found);
    return ok;
}

std::unique_ptr<ByteStream> connectTcp(const std::string &host, int port, int ms)
{
    std::string numeric;
    if (port <= 0 || port > 65535 || !loopbackHost(host, numeric))
        return nullptr;
    auto socket = std::make_unique<juce::StreamingSocket>();
    // Connects to the numeric address just checked and not to the name, which could resolve
    // differently a second time.
    if (!socket->connect(numeric, port, ms))
        return nullptr;
    return std::make_unique<TcpStream>(std::move(socket));
}

std::unique_ptr<ByteStream> listenTcp(int port)
{
    if (port <= 0 || port > 65535)
        return nullptr;
    auto socket = std::make_unique<juce::StreamingSocket>();
    if (!socket->createListener(port, "127.0.0.1"))
        return nullptr;
    return std::make_unique<TcpStream>(std::move(socket));
}

std::unique_ptr<ByteStream> connectLocal(const std::string &path, int ms)
{
    sockaddr_un address;
    if (!localAddress(path, address))
        return nullptr;
    // Non-blocking during the connect only, so that one that cannot finish at once does not hold
    // the caller without limit.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return nullptr;
    bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (!connected && (errno == EINPROGRESS || errno == EAGAIN)) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        connected = ::poll(&p, 1, ms) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
                    error == 0;
    }
    // Back to blocking mode, which the stream calls rely on: sendAll takes EAGAIN for a failure.
    // No stream owns fd yet, so it is closed by hand here.
    if (!connected || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<LocalStream>(fd, true);
}

std::unique_ptr<ByteStream> listenLocal(const std::string &path)
{
    sockaddr_un address;
    std::string folder;
    // The path must begin with the folder socketFolderReady gives; this is tested before the
    // unlink below removes whatever is at the path.
    if (!localAddress(path, address) || !socketFolderReady(folder) || path.rfind(folder + "/", 0) != 0)
        return nullptr;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    // The stream owns fd from here, so the failure return below closes it.
    auto stream = std::make_unique<LocalStream>(fd, false);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::unlink(path.c_str()); /* a socket file left by a process that ended without closing */
    // bind creates the socket file under this mask: 0777 without 0177 leaves 0600. The mask
    // belongs to the whole process, so it is put back before the result is even looked at.
    mode_t mask = ::umask(0177);
    int bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::umask(mask);
    if (bound != 0 || ::listen(fd, socketBacklog) != 0)
        return nullptr;
    return stream;
}

} // namespace zov::remote
