/*
 * Joins one server object and a chain of clients under a shared name, whichever of them comes
 * first. The t_connection record is bound to the s_thing of the symbol that connectionSymbol
 * makes, and the entry points find it there through boundTo. The chain runs through a link inside
 * each client, reached with the client's nextfn: it returns the next client and gives the address
 * of the link in cell. Clients hear "freeserver" and "newserver" as servers go and come.
 */
#include "messaging/connection.h"

#include <cstring>
#include <string>

#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

using ClientMethod = void *(*)(void *, t_object *, void *);

t_symbol *freeserverName() { return gensym("freeserver"); }
t_symbol *newserverName() { return gensym("newserver"); }

void connectionFree(t_connection *x)
{
    // Unbinds the symbol only while it still points at this record, so that another object's
    // binding is not wiped.
    if (x->c_name && x->c_name->s_thing == x)
        x->c_name->s_thing = nullptr;
}

t_class *makeConnectionClass()
{
    t_class *c = class_new("connection", nullptr, zov::asMethod(&connectionFree), sizeof(t_connection), nullptr,
                           ATOM_NOTCALLABLE, 0);
    if (!c)
        return nullptr;
    c->c_tiny = 1;
    class_register(gensym("nobox"), c);
    return c;
}

t_class *connectionClass()
{
    static t_class *const c = makeConnectionClass();
    return c;
}

t_connection *boundTo(t_symbol *sym)
{
    auto *thing = static_cast<t_object *>(sym->s_thing);
    // A symbol's s_thing can hold any kind of object, so the class is checked before the cast.
    if (!thing || thing->o_magic != OBJECT_VALIDITY || object_class(thing) != connectionClass())
        return nullptr;
    return reinterpret_cast<t_connection *>(thing);
}

/* A connection bound to sym; null when the symbol already names something else. */
t_connection *makeBound(t_symbol *sym, t_object *server)
{
    if (sym->s_thing) {
        error("connection: %s is bound to another object", sym->s_name);
        return nullptr;
    }
    t_class *c = connectionClass();
    auto *x = c ? static_cast<t_connection *>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    x->c_name = sym;
    x->c_server = server;
    x->c_first = nullptr;
    // Stays null until the first client joins, which is why sendToClients and removeClient test it
    // before walking the chain.
    x->c_nextfn = nullptr;
    sym->s_thing = x;
    return x;
}

/* The next client is taken before each call, so a client may leave (or be freed) while it
   is being told. */
void sendToClients(t_connection *x, t_symbol *message, void *arg)
{
    if (!x->c_nextfn)
        return;
    void **cell = nullptr;
    void *client = x->c_first;
    while (client) {
        void *next = x->c_nextfn(client, &cell);
        method m = getfn(static_cast<t_object *>(client), message);
        reinterpret_cast<ClientMethod>(reinterpret_cast<void (*)()>(m))(client, x->c_server, arg);
        client = next;
    }
}

bool hasClient(const t_connection *x, void *client)
{
    void **cell = nullptr;
    for (void *c = x->c_first; c; c = x->c_nextfn(c, &cell)) {
        if (c == client)
            return true;
    }
    return false;
}

void appendClient(t_connection *x, void *client)
{
    // This test must come before the link is cleared: in a chain A, B, C, clearing the link of B
    // on a second append would cut off C.
    if (hasClient(x, client))
        return;
    void **cell = nullptr;
    /* A client that was in a chain before may still hold its old link. */
    x->c_nextfn(client, &cell);
    if (cell)
        *cell = nullptr;
    if (!x->c_first) {
        x->c_first = client;
        return;
    }
    void *last = x->c_first;
    // The walk ends on the last client, whose call returns null but leaves cell at its link, where
    // the new client is stored.
    while (void *next = x->c_nextfn(last, &cell))
        last = next;
    if (cell)
        *cell = client;
}

void removeClient(t_connection *x, void *client)
{
    if (!x->c_nextfn)
        return;
    void **cell = nullptr;
    void *after = x->c_nextfn(client, &cell);
    void *previous = nullptr;
    void *current = x->c_first;
    while (current && current != client) {
        previous = current;
        current = x->c_nextfn(current, &cell);
    }
    if (!current)
        return;
    // Removing the first client only moves c_first. In a chain A, B, C, removing B stores C in the
    // link of A. The removed client keeps its own old link, which appendClient clears if it joins
    // again.
    if (!previous) {
        x->c_first = after;
        return;
    }
    x->c_nextfn(previous, &cell);
    if (cell)
        *cell = after;
}

void serverGoes(t_connection *x)
{
    // Without clients the record is freed, and connectionFree unbinds the name. With clients it
    // stays bound, so that the next server finds them waiting.
    if (!x->c_first) {
        object_free(x);
        return;
    }
    // Sent while c_server is still set, because each client is passed the server that is leaving.
    sendToClients(x, freeserverName(), nullptr);
    x->c_server = nullptr;
}

} // namespace

namespace zov::connections {

t_symbol *connectionSymbol(t_symbol *name)
{
    const char *text = name && name->s_name ? name->s_name : "";
    // "foo" becomes "foo.connect". Only the first CONNECTION_NAME_KEEP bytes count, so longer
    // names that agree up to there share one connection.
    std::string full(text, strnlen(text, CONNECTION_NAME_KEEP));
    full += ".connect";
    return gensym(full.c_str());
}

} // namespace zov::connections

extern "C" {

void connection_server(t_object *server, t_symbol *name)
{
    t_symbol *sym = zov::connections::connectionSymbol(name);
    t_connection *x = boundTo(sym);
    if (!x) {
        makeBound(sym, server);
        return;
    }
    // The old server is announced as leaving before c_server changes, so each of the two messages
    // carries the server it is about.
    if (x->c_server)
        sendToClients(x, freeserverName(), nullptr);
    x->c_server = server;
    sendToClients(x, newserverName(), nullptr);
}

void *connection_client(t_object *client, t_symbol *name, t_symbol *servername, t_connection_nextfn nextfn)
{
    if (!client || !nextfn)
        return nullptr;
    t_symbol *sym = zov::connections::connectionSymbol(name);
    t_connection *x = boundTo(sym);
    // Tested before the client joins, so a refused client is not in the chain. The special answer
    // differs from null, which a client also gets when no server is there yet.
    if (x && x->c_server && servername && object_classname(x->c_server) != servername)
        return CONNECTION_WRONG_SERVER;
    if (!x)
        x = makeBound(sym, nullptr);
    if (!x)
        return nullptr;
    // One function serves the whole chain, and the latest client's replaces the earlier one. All
    // clients of a name must therefore keep their link in a way the same nextfn can read.
    x->c_nextfn = nextfn;
    appendClient(x, client);
    return x->c_server;
}

void connection_send(t_object *server, t_symbol *name, t_symbol *message, void *arg)
{
    t_connection *x = boundTo(zov::connections::connectionSymbol(name));
    // Only the current server can send; a call from an object that has been replaced does nothing.
    if (x && server && x->c_server == server && message)
        sendToClients(x, message, arg);
}

void connection_delete(t_object *object, t_symbol *name)
{
    t_connection *x = boundTo(zov::connections::connectionSymbol(name));
    if (!x || !object)
        return;
    // Any object that is not the current server is treated as a client, and one that is not in the
    // chain changes nothing.
    if (object == x->c_server)
        serverGoes(x);
    else
        removeClient(x, object);
}

} // extern "C"
