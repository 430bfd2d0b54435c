/* The clue table: the shipped clue file read at start-up, clue files of each shape read
   through the program's readers, lookups, and what reaches the clue window. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "app/cluetable.h"
#include "app/zovpatchermessages.h"
#include "apptest.h"
#include "files/searchpath.h"
#include "kernel/symbols.h"

namespace {

namespace fs = std::filesystem;

/* The headline and text of an element, or "missing". */
std::string clueOf(const char *cls, const char *element)
{
    // Both symbols start with a recognisable word, so a failed lookup also shows whether it left
    // its outputs alone. The expected result is then "missing, unchanged, unchanged".
    t_symbol *headline = gensym("unchanged"), *text = gensym("unchanged");
    if (jclue_getmessage(gensym(cls), gensym(element), &headline, &text) != ZOV_ERR_NONE)
        return std::string("missing, ") + headline->s_name + ", " + text->s_name;
    return std::string(headline->s_name) + "|" + text->s_name;
}

class ClueTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() { apptest::startedSteps(); }
    void TearDown() override
    {
        // The cases replace a table the whole process shares. It is emptied and read again so that
        // later tests in the same process do not meet a case's clues.
        zov::app::clearClueTable();
        zov::app::readClueTable();
    }
    /* Writes a clue file into a folder of the test's own and reads it into an empty table. */
    static t_zov_err readClues(const std::string &text)
    {
        /* A folder of this process's own: the cases run side by side, each in a process. */
        const fs::path folder = fs::temp_directory_path() / ("zovcluetabletest-" + std::to_string(getpid()));
        fs::create_directories(folder);
        // Opening the stream this way truncates the file, so nothing of a longer earlier text is
        // left behind, and the stream closes before the reader runs.
        std::ofstream(folder / "clues.json", std::ios::binary) << text;
        short path = 0;
        char name[MAX_PATH_CHARS] = "";
        EXPECT_EQ(path_frompathname(folder.c_str(), &path, name), 0);
        // Without this, a class read from an earlier file could answer for one the new file lacks.
        zov::app::clearClueTable();
        return jclue_interface_fromfile("clues.json", path);
    }
};

TEST_F(ClueTable, TheShippedFileNamesTheProgramsElements)
{
    short path = 0;
    char name[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_frompathname(ZOV_SHIPPED_INTERFACES, &path, name), 0);
    // Empties the table first, so that each element found below must come from the file read here.
    zov::app::clearClueTable();
    ASSERT_EQ(jclue_interface_fromfile("zovclues.json", path), ZOV_ERR_NONE);
    // Only the first item spells out std::pair. It gives the list its type, and the bare braces
    // after it are converted to that type.
    for (const auto &[cls, element] : {std::pair{"jpatcher", "growbox"}, {"jpatcher", "inspectorbutton"},
                                       {"objectpalette", "protobutton"}, {"tapwindow", "value"},
                                       {"filepreferenceswindow", "path"}}) {
        SCOPED_TRACE(std::string(cls) + " " + element);
        t_symbol *headline = nullptr, *text = nullptr;
        ASSERT_EQ(jclue_getmessage(gensym(cls), gensym(element), &headline, &text), ZOV_ERR_NONE);
        EXPECT_NE(headline->s_name[0], '\0');
        EXPECT_NE(text->s_name[0], '\0');
    }
}

TEST_F(ClueTable, ReadsEachShapeOfRecordAsTheFileMeansIt)
{
    struct Case {
        const char *what;
        const char *file;
        const char *cls, *element;
        // The result clueOf should give: headline, a bar, then text. An absent part is empty, so
        // "|T" means no headline and "H|" no text. A number as id is not turned into the text "5",
        // so that lookup misses. In the replacement row the second "a" holds only "e", and the
        // miss on "f" shows that the class is replaced whole, not merged.
        const char *clue;
    } cases[] = {
        {"whole", R"({"clues": [{"class": "a", "elements": [{"id": "e", "head": "H", "text": "T"}]}]})", "a", "e", "H|T"},
        {"no head", R"({"clues": [{"class": "a", "elements": [{"id": "e", "text": "T"}]}]})", "a", "e", "|T"},
        {"lone class and element", R"({"clues": {"class": "a", "elements": {"id": "e", "head": "H"}}})", "a", "e", "H|"},
        {"an id that is no string", R"({"clues": [{"class": "a", "elements": [{"id": 5, "text": "T"}]}]})", "a", "5",
         "missing, unchanged, unchanged"},
        {"a text that is no string", R"({"clues": [{"class": "a", "elements": [{"id": "e", "text": [1, 2]}]}]})", "a",
         "e", "|"},
        {"items that are no objects",
         R"({"clues": [1, "x", {"class": "a", "elements": [null, {"id": "e", "text": "T"}]}]})", "a", "e", "|T"},
        {"a later class replaces the earlier",
         R"({"clues": [{"class": "a", "elements": [{"id": "e", "text": "old"}, {"id": "f", "text": "F"}]},
                       {"class": "a", "elements": [{"id": "e", "text": "new"}]}]})",
         "a", "f", "missing, unchanged, unchanged"},
        {"a class without a name", R"({"clues": [{"elements": [{"id": "e", "text": "T"}]}]})", "", "e",
         "missing, unchanged, unchanged"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Odd records are passed over and do not fail the file, so the read must succeed for every
        // row, even where the lookup then misses.
        ASSERT_EQ(readClues(c.file), ZOV_ERR_NONE);
        EXPECT_EQ(clueOf(c.cls, c.element), c.clue);
    }
}

TEST_F(ClueTable, MissingAndBrokenFilesLeaveTheTableEmpty)
{
    EXPECT_EQ(readClues("{ not json"), ZOV_ERR_GENERIC);
    // The element is one the shipped file has, so a miss also shows that nothing of the earlier
    // table is left after the failed read.
    EXPECT_EQ(clueOf("jpatcher", "growbox"), "missing, unchanged, unchanged");
    zov::app::clearClueTable();
    EXPECT_EQ(jclue_interface_fromfile("no such clues.json", 0), ZOV_ERR_GENERIC);
    EXPECT_EQ(jclue_class_fromdictionary(nullptr), ZOV_ERR_GENERIC);
    EXPECT_EQ(jclue_getmessage(nullptr, gensym("growbox"), nullptr, nullptr), ZOV_ERR_GENERIC);

    /* Deeply nested and long: read or refused, never a crash; a long text read is kept whole. */
    std::string deep(2000, '[');
    // The 2000 brackets are never closed, so this text can not be valid JSON and has to be
    // refused.
    EXPECT_NE(readClues(R"({"clues": )" + deep), ZOV_ERR_NONE);
    const std::string longText(100 * 1024, 'w');
    // Either outcome is accepted for the 102400 characters, but not one in between: a successful
    // read must give the text uncut, and a refused one must leave no entry.
    if (readClues(R"({"clues": [{"class": "a", "elements": [{"id": "e", "text": ")" + longText + "\"}]}]})") ==
        ZOV_ERR_NONE)
        EXPECT_EQ(clueOf("a", "e"), "|" + longText);
    else
        EXPECT_EQ(clueOf("a", "e"), "missing, unchanged, unchanged");
}

TEST_F(ClueTable, WritingAMessageReachesTheClueWindowOnlyForAKnownElement)
{
    ASSERT_EQ(readClues(R"({"clues": [{"class": "a", "elements": [{"id": "e", "head": "H", "text": "T"}]}]})"),
              ZOV_ERR_NONE);
    // The counter is compared with its earlier value, not with zero, since other cases in the
    // process may have written clues already.
    const long before = zov::app::lastClue().writes;
    // Two ways to be unknown: a known class with a strange element, then a strange class with an
    // element name that exists under "a".
    jclue_writemessage(gensym("a"), gensym("other"));
    jclue_writemessage(gensym("b"), gensym("e"));
    EXPECT_EQ(zov::app::lastClue().writes, before) << "an unknown element writes nothing";
    jclue_writemessage(gensym("a"), gensym("e"));
    EXPECT_EQ(zov::app::lastClue().writes, before + 1);
    EXPECT_EQ(zov::app::lastClue().headline, "H");
    EXPECT_EQ(zov::app::lastClue().text, "T");
}

} // namespace
