/* Attach, subscriptions and the notification walk. */
#include <algorithm>

#include "registration_fixture.h"

namespace {

using namespace zovtest;

class Notification : public RegistrationTest {};

using Action = std::function<void(Observer *, const Heard &)>;

// The action is moved to the heap and x keeps the pointer, so it outlasts this call. The tests'
// lambdas capture locals by reference, and those must live as long as x can still receive
// messages.
void onHeard(Observer *x, Action action) { x->onHeard = new Action(std::move(action)); }

// One notification reaches the sender's own attachment, then its clients, then the clients of the
// box that belongs to it. The sender needs a box class and a stored box for the last step.
TEST_F(Notification, SelfFirstThenClientsThenTheBoxClients)
{
    t_class *boxed = newObserverClass(uniqueName("boxed"));
    boxed->c_flags |= CLASS_FLAG_BOX;
    t_symbol *n = name("sender");
    t_symbol *bn = name("box");
    Observer *sender = newObserver(boxed);
    Observer *client = newObserver(observerClass);
    Observer *box = newObserver(observerClass);
    Observer *boxClient = newObserver(observerClass);
    object_register(name_space, n, sender);
    object_register(name_space, bn, box);
    ASSERT_EQ(object_attach(name_space, n, sender), sender);
    object_attach(name_space, n, client);
    object_attach(name_space, bn, boxClient);
    // This links the sender to its box: the object stored under "#B" is the one whose clients are
    // told as well. The box is not attached to itself, so it hears nothing.
    object_obex_store(sender, gensym("#B"), &box->ob);

    int payload = 0;
    EXPECT_EQ(object_notify(sender, gensym("changed"), &payload), 0);
    ASSERT_EQ(heard().size(), 3u);
    // The positions in heard() are compared and not just the membership, as the order is part of
    // the contract. The data pointer must reach each receiver unchanged.
    const t_object *order[] = {&sender->ob, &client->ob, &boxClient->ob};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(heard()[i].client, order[i]) << i;
        EXPECT_EQ(heard()[i].message, "changed");
        EXPECT_EQ(heard()[i].data, &payload);
    }
    EXPECT_EQ(heard()[0].sender, &sender->ob);
    EXPECT_EQ(heard()[0].name, n);
    // For the passed-on message the sender and the name are those of the box, so a client of the
    // box never has to know the object inside it.
    EXPECT_EQ(heard()[2].sender, &box->ob);
    EXPECT_EQ(heard()[2].name, bn);

    /* A user-interface class is its own box: nothing is passed on. */
    heard().clear();
    // The flag is set on the class while the sender already exists, and the next notification has
    // to honour it.
    boxed->c_flags |= CLASS_FLAG_UIOBJECT;
    object_notify(sender, gensym("changed"), nullptr);
    EXPECT_TRUE(messagesOf(boxClient).empty());

    for (Observer *x : {sender, client, box, boxClient})
        freeobject(&x->ob);
}

TEST_F(Notification, RefusesANullOrInvalidSender)
{
    // A zeroed header stands for memory that object_alloc never set up. It must be refused with -1
    // before its class or clients are looked at.
    t_object fake{};
    EXPECT_EQ(object_notify(nullptr, gensym("x"), nullptr), -1);
    EXPECT_EQ(object_notify(&fake, gensym("x"), nullptr), -1);
    EXPECT_EQ(object_notify_specific(&fake, gensym("x"), nullptr, nullptr), -1);
}

TEST_F(Notification, AClientDetachedDuringTheWalkHearsNothingMore)
{
    t_symbol *n = name("walk");
    Observer *server = newObserver(observerClass);
    object_register(name_space, n, server);
    std::vector<Observer *> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(newObserver(observerClass));
        object_attach(name_space, n, clients.back());
    }
    /* Whichever client hears first detaches all the others. */
    for (Observer *c : clients) {
        // Which client hears first is left open, so all five carry the same action and the test
        // holds for any order of the walk.
        onHeard(c, [&](Observer *self, const Heard &) {
            for (Observer *other : clients)
                if (other != self)
                    object_detach(name_space, n, other);
        });
    }
    object_notify(server, gensym("changed"), nullptr);
    // One message in all: the four clients detached while the walk was under way must be skipped,
    // and detaching them sends nothing either.
    EXPECT_EQ(heard().size(), 1u);
    for (Observer *c : clients)
        freeobject(&c->ob);
    freeobject(&server->ob);
}

// This goes one step further than detaching: the memory of the other clients is gone before the
// walk reaches them, so a walk over remembered pointers would touch freed objects.
TEST_F(Notification, AClientFreedDuringTheWalkHearsNothingMore)
{
    t_symbol *n = name("walkfree");
    Observer *server = newObserver(observerClass);
    object_register(name_space, n, server);
    std::vector<Observer *> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(newObserver(observerClass));
        object_attach(name_space, n, clients.back());
    }
    Observer *first = nullptr;
    for (Observer *c : clients) {
        onHeard(c, [&](Observer *self, const Heard &) {
            // Remembers the survivor, which is the only client the test still has to free itself.
            first = self;
            for (Observer *other : clients)
                if (other != self)
                    freeobject(&other->ob);
        });
    }
    object_notify(server, gensym("changed"), nullptr);
    ASSERT_EQ(heard().size(), 1u);
    // Four of these pointers are dead by now and serve only as keys. A count of 1 shows that each
    // of the others was freed exactly once.
    for (Observer *c : clients)
        EXPECT_EQ(frees()[c], c == first ? 0 : 1);
    freeobject(&first->ob);
    freeobject(&server->ob);
}

TEST_F(Notification, AServerFreedByItsClientStopsTheWalk)
{
    t_symbol *n = name("selfdestruct");
    Observer *server = newObserver(observerClass);
    object_register(name_space, n, server);
    std::vector<Observer *> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(newObserver(observerClass));
        object_attach(name_space, n, clients.back());
    }
    for (Observer *c : clients)
        onHeard(c, [&](Observer *, const Heard &h) {
            // Freeing the server sends "willfree" and "free" to the same clients, which runs this
            // action again. Without the check it would free the server a second time from inside
            // its own free.
            if (h.message == "changed")
                freeobject(&server->ob);
        });
    object_notify(server, gensym("changed"), nullptr);
    EXPECT_EQ(frees()[server], 1);
    // The farewell messages are recorded too, so only "changed" is counted. It must have reached
    // one client and no more, as the server was freed in answer to the first.
    long changed = std::count_if(heard().begin(), heard().end(), [](const Heard &h) { return h.message == "changed"; });
    EXPECT_EQ(changed, 1);
    for (Observer *c : clients)
        freeobject(&c->ob);
}

TEST_F(Notification, SubscriberIsAttachedWhenItsClassRegistersTheName)
{
    t_symbol *n = name("awaited");
    t_class *otherClass = newObserverClass(uniqueName("otherclass"));
    Observer *waiting = newObserver(observerClass);
    Observer *picky = newObserver(observerClass);
    // The name is not registered yet, so subscribing answers null and the request waits. A null
    // class accepts a server of any class, while picky below accepts only otherClass.
    EXPECT_EQ(object_subscribe(name_space, n, nullptr, waiting), nullptr);
    EXPECT_EQ(object_subscribe(name_space, n, otherClass->c_sym, picky), nullptr);
    // Subscribing twice with the same arguments must count once: one attach message follows below,
    // and one unsubscribe is enough to end it.
    EXPECT_EQ(object_subscribe(name_space, n, nullptr, waiting), nullptr);

    Observer *server = newObserver(observerClass);
    ASSERT_EQ(object_register(name_space, n, server), server);
    EXPECT_EQ(messagesOf(waiting), std::vector<std::string>{"subscribe_attach"});
    // The data of "subscribe_attach" is the server, so the subscriber learns which object it was
    // attached to.
    EXPECT_EQ(heard()[0].data, server);
    EXPECT_TRUE(messagesOf(picky).empty());
    EXPECT_EQ(serverCountOf(picky), 0);

    /* Once the name is gone and comes back with the right class, the picky one joins too. */
    freeobject(&server->ob);
    // The freed server has told waiting goodbye, so the record is cleared before the second
    // registration. The subscription itself outlives the server, which is why waiting is attached
    // again below.
    heard().clear();
    Observer *other = newObserver(otherClass);
    ASSERT_EQ(object_register(name_space, n, other), other);
    EXPECT_EQ(messagesOf(picky), std::vector<std::string>{"subscribe_attach"});
    EXPECT_EQ(messagesOf(waiting), std::vector<std::string>{"subscribe_attach"});

    // Unsubscribing also detaches from the server registered at the moment, so the server count
    // drops to 0 while other is still alive. A second call finds nothing to remove and answers -1.
    EXPECT_EQ(object_unsubscribe(name_space, n, nullptr, waiting), 0);
    EXPECT_EQ(object_unsubscribe(name_space, n, nullptr, waiting), -1);
    EXPECT_EQ(serverCountOf(waiting), 0);
    freeobject(&other->ob);
    freeobject(&waiting->ob);
    freeobject(&picky->ob);
}

TEST_F(Notification, SubscribingToARegisteredNameAttachesAtOnceWhateverTheClass)
{
    t_symbol *n = name("present");
    Observer *server = newObserver(observerClass);
    Observer *client = newObserver(observerClass);
    Observer *bystander = newObserver(observerClass);
    object_register(name_space, n, server);
    object_attach(name_space, n, bystander);
    // The class filter applies only while waiting for a name. Here the server exists already, so
    // it is answered and attached although its class is not the one asked for.
    EXPECT_EQ(object_subscribe(name_space, n, gensym("someotherclass"), client), server);
    EXPECT_EQ(messagesOf(client), std::vector<std::string>{"subscribe_attach"});
    // Only the new subscriber is told. Clients attached earlier must not hear of it.
    EXPECT_TRUE(messagesOf(bystander).empty());
    freeobject(&client->ob);
    freeobject(&server->ob);
    freeobject(&bystander->ob);
}

TEST_F(Notification, FreedSubscriberIsNotAttachedLater)
{
    t_symbol *n = name("gone");
    Observer *waiting = newObserver(observerClass);
    object_subscribe(name_space, n, nullptr, waiting);
    // Freeing must drop the waiting subscription as well. Otherwise the registration below would
    // attach and message an object whose memory is gone.
    freeobject(&waiting->ob);
    Observer *server = newObserver(observerClass);
    ASSERT_EQ(object_register(name_space, n, server), server);
    EXPECT_TRUE(heard().empty());
    freeobject(&server->ob);
}

TEST_F(Notification, SelfAttachmentAndDetachingAStranger)
{
    t_symbol *n = name("self");
    Observer *x = newObserver(observerClass);
    Observer *stranger = newObserver(observerClass);
    Observer *client = newObserver(observerClass);
    object_register(name_space, n, x);
    /* Without a client table there is nothing to detach from; with one, a stranger is fine. */
    EXPECT_EQ(object_detach(name_space, n, stranger), -1);
    object_attach(name_space, n, client);
    // The result is 0 although stranger was never attached, so 0 does not prove that anything was
    // detached.
    EXPECT_EQ(object_detach(name_space, n, stranger), 0);
    object_detach(name_space, n, client);
    object_notify(x, gensym("quiet"), nullptr);
    EXPECT_TRUE(heard().empty());
    // An object may be its own client. It then hears its own notifications until it is detached
    // like any other.
    ASSERT_EQ(object_attach(name_space, n, x), x);
    object_notify(x, gensym("loud"), nullptr);
    EXPECT_EQ(messagesOf(x), std::vector<std::string>{"loud"});
    EXPECT_EQ(object_detach(name_space, n, x), 0);
    object_notify(x, gensym("quiet"), nullptr);
    // The record is not cleared in between, so an unchanged list with "loud" alone shows that the
    // second "quiet" never arrived.
    EXPECT_EQ(messagesOf(x), std::vector<std::string>{"loud"});
    // With no object under the name, detaching answers -1 and attaching answers null.
    EXPECT_EQ(object_detach(name_space, name("nobody"), stranger), -1);
    EXPECT_EQ(object_attach(name_space, name("nobody"), stranger), nullptr);
    freeobject(&x->ob);
    freeobject(&stranger->ob);
    freeobject(&client->ob);
}

TEST_F(Notification, ObjectsWithoutNotifyAreSkipped)
{
    t_symbol *n = name("mute");
    Observer *server = newObserver(observerClass);
    // A plain class has no notify method, but its objects can be attached like any other.
    t_class *plain = zovtest::newPlainClass(uniqueName("mute"));
    class_register(gensym("nobox"), plain);
    auto *mute = static_cast<t_object *>(object_alloc(plain));
    Observer *client = newObserver(observerClass);
    object_register(name_space, n, server);
    // The mute object is attached as well as a hearing one, so the walk has to step over it and
    // still reach the client. One message in all is expected.
    object_attach(name_space, n, mute);
    object_attach(name_space, n, client);
    object_notify(server, gensym("hello"), nullptr);
    EXPECT_EQ(object_obex_notify_get(mute), nullptr);
    EXPECT_NE(object_obex_notify_get(client), nullptr);
    EXPECT_EQ(heard().size(), 1u);
    freeobject(mute);
    freeobject(&client->ob);
    freeobject(&server->ob);
}

} // namespace
