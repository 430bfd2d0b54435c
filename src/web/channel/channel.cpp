/* The web host's channel (channel.h). */
#include "web/channel/channel.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zov::web {

// Carries whole frames over a packet socket. send cuts a frame into packets, each led by a flag
// byte; on the other end readPacket adds one packet at a time to the assembly members, and receive
// calls it until a packet without the flag ends the frame. Those members outlive a call and have
// no lock, which is why reading belongs to one thread. A descriptor that comes with a frame waits
// in its own holder until the frame is complete.
ReceivedFd &ReceivedFd::operator=(ReceivedFd &&other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

void ReceivedFd::reset(int fd)
{
    // The held descriptor is closed before the new one is stored, so fd must not be the one
    // already held.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

WebChannel::~WebChannel()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool WebChannel::makePair(int &a, int &b)
{
    int fds[2] = {-1, -1};
    // On failure a and b keep their old values; on success the caller owns both ends.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    a = fds[0];
    b = fds[1];
    return true;
}

void WebChannel::shutdown() { ::shutdown(fd_, SHUT_RDWR); }

bool WebChannel::send(const std::string &frame, int passFd)
{
    if (frame.size() > kMaxFrameBytes)
        return false;
    // Held for the whole frame: packets carry no frame id, so packets of two senders in between
    // each other would be joined into one wrong frame.
    std::lock_guard<std::mutex> hold(sendLock_);
    std::size_t at = 0;
    std::vector<char> packet;
    // A 100000-byte frame goes as 61439 bytes with flag 1, then 38561 with flag 0. The test comes
    // last so that an empty frame still sends its flag byte.
    do {
        const std::size_t n = std::min(kPacketBytes - 1, frame.size() - at);
        const bool more = at + n < frame.size();
        packet.assign(1, more ? 1 : 0);
        packet.insert(packet.end(), frame.data() + at, frame.data() + at + n);
        iovec io{packet.data(), packet.size()};
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        if (at == 0 && passFd >= 0) {
            std::memset(control, 0, sizeof control);
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            cmsghdr *c = CMSG_FIRSTHDR(&msg);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(c), &passFd, sizeof(int));
        }
        ssize_t sent;
        // MSG_NOSIGNAL makes a gone peer an error here instead of a SIGPIPE that would end the
        // process.
        do
            sent = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        if (sent != static_cast<ssize_t>(packet.size()))
            return false;
        at += n;
    } while (at < frame.size());
    return true;
}

WebChannel::Packet WebChannel::readPacket(int timeoutMs)
{
    pollfd p{fd_, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&p, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return Packet::none;
    if (ready < 0)
        return Packet::closed;
    static thread_local std::vector<char> buffer(kPacketBytes);
    iovec io{buffer.data(), buffer.size()};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)];
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t got;
    // Does not block even after poll reported the socket readable; if nothing is there after all,
    // the caller hears none.
    do
        got = ::recvmsg(fd_, &msg, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return Packet::none;
    // Descriptors first, so none leaks whatever the packet holds.
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
            if (assemblingFd_.get() < 0 && !dropping_)
                assemblingFd_.reset(fd);
            else
                ::close(fd);
        }
    }
    // Zero means the peer ended, since send puts at least the flag byte in each packet.
    if (got <= 0)
        return Packet::closed;
    const bool more = buffer[0] != 0;
    if (!dropping_) {
        // The mark outlasts this packet, so later pieces of the same frame are discarded too, up
        // to its last one.
        if (assembling_.size() + static_cast<std::size_t>(got - 1) > kMaxFrameBytes) {
            dropping_ = true;
            assembling_.clear();
            assemblingFd_.reset();
        } else {
            assembling_.append(buffer.data() + 1, static_cast<std::size_t>(got - 1));
        }
    }
    lastPiece_ = !more;
    return Packet::piece;
}

WebChannel::Read WebChannel::receive(std::string &frame, ReceivedFd &fd, int timeoutMs)
{
    for (;;) {
        const Packet packet = readPacket(timeoutMs);
        if (packet == Packet::closed)
            return Read::closed;
        if (packet == Packet::none)
            return Read::nothingYet;
        if (!lastPiece_)
            continue;
        if (dropping_) {
            dropping_ = false;
            continue;
        }
        // The swap hands over the text without copying; the caller's old text lands in assembling_
        // and is cleared next.
        frame.swap(assembling_);
        assembling_.clear();
        fd = std::move(assemblingFd_);
        return Read::frame;
    }
}

} // namespace zov::web
