/* One class record per transport; the state behind both is a Link: a byte stream (a socket or
   a pipe pair), the listen thread with its stop flag and owner, and the read limit. A listener
   accepts on its own thread and hands each peer, once its uid is this user's, to the owner on
   a detached thread; at most maxConnectionThreads such threads live at once, and a peer beyond
   them is closed unserved. */

#include "web/remote/connection.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <juce_core/juce_core.h>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "web/remote/remote.h"
#include "web/remote/streams.h"

namespace zov::remote {

namespace {

// Time allowed for an outgoing "connect"; the connection that wakes a listener in "stoplistening"
// gets wakeLimitMs instead.
constexpr int connectLimitMs = 100;
constexpr int wakeLimitMs = 1000;
constexpr int maxConnectionThreads = 64;
// Socket reads that want fewer bytes than this go through Link::ahead; larger ones go straight
// into the caller's buffer.
constexpr long readAheadSize = 65536;

// Null means kernelPeerUid is asked. Atomic because listen threads load it while another thread
// may set it.
std::atomic<PeerUidProbe> g_peerProbe{nullptr};
std::atomic<int> g_connectionThreads{0};

/* The pipe pair of the toolkit as a byte stream; a listener reads the first byte itself. */
class PipeStream final : public ByteStream {
public:
    // Hands out the byte the listener took first, then reads on. A one-byte request is met from
    // peeked_ alone without touching the pipe.
    int readSome(void *buffer, int count) override
    {
        if (peeked_ >= 0 && count > 0) {
            *static_cast<char *>(buffer) = static_cast<char>(peeked_);
            // Cleared so that the byte is delivered once.
            peeked_ = -1;
            int more = count > 1 ? pipe.read(static_cast<char *>(buffer) + 1, count - 1, 1) : 0;
            return 1 + (more > 0 ? more : 0);
        }
        // limitMs is what the last waitReadable left; -1 blocks without limit.
        int n = pipe.read(buffer, count, limitMs);
        return n > 0 ? n : (n == 0 ? 0 : -1);
    }
    int write(const void *bytes, int count) override { return pipe.write(bytes, count, -1); }
    // Does not wait: it stores the limit for the next readSome, where the waiting happens, and
    // reports only whether the pipe is open. So connection_read must call it before each readSome.
    int waitReadable(int ms) override
    {
        limitMs = ms;
        return pipe.isOpen() ? 1 : -1;
    }
    void close() override { pipe.close(); }
    bool isConnected() const override { return pipe.isOpen(); }
    // No descriptor; peerIsThisUser takes a negative handle as the mark of a pipe.
    int handle() const override { return -1; }
    bool local() const override { return true; }
    std::unique_ptr<ByteStream> accept() override { return nullptr; }

    juce::NamedPipe pipe;
    // -1 when there is none, otherwise 0 to 255, so that a byte of value 0 or 255 is not mistaken
    // for "none".
    int peeked_ = -1;
    int limitMs = -1;
};

// Made in allocConnection and deleted in connection_free. The listen thread works on it through a
// raw pointer, so it must outlive that thread.
struct Link {
    bool pipe = false;
    // The listening end while this object listens, the peer's stream once it is a connection.
    std::unique_ptr<ByteStream> stream;
    std::mutex streamLock; /* guards stream against the listen thread and "stoplistening" */
    // Joinable exactly while a listener has to be stopped; "stoplistening" goes by this.
    std::thread listener;
    std::atomic<bool> stop{false};
    // Borrowed: it is never freed here, so it has to outlive the listener and the threads that
    // call it.
    t_object *owner = nullptr;
    /* Bytes a socket gave beyond what was asked, for the next reads (a line is read a byte at
       a time); pipes read exactly what is asked. */
    std::vector<char> ahead;
    // Index of the first byte of ahead not yet delivered; equal to ahead.size() when all are
    // spent.
    size_t aheadAt = 0;
    /* Reads fail once this passes (none when not set). */
    bool limited = false;
    std::chrono::steady_clock::time_point deadline;
    /* A pipe's accepted connection: set while it is in use. Its listener makes the next pipe of
       the name only after, or two readers would share one FIFO's bytes. */
    std::shared_ptr<std::atomic<bool>> inUse;
    /* What a listener listens at, for the connection that wakes its accept. */
    int port = 0;
    // Empty for a TCP port, which is how "stoplistening" chooses the way to wake the accept and
    // whether a socket file is to be removed.
    std::string path;
};

struct t_connection {
    // Must stay first: the code casts between t_object and t_connection pointers.
    t_object ob;
    Link *link;
};

t_class *g_tcpClass = nullptr;
t_class *g_pipeClass = nullptr;

Link &linkOf(t_object *x) { return *reinterpret_cast<t_connection *>(x)->link; }

// Returns the uid at the other end, or -1 for any failure, which peerIsThisUser then refuses. A
// local socket answers by itself; for TCP the kernel's socket table is asked over netlink.
long kernelPeerUid(int fd, bool local)
{
    if (fd < 0)
        return -1;
    if (local) {
        ucred cred{};
        socklen_t length = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
            return -1;
        return static_cast<long>(cred.uid);
    }
    /* The loopback peer's socket, looked up by its two ends; its owner is the peer's uid. */
    sockaddr_in self{}, peer{};
    socklen_t selfLength = sizeof self, peerLength = sizeof peer;
    // The lookup below is for IPv4 only, so a socket of another family ends as unknown.
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&self), &selfLength) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0 || self.sin_family != AF_INET)
        return -1;
    int nl = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (nl < 0)
        return -1;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST;
    ask.request.sdiag_family = AF_INET;
    ask.request.sdiag_protocol = IPPROTO_TCP;
    ask.request.idiag_states = ~0u;
    ask.request.id.idiag_sport = peer.sin_port;
    ask.request.id.idiag_dport = self.sin_port;
    ask.request.id.idiag_src[0] = peer.sin_addr.s_addr;
    ask.request.id.idiag_dst[0] = self.sin_addr.s_addr;
    // No cookie is known, so the match is by addresses and ports alone.
    ask.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    long uid = -1;
    // Aligned because it is read in place as a netlink header.
    alignas(nlmsghdr) char answer[8192];
    if (::send(nl, &ask, sizeof ask, 0) == static_cast<ssize_t>(sizeof ask)) {
        ssize_t n = ::recv(nl, answer, sizeof answer, 0);
        auto *h = reinterpret_cast<nlmsghdr *>(answer);
        // An error reply has another message type, and a short one fails the length test; either
        // leaves uid at -1.
        if (n > 0 && NLMSG_OK(h, static_cast<unsigned>(n)) && h->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
            h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg)))
            uid = static_cast<long>(static_cast<inet_diag_msg *>(NLMSG_DATA(h))->idiag_uid);
    }
    ::close(nl);
    return uid;
}

bool peerIsThisUser(const ByteStream &stream)
{
    if (stream.handle() < 0) /* a pipe: its files are this user's and 0600 */
        return true;
    // Loaded once, so that the null test and the call see the same pointer even if it is changed
    // meanwhile.
    PeerUidProbe probe = g_peerProbe.load();
    long uid = probe ? probe(stream.handle(), stream.local()) : kernelPeerUid(stream.handle(), stream.local());
    if (uid == static_cast<long>(::geteuid()))
        return true;
    remoteTrace("tcpconnection: refused a peer of uid %ld\n", uid);
    return false;
}

// Path of a FIFO in the socket folder, or empty on failure. A name with a slash is refused since
// it could lead out of the folder.
std::string pipePathFor(t_symbol *name)
{
    std::string folder;
    if (!name || !name->s_name[0] || std::strchr(name->s_name, '/') || !socketFolderReady(folder))
        return {};
    return folder + "/" + name->s_name;
}

t_connection *allocConnection(bool pipe)
{
    auto *x = static_cast<t_connection *>(object_alloc(pipe ? g_pipeClass : g_tcpClass));
    if (x) {
        x->link = new Link;
        x->link->pipe = pipe;
    }
    return x;
}

// Takes the stream over. When no object can be made the stream is destroyed with the parameter, so
// the caller has nothing to release.
t_object *makeConnection(bool pipe, std::unique_ptr<ByteStream> stream, t_object *owner)
{
    t_connection *x = allocConnection(pipe);
    if (!x)
        return nullptr;
    x->link->stream = std::move(stream);
    x->link->owner = owner;
    return &x->ob;
}

void *tcpNew(t_symbol *, long, t_atom *) { return allocConnection(false); }
void *pipeNew(t_symbol *, long, t_atom *) { return allocConnection(true); }

// Takes the connection over: it is freed here when the cap is reached or no thread starts, and
// otherwise goes to the owner's "handleconnection".
void handOver(t_object *connection, t_object *owner)
{
    // The place is taken before it is checked, so two listeners cannot both get the last one. With
    // 63 live threads fetch_add returns 63 and the peer is served; with 64 it returns 64, and the
    // place is given back.
    if (g_connectionThreads.fetch_add(1) >= maxConnectionThreads) {
        g_connectionThreads.fetch_sub(1);
        object_free(connection);
        return;
    }
    remoteTrace("tcpconnection_listenthread: calling systhread_create\n");
    try {
        std::thread([connection, owner] {
            object_method(owner, gensym("handleconnection"), connection);
            // Given back only after the handler returns, so the cap covers the whole time a peer
            // is served.
            g_connectionThreads.fetch_sub(1);
        }).detach();
    } catch (const std::system_error &e) {
        // The lambda did not run, so its share of the cleanup falls here.
        g_connectionThreads.fetch_sub(1);
        remoteTrace("tcpconnection_listenthread: systhread_create returned error %x\n", e.code().value());
        object_free(connection);
    }
}

void socketListenLoop(Link *l)
{
    while (!l->stop.load()) {
        std::unique_ptr<ByteStream> peer;
        {
            ByteStream *listener = nullptr;
            {
                // The lock covers only the copy of the pointer: accept can block, and
                // "stoplistening" needs the lock to close the stream. The pointer stays valid
                // because the stream is reset only after this thread is joined.
                std::lock_guard<std::mutex> g(l->streamLock);
                listener = l->stream.get();
            }
            if (listener)
                peer = listener->accept();
        }
        remoteTrace("tcpconnection_listenthread: returned %p from waitForNextConnection\n",
                    static_cast<void *>(peer.get()));
        if (!peer) {
            // Keeps an accept that fails at once from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // Stop is tested again because the connection that "stoplistening" makes to wake the
        // accept arrives here as a peer and must not reach the owner.
        if (l->stop.load() || !peerIsThisUser(*peer))
            continue;
        if (t_object *c = makeConnection(false, std::move(peer), l->owner))
            handOver(c, l->owner);
    }
}

// A FIFO has no accept, so each round makes a new pipe and takes the arrival of a first byte as
// the sign of a peer. One peer is served at a time.
void pipeListenLoop(Link *l)
{
    while (!l->stop.load()) {
        auto stream = std::make_unique<PipeStream>();
        if (!stream->pipe.createNewPipe(juce::String(l->path))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // Stays usable across the moves below, which change the owner of the stream and not its
        // address.
        PipeStream *lent = stream.get();
        {
            std::lock_guard<std::mutex> g(l->streamLock);
            l->stream = std::move(stream);
        }
        char first = 0;
        int n = lent->pipe.read(&first, 1, -1);
        std::unique_ptr<ByteStream> taken;
        {
            std::lock_guard<std::mutex> g(l->streamLock);
            // Taken back under the lock, so that from here on "stoplistening" no longer finds this
            // pipe and cannot close it under the peer being served.
            taken = std::move(l->stream);
        }
        // The read ended without a byte or the listener is stopping; the pipe in taken is dropped
        // with this round.
        if (n != 1 || l->stop.load())
            continue;
        // The unsigned cast keeps bytes above 127 from turning negative and being read as "none".
        lent->peeked_ = static_cast<unsigned char>(first);
        // Shared, because the connection may be freed on its own thread while this loop still
        // polls the flag.
        auto inUse = std::make_shared<std::atomic<bool>>(true);
        t_object *c = makeConnection(true, std::move(taken), l->owner);
        if (!c)
            continue;
        linkOf(c).inUse = inUse;
        handOver(c, l->owner);
        // connection_disconnect clears the flag, and connection_free calls it, so freeing the
        // connection also lets the next pipe be made.
        while (inUse->load() && !l->stop.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Does nothing when no listener runs, so it can be called again. It joins the listen thread and so
// must not be called on that thread.
long connection_stoplistening(t_object *x)
{
    Link &l = linkOf(x);
    if (!l.listener.joinable())
        return 0;
    // Before the wake below, or the loop could come out of its accept, find no stop and wait
    // again.
    l.stop.store(true);
    if (l.pipe) {
        std::lock_guard<std::mutex> g(l.streamLock);
        if (auto *p = dynamic_cast<PipeStream *>(l.stream.get()))
            p->pipe.close(); /* ends the pending read of the first byte */
    } else {
        /* A connection of our own makes a waiting accept return; then the listener closes. */
        std::unique_ptr<ByteStream> wake =
            l.path.empty() ? connectTcp("127.0.0.1", l.port, wakeLimitMs) : connectLocal(l.path, wakeLimitMs);
        std::lock_guard<std::mutex> g(l.streamLock);
        if (l.stream)
            l.stream->close();
    }
    // Only after the join may the stream be reset, as the loop uses it through a raw pointer.
    l.listener.join();
    std::lock_guard<std::mutex> g(l.streamLock);
    l.stream.reset();
    if (!l.pipe && !l.path.empty())
        ::unlink(l.path.c_str());
    return 0;
}

// Restarts a running listener. Returns 0, -1 for bad arguments or an address that cannot be
// listened at, or the system's error code when the thread cannot start.
long connection_startlistening(t_object *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 2 || !argv || argv[1].a_type != ATOM_OBJECT)
        return -1;
    Link &l = linkOf(x);
    // Must come before the fields are changed: the old thread reads them, and assigning to a
    // joinable std::thread ends the program.
    connection_stoplistening(x);
    l.stop.store(false);
    l.owner = argv[1].a_w.w_obj;
    l.port = 0;
    l.path.clear();
    // An empty symbol does not count as a name: a pipe then fails, and a socket goes on with port
    // 0.
    bool named = argv[0].a_type == ATOM_SYMBOL && argv[0].a_w.w_sym && argv[0].a_w.w_sym->s_name[0];
    if (l.pipe) {
        l.path = named ? pipePathFor(argv[0].a_w.w_sym) : std::string();
        if (l.path.empty())
            return -1;
    } else if (named) {
        char path[128];
        if (tcpconnection_getsocketpath(argv[0].a_w.w_sym->s_name, path, sizeof path) != 0)
            return -1;
        l.path = path;
        l.stream = listenLocal(l.path);
    } else {
        l.port = static_cast<int>(argv[0].a_type == ATOM_LONG ? argv[0].a_w.w_long
                                  : argv[0].a_type == ATOM_FLOAT ? static_cast<t_atom_long>(argv[0].a_w.w_float)
                                                                 : 0);
        l.stream = listenTcp(l.port);
    }
    // A socket is opened here, so its failure reaches the caller; a pipe is made later on the
    // listen thread, which retries.
    if (!l.pipe && !l.stream)
        return -1;
    try {
        Link *lp = &l;
        l.listener = std::thread(l.pipe ? &pipeListenLoop : &socketListenLoop, lp);
    } catch (const std::system_error &e) {
        l.stream.reset();
        return e.code().value();
    }
    return 0;
}

// A pipe opens a FIFO that exists; otherwise the form of the address decides between TCP
// ("host:port") and a local socket (a bare name). An address that cannot be split leaves stream
// null and gives -1.
long connection_connect(t_object *x, t_symbol *address)
{
    Link &l = linkOf(x);
    if (!address)
        return -1;
    if (l.pipe) {
        std::string path = pipePathFor(address);
        auto stream = std::make_unique<PipeStream>();
        if (path.empty() || !stream->pipe.openExisting(juce::String(path)))
            return -1;
        l.stream = std::move(stream);
        return 0;
    }
    // tcpconnection_grokurl refuses anything over 2,047 bytes, so the host and its final zero fit.
    char host[2048];
    long port = 0;
    long kind = tcpconnection_grokurl(address->s_name, host, sizeof host, &port);
    std::unique_ptr<ByteStream> stream;
    if (kind == 1) {
        stream = connectTcp(host, static_cast<int>(port), connectLimitMs);
    } else if (kind == 0) {
        char path[128];
        if (tcpconnection_getsocketpath(host, path, sizeof path) == 0) {
            remoteTrace("tcpconnection_connect: calling connect\n");
            stream = connectLocal(path, connectLimitMs);
            remoteTrace(stream ? "tcpconnection_connect: succeeded\n" : "tcpconnection_connect: failed!\n");
        }
    }
    // The uid is checked on outgoing connections too, and before the stream is stored, so "write"
    // cannot reach a peer that was refused.
    if (!stream || !peerIsThisUser(*stream))
        return -1;
    l.stream = std::move(stream);
    return 0;
}

// Closes the stream but keeps the object, so "isconnected" can still ask it. Returns -1 when there
// was no stream.
long connection_disconnect(t_object *x)
{
    Link &l = linkOf(x);
    if (l.inUse)
        l.inUse->store(false);
    if (!l.stream)
        return -1;
    l.stream->close();
    return 0;
}

long connection_isconnected(t_object *x)
{
    Link &l = linkOf(x);
    return l.stream && l.stream->isConnected() ? 1 : 0;
}

long connection_write(t_object *x, const char *bytes, long count)
{
    Link &l = linkOf(x);
    if (!l.stream || count <= 0)
        return 0;
    return l.stream->write(bytes, static_cast<int>(count));
}

// Time left for waitReadable: -1 without a limit, 0 once it has passed. Less than a whole
// millisecond rounds down to 0 and counts as passed.
int msLeft(const Link &l)
{
    if (!l.limited)
        return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(l.deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The deadline is a point in time shared by all later reads, not a limit for each: after
// limitReads of 5000, a read that takes 3000 ms leaves 2000 for the rest. Zero or less removes the
// limit.
void limitReads(Link &l, int ms)
{
    l.limited = ms > 0;
    l.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

/* Reads until count, the peer stops sending, or the read deadline passes. */
long connection_read(t_object *x, char *buffer, long count)
{
    Link &l = linkOf(x);
    if (!l.stream || !buffer || count < 0)
        return -1;
    long got = 0;
    while (got < count) {
        // Bytes already received come first, before the deadline is looked at, so they are
        // delivered even when it has passed.
        if (l.aheadAt < l.ahead.size()) {
            size_t take = std::min(l.ahead.size() - l.aheadAt, static_cast<size_t>(count - got));
            std::memcpy(buffer + got, l.ahead.data() + l.aheadAt, take);
            l.aheadAt += take;
            got += static_cast<long>(take);
            continue;
        }
        int left = msLeft(l);
        int ready = left == 0 ? 0 : l.stream->waitReadable(left);
        // Bytes already copied are reported as a short count; the timeout or error shows only when
        // nothing was read.
        if (ready <= 0)
            return got > 0 ? got : -1;
        const long want = count - got;
        if (l.pipe || want >= readAheadSize) {
            // Asks for at most 1,048,576 bytes at a time, which keeps the count within an int; the
            // loop fetches the rest.
            int n = l.stream->readSome(buffer + got, static_cast<int>(std::min<long>(want, 1 << 20)));
            if (n <= 0)
                return got > 0 ? got : (n == 0 ? 0 : -1);
            got += n;
            continue;
        }
        // Grown to take a full block, then cut to what arrived, so that size() marks the valid
        // bytes. If 1 byte is wanted and 300 arrive, the next pass copies 1 and leaves 299 for
        // later calls.
        l.ahead.resize(readAheadSize);
        int n = l.stream->readSome(l.ahead.data(), static_cast<int>(readAheadSize));
        l.ahead.resize(n > 0 ? static_cast<size_t>(n) : 0);
        l.aheadAt = 0;
        if (n <= 0)
            return got > 0 ? got : (n == 0 ? 0 : -1);
    }
    return got;
}

// Gives the line without its end, closed by a zero byte, in a block that passes to the caller.
// When the read fails midway the result is -1, but the part read so far is still handed over and
// has to be freed; an overlong line gives -1 and no text.
long connection_readline(t_object *x, char **line, long *length)
{
    Link &l = linkOf(x);
    if (line)
        *line = nullptr;
    if (length)
        *length = 0;
    if (!l.stream || !line || !length)
        return -1;
    long size = 256, used = 0;
    char *text = sysmem_newptr(size);
    if (!text)
        return -1;
    for (;;) {
        char c = 0;
        if (connection_read(x, &c, 1) != 1) {
            text[used] = 0;
            *line = text;
            *length = used;
            return -1;
        }
        // Dropped wherever it stands, not only before the newline: "a\rb\n" gives "ab".
        if (c == '\r')
            continue;
        if (c == '\n')
            break;
        // One byte is kept for the closing zero: a block of 256 grows to 512 when the 256th
        // character arrives.
        if (used + 1 >= size) {
            // The length limit is tested only when the block is full, and a refusal there ends the
            // same way as a failed allocation.
            char *bigger = used + 1 >= maxHeaderLine ? nullptr : sysmem_resizeptr(text, size * 2);
            if (!bigger) {
                sysmem_freeptr(text);
                *length = used;
                return -1;
            }
            text = bigger;
            size *= 2;
        }
        text[used++] = c;
    }
    text[used] = 0;
    *line = text;
    *length = used;
    return 0;
}

// Reads and discards until the peer stops sending or the limit passes, and returns 0 either way.
// The limit replaces any earlier one and stays set for later reads.
long connection_waitforclientdisconnect(t_object *x)
{
    Link &l = linkOf(x);
    limitReads(l, clientDisconnectLimitMs);
    char c;
    while (connection_read(x, &c, 1) == 1)
        ;
    return 0;
}

void connection_free(t_object *x)
{
    auto *c = reinterpret_cast<t_connection *>(x);
    if (!c->link)
        return;
    // The listen thread must be gone before the Link it works on is closed and deleted.
    connection_stoplistening(x);
    connection_disconnect(x);
    delete c->link;
    c->link = nullptr;
}

// Both classes share these handlers, which tell the transports apart by Link::pipe; only the
// constructor differs.
t_class *registerOne(const char *name, method mnew)
{
    t_class *c = class_new(name, mnew, asMethod(&connection_free), sizeof(t_connection), nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&connection_connect), "connect", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&connection_disconnect), "disconnect", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&connection_startlistening), "startlistening", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&connection_stoplistening), "stoplistening", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&connection_isconnected), "isconnected", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&connection_write), "write", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&connection_read), "read", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&connection_readline), "readline", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&connection_waitforclientdisconnect), "waitforclientdisconnect", ATOM_NOTCALLABLE,
                    0);
    class_register(gensym("nobox"), c);
    return c;
}

} // namespace

void registerConnectionClasses()
{
    // Later calls do nothing. The first must come before any connection is made, since
    // allocConnection uses these class pointers.
    if (g_tcpClass)
        return;
    g_tcpClass = registerOne("tcpconnection", asMethod(&tcpNew));
    g_pipeClass = registerOne("namedpipeconnection", asMethod(&pipeNew));
}

t_object *newTcpConnection() { return static_cast<t_object *>(object_new(gensym("nobox"), gensym("tcpconnection"))); }
t_object *newPipeConnection()
{
    return static_cast<t_object *>(object_new(gensym("nobox"), gensym("namedpipeconnection")));
}

void setReadLimit(t_object *connection, int ms)
{
    if (connection)
        limitReads(linkOf(connection), ms);
}

bool socketFolderReady(std::string &folder)
{
    struct stat st;
    // The sticky bit on a /tmp owned by the superuser keeps other users from renaming or removing
    // the folder. lstat does not follow a link put in its place.
    if (::lstat("/tmp", &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & S_ISVTX) || st.st_uid != 0)
        return false;
    // Set before the remaining checks, so the caller must go by the result and not by whether
    // folder is filled.
    folder = "/tmp/com.ostrand." + std::to_string(::geteuid());
    // A folder that exists is accepted here because the test below decides about it.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // The mode must be exactly 0700: an existing folder with 0755 is refused, not changed.
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0777) == 0700;
}

void setPeerUidProbe(PeerUidProbe probe) { g_peerProbe.store(probe); }
int liveConnectionThreads() { return g_connectionThreads.load(); }

} // namespace zov::remote

extern "C" {

long tcpconnection_grokurl(const char *url, char *host, long hostsize, long *port)
{
    if (!url || !host || hostsize <= 0 || !port)
        return -1;
    const char *rest = std::strstr(url, "://");
    rest = rest ? rest + 3 : url;
    size_t length = std::strlen(rest);
    if (length > 2047)
        return -1;
    // The search starts after the scheme, whose own colon would otherwise end the host.
    const char *colon = std::strchr(rest, ':');
    size_t hostLength = colon ? static_cast<size_t>(colon - rest) : length;
    if (hostLength + 1 > static_cast<size_t>(hostsize))
        return -1;
    std::memcpy(host, rest, hostLength);
    host[hostLength] = 0;
    *port = colon ? std::strtol(colon + 1, nullptr, 10) : 0;
    // The colon alone decides: "name:" gives 1 with port 0, since strtol finds no digits.
    return colon ? 1 : 0;
}

long tcpconnection_getsocketpath(const char *name, char *path, long size)
{
    if (!name || !path || size <= 0)
        return -1;
    std::string full = "/tmp/com.ostrand." + std::to_string(::geteuid()) + "/" + name;
    // For euid 1000 the folder and its slash take 22 bytes, which leaves 81 for the name. The
    // second test adds the closing zero.
    if (full.size() > 103 || full.size() + 1 > static_cast<size_t>(size))
        return -1;
    std::memcpy(path, full.c_str(), full.size() + 1);
    return 0;
}
}
