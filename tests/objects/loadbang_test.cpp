/*
 * Checks the objects that answer to patcher and keyboard events: loadbang, closebang, freebang,
 * active, key and keyup. PatcherEvents swaps in a keyboard source that reads g_modifiers and puts
 * the old one back in TearDown. Patchers are built from JSON text, probes or freers are hung on
 * the outlets of their boxes, and then the load queue, a close or a free is triggered. Freers
 * write to g_freed and probes to heard(), so a test can tell which bangs ran and in what order,
 * even after the patcher has gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/keydispatch.h"
#include "box/jbox.h"
#include "data/datastartup.h"
#include "data/jsonreader.h"
#include "files/filesstartup.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/objectsseams.h"
#include "objects/objectstest.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "time/inputstate.h"

namespace {

/* An object that, on bang, writes down its label and frees what it was given. */
struct Freer {
    // Must stay first: the memory from object_alloc is used as a Freer, and the outlets are given
    // &f->ob as the object.
    t_object ob;
    const char *label;
    t_object *target;
};

std::vector<std::string> g_freed;

void freerBang(Freer *x)
{
    g_freed.push_back(x->label);
    if (t_object *target = x->target) {
        // Cleared before the free, so that a bang arriving during it, or later, does not free the
        // target twice.
        x->target = nullptr;
        object_free(target);
    }
}

Freer *newFreer(const char *label, t_object *target)
{
    // The class is made and registered on the first call; later calls reuse it.
    static t_class *c = [] {
        t_class *k = class_new("objects_freer", nullptr, nullptr, sizeof(Freer), nullptr, 0);
        class_addmethod(k, zov::asMethod(&freerBang), "bang", 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<Freer *>(object_alloc(c));
    x->label = label;
    x->target = target;
    return x;
}

long g_modifiers = 0;

class PatcherEvents : public zovtest::ObjectsTest {
protected:
    static void SetUpTestSuite()
    {
        ObjectsTest::SetUpTestSuite();
        zovtest::startPatcherLayers();
    }

    void SetUp() override
    {
        ObjectsTest::SetUp();
        // The global keeps its value from the test before, so each test starts with no keys held.
        g_modifiers = 0;
        zov::time::InputSource keys{};
        // Reads the global at call time, so a test changes the held keys just by assigning
        // g_modifiers.
        keys.modifiers = [] { return g_modifiers; };
        previousKeys_ = zov::time::setInputSource(keys);
        g_freed.clear();
    }

    void TearDown() override
    {
        zov::time::setInputSource(previousKeys_);
        // Undoes a seam that a test has set and left in place, as the loadbang modifier test does.
        zov::objects::setObjectsSeams(zov::objects::defaultObjectsSeams());
        // The tests have freed their patchers by now; the freers belong to the fixture and go
        // here.
        for (Freer *f : freers_)
            object_free(f);
        ObjectsTest::TearDown();
    }

    /* A patcher of object boxes with these texts (file order), left unqueued. */
    static t_jpatcher *patcher(const std::vector<std::string> &texts)
    {
        std::string boxes;
        for (const std::string &t : texts)
            boxes += std::string(boxes.empty() ? "" : ",") +
                     R"({"box": {"zovclass": "newobj", "patching_rect": [0, 0, 60, 22], "text": ")" + t + "\"}}";
        return zovtest::patcherFromJson(R"({"boxes": [)" + boxes + "]}");
    }

    /* The box of p in file order position i (the box list's head is the file's last box). */
    static t_object *boxAt(t_jpatcher *p, long i)
    {
        // With four boxes, i = 0 gives list index 3 and i = 3 gives index 0, the head.
        return static_cast<t_object *>(linklist_getindex(p->boxes, linklist_getsize(p->boxes) - 1 - i));
    }

    /* Hangs a freer of target on the object of p's box i. */
    void freeOnBang(t_jpatcher *p, long i, const char *label, t_object *target)
    {
        Freer *f = newFreer(label, target);
        freers_.push_back(f);
        outlet_add(outlet_nth(jbox_get_object(boxAt(p, i)), 0), &f->ob);
    }

    /* A probe on the object of p's box i, connected without the fixture's cord record: the
       object may go before the probe does. */
    void hear(t_jpatcher *p, long i, const std::string &label)
    {
        outlet_add(outlet_nth(jbox_get_object(boxAt(p, i)), 0), probe(label));
    }

    zov::time::InputSource previousKeys_{};
    std::vector<Freer *> freers_;
};

TEST_F(PatcherEvents, EventObjectsSendWhatTheyAreTold)
{
    // active sends 1 for 5 and for -3 alike, and 0 for 0.
    playAll({
        {"loadbang", {{0, "loadbang"}, {0, "bang"}, {0, "dblclick"}}, {"0 bang", "0 bang", "0 bang"}},
        {"closebang", {{0, "bang"}}, {"0 bang"}},
        {"active", {{0, "5"}, {0, "0"}, {0, "-3"}}, {"0 int 1", "0 int 0", "0 int 1"}},
    });
    t_object *close = make("closebang");
    t_object *freeing = make("freebang");
    watch(close, 0);
    watch(freeing, 0, "f");
    object_method(close, gensym("closebang"), gensym("bang"));
    object_method(freeing, gensym("freebang"));
    EXPECT_EQ(heard(), (std::vector<std::string>{"0 bang", "f bang"}));
}

TEST_F(PatcherEvents, CommandShiftSilencesLoadbangUnlessTheApplicationSaysNot)
{
    t_object *x = make("loadbang");
    watch(x, 0);
    // Both bits must be set to silence it, and a further key makes no difference: Command or Shift
    // alone still sends, while Command, Shift and Option together do not.
    struct Case {
        long modifiers;
        bool heard;
    } cases[] = {
        {0, true},
        {MODIFIER_COMMAND, true},
        {MODIFIER_SHIFT, true},
        {MODIFIER_COMMAND | MODIFIER_SHIFT, false},
        {MODIFIER_COMMAND | MODIFIER_SHIFT | MODIFIER_OPTION, false},
    };
    for (const Case &c : cases) {
        g_modifiers = c.modifiers;
        send(x, 0, "loadbang");
        EXPECT_EQ(heard().size(), c.heard ? 1u : 0u) << "modifiers " << c.modifiers;
    }
    g_modifiers = MODIFIER_COMMAND | MODIFIER_SHIFT;
    send(x, 0, "bang");
    send(x, 0, "dblclick");
    EXPECT_EQ(heard().size(), 2u) << "bang and a double-click always send";

    zov::objects::ObjectsSeams seams = zov::objects::objectsSeams();
    // Command and Shift are still held from above, so the bang heard below is owed to this flag.
    seams.noLoadbangDisable = [] { return 1L; };
    zov::objects::setObjectsSeams(seams);
    send(x, 0, "loadbang");
    EXPECT_EQ(heard().size(), 1u) << "the no-loadbang-disable flag keeps it sending";
}

TEST_F(PatcherEvents, DescriptionsAndMethodMarks)
{
    enum { IN = 1, OUT = 2 };
    expectAssists({
        {"loadbang", IN, 0, " Outputs bang When Patcher Window is Loaded"},
        {"loadbang", OUT, 0, " Outputs bang When Patcher Window is Loaded"},
        {"closebang", IN, 0, " Sends bang When Patcher Window Is Closed"},
        {"closebang", OUT, 0, " Sends bang When Patcher Window Is Closed"},
        {"freebang", OUT, 0, " Sends bang When Patcher Is Freed"},
        {"active", IN, 0, " 1 When Window Active, O When Window Inactive"},
        {"active", OUT, 0, " 1 When Window Active, O When Window Inactive"},
        {"key", OUT, 0, "ASCII Code of Key Pressed"},
        {"key", OUT, 1, "Platform-Specific Keyboard Code of Key Pressed"},
        {"key", OUT, 2, "Modifier Keys of Key Pressed"},
        {"key", OUT, 3, "Platform-Independent Keyboard Code of Key Pressed"},
        {"keyup", OUT, 0, "ASCII Code of Key Released"},
        {"keyup", OUT, 3, "Platform-Independent Keyboard Code of Key Released"},
    });
    t_class *lb = class_findbyname(gensym("box"), gensym("loadbang"));
    t_object *dblclick = class_getmethod_object(lb, gensym("dblclick"));
    ASSERT_NE(dblclick, nullptr);
    EXPECT_EQ(object_attr_getsym(dblclick, gensym("label")), gensym("Retrigger"));
    // Both classes are fed by the keyboard, so they need a (keyboard) method and are marked as
    // having no inlet.
    for (const char *name : {"key", "keyup"}) {
        t_class *c = class_findbyname(gensym("box"), gensym(name));
        t_object *keyboard = class_getmethod_object(c, gensym("(keyboard)"));
        ASSERT_NE(keyboard, nullptr) << name;
        EXPECT_EQ(object_attr_getlong(keyboard, gensym("documentable")), 1) << name;
        EXPECT_EQ(c->c_noinlet, 1) << name;
    }
}

TEST_F(PatcherEvents, EveryKeyObjectSendsEachKeyRightmostFirst)
{
    t_object *a = make("key");
    t_object *b = make("key");
    t_object *up = make("keyup");
    for (long k = 0; k < 4; ++k) {
        watch(a, k, "a" + std::to_string(k));
        watch(b, k, "b" + std::to_string(k));
        watch(up, k, "up" + std::to_string(k));
    }
    // Shift held: the classic modifier bit 512.
    EXPECT_EQ(zov_unicodekeydown(97, 38, 2, 65), 1);
    // Each argument comes out at one outlet: 97 at 0, 38 at 1, the 2 for Shift as 512 at 2, and 65
    // at 3.
    std::vector<std::string> got = heard();
    const std::vector<std::string> order{"3 int 65", "2 int 512", "1 int 38", "0 int 97"};
    // Two key objects times four outlets; keyup must stay silent on a key press.
    ASSERT_EQ(got.size(), 8u);
    for (size_t i = 0; i < order.size(); ++i) {
        // Each hub reaches both objects before the next hub sends.
        std::vector<std::string> pair{got[2 * i], got[2 * i + 1]};
        // Which of the two objects hears first is left open, so each pair is sorted before it is
        // compared.
        std::sort(pair.begin(), pair.end());
        EXPECT_EQ(pair, (std::vector<std::string>{"a" + order[i], "b" + order[i]})) << i;
    }
    EXPECT_EQ(zov_unicodekeyup(98, 11, 0, 66), 1);
    EXPECT_EQ(heard(), (std::vector<std::string>{"up3 int 66", "up2 int 0", "up1 int 11", "up0 int 98"}));

    release(a);
    release(b);
    zov_unicodekeydown(97, 38, 0, 65);
    EXPECT_TRUE(heard().empty()) << "freed key objects hear nothing";
}

TEST_F(PatcherEvents, LoadedPatchersBangTheirLoadbangsInQueueOrder)
{
    // Entries left by earlier loads could otherwise bang in the dequeue below.
    loadbang_clearqueue();
    t_jpatcher *first = patcher({"loadbang", "closebang"});
    t_jpatcher *second = patcher({"loadbang"});
    hear(first, 0, "first");
    hear(second, 0, "second");
    // Hung before the dequeue, so the first comparison also shows that loading does not bang a
    // closebang.
    hear(first, 1, "close");
    loadbang_dequeue();
    EXPECT_EQ(heard(), (std::vector<std::string>{"first bang", "second bang"}));
    jpatcher_closebang(first);
    EXPECT_EQ(heard(), (std::vector<std::string>{"close bang"}));
    object_free(first);
    object_free(second);
}

TEST_F(PatcherEvents, FreebangBangsBeforeItsPatcherGoes)
{
    t_jpatcher *p = patcher({"freebang", "loadbang"});
    // Cleared after the build, so that nothing of p waits in the queue when p is freed below.
    loadbang_clearqueue();
    hear(p, 0, "freed");
    object_free(p);
    // The probe belongs to the fixture, not to p, so what it heard can still be read now.
    EXPECT_EQ(heard(), (std::vector<std::string>{"freed bang"}));
}

TEST_F(PatcherEvents, ALoadbangThatFreesItsPatcherOrABoxLeavesTheRestRunning)
{
    // The first patcher's loadbang frees its own patcher; the second's frees its own box, the
    // third's frees the box after it. The others still bang, each once.
    loadbang_clearqueue();
    // Within a patcher the bangs run from the last box in the file to the first. Position 1
    // therefore frees doomed before position 0 has its turn, and "doomed other" is not heard.
    t_jpatcher *doomed = patcher({"loadbang", "loadbang"});
    t_jpatcher *boxes = patcher({"loadbang", "loadbang", "loadbang", "loadbang"});
    freeOnBang(doomed, 1, "doomed", &doomed->ob);
    hear(doomed, 0, "doomed other");
    // Positions 3, 2, 1, 0 would bang in turn. 3 removes itself, 2 removes 1 before it can bang,
    // and 0 is reached last.
    freeOnBang(boxes, 3, "frees itself", boxAt(boxes, 3));
    freeOnBang(boxes, 2, "frees the next", boxAt(boxes, 1));
    hear(boxes, 0, "survivor");
    loadbang_dequeue();
    EXPECT_EQ(g_freed, (std::vector<std::string>{"doomed", "frees itself", "frees the next"}));
    EXPECT_EQ(heard(), (std::vector<std::string>{"survivor bang"}));
    // Four boxes less positions 3 and 1 leave 2 and 0.
    EXPECT_EQ(linklist_getsize(boxes->boxes), 2);
    // doomed was freed by its own freer and must not be freed again here.
    object_free(boxes);
}

} // namespace
