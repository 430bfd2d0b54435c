/*
 * Runs the category owners outside the browser. The program is started before the tests, and each
 * test then gets a folder, a file database if it asks for one, and a panel that records the
 * messages it is sent. A test places rows, makes an owner and calls it through listed or details,
 * which look its methods up by name. Listed passes the rows of the owner's statement, or those the
 * owner holds itself, through "filter" and keeps the display names. The placed database, the
 * panel's log and its rows are shared by the whole process, so SetUp and TearDown must stay
 * paired.
 */
#include "browseruitest.h"

#include "ownerworld.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include <juce_events/juce_events.h>

#include "app/startup.h"
#include "box/boxaccessors.h"
#include "files/fileformats.h"
#include "files/pathnames.h"
#include "browser/categoryowner.h"
#include "browser/collections.h"
#include "browser/filedatabase.h"
#include "browser/filedbinternal.h"
#include "browserui/categories/browseruistartup.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "time/mainqueue.h"

namespace browseruitest {

namespace {

// Empty until Environment::SetUp has run, so code that runs during static initialization must not
// build paths from it.
std::string g_root;

// OwnerTest::add fills ten of these columns; the others, apart from _id, are NULL in its rows.
const char *const kThings =
    "CREATE TABLE _things (_id INTEGER PRIMARY KEY, _filename, _kind, _type, _typedesc, _added, _created, "
    "_modified, _tags, _path, _name, _desc, _package, _icon, _status, _text, _filtertext, _meta, _refs, _aliasof)";

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_root = startOwnerWorld();
        registerFakes();
    }
    void TearDown() override
    {
        // Objects deleted at shutdown may still use the message manager in their destructors, so
        // the manager goes after them.
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
        std::error_code ignored;
        // The error_code overload does not throw when a file cannot be removed, so a leftover
        // folder fails no test.
        std::filesystem::remove_all(g_root, ignored);
    }
};

// Initializing this constant is what registers the environment. GoogleTest owns the object and
// deletes it, so nothing here may.
const auto *const registered = ::testing::AddGlobalTestEnvironment(new Environment);

/* ---- the stand-in panel ---- */

struct FakePanel {
    // Must stay the first field: panel() hands the same pointer out as a t_object, and the methods
    // receive it as a FakePanel.
    t_object ob;
};

std::vector<std::string> g_panelLog;
// Owned here: setPanelRows frees the dictionaries it replaces.
std::vector<t_dictionary *> g_panelRows;

void panelMessage(FakePanel *, t_symbol *s) { g_panelLog.push_back(s->s_name); }
void panelInit(FakePanel *x) { panelMessage(x, gensym("initquery")); }
void panelSend(FakePanel *x) { panelMessage(x, gensym("sendquery")); }
void panelTabs(FakePanel *x) { panelMessage(x, gensym("updatefiltertabs")); }

// With two rows, 0 and 1 give a dictionary, while -1 and 2 give null. The dictionary is lent and
// stays owned by g_panelRows.
void *panelRow(FakePanel *, long row)
{
    return row >= 0 && static_cast<size_t>(row) < g_panelRows.size() ? g_panelRows[static_cast<size_t>(row)] : nullptr;
}

} // namespace

const std::string &root() { return g_root; }

std::filesystem::path fixturesFolder()
{
    return ZOV_TEST_FIXTURES;
}

void OwnerTest::SetUp()
{
    // Counts on through the run, so the tests get /test1, /test2 and so on and do not meet each
    // other's files.
    static int serial = 0;
    folder_ = g_root + "/test" + std::to_string(++serial);
    std::filesystem::create_directories(folder_);
    // Read before a test can place its own database, so that TearDown can put this one back.
    previous = zovdb_getdb();
    zov::ConsoleSink::instance().take();
    takeMovieLog();
    takeAudioLog();
    // Called for its side effect: it empties the log, so messages from an earlier test are not
    // counted in this one.
    takePanelLog();
}

void OwnerTest::TearDown()
{
    // The earlier database goes back first, so the file database does not point at one that is
    // already closed.
    zov::browser::setFileDatabaseForTests(previous, nullptr);
    if (db)
        db_close(&db);
    removeCollections();
    setPanelRows({});
}

// Call it once per test: db holds a single database, and TearDown closes just that one. The checks
// are EXPECT because ASSERT cannot be used in a function that returns a value.
t_database *OwnerTest::placeThings(const std::vector<Row> &rows)
{
    EXPECT_EQ(db_open(gensym("things"), nullptr, &db), 0);
    EXPECT_EQ(db_query_direct(db, nullptr, kThings), 0);
    for (const Row &r : rows)
        add(r);
    zov::browser::setFileDatabaseForTests(db, nullptr);
    return db;
}

// Columns left unset go in as '' and not as NULL. The exception is _meta, which is NULL until
// metaNull is set to false; filling in meta alone changes nothing.
void OwnerTest::add(const Row &r)
{
    const auto q = [](const std::string &text) { return "'" + zov::browser::quotedLiteral(text.c_str()) + "'"; };
    const std::string sql = "INSERT INTO _things (_filename, _kind, _path, _name, _tags, _package, _status, _text, "
                            "_desc, _meta) VALUES (" +
                            q(r.filename) + "," + q(r.kind) + "," + q(r.path) + "," + q(r.name) + "," + q(r.tags) +
                            "," + q(r.package) + "," + q(r.status) + "," + q(r.text) + "," + q(r.desc) + "," +
                            (r.metaNull ? std::string("NULL") : q(r.meta)) + ")";
    ASSERT_EQ(db_query_direct(db, nullptr, sql.c_str()), 0) << sql;
}

// Without a namespace each call takes the next of ns1, ns2 and so on; pass a name when two owners
// must share one.
t_object *OwnerTest::fresh(const char *category, const char *classnamespace)
{
    static int serial = 0;
    const std::string ns = classnamespace ? classnamespace : "ns" + std::to_string(++serial);
    return zovtest::owner(category, ns.c_str());
}

// Asks the file database in force, not db, so it also works when a test placed none itself.
std::vector<std::vector<std::string>> OwnerTest::rows(const std::string &sql)
{
    t_db_result *result = nullptr;
    EXPECT_EQ(db_query_direct(zovdb_getdb(), &result, sql.c_str()), 0) << sql;
    std::vector<std::vector<std::string>> out = zovtest::resultRows(result);
    if (result)
        object_free(result);
    return out;
}

std::vector<std::string> OwnerTest::listed(t_object *owner, const char *text, t_dictionary *extra)
{
    using namespace zov::browser;
    t_database *placed = zovdb_getdb();
    if (placed)
        zovtest::runBaseQueries(owner, placed);
    // Still null after "query" means the owner has no statement, and its rows are then asked for
    // through "results". A statement with no database placed lists nothing.
    char *sql = nullptr;
    zovtest::ownerMethod<QueryFn>(owner, "query")(owner, gensym(text), extra, &sql);
    std::vector<std::vector<std::string>> found;
    if (sql) {
        if (placed)
            found = rows(sql);
    } else if (auto results = zovtest::ownerMethod<ResultsFn>(owner, "results")) {
        long count = 0, fields = 0;
        results(owner, &count, &fields);
        for (long i = 0; i < count; ++i) {
            std::vector<char *> row(static_cast<size_t>(fields), nullptr);
            zovtest::ownerMethod<NthResultFn>(owner, "nthresult")(owner, i, row.data());
            std::vector<std::string> texts;
            for (char *f : row)
                texts.push_back(f ? f : "");
            found.push_back(texts);
        }
    }
    std::vector<std::string> names;
    // The field pointers point into these strings, so found must stay unchanged while "filter"
    // runs. The text "<null>" becomes a null pointer again, whereas an empty text stays an empty
    // string.
    for (auto &row : found) {
        std::vector<char *> fields;
        for (auto &f : row)
            fields.push_back(f == "<null>" ? nullptr : f.data());
        char *display = nullptr;
        char skip = 0;
        t_dictionary *metadata = nullptr;
        t_symbol *kind = nullptr;
        zovtest::ownerMethod<FilterFn>(owner, "filter")(owner, 0, static_cast<long>(fields.size()), fields.data(), extra,
                                                        &display, &skip, &metadata, &kind);
        if (!skip)
            names.push_back(display ? display : "<null>");
        // The metadata is freed here for skipped rows as well as for kept ones.
        if (metadata)
            object_free(metadata);
    }
    return names;
}

std::string OwnerTest::details(t_object *owner, t_dictionary *row)
{
    char *text = nullptr;
    // Starts at 1 so that the check below proves the owner wrote 0, which leaves the text with the
    // owner; it is copied and not freed.
    char mustfree = 1;
    zovtest::ownerMethod<zov::browser::MakeDetailsFn>(owner, "makedetails")(owner, row, &text, &mustfree);
    EXPECT_EQ(mustfree, 0);
    return text ? text : "<null>";
}

std::string OwnerTest::write(const std::string &name, const std::string &bytes)
{
    const std::string path = folder_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A missing display name or metadata leaves its key out, so an owner finds no entry instead of an
// empty one.
t_dictionary *rowDictionary(const char *filename, t_dictionary *metadata, const char *displayname)
{
    t_dictionary *row = dictionary_new();
    dictionary_appendsym(row, gensym("filename"), gensym(filename));
    if (displayname)
        dictionary_appendsym(row, gensym("displayname"), gensym(displayname));
    if (metadata)
        dictionary_appenddictionary(row, gensym("metadata"), reinterpret_cast<t_object *>(metadata));
    return row;
}

t_dictionary *extraOf(t_object *owner, long tab, long subtab)
{
    t_dictionary *extra = nullptr;
    zovtest::ownerMethod<zov::browser::OucDictionaryFn>(owner, "ouc_dictionary")(owner, tab, subtab, &extra);
    return extra;
}

// A failed ASSERT leaves just this function; the calling test runs on. The collections are
// reinitialized last, once the new file can be found.
void writeFileList(const char *name, const std::vector<std::string> &files)
{
    std::vector<t_atom> atoms(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        atom_setsym(&atoms[i], gensym(files[i].c_str()));
    t_collection *c = collection_new(gensym(name), COLLECTION_TYPE_FILELIST, static_cast<long>(atoms.size()), atoms.data());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(collection_write(c, zov::browser::userCollectionsFolder(true)), 0);
    object_free(c);
    categoryowner_reinitializecollections();
}

std::string nativeFolder(short path)
{
    char text[MAX_PATH_CHARS], native[MAX_PATH_CHARS];
    if (!path || path_topathname(path, "", text) != 0 ||
        path_nameconform(text, native, PATH_STYLE_NATIVE, PATH_TYPE_BOOT) != 0)
        return {};
    std::string out = native;
    // "/tmp/a//" becomes "/tmp/a"; the size check keeps the root folder "/" from becoming empty.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

void removeCollections()
{
    const std::string folder = nativeFolder(zov::browser::userCollectionsFolder(false));
    std::error_code ignored;
    // A folder that cannot be opened gives an empty iteration, so nothing is removed and nothing
    // fails.
    if (!folder.empty())
        for (const auto &entry : std::filesystem::directory_iterator(folder, ignored))
            std::filesystem::remove(entry.path(), ignored);
    categoryowner_reinitializecollections();
}

t_object *panel()
{
    // Made on the first call and then shared, so the class is registered once; takePanelLog and
    // setPanelRows reset what tests leave behind.
    static t_object *made = [] {
        t_class *c = class_new("fake_panel", nullptr, nullptr, sizeof(FakePanel), nullptr, 0);
        class_addmethod(c, zov::asMethod(&panelInit), "initquery", 0);
        class_addmethod(c, zov::asMethod(&panelSend), "sendquery", 0);
        class_addmethod(c, zov::asMethod(&panelTabs), "updatefiltertabs", 0);
        class_addmethod(c, zov::asMethod(&panelRow), "getnthresult", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        return static_cast<t_object *>(object_alloc(c));
    }();
    return made;
}

std::vector<std::string> takePanelLog() { return std::exchange(g_panelLog, {}); }
// Takes ownership of the dictionaries. The old ones are freed first, so a dictionary from the
// previous call must not be passed again.
void setPanelRows(const std::vector<t_dictionary *> &rows)
{
    for (t_dictionary *d : g_panelRows)
        object_free(d);
    g_panelRows = rows;
}

// The caller owns the patcher and frees it; the dictionary is needed just while the patcher is
// made.
t_object *controlPatcher()
{
    t_dictionary *d = dictionary_sprintf("@defrect 0 0 400 300 @title controls");
    t_atom a;
    atom_setobj(&a, d);
    auto *p = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    object_free(d);
    return p;
}

std::vector<t_object *> boxesOf(t_object *patcher, const char *classname)
{
    std::vector<t_object *> out;
    // Visits the patcher's own boxes, not those inside nested patchers. Classes compare by
    // pointer, since gensym gives one symbol per text.
    for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        if (object_classname(b) == gensym(classname))
            out.push_back(b);
    return out;
}

} // namespace browseruitest
