/* Collections in the search: conditions of collection:name, stored searches that move order
   and limit, owners and lookup order, stored searches that name themselves, and completion. */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "browser/categoryowner.h"
#include "browser/collections.h"
#include "kernel/atomarray.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "searchtest.h"

namespace {

using zovtest::parsed;
using zovtest::prepareError;
using zovtest::SearchTest;

class SearchCollections : public SearchTest {
protected:
    // The base set-up runs first, then the fixture collections go in, so each test here begins
    // with the same set.
    void SetUp() override
    {
        SearchTest::SetUp();
        installCollections();
    }
};

std::string condition(const char *reference, t_unibrowser_queryinfo *record)
{
    char *text = unibrowser_search_collection_contents_to_string(reference, record);
    std::string s = text ? text : "<none>";
    sysmem_freeptr(text);
    return s;
}

// A plain "Drums" gives the same files as "Drums@user", although ostrand and a package have a
// Drums too, so the user's comes first. "Pads" is found without an owner but not as "Pads@user".
// "B" is a stored search and gives its parsed condition instead of a file list. A reference with a
// path in it gives nothing.
TEST_F(SearchCollections, ConditionsOfReferences)
{
    struct Case {
        const char *reference, *condition;
    };
    const Case cases[] = {
        {"Drums@user", " (_filename IN ('a.wav','b''s.aif')) "},
        {"Drums", " (_filename IN ('a.wav','b''s.aif')) "},
        {"\"Drums\"", " (_filename IN ('a.wav','b''s.aif')) "},
        {"Drums@ostrand", " (_filename IN ('factory.wav')) "},
        {"Drums@Good Package", " (_filename IN ('package.wav')) "},
        {"Pads", " (_filename IN ('pad.wav')) "},
        {"Pads@user", "<none>"},
        {"Pads@Other Package", "<none>"},
        {"Factory Drums", " (_filename IN ('kick.wav','snare.wav')) "},
        {"A", " (_filename IN ('a.wav')) "},
        {"Box", "<none>"},
        {"Foo", " (_filename IN ('x.wav')) "},
        {"Quotes", " (_filename IN ('q''.wav')) "},
        {"../collections/Drums", "<none>"},
        {"Broken", "<none>"},
        {"Missing", "<none>"},
        {"B", " ( ((_kind IS 'audiofile') ) ) "},
    };
    for (const Case &c : cases) {
        // A fresh record for each reference, so that nothing noted while expanding one can affect
        // the next.
        t_unibrowser_queryinfo record(nullptr, false);
        const std::string text = condition(c.reference, &record);
        EXPECT_EQ(text, c.condition) << c.reference;
        if (text != "<none>") {
            // No blank after WHERE is needed, because the condition brings its own. An empty error
            // means the database accepts the statement, doubled quotes included.
            EXPECT_EQ(prepareError("SELECT _filename FROM _things WHERE" + text), "") << c.reference;
        }
    }
}

// Entries are split at a comma followed by a blank, so "x,y" stays one name. Empty entries are
// dropped: ", , x" gives 'x' alone, where an empty literal would otherwise get into the IN list.
TEST_F(SearchCollections, FileListsAreQuotedWithoutEmptyEntries)
{
    struct Case {
        const char *list, *quoted;
    };
    const Case cases[] = {{"a.wav, b's.aif", "'a.wav','b''s.aif'"},
                          {"a.wav, ", "'a.wav'"},
                          {", , x", "'x'"},
                          {"", ""},
                          {"one", "'one'"},
                          {"x,y", "'x,y'"}};
    for (const Case &c : cases) {
        char *block = sysmem_newptr(std::strlen(c.list) + 1);
        std::strcpy(block, c.list);
        // The quoted text can be longer than the list, so the function takes the block and returns
        // the one to use. Only the returned pointer may be read or freed afterwards.
        block = unibrowser_search_quote_filelist(block);
        EXPECT_STREQ(block, c.quoted) << c.list;
        sysmem_freeptr(block);
    }
    EXPECT_EQ(unibrowser_search_quote_filelist(nullptr), nullptr);
}

// ORDER BY and LIMIT may not stand inside a condition, so those of a stored search have to move to
// the end of the whole text.
TEST_F(SearchCollections, StoredSearchesMoveOrderLimitAndFactory)
{
    long code = -1;
    const std::string alone = parsed("collection:Recent", &code);
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(alone.ends_with(") )  ORDER BY _added DESC  LIMIT 30 ")) << alone;
    EXPECT_EQ(alone.find("_path NOT LIKE"), std::string::npos) << "the stored search includes factory content";
    EXPECT_EQ(prepareError("SELECT _filename FROM _things WHERE " + alone), "");

    // The typed limit wins over the stored one: the text ends in LIMIT 5, not 30, and there is
    // still a single ORDER BY.
    const std::string own = parsed("lastadded:5 collection:Recent", &code);
    EXPECT_TRUE(own.ends_with(" ORDER BY _added DESC  LIMIT 5 ")) << own;
    EXPECT_EQ(prepareError("SELECT _filename FROM _things WHERE " + own), "");
}

// Expansion has to stop when a stored search comes round to itself, or it would never end. The
// result must still be code 0 and conditions the database can prepare, whichever of the two Ping
// searches is entered first.
TEST_F(SearchCollections, SearchesThatNameThemselvesEnd)
{
    for (const char *text : {"collection:Self", "collection:PingA", "collection:PingB OR collection:PingA"}) {
        long code = -1;
        const std::string conditions = parsed(text, &code);
        EXPECT_EQ(code, 0) << text;
        EXPECT_EQ(prepareError("SELECT _filename FROM _things WHERE " + conditions), "") << text;
    }
    // Self expands once: its own reference inside gives nothing.
    const std::string self = parsed("collection:Self");
    // The pattern comes from the other term of Self, which must survive when the inner reference
    // gives nothing.
    EXPECT_NE(self.find("'foo%'"), std::string::npos);
    EXPECT_EQ(self.find("collection"), std::string::npos);
}

TEST_F(SearchCollections, TheSearchFindsTheListedFiles)
{
    // Drums lists a.wav and b's.aif. c.wav is not listed, and the second a.wav has the status
    // "stale"; if it were let through, a.wav would be found twice and the comparison would fail.
    placeThings({});
    zovtest::rawExec(oracle, "INSERT INTO _things (_filename, _kind, _status, _path) VALUES ('a.wav', 'audiofile', "
                             "'', '/x'), ('b''s.aif', 'audiofile', '', '/x'), ('c.wav', 'audiofile', '', '/x'), "
                             "('a.wav', 'audiofile', 'stale', '/x'), ('pad.wav', 'audiofile', '', 'OST:/pads')");
    std::vector<std::string> found;
    ASSERT_EQ(search("collection:Drums", found), 0);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"a.wav", "b's.aif"}));
    ASSERT_EQ(search("collection:Pads", found), 0);
    EXPECT_EQ(found, std::vector<std::string>{"pad.wav"}) << "collections include factory content";
}

// The table holds just loop.wav and note.txt, so b's.aif, kick.wav and pad.wav are members by the
// collections' own lists, without a row. B is a stored search for audio files, so there the rows
// decide: loop.wav is in and note.txt is not.
TEST_F(SearchCollections, TheOwnersTestMembershipOfRealCollections)
{
    placeThings({});
    zovtest::rawExec(oracle, "INSERT INTO _things (_filename, _kind, _status, _path) VALUES ('loop.wav', "
                             "'audiofile', '', '/x'), ('note.txt', 'textfile', '', '/x')");
    zov::browser::installCollectionTesters();
    categoryowner_reinitializecollections();
    EXPECT_TRUE(categoryowner_isfileincollection(gensym("b's.aif"), gensym("Drums")));
    EXPECT_TRUE(categoryowner_isfileincollection(gensym("kick.wav"), gensym("Factory Drums")));
    EXPECT_TRUE(categoryowner_isfileincollection(gensym("pad.wav"), gensym("Pads")));
    EXPECT_TRUE(categoryowner_isfileincollection(gensym("loop.wav"), gensym("B"))) << "a stored search's rows";
    EXPECT_FALSE(categoryowner_isfileincollection(gensym("note.txt"), gensym("B")));
    EXPECT_FALSE(categoryowner_isfileincollection(gensym("factory.wav"), gensym("Drums")))
        << "the user's Drums hides the factory's";
    // The source and the owners' memberships are set by calls without a context, so they would
    // outlast this test. Taking the source away and initializing again clears them for the next
    // one.
    zov::browser::setCollectionSource(nullptr);
    categoryowner_reinitializecollections();
}

// The symbols of the array under key, in stored order; a missing key gives an empty vector, so a
// comparison fails instead of crashing.
std::vector<std::string> names(t_dictionary *d, const char *key)
{
    std::vector<std::string> out;
    t_object *array = nullptr;
    if (dictionary_getatomarray(d, gensym(key), &array) != 0)
        return out;
    long ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray *>(array), &ac, &av);
    for (long i = 0; i < ac; ++i)
        out.push_back(atom_getsym(av + i)->s_name);
    return out;
}

TEST_F(SearchCollections, Completion)
{
    t_atom listed[4];
    // "dr" has to begin a word, in either case: it matches "My drums" and "Bass drum" but not
    // "Hydra", where it stands in the middle. Matches keep the order of the input.
    const char *spelt[] = {"Drums", "My drums", "Bass drum", "Hydra"};
    for (int i = 0; i < 4; ++i)
        atom_setsym(listed + i, gensym(spelt[i]));
    t_atomarray *all = atomarray_new(4, listed);
    t_atomarray *matches = unibrowser_search_searchcollectionnames(all, "dr");
    long ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(matches, &ac, &av);
    std::vector<std::string> got;
    for (long i = 0; i < ac; ++i)
        got.push_back(atom_getsym(av + i)->s_name);
    EXPECT_EQ(got, (std::vector<std::string>{"Drums", "My drums", "Bass drum"}));
    object_free(matches);
    t_atomarray *hydra = atomarray_new(1, listed + 3);
    // No match gives null, not an empty array, so callers have to check before reading it.
    EXPECT_EQ(unibrowser_search_searchcollectionnames(hydra, "dr"), nullptr);
    object_free(hydra);
    object_free(all);

    // A writable array, because the call changes its text in place: it cuts the owner at the "@"
    // and lowers the case, leaving "dr". The owner does not narrow the answer, as ostrand and
    // package names are proposed too.
    char query[] = "DR@user";
    t_dictionary *d = dictionary_new();
    EXPECT_EQ(unibrowser_search_autocomplete_collections(query, d), 1);
    EXPECT_STREQ(query, "dr");
    t_object *completion = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, gensym("sqlresult"), &completion), 0);
    auto *c = reinterpret_cast<t_dictionary *>(completion);
    EXPECT_EQ(names(c, "collections"), (std::vector<std::string>{"Bass drum", "Drums", "My drums"}));
    EXPECT_EQ(names(c, "ostrand"), (std::vector<std::string>{"Factory Drums", "Drums"}));
    t_object *packages = nullptr;
    ASSERT_EQ(dictionary_getatomarray(c, gensym("packages"), &packages), 0);
    // Packages come as an array of dictionaries, each with the package's name as the key of its
    // collections, unlike the two flat lists above.
    ASSERT_EQ(atomarray_getsize(reinterpret_cast<t_atomarray *>(packages)), 1);
    t_atom entry;
    atomarray_getindex(reinterpret_cast<t_atomarray *>(packages), 0, &entry);
    EXPECT_EQ(names(reinterpret_cast<t_dictionary *>(atom_getobj(&entry)), "Good Package"),
              std::vector<std::string>{"Drums"});
    // The completion and its arrays were only looked up in d, so d alone is freed, after the last
    // read.
    object_free(d);
}

} // namespace
