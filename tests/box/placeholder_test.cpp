#include <cstring>
#include <string>

#include "boxtest.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/objects.h"

namespace {

using zovtest::BoxTest;

// Entries the missing class would have understood become attributes of this one box, marked both
// "bogus" and "save", which is how they can be told from real ones and still be written back.
TEST_F(BoxTest, AMissingUserInterfaceClassLeavesAPlaceholderThatKeepsItsDictionary)
{
    t_jbox *b = make(R"({"zovclass": "nosuchdial", "patching_rect": [5, 6, 70, 80], "size": 3,
                         "settings": {"gain": 0.5, "modes": [1, 2]}, "label": "freq"})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_classname(b), gensym("juibogus"));
    EXPECT_EQ(jbox_get_bogus(&b->b_ob), 1);
    EXPECT_EQ(object_attr_getsym(b, gensym("realclass")), gensym("nosuchdial"));
    EXPECT_EQ(b->b_patching_rect.width, 70);
    EXPECT_EQ(object_attr_getsym(b, gensym("label")), gensym("freq"));
    EXPECT_EQ(object_attr_attr_getlong(&b->b_ob, gensym("label"), gensym("bogus")), 1);
    EXPECT_EQ(object_attr_attr_getlong(&b->b_ob, gensym("label"), gensym("save")), 1);
    // The nested dictionary is the box's own copy: the one it was made from is gone.
    auto *settings = reinterpret_cast<t_dictionary *>(object_attr_getobj(b, gensym("settings")));
    ASSERT_NE(settings, nullptr);
    double gain = 0;
    EXPECT_EQ(dictionary_getfloat(settings, gensym("gain"), &gain), ZOV_ERR_NONE);
    EXPECT_EQ(gain, 0.5);
    // Entries under these names must not surface as attributes: only what belongs to the missing
    // class is kept that way.
    EXPECT_EQ(object_attr_get(&b->b_ob, gensym("#P")), nullptr);
    EXPECT_EQ(object_attr_get(&b->b_ob, gensym("replaced_args")), nullptr);
    // Any message is accepted silently.
    t_atom one = zov::longAtom(1);
    EXPECT_EQ(object_method_typed(b, gensym("int"), 1, &one, nullptr), ZOV_ERR_NONE);
    EXPECT_EQ(object_method_typed(b, gensym("whatever"), 1, &one, nullptr), ZOV_ERR_NONE);
    char help[256] = {};
    object_method(b, gensym("helpname"), help);
    EXPECT_STREQ(help, "nosuchdial");
}

// Indices count from zero and growth fills the gaps: asking for outlet 3 leaves four outlets, so
// outlet 2 exists already and asking for it returns that same one.
TEST_F(BoxTest, PlaceholdersGrowTheInletsAndOutletsCordsAsk)
{
    t_jbox *b = make(R"({"zovclass": "nosuchdial", "patching_rect": [0, 0, 60, 20]})");
    ASSERT_NE(b, nullptr);
    void *outlet3 = jbogus_makeoutlet(&b->b_ob, 3);
    ASSERT_NE(outlet3, nullptr);
    EXPECT_EQ(jbox_numoutlets(b), 4);
    EXPECT_EQ(jbox_getoutlet(b, 3), outlet3);
    EXPECT_EQ(jbogus_makeoutlet(&b->b_ob, 2), jbox_getoutlet(b, 2));
    EXPECT_EQ(jbox_numoutlets(b), 4) << "an index it has adds nothing";
    EXPECT_NE(jbogus_makeinlet(&b->b_ob, 2), nullptr);
    EXPECT_EQ(jbox_numinlets(b), 3);
    // Indices outside the accepted range give null. The last value shows that a damaged cord index
    // must not lead to a huge number of inlets or outlets being made.
    for (long bad : {-1L, 4096L, 100000000L}) {
        EXPECT_EQ(jbogus_makeinlet(&b->b_ob, bad), nullptr) << bad;
        EXPECT_EQ(jbogus_makeoutlet(&b->b_ob, bad), nullptr) << bad;
    }
    EXPECT_EQ(jbox_numoutlets(b), 4);
}

// Made directly and without any text, the placeholder has no first word to offer and falls back on
// "jbogus".
TEST_F(BoxTest, APlainPlaceholderHelpsWithTheFirstWordOfItsText)
{
    t_object *bogus = static_cast<t_object *>(jbogus_new());
    ASSERT_NE(bogus, nullptr);
    char help[256] = {};
    object_method(bogus, gensym("helpname"), help);
    EXPECT_STREQ(help, "jbogus");
    t_atom one = zov::longAtom(1);
    EXPECT_EQ(object_method_typed(bogus, gensym("int"), 1, &one, nullptr), ZOV_ERR_NONE);
    // No patcher owns this object, so the test has to free it itself.
    object_free(bogus);
}

// The painter file is readable straight after loading, and each later set replaces the name before
// it. Setting the empty symbol clears it, and it then reads back as the empty symbol.
TEST_F(BoxTest, APainterFileIsKeptByItsStandInAndReplacedOrCleared)
{
    t_jbox *b = make(R"({"zovclass": "testbox", "jspainterfile": "knob.js"})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_attr_getsym(b, gensym("jspainterfile")), gensym("knob.js"));
    object_attr_setsym(b, gensym("jspainterfile"), gensym("slider.js"));
    EXPECT_EQ(object_attr_getsym(b, gensym("jspainterfile")), gensym("slider.js"));
    object_attr_setsym(b, gensym("jspainterfile"), gensym(""));
    EXPECT_EQ(object_attr_getsym(b, gensym("jspainterfile")), gensym(""));
}

} // namespace
