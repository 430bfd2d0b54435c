/*
 * Tests the cache index, which remembers for each named item the source file it was made from and
 * that file's modification time. The index lives in memory and in cacheinfo.json, so the tests
 * call forgetCacheIndex() to drop the memory copy and force a read from disk. Each test starts
 * without a cache folder and with a source file of a fixed age; changing that age is how a source
 * is made to look edited.
 */
#include "files/cachefolder.h"

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <string>

#include "data/dictionary.h"
#include "files/dictionaryfiles.h"
#include "filestest.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace {

using zovtest::FilesTest;
using zovtest::real;

const std::string kCache = "/Users/someone/.config/Ostrand/Zov 7/Cache";

class CacheFolder : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        // Both copies of the index must go: the folder on disk, and then the one in memory, which
        // would otherwise carry entries over from the test before.
        std::filesystem::remove_all(real(kCache));
        zov::files::forgetCacheIndex();
        sources = zovtest::folderId(real("/Users/someone"));
        zovtest::writeFile(real("/Users/someone/source.png"), "image");
        setModified(1000000);
    }
    void TearDown() override { zov::files::forgetCacheIndex(); }
    // Sets the time explicitly, so the tests need no waiting and can later restore exactly the
    // same time.
    void setModified(time_t when)
    {
        struct utimbuf times {when, when};
        utime(real("/Users/someone/source.png").c_str(), &times);
    }
    /* The index as written, read back. */
    t_dictionary *written()
    {
        // Stays null if the index cannot be read. The caller owns the dictionary and frees it.
        t_dictionary *d = nullptr;
        dictionary_read("cacheinfo.json", zovcache_getpath(), &d);
        return d;
    }
    short sources = 0;
};

TEST_F(CacheFolder, TheFolderIsMadeInThePreferencesFolder)
{
    const short path = zovcache_getpath();
    EXPECT_NE(path, 0);
    EXPECT_TRUE(std::filesystem::is_directory(real(kCache)));
}

TEST_F(CacheFolder, AnItemIsCurrentUntilItsSourceChanges)
{
    // An item that has never been used is not current, even when no source is asked about.
    EXPECT_FALSE(zovcache_checkfile("poster", 0, nullptr));
    zovcache_usefile("poster", sources, "source.png");
    EXPECT_TRUE(zovcache_checkfile("poster", 0, nullptr));
    EXPECT_TRUE(zovcache_checkfile("poster", sources, "source.png"));
    // The entry was recorded for source.png, so asking with another source does not match.
    EXPECT_FALSE(zovcache_checkfile("poster", sources, "other.png"));

    setModified(2000000);
    EXPECT_FALSE(zovcache_checkfile("poster", sources, "source.png"));
    // With path 0 only the entry counts.
    EXPECT_TRUE(zovcache_checkfile("poster", 0, nullptr));

    // The index was written at once and reads back the same.
    zov::files::forgetCacheIndex();
    // Puts back the time recorded at first use. The item is current again only if the index read
    // from disk holds both the source and its time.
    setModified(1000000);
    EXPECT_TRUE(zovcache_checkfile("poster", sources, "source.png"));
}

TEST_F(CacheFolder, AUseWithoutASourceKeepsTheEarlierSource)
{
    zovcache_usefile("poster", sources, "source.png");
    // The same item used again, many times: its one entry is updated in place.
    for (int i = 0; i < 50; ++i)
        zovcache_usefile("poster", 0, nullptr);
    EXPECT_TRUE(zovcache_checkfile("poster", sources, "source.png"));
    t_dictionary *d = written();
    ASSERT_NE(d, nullptr);
    // After 51 uses there is still one entry.
    EXPECT_EQ(dictionary_getentrycount(d), 1);
    t_object *entry = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, gensym("poster"), &entry), 0);
    t_atom_long accessed = 0;
    EXPECT_EQ(dictionary_getlong(reinterpret_cast<t_dictionary *>(entry), gensym("last_accessed"), &accessed), 0);
    EXPECT_GT(accessed, 0);
    object_free(d);
}

TEST_F(CacheFolder, ABadIndexIsMissingDataNeverACrash)
{
    const char *texts[] = {
        R"({"poster": {"path": "Macintosh HD:/Users/someone/source.png", "modi)",
        R"([1, 2, 3])",
        R"({"poster": 5})",
        R"({"poster": {"path": 12, "modified": "yesterday", "last_accessed": []}})",
        R"({"poster": {"path": ["x"], "modified": {"a": 1}}})",
        "",
    };
    // The texts cover a file cut off in the middle, a root that is no dictionary, an entry that is
    // no dictionary, and fields of the wrong types.
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        // Without this the index in memory would be used and the damaged file never read.
        zov::files::forgetCacheIndex();
        zovtest::makeFolders(real(kCache));
        zovtest::writeFile(real(kCache) + "/cacheinfo.json", text);
        EXPECT_FALSE(zovcache_checkfile("poster", sources, "source.png"));
        // A use after the bad read must record the item properly, replacing whatever stood under
        // its name.
        zovcache_usefile("poster", sources, "source.png");
        EXPECT_TRUE(zovcache_checkfile("poster", sources, "source.png"));
    }
}

} // namespace
