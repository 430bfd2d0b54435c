/* The client side: "remoteobject", the proxy of one object in the peer, and the exported
   functions. Every call opens its own connection, sends one request, reads one reply within
   replyLimitMs and closes; a reply is taken only with the expected selector and enough atoms.
   An object in a reply is made here only when its class reads itself back ("deserializeblob"):
   the class name comes from the peer. */

#include "web/remote/remote.h"

#include <cstring>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "web/remote/connection.h"

namespace zov::remote {

namespace {

struct t_remoteobject {
    t_object ob;
    t_symbol *address;
    // The object's id in the peer. Zero means that there is none: calls through the proxy are
    // refused and freeing it tells the peer nothing.
    t_atom_long remoteid;
};

t_class *g_remoteClass = nullptr;

// Returns an open connection that the caller must free, or null when it can't be made or the
// connect method answers with anything but 0.
t_object *createConnection(t_symbol *address)
{
    remoteTrace("remoteobject_createconnection: calling connect\n");
    t_object *c = newTcpConnection();
    if (!c)
        return nullptr;
    if (reinterpret_cast<long>(object_method(c, gensym("connect"), address)) != 0) {
        object_free(c);
        return nullptr;
    }
    return c;
}

/* Sends one request and reads its reply: 0 when the reply is accepted, else the send's or
   read's error, or -1. */
t_atom_long exchange(t_symbol *address, t_symbol *request, t_symbol *expected, t_atom_long minAtoms,
                     std::vector<t_atom> &atoms, t_atom_long flags, t_atom_long contentlength, const char *content,
                     ReceivedMessage &reply)
{
    // A proxy without an address fails here like one whose peer can't be reached.
    t_object *connection = address ? createConnection(address) : nullptr;
    if (!connection)
        return -1;
    t_atom_long sent = zovremote_sendmessage(connection, request, static_cast<t_atom_long>(atoms.size()),
                                             atoms.empty() ? nullptr : atoms.data(), flags, contentlength, content);
    // Stays at -1 unless the request was sent, as there is no reply to wait for after a failed
    // send.
    t_atom_long read = -1;
    if (sent == 0) {
        setReadLimit(connection, replyLimitMs);
        read = reply.readFrom(connection);
    }
    // Freed before any result is looked at, so each return below leaves no connection open. The
    // reply is used after this point and must not depend on the connection.
    object_free(connection);
    if (sent != 0)
        return sent;
    if (read != 0)
        return read;
    // The minimum count lets callers index that many atoms of the reply without testing again. A
    // reply with another selector counts as a failure even when it was read in full.
    if (reply.selector != expected || reply.argc < minAtoms)
        return -1;
    return 0;
}

// Builds the common head of a request on an existing object: its id, the method or attribute name,
// then the arguments. Id 12, name "size" and one argument 3 give the atoms 12, size, 3. A count
// without an array, or an array without a count, adds nothing.
std::vector<t_atom> requestAtoms(t_atom_long id, t_symbol *name, t_atom_long argc, const t_atom *argv)
{
    std::vector<t_atom> atoms(2);
    atom_setlong(&atoms[0], id);
    atom_setsym(&atoms[1], name);
    if (argc > 0 && argv)
        atoms.insert(atoms.end(), argv, argv + argc);
    return atoms;
}

// Accepts a float as well and cuts off its fraction, so 2.9 gives 2. Any other type gives -1,
// which the callers treat as a failed status or an unusable id.
t_atom_long integerOf(const t_atom &a)
{
    if (a.a_type == ATOM_LONG)
        return a.a_w.w_long;
    if (a.a_type == ATOM_FLOAT)
        return static_cast<t_atom_long>(a.a_w.w_float);
    return -1;
}

// The cast is valid only for this class, so the class name is compared first. Null and objects of
// other classes give null, which the exported functions turn into their failure value.
t_remoteobject *proxyOf(t_object *x)
{
    return x && object_classname(x) == gensym("remoteobject") ? reinterpret_cast<t_remoteobject *>(x) : nullptr;
}

// Takes the peer's address as its first argument. The remote id is not set here but by makeRemote,
// once the peer has answered.
void *remoteobject_new(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<t_remoteobject *>(object_alloc(g_remoteClass));
    if (x && argc > 0 && argv && argv[0].a_type == ATOM_SYMBOL)
        x->address = argv[0].a_w.w_sym;
    return x;
}

// Releases the peer's object along with its proxy. This is a full exchange, so freeing a proxy can
// block until the peer replies or the read limit passes. The outcome is ignored, since the local
// object goes either way.
void remoteobject_free(t_remoteobject *x)
{
    if (x->remoteid == 0)
        return;
    std::vector<t_atom> atoms(1);
    atom_setlong(&atoms[0], x->remoteid);
    ReceivedMessage reply;
    const ProtocolNames &n = protocolNames();
    exchange(x->address, n.objectFree, n.objectFreeResponse, 1, atoms, 0, 0, nullptr, reply);
}

t_object *newProxy(const char *address)
{
    zovremote_init();
    t_atom a;
    atom_setsym(&a, gensym(address));
    // Created through the class registry, so registerRemoteObjectClass must have run for this to
    // succeed.
    return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("remoteobject"), 1, &a));
}

// Shared by creating and looking up an object: both get a status and an id in reply. The proxy is
// made first, and is returned only if the peer gives it an id.
t_object *makeRemote(const char *address, t_symbol *request, t_symbol *expected, std::vector<t_atom> &atoms,
                     t_atom_long flags, t_atom_long contentlength, const char *content)
{
    if (!address)
        return nullptr;
    t_object *proxy = newProxy(address);
    t_remoteobject *x = proxyOf(proxy);
    if (!x)
        return nullptr;
    ReceivedMessage reply;
    // A reply of [0, 42] gives a proxy with id 42. A status other than 0, or an id that is zero,
    // negative or not a number, ends in null.
    if (exchange(x->address, request, expected, 2, atoms, flags, contentlength, content, reply) == 0 &&
        integerOf(reply.argv[0]) == 0 && integerOf(reply.argv[1]) > 0) {
        // Stored only after both atoms passed, because remoteobject_free takes any id but zero as
        // one to release in the peer.
        x->remoteid = integerOf(reply.argv[1]);
        return proxy;
    }
    object_free(proxy);
    return nullptr;
}

/* The object a reply carries: its class name and its serialized form, or none. */
t_atom_long objectFromReply(const t_atom &name, const ReceivedMessage &reply, t_atom *result)
{
    // Without a class name there is nothing to build. That is no error: the result stays as the
    // caller cleared it.
    if (name.a_type != ATOM_SYMBOL || !name.a_w.w_sym || !name.a_w.w_sym->s_name[0])
        return 0;
    t_class *c = class_findbyname(gensym("nobox"), name.a_w.w_sym);
    // Tested on the class before an object exists, so the constructor of a class that can't read
    // itself back is not run at the peer's request.
    if (!c || !class_mess(c, gensym("deserializeblob")))
        return 0;
    t_object *o = static_cast<t_object *>(object_new(gensym("nobox"), name.a_w.w_sym));
    if (!o)
        return 0;
    // The content belongs to the reply, which is gone once the calling function returns, so the
    // object has to take over what it needs during this call.
    t_atom_long err = reinterpret_cast<t_atom_long>(object_method(
        o, gensym("deserializeblob"), reinterpret_cast<void *>(static_cast<long>(reply.contentlength)), reply.content));
    if (err != 0) {
        // A half-read object is not handed out, and its error replaces the status the peer sent.
        object_free(o);
        return err;
    }
    atom_setobj(result, o);
    return 0;
}

} // namespace

void registerRemoteObjectClass()
{
    // Registers once; later calls keep the class already made.
    if (g_remoteClass)
        return;
    g_remoteClass = class_new("remoteobject", asMethod(&remoteobject_new), asMethod(&remoteobject_free),
                              sizeof(t_remoteobject), nullptr, ATOM_VARLIST, 0);
    class_register(gensym("nobox"), g_remoteClass);
}

t_symbol *remoteAddress(t_object *proxy)
{
    t_remoteobject *x = proxyOf(proxy);
    return x ? x->address : nullptr;
}

t_atom_long remoteId(t_object *proxy)
{
    t_remoteobject *x = proxyOf(proxy);
    return x ? x->remoteid : 0;
}

} // namespace zov::remote

using namespace zov::remote;

extern "C" {

// The same call with flags 0.
t_object *remote_object_new_typed(const char *address, t_symbol *name_space, t_symbol *classname, t_atom_long argc,
                                  t_atom *argv, t_atom_long contentlength, const char *content)
{
    return remote_object_new_typed_flags(address, name_space, classname, argc, argv, 0, contentlength, content);
}

t_object *remote_object_new_typed_flags(const char *address, t_symbol *name_space, t_symbol *classname,
                                        t_atom_long argc, t_atom *argv, t_atom_long flags, t_atom_long contentlength,
                                        const char *content)
{
    if (!name_space || !classname)
        return nullptr;
    zovremote_init();
    std::vector<t_atom> atoms(2);
    // The request is [name space, class name, arguments...], without an id, as the peer has yet to
    // assign one.
    atom_setsym(&atoms[0], name_space);
    atom_setsym(&atoms[1], classname);
    if (argc > 0 && argv)
        atoms.insert(atoms.end(), argv, argv + argc);
    const ProtocolNames &n = protocolNames();
    return makeRemote(address, n.objectNewTyped, n.objectNewTypedResponse, atoms, flags, contentlength, content);
}

t_object *remote_object_get(const char *address, t_symbol *name, t_atom_long contentlength, const char *content)
{
    return remote_object_get_flags(address, name, 0, contentlength, content);
}

t_object *remote_object_get_flags(const char *address, t_symbol *name, t_atom_long flags, t_atom_long contentlength,
                                  const char *content)
{
    if (!name)
        return nullptr;
    zovremote_init();
    std::vector<t_atom> atoms(1);
    // The request is the name alone; a found object comes back as an id, just like a new one.
    atom_setsym(&atoms[0], name);
    const ProtocolNames &n = protocolNames();
    return makeRemote(address, n.objectGet, n.objectGetResponse, atoms, flags, contentlength, content);
}

t_atom_long remote_object_method_typed(t_object *proxy, t_symbol *selector, t_atom_long argc, t_atom *argv,
                                       t_atom *result, t_atom_long contentlength, const char *content)
{
    return remote_object_method_typed_flags(proxy, selector, argc, argv, result, 0, contentlength, content);
}

t_atom_long remote_object_method_typed_flags(t_object *proxy, t_symbol *selector, t_atom_long argc, t_atom *argv,
                                             t_atom *result, t_atom_long flags, t_atom_long contentlength,
                                             const char *content)
{
    // Cleared before any check, so a caller that gets an error finds an empty atom and not an old
    // value.
    if (result) {
        result->a_type = ATOM_NONE;
        result->a_w.w_long = 0;
    }
    t_remoteobject *x = proxyOf(proxy);
    // Refused without opening a connection: the object is no proxy, has no counterpart in the
    // peer, or no method is named.
    if (!x || x->remoteid == 0 || !selector)
        return -1;
    std::vector<t_atom> atoms = requestAtoms(x->remoteid, selector, argc, argv);
    const ProtocolNames &n = protocolNames();
    ReceivedMessage reply;
    t_atom_long err =
        exchange(x->address, n.objectMethodTyped, n.objectMethodTypedResponse, 1, atoms, flags, contentlength, content, reply);
    if (err != 0)
        return err;
    // The first atom is the method's status in the peer and becomes the return value; the second,
    // if present, is the result.
    t_atom_long answer = integerOf(reply.argv[0]);
    if (result && reply.argc >= 2) {
        // With content the second atom is not the result but the class name of a serialized
        // object. If that object can't be made for lack of a suitable class, the result stays
        // empty and the status is still returned.
        if (reply.contentlength > 0) {
            t_atom_long made = objectFromReply(reply.argv[1], reply, result);
            if (made != 0)
                return made;
        } else {
            *result = reply.argv[1];
        }
    }
    return answer;
}

t_atom_long remote_object_attr_setvalueof(t_object *proxy, t_symbol *attrname, t_atom_long argc, t_atom *argv,
                                          t_atom_long contentlength, const char *content)
{
    return remote_object_attr_setvalueof_flags(proxy, attrname, argc, argv, 0, contentlength, content);
}

t_atom_long remote_object_attr_setvalueof_flags(t_object *proxy, t_symbol *attrname, t_atom_long argc, t_atom *argv,
                                                t_atom_long flags, t_atom_long contentlength, const char *content)
{
    t_remoteobject *x = proxyOf(proxy);
    if (!x || x->remoteid == 0 || !attrname)
        return -1;
    std::vector<t_atom> atoms = requestAtoms(x->remoteid, attrname, argc, argv);
    const ProtocolNames &n = protocolNames();
    ReceivedMessage reply;
    t_atom_long err =
        exchange(x->address, n.objectAttrSet, n.objectAttrSetResponse, 1, atoms, flags, contentlength, content, reply);
    // An error of the exchange comes first; otherwise the peer's own status, or -1 if that atom is
    // no number.
    return err != 0 ? err : integerOf(reply.argv[0]);
}

t_atom_long remote_object_attr_getvalueof(t_object *proxy, t_symbol *attrname, t_atom_long *argc, t_atom **argv,
                                          t_atom_long contentlength, const char *content)
{
    return remote_object_attr_getvalueof_flags(proxy, attrname, argc, argv, 0, contentlength, content);
}

t_atom_long remote_object_attr_getvalueof_flags(t_object *proxy, t_symbol *attrname, t_atom_long *argc,
                                                t_atom **argv, t_atom_long flags, t_atom_long contentlength,
                                                const char *content)
{
    // Both outputs are required and are emptied before the proxy is checked, so after a later
    // failure they read as no values.
    if (!argc || !argv)
        return -1;
    *argc = 0;
    *argv = nullptr;
    t_remoteobject *x = proxyOf(proxy);
    if (!x || x->remoteid == 0 || !attrname)
        return -1;
    std::vector<t_atom> atoms = requestAtoms(x->remoteid, attrname, 0, nullptr);
    const ProtocolNames &n = protocolNames();
    ReceivedMessage reply;
    t_atom_long err =
        exchange(x->address, n.objectAttrGet, n.objectAttrGetResponse, 1, atoms, flags, contentlength, content, reply);
    if (err != 0)
        return err;
    // The first atom is the status and the rest are the values: a reply of 4 atoms gives 3. With
    // the status alone, the count stays 0, the pointer null, and nothing is allocated.
    if (reply.argc > 1) {
        // The reply's atoms go away with it, so the values are copied into memory from
        // sysmem_newptr, which the caller then owns and has to free.
        auto *values = reinterpret_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * static_cast<size_t>(reply.argc - 1)));
        if (!values)
            return -1;
        std::memcpy(values, reply.argv + 1, sizeof(t_atom) * static_cast<size_t>(reply.argc - 1));
        *argc = reply.argc - 1;
        *argv = values;
    }
    // The status is returned even when values were handed over, so a caller must look at the
    // count, not only the status, to know whether there is memory to free.
    return integerOf(reply.argv[0]);
}
}
