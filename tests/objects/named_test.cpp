/*
 * Tests the objects that meet through a shared name: send, receive and value, with their rules for
 * taken names, renaming and patcher devices. A name is tied to its holder through the symbol's
 * s_thing, which some tests set by hand to fake an occupied name and must clear again, since
 * symbols outlive a test. Renaming a receive is put off to the main thread, so pumpToIdle has to
 * run between a set and the message that depends on it. Each test uses names of its own, so that
 * hubs do not mix.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "messaging/hubs.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/objectsseams.h"
#include "objects/objectstest.h"
#include "testatoms.h"
#include "testconsole.h"

namespace {

class Named : public zovtest::ObjectsTest {
protected:
    // For sends with several receivers, whose order among themselves is not part of the check.
    std::vector<std::string> heardSorted()
    {
        std::vector<std::string> lines = heard();
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

TEST_F(Named, SendReachesEveryReceiverOfItsName)
{
    t_object *a = make("r named_foo");
    t_object *b = make("receive named_foo");
    t_object *other = make("r named_bar");
    t_object *s = make("s named_foo");
    ASSERT_TRUE(a && b && other && s);
    watch(a, 0, "a");
    watch(b, 0, "b");
    watch(other, 0, "other");

    struct Case {
        const char *message;
        const char *heard;
    } cases[] = {{"5", "int 5"}, {"2.5", "float 2.5"}, {"1 2", "list 1 2"}, {"foo 1", "foo 1"}, {"bang", "bang"}};
    for (const Case &c : cases) {
        send(s, 0, c.message);
        EXPECT_EQ(heardSorted(), (std::vector<std::string>{std::string("a ") + c.heard, std::string("b ") + c.heard}));
    }
    release(a);
    // b alone may hear this: a freed receiver must have left the hub.
    send(s, 0, "foo 1");
    EXPECT_EQ(heard(), (std::vector<std::string>{"b foo 1"}));
}

TEST_F(Named, ValueIsSharedByNameAndStoresWithoutSending)
{
    struct Case {
        const char *store;
        const char *expected;
    } cases[] = {
        {"7", "0 int 7"}, {"2.5", "0 float 2.5"}, {"symbol a", "0 symbol a"}, {"1 2", "0 list 1 2"},
        {"foo 1", "0 foo 1"}, {"foo", "0 foo"},
    };
    t_object *setter = make("value named_x 3");
    t_object *reader = make("v named_x");
    ASSERT_TRUE(setter && reader);
    // Watched to show that a store sends nothing; the stored values are read through reader.
    watch(setter, 0, "setter");
    watch(reader, 0);
    send(reader, 0, "bang");
    EXPECT_EQ(heard(), (std::vector<std::string>{"0 int 3"}));
    for (const Case &c : cases) {
        send(setter, 0, c.store);
        EXPECT_TRUE(heard().empty()) << "a store never sends: " << c.store;
        send(reader, 0, "bang");
        EXPECT_EQ(heard(), (std::vector<std::string>{c.expected})) << c.store;
    }
    // A list without atoms replaces the stored foo with nothing at all.
    send(setter, 0, "list");
    send(reader, 0, "bang");
    EXPECT_TRUE(heard().empty()) << "an empty value sends nothing";
}

TEST_F(Named, ValueArgumentsReplaceTheSharedValueOnlyWhenGiven)
{
    t_object *first = make("value named_y 1 2");
    t_object *second = make("value named_y");
    watch(first, 0, "first");
    watch(second, 0, "second");
    send(second, 0, "bang");
    EXPECT_EQ(heard(), (std::vector<std::string>{"second list 1 2"}));
    // The pointer is not kept, but the object lives on in the fixture, and that keeps the 9 alive
    // after both releases below.
    make("value named_y 9");
    send(first, 0, "bang");
    send(second, 0, "bang");
    EXPECT_EQ(heard(), (std::vector<std::string>{"first int 9", "second int 9"}));

    release(first);
    release(second);
    t_object *fresh = make("v named_y");
    watch(fresh, 0, "fresh");
    send(fresh, 0, "bang");
    EXPECT_EQ(heard(), (std::vector<std::string>{"fresh int 9"})) << "the third value still holds the hub";
}

TEST_F(Named, ValueRefusesMoreAtomsThanAHubHoldsAndKeepsItsValue)
{
    t_object *v = make("value named_big 4");
    watch(v, 0);
    std::vector<t_atom> many(40001, zovtest::longAtom(1));
    // The first atom is the name, which leaves 40000 atoms for the value, more than a hub takes.
    many[0] = zovtest::symbolAtom("named_big");
    zovtest::consoleLines();
    auto *big = static_cast<t_object *>(value_new(gensym("value"), static_cast<long>(many.size()), many.data()));
    // Too many atoms do not refuse the object: it is made, one line is posted, and the shared 4
    // stays.
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(zovtest::consoleLines().size(), 1u);
    object_free(big);
    send(v, 0, "bang");
    EXPECT_EQ(heard(), (std::vector<std::string>{"0 int 4"}));
}

TEST_F(Named, CreationErrors)
{
    // Static, so the address bound below stays valid. It stands for an s_thing that points to no
    // object, while named_object is bound to a real object that is no hub. Both names must be
    // refused.
    static long notAnObject = 1;
    gensym("named_taken")->s_thing = reinterpret_cast<t_object *>(&notAnObject);
    t_object *p = probe("occupant");
    gensym("named_object")->s_thing = p;
    struct Case {
        const char *box;
        const char *line;
    } cases[] = {
        {"s named_taken", "named_taken: already exists"},
        {"r named_object", "named_object: already exists"},
        {"v named_object", "named_object: already exists"},
        {"value", "value: new: missing or bad arguments"},
        {"value 5", "value: new: missing or bad arguments"},
    };
    for (const Case &c : cases) {
        zovtest::consoleLines();
        EXPECT_EQ(make(c.box), nullptr) << c.box;
        std::vector<std::string> lines = zovtest::consoleTexts();
        ASSERT_EQ(lines.size(), 1u) << c.box;
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    }
    gensym("named_taken")->s_thing = nullptr;
    gensym("named_object")->s_thing = nullptr;
}

TEST_F(Named, ReceiveWithoutANameHasAnInletAndIsRenamedBySet)
{
    t_object *r = make("r");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(object_class(r)->c_noinlet, 0);
    t_object *s = make("s named_set");
    t_object *t = make("s named_other");
    watch(r, 0, "r");

    // Sent while r has no name, so 1 is not heard.
    send(s, 0, "1");
    send(r, 0, "set named_set");
    pumpToIdle();
    send(s, 0, "2");
    // Setting the name it already has must neither drop r from the hub nor add it twice: 3 is
    // heard once.
    send(r, 0, "set named_set");
    pumpToIdle();
    send(s, 0, "3");
    send(r, 0, "set named_other");
    pumpToIdle();
    send(s, 0, "4");
    send(t, 0, "5");
    // Without an argument, set takes r out of its hub, so 6 is not heard.
    send(r, 0, "set");
    pumpToIdle();
    send(t, 0, "6");
    EXPECT_EQ(heard(), (std::vector<std::string>{"r int 2", "r int 3", "r int 5"}));

    t_object *named = make("r named_set");
    EXPECT_EQ(object_class(named)->c_noinlet, 1);
}

TEST_F(Named, ReceiveRenamesOnTheMainThreadOnly)
{
    t_object *r = make("r");
    t_object *s = make("s named_later");
    watch(r, 0, "r");
    // The thread is joined before the next send, so what holds the rename back is that the main
    // thread has not pumped yet, not a race.
    std::thread other([r] { send(r, 0, "set named_later"); });
    other.join();
    send(s, 0, "1");
    EXPECT_TRUE(heard().empty()) << "the rename waits for the main thread";
    pumpToIdle();
    send(s, 0, "2");
    EXPECT_EQ(heard(), (std::vector<std::string>{"r int 2"}));
}

TEST_F(Named, ReceiveKeepsItsHubWhenTheNewNameIsTaken)
{
    static long notAnObject = 1;
    gensym("named_taken2")->s_thing = reinterpret_cast<t_object *>(&notAnObject);
    t_object *r = make("r named_keep");
    t_object *s = make("s named_keep");
    watch(r, 0, "r");
    // The refused rename must leave r in its old hub, where the 1 still reaches it.
    send(r, 0, "set named_taken2");
    pumpToIdle();
    send(s, 0, "1");
    EXPECT_EQ(heard(), (std::vector<std::string>{"r int 1"}));
    gensym("named_taken2")->s_thing = nullptr;
}

/* A device that records what the sends of its patcher hand it. */
struct Device {
    t_object ob;
};
std::vector<std::string> g_handled;
void deviceHandlesend(Device *, t_symbol *name, t_symbol *s, long argc, t_atom *argv)
{
    g_handled.push_back(std::string(name->s_name) + ": " + zovtest::messageLogText(s, argc, argv));
}
// A global, because the seam's lambda below captures nothing.
t_object *g_device = nullptr;

TEST_F(Named, ASendInADevicesPatcherAlsoHandsEachMessageToTheDevice)
{
    static t_class *deviceClass = [] {
        t_class *c = class_new("named_device", nullptr, nullptr, sizeof(Device), nullptr, 0);
        // Marked as not callable by messages: the function takes the name, selector, count and
        // atoms as plain C arguments.
        class_addmethod(c, zov::asMethod(&deviceHandlesend), "handlesend", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    g_device = static_cast<t_object *>(object_alloc(deviceClass));
    zov::objects::ObjectsSeams seams = zov::objects::objectsSeams();
    seams.plugDevice = [](t_object *) { return g_device; };
    zov::objects::setObjectsSeams(seams);
    t_object *s = make("s named_dev");
    // Put back before the first message, yet the device still gets both: the send asks for its
    // device when it is made, not at each message.
    zov::objects::setObjectsSeams(zov::objects::defaultObjectsSeams());
    t_object *r = make("r named_dev");
    watch(r, 0, "r");
    g_handled.clear();

    send(s, 0, "foo 1 2");
    send(s, 0, "7");
    EXPECT_EQ(heard(), (std::vector<std::string>{"r foo 1 2", "r int 7"}));
    EXPECT_EQ(g_handled, (std::vector<std::string>{"named_dev: foo 1 2", "named_dev: int 7"}));
    // The send goes first, as it was tied to the device that the next line frees.
    release(s);
    object_free(g_device);
}

TEST_F(Named, PresetThroughASendReplaysEachReceiversStateThroughTheSend)
{
    t_object *r = make("r named_preset");
    t_object *pack = make("pack 1 2");
    connect(r, 0, pack, 0);
    t_object *s = make("s named_preset");
    t_binbuf *stored = binbuf_new();
    // The preset message is recorded into whatever message buffer is bound to this symbol.
    gensym("_preset")->s_thing = reinterpret_cast<t_object *>(stored);

    send(s, 0, "preset");
    EXPECT_EQ(gensym("_preset")->s_thing, reinterpret_cast<t_object *>(stored));
    std::vector<t_atom> atoms;
    long typeIndex = 0, valueOffset = 0;
    t_atom a;
    // Both positions start at 0 and are moved on by the call, which returns 0 as long as it has an
    // atom to give.
    while (binbuf_getatom(stored, &typeIndex, &valueOffset, &a) == 0)
        atoms.push_back(a);
    ASSERT_EQ(atoms.size(), 6u);
    EXPECT_EQ(atoms[0].a_type, ATOM_OBJECT);
    // The state 1 2 is pack's, but the recorded object is the send, so a replay goes through the
    // name again.
    EXPECT_EQ(atoms[0].a_w.w_obj, s);
    std::vector<std::string> rest;
    for (std::size_t i = 1; i < atoms.size(); ++i)
        rest.push_back(zovtest::atomLogText(atoms[i]));
    EXPECT_EQ(rest, (std::vector<std::string>{"send", "list", "1", "2", "<10>"}));

    /* "_preset" holding anything but a message buffer is no preset buffer. */
    for (t_object *notABuffer : {static_cast<t_object *>(nullptr), probe("not a buffer")}) {
        // Null and a live object are both tried. A message sent to the probe would turn up in
        // heard(), which must stay empty.
        gensym("_preset")->s_thing = notABuffer;
        send(s, 0, "preset");
        send(pack, 0, "preset");
        EXPECT_EQ(gensym("_preset")->s_thing, notABuffer);
    }
    EXPECT_TRUE(heard().empty());
    // Unbound before the buffer is freed, so that the symbol does not keep a dead pointer.
    gensym("_preset")->s_thing = nullptr;
    object_free(stored);
}

} // namespace
