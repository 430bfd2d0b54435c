/* The file database's entry points: their fixed answers, and the folder enumeration, which
   runs its statement on whatever connection zovdb_getdb hands out. */
#include <filesystem>
#include <fstream>
#include <string>

#include "browser/filedatabase.h"
#include "browser/filedbinternal.h"
#include "browsertest.h"
#include "data/dictionary.h"
#include "data/stringobject.h"
#include "files/menuservices.h"
#include "files/pathnames.h"
#include "files/typelist.h"
#include "kernel/appservices.h"
#include "kernel/hashtab.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"

namespace {

using zovtest::BrowserTest;
using zovtest::ThingRow;

// Exercises the file database calls in two states: with no connection, where the calls give fixed
// answers, and with an in-memory database installed by setFileDatabaseForTests, where folder
// enumeration fills a menu and a file table. The fixture makes a real folder to get a path id, and
// reads menu items back from the menu record by command name. A test that expects rows must
// install the database first, then store rows whose path column equals the conformed folder name.
// Each enumeration uses a command name of its own, so the items of one never mix with those of
// another.
class FileDatabase : public BrowserTest {
protected:
    /* A real folder of the test and its path id. */
    short folderId(const std::string &name)
    {
        // The id comes from resolving a file inside the folder, so marker.txt has to exist first.
        // It has no row in the database, so its absence from the expected lists shows that they
        // come from rows and not from the disk.
        const std::string path = file(name);
        std::filesystem::create_directories(path);
        std::ofstream(path + "/marker.txt") << "x";
        short id = 0;
        char filename[MAX_PATH_CHARS];
        EXPECT_EQ(path_frompathname((path + "/marker.txt").c_str(), &id, filename), 0);
        return id;
    }
    std::vector<std::string> items(const char *command)
    {
        // The record is held in a named local so that the entry found in it stays valid while its
        // items are copied out. A command that was never recorded gives an empty list, the same as
        // a menu with no items.
        zov::files::MenuRecord record = zov::files::menuRecord();
        const auto *c = record.find(command);
        return c ? c->items : std::vector<std::string>{};
    }
};

/* The file-database form of the tests: the folder's last name after "DB:", a double quote
   kept in it. */
void conformForTests(const char *src, char *dst)
{
    std::string s(src);
    // Trailing slashes go first, or the search for the last slash would leave an empty name:
    // "/t/beats/" becomes "DB:beats". Without any slash, npos + 1 wraps to 0 and the whole string
    // is kept. The target must hold MAX_PATH_CHARS bytes.
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    snprintf(dst, MAX_PATH_CHARS, "DB:%s", s.substr(s.rfind('/') + 1).c_str());
}

TEST_F(FileDatabase, EveryEntryPointGivesItsFixedAnswer)
{
    EXPECT_EQ(zovdb_getdb(), nullptr);
    EXPECT_EQ(zovdb_getlistener(), nullptr);
    EXPECT_EQ(zovdb_ostrepos(), nullptr);
    EXPECT_EQ(zovdb_reset(), 0);
    EXPECT_EQ(zovdb_object_typed(nullptr, gensym("metro")), 0);
    EXPECT_EQ(zovdb_addfolder(1), 0);
    EXPECT_EQ(zovdb_addfile("/tmp/a.zovpat", 0), -1);
    EXPECT_EQ(zovdb_removefile("/tmp/a.zovpat"), -1);
    EXPECT_EQ(zovdb_user_singleton_exists("/tmp/a.zovpat"), 0);
    // All 32 bits set, the unsigned form of -1.
    EXPECT_EQ(zovdb_getstate(), 4294967295u);
    t_dictionary *result = dictionary_new();
    t_dictionary *query = dictionary_new();
    EXPECT_EQ(zovdb_search(result, query), -1);
    // The address of the one query serves as an array of length 1. The same result dictionary goes
    // through all three searches, so the check for "results" covers each of them.
    EXPECT_EQ(zovdb_search_or(result, 1, &query), -1);
    EXPECT_EQ(zovdb_search_sprintf(result, "@name %s", "x"), -1);
    EXPECT_FALSE(dictionary_hasentry(result, gensym("results")));
    char *tagged = nullptr;
    EXPECT_EQ(zovdb_user_tags_set(nullptr, "tag", &tagged), -1);
    EXPECT_EQ(tagged, nullptr);
    object_free(result);
    object_free(query);

    // Starts as an empty string because neither call is expected to write to it; the comparisons
    // would otherwise read uninitialised bytes. The second call reaches the conversion through
    // path_nameconform, which answers 0 even though the buffer stays empty.
    char conformed[MAX_PATH_CHARS] = "";
    zovdb_pathname_conform("/Users/someone/patches", conformed);
    EXPECT_STREQ(conformed, "");
    EXPECT_EQ(path_nameconform("/Users/someone/patches", conformed, PATH_STYLE_MAX, PATH_TYPE_DATABASE), 0);
    EXPECT_STREQ(conformed, "");
    // The calls with nothing to answer leave no trace on the console.
    zovdb_new();
    zovdb_setdroponquit(1);
    zovdb_filter();
    zovdb_removefolder(1);
    zovdb_transaction_start();
    zovdb_transaction_end();
    zovdb_enablenotifications(0);
    zovdb_initpackagepaths();
    zovdb_finalizepackagepaths();
    zovdb_tag(gensym("a.zovpat"), "patcher", gensym("bpatcher"));
    zovdb_user_singleton_add("/tmp/a");
    zovdb_user_singleton_remove("/tmp/a");
    zovdb_user_singleton_drop();
    zovdb_user_singleton_purge();
    EXPECT_TRUE(consoleTexts().empty());
}

TEST_F(FileDatabase, EnumeratingWithoutADatabaseAddsNothing)
{
    const short id = folderId("empty");
    t_hashtab *table = hashtab_new(0);
    // Flags 6 combine 4 and 2, which the next test uses one at a time. With no connection there
    // are no rows for them to act on.
    zovdb_enumerate_path(nullptr, gensym("fdb_none"), id, 6, nullptr, TYPELIST_PATCHERS, table);
    EXPECT_TRUE(items("fdb_none").empty());
    EXPECT_EQ(hashtab_getsize(table), 0);
    object_free(table);
}

TEST_F(FileDatabase, EnumerationListsTheFolderFilesOfTheDatabaseInOrder)
{
    t_database *db = memoryThings();
    // Installs both the connection and the name conversion, so that the folder's id leads to the
    // same "DB:" text as the rows below carry.
    zov::browser::setFileDatabaseForTests(db, &conformForTests);
    const short id = folderId("pat\"ches");
    // Beta is stored before alpha, so the sorted lists below cannot come from insertion order. The
    // last two rows must stay out of every list: one is marked deleted, the other lies in another
    // folder.
    addThing(db, ThingRow{"beta.zovpat", "patcher", "JSON", "", "DB:pat\"ches"});
    addThing(db, ThingRow{"alpha.zovpat", "patcher", "JSON", "", "DB:pat\"ches"});
    addThing(db, ThingRow{"notes.txt", "textfile", "PNGf", "", "DB:pat\"ches"});
    addThing(db, ThingRow{"gone.zovpat", "patcher", "JSON", "", "DB:pat\"ches", "", "", "", "deleted"});
    addThing(db, ThingRow{"other.zovpat", "patcher", "JSON", "", "DB:elsewhere"});

    // Without a type mask: every current file of the folder, with "..." (flag 4).
    t_hashtab *table = hashtab_new(0);
    zovdb_enumerate_path(nullptr, gensym("fdb_all"), id, 4, nullptr, 0, table);
    EXPECT_EQ(items("fdb_all"), (std::vector<std::string>{"alpha.zovpat...", "beta.zovpat...", "notes.txt..."}));
    ASSERT_EQ(hashtab_getsize(table), 3);
    // Copied within one expression, so nothing refers to the record after the statement ends.
    const std::vector<t_atom_long> ids = zov::files::menuRecord().find("fdb_all")->ids;
    ASSERT_EQ(ids.size(), 3u);
    uint32_t type = 0;
    char name[MAX_PATH_CHARS] = "";
    short path = 0;
    // Looks up the second menu item, beta. The table gives back the plain file name, without the
    // "..." that the menu text carries.
    ASSERT_EQ(jmenu_enumerate_getfile(table, ids[1], &type, name, &path, nullptr), 0);
    EXPECT_STREQ(name, "beta.zovpat");
    // The four letters are packed with the first in the highest byte: 0x4A, 0x53, 0x4F, 0x4E give
    // 0x4A534F4E.
    EXPECT_EQ(type, uint32_t('J' << 24 | 'S' << 16 | 'O' << 8 | 'N'));
    EXPECT_EQ(path, id);
    zov::files::freeFileTable(table);

    // With the patcher types, suffixes stripped (flag 2); the statement names each type.
    object_attr_setlong(db, gensym("log"), 1);
    zov::app::setDebugOutputCapture(true);
    // Empties the captured output, so that the text taken after the call belongs to this
    // enumeration alone.
    zov::app::takeDebugOutput();
    zovdb_enumerate_path(nullptr, gensym("fdb_patchers"), id, 2, nullptr, TYPELIST_PATCHERS, nullptr);
    const std::string traced = zov::app::takeDebugOutput();
    zov::app::setDebugOutputCapture(false);
    EXPECT_EQ(items("fdb_patchers"), (std::vector<std::string>{"alpha", "beta"}));
    // The quote inside the folder name must appear doubled, or it would end the quoted path early
    // and break the statement. notes.txt drops out because its type, PNGf, is not in the list.
    EXPECT_NE(traced.find("_path = \"DB:pat\"\"ches\" AND _type IN "
                          "('JSON','zovb','TEXT','UlkX','zPrj','zZip','zLsn') ORDER BY _filename\n"),
              std::string::npos)
        << traced;

    // A condition function narrows the rows; it is freed after use.
    object_attr_setlong(db, gensym("log"), 0);
    // Type mask 0 and flags 0 leave the returned condition as the only extra filter, and the names
    // unchanged.
    zovdb_enumerate_path(nullptr, gensym("fdb_condition"), id, 0,
                         [](long, short) { return reinterpret_cast<t_object *>(string_new("_kind = 'textfile'")); },
                         0, nullptr);
    EXPECT_EQ(items("fdb_condition"), (std::vector<std::string>{"notes.txt"}));
}

} // namespace
