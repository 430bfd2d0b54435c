/*
 * Checks how a key press or release turns into ints on four hub outlets and a call to the key
 * listener. Each test gets fresh outlets wired to receivers, and the shared g_received list shows
 * what went out and in what order. installHubs puts the outlets in the keydown or the keyup slot;
 * with a slot empty, the matching call answers 0. Both slots and the listener outlive a test, so
 * TearDown empties them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/keydispatch.h"
#include "apptest.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

/* A receiver that notes "<hub>=<value>" for each int it gets. */
struct Receiver {
    t_object ob;
    const char *hub;
};

// Entries stand in order of arrival, which is how the tests see that portable goes out before key.
std::vector<std::string> g_received;

void receiveInt(Receiver *x, t_atom_long value) { g_received.push_back(std::string(x->hub) + "=" + std::to_string(value)); }

t_class *receiverClass()
{
    // A function-local static registers the class once per process, though every fixture asks for
    // it.
    static t_class *const c = [] {
        t_class *k = class_new("apptest_keyreceiver", nullptr, nullptr, sizeof(Receiver), nullptr, 0);
        class_addmethod(k, zov::asMethod(&receiveInt), "int", ATOM_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

/* Hub outlets for the key objects, each connected to a receiver named after it. */
class KeyDispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The index order key, code, mod, portable is the one installHubs and zov_dounicodekey
        // use, so the receiver names line up with the slots.
        static const char *const names[] = {"key", "code", "mod", "portable"};
        for (int i = 0; i < 4; ++i) {
            auto *r = static_cast<Receiver *>(object_alloc(receiverClass()));
            r->hub = names[i];
            receivers_[i] = r;
            hubs_[i] = c_outlet_new(nullptr, nullptr);
            outlet_add(hubs_[i], &r->ob);
        }
        g_received.clear();
    }
    void TearDown() override
    {
        // The slots are emptied before the outlets are freed, so no slot is left pointing at a
        // freed outlet.
        zov::app::keyHubs(false) = {};
        zov::app::keyHubs(true) = {};
        gensym("##keylistener##")->s_thing = nullptr;
        for (int i = 0; i < 4; ++i) {
            object_free(hubs_[i]);
            object_free(receivers_[i]);
        }
    }
    void installHubs(bool up) { zov::app::keyHubs(up) = {hubs_[0], hubs_[1], hubs_[2], hubs_[3]}; }

    t_outlet *hubs_[4] = {};
    Receiver *receivers_[4] = {};
};

TEST_F(KeyDispatch, SendsRightToLeftWithClassicModifiers)
{
    installHubs(false);
    struct Case {
        t_atom_long character, platform, modifiers, portable;
        std::vector<std::string> sent;
    };
    // Modifier bits are remapped: 1 gives 256, and 1 | 2 gives 256 + 512 = 768. The bits 8 | 4 |
    // 256 together give 1024 + 2048 + 4096 = 7168. Character 0 drops the key int and platform -1
    // drops the code int, while the others still go out.
    const Case cases[] = {
        {97, 38, 1, 65, {"portable=65", "mod=256", "code=38", "key=97"}},
        {65, 38, 1 | 2, 65, {"portable=65", "mod=768", "code=38", "key=65"}}, /* shift+command */
        {0, 122, 8 | 4 | 256, 300, {"portable=300", "mod=7168", "code=122"}},           /* no character */
        {97, -1, 0, 65, {"portable=65", "mod=0", "key=97"}},                             /* no platform code */
        {97, 38, 512, 65, {}},                                                           /* bit 512: nothing */
        {97, 38, 512 | 1, 65, {}},
    };
    for (const Case &c : cases) {
        g_received.clear();
        // The answer is 1 even for the rows with bit 512, where nothing is sent.
        EXPECT_EQ(zov_unicodekeydown(c.character, c.platform, c.modifiers, c.portable), 1);
        EXPECT_EQ(g_received, c.sent) << c.character << " " << c.modifiers;
    }
}

std::vector<t_atom_long> g_heard;
void listen(t_atom_long character, t_atom_long platform, t_atom_long modifiers, t_atom_long portable)
{
    g_heard = {character, platform, modifiers, portable};
}

TEST_F(KeyDispatch, WithoutKeyObjectsOnlyTheListenerHears)
{
    // The listener is a plain function whose address is kept in the symbol's s_thing. It gets the
    // modifiers unmapped: 2 arrives as 2, not as 512.
    gensym("##keylistener##")->s_thing = reinterpret_cast<void *>(&listen);
    g_heard.clear();
    EXPECT_EQ(zov_unicodekeydown(97, 38, 2, 65), 0);
    EXPECT_EQ(g_heard, (std::vector<t_atom_long>{97, 38, 2, 65}));
    EXPECT_TRUE(g_received.empty());
}

TEST_F(KeyDispatch, ReleasesGoToTheKeyupHubsOnly)
{
    installHubs(true);
    // Only the keyup slot is filled, so a press answers 0 and sends nothing.
    EXPECT_EQ(zov_unicodekeydown(97, 38, 0, 65), 0);
    EXPECT_TRUE(g_received.empty());
    EXPECT_EQ(zov_unicodekeyup(97, 38, 0, 65), 1);
    EXPECT_EQ(g_received, (std::vector<std::string>{"portable=65", "mod=0", "code=38", "key=97"}));
}

TEST_F(KeyDispatch, AMissingHubOutletIsSkipped)
{
    zov_dounicodekey(hubs_[0], nullptr, hubs_[2], nullptr, 97, 38, 1, 65);
    EXPECT_EQ(g_received, (std::vector<std::string>{"mod=256", "key=97"}));
}

} // namespace
