/* Snippet search over a small fixture database and real snippet files: the statements it
   runs, what each found snippet carries, the rows it skips, hostile texts, and the lookup of
   one snippet file's info. */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/filedbinternal.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/searchpath.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "searchtest.h"
#include "zov/search.h"

namespace {

using zovtest::prepareError;
using zovtest::SearchTest;

// Runs snippet searches against rows in a small database and real files on disk, then checks both
// the SQL that was sent and the dictionaries that came back. A test writes files with
// writeSnippet, inserts matching rows with place, and calls found, which flattens the result
// dictionary into short strings through describe. A row alone is not enough for a hit: its file
// must exist and carry snippet info. Searches that yield nothing return -1, others 0. The
// statements list is shared by the fixture, so tests that look at single statements clear it
// before each search.
const std::string kSelect = "SELECT _filename, _path, _id, _meta FROM _things WHERE _kind IS 'snippetfile' AND "
                            "_status IS '' AND (";

/* One row of the snippet columns. */
struct SnippetRow {
    long id;
    std::string filename, folder, name, refs, meta, status;
};

// Keeps two folders because results differ by place: snippets under the user's own
// Library/Snippets come back without a "readonly" entry, those in the factory folder with
// "readonly" set to 1.
class SnippetSearch : public SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        userFolder = zovtest::folderText(path_userzovfolder()) + "/Library/Snippets";
        std::filesystem::create_directories(userFolder);
        factoryFolder = folder + "/factory";
        std::filesystem::create_directories(factoryFolder);
    }
    void TearDown() override
    {
        // The user folder is emptied between tests so that one test's snippet files are not there
        // for the next to find.
        std::filesystem::remove_all(userFolder);
        SearchTest::TearDown();
    }

    void writeSnippet(const std::string &dir, const std::string &filename, const std::string &title)
    {
        // The title goes into the JSON as it stands, so it must hold no double quote or backslash.
        // The file name is not part of the text and may hold a quote.
        writeText(dir + "/" + filename,
                  "{ \"patcher\" : { \"boxes\" : [], \"snippetinfo\" : { \"title\" : \"" + title + "\" } } }");
    }

    void place(const std::vector<SnippetRow> &rows)
    {
        // Placing no rows still creates the database file and opens the oracle connection, through
        // which the rows below are then inserted. Going through raw SQL lets a test set columns
        // such as _refs, _meta and _status, and store NULL in them.
        placeThings({});
        for (const SnippetRow &r : rows) {
            sqlite3_stmt *stmt = nullptr;
            sqlite3_prepare_v2(oracle,
                               "INSERT INTO _things (_id, _filename, _kind, _path, _name, _refs, _meta, _status) "
                               "VALUES (?, ?, 'snippetfile', ?, ?, ?, ?, ?)",
                               -1, &stmt, nullptr);
            sqlite3_bind_int64(stmt, 1, r.id);
            // The order here must follow the column list of the INSERT after _id: entry 0 binds to
            // parameter 2 and entry 5 to parameter 7. The text "<null>" stands for SQL NULL, which
            // is a different case from an empty string.
            const std::string *texts[] = {&r.filename, &r.folder, &r.name, &r.refs, &r.meta, &r.status};
            for (int i = 0; i < 6; ++i)
                if (*texts[i] == "<null>")
                    sqlite3_bind_null(stmt, i + 2);
                else
                    sqlite3_bind_text(stmt, i + 2, texts[i]->c_str(), -1, SQLITE_TRANSIENT);
            // A failed assertion leaves only this helper; the calling test goes on with the rows
            // inserted so far.
            ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
            sqlite3_finalize(stmt);
        }
    }

    /* The found file names, each followed by the entries the search added ("readonly", "id",
       "ulksnippet") and the info's own title, e.g. "a.zovsnip:id=3,ro,title=A". */
    long found(long id, const char *text, long exact, std::vector<std::string> &out)
    {
        out.clear();
        t_dictionary *d = dictionary_new();
        const long code = unibrowser_search_snippets_dosearch(id, text, d, exact);
        long count = 0;
        t_symbol **keys = nullptr;
        dictionary_getkeys_ordered(d, &count, &keys);
        for (long i = 0; i < count; ++i) {
            t_object *info = nullptr;
            dictionary_getdictionary(d, keys[i], &info);
            out.push_back(std::string(keys[i]->s_name) + ":" + describe(reinterpret_cast<t_dictionary *>(info)));
        }
        dictionary_freekeys(d, count, keys);
        object_free(d);
        return code;
    }

    static std::string describe(t_dictionary *info)
    {
        if (!info)
            return "<none>";
        t_atom_long id = 0, flag = 0;
        const char *title = nullptr;
        // A return of 0 means the key was there. A missing id is written as "noid", while
        // "readonly" and "ulksnippet" leave no trace when absent, so an expected string also
        // proves that they were not added.
        std::string out = dictionary_getlong(info, gensym("id"), &id) == 0 ? "id=" + std::to_string(id) : "noid";
        if (dictionary_getlong(info, gensym("readonly"), &flag) == 0)
            out += ",ro" + std::to_string(flag);
        if (dictionary_getlong(info, gensym("ulksnippet"), &flag) == 0)
            out += ",ulk" + std::to_string(flag);
        dictionary_getstring(info, gensym("title"), &title);
        return out + ",title=" + (title ? title : "");
    }

    std::string userFolder, factoryFolder;
};

// Builds the expected condition for one search word: p at the start of _name or after a blank,
// dot, dash or underscore, and in _refs after a colon, dot, dash or underscore. k follows each
// pattern and is a blank, or an ESCAPE clause when p holds escaped characters. The two underscore
// patterns carry their own ESCAPE clause whatever k is, since the underscore before p must itself
// be escaped. With open false the caller has already written the opening bracket as part of " OR
// (".
std::string group(const std::string &p, const std::string &k, bool open)
{
    return std::string(open ? "(" : "") + "_name LIKE '" + p + "%'" + k + "OR _name LIKE '% " + p + "%'" + k +
           "OR _name LIKE '%." + p + "%'" + k + "OR _name LIKE '%-" + p + "%'" + k + "OR _name LIKE '%\\_" + p +
           "%' ESCAPE '\\' OR _refs LIKE '%:" + p + "%'" + k + "OR _refs LIKE '%." + p + "%'" + k +
           "OR _refs LIKE '%-" + p + "%'" + k + "OR _refs LIKE '%\\_" + p + "%' ESCAPE '\\') ";
}

TEST_F(SnippetSearch, WritesOneStatementPerSearch)
{
    place({});
    const std::string plain = " ", esc = " ESCAPE '\\' ";
    // An id searches by id and ignores the text. An exact search compares _name as a plain string,
    // so in "o'neil_x" only the quote is doubled there, while the LIKE on _refs also escapes the
    // underscore. A text with blanks is tried whole first and then word by word: "drum loop" gives
    // three groups, " kick " two, and "metro" just one.
    struct Case {
        long id;
        const char *text;
        long exact;
        std::string sql;
    } cases[] = {
        {7, "ignored", 0, kSelect + "_id IS 7)"},
        {0, "metro", 1, kSelect + "(_name IS 'metro' OR _refs LIKE '%:metro:%' ) )"},
        {0, "o'neil_x", 1, kSelect + "(_name IS 'o''neil_x' OR _refs LIKE '%:o''neil\\_x:%' ESCAPE '\\' ) )"},
        {0, "metro", 0, kSelect + group("metro", plain, true) + ")"},
        {0, "a_b", 0, kSelect + group("a\\_b", esc, true) + ")"},
        {0, "back\\slash", 0, kSelect + group("back\\\\slash", esc, true) + ")"},
        {0, "drum loop", 0,
         kSelect + group("drum loop", plain, true) + " OR (" + group("drum", plain, false) + " OR (" +
             group("loop", plain, false) + ")"},
        {0, " kick ", 0, kSelect + group(" kick ", plain, true) + " OR (" + group("kick", plain, false) + ")"},
        {0, "50% x", 0,
         kSelect + group("50\\% x", esc, true) + " OR (" + group("50\\%", esc, false) + " OR (" +
             group("x", plain, false) + ")"},
    };
    for (const Case &c : cases) {
        statements.clear();
        std::vector<std::string> out;
        // The table is empty, so even a well-formed search finds nothing and returns -1; the
        // statement is what counts here.
        EXPECT_EQ(found(c.id, c.text, c.exact, out), -1) << c.text;
        ASSERT_EQ(statements.size(), 1u) << c.text;
        EXPECT_EQ(statements[0], c.sql) << c.text;
        EXPECT_EQ(prepareError(statements[0]), "") << c.text;
    }
}

TEST_F(SnippetSearch, FindsByWordStartsAndMarksWhatItFound)
{
    writeSnippet(userFolder, "mine.zovsnip", "Mine");
    writeSnippet(factoryFolder, "factory.zovsnip", "Factory");
    writeSnippet(factoryFolder, "ulk.zovsnip", "Ulk");
    writeText(factoryFolder + "/noinfo.zovsnip", "{ \"patcher\" : { \"boxes\" : [] } }");
    writeText(factoryFolder + "/broken.zovsnip", "{ not json");
    // Rows 1 to 3 match "metro" at a word start: after a blank in the name, after the dot in
    // "zov.metronome", and after the dash in "ulk-metro". Rows 4 to 9 match by name too but are
    // left out: no file on disk, no snippet info, broken JSON, a stale status, no file name, no
    // folder. Row 10 has "metro" only in the middle of a word.
    place({
        {1, "mine.zovsnip", userFolder, "my metro pack", ":metro:print:", "<null>", ""},
        {2, "factory.zovsnip", factoryFolder, "clock", ":zov.metronome:", "{ \"x\" : 1 }", ""},
        {3, "ulk.zovsnip", factoryFolder, "ulk-metro", ":in:", "{ \"type\" : \"ulkcode\" }", ""},
        {4, "gone.zovsnip", factoryFolder, "metro gone", "", "<null>", ""},
        {5, "noinfo.zovsnip", factoryFolder, "metro noinfo", "", "<null>", ""},
        {6, "broken.zovsnip", factoryFolder, "metro broken", "", "<null>", ""},
        {7, "stale.zovsnip", factoryFolder, "metro stale", "", "<null>", "stale"},
        {8, "<null>", factoryFolder, "metro nofile", "", "<null>", ""},
        {9, "mine.zovsnip", "<null>", "metro nofolder", "", "<null>", ""},
        {10, "other.zovsnip", factoryFolder, "ametronome", ":delay:", "<null>", ""},
    });
    std::vector<std::string> out;
    EXPECT_EQ(found(0, "metro", 0, out), 0);
    EXPECT_EQ(out, (std::vector<std::string>{"mine.zovsnip:id=1,title=Mine", "factory.zovsnip:id=2,ro1,title=Factory",
                                             "ulk.zovsnip:id=3,ro1,ulk1,title=Ulk"}));

    // Exact search wants the whole name or a whole entry between colons. Row 1 is found through
    // ":metro:" in _refs, as its name is "my metro pack"; "metronome" in row 2 no longer counts.
    EXPECT_EQ(found(0, "metro", 1, out), 0);
    EXPECT_EQ(out, (std::vector<std::string>{"mine.zovsnip:id=1,title=Mine"}));
    EXPECT_EQ(found(0, "clock", 1, out), 0);
    EXPECT_EQ(out, (std::vector<std::string>{"factory.zovsnip:id=2,ro1,title=Factory"}));
    EXPECT_EQ(found(3, nullptr, 0, out), 0);
    EXPECT_EQ(out, (std::vector<std::string>{"ulk.zovsnip:id=3,ro1,ulk1,title=Ulk"}));
    // Row 5 exists, but its file has no snippet info, so a lookup by id ends as a search without a
    // hit.
    EXPECT_EQ(found(5, nullptr, 0, out), -1);
    EXPECT_TRUE(out.empty());
    // Skipping missing or broken files must stay silent on the console.
    EXPECT_TRUE(consoleTexts().empty());
}

TEST_F(SnippetSearch, HostileTextsStayLiterals)
{
    writeSnippet(userFolder, "pct.zovsnip", "Pct");
    writeSnippet(userFolder, "plain.zovsnip", "Plain");
    place({
        {1, "pct.zovsnip", userFolder, "50% off", ":a:", "<null>", ""},
        {2, "plain.zovsnip", userFolder, "500 off", ":b:", "<null>", ""},
    });
    const std::string big(1 << 20, 'x');
    // Each text would match rows, or break the statement, if it reached the SQL unescaped: a live
    // "_" stands for any character, and "x' OR 1=1 --" would close the string early. The last one
    // is 1 MiB long.
    const char *texts[] = {"x' OR 1=1 --", "' OR ''='", "\" OR 1", "a\\", "_", "   ", big.c_str()};
    for (long exact : {0L, 1L})
        for (const char *text : texts) {
            statements.clear();
            std::vector<std::string> out;
            EXPECT_EQ(found(0, text, exact, out), -1) << text;
            EXPECT_TRUE(out.empty()) << text;
        }
    std::vector<std::string> out;
    // A live "%" would also match "500 off"; escaped, it finds only the name that really contains
    // "50%".
    EXPECT_EQ(found(0, "50%", 0, out), 0);
    EXPECT_EQ(out, (std::vector<std::string>{"pct.zovsnip:id=1,title=Pct"}));
}

TEST_F(SnippetSearch, SkipsFilesTooLargeToBeSnippets)
{
    const std::string path = userFolder + "/huge.zovsnip";
    writeSnippet(userFolder, "huge.zovsnip", "Huge");
    // Grows the file just written to 17 * 1,048,576 = 17,825,792 bytes by adding zeros at its end,
    // so its row and its first bytes are still those of a proper snippet.
    std::filesystem::resize_file(path, 17u << 20);
    writeSnippet(userFolder, "fine.zovsnip", "Fine");
    place({
        {1, "huge.zovsnip", userFolder, "pack huge", "", "<null>", ""},
        {2, "fine.zovsnip", userFolder, "pack fine", "", "<null>", ""},
    });
    std::vector<std::string> out;
    // The result is 0, since passing over one row does not stop the search from reaching the next.
    EXPECT_EQ(found(0, "pack", 0, out), 0);
    EXPECT_EQ(out, (std::vector<std::string>{"fine.zovsnip:id=2,title=Fine"}));
}

TEST_F(SnippetSearch, AnswersNothingWithoutTextOrDatabase)
{
    std::vector<std::string> out;
    // No database is placed in this test. With neither id nor text the search gives up before it
    // needs one, which is why no statement and no console message may appear until a real text is
    // searched below.
    EXPECT_EQ(found(0, "", 0, out), -1);
    EXPECT_EQ(found(0, nullptr, 1, out), -1);
    EXPECT_TRUE(statements.empty());
    EXPECT_TRUE(consoleTexts().empty());
    EXPECT_EQ(found(0, "metro", 0, out), -1);
    EXPECT_EQ(consoleTexts(), (std::vector<std::string>{"browser error: can't open the database."}));
    EXPECT_EQ(unibrowser_search_getsnippetdictionary("anything.zovsnip"), nullptr);
}

TEST_F(SnippetSearch, ReadsOneFileInfoWithItsRow)
{
    // Both this folder and the file placed in it have a double quote in their names, so the lookup
    // must cope with quotes in the path as well as in the file name.
    const std::string odd = userFolder + "/q\"uote";
    std::filesystem::create_directories(odd);
    writeSnippet(userFolder, "mine.zovsnip", "Mine");
    writeSnippet(odd, "odd\"name.zovsnip", "Odd");
    writeSnippet(factoryFolder, "ulk.zovsnip", "Ulk");
    writeSnippet(factoryFolder, "norow.zovsnip", "NoRow");
    // The lookup below gets a bare file name without a folder, so the folders have to be on the
    // search path for the files to be found.
    ASSERT_EQ(path_addsearchpath(zovtest::folderId(userFolder), 0), 0);
    ASSERT_EQ(path_addsearchpath(zovtest::folderId(factoryFolder), 0), 0);
    place({
        {4, "mine.zovsnip", userFolder, "mine", "", "<null>", ""},
        {5, "odd\"name.zovsnip", odd, "odd", "", "<null>", ""},
        {6, "ulk.zovsnip", factoryFolder, "ulk", "", "{ \"type\" : \"ulkthing\" }", ""},
    });
    ASSERT_EQ(path_addsearchpath(zovtest::folderId(odd), 0), 0);
    zov::browser::setFileDatabaseForTests(reinterpret_cast<t_object *>(opened.back()), [](const char *src, char *dst) {
        path_nameconform(src, dst, PATH_STYLE_SLASH, PATH_TYPE_BOOT);
    });
    // "norow.zovsnip" is on disk with valid info but has no row, and "missing.zovsnip" has
    // neither; both give null, so a file alone is not enough here either.
    struct Case {
        const char *filename, *described;
    } cases[] = {
        {"mine.zovsnip", "id=4,title=Mine"},
        {"odd\"name.zovsnip", "id=5,title=Odd"},
        {"ulk.zovsnip", "id=6,ro1,ulk1,title=Ulk"},
        {"norow.zovsnip", "<none>"},
        {"missing.zovsnip", "<none>"},
    };
    for (const Case &c : cases) {
        t_dictionary *info = unibrowser_search_getsnippetdictionary(c.filename);
        EXPECT_EQ(describe(info), c.described) << c.filename;
        // Unlike the infos read in found, this dictionary belongs to the caller and must be freed
        // here.
        if (info)
            object_free(info);
    }
    for (const std::string &sql : statements)
        EXPECT_EQ(prepareError(sql), "") << sql;
}

} // namespace
