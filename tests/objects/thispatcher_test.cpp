/* thispatcher: "#Q" while a file is read, "save", messages handed to the patcher with its
   replies through the outlets, the queues for messages from other threads and for the window
   messages, and dropping what waits when the patcher or the thispatcher goes. */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "kernel/consolesink.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/patcherobjects.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "kernel/linklist.h"
#include "patcherobjectstest.h"

namespace {

using Strings = std::vector<std::string>;

t_outlet *boundOutlet(const char *name) { return *static_cast<t_outlet **>(gensym(name)->s_thing); }

/* Test replies of the patcher: both outlets name what they got. */
void replyHere(t_object *, t_symbol *, long argc, t_atom *argv)
{
    outlet_anything(boundOutlet("g_thispatcher_out2"), gensym("path"), argc, argv);
    outlet_anything(boundOutlet("g_thispatcher_out"), gensym("reply"), argc, argv);
}

/* Sends "thispatcher_test_reply inner" to the thispatcher given as the first atom's object,
   then replies through the outlets of the thispatcher being handled. */
t_object *g_inner = nullptr;
void replyAfterNested(t_object *, t_symbol *, long, t_atom *)
{
    t_atom a = zov::symbolAtom(gensym("inner"));
    typedmess(g_inner, gensym("thispatcher_test_reply"), 1, &a);
    outlet_anything(boundOutlet("g_thispatcher_out"), gensym("after"), 0, nullptr);
}

std::string bufferText(t_binbuf *b)
{
    t_handle h = sysmem_newhandle(0);
    t_ptr_uint size = 0;
    binbuf_totext(b, h, &size);
    std::string s(*h ? *h : "", size);
    sysmem_freehandle(h);
    return s;
}

class ThisPatcher : public zovtest::PatcherObjectsTest {
protected:
    static void SetUpTestSuite()
    {
        PatcherObjectsTest::SetUpTestSuite();
        t_class *c = class_findbyname(gensym("nobox"), gensym("jpatcher"));
        class_addmethod(c, zov::asMethod(&replyHere), "thispatcher_test_reply", ATOM_VARLIST, 0);
        class_addmethod(c, zov::asMethod(&replyAfterNested), "thispatcher_test_nested", ATOM_VARLIST, 0);
    }

    void SetUp() override
    {
        PatcherObjectsTest::SetUp();
        zov::ConsoleSink::instance().clear();
    }

    /* A thispatcher made for p without being one of its boxes. */
    t_object *madeFor(t_jpatcher *p)
    {
        t_symbol *poundP = gensym("#P");
        void *previous = poundP->s_thing;
        poundP->s_thing = p;
        t_object *x = make("thispatcher");
        poundP->s_thing = previous;
        return x;
    }

    /* Sends message text to x from a thread of its own. */
    static void sendFromAnotherThread(t_object *x, const std::string &message)
    {
        std::thread([&] { send(x, 0, message); }).join();
    }
};

TEST_F(ThisPatcher, BgcolorSetsTheLockedBackground)
{
    t_jpatcher *p = patcher({{"thispatcher"}});
    ASSERT_NE(p, nullptr);
    send(objectAt(p, 0), 0, "bgcolor 1 0 0");
    t_jrgba c{};
    ASSERT_EQ(object_attr_getcolor(ob(p), gensym("locked_bgcolor"), &c), ZOV_ERR_NONE);
    EXPECT_EQ(c.red, 1.0);
    EXPECT_EQ(c.green, 0.0);
    EXPECT_EQ(c.blue, 0.0);
    EXPECT_EQ(c.alpha, 1.0);
}

TEST_F(ThisPatcher, NewobjectMakesABoxInItsPatcher)
{
    t_jpatcher *p = patcher({{"thispatcher"}});
    ASSERT_NE(p, nullptr);
    t_dictionary *d = dictionary_fromjson(R"({"box": {"zovclass": "newobj", "text": "+ 1", "patching_rect": [0, 0, 60, 22]}})");
    t_atom a = zov::objectAtom(d);
    sendAtoms(objectAt(p, 0), 0, gensym("newobject"), 1, &a);
    object_free(d);
    ASSERT_EQ(linklist_getsize(p->boxes), 2);
    EXPECT_EQ(object_classname(objectAt(p, 1)), gensym("+"));
}

TEST_F(ThisPatcher, RepliesLeaveThroughTheOutletsOfTheOneHandled)
{
    t_jpatcher *p = patcher({{"thispatcher"}});
    t_jpatcher *q = patcher({{"thispatcher"}});
    ASSERT_TRUE(p && q);
    t_object *outer = objectAt(p, 0);
    g_inner = objectAt(q, 0);
    hear(outer, 0, "outer0");
    hear(outer, 1, "outer1");
    hear(g_inner, 0, "inner0");
    send(outer, 0, "thispatcher_test_reply a 1");
    EXPECT_EQ(heard(), (Strings{"outer1 path a 1", "outer0 reply a 1"}));
    // A reply that runs another thispatcher leaves the outer one's outlets in place.
    send(outer, 0, "thispatcher_test_nested");
    EXPECT_EQ(heard(), (Strings{"inner0 reply inner", "outer0 after"}));
    EXPECT_EQ(zov::objects::thispatcherOutlet(0), nullptr);
    EXPECT_EQ(zov::objects::thispatcherOutlet(1), nullptr);
}

TEST_F(ThisPatcher, MessagesFromOtherThreadsAndWindowMessagesWait)
{
    t_jpatcher *p = patcher({{"thispatcher"}});
    ASSERT_NE(p, nullptr);
    t_object *x = objectAt(p, 0);
    hear(x, 0, "x");
    sendFromAnotherThread(x, "thispatcher_test_reply 1");
    EXPECT_EQ(heard(), Strings{});
    pumpToIdle();
    EXPECT_EQ(heard(), Strings{"x reply 1"});

    // What waits is dropped when the patcher goes, or the thispatcher.
    t_object *alone = madeFor(p);
    watch(alone, 0, "alone");
    sendFromAnotherThread(alone, "thispatcher_test_reply 2");
    sendFromAnotherThread(x, "thispatcher_test_reply 3");
    freePatcher(p);
    pumpToIdle();
    EXPECT_EQ(heard(), Strings{});

    t_jpatcher *q = patcher({});
    t_object *doomed = madeFor(q);
    sendFromAnotherThread(doomed, "thispatcher_test_reply 4");
    release(doomed);
    pumpToIdle();
    EXPECT_EQ(heard(), Strings{});
}

TEST_F(ThisPatcher, PoundQReachesItWhileItsFileIsReadAndEndUnbindsIt)
{
    writeFile("old.txt", "zov v2;\n#N vpatcher 10 59 610 459;\n#P newex 50 50 60 196617 thispatcher;\n"
                         "#Q savewindow 1;\n#Q end;\n#P pop;\n");
    t_object *loaded = load("old.txt");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(gensym("#Q")->s_thing, nullptr);
    t_binbuf *kept = binbuf_new();
    object_method(objectAt(reinterpret_cast<t_jpatcher *>(loaded), 0), gensym("save"), kept);
    EXPECT_EQ(bufferText(kept), "#N thispatcher;\r#Q savewindow 1;\r#Q end;\r"); // "#Q savewindow 1" reached it
    freeobject(reinterpret_cast<t_object *>(kept));

    // "#N thispatcher" and "#Q" lines played through the message evaluation.
    t_binbuf *b = binbuf_new();
    std::string text = "#N thispatcher;";
    char *chars = text.data();
    binbuf_text(b, &chars, static_cast<long>(text.size()));
    auto *made = static_cast<t_object *>(binbuf_eval(b, 0, nullptr, nullptr));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(gensym("#Q")->s_thing, made);
    text = "#Q savewindow 1; #Q end;";
    chars = text.data();
    binbuf_text(b, &chars, static_cast<long>(text.size()));
    binbuf_eval(b, 0, nullptr, nullptr);
    EXPECT_EQ(gensym("#Q")->s_thing, nullptr);
    freeobject(reinterpret_cast<t_object *>(b));

    // "save" writes itself back, with the window lines only while the flag is on.
    struct Row {
        const char *flag;
        const char *saved;
    };
    for (const Row &r : {Row{"savewindow 1", "#N thispatcher;\r#Q savewindow 1;\r#Q end;\r"},
                         Row{"savewindow 0", "#N thispatcher;\r#Q end;\r"}}) {
        send(made, 0, r.flag);
        t_binbuf *out = binbuf_new();
        object_method(made, gensym("save"), out);
        EXPECT_EQ(bufferText(out), r.saved) << r.flag;
        freeobject(reinterpret_cast<t_object *>(out));
    }
    object_free(made);
}

TEST_F(ThisPatcher, PoundQIsLetGoOnlyByItsOwnThispatcher)
{
    t_object *first = make("thispatcher");
    t_object *second = make("thispatcher");
    EXPECT_EQ(gensym("#Q")->s_thing, second);
    send(first, 0, "end");
    EXPECT_EQ(gensym("#Q")->s_thing, second);
    release(second);
    EXPECT_EQ(gensym("#Q")->s_thing, nullptr);

    // Odd input: no crash, no hang.
    t_jpatcher *p = patcher({{"thispatcher"}});
    t_object *x = objectAt(p, 0);
    for (const char *odd : {"savewindow", "savewindow 1e300", "savewindow -9223372036854775808", "end", "end"})
        send(x, 0, odd);
    t_atom nan = zov::floatAtom(NAN);
    sendAtoms(x, 0, gensym("savewindow"), 1, &nan);
    std::string huge(100 * 1024, 'q');
    sendAtoms(x, 0, gensym(huge.c_str()), 1, &nan);
    zov::ConsoleSink::instance().clear();
}

TEST_F(ThisPatcher, ThePatchersOwnRepliesAndTheWindowQueue)
{
    writeFile("replies.zovpat", R"({"patcher": {"boxes": [
        {"box": {"zovclass": "newobj", "text": "thispatcher", "patching_rect": [0, 0, 60, 22]}}]}})");
    auto *p = reinterpret_cast<t_jpatcher *>(load("replies.zovpat"));
    ASSERT_NE(p, nullptr);
    t_object *x = objectAt(p, 0);
    hear(x, 0, "left");
    hear(x, 1, "right");
    send(x, 0, "path");
    EXPECT_EQ(heard(), Strings{"right Computer:" + std::filesystem::canonical(folder_).string() + "/"});

    // Still bound to "#Q" (a file of this form sends no "end"): "window" runs at once.
    ASSERT_EQ(gensym("#Q")->s_thing, x);
    send(x, 0, "window getsize");
    Strings now = heard();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].rfind("left window size ", 0), 0u) << now[0];
    // Once let go, "window" waits for the low-priority queue, like "wclose" and "replace".
    send(x, 0, "end");
    send(x, 0, "window getsize");
    EXPECT_EQ(heard(), Strings{});
    pumpToIdle();
    now = heard();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].rfind("left window size ", 0), 0u) << now[0];
}

TEST_F(ThisPatcher, DescribesItsInletAndOutlets)
{
    expectAssists({
        {"thispatcher", 1, 0, " Messages (write,dispose,etc.) to Send to Patcher"},
        {"thispatcher", 2, 0, " Output From window info Messages"},
        {"thispatcher", 2, 1, " Pathname If patcher Is a File"},
    });
}

} // namespace
