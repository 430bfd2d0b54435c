/* Named rendezvous between one server and any number of clients. Both sides meet at the
   symbol "<name>.connect"; clients are told when a server comes ("newserver") or goes
   ("freeserver") and receive what the server sends to all of them. The clients are chained
   through a link field inside each client that only the clients' own code can find: they
   supply the function that walks it. Main thread only. */
#ifndef ZOV_MESSAGING_CONNECTION_H
#define ZOV_MESSAGING_CONNECTION_H

#include "kernel/types.h"
#include "zov/connection.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A connection record: a short header, then the fields in order. */
typedef struct connection {
    struct messlist *c_messlist;
    t_ptr_int c_magic;
    t_symbol *c_name;               /* the connection symbol; its thing is this record */
    t_object *c_server;             /* null while there is no server */
    void *c_first;                  /* the first client, or null */
    t_connection_nextfn c_nextfn;   /* the clients' walking function, null until one connects */
} t_connection;

enum {
    CONNECTION_NAME_KEEP = 246 /* characters of the name kept before ".connect" */
};

/* What connection_client answers when an existing server is of another class. */
#define CONNECTION_WRONG_SERVER ((void *)(intptr_t)-1)

#ifdef __cplusplus
}

namespace zov::connections {

/* The connection symbol of a name: its first 246 characters and ".connect". */
t_symbol *connectionSymbol(t_symbol *name);

} // namespace zov::connections
#endif

#endif
