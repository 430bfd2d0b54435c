/* The byte streams under a connection: a TCP socket of the toolkit, or a local stream socket
   of our own (the toolkit has none), with the few operations the connections need. */
#ifndef ZOV_WEB_REMOTE_STREAMS_H
#define ZOV_WEB_REMOTE_STREAMS_H

#include <memory>
#include <string>

namespace zov::remote {

class ByteStream {
public:
    virtual ~ByteStream() = default;
    /* Bytes read now (at most count, at least 1 unless the peer closed: 0, or failed: -1). */
    virtual int readSome(void *buffer, int count) = 0;
    virtual int write(const void *bytes, int count) = 0;
    /* 1 readable, 0 time limit passed, -1 failure; ms < 0 waits without limit. */
    virtual int waitReadable(int ms) = 0;
    virtual void close() = 0;
    virtual bool isConnected() const = 0;
    virtual int handle() const = 0;
    virtual bool local() const = 0;
    /* The next accepted peer of a listener, or null. */
    virtual std::unique_ptr<ByteStream> accept() = 0;
};

/* A loopback TCP connection to the port (host must be a loopback address), within ms. */
std::unique_ptr<ByteStream> connectTcp(const std::string &host, int port, int ms);
/* A TCP listener on 127.0.0.1 only. */
std::unique_ptr<ByteStream> listenTcp(int port);
std::unique_ptr<ByteStream> connectLocal(const std::string &path, int ms);
/* A local listener at the path: the socket folder checked, a stale file replaced, bound with
   the mask 0177 so that only this user can connect. */
std::unique_ptr<ByteStream> listenLocal(const std::string &path);

/* Whether the name resolves to a loopback address; its dotted form in numeric. */
bool loopbackHost(const std::string &host, std::string &numeric);

} // namespace zov::remote

#endif
