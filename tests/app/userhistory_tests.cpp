/* The user history: recording, searching with copies, the file's form, restoring with fresh
   times, and files that do not read. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/userhistory.h"
#include "apptest.h"
#include "box/objectboxcompletion.h"
#include "data/jsonreader.h"
#include "kernel/hashtab.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "toolkit/textfield.h"
#include "interfacetest.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "testatoms.h"

namespace {

namespace fs = std::filesystem;
using apptest::readFile;
using apptest::TemporaryFolder;

using zovtest::sym;

// A copy of one record with its symbols as strings, so that it can be compared by value and kept
// after the records are freed.
struct Found {
    std::string text, kind, othertext;
    t_atom_long time;
    bool operator==(const Found &) const = default;
};

// GoogleTest finds this function through the argument's type, so it has to stay in the same
// namespace as Found. It makes a failed comparison of two lists readable.
void PrintTo(const Found &f, std::ostream *out)
{
    *out << "{" << f.text << ", " << f.kind << ", " << f.othertext << ", " << f.time << "}";
}

// Gives each test an empty configuration folder and a history without entries, and puts the
// variable back afterwards.
class UserHistory : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char *old = std::getenv("XDG_CONFIG_HOME"))
            oldConfig_ = old;
        setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
        // The reset follows the change of the variable, so that the first use of the history in
        // the test reads from the fresh folder.
        zov::app::resetUserHistoryForTests();
    }
    void TearDown() override
    {
        zov::app::resetUserHistoryForTests();
        setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    }
    fs::path folder() const { return config_.path() / "Ostrand" / "Zov 7"; }
    fs::path file() const { return folder() / "userhistory.zovpref"; }
    // Has to be called before the test first uses the history, since that first use reads the
    // file.
    void writeFile(const std::string &text) const
    {
        fs::create_directories(folder());
        std::ofstream(file(), std::ios::binary) << text;
    }
    static std::vector<Found> search(const char *classname, const char *text)
    {
        // The count starts at -1 because a search of a class without history sets nothing; the
        // loop is then skipped and the result is empty.
        long count = -1;
        t_userhistory_record *records = nullptr;
        userhistory_search(sym(classname), text, &count, &records);
        std::vector<Found> found;
        for (long i = 0; i < count; ++i)
            found.push_back({records[i].text->s_name, records[i].kind->s_name, records[i].othertext->s_name,
                             records[i].time});
        sysmem_freeptr(records);
        return found;
    }

    TemporaryFolder config_;
    std::string oldConfig_;
};

TEST_F(UserHistory, TheSameTextTwiceLeavesOneEntryAtTheFront)
{
    // "metro 100" gets time 1, "print" 2, and the second "metro 100" 3, which replaces the first
    // and brings its new other text. A null other text reads back as empty.
    userhistory_add(sym("newobj"), sym("metro 100"), sym("obj"), sym(""));
    userhistory_add(sym("newobj"), sym("print"), sym("obj"), nullptr);
    userhistory_add(sym("newobj"), sym("metro 100"), sym("obj"), sym("extra"));
    userhistory_add(sym("message"), sym("set 1"), sym("msg"), nullptr);
    EXPECT_EQ(search("newobj", ""), (std::vector<Found>{{"metro 100", "obj", "extra", 3}, {"print", "obj", "", 2}}));
    // The search text may match anywhere, here in the middle of "metro".
    EXPECT_EQ(search("newobj", "etr"), (std::vector<Found>{{"metro 100", "obj", "extra", 3}}));
    // Each class counts its own times, so the first message has time 1 although three objects were
    // added before it.
    EXPECT_EQ(search("message", ""), (std::vector<Found>{{"set 1", "msg", "", 1}}));

    // "newobj" has a history, so a search without a match sets both outputs to nothing; the 7 must
    // be overwritten.
    long count = 7;
    t_userhistory_record *records = nullptr;
    userhistory_search(sym("newobj"), "zzz", &count, &records);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(records, nullptr);
}

TEST_F(UserHistory, ASearchOfAClassWithoutHistoryLeavesTheOutputs)
{
    long count = 7;
    // The pointer is only compared and never followed; any value that the search would not produce
    // by itself will do.
    auto *marker = reinterpret_cast<t_userhistory_record *>(0x10);
    t_userhistory_record *records = marker;
    userhistory_search(sym("nohistory"), "", &count, &records);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(records, marker);
}

/* The caller's copies outlive the entry that a later add frees (the sanitizer build checks). */
TEST_F(UserHistory, CopiesSurviveALaterAdd)
{
    userhistory_add(sym("newobj"), sym("first"), sym("obj"), sym("o"));
    long count = 0;
    t_userhistory_record *records = nullptr;
    userhistory_search(sym("newobj"), "first", &count, &records);
    ASSERT_EQ(count, 1);
    userhistory_add(sym("newobj"), sym("first"), sym("obj"), nullptr); /* frees the old entry */
    EXPECT_EQ(records[0].text, sym("first"));
    EXPECT_EQ(records[0].othertext, sym("o"));
    // The second add gave the text a new time, but the copy still shows the 1 it had when it was
    // searched.
    EXPECT_EQ(records[0].time, 1);
    sysmem_freeptr(records);
}

TEST_F(UserHistory, SavingWritesTheKeysInOrderAndRestoringRenumbers)
{
    userhistory_add(sym("newobj"), sym("a"), sym("obj"), nullptr);
    userhistory_add(sym("newobj"), sym("b"), sym("obj"), sym("other"));
    userhistory_add(sym("newobj"), sym("c"), sym("obj"), nullptr);
    userhistory_add(sym("newobj"), sym("a"), sym("obj"), nullptr); /* times 4, 3, 2 */
    userhistory_save();
    std::string text = readFile(file());
    // The newest entry, "a" with time 4, is written first, so the first matches of kind, date and
    // text all belong to it. A key that is not found gives npos, the largest value, and fails the
    // chain of comparisons.
    size_t kind = text.find("\"kind\" : \"obj\""), other = text.find("\"othertext\" : \"other\"");
    size_t date = text.find("\"date\" : 4"), entry = text.find("\"text\" : \"a\"");
    EXPECT_TRUE(kind < date && date < entry && entry != std::string::npos) << text;
    EXPECT_NE(other, std::string::npos);
    EXPECT_EQ(text.find("\"othertext\" : \"\""), std::string::npos) << "no empty other text: " << text;

    zov::app::resetUserHistoryForTests();
    // The search alone brings the saved entries back. Their order stays, but the times become 3,
    // 2, 1 in place of 4, 3, 2.
    EXPECT_EQ(search("newobj", ""), (std::vector<Found>{{"a", "obj", "", 3}, {"c", "obj", "", 2}, {"b", "obj", "other", 1}}));
    userhistory_add(sym("newobj"), sym("d"), sym("obj"), nullptr);
    // New times continue after the restored ones: three entries came back, so the next gets 4.
    EXPECT_EQ(search("newobj", "d").at(0).time, 4);
}

TEST_F(UserHistory, EntriesOfWrongTypesAreSkipped)
{
    // Of the six elements only the first and the last have a string as text. The others are
    // skipped, and a missing kind is read as empty. The date 9 is not kept: the two entries get 2
    // and 1.
    writeFile(R"({ "newobj" : [ { "kind" : "obj", "date" : 9, "text" : "kept" }, { "kind" : "obj", "text" : 5 },
        { "kind" : "obj" }, 17, "loose", { "text" : "bare" } ], "message" : 3, "flat" : "text" })");
    EXPECT_EQ(search("newobj", ""), (std::vector<Found>{{"kept", "obj", "", 2}, {"bare", "", "", 1}}));
    // A class whose value is no list counts as having no history, so the search leaves the 7 in
    // place.
    long count = 7;
    t_userhistory_record *records = nullptr;
    userhistory_search(sym("message"), "", &count, &records);
    EXPECT_EQ(count, 7);
}

TEST_F(UserHistory, AnUnreadableFileIsMovedAsideBeforeASave)
{
    writeFile("{ broken");
    // The first add makes the history try the broken file; the new entry is recorded all the same.
    userhistory_add(sym("newobj"), sym("x"), sym("obj"), nullptr);
    userhistory_save();
    EXPECT_EQ(readFile(folder() / "userhistory.zovpref.unreadable"), "{ broken");
    EXPECT_NE(readFile(file()).find("\"x\""), std::string::npos);
}

TEST_F(UserHistory, NothingIsWrittenWithoutHistory)
{
    // With nothing recorded, saving must not leave an empty file behind.
    userhistory_save();
    EXPECT_FALSE(fs::exists(file()));
}

/* The program's object boxes record what is typed into them and complete from it. */
TEST_F(UserHistory, ObjectBoxesRecordTypedNamesAndCompleteFromThem)
{
    apptest::startedSteps();
    auto *p = static_cast<t_jpatcher *>(object_new_typed(sym("nobox"), sym("jpatcher"), 0, nullptr));
    ASSERT_NE(p, nullptr);
    t_dictionary *d = dictionary_fromjson(R"({"box": {"zovclass": "newobj", "patching_rect": [0, 0, 80, 22], "text": ""}})");
    auto *b = reinterpret_cast<t_jbox *>(newobject_fromdictionary(&p->ob, d));
    // Making the box does not take over the dictionary, so it is freed here, before the box is
    // checked.
    object_free(d);
    ASSERT_NE(b, nullptr);
    // Setting the text and then calling the enter function stands for typing into the box and
    // confirming it.
    object_method(b->b_textfield, sym("settext"), const_cast<char *>("historytestmetro 100"));
    // The pointer b may not be used after this call; it is set again when the second box is made.
    jnewobj_enter(reinterpret_cast<t_jnewobj *>(b)); /* replaces the box */
    const std::vector<Found> found = search("newobj", "historytest");
    ASSERT_EQ(found.size(), 1u);
    // Only the object's name is recorded, without its argument: "historytestmetro 100" gives
    // "historytestmetro".
    EXPECT_EQ(found[0].text, "historytestmetro");
    EXPECT_EQ(found[0].kind, "object");

    d = dictionary_fromjson(R"({"box": {"zovclass": "newobj", "patching_rect": [0, 40, 80, 22], "text": ""}})");
    b = reinterpret_cast<t_jbox *>(newobject_fromdictionary(&p->ob, d));
    object_free(d);
    ASSERT_NE(b, nullptr);
    long count = -1;
    t_symbol **names = nullptr, **kinds = nullptr;
    t_hashtab *history = nullptr;
    // The typed part matches inside the recorded name, not at its start. Matches from the history
    // come back in their own table, apart from the count and names of the file database.
    jnewobj_autocompletion_query(reinterpret_cast<t_jnewobj *>(b), "testmet", 0, &count, &names, &kinds, &history);
    EXPECT_EQ(count, 0) << "the file database finds nothing";
    ASSERT_NE(history, nullptr);
    t_atom_long stamp = 0;
    // The table maps each name to the time of its entry, which must be the time that the plain
    // search gave.
    EXPECT_EQ(hashtab_lookuplong(history, sym("historytestmetro"), &stamp), ZOV_ERR_NONE);
    EXPECT_EQ(stamp, found[0].time);
    // The table was handed over by the query, so the caller has to free it.
    object_free(history);
    object_free(p);
}

} // namespace
