/* Completion of the search field over a fixture database: which file names and tags a typed
   word finds, how finished terms restrict it, and that hostile words reach SQL only as
   literals of one statement that reads _things and nothing else. */
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser/searchseams.h"
#include "kernel/atomarray.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "searchexercise.h"
#include "searchtest.h"
#include "zov/search.h"

namespace {

using zovtest::SearchRow;
using zovtest::SearchTest;
using zovtest::completionRow;

class SearchCompletion : public SearchTest {
protected:
    /* The "_filename" values of a file-name completion, sorted; the code in *code. */
    std::vector<std::string> files(const char *text, long *code = nullptr)
    {
        t_dictionary *d = dictionary_new();
        const long answer = unibrowser_search_autocomplete_dosearch(0, text, d);
        if (code)
            *code = answer;
        std::vector<std::string> names;
        t_object *rows = nullptr;
        if (dictionary_getatomarray(d, gensym("sqlresult"), &rows) == 0 && rows) {
            long count = 0;
            t_atom *argv = nullptr;
            atomarray_getatoms(reinterpret_cast<t_atomarray *>(rows), &count, &argv);
            for (long i = 0; i < count; ++i) {
                const char *name = nullptr;
                dictionary_getstring(reinterpret_cast<t_dictionary *>(atom_getobj(argv + i)), gensym("_filename"), &name);
                names.push_back(name ? name : "");
            }
        }
        object_free(d);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> tags(const char *text)
    {
        t_dictionary *d = dictionary_new();
        EXPECT_EQ(unibrowser_search_autocomplete_dosearch(1, text, d), 0);
        std::vector<std::string> found;
        t_object *array = nullptr;
        if (dictionary_getatomarray(d, gensym("sqlresult"), &array) == 0 && array) {
            long count = 0;
            t_atom *argv = nullptr;
            atomarray_getatoms(reinterpret_cast<t_atomarray *>(array), &count, &argv);
            for (long i = 0; i < count; ++i)
                found.push_back(atom_getsym(argv + i)->s_name);
        }
        object_free(d);
        std::sort(found.begin(), found.end());
        return found;
    }
};


std::vector<SearchRow> completionTree()
{
    return {completionRow("pack.zovpat", "patcher"),      completionRow("unpack.wav", "audiofile"),
            completionRow("packet.wav", "audiofile"),     completionRow("my pack.txt", "textfile"),
            completionRow("big-pa.txt", "textfile"),      completionRow("x.pa.txt", "textfile"),
            completionRow("v_pa.txt", "textfile"),        completionRow("spa.txt", "textfile"),
            completionRow("a_b.txt", "textfile"),         completionRow("axb.txt", "textfile"),
            completionRow("back\\slash.txt", "textfile"), completionRow("o'brien.txt", "textfile"),
            completionRow("two words.txt", "textfile"),   completionRow("two.txt", "textfile"),
            completionRow("t.wav", "audiofile", "Alpha, Beta Two, beam"),
            completionRow("u.wav", "audiofile", "gamma, Old Beat, beam")};
}

TEST_F(SearchCompletion, TypedWordsFindFileNames)
{
    placeThings(completionTree());
    struct Case {
        const char *text;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        // three letters or more: anywhere in the name
        {"pac", {"my pack.txt", "pack.zovpat", "packet.wav", "unpack.wav"}},
        // a finished kind term restricts the files to its kind
        {"kind:audio, pac", {"packet.wav", "unpack.wav"}},
        // two letters: at the start or after a blank, hyphen, full stop or underscore
        {"pa", {"big-pa.txt", "my pack.txt", "pack.zovpat", "packet.wav", "v_pa.txt", "x.pa.txt"}},
        // one letter: at the start only
        {"s", {"spa.txt"}},
        // an underscore is a literal, not any character
        {"a_b", {"a_b.txt"}},
        {"back\\s", {"back\\slash.txt"}},
        {"o'b", {"o'brien.txt"}},
        // case and blanks of the typed word do not count
        {"  PACKE ", {"packet.wav"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        statements.clear();
        long code = -1;
        EXPECT_EQ(files(c.text, &code), c.found);
        EXPECT_EQ(code, 0);
        ASSERT_EQ(statements.size(), 1u);
        EXPECT_EQ(zovtest::prepareError(statements[0]), "");
    }
}

TEST_F(SearchCompletion, AFinishedPartOfTwoWordsIsOnePhrase)
{
    placeThings(completionTree());
    // As two words "two" and "words" both hold for "two words.txt" only; as one phrase too,
    // but the quoted phrase must reach the parser whole: "two" alone would also find two.txt.
    EXPECT_EQ(files("two words, tw"), std::vector<std::string>{"two words.txt"});
    EXPECT_EQ(files("name:two words, tw"), std::vector<std::string>{"two words.txt"});
    // A value that already begins with a quote or a bracket is left as it is.
    EXPECT_EQ(files("name:\"two words\", tw"), std::vector<std::string>{"two words.txt"});
    EXPECT_EQ(files("name:(two OR pack), tw"), (std::vector<std::string>{"two words.txt", "two.txt"}));
}

TEST_F(SearchCompletion, StatementsOfPlainWordsAreThePlainOnes)
{
    placeThings(completionTree());
    ASSERT_EQ(files("pac").size(), 4u);
    ASSERT_EQ(statements.size(), 1u);
    const std::string head = "SELECT _filename, _desc, _kind FROM _things WHERE (_filename IS NOT NULL AND (_status IS "
                             "'') AND _kind NOT IN ('folder', 'application')) AND (_filename LIKE 'pac%'  OR _filename "
                             "LIKE '%pac%' ) AND (";
    EXPECT_EQ(statements[0].substr(0, head.size()), head);
    EXPECT_EQ(statements[0].find("ESCAPE '\\' )"), std::string::npos) << "no ESCAPE on a plain word's patterns";

    statements.clear();
    tags("be");
    ASSERT_EQ(statements.size(), 1u);
    const std::string tagsHead = "SELECT DISTINCT _tags FROM _things WHERE (_tags LIKE 'be%' OR _tags LIKE '% be%' OR "
                                 "_tags LIKE '%,be%' ) AND (";
    EXPECT_EQ(statements[0].substr(0, tagsHead.size()), tagsHead);

    statements.clear();
    files("a_");
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_NE(statements[0].find("(_filename LIKE 'a\\_%' ESCAPE '\\'  OR _filename LIKE '%a\\_%' ESCAPE '\\' )"),
              std::string::npos)
        << statements[0];
}

TEST_F(SearchCompletion, TagsAreProposedAsStored)
{
    placeThings(completionTree());
    // The typed word is a search term too, so only records whose tags hold it at a word start
    // are read. A tag after ", " keeps its leading blank and capitals.
    EXPECT_EQ(tags("bet"), std::vector<std::string>{" Beta Two"});
    EXPECT_EQ(tags("two"), std::vector<std::string>{" Beta Two"});
    // The same tag of two records is proposed once.
    EXPECT_EQ(tags("bea"), (std::vector<std::string>{" Old Beat", " beam"}));
    EXPECT_EQ(tags("kind:audio, bea"), (std::vector<std::string>{" Old Beat", " beam"}));
    EXPECT_TRUE(tags("kind:text, bea").empty());
    EXPECT_TRUE(tags("zzz").empty());
}

TEST_F(SearchCompletion, CollectionNamesAnswerOne)
{
    installCollections();
    t_dictionary *d = dictionary_new();
    // The typed word loses its quote and its case before the names are matched.
    EXPECT_EQ(unibrowser_search_autocomplete_dosearch(2, "kind:audio, \"DR", d), 1);
    t_object *completion = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, gensym("sqlresult"), &completion), 0);
    t_object *user = nullptr;
    ASSERT_EQ(dictionary_getatomarray(reinterpret_cast<t_dictionary *>(completion), gensym("collections"), &user), 0);
    long count = 0;
    t_atom *argv = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray *>(user), &count, &argv);
    std::vector<std::string> names;
    for (long i = 0; i < count; ++i)
        names.push_back(atom_getsym(argv + i)->s_name);
    EXPECT_EQ(names, (std::vector<std::string>{"Bass drum", "Drums", "My drums"}));
    EXPECT_TRUE(statements.empty()) << "collection names come from the files, not the database";
    object_free(d);
}

TEST_F(SearchCompletion, TextsThatCompleteNothing)
{
    placeThings(completionTree());
    t_dictionary *d = dictionary_new();
    const char *const none[] = {nullptr, "", ",", ",,,,"};
    for (const char *text : none) {
        SCOPED_TRACE(text ? text : "null");
        EXPECT_EQ(unibrowser_search_autocomplete_dosearch(0, text, d), -1);
    }
    EXPECT_EQ(unibrowser_search_autocomplete_dosearch(3, "pac", d), -1);
    EXPECT_EQ(unibrowser_search_autocomplete_dosearch(-1, "pac", d), -1);
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    // A megabyte of text is too long a statement for the database: refused, not cut.
    const std::string huge(1 << 20, 'x');
    EXPECT_EQ(unibrowser_search_autocomplete_dosearch(0, huge.c_str(), d), -1);
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    consoleTexts();
    object_free(d);
}

TEST_F(SearchCompletion, WithoutADatabaseCompletionSaysSo)
{
    t_dictionary *d = dictionary_new();
    EXPECT_EQ(unibrowser_search_autocomplete_dosearch(0, "pac", d), -1);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"browser error: can't open the database."});
    EXPECT_EQ(unibrowser_search_autocomplete_dosearch(1, "pac", d), -1);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"browser error: can't open the database."});
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    object_free(d);
}

TEST_F(SearchCompletion, HostileWordsStayLiteralsOfOneStatementOverThings)
{
    placeThings(completionTree());
    const std::string seeds[] = {"'", "x'", "''; DROP TABLE _things; --", "a\\", "\\'", "%", "_", "%_%\\",
                                 "kind:audio', x", "\"\", '", "a b c, ') OR 1=1 --", "\xff\xfe, \xc3",
                                 "name:(x OR y, z'", "tag:\\, _%", std::string(300, '(') + ", a"};
    bool preparedAny = false;
    for (const std::string &seed : seeds) {
        for (long mode = 0; mode <= 1; ++mode) {
            SCOPED_TRACE(seed + " mode " + std::to_string(mode));
            zovtest::exerciseCompletionBytes(std::string(1, static_cast<char>(mode)) + seed, oracle, statements);
            consoleTexts();
            preparedAny = preparedAny || !statements.empty();
        }
    }
    EXPECT_TRUE(preparedAny);
    EXPECT_EQ(zovtest::rawRows(oracle, "SELECT count(*) FROM _things")[0][0], "16");
}

} // namespace
