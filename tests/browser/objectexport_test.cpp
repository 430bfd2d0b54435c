/* "exportobjects": the object classes of the file database, one comma-separated line each. */
#include <filesystem>
#include <string>

#include "browser/objectexport.h"
#include "browsertest.h"
#include "files/fsref.h"
#include "files/pathtable.h"
#include "kernel/symbols.h"

namespace {

using zovtest::BrowserTest;
using zovtest::ThingRow;

// Checks that zov_exportobjects writes the live rows of kind "object" in name order, to a named
// file or to the console. SetUp makes the test folder the default path, so a bare file name ends
// up there, and TearDown puts the earlier default back. The database has to be placed before the
// export for any file to appear.
class ObjectExport : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        // Saved before the assertion below can leave SetUp early, since TearDown restores it in
        // either case.
        kept = path_getdefault();
        t_fsref ref;
        ASSERT_TRUE(zov::files::fsrefFromRealPath(folder, true, &ref));
        path_setdefault(path_fromfsref(&ref), 0);
    }
    void TearDown() override
    {
        path_setdefault(kept, 0);
        BrowserTest::TearDown();
    }
    short kept = 0;
};

TEST_F(ObjectExport, WritesOneLinePerLiveObjectClassInNameOrder)
{
    t_database *db = memoryThings();
    placeFileDatabase(db);
    addThing(db, ThingRow{"metro", "object", "", "", "", "metro", "Timing,Basic", "Zov"});
    addThing(db, ThingRow{"biquad~", "object", "", "", "", "biquad~", "Sivo Filters", "Sivo"});
    addThing(db, ThingRow{"gone", "object", "", "", "", "gone", "x", "Zov", "deleted"});
    addThing(db, ThingRow{"a.zovpat", "patcher", "JSON", "", "/p", "adder", "", "Zov"});
    zov_exportobjects(nullptr, gensym("objects.csv"));
    // Tags are written as they stand, so the comma in "Timing,Basic" gives metro one more field
    // than biquad~. The deleted row and the patcher row are left out.
    EXPECT_EQ(zovtest::readAll(file("objects.csv")), "biquad~,,,Sivo,Sivo Filters\nmetro,,,Zov,Timing,Basic\n");
    EXPECT_TRUE(consoleTexts().empty());

    /* without a name the lines go to the console */
    zov_exportobjects(nullptr, gensym(""));
    const std::vector<std::string> posted = consoleTexts();
    ASSERT_EQ(posted.size(), 2u);
    // rfind from position 0 tests only the start of the text, so whatever may follow the line is
    // accepted.
    EXPECT_EQ(posted[0].rfind("biquad~,,,Sivo,Sivo Filters", 0), 0u);
    EXPECT_EQ(posted[1].rfind("metro,,,Zov,Timing,Basic", 0), 0u);
}

TEST_F(ObjectExport, WithoutAFileDatabaseNothingIsWritten)
{
    zov_exportobjects(nullptr, gensym("none.csv"));
    zov_exportobjects(nullptr, nullptr);
    EXPECT_FALSE(std::filesystem::exists(file("none.csv")));
    EXPECT_TRUE(consoleTexts().empty());

    /* an empty table leaves an empty file */
    placeFileDatabase(memoryThings());
    // Unlike the case with no database, a database without rows still creates the file.
    zov_exportobjects(nullptr, gensym("empty.csv"));
    EXPECT_EQ(zovtest::readAll(file("empty.csv")), "");
}

} // namespace
