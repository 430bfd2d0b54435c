/*
 * Drives a newobj box through its completion messages: name queries, cursor token mode, name
 * replacement, and class descriptions, arguments and attributes. SetUp swaps the box's outside
 * services for fakes that work on file-level globals, so a test first fills g_db.rows or
 * g_history, then sends a message, then compares the answer and what the fakes recorded. Those
 * globals are reset in SetUp, and the services are put back in TearDown. After useDomain the
 * patcher's namespace supplies the class names, in place of the database and the history.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "boxtest.h"
#include "box/boxseams.h"
#include "box/objectboxcompletion.h"
#include "data/jsonreader.h"
#include "data/stringobject.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/classes.h"
#include "object/neighbourservices.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"
#include "toolkit/textfield.h"

namespace {

using zovtest::BoxTest;

/* A dictionary as text with each value's kind: a text (symbol or string) or an integer. */
std::string describe(t_dictionary *d)
{
    std::string out;
    long count = 0;
    t_symbol **keys = nullptr;
    // Ordered keys make the text repeatable, so two dictionaries can be compared as plain strings.
    // A dictionary holding _name and distinct comes out as "_name: s'met%'; distinct: l1; ".
    dictionary_getkeys_ordered(d, &count, &keys);
    for (long i = 0; i < count; ++i) {
        out += keys[i]->s_name;
        out += ":";
        long argc = 0;
        t_atom *argv = nullptr;
        dictionary_getatoms_ext(d, keys[i], 0, &argc, &argv);
        for (long j = 0; j < argc; ++j) {
            const long type = atom_gettype(argv + j);
            // Symbols and string objects both print as s'...', so an expectation does not depend
            // on which of the two holds a value. An atom of some other kind prints its type number
            // after a question mark and so fails the comparison visibly.
            if (type == ATOM_SYMBOL)
                out += " s'" + std::string(atom_getsym(argv + j)->s_name) + "'";
            else if (atomisstring(argv + j))
                out += " s'" + std::string(string_getptr(static_cast<t_string *>(atom_getobj(argv + j)))) + "'";
            else if (type == ATOM_LONG)
                out += " l" + std::to_string(atom_getlong(argv + j));
            else
                out += " ?" + std::to_string(type);
        }
        out += "; ";
    }
    dictionary_freekeys(d, count, keys);
    return out;
}

/* What the database seam heard, and the rows it answers with. */
struct Database {
    std::vector<std::vector<std::string>> searches; // one entry a call: its queries described
    std::vector<std::pair<std::string, std::string>> rows;
};
Database g_db;

// Stands in for the database search. It records the queries as text during the call, since the
// dictionaries belong to the caller, and then answers with the prepared rows whatever was asked.
// Filtering by the typed text is therefore up to the box, not this fake.
long recordSearch(t_dictionary *result, long count, t_dictionary **queries)
{
    std::vector<std::string> call;
    for (long i = 0; i < count; ++i)
        call.push_back(describe(queries[i]));
    g_db.searches.push_back(call);
    // With no rows prepared the search reports failure and leaves the result dictionary untouched,
    // so tests that set no rows also exercise the box's path for a failed search.
    if (g_db.rows.empty())
        return -1;
    std::vector<t_atom> atoms;
    for (const auto &[name, kind] : g_db.rows) {
        t_dictionary *row = dictionary_new();
        dictionary_appendstring(row, gensym("_name"), name.c_str());
        dictionary_appendstring(row, gensym("_kind"), kind.c_str());
        // The row is not freed here: it travels to the caller as an object atom inside the
        // result's "results" array.
        atoms.push_back(zov::objectAtom(row));
    }
    dictionary_appendatoms(result, gensym("results"), static_cast<long>(atoms.size()), atoms.data());
    return 0;
}

struct HistoryEntry {
    std::string kind, text;
    t_atom_long stamp;
};
std::vector<HistoryEntry> g_history;

void addHistory(t_symbol *kind, t_symbol *text, t_symbol *, t_symbol *)
{
    // The stamp is the entry's position counted from 1, as the size is read before the entry is
    // added: the first text gets 1, the second 2.
    g_history.push_back({kind->s_name, text->s_name, static_cast<t_atom_long>(g_history.size() + 1)});
}

// Reports each entry of the wanted kind that contains the text anywhere, in the order stored. The
// match is case sensitive: "me" finds "timer" but not "Metro". An empty text matches every entry
// of the kind.
void searchHistory(t_symbol *kind, const char *text, void (*found)(void *, t_symbol *, t_atom_long), void *arg)
{
    for (const HistoryEntry &e : g_history)
        if (e.kind == kind->s_name && e.text.find(text) != std::string::npos)
            found(arg, gensym(e.text.c_str()), e.stamp);
}

/* Class information by name, as the documentation layer would give it. */
t_dictionary *g_info = nullptr;
// Holds one "namespace/class" entry a request, added before the lookup, so requests that find
// nothing are recorded too.
std::vector<std::string> g_infoAsked;

t_dictionary *classInfo(t_symbol *ns, t_symbol *classname)
{
    g_infoAsked.push_back(std::string(ns->s_name) + "/" + classname->s_name);
    t_object *found = nullptr;
    if (!g_info || dictionary_getdictionary(g_info, classname, &found) != ZOV_ERR_NONE)
        return nullptr;
    // The dictionary is lent, not copied: it stays part of g_info and goes when TearDown frees
    // that.
    return reinterpret_cast<t_dictionary *>(found);
}

// Registers a bare class, with no constructor, destructor or methods, under the namespace
// "completiondomain". The queries need its name alone.
t_class *domainClass(const char *name)
{
    t_class *c = class_new(name, nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_register(gensym("completiondomain"), c);
    return c;
}

// Copies the names into strings so that the caller can free the symbol array at once. A count of 0
// or the initial -1 gives an empty list without touching the pointer.
std::vector<std::string> texts(long count, t_symbol **syms)
{
    std::vector<std::string> out;
    for (long i = 0; i < count; ++i)
        out.push_back(syms[i]->s_name);
    return out;
}

// Builds a fresh box with faked services for each test. It keeps the services it found in saved,
// and its helpers turn the raw message results into values that can be compared.
class Completion : public BoxTest {
protected:
    static void SetUpTestSuite()
    {
        BoxTest::SetUpTestSuite();
        // Class registration outlasts the suite, so this guard keeps a repeated run in the same
        // process from registering the names again.
        static bool registered = false;
        if (registered)
            return;
        registered = true;
        // The names are registered out of alphabetical order on purpose for the comparison: the
        // domain test expects alpha, alphabet, beta, which plain registration order would not
        // give.
        for (const char *n : {"beta", "alphabet", "alpha"})
            domainClass(n);
    }

    void SetUp() override
    {
        BoxTest::SetUp();
        saved = zov::box::boxServices();
        // Works on a copy, so entries not replaced below keep their present functions and saved
        // stays intact for TearDown.
        zov::box::BoxServices s = saved;
        s.databaseSearch = &recordSearch;
        s.historyAdd = &addHistory;
        s.historySearch = &searchHistory;
        zov::box::setBoxServices(s);
        zov::NeighbourServices n = zov::defaultNeighbourServices();
        n.refpageClassInfoEx = &classInfo;
        zov::setNeighbourServices(n);
        g_db = {};
        g_history.clear();
        g_infoAsked.clear();
        // The entries cover separate cases: "label" is an argument that is a number and not a
        // dictionary, "fixed" is an attribute with "set" 0, "testcompletion" has an empty rich
        // description, and "bpatcher" has arguments that must still not be reported.
        g_info = dictionary_fromjson(R"({
            "testcompletion": {
                "description_xml": "", "description": "Counts things", "digest": "A counter",
                "objargs": {"start": {"fullname": "Start", "type": "int", "digest": "first", "description": "From",
                                      "optional": 1},
                            "step": {"fullname": "Step", "type": "float"},
                            "label": 3},
                "attributes": {"zeta": {"type": "float64", "description": "Z", "digest": "z", "size": 2},
                               "fixed": {"type": "long", "set": 0},
                               "alpha": {"type": "symbol"}}},
            "richdoc": {"description_xml": "<p>Rich</p>", "description": "Plain"},
            "alphabet": {"digest": "letters in order"},
            "beta": {"digest": "second letter, after alpha"},
            "bpatcher": {"objargs": {"name": {"fullname": "Name"}}}})");
        box = reinterpret_cast<t_jnewobj *>(make(
            R"({"zovclass": "newobj", "id": "obj-1", "patching_rect": [10, 20, 80, 22], "text": ""})"));
        ASSERT_NE(box, nullptr);
    }

    void TearDown() override
    {
        // The services go back before g_info is freed, so classInfo is no longer installed when
        // its dictionary disappears.
        zov::box::setBoxServices(saved);
        zov::setNeighbourServices(zov::defaultNeighbourServices());
        object_free(g_info);
        g_info = nullptr;
        BoxTest::TearDown();
    }

    struct Result {
        std::vector<std::string> names, kinds;
        std::vector<std::pair<std::string, t_atom_long>> history;
    };

    // Sends one autocompletion_query and takes over its results: two parallel arrays of names and
    // kinds, and a history table that may be null. Everything is copied into Result and released
    // here, so a test has nothing to free.
    Result query(const char *text, long mode)
    {
        // Starts at -1 so that a method that leaves the outputs alone yields empty lists and not a
        // read through null arrays.
        long count = -1;
        t_symbol **names = nullptr, **kinds = nullptr;
        t_hashtab *history = nullptr;
        object_method(box, gensym("autocompletion_query"), text, reinterpret_cast<void *>(mode), &count, &names,
                      &kinds, &history);
        Result r;
        r.names = texts(count, names);
        r.kinds = texts(count, kinds);
        // The arrays are released, not the symbols they point to; symbols are shared and live on
        // in the symbol table.
        sysmem_freeptr(names);
        sysmem_freeptr(kinds);
        if (history) {
            long n = 0;
            t_symbol **keys = nullptr;
            hashtab_getkeys(history, &n, &keys);
            for (long i = 0; i < n; ++i) {
                t_atom_long stamp = 0;
                hashtab_lookuplong(history, keys[i], &stamp);
                r.history.emplace_back(keys[i]->s_name, stamp);
            }
            sysmem_freeptr(keys);
            // A hash table promises no key order, so the pairs are sorted by text to make
            // comparisons stable.
            std::sort(r.history.begin(), r.history.end());
            object_free(history);
        }
        return r;
    }

    // Has to run before the query it is meant for. The classes registered in SetUpTestSuite then
    // become the source of names.
    void useDomain() { patcher->classnamespace = gensym("completiondomain"); }

    zov::box::BoxServices saved;
    t_jnewobj *box = nullptr;
};

TEST_F(Completion, TheBoxIsItsOwnProvider)
{
    t_object *provider = nullptr;
    object_method(box, gensym("autocompletion"), &provider);
    EXPECT_EQ(provider, reinterpret_cast<t_object *>(box));
}

TEST_F(Completion, TokenModeFollowsTheWordTheCursorIsIn)
{
    // The start column is the offset of the first character that is not a space. For "   metro
    // 100" at 12 the name starts at 3 and the cursor is past it, giving mode 1. Once a word begins
    // with @, a cursor past the name gives mode 2 even if it stands before that word: "metro 100
    // @active 1" gives 2 at 6 but 0 at 2.
    struct Case {
        const char *text;
        long cursor;
        long mode;
        size_t start;
    } cases[] = {
        {"metro", 0, 0, 0},
        {"metro", 99, 0, 0},
        {"metro 100", 3, 0, 0},
        {"metro 100", 6, 1, 0},
        {"metro 100", 9, 1, 0},
        {"metro 100 @active 1", 6, 2, 0},
        {"metro 100 @active 1", 12, 2, 0},
        {"metro 100 @active 1", 19, 2, 0},
        {"metro 100 @active 1", 2, 0, 0},
        {"   metro", 4, 0, 3},
        {"   metro  100", 12, 1, 3},
        {"metro 100 ", 10, 1, 0},
        {"metro\t100", 9, 0, 0},         // only the space separates words
        {"metro 100", -1, 0, 0},         // a cursor before the text
        {"metro 100", 1000000, 1, 0},    // a cursor past the end counts as the end
        {"", 0, 0, 0},
        {"   ", 3, 0, 3},
    };
    for (const Case &c : cases) {
        const char *start = nullptr;
        const long mode = reinterpret_cast<long>(object_method(box, gensym("tokenmode"), const_cast<char *>(c.text),
                                                               reinterpret_cast<void *>(c.cursor), &start));
        EXPECT_EQ(mode, c.mode) << "'" << c.text << "' at " << c.cursor;
        // Compares addresses, not characters: the start must point into the text passed in. For
        // three spaces that is offset 3, the terminating zero.
        EXPECT_EQ(start, c.text + c.start) << "'" << c.text << "'";
    }
}

TEST_F(Completion, ReplacingTheNameKeepsTheRestAndPutsTheCursorAfterTheName)
{
    // Leading spaces go, but everything after the old name stays as typed, including the double
    // space in "metro  100 @active 1". A text with no name in it becomes just the new name.
    struct Case {
        const char *text;
        const char *name;
        const char *made;
    } cases[] = {
        {"  metro 100", "qmetro", "qmetro 100"},
        {"metro", "qmetro", "qmetro"},
        {"metro  100 @active 1", "m", "m  100 @active 1"},
        {"", "line", "line"},
        {"   ", "line", "line"},
    };
    for (const Case &c : cases) {
        char *made = nullptr;
        long start = -1, end = -1;
        jnewobj_replacenametext(box, gensym(c.name), c.text, nullptr, &made, &start, &end);
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made, c.made) << c.text;
        // Start and end are both the length of the new name, so "qmetro" gives 6 and 6: a cursor
        // with nothing selected.
        EXPECT_EQ(start, static_cast<long>(std::strlen(c.name)));
        EXPECT_EQ(end, start);
        sysmem_freeptr(made);
    }
    char *made = nullptr;
    object_method(box, gensym("replacenametext"), gensym("qmetro"), const_cast<char *>("metro 1"), nullptr, &made,
                  nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made, "qmetro 1") << "through the message, with no selection wanted";
    sysmem_freeptr(made);
}

TEST_F(Completion, APatcherDomainAnswersFromItsClassesInOrder)
{
    useDomain();
    EXPECT_EQ(jnewobj_classnamespace(box), gensym("completiondomain"));
    // Mode 0 takes names that begin with the text, mode 1 names that contain it further in, and
    // mode 2 matches in the digest. "ha" finds alpha and alphabet in mode 1, yet "a" finds nothing
    // there although beta contains it, and "o" finds nothing in mode 2 although alphabet's digest
    // contains it: a single letter is too short for both modes. Mode 0 accepts even an empty text.
    struct Case {
        const char *text;
        long mode;
        std::vector<std::string> names;
    } cases[] = {
        {"alp", 0, {"alpha", "alphabet"}},
        {"ha", 1, {"alpha", "alphabet"}},
        {"a", 1, {}},
        {"al", 1, {}},                  // names that begin with the text are mode 0's
        {"", 0, {"alpha", "alphabet", "beta"}},
        {"order", 2, {"alphabet"}},     // found through the class's digest
        {"alpha", 2, {"beta"}},         // beta's digest names alpha; alpha itself contains the text
        {"o", 2, {}},
        {"alp", 7, {}},
    };
    // This entry would match several of the texts, so the empty history below shows that the
    // domain path skips it.
    g_history.push_back({"newobj", "alpha 1", 1});
    for (const Case &c : cases) {
        const Result r = query(c.text, c.mode);
        EXPECT_EQ(r.names, c.names) << "'" << c.text << "' mode " << c.mode;
        EXPECT_EQ(r.kinds, std::vector<std::string>(c.names.size(), "object"));
        EXPECT_TRUE(r.history.empty()) << "a domain has no history";
    }
    EXPECT_TRUE(g_db.searches.empty()) << "a domain never asks the file database";
}

TEST_F(Completion, EachModeSendsTheDatabaseItsQueries)
{
    // The query formats, filled with the escaped text as a formatted query text would be.
    const char *objName = "@_name %s @_kind object  @_status \"\"    @select _name _kind    @distinct 1";
    const char *patName = "@_name %s @_kind patcher @_status \"\" @_tags %%abstraction%% ";
    const char *objDesc = "@_desc %%%s%% @_kind object  @_status \"\"";
    const char *patDesc = "@_desc %%%s%% @_kind patcher @_status \"\" @_tags %%abstraction%%";
    const char *objTags = "@_tags %%%s%% @_kind object  @_status \"\"    @select _name _kind    @distinct 1";
    const char *patTags = "@_tags %%%s%% %%abstraction%% @_kind patcher @_status \"\"";
    // Parses the filled format into a dictionary and describes it, so expected and recorded
    // queries share one notation and spacing in the format does not matter. The name formats take
    // a complete pattern, while the description and tag formats add their own percent signs: "met"
    // becomes "%met%".
    auto fill = [](const char *format, const std::string &value) {
        char text[512];
        std::snprintf(text, sizeof text, format, value.c_str());
        t_dictionary *d = dictionary_fromtext(text);
        std::string out = describe(d);
        object_free(d);
        return out;
    };
    // The order of the queries counts, as whole vectors are compared. "met%" matches at the
    // beginning, "%.met%" after a dot and "%met%" anywhere. Mode 3 widens with the length of the
    // text: one letter searches beginnings, two search anywhere in the name, three add tags and
    // then descriptions, whereas mode 2 puts descriptions before tags. In the last case typed
    // wildcards are bracketed, so "a_b%" becomes "a[_]b[%]" and only the final percent sign is a
    // wildcard.
    struct Case {
        const char *text;
        long mode;
        std::vector<std::string> queries;
    } cases[] = {
        {"met", 0, {fill(objName, "met%"), fill(patName, "met%")}},
        {"met", 1, {fill(objName, "%.met%")}},
        {"met", 2,
         {fill(objName, "%.met%"), fill(objName, "%met%"), fill(objDesc, "met"), fill(patDesc, "met"),
          fill(objTags, "met"), fill(patTags, "met")}},
        {"m", 3, {fill(objName, "m%"), fill(patName, "m%")}},
        {"me", 3, {fill(objName, "%me%"), fill(patName, "%me%")}},
        {"met", 3,
         {fill(objName, "%met%"), fill(patName, "%met%"), fill(objTags, "met"), fill(patTags, "met"),
          fill(objDesc, "met"), fill(patDesc, "met")}},
        {"a_b%", 0, {fill(objName, "a[_]b[%]%"), fill(patName, "a[_]b[%]%")}},
    };
    for (const Case &c : cases) {
        // The record grows with each call, so it is emptied for the count of one below to concern
        // this query alone.
        g_db.searches.clear();
        query(c.text, c.mode);
        ASSERT_EQ(g_db.searches.size(), 1u) << "one search a query";
        EXPECT_EQ(g_db.searches[0], c.queries) << "'" << c.text << "' mode " << c.mode;
    }
    g_db.searches.clear();
    query("met", 4);
    EXPECT_TRUE(g_db.searches.empty()) << "other modes search nothing";
}

TEST_F(Completion, TypedQuotesAndSpacesStayInsideOneValue)
{
    // The typed text looks like the end of a value followed by further query keys. It must stay
    // inside _name, with its underscores bracketed, while _kind remains "object" and _status
    // remains empty.
    query("x\" @_kind patcher @_status y", 1);
    ASSERT_EQ(g_db.searches.size(), 1u);
    ASSERT_EQ(g_db.searches[0].size(), 1u);
    EXPECT_EQ(g_db.searches[0][0], "_name: s'%.x\" @[_]kind patcher @[_]status y%'; _kind: s'object'; _status: s''; "
                                   "select: s'_name' s'_kind'; distinct: l1; ");
}

TEST_F(Completion, DatabaseRowsAfterModeZeroLeaveOutWhatItOffered)
{
    // The fake returns these three rows to both queries. Mode 2 drops metro, which begins with
    // "met" and so belongs to mode 0, but gives mymetro and poly.metro again although the first
    // answer held them too.
    g_db.rows = {{"metro", "object"}, {"mymetro", "patcher"}, {"poly.metro", "object"}};
    Result first = query("met", 0);
    EXPECT_EQ(first.names, (std::vector<std::string>{"metro", "mymetro", "poly.metro"}));
    EXPECT_EQ(first.kinds, (std::vector<std::string>{"object", "patcher", "object"}));
    Result second = query("met", 2);
    EXPECT_EQ(second.names, (std::vector<std::string>{"mymetro", "poly.metro"}));
    EXPECT_EQ(second.kinds, (std::vector<std::string>{"patcher", "object"}));
}

/* A class only its own window makes is offered neither from a namespace's classes nor from
   the file database's rows. */
TEST_F(Completion, AClassHiddenFromTypingIsNeverOffered)
{
    // Run once a process, because both the class and its hiding outlast the test. The name begins
    // with "alpha", so the domain lists in the other tests stay right only while the class is
    // hidden.
    static const bool hidden = [] {
        domainClass("alphawindowonly");
        zov::box::hideFromCompletion(gensym("alphawindowonly"));
        return true;
    }();
    ASSERT_TRUE(hidden);
    g_db.rows = {{"alphawindowonly", "object"}, {"alpha", "object"}};
    EXPECT_EQ(query("alp", 0).names, (std::vector<std::string>{"alpha"})) << "from the file database";
    useDomain();
    EXPECT_EQ(query("alp", 0).names, (std::vector<std::string>{"alpha", "alphabet"})) << "from the namespace";
    // "window" occurs inside the hidden name and in no other class of the domain, so an empty
    // answer shows that mode 1 honours the hiding as well.
    EXPECT_EQ(query("window", 1).names, std::vector<std::string>{}) << "from the namespace";
}

TEST_F(Completion, HistoryTextsContainingTheTextComeWithTheirStamps)
{
    EXPECT_TRUE(query("metro", 0).history.empty()) << "no history, no table";
    // Two texts of the newobj kind contain "metro" and reach the table with their stamps. Only
    // "metro 100" begins with it and is offered as a name; the message entry is left out by its
    // kind.
    g_history = {{"newobj", "metro 100", 4}, {"newobj", "qmetro", 9}, {"message", "metro", 2},
                 {"newobj", "line", 5}};
    const Result r = query("metro", 0);
    EXPECT_EQ(r.names, (std::vector<std::string>{"metro 100"})) << "what begins with the text is offered";
    EXPECT_EQ(r.history, (std::vector<std::pair<std::string, t_atom_long>>{{"metro 100", 4}, {"qmetro", 9}}));
}

/* The file database indexes no classes in the program: the class names typed before are what
   the first query completes to, after the database's own rows and without repeating them. */
TEST_F(Completion, TypedClassNamesBeginningWithTheTextAreOfferedByTheFirstQuery)
{
    static const bool hidden = [] {
        zov::box::hideFromCompletion(gensym("mewindowonly"));
        return true;
    }();
    ASSERT_TRUE(hidden);
    // For "me" the fake passes on metro, mezzo, timer and mewindowonly. The box has to drop timer,
    // where the text stands in the middle, and the hidden name. The fake itself holds back "mess"
    // for its kind and "Metro" for its capital.
    g_history = {{"newobj", "metro", 3}, {"newobj", "mezzo", 7}, {"newobj", "timer", 8},
                 {"message", "mess", 9}, {"newobj", "mewindowonly", 10}, {"newobj", "Metro", 11}};
    struct Case {
        const char *text;
        long mode;
        std::vector<std::pair<std::string, std::string>> rows;
        std::vector<std::string> names, kinds;
    };
    // In the second case metro comes from both sources: it is offered once, in the database row's
    // place, and mezzo follows after the rows. Modes 1 and 2 add nothing from the history. Names
    // taken from the history have the kind "object".
    const std::vector<Case> cases = {
        {"me", 0, {}, {"metro", "mezzo"}, {"object", "object"}},
        {"me", 0, {{"metro", "object"}, {"mepatch", "patcher"}}, {"metro", "mepatch", "mezzo"},
         {"object", "patcher", "object"}},
        {"mez", 0, {}, {"mezzo"}, {"object"}},
        {"me", 1, {}, {}, {}},
        {"met", 2, {}, {}, {}},
        {"x", 0, {}, {}, {}},
    };
    for (const Case &c : cases) {
        g_db.rows = c.rows;
        const Result r = query(c.text, c.mode);
        EXPECT_EQ(r.names, c.names) << c.text << " in mode " << c.mode;
        EXPECT_EQ(r.kinds, c.kinds) << c.text << " in mode " << c.mode;
    }
}

TEST_F(Completion, TypingAClassNameRecordsItInTheHistory)
{
    // The text goes into the box's text field first, because jnewobj_enter takes what it enters
    // from there. The history then gets the class name without the arguments.
    object_method(box->j_box.b_textfield, gensym("settext"), const_cast<char *>("testdummy 1 2"));
    jnewobj_enter(box);
    ASSERT_EQ(g_history.size(), 1u);
    EXPECT_EQ(g_history[0].kind, "newobj");
    EXPECT_EQ(g_history[0].text, "testdummy");
}

// Lives outside the test so that the lambda installed below needs no capture.
std::vector<std::string> g_collected;

TEST_F(Completion, EnteringATextAddsItWholeToTheRecentListOfThePatchersNamespace)
{
    // Starts from the services now in force, so the fixture's fakes stay installed and one more is
    // added. TearDown's restore of saved removes this one too.
    zov::box::BoxServices s = zov::box::boxServices();
    s.collectionAddText = [](t_symbol *nameSpace, t_symbol *className, t_symbol *list, t_symbol *text) {
        g_collected.push_back(std::string(nameSpace->s_name) + "|" + className->s_name + " " + list->s_name + " " +
                              text->s_name);
    };
    zov::box::setBoxServices(s);
    g_collected.clear();
    object_method(box->j_box.b_textfield, gensym("settext"), const_cast<char *>("testdummy 1 2"));
    jnewobj_enter(box);
    // Unlike the history entry, the text here keeps its arguments.
    EXPECT_EQ(g_collected, std::vector<std::string>{"box|newobj recent testdummy 1 2"});
}

TEST_F(Completion, DescriptionPrefersTheRichTextAndLeavesTheOutputWithoutInformation)
{
    char *text = nullptr;
    object_method(box, gensym("getdescription"), gensym("richdoc"), nullptr, &text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "<p>Rich</p>");
    sysmem_freeptr(text);
    text = nullptr;
    // This class has a rich description that is present but empty, so the plain one is used. The
    // richdoc class above has both, and the rich one wins.
    jnewobj_getdescription(box, gensym("testcompletion"), nullptr, &text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Counts things");
    sysmem_freeptr(text);
    // A local array marks the output: for an unknown class the method must leave the pointer as it
    // was, which is why the address is compared and nothing is freed.
    char untouched[] = "kept";
    text = untouched;
    jnewobj_getdescription(box, gensym("nosuchclass"), nullptr, &text);
    EXPECT_EQ(text, untouched);
    EXPECT_EQ(g_infoAsked.back(), "box/nosuchclass") << "asked in the box's namespace";

    char *digest = nullptr;
    // Starts as a non-null marker, so the null expected below proves that the method wrote the
    // output.
    void *icon = reinterpret_cast<void *>(1);
    object_method(box, gensym("getnametextandicon"), gensym("testcompletion"), gensym("patcher"), &digest, &icon);
    ASSERT_NE(digest, nullptr);
    EXPECT_STREQ(digest, "A counter");
    EXPECT_EQ(icon, nullptr) << "no file-kind icons in this program";
    sysmem_freeptr(digest);
}

TEST_F(Completion, ArgumentRecordsFollowTheClassInformation)
{
    long count = -1;
    t_jnewobj_argumentinfo *records = nullptr;
    // The records come in the order of the "objargs" entries. Texts missing from an entry read as
    // empty strings and not as null pointers, so they can be used without a check.
    object_method(box, gensym("getargumentinfo"), gensym("testcompletion"), &count, &records);
    ASSERT_EQ(count, 3);
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(records[0].name, gensym("start"));
    EXPECT_STREQ(records[0].fullname, "Start");
    EXPECT_STREQ(records[0].type, "int");
    EXPECT_STREQ(records[0].digest, "first");
    EXPECT_STREQ(records[0].description, "From");
    EXPECT_EQ(records[0].optional, 1);
    EXPECT_EQ(records[1].name, gensym("step"));
    EXPECT_STREQ(records[1].type, "float");
    EXPECT_STREQ(records[1].description, "");
    EXPECT_EQ(records[1].optional, 0) << "a missing \"optional\" reads 0";
    EXPECT_EQ(records[2].name, gensym("label"));
    EXPECT_STREQ(records[2].fullname, "");
    EXPECT_EQ(records[2].optional, 1) << "an argument without a dictionary is optional";
    // One call releases the whole answer; the strings in the records are not freed one by one.
    sysmem_freeptr(records);

    // Three different reasons for an empty answer: bpatcher has an argument in g_info but is a
    // user-interface class, nosuchclass has no information, and richdoc has information without
    // "objargs".
    for (const char *none : {"bpatcher", "nosuchclass", "richdoc"}) {
        count = -1;
        // A non-null marker that is not read through; the method has to replace it with null.
        records = reinterpret_cast<t_jnewobj_argumentinfo *>(this);
        jnewobj_getargumentinfo(box, gensym(none), &count, &records);
        EXPECT_EQ(count, 0) << none;
        EXPECT_EQ(records, nullptr) << none << ": never for a user-interface class, nor without information";
    }
}

TEST_F(Completion, AttributeRecordsLeaveOutWhatCannotBeSet)
{
    long count = -1;
    t_jnewobj_attributeinfo *records = nullptr;
    object_method(box, gensym("getattributeinfo"), gensym("testcompletion"), &count, &records);
    // Three attributes are described but "fixed" has "set" 0 and is left out. Those without a
    // "set" entry count as settable, and the order is that of the dictionary: zeta stays before
    // alpha.
    ASSERT_EQ(count, 2);
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(records[0].name, gensym("zeta"));
    EXPECT_STREQ(records[0].type, "float64");
    EXPECT_STREQ(records[0].description, "Z");
    EXPECT_STREQ(records[0].digest, "z");
    EXPECT_EQ(records[0].flag, 0);
    EXPECT_EQ(records[0].size, 2);
    EXPECT_EQ(records[1].name, gensym("alpha"));
    EXPECT_EQ(records[1].size, 0) << "a missing \"size\" reads 0";
    sysmem_freeptr(records);

    count = -1;
    // The pointer still holds the old address at this point, so the null expected below has to
    // come from this call.
    jnewobj_getattributeinfo(box, gensym("richdoc"), &count, &records);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(records, nullptr);
}

TEST_F(Completion, HostileTextsAreAnsweredWhole)
{
    // About a million characters (1 << 20 is 1,048,576) with a quote in the middle, to show up
    // both a length limit and trouble with quoting.
    std::string huge(1 << 20, 'm');
    huge[500000] = '"';
    const std::string invalid = "\xff\xfe\xc3 \x80@";
    for (const std::string &text : {huge, invalid, std::string("%_[]*?\\")}) {
        for (long mode = 0; mode <= 3; ++mode)
            query(text.c_str(), mode);
        // Covers a cursor before the text, at its beginning, at its end and 10 past it. The null
        // last argument means that no start pointer is wanted.
        for (long cursor : {-1L, 0L, static_cast<long>(text.size()), static_cast<long>(text.size()) + 10})
            jnewobj_tokenmode(box, text.c_str(), cursor, nullptr);
        char *made = nullptr;
        jnewobj_replacenametext(box, gensym("x"), text.c_str(), nullptr, &made, nullptr, nullptr);
        ASSERT_NE(made, nullptr);
        sysmem_freeptr(made);
    }
    ASSERT_FALSE(g_db.searches.empty());
    // The first search recorded comes from the huge text in mode 0. Finding the 500000 letters,
    // the quote and 100 more letters in a row shows that the text went on unbroken past the quote.
    const std::string &longest = g_db.searches[0][0];
    EXPECT_NE(longest.find(std::string(500000, 'm') + "\"" + std::string(100, 'm')), std::string::npos)
        << "the text is not cut";
    // Repeats two of the texts on the namespace path, which goes through classes and digests and
    // not the database. No names are compared; the calls just have to return results that query
    // can read and free.
    useDomain();
    query(huge.c_str(), 0);
    query(invalid.c_str(), 2);
}

} // namespace
