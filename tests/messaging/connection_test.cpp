/*
 * Checks the service that lets client objects and one server object find each other under a shared
 * name. Clients carry methods that record each notice they get, with their id, the server and the
 * argument, in one shared list whose order the tests compare. The clients of a name form a chain
 * that runs through a field in the client objects themselves, which the service reaches through a
 * callback given when connecting. The fixture owns all objects and gives each test a fresh name,
 * so tests do not meet each other's connections.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "messaging/connection.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"

namespace {

using zov::asMethod;

// The layout is used for the server classes as well, which lets one of those objects stand in as a
// client without handlers. The object header has to come first, because the tests cast between the
// two pointer types.
struct Client {
    t_object ob;
    // Next client under the same name. It belongs to the connection code, which reaches it through
    // nextClient; the tests never set it.
    Client *link;
    int id;
};

// Server and argument are compared as pointers, so equal events mean the very same objects.
struct Event {
    int client;
    std::string message;
    t_object *server;
    void *arg;
    bool operator==(const Event &other) const = default;
};

// GoogleTest finds this function through the namespace of Event and uses it to show readable
// events when a comparison fails.
void PrintTo(const Event &e, std::ostream *out)
{
    *out << "{" << e.client << ", " << e.message << ", " << e.server << ", " << e.arg << "}";
}

std::vector<Event> g_events;

void onNewserver(Client *x, t_object *server, void *arg) { g_events.push_back({x->id, "newserver", server, arg}); }
void onFreeserver(Client *x, t_object *server, void *arg) { g_events.push_back({x->id, "freeserver", server, arg}); }
void onHello(Client *x, t_object *server, void *arg) { g_events.push_back({x->id, "hello", server, arg}); }

// Gives two things at once: the next client as the result, and through cell the address of the
// link itself. With that address the caller can redirect the link when a client leaves or is
// added. The cell is written without a check, so it must point to valid storage.
void *nextClient(void *client, void ***cell)
{
    auto *x = static_cast<Client *>(client);
    *cell = reinterpret_cast<void **>(&x->link);
    return x->link;
}

// Without the methods, the class suits servers and also a client that does not understand a
// message.
t_class *makeClass(const char *name, bool withMethods)
{
    t_class *c = class_new(name, nullptr, nullptr, sizeof(Client), nullptr, 0);
    if (withMethods) {
        // Registered as not callable from ordinary messages, because the handlers take raw
        // pointers rather than checked atoms.
        class_addmethod(c, asMethod(onNewserver), "newserver", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, asMethod(onFreeserver), "freeserver", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, asMethod(onHello), "hello", ATOM_NOTCALLABLE, 0);
    }
    return c;
}

class Connections : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zov::start_object_system(); }

    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
        g_events.clear();
        // Static, so the count goes on across tests and gives "conn_test_1", "conn_test_2" and so
        // on.
        static int round = 0;
        name = gensym(("conn_test_" + std::to_string(++round)).c_str());
    }

    void TearDown() override
    {
        for (t_object *x : made_)
            object_free(x);
    }

    // Keeps the object for TearDown to free, so a test must not free it itself. Servers keep the
    // default id 0, as they record no events.
    t_object *make(t_class *c, int id = 0)
    {
        auto *x = static_cast<Client *>(object_alloc(c));
        x->id = id;
        made_.push_back(&x->ob);
        return &x->ob;
    }

    t_object *client(int id) { return make(clientClass(), id); }
    t_object *server() { return make(serverClass()); }

    static t_class *clientClass()
    {
        static t_class *const c = makeClass("conn_test_client", true);
        return c;
    }
    static t_class *serverClass()
    {
        static t_class *const c = makeClass("conn_test_server", false);
        return c;
    }
    static t_class *otherServerClass()
    {
        static t_class *const c = makeClass("conn_test_other", false);
        return c;
    }

    // The class name given here must match the one in serverClass, since a server of another class
    // is refused.
    void *connect(t_object *x) { return connection_client(x, name, gensym("conn_test_server"), nextClient); }

    t_symbol *name = nullptr;

private:
    std::vector<t_object *> made_;
};

TEST_F(Connections, ClientBeforeAnyServerGetsNullThenHearsTheServerArrive)
{
    t_object *c1 = client(1);
    // Null means that there is no server yet, but the client has been added all the same, as the
    // later "newserver" shows.
    EXPECT_EQ(connect(c1), nullptr);
    t_object *s = server();
    connection_server(s, name);
    EXPECT_EQ(g_events, (std::vector<Event>{{1, "newserver", s, nullptr}}));
    // A client that comes after the server gets it directly as the result.
    EXPECT_EQ(connect(client(2)), s);
}

TEST_F(Connections, ASecondServerIsAnnouncedAsFreeserverThenNewserverToEveryClient)
{
    t_object *s1 = server();
    t_object *s2 = server();
    connection_server(s1, name);
    connect(client(1));
    connect(client(2));
    // The old server's leaving goes to all clients before the new one is announced to any, so no
    // client has heard of s2 while another still waits to hear that s1 is gone.
    connection_server(s2, name);
    EXPECT_EQ(g_events, (std::vector<Event>{{1, "freeserver", s1, nullptr},
                                            {2, "freeserver", s1, nullptr},
                                            {1, "newserver", s2, nullptr},
                                            {2, "newserver", s2, nullptr}}));
}

TEST_F(Connections, ClientAskingForAnotherServerClassIsRefusedAndNotAdded)
{
    t_object *s = make(otherServerClass());
    connection_server(s, name);
    t_object *c1 = client(1);
    EXPECT_EQ(connect(c1), CONNECTION_WRONG_SERVER);
    // This send would reach the client if the refusal had left it in the chain; the empty list
    // proves that it did not.
    connection_send(s, name, gensym("hello"), nullptr);
    EXPECT_TRUE(g_events.empty());
}

TEST_F(Connections, OnlyTheServerSendsAndEveryClientGetsServerAndArgument)
{
    t_object *s = server();
    connection_server(s, name);
    connect(client(1));
    connect(client(2));
    connect(client(3));
    int payload = 0;
    // Sent by a server object that was never registered under the name, so it must reach nobody.
    connection_send(server(), name, gensym("hello"), &payload);
    EXPECT_TRUE(g_events.empty());
    connection_send(s, name, gensym("hello"), &payload);
    EXPECT_EQ(g_events, (std::vector<Event>{{1, "hello", s, &payload}, {2, "hello", s, &payload}, {3, "hello", s, &payload}}));
}

TEST_F(Connections, ClientsLeaveFromTheHeadTheMiddleAndTheEnd)
{
    t_object *s = server();
    connection_server(s, name);
    t_object *c[5];
    for (int i = 0; i < 5; ++i) {
        c[i] = client(i + 1);
        connect(c[i]);
    }
    // Removes the ids 1, 3 and 5, leaving 2 and 4, so that links are mended at the start, within
    // and at the end of the chain.
    connection_delete(c[0], name);
    connection_delete(c[2], name);
    connection_delete(c[4], name);
    connection_send(s, name, gensym("hello"), nullptr);
    EXPECT_EQ(g_events, (std::vector<Event>{{2, "hello", s, nullptr}, {4, "hello", s, nullptr}}));

    g_events.clear();
    // Connecting twice adds the client once, at the end: the order becomes 2, 4, 1 with a single
    // event for 1.
    connect(c[0]);
    connect(c[0]);
    connection_send(s, name, gensym("hello"), nullptr);
    EXPECT_EQ(g_events, (std::vector<Event>{{2, "hello", s, nullptr}, {4, "hello", s, nullptr}, {1, "hello", s, nullptr}}));
}

TEST_F(Connections, ServerGoingTellsClientsAndLetsANewServerTakeOver)
{
    t_object *s1 = server();
    connection_server(s1, name);
    connect(client(1));
    connection_delete(s1, name);
    EXPECT_EQ(g_events, (std::vector<Event>{{1, "freeserver", s1, nullptr}}));

    g_events.clear();
    // Once deleted, the old server can no longer send, although its client is still waiting under
    // the name.
    connection_send(s1, name, gensym("hello"), nullptr);
    EXPECT_TRUE(g_events.empty());
    t_object *s2 = server();
    // The client did not connect again; it stayed under the name and is told of the new server.
    connection_server(s2, name);
    EXPECT_EQ(g_events, (std::vector<Event>{{1, "newserver", s2, nullptr}}));
}

TEST_F(Connections, ServerGoingWithoutClientsUnbindsTheName)
{
    t_object *s = server();
    connection_server(s, name);
    // The service binds its record to the s_thing of this derived symbol, not to the plain name's
    // symbol.
    t_symbol *sym = zov::connections::connectionSymbol(name);
    EXPECT_NE(sym->s_thing, nullptr);
    connection_delete(s, name);
    // With neither server nor clients left, nothing stays bound. In the test above a waiting
    // client kept the name in use.
    EXPECT_EQ(sym->s_thing, nullptr);
}

TEST_F(Connections, ClientWithoutTheMessageIsReportedAndSkipped)
{
    t_object *s = server();
    connection_server(s, name);
    // An object of the server class has the link field but no "hello" method, so it can be chained
    // but not served. Id 9 must not show up in the events, and client 2 behind it must still be
    // reached.
    connect(make(serverClass(), 9));
    connect(client(2));
    connection_send(s, name, gensym("hello"), nullptr);
    EXPECT_EQ(g_events, (std::vector<Event>{{2, "hello", s, nullptr}}));
    bool reported = false;
    for (const zov::ConsoleLine &line : zov::ConsoleSink::instance().take().lines)
        reported = reported || line.text.find("doesn't understand \"hello\"") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(Connections, LongNamesAreCutTo246CharactersBeforeTheSuffix)
{
    std::string longName(300, 'n');
    // Marks the two sides of the cut: index 245 is the 246th character and the last one kept,
    // index 246 the first one dropped. The result has 254 characters, 246 of the name and 8 of
    // ".connect".
    longName[245] = 'k';
    longName[246] = 'x';
    t_symbol *sym = zov::connections::connectionSymbol(gensym(longName.c_str()));
    EXPECT_EQ(std::string(sym->s_name), std::string(245, 'n') + "k.connect");
    EXPECT_STREQ(zov::connections::connectionSymbol(gensym("abc"))->s_name, "abc.connect");

    t_object *s = server();
    // Registering under the full name must bind the symbol of the shortened one, so both ways to
    // the symbol cut alike.
    connection_server(s, gensym(longName.c_str()));
    EXPECT_NE(sym->s_thing, nullptr);
    connection_delete(s, gensym(longName.c_str()));
    EXPECT_EQ(sym->s_thing, nullptr);
}

} // namespace
