/* The owners as start-up leaves them: registered under their categories with their defaults,
   answering without a file database, and the test aid's database handed out read-only. */
#include "browseruitest.h"

#include "browser/categoryowner.h"
#include "browser/filedatabase.h"
#include "browser/filedbinternal.h"
#include "testconsole.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"

namespace {

using browseruitest::OwnerTest;
using Strings = std::vector<std::string>;

class Registry : public OwnerTest {};

TEST_F(Registry, EveryCategoryHasItsOwnerWithItsDefaults)
{
    const struct {
        const char *category, *classname;
        long rowheight, detailsheight;
        const char *label, *omnistring, *kind;
        long multiselect;
        const char *results; // "" for an owner without the attribute
    } cases[] = {
        {"browser_objects", "objects_categoryowner", 22, 60, "Objects", "kind:object factory:true", "object", 0, ""},
        {"browser_audio", "audio_categoryowner", 22, -1, "Audio", "kind:audio factory:true", "audiofile", 1, ""},
        {"browser_video", "video_categoryowner", 20, 60, "Videos", "kind:video factory:true", "videofile", 1, "photogrid"},
        {"browser_images", "image_categoryowner", 20, 60, "Images", "kind:image factory:true", "imagefile", 0, "photogrid"},
        {"browser_snippet", "snippet_categoryowner", 20, 60, "Snippets", "kind:snippet factory:true", "snippetfile", 0,
         "photogrid"},
        {"browsecollections", "collections_categoryowner", 20, 40, "Collections", "", "", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.category);
        t_object *x = fresh(c.category);
        ASSERT_NE(x, nullptr);
        EXPECT_STREQ(object_classname(x)->s_name, c.classname);
        EXPECT_EQ(object_attr_getlong(x, gensym("rowheight")), c.rowheight);
        if (c.detailsheight >= 0) {
            EXPECT_EQ(object_attr_getlong(x, gensym("detailsheight")), c.detailsheight);
        } else {
            EXPECT_EQ(object_attr_get(x, gensym("detailsheight")), nullptr);
        }
        EXPECT_STREQ(object_attr_getsym(x, gensym("label"))->s_name, c.label);
        EXPECT_STREQ(object_attr_getsym(x, gensym("omnistring"))->s_name, c.omnistring);
        EXPECT_STREQ(object_attr_getsym(x, gensym("kind"))->s_name, c.kind);
        EXPECT_EQ(object_attr_getlong(x, gensym("multiselect")), c.multiselect);
        if (*c.results) {
            EXPECT_STREQ(object_attr_getsym(x, gensym("results_classname"))->s_name, c.results);
        }
        /* A second lookup of the pair finds the same owner; another namespace, another. */
        EXPECT_EQ(zovtest::owner(c.category, "box"), zovtest::owner(c.category, "box"));
        EXPECT_NE(zovtest::owner(c.category, "box"), zovtest::owner(c.category, "dsp.ulk"));
    }
}

TEST_F(Registry, WithoutAFileDatabaseEveryOwnerFindsNothingAndPostsNoError)
{
    zov::browser::setFileDatabaseForTests(nullptr, nullptr);
    ASSERT_EQ(zovdb_getdb(), nullptr);
    for (const char *category :
         {"browser_objects", "browser_audio", "browser_video", "browser_images", "browser_snippet", "browsecollections"}) {
        SCOPED_TRACE(category);
        t_object *x = fresh(category);
        EXPECT_EQ(listed(x, "drum"), Strings{});
        const Strings tabs = zovtest::ownerTabs(x);
        if (std::string(category) == "browsecollections" || std::string(category) == "browser_objects")
            EXPECT_TRUE(tabs.empty()) << tabs.size();
        else if (std::string(category) == "browser_audio")
            EXPECT_EQ(tabs.size(), 6u);
        else
            EXPECT_EQ(tabs, Strings{"All"});
    }
    for (const auto &line : zovtest::consoleLines())
        EXPECT_NE(line.kind, 1) << line.text;
}

TEST_F(Registry, TheTestAidHandsOutTheNamedFileReadOnly)
{
    t_object *placed = zovdb_getdb();
    ASSERT_NE(placed, nullptr) << "ZOV_TEST_FILEDATABASE was set before start-up";
    t_db_result *result = nullptr;
    ASSERT_EQ(db_query_direct(placed, &result, "SELECT _filename FROM _things"), 0);
    EXPECT_EQ(zovtest::resultRows(result), (std::vector<Strings>{{"placed.png"}}));
    object_free(result);
    EXPECT_NE(db_query_direct(placed, nullptr, "DELETE FROM _things"), 0);
    result = nullptr;
    ASSERT_EQ(db_query_direct(placed, &result, "SELECT COUNT(*) FROM _things"), 0);
    EXPECT_EQ(zovtest::resultRows(result), (std::vector<Strings>{{"1"}}));
    object_free(result);
    /* The image owner lists the placed row through it. */
    EXPECT_EQ(listed(fresh("browser_images"), ""), Strings{"placed"});
}

} // namespace
