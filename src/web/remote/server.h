/* The remote-object server: at most one a process. It listens through a "tcpconnection",
   reads each request on the connection's thread, and runs every request on the main thread
   (the served objects are only touched there), answering on the same connection. Ids name the
   objects it handed out; an id never comes back after its object is freed. */
#ifndef ZOV_WEB_REMOTE_SERVER_H
#define ZOV_WEB_REMOTE_SERVER_H

#include "zov/remoteobjects.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

t_object *zovserver_new(void);
t_atom_long zovserver_start(t_object *server, t_symbol *s, long argc, t_atom *argv);
t_atom_long zovserver_stop(t_object *server);
/* Runs the queued requests on the main thread; from a waiting read (fromread 1) requests
   flagged 1 stay queued. */
void zovserver_serviceconnections(long fromread);
long zovserver_readmessage_lock(void);
long zovserver_readmessage_unlock(void);
long zovserver_readmessage_wait(void);
long zovserver_readmessage_signal(void);
long zovserver_connectionspending(void);

#ifdef __cplusplus
}

#include <string>

namespace zov::remote {

void registerServerClasses();
/* The process's command line, for zovserver_getremoteurl; the application sets it. */
void setCommandLine(const std::string &text);
/* The server singleton, or null. */
t_object *serverInstance();
/* For a main thread's client read: waits until done() holds or a request it may run is
   queued, and answers done() (read under the server's lock); markReadDone() sets what done()
   reads, under that lock, and wakes the waiter. Both work with or without a server. */
bool waitForReadOrRequest(bool (*done)(void *), void *context);
void markReadDone(void (*mark)(void *), void *context);
/* Queued requests that a waiting read may run (those not flagged 1); under the server's lock. */
long pendingRunnableFromRead();
/* Ids handed out and still served. */
long servedCount();

} // namespace zov::remote
#endif

#endif
