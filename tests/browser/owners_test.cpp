/* The simple owners against a file database of real rows: clipping folders and names, plug-in
   type tabs, code-generation files and operators, and search text that tries to be SQL. */
#include <set>
#include <string>

#include "browser/categoryowner.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "ownertest.h"

namespace {

using namespace zov::browser;
using zovtest::BrowserTest;
using zovtest::ThingRow;
using Strings = std::vector<std::string>;

// Drives the category owners through their own methods, against in-memory rows or a dictionary
// bound to a symbol. For the SQL owners, base queries give the tabs, a tab gives a dictionary, and
// that dictionary with the search text gives a statement whose rows are then filtered for display.
// The operator owners return an empty statement and hand out their rows through "results" and
// "nthresult" instead. Later tests check that odd search text, folder names and file names are
// taken literally in SQL and escaped in the details text.
class Owners : public BrowserTest {
protected:
    // Rows keep the order of the statement, so comparing against a list checks the sorting as well
    // as the content. The result is freed only if the query produced one.
    Strings firstColumn(t_database *db, const std::string &sql)
    {
        t_db_result *result = nullptr;
        EXPECT_EQ(db_query_direct(db, &result, sql.c_str()), 0) << sql;
        Strings out;
        for (const auto &row : zovtest::resultRows(result))
            out.push_back(row[0]);
        if (result)
            object_free(result);
        return out;
    }
    /* A new owner of the category, not shared with other tests. */
    t_object *fresh(const char *category)
    {
        // The counter is static and keeps rising across tests, giving "test1", "test2" and so on.
        // An owner runs its base query once, so one reused from an earlier test would still show
        // that test's tabs.
        static int serial = 0;
        return zovtest::owner(category, ("test" + std::to_string(++serial)).c_str());
    }
};

// Returns the dictionary that stands for a tab, counted from 0, which is "All". The caller frees
// it.
t_dictionary *extraOf(t_object *owner, long tab)
{
    t_dictionary *extra = nullptr;
    zovtest::ownerMethod<OucDictionaryFn>(owner, "ouc_dictionary")(owner, tab, 0, &extra);
    return extra;
}

std::string details(t_object *owner, const char *filename, const char *description)
{
    t_dictionary *row = dictionary_new();
    dictionary_appendsym(row, gensym("filename"), gensym(filename));
    // With a null description the row has no metadata entry at all, which is the case where an
    // owner falls back to the file name.
    if (description) {
        t_dictionary *metadata = dictionary_new();
        dictionary_appendstring(metadata, gensym("description"), description);
        dictionary_appenddictionary(row, gensym("metadata"), reinterpret_cast<t_object *>(metadata));
    }
    char *text = nullptr;
    // Starts at 1 so that the later check for 0 proves the method wrote it. With 0 the caller must
    // not free the text, so it is only copied here, and that happens before the row is freed.
    char mustfree = 1;
    zovtest::ownerMethod<MakeDetailsFn>(owner, "makedetails")(owner, row, &text, &mustfree);
    std::string out = text ? text : "<null>";
    EXPECT_EQ(mustfree, 0);
    object_free(row);
    return out;
}

TEST_F(Owners, KvelListsKvClippingsByFolderNameWithoutThePrefix)
{
    t_database *db = memoryThings();
    // Each row covers one case: two different paths ending in "Loops", a second folder, a name
    // without the "kv." prefix, and a clipping of another package.
    const struct {
        const char *filename, *path, *package, *text;
    } rows[] = {
        {"kv.Drums.zovpat", "OST:/packages/KVEL/clippings/Loops", "KVEL", "## heavy drums ##"},
        {"kv.Bass.zovpat", "/Users/x/KVEL/Loops", "KVEL", "no description"},
        {"kv.Pad.zovpat", "/Users/x/KVEL/Beats", "KVEL", ""},
        {"Lead.zovpat", "/Users/x/KVEL/Leads", "KVEL", ""},
        {"kv.Other.zovpat", "/Users/x/other/Else", "lantic", ""},
    };
    for (const auto &r : rows)
        addThing(db, ThingRow{r.filename, "clipping", "JSON", "", r.path, "", "", r.package, "", r.text});
    t_object *kvel = fresh("browsekvel");
    zovtest::runBaseQueries(kvel, db);
    // Two folders that end in "Loops" give one tab; "Leads" holds no kv. clipping.
    EXPECT_EQ(zovtest::ownerTabs(kvel), (Strings{"All", "Beats", "Loops"}));
    // A non-null marker that is never dereferenced, so the null check below proves that the second
    // call cleared the pointer rather than left it alone.
    char *sql = reinterpret_cast<char *>(0x1);
    zovtest::ownerMethod<BaseQueryFn>(kvel, "basequery")(kvel, 0, &sql);
    EXPECT_EQ(sql, nullptr); // done once per owner

    t_dictionary *all = extraOf(kvel, 0);
    // The statement still returns Lead.zovpat; the missing prefix is dealt with later, when the
    // filter skips that row. It comes first because an upper-case "L" sorts before a lower-case
    // "k".
    EXPECT_EQ(firstColumn(db, zovtest::ownerQuery(kvel, "", all)),
              (Strings{"Lead.zovpat", "kv.Bass.zovpat", "kv.Drums.zovpat", "kv.Pad.zovpat"}));
    // Tab 2 is "Loops", after "All" and "Beats". Its statement finds both folders of that name,
    // whatever comes before it in the path.
    t_dictionary *loops = extraOf(kvel, 2);
    EXPECT_EQ(firstColumn(db, zovtest::ownerQuery(kvel, "", loops)), (Strings{"kv.Bass.zovpat", "kv.Drums.zovpat"}));
    EXPECT_EQ(firstColumn(db, zovtest::ownerQuery(kvel, "kv.D", loops)), (Strings{"kv.Drums.zovpat"}));
    object_free(all);
    object_free(loops);

    // The display name loses both ends, "kv." and ".zovpat", which leaves "Drums". The "##" marks
    // and the spaces next to them are removed from the description.
    zovtest::Filtered drums = zovtest::ownerFilter(kvel, {"kv.Drums.zovpat", "## heavy drums ##"});
    EXPECT_FALSE(drums.skip);
    EXPECT_EQ(drums.display, "Drums");
    EXPECT_EQ(drums.kind, "clipping");
    EXPECT_EQ(drums.description, "heavy drums");
    EXPECT_TRUE(zovtest::ownerFilter(kvel, {"Lead.zovpat", ""}).skip);
    // Without a description the details show the full file name in bold; with one, this owner
    // shows the description alone.
    EXPECT_EQ(details(kvel, "kv.Bass.zovpat", nullptr), "<b>kv.Bass.zovpat</b><br />");
    EXPECT_EQ(details(kvel, "kv.Drums.zovpat", "heavy drums"), "heavy drums");
}

TEST_F(Owners, LanticKeepsWholeNamesAndDescribesAfterTheName)
{
    t_database *db = memoryThings();
    addThing(db, ThingRow{"Pulse.zovpat", "clipping", "JSON", "", "/l/Rhythm", "", "", "lantic", "", "## pulse ##"});
    addThing(db, ThingRow{"Wash.zovpat", "clipping", "JSON", "", "/l/Tone Colour", "", "", "lantic", "", ""});
    t_object *lantic = fresh("browselantic");
    zovtest::runBaseQueries(lantic, db);
    // A folder name with a space is put in double quotes in the tab list, while "Rhythm" needs
    // none.
    EXPECT_EQ(zovtest::ownerTabs(lantic), (Strings{"All", "Rhythm", "\"Tone Colour\""}));
    zovtest::Filtered pulse = zovtest::ownerFilter(lantic, {"Pulse.zovpat", "## pulse ##"});
    EXPECT_FALSE(pulse.skip);
    EXPECT_EQ(pulse.display, "Pulse");
    // This owner keeps the name, without its suffix, in front of the description. With no
    // description the dash goes too.
    EXPECT_EQ(details(lantic, "Pulse.zovpat", "pulse"), "<b>Pulse</b> - pulse");
    EXPECT_EQ(details(lantic, "Wash.zovpat", nullptr), "<b>Wash</b>");
    // The quotes belong to the tab text only: the tab's statement must look for the plain Tone
    // Colour to find Wash.zovpat.
    t_dictionary *tone = extraOf(lantic, 2);
    EXPECT_EQ(firstColumn(db, zovtest::ownerQuery(lantic, "", tone)), (Strings{"Wash.zovpat"}));
    object_free(tone);
}

TEST_F(Owners, PluginTabsListEachTypeDescriptionOnceSorted)
{
    t_database *db = memoryThings();
    const struct {
        const char *filename, *kind, *type, *typedesc;
    } rows[] = {
        {"Verb.vst3", "audioplugin", "VST3", "VST3 plug-in"}, {"Delay.vst3", "audioplugin", "VST3", "VST3 plug-in"},
        {"Comp.component", "audioplugin", "AUPl", "Bob's units"}, {"Gate.vst3", "audioplugin", "VST3", "VST3 plug-in"},
        {"Dev.azvd", "zovforuvra", "azvd", "Device"},
    };
    // Three rows share one type description and must give one tab. The apostrophe in "Bob's units"
    // would end an SQL string early if it were not doubled.
    for (const auto &r : rows)
        addThing(db, ThingRow{r.filename, r.kind, r.type, r.typedesc, "/plugins"});
    t_object *plugins = fresh("browser_plugin");
    zovtest::runBaseQueries(plugins, db);
    EXPECT_EQ(zovtest::ownerTabs(plugins), (Strings{"All", "\"Bob's units\"", "Device", "\"VST3 plug-in\""}));
    t_dictionary *bob = extraOf(plugins, 1);
    EXPECT_EQ(firstColumn(db, zovtest::ownerQuery(plugins, "", bob)), (Strings{"Comp.component"}));
    object_free(bob);
    t_dictionary *all = extraOf(plugins, 0);
    // "All" covers both kinds in the table, audioplugin and zovforuvra, sorted by file name.
    EXPECT_EQ(firstColumn(db, zovtest::ownerQuery(plugins, "", all)),
              (Strings{"Comp.component", "Delay.vst3", "Dev.azvd", "Gate.vst3", "Verb.vst3"}));
    object_free(all);
    // The columns here are file name, kind and type description. Only the last suffix is cut, so
    // "Verb.v1.vst3" shows as "Verb.v1".
    zovtest::Filtered verb = zovtest::ownerFilter(plugins, {"Verb.v1.vst3", "audioplugin", "VST3 plug-in"});
    EXPECT_EQ(verb.display, "Verb.v1");
    EXPECT_EQ(verb.kind, "audioplugin");
    EXPECT_TRUE(verb.metadata);
    // Each of the four special characters turns into its decimal code padded to four digits: a
    // double quote is 34 and becomes &#0034;, an ampersand is 38 and becomes &#0038;.
    EXPECT_EQ(details(plugins, "\"A&B\"<1>.vst3", nullptr), "<b>&#0034;A&#0038;B&#0034;&#0060;1&#0062;.vst3</b><br />");
}

TEST_F(Owners, CodeGenerationFilesAreListedByTheirKind)
{
    t_database *db = memoryThings();
    addThing(db, ThingRow{"noise.ulkvor", "ulkvor", "uVOR", "", "/g"});
    addThing(db, ThingRow{"filter.ulkdsp", "ulkdsp", "uDSP", "", "/g"});
    addThing(db, ThingRow{"old.ulkvor", "ulkvor", "uVOR", "", "/g", "", "", "", "deleted"});
    for (const char *kind : {"ulkvor", "ulkdsp"}) {
        t_object *x = fresh((std::string("browse") + kind).c_str());
        EXPECT_EQ(zovtest::ownerTabs(x), (Strings{"All"}));
        // A null dictionary stands for no tab choice, so the kind and the live status alone
        // decide. old.ulkvor is marked deleted, which leaves one row for each kind.
        const Strings rows = firstColumn(db, zovtest::ownerQuery(x, "", nullptr));
        // Stops the test before rows[0] is read from an empty list.
        ASSERT_EQ(rows.size(), 1u) << kind;
        zovtest::Filtered f = zovtest::ownerFilter(x, {rows[0].c_str()});
        EXPECT_EQ(f.kind, kind);
        // Display name, dot and kind must rebuild the stored name: "noise" and "ulkvor" give
        // "noise.ulkvor".
        EXPECT_EQ(f.display + "." + kind, rows[0]);
    }
}

// Tests the operator owner, whose rows come from a dictionary on the symbol "vor.ulk" and from the
// classes registered under that same name. The classes are registered once for the suite and are
// not removed, while the dictionary is bound by each test that wants it and unbound in TearDown.
class Operators : public Owners {
protected:
    static void SetUpTestSuite()
    {
        // Classes of the namespace "vor.ulk", "newobj" among them.
        for (const char *name : {"zeta", "newobj", "alpha", "cos.fast"}) {
            t_class *c = class_new(name, nullptr, nullptr, sizeof(t_object), nullptr, ATOM_NOTCALLABLE, 0);
            class_register(gensym("vor.ulk"), c);
        }
    }
    void TearDown() override
    {
        // The symbol is cleared before the dictionary is freed, so it never points at a freed
        // object. Tests that did not bind one leave the pointer null and skip the free.
        gensym("vor.ulk")->s_thing = nullptr;
        if (operators)
            object_free(operators);
        Owners::TearDown();
    }
    // Builds two categories of operators and one entry, "broken", that holds a number where a
    // dictionary is expected. The names are added out of alphabetical order, so the expected lists
    // show that a category keeps its insertion order. The values are plain 1s; the tests look at
    // the keys.
    void bindOperators()
    {
        operators = dictionary_new();
        t_dictionary *math = dictionary_new();
        for (const char *name : {"mul", "add", "abs"})
            dictionary_appendlong(math, gensym(name), 1);
        t_dictionary *trig = dictionary_new();
        for (const char *name : {"sin", "cos", "asin"})
            dictionary_appendlong(trig, gensym(name), 1);
        dictionary_appenddictionary(operators, gensym("math"), reinterpret_cast<t_object *>(math));
        dictionary_appenddictionary(operators, gensym("trig"), reinterpret_cast<t_object *>(trig));
        dictionary_appendlong(operators, gensym("broken"), 5);
        gensym("vor.ulk")->s_thing = reinterpret_cast<t_object *>(operators);
    }
    // The query call has to come first: it is the only one given the text and the dictionary, and
    // the two calls after it answer for that search. The empty statement tells that there is no
    // SQL to run.
    Strings results(t_object *x, const char *text, t_dictionary *extra)
    {
        EXPECT_EQ(zovtest::ownerQuery(x, text, extra), "");
        // Starting at -1 makes a count that was never written visible: the field check fails and
        // the loop does not run.
        long rows = -1, fields = -1;
        zovtest::ownerMethod<ResultsFn>(x, "results")(x, &rows, &fields);
        EXPECT_EQ(fields, 1);
        Strings out;
        for (long i = 0; i < rows; ++i) {
            // One pointer is enough because the field count was just checked to be 1. The text is
            // copied before the next row is asked for.
            char *row[1] = {nullptr};
            zovtest::ownerMethod<NthResultFn>(x, "nthresult")(x, i, row);
            out.push_back(row[0] ? row[0] : "<null>");
        }
        return out;
    }
    t_dictionary *operators = nullptr;
};

TEST_F(Operators, CategoriesSearchTextAndTheClassList)
{
    bindOperators();
    t_object *x = fresh("browseulkop_vor");
    // No database is passed, since the tabs come from the keys of the bound dictionary. "broken"
    // therefore gets a tab as well, although it can list nothing.
    zovtest::runBaseQueries(x, nullptr);
    EXPECT_EQ(zovtest::ownerTabs(x), (Strings{"All", "math", "trig", "broken"}));
    t_dictionary *trig = extraOf(x, 2);
    t_dictionary *broken = extraOf(x, 3);
    t_dictionary *all = extraOf(x, 0);
    // The "All" rows search the class list, which comes sorted and without "newobj". The
    // two-letter "os" is tried as a prefix and misses "cos.fast", while the three-letter "fas" is
    // found in the middle of it.
    const struct {
        t_dictionary *extra;
        const char *text;
        Strings expected;
    } cases[] = {
        {trig, "", {"sin", "cos", "asin"}},
        {trig, "as", {"asin"}},           // two characters: a prefix only
        {trig, "sin", {"sin", "asin"}},   // three: anywhere
        {all, "", {"alpha", "cos.fast", "zeta"}},
        {all, "os", {}},
        {all, "fas", {"cos.fast"}},
        {nullptr, "z", {"zeta"}},
        {broken, "", {}},                 // a category that is no dictionary lists nothing
    };
    for (const auto &c : cases)
        EXPECT_EQ(results(x, c.text, c.extra), c.expected) << c.text;
    zovtest::Filtered f = zovtest::ownerFilter(x, {"cos.fast"});
    // The part after the last dot is dropped as a file suffix would be, so the operator "cos.fast"
    // is shown as "cos".
    EXPECT_EQ(f.display, "cos");
    EXPECT_EQ(f.kind, "object");
    object_free(trig);
    object_free(broken);
    object_free(all);
    EXPECT_TRUE(consoleTexts().empty());
}

TEST_F(Operators, WithoutAnOperatorDictionaryOnlyAllIsShownAndNothingListed)
{
    t_object *x = fresh("browseulkop_vor");
    zovtest::runBaseQueries(x, nullptr);
    EXPECT_EQ(zovtest::ownerTabs(x), (Strings{"All"}));
    EXPECT_EQ(consoleTexts(), Strings{"ulkop_vor can't get operator dictionary"});
    // The classes are registered for the whole suite, yet nothing is listed: without the bound
    // dictionary the class list is not offered either.
    EXPECT_EQ(results(x, "", nullptr), Strings{});
    EXPECT_EQ(consoleTexts(), Strings{"ulkop_vor can't get operator dictionary"});
    // Tab 7 is past the only tab. The call still gives a dictionary, but one without a category,
    // so no index beyond the list is turned into a name.
    t_dictionary *outside = extraOf(x, 7);
    EXPECT_FALSE(dictionary_hasentry(outside, gensym("category")));
    object_free(outside);
}

/* What a statement reads, traced by libsqlite3's authorizer. */
struct Trace {
    // Sets, so a table or function used several times in a statement counts once, and a comparison
    // with a one-element set also rules out anything further.
    std::set<std::string> tables;
    std::set<std::string> functions;
    std::set<int> actions;
};

// libsqlite3 calls this while it prepares a statement, once for each access it compiles. The
// function name arrives in the second string and the table name in the first, depending on the
// action. Returning SQLITE_OK allows the access, so the trace only observes.
int traceAccess(void *arg, int action, const char *first, const char *second, const char *, const char *)
{
    auto *trace = static_cast<Trace *>(arg);
    trace->actions.insert(action);
    if (action == SQLITE_FUNCTION && second)
        trace->functions.insert(second);
    if (action == SQLITE_READ && first)
        trace->tables.insert(first);
    return SQLITE_OK;
}

/* Prepared in libsqlite3 itself: the number of statements the text holds and what the first
   reads. */
Trace prepareTraced(const std::string &sql, int &statements)
{
    sqlite3 *raw = nullptr;
    sqlite3_open(":memory:", &raw);
    // The table has the columns that the owners' statements name, and "secrets" is a second table
    // that no statement should touch. Both are created before the authorizer is set, so that their
    // creation stays out of the trace.
    zovtest::rawExec(raw, "CREATE TABLE _things (_id INTEGER PRIMARY KEY, _filename, _kind, _type, _typedesc, "
                          "_path, _name, _tags, _package, _status, _text); CREATE TABLE secrets (a)");
    Trace trace;
    sqlite3_set_authorizer(raw, &traceAccess, &trace);
    statements = 0;
    const char *tail = sql.c_str();
    // Each pass prepares one statement and moves on to the text after it. Text holding only blanks
    // or a comment gives no statement and is not counted, and an error ends the loop. The trace
    // gathers the accesses of all the statements, so callers check that the count is 1 as well.
    while (tail && *tail) {
        sqlite3_stmt *stmt = nullptr;
        const char *next = nullptr;
        if (sqlite3_prepare_v2(raw, tail, -1, &stmt, &next) != SQLITE_OK)
            break;
        if (stmt)
            ++statements;
        sqlite3_finalize(stmt);
        tail = next;
    }
    // Every statement has been finalized by now, which sqlite3_close needs in order to succeed.
    // Closing also ends the use of the pointer to the local trace before that is returned.
    sqlite3_close(raw);
    return trace;
}

TEST_F(Owners, SearchTextAndFolderNamesMatchOnlyThemselves)
{
    const std::string megabyte(1 << 20, 'm');
    // These hold the LIKE wildcards, an SQL quote, a comment start, a backslash, bytes that are
    // not valid UTF-8, and 1,048,576 letters that no name contains. The names pair several of them
    // with a near miss: myXfile would match "my_file" if "_" were still a wildcard.
    const std::string texts[] = {"my_file", "o'brien", "' OR 1=1 --", "%", "\\", "\xff\xfe", megabyte};
    const char *names[] = {"my_file.ulkvor",    "myXfile.ulkvor", "o'brien.ulkvor",  "obrien.ulkvor",
                           "' OR 1=1 --.ulkvor", "100%.ulkvor",    "%lead.ulkvor",    "100x.ulkvor",
                           "\\start.ulkvor",    "back\\.ulkvor",  "\xff\xfe.ulkvor", "plain.ulkvor"};
    t_database *db = memoryThings();
    for (const char *name : names) {
        // The file name is also the last part of the path, so the same texts can be tried below as
        // folder names. The second row, with "kv." in front, is the clipping that the folder
        // search should find.
        addThing(db, ThingRow{name, "ulkvor", "uVOR", "", std::string("/clips/") + name, "", "", "KVEL", "",
                              ""});
        addThing(db, ThingRow{std::string("kv.") + name, "clipping", "JSON", "", std::string("/clips/") + name, "", "",
                              "KVEL", "", ""});
    }
    t_object *files = fresh("browseulkvor");
    t_object *kvel = fresh("browsekvel");
    for (const std::string &text : texts) {
        // The short form (under three characters with "_" and "%" counted as three) is a prefix.
        size_t counted = 0;
        // "my_file" counts 6 + 3 = 9 and "%" counts 3, so both are looked for anywhere. A single
        // backslash counts 1, so it finds "\start" but not "back\".
        for (char c : text)
            counted += c == '_' || c == '%' ? 3 : 1;
        Strings expected;
        for (const char *name : names) {
            const std::string n(name);
            if (counted >= 3 ? n.find(text) != std::string::npos : n.compare(0, text.size(), text) == 0)
                expected.push_back(n);
        }
        std::sort(expected.begin(), expected.end());

        const std::string sql = zovtest::ownerQuery(files, text.c_str(), nullptr);
        int statements = 0;
        Trace trace = prepareTraced(sql, statements);
        EXPECT_EQ(statements, 1) << text.substr(0, 20);
        EXPECT_EQ(trace.tables, std::set<std::string>{"_things"}) << text.substr(0, 20);
        EXPECT_EQ(trace.actions, (std::set<int>{SQLITE_SELECT, SQLITE_READ, SQLITE_FUNCTION})) << text.substr(0, 20);
        EXPECT_EQ(trace.functions, std::set<std::string>{"like"}) << text.substr(0, 20);
        t_db_result *result = nullptr;
        const long code = db_query_direct(db, &result, sql.c_str());
        Strings found;
        for (const auto &row : zovtest::resultRows(result))
            found.push_back(row[0]);
        if (result)
            object_free(result);
        // Both lists are sorted by byte value, so the comparison does not depend on the order that
        // the database returns.
        std::sort(found.begin(), found.end());
        // A pattern too long for the library fails the query: no rows, as no row holds it.
        EXPECT_TRUE(code == 0 || expected.empty()) << text.substr(0, 20);
        EXPECT_EQ(found, expected) << text.substr(0, 20);

        // The same text as a clipping folder name: rows whose path holds it.
        t_dictionary *extra = dictionary_new();
        dictionary_appendsym(extra, gensym("category"), gensym(text.c_str()));
        // The search text is empty, so the folder name is the only thing that narrows the rows.
        const std::string folderSql = zovtest::ownerQuery(kvel, "", extra);
        object_free(extra);
        Trace folderTrace = prepareTraced(folderSql, statements);
        EXPECT_EQ(statements, 1) << text.substr(0, 20);
        EXPECT_EQ(folderTrace.tables, std::set<std::string>{"_things"}) << text.substr(0, 20);
        result = nullptr;
        db_query_direct(db, &result, folderSql.c_str());
        Strings folderFound;
        for (const auto &row : zovtest::resultRows(result))
            folderFound.push_back(row[0]);
        if (result)
            object_free(result);
        Strings folderExpected;
        for (const char *name : names) {
            // Folder names are matched anywhere in the path at any length, so here the single
            // backslash finds both "\start" and "back\".
            if (std::string(name).find(text) != std::string::npos)
                folderExpected.push_back(std::string("kv.") + name);
        }
        std::sort(folderExpected.begin(), folderExpected.end());
        std::sort(folderFound.begin(), folderFound.end());
        EXPECT_EQ(folderFound, folderExpected) << text.substr(0, 20);
    }
    // Takes any console lines that the over-long pattern caused, so they are not left for a later
    // test.
    zovtest::consoleLines();
}

TEST_F(Owners, DetailsEscapeWhatTheDatabaseNames)
{
    // A file name that is itself markup. In its expected form the angle brackets and double quotes
    // are replaced, while "=", ":" and "/" stay.
    const char *const name = "<a href=\"open:x\">x</a>.zovpat";
    const std::string shown = "&#0060;a href=&#0034;open:x&#0034;&#0062;x&#0060;/a&#0062;.zovpat";
    const struct {
        const char *category;
        const char *description;
        std::string details;
    } cases[] = {
        {"browsekvel", nullptr, "<b>" + shown + "</b><br />"},
        {"browsekvel", "<i>&</i>", "&#0060;i&#0062;&#0038;&#0060;/i&#0062;"},
        {"browselantic", "a <b>", "<b>&#0060;a href=&#0034;open:x&#0034;&#0062;x&#0060;/a&#0062;</b> - a &#0060;b&#0062;"},
        {"browser_plugin", nullptr, "<b>" + shown + "</b><br />"},
        {"browseulkvor", nullptr, "<b>" + shown + "</b><br />"},
        {"browseulkdsp", nullptr, "<b>" + shown + "</b><br />"},
        {"browseulkop_vor", nullptr, "<b>" + shown + "</b><br />"},
        {"browseulkop_dsp", nullptr, "<b>" + shown + "</b><br />"},
    };
    // Each owner is new and has run no base query: the details depend only on the row handed in,
    // not on a database.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.category);
        EXPECT_EQ(details(fresh(c.category), name, c.description), c.details);
    }
    zovtest::consoleLines();
}

} // namespace
