/* The browser model with a scripted category owner: the debounce of a burst of queries, the
   rows the owner accepts and how they are built, the base-query walk, and a model freed while
   its clock is pending. */
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "browser/categoryowner.h"
#include "browser/filedatabase.h"
#include "browser/filedbinternal.h"
#include "browser/ownerkit.h"
#include "app/zovtimingmessages.h"
#include "browserui/panel/browsermodel.h"
#include "browseruitest.h"
#include "kernel/atomarray.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/liveobjects.h"
#include "time/mainqueue.h"
#include "time/scheduler.h"
#include "waiting.h"

namespace {

using browseruitest::OwnerTest;
using browseruitest::Row;

/* What the scripted owner does, set by each test. */
struct Script {
    // Entry n answers "basequery" n; the first number past the end gets no text, which ends the
    // walk.
    std::vector<std::string> baseQueries;  // base queries it asks for, in order
    std::string sql;                       // its "query" text; empty: it makes the rows itself
    std::vector<std::vector<std::string>> ownRows;
    // May be larger than the rows themselves; scripted_nthresult fills the missing fields with
    // empty strings.
    long ownFields = 0;                    // the field count it reports for its own rows
    std::string skipPrefix = "skip";       // rows whose first field begins so are skipped
    std::vector<std::string> log;
    long widestRow = 0;                    // the largest field count "filter" was given
};
Script g_script;

struct ScriptedOwner {
    t_object ob;
};
t_class *g_scriptedClass = nullptr;

long scripted_basequery(t_object *, long n, char **sql)
{
    g_script.log.push_back("basequery " + std::to_string(n));
    // Past the last entry *sql is left as the model set it. With two base queries the model
    // therefore asks for 0, 1 and 2, and finalizes after the third gets no text.
    if (n < static_cast<long>(g_script.baseQueries.size()))
        *sql = const_cast<char *>(g_script.baseQueries[static_cast<size_t>(n)].c_str());
    return 0;
}

long scripted_baseresult(t_object *, long n, long record, long fieldcount, char **fields)
{
    // Logs the query's number, the record's number, the field count and the first field, so
    // "baseresult 0 1 1 b" is the second record of the first query, one field wide. A null field
    // is written as "<null>", as a string cannot be built from null.
    g_script.log.push_back("baseresult " + std::to_string(n) + " " + std::to_string(record) + " " +
                           std::to_string(fieldcount) + " " + (fields[0] ? fields[0] : "<null>"));
    return 0;
}

long scripted_finalize(t_object *)
{
    g_script.log.push_back("finalize");
    return 0;
}

long scripted_query(t_object *, t_symbol *text, t_dictionary *, char **sql)
{
    g_script.log.push_back(std::string("query ") + text->s_name);
    // Leaving *sql alone tells the model that there is no query to run, and it turns to "results"
    // and "nthresult" for the rows.
    if (!g_script.sql.empty())
        *sql = const_cast<char *>(g_script.sql.c_str());
    return 0;
}

long scripted_results(t_object *, long *rows, long *fields)
{
    *rows = static_cast<long>(g_script.ownRows.size());
    *fields = g_script.ownFields;
    return 0;
}

// Fills the field pointers for one row without copying: they point into g_script, so its rows must
// not change while the model is still reading them.
long scripted_nthresult(t_object *, long row, char **fields)
{
    auto &texts = g_script.ownRows[static_cast<size_t>(row)];
    for (long f = 0; f < g_script.ownFields; ++f)
        fields[f] = f < static_cast<long>(texts.size()) ? const_cast<char *>(texts[static_cast<size_t>(f)].c_str())
                                                         : const_cast<char *>("");
    return 0;
}

long scripted_filter(t_object *, long, long fieldcount, char **fields, t_dictionary *, char **display, char *skip,
                     t_dictionary **metadata, t_symbol **kind)
{
    // Recorded before the skip test, so that skipped rows count towards the widest too.
    g_script.widestRow = std::max(g_script.widestRow, fieldcount);
    const std::string first = fields[0] ? fields[0] : "<null>";
    // A skipped row returns before the display text and the kind are set, so the model must not
    // use them for it.
    if (first.compare(0, g_script.skipPrefix.size(), g_script.skipPrefix) == 0) {
        *skip = 1;
        return 0;
    }
    // Static because *display points into it after the return. The next row overwrites it, so the
    // text has to be taken before "filter" is called again.
    static std::string shown;
    shown = "shown " + first;
    *display = const_cast<char *>(shown.c_str());
    *kind = gensym(fieldcount > 1 && fields[1] ? fields[1] : "thing");
    // Only the row named "meta" gets metadata. The dictionary is handed to the caller and not
    // freed here.
    if (first == "meta") {
        *metadata = dictionary_new();
        dictionary_appendlong(*metadata, gensym("size"), 7);
    }
    return 0;
}

// The factory registered for the category. The class is made on the first call and shared by later
// owners; their behaviour comes from g_script, so the object itself holds nothing.
t_object *scripted_new(t_symbol *, t_symbol *)
{
    if (!g_scriptedClass) {
        t_class *c = class_new("model_scripted_owner", nullptr, nullptr, sizeof(ScriptedOwner), nullptr, 0);
        zov::browser::addOwnerMethod(c, zov::asMethod(&scripted_basequery), "basequery");
        zov::browser::addOwnerMethod(c, zov::asMethod(&scripted_baseresult), "baseresult");
        zov::browser::addOwnerMethod(c, zov::asMethod(&scripted_finalize), "finalize");
        zov::browser::addOwnerMethod(c, zov::asMethod(&scripted_query), "query");
        zov::browser::addOwnerMethod(c, zov::asMethod(&scripted_results), "results");
        zov::browser::addOwnerMethod(c, zov::asMethod(&scripted_nthresult), "nthresult");
        zov::browser::addOwnerMethod(c, zov::asMethod(&scripted_filter), "filter");
        class_register(gensym("nobox"), c);
        g_scriptedClass = c;
    }
    return static_cast<t_object *>(object_alloc(g_scriptedClass));
}

/* A client of the model: every "results" it is told of, as the rows' file names. */
struct ModelClient {
    t_object ob;
};
t_class *g_clientClass = nullptr;
std::vector<std::vector<std::string>> g_told;
// The pointers as told, without a reference of their own. One is good only while the model keeps
// those results, unless the test retains it.
std::vector<t_dictionary *> g_toldDictionaries;

std::vector<std::string> rowNames(t_dictionary *results, const char *key = "filename")
{
    std::vector<std::string> names;
    t_object *rows = nullptr;
    if (!results || dictionary_getatomarray(results, gensym("results"), &rows) != 0)
        return names;
    long count = 0;
    t_atom *argv = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray *>(rows), &count, &argv);
    for (long i = 0; i < count; ++i) {
        t_symbol *s = nullptr;
        dictionary_getsym(reinterpret_cast<t_dictionary *>(atom_getobj(argv + i)), gensym(key), &s);
        names.push_back(s ? s->s_name : "<none>");
    }
    return names;
}

void client_notify(ModelClient *, t_symbol *, t_symbol *message, t_object *, void *data)
{
    if (message != gensym("results"))
        return;
    auto *results = static_cast<t_dictionary *>(data);
    g_toldDictionaries.push_back(results);
    // Null results are recorded as one special line, so that a test can tell them from a result
    // with no rows, which gives an empty list.
    g_told.push_back(results ? rowNames(results) : std::vector<std::string>{"<no results>"});
}

class BrowserModel : public OwnerTest {
protected:
    void SetUp() override
    {
        OwnerTest::SetUp();
        // The script and the records are globals, so each test has to begin by clearing what the
        // last one left.
        g_script = Script{};
        g_told.clear();
        g_toldDictionaries.clear();
        // The initializer of a static runs once in the process, so the category is registered just
        // once however many tests run.
        static bool registered = [] {
            categoryowner_register(gensym("model_scripted"), &scripted_new);
            return true;
        }();
        (void)registered;
        if (!g_clientClass) {
            g_clientClass = class_new("model_client", nullptr, nullptr, sizeof(ModelClient), nullptr, 0);
            class_addmethod(g_clientClass, zov::asMethod(&client_notify), "notify", ATOM_NOTCALLABLE, 0);
            class_register(gensym("nobox"), g_clientClass);
        }
        model = static_cast<t_object *>(object_new(gensym("nobox"), gensym("browsermodel")));
        ASSERT_NE(model, nullptr);
        client = static_cast<t_object *>(object_alloc(g_clientClass));
        object_attach_byptr(client, model);
    }
    void TearDown() override
    {
        // A test that frees the model itself sets this to null, and then nothing is left to detach
        // or free.
        if (model) {
            object_detach_byptr(client, model);
            object_free(model);
        }
        object_free(client);
        OwnerTest::TearDown();
    }

    void query(const char *text, const char *category = "model_scripted")
    {
        t_dictionary *q = dictionary_new();
        dictionary_appendsym(q, gensym("category"), gensym(category));
        dictionary_appendsym(q, gensym("text"), gensym(text));
        dictionary_appendsym(q, gensym("classnamespace"), gensym("box"));
        dictionary_appenddictionary(q, gensym("extra"), reinterpret_cast<t_object *>(dictionary_new()));
        object_method(model, gensym("query"), q);
        object_free(q); // the model keeps its own clone
    }

    /* Past the debounce a few times over, with the clocks and queues run. */
    void settle()
    {
        // Forty sleeps of at least 1 ms each. Tests use it to show that nothing more arrives,
        // which a wait for a count could not do.
        for (int pass = 0; pass < 40; ++pass) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The order matters: polling fires the clocks that are due, and emptying the queue
            // then runs the step a clock has set.
            sched_poll(1);
            sched_dequeue();
        }
    }

    /* Runs the clocks and queues until the model has told its clients n times. */
    bool told(size_t n)
    {
        // Counts from the start of the test, not from this call: after told(1), the next result is
        // awaited with told(2).
        return zovtest::eventually([&] {
            sched_poll(1);
            sched_dequeue();
            return g_told.size() >= n;
        });
    }

    t_object *model = nullptr;
    t_object *client = nullptr;
};

TEST_F(BrowserModel, ABurstOfQueriesGivesOneResultFromTheLast)
{
    placeThings({{"pack.zovpat", "object"}, {"unpack.zovpat", "object"}});
    g_script.sql = "SELECT _filename, _kind FROM _things ORDER BY _filename";
    query("first");
    query("second");
    // Both queries are sent before any clock is run, so the second replaces the first while the
    // delay is still pending.
    ASSERT_TRUE(told(1));
    // A further pass of the queues finds nothing more to tell.
    settle();
    ASSERT_EQ(g_told.size(), 1u);
    // The owner is asked once, so "first" was dropped before it got that far and not merely left
    // untold.
    EXPECT_EQ(g_script.log, std::vector<std::string>{"query second"});
    EXPECT_EQ(g_told[0], (std::vector<std::string>{"pack.zovpat", "unpack.zovpat"}));
    EXPECT_EQ(rowNames(g_toldDictionaries[0], "kind"), (std::vector<std::string>{"object", "object"}));
    EXPECT_EQ(rowNames(g_toldDictionaries[0], "displayname"),
              (std::vector<std::string>{"shown pack.zovpat", "shown unpack.zovpat"}));
}

TEST_F(BrowserModel, RowsKeepTheirWholeNamesAndSkippedRowsLeaveNoGap)
{
    // Names with a space, quotes, the characters @ ; $ and a backslash, bytes that are not valid
    // UTF-8, and 10000 letters must come back byte for byte. The second begins with "skip" and is
    // left out.
    placeThings({{"a b.wav", "audiofile"},
                 {"skip me.wav", "audiofile"},
                 {"q\"u@o;t$e\\s.wav", "audiofile"},
                 {"meta", "audiofile"},
                 {"\xff\xfe bad.wav", "audiofile"},
                 {std::string(10000, 'n'), "audiofile"}});
    g_script.sql = "SELECT _filename, _kind FROM _things ORDER BY _id";
    query("");
    ASSERT_TRUE(told(1));
    EXPECT_EQ(g_told[0], (std::vector<std::string>{"a b.wav", "q\"u@o;t$e\\s.wav", "meta", "\xff\xfe bad.wav",
                                                   std::string(10000, 'n')}));
    t_object *rows = nullptr;
    ASSERT_EQ(dictionary_getatomarray(g_toldDictionaries[0], gensym("results"), &rows), 0);
    t_atom third;
    // "meta" was placed fourth, at index 3, but the skipped row leaves no gap and it is found at
    // index 2.
    atomarray_getindex(reinterpret_cast<t_atomarray *>(rows), 2, &third);
    t_object *metadata = nullptr;
    ASSERT_EQ(dictionary_getdictionary(reinterpret_cast<t_dictionary *>(atom_getobj(&third)), gensym("metadata"),
                                       &metadata),
              0);
    t_atom_long size = 0;
    EXPECT_EQ(dictionary_getlong(reinterpret_cast<t_dictionary *>(metadata), gensym("size"), &size), 0);
    EXPECT_EQ(size, 7);
    t_atom first;
    atomarray_getindex(reinterpret_cast<t_atomarray *>(rows), 0, &first);
    // A row whose owner gave no metadata has no such entry at all, rather than an empty one.
    EXPECT_FALSE(dictionary_hasentry(reinterpret_cast<t_dictionary *>(atom_getobj(&first)), gensym("metadata")));
}

TEST_F(BrowserModel, AnOwnerThatSkipsEveryRowGivesAnEmptyList)
{
    placeThings({{"skip1", "x"}, {"skip2", "x"}});
    g_script.sql = "SELECT _filename FROM _things";
    query("x");
    ASSERT_TRUE(told(1));
    EXPECT_EQ(g_told[0], std::vector<std::string>{});
    // An empty list of names would also come from a missing array, so the entry itself is checked
    // too.
    EXPECT_TRUE(dictionary_hasentry(g_toldDictionaries[0], gensym("results")));
}

TEST_F(BrowserModel, RowsTheOwnerMakesItselfReachTheFilterAtMostAHundredFieldsWide)
{
    // The owner claims 120 fields though its rows have two; the filter must be given 100, and the
    // first two must still arrive intact.
    g_script.ownFields = 120;
    g_script.ownRows = {{"one", "k1"}, {"skip", "k2"}, {"two", "k3"}};
    query("own");
    ASSERT_TRUE(told(1));
    EXPECT_EQ(g_told[0], (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(rowNames(g_toldDictionaries[0], "kind"), (std::vector<std::string>{"k1", "k3"}));
    EXPECT_EQ(g_script.widestRow, 100);
}

TEST_F(BrowserModel, BaseQueriesWalkEveryRecordThenFinalize)
{
    placeThings({{"a", "x"}, {"b", "x"}});
    g_script.baseQueries = {"SELECT _filename FROM _things ORDER BY _filename", "SELECT _kind, _filename FROM _things "
                                                                                  "LIMIT 1"};
    // No clock is run here: the whole walk has to be done by the time the call returns.
    object_method(model, gensym("basequery"), gensym("model_scripted"), gensym("box"));
    EXPECT_EQ(g_script.log, (std::vector<std::string>{"basequery 0", "baseresult 0 0 1 a", "baseresult 0 1 1 b",
                                                      "basequery 1", "baseresult 1 0 2 x", "basequery 2",
                                                      "finalize"}));
}

TEST_F(BrowserModel, WithoutADatabaseNothingRuns)
{
    // Takes away the database the fixture provided, for both the base queries and the search
    // below.
    zov::browser::setFileDatabaseForTests(nullptr, nullptr);
    g_script.baseQueries = {"SELECT 1"};
    object_method(model, gensym("basequery"), gensym("model_scripted"), gensym("box"));
    EXPECT_TRUE(g_script.log.empty()) << "not even finalize";
    g_script.sql = "SELECT _filename FROM _things";
    query("x");
    ASSERT_TRUE(told(1));
    // The owner is still asked for its query, but with no database to run it on, the clients are
    // told an empty list and not null.
    EXPECT_EQ(g_script.log, std::vector<std::string>{"query x"});
    EXPECT_EQ(g_told[0], std::vector<std::string>{});
}

TEST_F(BrowserModel, WithoutAnOwnerTheLastResultsAreToldAgain)
{
    placeThings({{"kept", "x"}});
    g_script.sql = "SELECT _filename FROM _things";
    // No results exist yet, so an unknown category has nothing to repeat and tells null.
    query("unknown category first", "model_no_such_category");
    ASSERT_TRUE(told(1));
    EXPECT_EQ(g_told[0], std::vector<std::string>{"<no results>"});
    query("x");
    ASSERT_TRUE(told(2));
    query("again", "model_no_such_category");
    ASSERT_TRUE(told(3));
    EXPECT_EQ(g_told[2], std::vector<std::string>{"kept"});
    // The same dictionary is told again, not a copy or one built afresh.
    EXPECT_EQ(g_toldDictionaries[2], g_toldDictionaries[1]);
}

TEST_F(BrowserModel, AQueryThatIsNoDictionaryIsIgnored)
{
    // The client is a live object of another class, so the model has to check what it was given
    // and not just whether it is null.
    object_method(model, gensym("query"), client);
    object_method(model, gensym("query"), nullptr);
    settle();
    EXPECT_TRUE(g_told.empty());
}

/* The results a panel retains outlive the model's next results. */
TEST_F(BrowserModel, RetainedResultsOutliveTheNext)
{
    placeThings({{"a", "x"}});
    g_script.sql = "SELECT _filename FROM _things";
    query("x");
    ASSERT_TRUE(told(1));
    t_dictionary *kept = g_toldDictionaries[0];
    // Retained before the next query, because the model gives up its own reference once it has new
    // results.
    object_retain(reinterpret_cast<t_object *>(kept));
    query("y");
    ASSERT_TRUE(told(2));
    // While the old dictionary is held its memory cannot be used again, so equal pointers would
    // mean that the model had reused it.
    EXPECT_NE(g_toldDictionaries[1], kept);
    EXPECT_EQ(rowNames(kept), std::vector<std::string>{"a"});
    object_release(reinterpret_cast<t_object *>(kept));
}

TEST_F(BrowserModel, AModelFreedWhileItsClockIsPendingTellsNothing)
{
    placeThings({{"a", "x"}});
    g_script.sql = "SELECT _filename FROM _things";
    query("x");
    object_detach_byptr(client, model);
    object_free(model);
    model = nullptr;
    // The freed model's step was due before the next model's, and never runs.
    t_object *other = static_cast<t_object *>(object_new(gensym("nobox"), gensym("browsermodel")));
    object_attach_byptr(client, other);
    // Puts the new model where query() and TearDown look for it, and leaves null in the other
    // variable.
    std::swap(model, other);
    query("later");
    ASSERT_TRUE(told(1));
    settle();
    EXPECT_EQ(g_told.size(), 1u);
    // Had the freed model's step run, "query x" would stand in the log before this line.
    EXPECT_EQ(g_script.log, std::vector<std::string>{"query later"});
}

/* In overdrive the timer thread fires the model's clock while the main thread frees models,
   some with a clock pending, some with a step queued: a freed model is never reached. */
TEST_F(BrowserModel, TheTimerThreadsClockMeetsModelsFreedOnTheMainThread)
{
    placeThings({{"a", "x"}});
    g_script.sql = "SELECT _filename FROM _things";
    t_object *zov = zov::symbol_bound_object(gensym("zov"));
    ASSERT_NE(zov, nullptr);
    // From here the timer thread fires the clocks, so the loop only empties the main thread's
    // queue and does not poll.
    zov_overdrive(zov, 1);
    for (int round = 0; round < 200; ++round) {
        t_object *doomed = static_cast<t_object *>(object_new(gensym("nobox"), gensym("browsermodel")));
        // query() sends to the fixture's model, so the doomed one takes its place for that one
        // call and the real one is put back at once.
        std::swap(model, doomed);
        query("doomed");
        std::swap(model, doomed);
        // Free it at once, or after its clock may have fired and set its step.
        if (round % 2)
            std::this_thread::sleep_for(std::chrono::microseconds(round * 60));
        object_free(doomed);
        // The queue is run only after the free, so a step set by the timer thread must find its
        // model gone, and no "query doomed" may reach the log.
        sched_dequeue();
    }
    query("kept");
    const bool arrived = zovtest::eventually([&] {
        sched_dequeue();
        return !g_told.empty();
    });
    // Turned off before the assertion, since a failed one leaves the test at once and overdrive
    // would stay on for the tests after it.
    zov_overdrive(zov, 0);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(g_told.size(), 1u);
    for (const std::string &line : g_script.log)
        EXPECT_EQ(line, "query kept");
}

} // namespace
