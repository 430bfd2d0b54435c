/* The transport of remote objects: "tcpconnection" (TCP on the loopback address, or a local
   stream socket in the user's socket folder) and "namedpipeconnection" (FIFOs in that folder),
   both "nobox" classes driven only by messages, so that the protocol never touches a socket.

   Messages (direct calls through object_method; "startlistening" takes a count and atoms):
   "connect" address -> 0 / -1, "disconnect", "startlistening" argc argv (port or name, owner),
   "stoplistening", "isconnected", "write" bytes count -> written, "read" buffer count -> read
   or -1, "readline" char** long* -> 0 / -1, "waitforclientdisconnect". A listener sends
   "handleconnection" with each accepted connection to its owner, on a detached thread.

   Only this user's peers are served or called: the peer's uid is read with SO_PEERCRED for
   local sockets and NETLINK_SOCK_DIAG for the loopback TCP end, and a connection of another
   uid is closed before a byte is read or written. Reads are bounded by a per-connection time
   limit and lines by a length limit (remote.h). */
#ifndef ZOV_WEB_REMOTE_CONNECTION_H
#define ZOV_WEB_REMOTE_CONNECTION_H

#include <string>
#include <sys/types.h>

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Splits an address: a scheme up to "://" is dropped; "host:port" gives 1 with the host and
   the port, a bare name gives 0 with the name in host (a local socket). -1 when the rest is
   over 2,047 bytes or the host does not fit. */
long tcpconnection_grokurl(const char *url, char *host, long hostsize, long *port);
/* "/tmp/com.ostrand.<euid>/<name>"; -1 when the path is over 103 bytes or does not fit. */
long tcpconnection_getsocketpath(const char *name, char *path, long size);

#ifdef __cplusplus
}

namespace zov::remote {

void registerConnectionClasses();
/* A new unconnected "tcpconnection" / "namedpipeconnection", or null. */
t_object *newTcpConnection();
t_object *newPipeConnection();

/* Every read on this connection from now on must end within ms (0: no limit). */
void setReadLimit(t_object *connection, int ms);

/* The socket folder, made 0700 when missing. False (and nothing made) when it is not a folder
   of this user with no access for others, or /tmp is not the sticky folder of the superuser. */
bool socketFolderReady(std::string &folder);

/* The uid of the process at the other end of a connected socket, -1 when unknown; tests
   forge it. Null restores the kernel's answer. */
using PeerUidProbe = long (*)(int fd, bool local);
void setPeerUidProbe(PeerUidProbe probe);

/* Accepted connections currently handed to owners (bounded). */
int liveConnectionThreads();

} // namespace zov::remote
#endif

#endif
