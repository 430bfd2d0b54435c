/* The reference counts of registered and retained objects, and freeing with clients
   attached: no leak, no double free, no client left attached to a freed server. Run these
   under -DZOV_SANITIZE=address,undefined. */
#include <algorithm>

#include "kernel/linklist.h"
#include "registration_fixture.h"

namespace {

using namespace zovtest;

class RegistrationLifetime : public RegistrationTest {};

/* Freed means: the free function ran exactly once, the memory is released, the name is free
   and the pointer map has forgotten the object. */
void expectFreed(void *x, t_symbol *name_space, t_symbol *name)
{
    // Throughout this helper x serves only as an address to look up. Nothing here reads through
    // it, because the memory behind it is gone by the time the helper is called.
    EXPECT_EQ(frees()[x], 1);
    EXPECT_FALSE(isLive(x));
    EXPECT_EQ(object_findregistered(name_space, name), nullptr);
    EXPECT_FALSE(inPointerMap(x));
}

// Registering the same object under the same name again answers the object itself and raises the
// count from 1 to 2. Each freeobject then gives back one reference, 2 to 1 to 0, and only the step
// to 0 runs the free function.
TEST_F(RegistrationLifetime, RegisteringTwiceTakesTwoFreesToRelease)
{
    t_symbol *n = name("twice");
    Observer *a = newObserver(observerClass);
    ASSERT_EQ(object_register(name_space, n, a), a);
    ASSERT_EQ(object_register(name_space, n, a), a);
    EXPECT_EQ(reg_object_findbyptr(a)->refcount, 2);

    // This call must only lower the count: the name, the pointer map entry and the memory all have
    // to outlast it.
    freeobject(&a->ob);
    EXPECT_TRUE(isLive(a));
    EXPECT_EQ(frees()[a], 0);
    EXPECT_EQ(object_findregistered(name_space, n), a);
    EXPECT_EQ(reg_object_findbyptr(a)->refcount, 1);

    freeobject(&a->ob);
    expectFreed(a, name_space, n);
}

TEST_F(RegistrationLifetime, SecondObjectOfTheSameClassIsFreedAndTheFirstAnswered)
{
    t_symbol *n = name("shared");
    Observer *a = newObserver(observerClass);
    Observer *b = newObserver(observerClass);
    ASSERT_EQ(object_register(name_space, n, a), a);
    // The name is already held by a, an object of the same class, so b is freed inside the call
    // and a is answered with its count raised from 1 to 2. A caller has to go on with the returned
    // pointer, since the one it passed in may be dead.
    EXPECT_EQ(object_register(name_space, n, b), a);
    EXPECT_EQ(frees()[b], 1);
    EXPECT_FALSE(isLive(b));
    EXPECT_EQ(reg_object_findbyptr(a)->refcount, 2);

    // The answer is -1 because this only takes the count from 2 to 1 and the object stays
    // registered. The freeobject below gives back the last reference.
    EXPECT_EQ(object_unregister(a), -1);
    EXPECT_EQ(object_findregistered(name_space, n), a);
    freeobject(&a->ob);
    expectFreed(a, name_space, n);
}

TEST_F(RegistrationLifetime, ObjectOfAnotherClassIsFreedAndNullAnswered)
{
    t_symbol *n = name("clash");
    Observer *a = newObserver(observerClass);
    // A class of its own is what sets this test apart from the one before: the name clashes but
    // the classes differ, so there is no shared object to answer.
    Observer *b = newObserver(newObserverClass(uniqueName("other")));
    ASSERT_EQ(object_register(name_space, n, a), a);
    // As with a shared name, the newcomer is freed inside the call, but the answer is null. The
    // registration of a gains no reference here, so a single freeobject is enough to release it
    // below.
    EXPECT_EQ(object_register(name_space, n, b), nullptr);
    EXPECT_EQ(frees()[b], 1);
    EXPECT_EQ(object_findregistered(name_space, n), a);
    freeobject(&a->ob);
    expectFreed(a, name_space, n);
}

TEST_F(RegistrationLifetime, UnregisteringARetainedObjectKeepsItUntilTheLastRelease)
{
    t_symbol *n = name("retained");
    Observer *a = newObserver(observerClass);
    // The reference taken by object_retain is separate from the registration. Ending one must not
    // end the other, so the object needs both a freeobject and an object_release after it has been
    // unregistered.
    ASSERT_EQ(object_retain(&a->ob), 0);
    ASSERT_EQ(object_register(name_space, n, a), a);

    // The answer is 0 this time, as the only registration ends here. The object leaves the name
    // table and the pointer map at once, although the retain keeps its memory alive.
    EXPECT_EQ(object_unregister(a), 0);
    EXPECT_EQ(object_findregistered(name_space, n), nullptr);
    EXPECT_FALSE(inPointerMap(a));
    EXPECT_TRUE(isLive(a));

    freeobject(&a->ob);
    EXPECT_TRUE(isLive(a));
    EXPECT_EQ(frees()[a], 0);
    // This gives up the last hold on the object, so the free function runs here and not in the
    // freeobject above.
    object_release(&a->ob);
    expectFreed(a, name_space, n);
}

TEST_F(RegistrationLifetime, FreeingAServerDetachesItsClientsAfterTellingThem)
{
    t_symbol *n = name("server");
    Observer *server = newObserver(observerClass);
    Observer *first = newObserver(observerClass);
    Observer *second = newObserver(observerClass);
    ASSERT_EQ(object_register(name_space, n, server), server);
    ASSERT_EQ(object_attach(name_space, n, first), server);
    ASSERT_EQ(object_attach(name_space, n, second), server);
    EXPECT_EQ(serverCountOf(first), 1);

    freeobject(&server->ob);
    expectFreed(server, name_space, n);
    for (Observer *client : {first, second}) {
        // The order matters to clients: "willfree" comes before "free", and both arrive before the
        // server count is seen at 0.
        EXPECT_EQ(messagesOf(client), (std::vector<std::string>{"willfree", "free"}));
        EXPECT_EQ(serverCountOf(client), 0);
    }
    // The clients outlive their server. Freeing them now would go wrong if they still kept a
    // pointer to it.
    freeobject(&first->ob);
    freeobject(&second->ob);
    EXPECT_EQ(frees()[first], 1);
    EXPECT_EQ(frees()[second], 1);
}

TEST_F(RegistrationLifetime, FreeingAClientDetachesItFromEveryServer)
{
    t_symbol *n1 = name("one");
    t_symbol *n2 = name("two");
    Observer *s1 = newObserver(observerClass);
    Observer *s2 = newObserver(observerClass);
    Observer *client = newObserver(observerClass);
    object_register(name_space, n1, s1);
    object_register(name_space, n2, s2);
    object_attach(name_space, n1, client);
    // One server is attached by name and the other by pointer, so both ways must leave a trace
    // that the free of the client can undo.
    ASSERT_EQ(object_attach_byptr(client, s2), 0);
    EXPECT_EQ(serverCountOf(client), 2);

    freeobject(&client->ob);
    EXPECT_EQ(frees()[client], 1);
    // Cleared so that the check below sees only what the two notifications cause.
    heard().clear();
    object_notify(s1, gensym("changed"), nullptr);
    object_notify(s2, gensym("changed"), nullptr);
    EXPECT_TRUE(heard().empty());
    // A server may have no client table or an empty one, and both count as having no clients.
    EXPECT_EQ(reg_object_findbyptr(s1)->clients ? hashtab_getsize(reg_object_findbyptr(s1)->clients) : 0, 0);
    freeobject(&s1->ob);
    freeobject(&s2->ob);
    expectFreed(s1, name_space, n1);
    expectFreed(s2, name_space, n2);
}

TEST_F(RegistrationLifetime, ServerListShrinksBackToOneServer)
{
    Observer *client = newObserver(observerClass);
    std::vector<Observer *> servers;
    for (int i = 0; i < 3; ++i) {
        servers.push_back(newObserver(observerClass));
        // The servers are not registered beforehand. This call registers each in name_space as
        // part of attaching, which plain object_attach_byptr does not do.
        object_attach_byptr_register(client, servers.back(), name_space);
    }
    EXPECT_EQ(serverCountOf(client), 3);
    EXPECT_EQ(object_detach_byptr(client, servers[0]), 0);
    EXPECT_EQ(object_detach_byptr(client, servers[2]), 0);
    EXPECT_EQ(serverCountOf(client), 1);
    // With a single server left, the field holds the server pointer itself and not a list.
    // Removing the first and the last of three leaves servers[1], so the list has to collapse to
    // the one that remains.
    EXPECT_EQ(zov::store::recordOf(client)->servers, servers[1]);
    for (Observer *s : servers)
        freeobject(&s->ob);
    EXPECT_EQ(serverCountOf(client), 0);
    freeobject(&client->ob);
}

TEST_F(RegistrationLifetime, UnregisteredUniqueNamesArePooled)
{
    Observer *x = newObserver(observerClass);
    // A null name asks for a generated unique one, which the test then reads back through the
    // pointer.
    ASSERT_EQ(object_register(name_space, nullptr, x), x);
    t_symbol *n = nullptr;
    t_symbol *ns = nullptr;
    ASSERT_EQ(object_findregisteredbyptr(&ns, &n, x), 0);
    EXPECT_EQ(ns, name_space);
    EXPECT_TRUE(symbol_is_unique(n));
    // The debug switch is a global, so it is on only around the free and goes back to 0 before
    // other tests run.
    g_zov_debug = 1;
    freeobject(&x->ob);
    g_zov_debug = 0;
    std::vector<std::string> texts = consoleTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::string("object_unregister: slating unique sym ") + n->s_name +
                                                        " for reuse"),
              texts.end());
}

/* Objects without a store are found through the pointer map only; freeing other storeless
   objects meanwhile must leave a registered one alone, and each registration must end with
   its object's free, also after the last one ended. */
TEST_F(RegistrationLifetime, StorelessObjectsAreUnregisteredWhenFreed)
{
    for (int round = 0; round < 2; ++round) {
        t_symbol *n = name(round ? "storeless again" : "storeless");
        t_linklist *registered = linklist_new();
        // The whole test rests on this: with no record to consult, the free can learn of the
        // registration only from the pointer map.
        ASSERT_EQ(zov::store::recordOf(registered), nullptr);
        ASSERT_EQ(object_register(name_space, n, registered), registered);
        t_linklist *bystander = linklist_new();
        object_free(bystander);
        EXPECT_EQ(object_findregistered(name_space, n), registered) << round;
        EXPECT_TRUE(inPointerMap(registered)) << round;
        object_free(registered);
        EXPECT_FALSE(isLive(registered)) << round;
        EXPECT_EQ(object_findregistered(name_space, n), nullptr) << round;
        EXPECT_FALSE(inPointerMap(registered)) << round;
    }
}

} // namespace
