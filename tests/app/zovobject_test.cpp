/*
 * Drives the application's zov object the way a patcher would, by sending it named messages
 * through typedmess, and checks what comes back. Replies are seen in three ways: ints sent to a
 * receiver bound to a symbol, attribute getters, and text captured from the console. Symbol
 * bindings, the console capture, the safe mode flag and the video loader lookup outlive a single
 * test. Tests therefore drain the console before reading it and undo the bindings and lookups they
 * install.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup.h"
#include "app/zovobject.h"
#include "apptest.h"
#include "kernel/dispatch.h"
#include "kernel/objectmaker.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "testatoms.h"
#include "testconsole.h"

namespace {


/* A named receiver noting each int it gets. */
struct IntReceiver {
    // Must stay the first member, because newReceiver casts the allocated block straight to
    // t_object.
    t_object ob;
};
std::vector<t_atom_long> g_ints;
void receive(IntReceiver *, t_atom_long v) { g_ints.push_back(v); }

t_object *newReceiver()
{
    // The static initialiser registers the class on the first call only; later calls just allocate
    // another instance, which the caller releases with object_free.
    static t_class *const c = [] {
        t_class *k = class_new("apptest_intreceiver", nullptr, nullptr, sizeof(IntReceiver), nullptr, 0);
        // The trailing 0 ends the list of argument types.
        class_addmethod(k, zov::asMethod(&receive), "int", ATOM_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

TEST(ZovObject, EventIntervalIsSetAboveZeroAndAnsweredToANamedReceiver)
{
    t_object *receiver = newReceiver();
    // The getter is given a name rather than a pointer, so the receiver is reachable only while
    // its symbol's s_thing points at it.
    gensym("apptest_interval")->s_thing = receiver;
    g_ints.clear();
    struct Step {
        t_atom_long set;
        t_atom_long answered;
    };
    for (Step s : {Step{5, 5}, Step{0, 5}, Step{-3, 5}, Step{2, 2}}) {
        t_atom a = zovtest::longAtom(s.set);
        typedmess(zov::app::zovObject(), gensym("seteventinterval"), 1, &a);
        t_atom name = zovtest::symbolAtom("apptest_interval");
        typedmess(zov::app::zovObject(), gensym("geteventinterval"), 1, &name);
    }
    // Setting 5 is taken, 0 and -3 leave the 5 in place, and 2 replaces it, so the four reads give
    // 5, 5, 5, 2.
    EXPECT_EQ(g_ints, (std::vector<t_atom_long>{5, 5, 5, 2}));

    g_ints.clear();
    // Unbound before object_free below, or the symbol would keep pointing at freed memory.
    gensym("apptest_interval")->s_thing = nullptr;
    t_atom nobody = zovtest::symbolAtom("apptest_nobody_here");
    typedmess(zov::app::zovObject(), gensym("geteventinterval"), 1, &nobody);
    zovtest::consoleLines();
    EXPECT_TRUE(g_ints.empty());
    object_free(receiver);
}

TEST(ZovObject, UndocumentedReadsZeroOrOneByMessage)
{
    t_class *c = zov::app::zovClass();
    ASSERT_NE(c, nullptr);
    struct Case {
        const char *message;
        int undocumented;
    };
    for (Case k : {Case{"seteventinterval", 0}, Case{"quit", 0}, Case{"size", 0}, Case{"usecontext", 1},
                   Case{"safemode", 1}}) {
        // Attributes can hang on a single message: the class hands out an object for each method,
        // and the flag is read from that.
        t_object *mo = class_getmethod_object(c, gensym(k.message));
        ASSERT_NE(mo, nullptr) << k.message;
        EXPECT_EQ(object_attr_getlong(mo, gensym("undocumented")), k.undocumented) << k.message;
    }
}

TEST(ZovObject, IsANoboxClassNoBoxCanMake)
{
    EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("zov")), zov::app::zovClass());
    EXPECT_EQ(class_findbyname(gensym("box"), gensym("zov")), nullptr);
    // The class is registered under nobox alone, so creation by name in the box namespace finds
    // nothing and gives null.
    EXPECT_EQ(object_new(gensym("box"), gensym("zov")), nullptr);
    zovtest::consoleLines();
}

TEST(ZovObject, AttributesStartAtTheirValuesAndSomeRefusePatcherMessages)
{
    EXPECT_EQ(object_attr_getlong(zov::app::zovObject(), gensym("locked")), 1);
    EXPECT_EQ(object_attr_getlong(zov::app::zovObject(), gensym("scrollbarmode")), 0) << "as the preference's default";
    EXPECT_EQ(object_attr_getlong(zov::app::zovObject(), gensym("isruntime")), 1);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(zov::app::zovObject(), gensym("mixerlatency")), 30.0);
    for (const char *name : {"quitting", "activewindow", "fontpanelfontname", "fontpanelfontcolor"})
        EXPECT_EQ(object_attr_usercanset(zov::app::zovObject(), gensym(name)), 0) << name;
    for (const char *name : {"eventinterval", "locked", "zovurlproxy"})
        EXPECT_EQ(object_attr_usercanset(zov::app::zovObject(), gensym(name)), 1) << name;
    EXPECT_EQ(object_attr_attr_getlong(zov::app::zovObject(), gensym("eventinterval"), gensym("invisible")), 1);
}

TEST(ZovObject, SafemodeMessageSetsAndClearsTheFlag)
{
    // Any nonzero value should switch the flag on, hence 7 rather than 1. The closing 0 also
    // leaves safe mode off for later tests.
    t_atom on = zovtest::longAtom(7);
    typedmess(zov::app::zovObject(), gensym("safemode"), 1, &on);
    EXPECT_TRUE(zov::app::safeMode());
    t_atom off = zovtest::longAtom(0);
    typedmess(zov::app::zovObject(), gensym("safemode"), 1, &off);
    EXPECT_FALSE(zov::app::safeMode());
}

TEST(ZovObject, SizePostsTheSymbolCount)
{
    zovtest::consoleLines();
    typedmess(zov::app::zovObject(), gensym("size"), 0, nullptr);
    std::vector<std::string> texts = zovtest::consoleTexts();
    ASSERT_FALSE(texts.empty());
    // Only the fixed words are compared, since the count depends on which symbols exist by then.
    EXPECT_NE(texts.back().find("symbols in memory"), std::string::npos);
}

TEST(ZovObject, ObjectMakerAndVideoPlaceholderAreBoundOnce)
{
    t_object *maker = static_cast<t_object *>(gensym("#N")->s_thing);
    void *placeholder = gensym("vorlen")->s_thing;
    ASSERT_NE(maker, nullptr);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(gensym("vor")->s_thing, placeholder);
    // A repeated initialisation must keep the existing bindings, so the pointers taken above are
    // compared again afterwards.
    m_obj_init();
    EXPECT_EQ(gensym("#N")->s_thing, maker);
    EXPECT_EQ(gensym("vorlen")->s_thing, placeholder);
    EXPECT_EQ(vorlendummy_new(), placeholder) << "the bound object is reused";
}

TEST(ZovObject, ThePlaceholderDropsMessagesUntilTheExtensionBindsItself)
{
    auto *placeholder = static_cast<t_vorlendummy *>(gensym("vorlen")->s_thing);
    zovtest::consoleLines();
    typedmess(&placeholder->v_ob, gensym("hello"), 0, nullptr);
    EXPECT_TRUE(zovtest::consoleLines().empty()) << "no loader file: dropped silently";

    // With a loader reported present, the placeholder tries to load and posts an error instead of
    // staying silent.
    zov::app::setVideoLoaderLookup([] { return true; });
    typedmess(&placeholder->v_ob, gensym("hello"), 0, nullptr);
    std::vector<std::string> texts = zovtest::consoleTexts();
    zov::app::setVideoLoaderLookup(nullptr);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "vorlendummy: could not initialize Vorlen");
    EXPECT_EQ(placeholder->v_loaded, 0);
}

} // namespace
