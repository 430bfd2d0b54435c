/* One end of the web host's channel: a SOCK_SEQPACKET socket that carries frames of at most
   kMaxFrameBytes. A frame travels as packets of at most kPacketBytes, each led by one byte
   that says whether more of the frame follows, so a frame is not bound by the socket's buffer;
   a frame may carry one file descriptor (a shared-memory buffer) with SCM_RIGHTS.
   Sends are serialised by the channel's own lock, so any thread may send; one thread reads. */
#ifndef ZOV_WEB_CHANNEL_CHANNEL_H
#define ZOV_WEB_CHANNEL_CHANNEL_H

#include <cstddef>
#include <mutex>
#include <string>

namespace zov::web {

inline constexpr std::size_t kMaxFrameBytes = std::size_t{64} << 20;
inline constexpr std::size_t kPacketBytes = 60 * 1024;

/* A received descriptor, closed when the holder lets it go. */
class ReceivedFd {
public:
    ReceivedFd() = default;
    explicit ReceivedFd(int fd) : fd_(fd) {}
    ReceivedFd(const ReceivedFd &) = delete;
    ReceivedFd &operator=(const ReceivedFd &) = delete;
    ReceivedFd(ReceivedFd &&other) noexcept : fd_(other.release()) {}
    ReceivedFd &operator=(ReceivedFd &&other) noexcept;
    ~ReceivedFd() { reset(); }
    int get() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

class WebChannel {
public:
    enum class Read { frame, nothingYet, closed };

    explicit WebChannel(int fd) : fd_(fd) {}
    WebChannel(const WebChannel &) = delete;
    WebChannel &operator=(const WebChannel &) = delete;
    ~WebChannel();

    /* Two connected ends; false when the socket pair cannot be made. Both ends are close-on-exec. */
    static bool makePair(int &a, int &b);

    int fd() const { return fd_; }

    /* False when the frame is too long or the peer is gone. passFd is sent with the first
       packet and stays the caller's. */
    bool send(const std::string &frame, int passFd = -1);

    /* Waits up to timeoutMs (-1 for ever, 0 not at all) for a whole frame. A frame over the
       limit is dropped whole and reading goes on; a descriptor beyond the first of a frame is
       closed. A partly read frame is kept for the next call. */
    Read receive(std::string &frame, ReceivedFd &fd, int timeoutMs);

    /* Ends the conversation for the reader too (a blocked receive returns closed). */
    void shutdown();

private:
    enum class Packet { piece, none, closed };
    Packet readPacket(int timeoutMs);

    int fd_;
    std::mutex sendLock_; // guards the order of packets on the socket
    std::string assembling_;
    ReceivedFd assemblingFd_;
    bool dropping_ = false;
    bool lastPiece_ = false;
};

} // namespace zov::web

#endif
