/* Remote objects: one process creates, finds, calls and frees objects in another (the peer)
   over one request and one reply a connection. The exported client functions, the message
   form both sides write and read, the trace, and the bounds that keep a peer's bytes from
   holding this process.

   A message is one header line: "remote ", "flags N " when the flags are not 0,
   "content-length N " when content follows, "message " and the selector, then, with atoms, a
   space and their text (symbols always quoted) with its zero byte; CR LF; then the content
   and CR LF. */
#ifndef ZOV_WEB_REMOTE_REMOTE_H
#define ZOV_WEB_REMOTE_REMOTE_H

#include "zov/remoteobjects.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The trace switch ("debugipc"): while set, the protocol's steps go to the system log. */
extern char g_zovremote_cpost_enable;

/* Writes one message: 0, or -1 when a write falls short. */
t_atom_long zovremote_sendmessage(t_object *connection, t_symbol *selector, t_atom_long argc, t_atom *argv,
                                  t_atom_long flags, t_atom_long contentlength, const char *content);
/* Reads one message on this thread. The atoms and the content are new blocks the caller frees
   with sysmem_freeptr; 0, or -1 for a line that is no message or breaks a bound. */
t_atom_long zovremote_doreadmessage(t_object *connection, t_symbol **selector, t_atom_long *argc, t_atom **argv,
                                    t_atom_long *flags, t_atom_long *contentlength, char **content);
/* The same, but on the main thread the read waits on a reader thread while the main thread
   serves this process's queued requests, so that two processes may call each other. */
t_atom_long zovremote_readmessage(t_object *connection, t_symbol **selector, t_atom_long *argc, t_atom **argv,
                                  t_atom_long *flags, t_atom_long *contentlength, char **content);
/* Registers the classes of remote objects and interns the protocol's names, once. */
void zovremote_init(void);
void zovremote_cpost(long indent, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

#ifdef __cplusplus
}

namespace zov::remote {

/* Bounds on what a peer sends. */
constexpr long maxHeaderLine = 4L << 20;
constexpr t_atom_long maxContent = 64L << 20;
constexpr long maxAtoms = 1048576;
constexpr int requestReadLimitMs = 10000;
constexpr int clientDisconnectLimitMs = 5000;
constexpr int replyLimitMs = 60000;

/* Sets the trace switch; it is read from every thread. */
void setTrace(bool on);
/* zovremote_cpost at indent 0. */
void remoteTrace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

struct ProtocolNames {
    t_symbol *objectNewTyped, *objectGet, *objectFree, *objectMethodTyped, *objectAttrSet, *objectAttrGet;
    t_symbol *objectNewTypedResponse, *objectGetResponse, *objectFreeResponse, *objectMethodTypedResponse,
        *objectAttrSetResponse, *objectAttrGetResponse;
    t_symbol *nobox;
};
const ProtocolNames &protocolNames();

/* One message as read; its atoms and content go with it. */
struct ReceivedMessage {
    t_symbol *selector = nullptr;
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    t_atom_long flags = 0;
    t_atom_long contentlength = 0;
    char *content = nullptr;

    ReceivedMessage() = default;
    ReceivedMessage(const ReceivedMessage &) = delete;
    ReceivedMessage &operator=(const ReceivedMessage &) = delete;
    ~ReceivedMessage();
    /* zovremote_readmessage into this (empty first); its result. */
    t_atom_long readFrom(t_object *connection);
};

void registerRemoteObjectClass();
/* A proxy's address and remote id (0 until the peer gave one). */
t_symbol *remoteAddress(t_object *proxy);
t_atom_long remoteId(t_object *proxy);

} // namespace zov::remote
#endif

#endif
