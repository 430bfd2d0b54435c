/* Named rendezvous between one server and any number of clients. */
#ifndef ZOV_CONNECTION_H
#define ZOV_CONNECTION_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Called with a client and a cell: answers the next client (null after the last) and
   writes into the cell the address of the given client's link field. */
typedef void *(*t_connection_nextfn)(void *client, void ***cell);

void connection_server(t_object *server, t_symbol *name);
void *connection_client(t_object *client, t_symbol *name, t_symbol *servername, t_connection_nextfn nextfn);
void connection_send(t_object *server, t_symbol *name, t_symbol *message, void *arg);
void connection_delete(t_object *x, t_symbol *name);

#ifdef __cplusplus
}
#endif

#endif
