/* Remote objects: objects created, found, called and freed in another process (the peer) over
   a local connection, each call one request and one reply; and the address and start content of
   this program's own server. Addresses are local: a socket or pipe name, or a loopback TCP
   address; a peer of another user is refused. A call waits for its reply (at most 60 s). */
#ifndef ZOV_REMOTEOBJECTS_H
#define ZOV_REMOTEOBJECTS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

t_object *remote_object_new_typed(const char *address, t_symbol *name_space, t_symbol *classname, t_atom_long argc,
                                  t_atom *argv, t_atom_long contentlength, const char *content);
t_object *remote_object_new_typed_flags(const char *address, t_symbol *name_space, t_symbol *classname,
                                        t_atom_long argc, t_atom *argv, t_atom_long flags, t_atom_long contentlength,
                                        const char *content);
t_object *remote_object_get(const char *address, t_symbol *name, t_atom_long contentlength, const char *content);
t_object *remote_object_get_flags(const char *address, t_symbol *name, t_atom_long flags, t_atom_long contentlength,
                                  const char *content);
t_atom_long remote_object_method_typed(t_object *proxy, t_symbol *selector, t_atom_long argc, t_atom *argv,
                                       t_atom *result, t_atom_long contentlength, const char *content);
t_atom_long remote_object_method_typed_flags(t_object *proxy, t_symbol *selector, t_atom_long argc, t_atom *argv,
                                             t_atom *result, t_atom_long flags, t_atom_long contentlength,
                                             const char *content);
t_atom_long remote_object_attr_setvalueof(t_object *proxy, t_symbol *attrname, t_atom_long argc, t_atom *argv,
                                          t_atom_long contentlength, const char *content);
t_atom_long remote_object_attr_setvalueof_flags(t_object *proxy, t_symbol *attrname, t_atom_long argc, t_atom *argv,
                                                t_atom_long flags, t_atom_long contentlength, const char *content);
t_atom_long remote_object_attr_getvalueof(t_object *proxy, t_symbol *attrname, t_atom_long *argc, t_atom **argv,
                                          t_atom_long contentlength, const char *content);
t_atom_long remote_object_attr_getvalueof_flags(t_object *proxy, t_symbol *attrname, t_atom_long *argc,
                                                t_atom **argv, t_atom_long flags, t_atom_long contentlength,
                                                const char *content);

/* The peer's server address (this process's clients call back there), or null. Without a
   server, starts one when the command line holds "/sms " and a port. */
t_symbol *zovserver_getremoteurl(void);
/* The content of the request being run: 0, or -1 (both cleared when no request runs). */
t_atom_long zovserver_getcontent(t_atom_long *length, char **content);

#ifdef __cplusplus
}
#endif

#endif
