/* The browser search end to end over a fixture database: the statement's head with open
   projects, the documentation-kind rule, the result dictionary, the object of the day and the
   collection membership test. */
#include <algorithm>
#include <string>

#include "browser/collections.h"
#include "browser/searchseams.h"
#include "kernel/atomarray.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "searchtest.h"

namespace {

using zovtest::prepareError;
using zovtest::SearchRow;
using zovtest::SearchTest;

// Adds nothing to SearchTest; the members used below without a declaration, such as statements,
// come from there.
class SearchEntry : public SearchTest {};

// Stops inside two open brackets, right after the empty status, so an expected statement goes on
// either with ")" to close the status test or with " OR _status IS 'project:...'" for each open
// project. It selects 13 columns, the same number the row dictionary is checked for.
const std::string kHead = "SELECT DISTINCT _filename, _kind, _type, _typedesc, _added, _created, _modified, _tags, "
                          "_path, _name, _desc, _package, _icon FROM _things WHERE (_filename IS NOT NULL AND "
                          "(_status IS ''";

// Makes a row whose description, package and icon are NULL, so a search term can match it only
// through its file name or name. An empty status is the one the statement's head accepts; a row
// with another status stays hidden unless an open project admits it.
SearchRow row(const std::string &filename, const std::string &kind, const std::string &name,
              const std::string &status = "", const std::string &added = "2023-01-01 00:00:00")
{
    SearchRow r;
    r.filename = filename;
    r.kind = kind;
    r.type = "TEXT";
    r.typedesc = "t";
    r.added = added;
    r.created = r.modified = "2020-01-01 00:00:00";
    r.tags = "";
    r.path = "/tmp/x";
    r.name = name;
    r.desc = "<null>";
    r.package = "<null>";
    r.icon = "<null>";
    r.status = status;
    return r;
}

// Each row meets one rule of the search. For "foo", foot.wav matches at the start and
// barfoo.zovpat inside the name, while food.zovref.xml is dropped as documentation, folderfoo as a
// folder, and projfoo and foogone by their status. The two 2024 dates put newer.wav and then
// new.wav first when rows are ordered by the date added. Changing a row changes the expected lists
// of several tests.
std::vector<SearchRow> smallTree()
{
    return {row("foot.wav", "audiofile", "foot"),          row("barfoo.zovpat", "patcher", "barfoo"),
            row("food.zovref.xml", "reffile", "food"),     row("other.wav", "audiofile", "other"),
            row("proj.txt", "textfile", "projfoo", "project:a"), row("gone.txt", "textfile", "foogone", "stale"),
            row("new.wav", "audiofile", "new", "", "2024-06-01 00:00:00"),
            row("newer.wav", "audiofile", "newer", "", "2024-07-01 00:00:00"),
            row("x.mov", "moviefile", "x"),                row("folderfoo", "folder", "folderfoo")};
}

/* A project object: a symbol attribute "name". */
struct Project {
    // The object header has to stay first, because the memory from object_alloc is used both as a
    // plain object and as a Project.
    t_object ob;
    t_symbol *name;
};

// The static local makes and registers the class on the first call and hands out the same pointer
// after that. The attribute is tied to the field by its offset, so code that knows nothing of
// Project can still read its name.
t_class *projectClass()
{
    static t_class *c = [] {
        t_class *made = class_new("searchtestproject", nullptr, nullptr, sizeof(Project), nullptr, ATOM_NOTCALLABLE, 0);
        class_addattr(made, attr_offset_new("name", gensym("symbol"), 0, nullptr, nullptr, offsetof(Project, name)));
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

TEST_F(SearchEntry, WithoutADatabaseTheSearchSaysSo)
{
    t_dictionary *d = dictionary_new();
    EXPECT_EQ(unibrowser_search_dosearch("foo", d), -1);
    // Reading the console texts also empties them: the later check for no lines holds only because
    // this one has taken the message away.
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"browser error: can't open the database."});
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    // An empty text, a null text and a date that can't be read yield no condition. They return the
    // same -1 as a missing database, so only the absent console line tells the two cases apart.
    EXPECT_EQ(unibrowser_search_dosearch("", d), -1);
    EXPECT_EQ(unibrowser_search_dosearch(nullptr, d), -1);
    EXPECT_EQ(unibrowser_search_dosearch("before:never", d), -1);
    EXPECT_TRUE(consoleTexts().empty()) << "no condition: no query and no message";
    EXPECT_EQ(unibrowser_search_ootd(d), -1);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"browser error: can't open the database."});
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    EXPECT_TRUE(statements.empty());
    object_free(d);
}

TEST_F(SearchEntry, TheStatementOfFooAndItsRows)
{
    placeThings(smallTree());
    t_dictionary *d = nullptr;
    std::vector<std::string> found;
    ASSERT_EQ(search("foo", found, &d), 0);
    ASSERT_EQ(statements.size(), 1u);
    // The text is compared character by character, double spaces included. A term matches a file
    // name or name at its start or anywhere inside, tags at the start or after a space, and a
    // description at the start or after a space, ".", "-" or "_". The underscore is written "\_"
    // with an ESCAPE clause because a bare "_" in LIKE stands for any one character. The first ")"
    // closes the status bracket left open by kHead.
    const std::string expected =
        kHead + ") AND _kind NOT IN ('folder', 'application')) AND  (_kind NOT IN ('reffile', 'tutorial', "
                "'vignette')) AND ((_filename LIKE 'foo%' ) OR (_name LIKE 'foo%'  OR (_filename LIKE '%foo%' ) OR "
                "(_name LIKE '%foo%' ) OR (_tags LIKE 'foo%' OR _tags LIKE '% foo%' ) OR (_desc LIKE 'foo%' OR "
                "_desc LIKE '% foo%' OR _desc LIKE '%.foo%' OR _desc LIKE '%-foo%' OR _desc LIKE '%\\_foo%' ESCAPE "
                "'\\'))) AND (_path NOT LIKE 'OST:/%%' AND _path NOT LIKE './%%') ";
    EXPECT_EQ(statements[0], expected);
    EXPECT_EQ(prepareError(statements[0]), "");
    // The statement has no ORDER BY, so the rows may come in any order and are sorted before they
    // are compared.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"barfoo.zovpat", "foot.wav"}));
    EXPECT_EQ(zovtest::rawRows(oracle, statements[0]).size(), 2u);

    const char *optimizedText = nullptr;
    EXPECT_EQ(dictionary_getstring(d, gensym("optimized"), &optimizedText), 0);
    EXPECT_STREQ(optimizedText, "foo");
    t_object *elements = nullptr;
    EXPECT_EQ(dictionary_getdictionary(d, gensym("elements"), &elements), 0);
    EXPECT_TRUE(dictionary_hasentry(reinterpret_cast<t_dictionary *>(elements), gensym("other")));
    t_object *rows = nullptr;
    ASSERT_EQ(dictionary_getatomarray(d, gensym("sqlresult"), &rows), 0);
    t_atom first;
    // Either of the two rows may be the first. Both have a NULL package and 13 columns, so the
    // checks hold for each. The row is freed with d and not by itself.
    atomarray_getindex(reinterpret_cast<t_atomarray *>(rows), 0, &first);
    auto *r = reinterpret_cast<t_dictionary *>(atom_getobj(&first));
    EXPECT_EQ(dictionary_getentrycount(r), 13);
    const char *package = nullptr;
    EXPECT_EQ(dictionary_getstring(r, gensym("_package"), &package), 0);
    EXPECT_STREQ(package, "") << "a NULL field is an empty text";
    object_free(d);
}

/* SQLite refuses a statement some 30 brackets deep or 1,000 expression levels deep: a search
   of many terms still runs and finds what its short form finds, and groups nested deeper than
   the search allows read as terms of the group around them, with one console line. */
TEST_F(SearchEntry, LongAndDeeplyGroupedSearchesRunAndFindWhatTheirShortFormFinds)
{
    placeThings(smallTree());
    auto repeated = [](const std::string &piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    // The thousand negated words are all different and none occurs in the tree, so they remove
    // nothing and the result is that of "foo" alone.
    std::string negations = "foo";
    for (int i = 0; i < 1000; ++i)
        negations += " NOT zzz" + std::to_string(i);
    struct Case {
        std::string text;
        const char *shortForm;
        bool capped;
    };
    // Terms side by side must all match, so 999 times "foo" and then "foot" finds only foot.wav,
    // as "foot" does. "zzz" matches nothing, which leaves the OR chain with the rows of "new".
    // With a bound of 16, the cases with 31, 300 and 40 open brackets are capped, while the last
    // one nests exactly 16 deep and must give no console line.
    const Case cases[] = {
        {repeated("foo ", 999) + "foot", "foot", false},
        {negations, "foo NOT zzz0", false},
        {repeated("zzz OR ", 300) + "new", "new", false},
        {repeated("a(", 31), "a", true},
        {repeated("(", 300) + "foo" + repeated(")", 300), "foo", true},
        {repeated("foo (", 40) + "foot", "foot", true},
        // A long run holding groups nested to the bound: the run's brackets and the groups'
        // add up in SQLite's parser.
        {repeated("foo ", 150) + repeated("foo (", 16) + "foot", "foot", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        std::vector<std::string> expected, found;
        ASSERT_EQ(search(c.shortForm, expected), 0);
        // Drops the console lines and the statement of the short form, so that the counts below
        // belong to the long search alone.
        consoleTexts();
        statements.clear();
        ASSERT_EQ(search(c.text.c_str(), found), 0);
        ASSERT_EQ(statements.size(), 1u);
        EXPECT_EQ(prepareError(statements[0]), "");
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
        const std::vector<std::string> rows = consoleTexts();
        // One line is expected however far the bound is passed: 300 brackets give the same single
        // message as 31.
        EXPECT_EQ(rows, c.capped ? std::vector<std::string>{"search: groups nest at most 16 deep; deeper brackets are ignored"}
                                 : std::vector<std::string>{});
    }
}

TEST_F(SearchEntry, DocumentationKindsOnlyWhenAsked)
{
    placeThings(smallTree());
    struct Case {
        const char *text;
        bool excluded;
        std::vector<std::string> files;
    };
    // "food" matches nothing but the reference page, so its empty result shows the exclusion at
    // work. A kind: or lastadded: term leaves the exclusion out, even when the kind asked for
    // isn't a documentation kind. For "collection:none" only the return code is checked; its other
    // two values aren't used.
    const Case cases[] = {
        {"food", true, {}},
        {"kind:reffile", false, {"food.zovref.xml"}},
        {"kind:audio", false, {"foot.wav", "new.wav", "newer.wav", "other.wav"}},
        {"lastadded:1", false, {"newer.wav"}},
        {"collection:none", true, {}},
    };
    for (const Case &c : cases) {
        statements.clear();
        std::vector<std::string> found;
        const long code = search(c.text, found);
        std::sort(found.begin(), found.end());
        if (std::string(c.text) == "collection:none") {
            EXPECT_EQ(code, -1) << "an unknown collection writes no condition";
            continue;
        }
        ASSERT_EQ(code, 0) << c.text;
        ASSERT_EQ(statements.size(), 1u);
        // The clause is looked for in the text itself, because for kind:audio the rows would be
        // the same with or without it.
        EXPECT_EQ(statements[0].find("(_kind NOT IN ('reffile', 'tutorial', 'vignette')) AND ") != std::string::npos,
                  c.excluded)
            << c.text;
        EXPECT_EQ(found, c.files) << c.text;
        EXPECT_EQ(prepareError(statements[0]), "");
    }
    statements.clear();
    std::vector<std::string> found;
    ASSERT_EQ(search("lastadded:10", found), 0);
    // The order has to come before the limit for the newest rows to be kept. The result is left
    // unsorted here so that its first entry shows that order.
    EXPECT_TRUE(statements[0].ends_with(")  ORDER BY _added DESC  LIMIT 10 ")) << statements[0];
    EXPECT_EQ(found.front(), "newer.wav");
}

TEST_F(SearchEntry, OpenProjectsJoinTheHead)
{
    placeThings(smallTree());
    t_linklist *projects = linklist_new();
    // The empty name must add no clause, and the apostrophe in "o'brien" must be doubled to stay
    // inside its SQL literal.
    for (const char *name : {"a", "b", "", "o'brien"}) {
        auto *p = static_cast<Project *>(object_alloc(projectClass()));
        p->name = gensym(name);
        linklist_append(projects, p);
    }
    gensym("##currently_open_projects##")->s_thing = projects;
    std::vector<std::string> found;
    ASSERT_EQ(search("projfoo", found), 0);
    // Symbols outlive the test, so the pointer is cleared before the list is freed; a later search
    // would otherwise find a list that no longer exists.
    gensym("##currently_open_projects##")->s_thing = nullptr;
    object_free(projects);
    ASSERT_EQ(statements.size(), 1u);
    // Only the head and the next 100 characters are compared. The three project clauses take 26,
    // 26 and 33 of them, 85 in all, and the last 15 cover ") AND _kind NOT".
    EXPECT_EQ(statements[0].substr(0, kHead.size() + 100),
              (kHead + " OR _status IS 'project:a' OR _status IS 'project:b' OR _status IS 'project:o''brien') AND "
                       "_kind NOT IN ('folder', 'application')) AND ")
                  .substr(0, kHead.size() + 100));
    EXPECT_EQ(found, std::vector<std::string>{"proj.txt"});
    EXPECT_EQ(prepareError(statements[0]), "");
}

// Kept outside the test because hasSnippet is handed over as a plain function pointer and can't
// carry any state of its own.
std::vector<std::string> g_snippets;
long hasSnippet(const char *name)
{
    return std::find(g_snippets.begin(), g_snippets.end(), name) != g_snippets.end();
}

TEST_F(SearchEntry, ObjectOfTheDay)
{
    std::vector<SearchRow> rows;
    // Each name gets two rows: an object without a file name, and the reference page of the same
    // name and package. The query is expected to give one row for each of the four objects, not
    // all eight rows.
    for (const char *name : {"metro", "line", "cycle", "gate"}) {
        SearchRow object = row("<null>", "object", name);
        object.desc = std::string("about ") + name;
        object.package = "Zov";
        object.path = "OST:/docs/refpages";
        rows.push_back(object);
        SearchRow page = row(std::string(name) + ".zovref.xml", "reffile", name);
        page.package = "Zov";
        page.path = "OST:/docs/refpages";
        rows.push_back(page);
    }
    placeThings(rows);
    zovtest::rawExec(oracle, "UPDATE _things SET _aliasof = NULL");
    t_dictionary *d = dictionary_new();
    g_snippets.clear();
    // The set carries an observer along with the snippet check, since statements is read below.
    zov::browser::SearchSeams seams{};
    seams.snippetExistsForObjectName = &hasSnippet;
    seams.statementObserver = [](const std::string &sql) { statements.push_back(sql); };
    zov::browser::setSearchSeams(seams);
    EXPECT_EQ(unibrowser_search_ootd(d), 0);
    EXPECT_EQ(dictionary_getentrycount(d), 0) << "no object has a snippet: the draw ends with nothing";
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_EQ(prepareError(statements[0]), "");
    EXPECT_EQ(zovtest::rawRows(oracle, statements[0]).size(), 4u);

    // "metro" is left out, so it must never be drawn, while any of the other three may be. The
    // test therefore fixes no name: it keeps the one from the first call and asks the next two
    // calls for the same.
    g_snippets = {"line", "gate", "cycle"};
    std::string first;
    for (int call = 0; call < 3; ++call) {
        t_dictionary *day = dictionary_new();
        EXPECT_EQ(unibrowser_search_ootd(day), 0);
        const char *name = nullptr, *description = nullptr;
        ASSERT_EQ(dictionary_getstring(day, gensym("name"), &name), 0);
        ASSERT_EQ(dictionary_getstring(day, gensym("description"), &description), 0);
        EXPECT_NE(std::string(name), "metro");
        EXPECT_EQ(std::string(description), "about " + std::string(name));
        // Copies the text, because name points into day, which is freed at the end of each round.
        if (call == 0)
            first = name;
        EXPECT_EQ(first, name) << "the same object all day";
        object_free(day);
    }
    object_free(d);
}

TEST_F(SearchEntry, MembershipTestOfEachCollectionType)
{
    placeThings(smallTree());
    // A file list takes a name either as a string object or as a symbol, and both must come out as
    // the same kind of key.
    t_atom files[2];
    atom_setobj(files, string_new("a.wav"));
    atom_setsym(files + 1, gensym("b's.aif"));
    t_collection *list = collection_new(gensym("L"), COLLECTION_TYPE_FILELIST, 2, files);
    // The string is released before the collection is read, so the key "a.wav" has to come from
    // what the collection itself holds.
    object_free(atom_getobj(files));
    t_atom words[2];
    atom_setsym(words, gensym("kind:audio"));
    atom_setsym(words + 1, gensym("new"));
    t_collection *query = collection_new(gensym("Q"), COLLECTION_TYPE_QUERY, 2, words);
    t_collection *container = collection_new(gensym("C"), COLLECTION_TYPE_CONTAINER, 0, files);
    struct Case {
        t_collection *collection;
        std::vector<std::string> keys;
    };
    // The query's two words are one search: of the audio files only new.wav and newer.wav also
    // match "new". The container has no items and must give an empty dictionary rather than a
    // failure.
    const Case cases[] = {
        {list, {"a.wav", "b's.aif"}}, {query, {"new.wav", "newer.wav"}}, {container, {}}};
    for (const Case &c : cases) {
        t_dictionary *test = nullptr;
        ASSERT_EQ(collection_maketestdictionary(reinterpret_cast<t_object *>(c.collection), &test), 0);
        long count = 0;
        t_symbol **keys = nullptr;
        dictionary_getkeys_ordered(test, &count, &keys);
        std::vector<std::string> names;
        for (long i = 0; i < count; ++i)
            names.push_back(keys[i]->s_name);
        // The key array is released only after the names are copied, and before the dictionary it
        // was taken from.
        dictionary_freekeys(test, count, keys);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.keys);
        object_free(test);
        object_free(c.collection);
    }
}

} // namespace
