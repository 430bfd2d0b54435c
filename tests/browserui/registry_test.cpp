/* The owners as start-up leaves them: registered under their categories with their defaults,
   answering without a file database, and the test aid's database handed out read-only. */
#include "browseruitest.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "browser/categoryowner.h"
#include "browserui/categories/browseruistartup.h"
#include "browser/filedatabase.h"
#include "browser/filedbinternal.h"
#include "testconsole.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"

namespace {

using browseruitest::OwnerTest;
using Strings = std::vector<std::string>;

// Adds nothing to the shared fixture; it gives these cases a suite name of their own.
class Registry : public OwnerTest {};

// Reads in binary so that the bytes compare exactly. A path that cannot be opened also gives an
// empty string, because the stream iterator is at its end at once.
std::string bytesOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(Registry, EveryCategoryHasItsOwnerWithItsDefaults)
{
    // One row per category with the values its owner must start with. A detailsheight of -1 stands
    // for an owner that must not have that attribute at all.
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
            // The attribute object itself is asked for here, since a number read from a missing
            // attribute could not be told from a real value.
            EXPECT_EQ(object_attr_get(x, gensym("detailsheight")), nullptr);
        }
        EXPECT_STREQ(object_attr_getsym(x, gensym("label"))->s_name, c.label);
        EXPECT_STREQ(object_attr_getsym(x, gensym("omnistring"))->s_name, c.omnistring);
        EXPECT_STREQ(object_attr_getsym(x, gensym("kind"))->s_name, c.kind);
        EXPECT_EQ(object_attr_getlong(x, gensym("multiselect")), c.multiselect);
        // An empty text skips the check; it does not prove that the attribute is absent.
        if (*c.results) {
            EXPECT_STREQ(object_attr_getsym(x, gensym("results_classname"))->s_name, c.results);
        }
        /* A second lookup of the pair finds the same owner; another namespace, another. */
        EXPECT_EQ(zovtest::owner(c.category, "box"), zovtest::owner(c.category, "box"));
        // An owner belongs to the pair of category and namespace, so changing the namespace alone
        // must give a different object.
        EXPECT_NE(zovtest::owner(c.category, "box"), zovtest::owner(c.category, "dsp.ulk"));
    }
}

TEST_F(Registry, WithoutAFileDatabaseEveryOwnerFindsNothingAndPostsNoError)
{
    // Takes the database away before any owner is asked; the assertion below makes sure that
    // zovdb_getdb no longer hands one out.
    zov::browser::setFileDatabaseForTests(nullptr, nullptr);
    ASSERT_EQ(zovdb_getdb(), nullptr);
    for (const char *category :
         {"browser_objects", "browser_audio", "browser_video", "browser_images", "browser_snippet", "browsecollections"}) {
        SCOPED_TRACE(category);
        t_object *x = fresh(category);
        EXPECT_EQ(listed(x, "drum"), Strings{});
        const Strings tabs = zovtest::ownerTabs(x);
        // Three outcomes without a database: objects and collections have no tabs, audio still has
        // its six, and the three file kinds that show a photogrid fall back to the single tab
        // "All".
        if (std::string(category) == "browsecollections" || std::string(category) == "browser_objects")
            EXPECT_TRUE(tabs.empty()) << tabs.size();
        else if (std::string(category) == "browser_audio")
            EXPECT_EQ(tabs.size(), 6u);
        else
            EXPECT_EQ(tabs, Strings{"All"});
    }
    // Lines of other kinds may be posted; a line of kind 1 fails the case, with its text as the
    // message.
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
    // The refusal alone could hide a partial change, so the rows are counted afterwards and must
    // still be 1.
    EXPECT_NE(db_query_direct(placed, nullptr, "DELETE FROM _things"), 0);
    // The pointer still names the result just freed, so it is cleared before the next query is
    // given its address.
    result = nullptr;
    ASSERT_EQ(db_query_direct(placed, &result, "SELECT COUNT(*) FROM _things"), 0);
    EXPECT_EQ(zovtest::resultRows(result), (std::vector<Strings>{{"1"}}));
    object_free(result);
    /* The image owner lists the placed row through it. */
    EXPECT_EQ(listed(fresh("browser_images"), ""), Strings{"placed"});
}

TEST_F(Registry, TheTestAidOpensOnlyADatabaseFileAndNeverWritesIt)
{
    std::string random;
    for (int i = 0; i < 4096; ++i)
        random += static_cast<char>((i * 7919) & 0xFF);
    // Five things that must be refused (an empty file, bytes that are no database, a folder, a
    // relative path and a missing file), then the one real database that must open.
    const struct {
        std::string file;
        bool opens;
    } cases[] = {{write("empty.db", ""), false},      {write("random.db", random), false},
                 {folder(), false},                   {"relative/things.db", false},
                 {folder() + "/missing.db", false},   {browseruitest::aidDatabaseFile(), true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // The bytes are taken before opening, so that a change made by the opening itself would
        // show as well.
        const std::string before = c.opens ? bytesOf(c.file) : "";
        t_database *opened = zov::browserui::openTestFileDatabase(c.file.c_str());
        EXPECT_EQ(opened != nullptr, c.opens);
        if (opened) {
            EXPECT_NE(db_query_direct(opened, nullptr, "INSERT INTO _things (_filename) VALUES ('x')"), 0);
            // Closing comes before the second reading, so anything written out on close would be
            // part of the comparison.
            db_close(&opened);
            EXPECT_EQ(bytesOf(c.file), before);
        }
    }
    // Checked after the loop has tried the path: an opening that may create files would have left
    // one behind.
    EXPECT_FALSE(std::filesystem::exists(folder() + "/missing.db")) << "read-only never creates";
    EXPECT_EQ(bytesOf(folder() + "/empty.db"), "");
    zovtest::consoleLines();
}

TEST_F(Registry, ADatabaseOfAnotherSchemaGivesNoRowsAndNoCrash)
{
    ASSERT_EQ(db_open(gensym("other"), nullptr, &db), 0);
    // The table is called "things", while the rows the other cases read are in "_things", so a
    // query on the expected table cannot run here.
    ASSERT_EQ(db_query_direct(db, nullptr, "CREATE TABLE things (name, kind)"), 0);
    zov::browser::setFileDatabaseForTests(db, nullptr);
    for (const char *category :
         {"browser_objects", "browser_audio", "browser_video", "browser_images", "browser_snippet", "browsecollections"}) {
        SCOPED_TRACE(category);
        t_object *x = fresh(category);
        // An owner may leave the text null for a number it has no base query for, and that is
        // accepted; a query it does give must fail on this schema.
        for (long n = 0; n < 3; ++n) {
            char *sql = nullptr;
            zovtest::ownerMethod<zov::browser::BaseQueryFn>(x, "basequery")(x, n, &sql);
            t_db_result *result = nullptr;
            if (sql) {
                EXPECT_NE(db_query_direct(db, &result, sql), 0);
            }
            // A failed query may or may not have set a result, so it is freed only when there is
            // one.
            if (result)
                object_free(result);
        }
        // The calls follow one order: the base queries, then finalize, then the search query.
        zovtest::ownerMethod<zov::browser::FinalizeFn>(x, "finalize")(x);
        char *sql = nullptr;
        zovtest::ownerMethod<zov::browser::QueryFn>(x, "query")(x, gensym("drum"), nullptr, &sql);
        t_db_result *result = nullptr;
        if (sql) {
            EXPECT_NE(db_query_direct(db, &result, sql), 0);
        }
        if (result)
            object_free(result);
    }
    zovtest::consoleLines();
}

} // namespace
