/*
 * Builds the world the snippet suites run in and takes it down again. A temporary home is made
 * during static initialization and removed after the last test. The suite set-up loads the
 * database engine and registers classes once per process, but installs the snippet services for
 * each suite, because the suite tear-down clears them. Each test then gets emptied folders and a
 * database of its own, which stands in as the file database until TearDown. The helpers add rows
 * and files to these, and make drags whose objects the fixture frees.
 */
#include "snippettest.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/zovdocmessages.h"
#include "browser/database.h"
#include "browser/filedbinternal.h"
#include "browser/searchseams.h"
#include "browserui/snippets/favoritesave.h"
#include "docs/snippets/snippetactions.h"
#include "editing/editingseams.h"
#include "editing/editingstartup.h"
#include "files/externals.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "kernel/symbols.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherseams.h"

namespace zovtest {

namespace {

/* The suite's home: set before anything reads the user's folders. */
const std::string g_home = [] {
    // mkdtemp writes the unique name over the X's, so the pattern must be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/zovsnippets.XXXXXX";
    const std::string root = mkdtemp(pattern);
    for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        setenv(var, (root + "/home").c_str(), 1);
    // An inherited value could send the documents folder to the real user's, outside the temporary
    // home.
    unsetenv("XDG_DOCUMENTS_DIR");
    std::filesystem::create_directories(root + "/home/Documents");
    return root;
}();

// A drag source as the snippet code sees it: role and URL are read as attributes at their offsets,
// the name through the "getname" method.
struct DragItem {
    t_object ob;
    t_symbol *dragrole;
    t_symbol *name;
    t_symbol *url;
};
t_class *g_itemClass = nullptr;
t_symbol *itemName(DragItem *x) { return x->name; }

/* The database's folders are native path texts. */
void nativePath(const char *src, char *dst)
{
    // A path that cannot be converted gives an empty text, so the caller never reads a
    // half-written buffer.
    if (path_nameconform(src, dst, PATH_STYLE_SLASH, PATH_TYPE_BOOT) != 0)
        dst[0] = '\0';
}

// An environment's TearDown runs once after all the suites, which is when no test needs the home
// any more.
class HomeRemover : public ::testing::Environment {
public:
    void TearDown() override { std::filesystem::remove_all(g_home); }
};
// Registers the environment before main runs. Google Test takes ownership of it, so nothing here
// deletes it; the pointer exists only to make the call happen.
const auto *const g_remover = ::testing::AddGlobalTestEnvironment(new HomeRemover);

} // namespace

void SnippetTest::SetUpTestSuite()
{
    ViewTest::SetUpTestSuite();
    zov::editing::start();
    // Set at the very end of the block: a failed ASSERT returns early and leaves it false, so the
    // next suite tries the loading again.
    static bool loaded = false;
    if (!loaded) {
        short path = 0;
        char name[MAX_PATH_CHARS];
        const std::string bundle = std::string(ZOV_SQLITE_EXTENSIONS) + "/sqlite.zvo";
        // Splits the path into a folder id and a file name, the form external_load takes. The
        // engine has to be loaded before db_init.
        ASSERT_EQ(path_frompathname(bundle.c_str(), &path, name), 0);
        ASSERT_EQ(external_load(name, path, gensym("sqlite")), 0);
        db_init();
        zov::docs::registerSnippetClasses();
        t_class *c = class_new("snippettestitem", nullptr, nullptr, sizeof(DragItem), nullptr, 0, 0);
        class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr, offsetof(DragItem, dragrole)));
        class_addattr(c, attr_offset_new("url", gensym("symbol"), 0, nullptr, nullptr, offsetof(DragItem, url)));
        class_addmethod(c, zov::asMethod(&itemName), "getname", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        g_itemClass = c;
        loaded = true;
    }
    // Stays outside the guarded block, since TearDownTestSuite takes the services away after each
    // suite.
    zov::docs::installSnippetServices();
}

void SnippetTest::TearDownTestSuite()
{
    zov::app::setSnippetAction(nullptr);
    zov::browserui::setSnippetStripSeams({});
    zov::browser::setSearchSeams(zov::browser::defaultSearchSeams());
    // The patcher and editing seams also hold entries of other layers. They are read, changed in
    // the snippet entries alone and set back, where a fresh struct would wipe the rest.
    zov::patcher::PatcherSeams patcher = zov::patcher::patcherSeams();
    patcher.renewSnippetInfo = nullptr;
    patcher.snippetWritten = nullptr;
    zov::patcher::setPatcherSeams(patcher);
    zov::editing::EditingSeams editing = zov::editing::editingSeams();
    editing.snippetFileSuits = nullptr;
    editing.snippetUrlSuits = nullptr;
    editing.dropSnippetFile = nullptr;
    zov::editing::setEditingSeams(editing);
}

void SnippetTest::SetUp()
{
    ViewTest::SetUp();
    char text[MAX_PATH_CHARS], native[MAX_PATH_CHARS];
    ASSERT_EQ(path_topathname(path_userzovfolder(), "", text), 0);
    ASSERT_EQ(path_nameconform(text, native, PATH_STYLE_SLASH, PATH_TYPE_BOOT), 0);
    library = std::string(native) + "/Library";
    // Gives the library folder one spelling, since tests store and compare folder texts. The loop
    // shortens longer runs too: "a///b" becomes "a//b", then "a/b".
    while (library.find("//") != std::string::npos)
        library.replace(library.find("//"), 2, "/");
    // The home is shared by all the tests of the process, so files of the test before are cleared
    // away here.
    std::filesystem::remove_all(library);
    std::filesystem::create_directories(library);
    factory = g_home + "/factory";
    std::filesystem::remove_all(factory);
    std::filesystem::create_directories(factory);
    ASSERT_EQ(db_open(gensym("things"), nullptr, &db), 0);
    ASSERT_EQ(db_query_direct(db, nullptr,
                              "CREATE TABLE _things (_id INTEGER PRIMARY KEY, _filename, _kind, _type, _path, _name, "
                              "_status, _meta)"),
              0);
    // From here on the browser code queries this database, with nativePath turning its paths into
    // the texts stored in the rows.
    zov::browser::setFileDatabaseForTests(reinterpret_cast<t_object *>(db), &nativePath);
}

void SnippetTest::TearDown()
{
    for (t_object *o : owned_)
        object_free(o);
    owned_.clear();
    // The database is withdrawn from the browser before it is closed, so that the browser never
    // holds a closed one.
    zov::browser::setFileDatabaseForTests(nullptr, nullptr);
    db_close(&db);
    ViewTest::TearDown();
}

void SnippetTest::addRow(long id, const std::string &filename, const std::string &folder, const std::string &name,
                         const std::string &meta)
{
    // Makes an SQL text literal, doubling each single quote: it's becomes 'it''s'.
    const auto q = [](const std::string &text) {
        std::string out = "'";
        for (char c : text)
            out += c == '\'' ? std::string("''") : std::string(1, c);
        return out + "'";
    };
    // The default meta "<null>" writes an SQL NULL, while an empty meta writes an empty text.
    // _type is not listed and so stays NULL.
    const std::string sql = "INSERT INTO _things (_id, _filename, _kind, _path, _name, _status, _meta) VALUES (" +
                            std::to_string(id) + "," + q(filename) + ",'snippetfile'," + q(folder) + "," + q(name) +
                            ",''," + (meta == "<null>" ? std::string("NULL") : q(meta)) + ")";
    ASSERT_EQ(db_query_direct(db, nullptr, sql.c_str()), 0) << sql;
}

void SnippetTest::writeSnippet(const std::string &folder, const std::string &filename, const std::string &name,
                               const std::string &type)
{
    // Name and type go into the JSON as they are, so they must hold no quotes or backslashes.
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/" + filename)
        << R"({ "patcher" : { "boxes" : [ { "box" : { "zovclass" : "testbox", "id" : "obj-1", )"
        << R"("patching_rect" : [ 30.0, 40.0, 50.0, 20.0 ] } } ], "lines" : [ ], "snippetinfo" : { "name" : ")"
        << name << "\"" << (type.empty() ? "" : ", \"type\" : \"" + type + "\"") << " } } }";
}

std::string SnippetTest::read(const std::string &path)
{
    // A file that cannot be opened reads as an empty text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool SnippetTest::exists(const std::string &path) { return std::filesystem::exists(path); }

std::string SnippetTest::userFolder(bool make)
{
    const std::string folder = library + "/Snippets";
    // With make false the folder is only named, so a test can leave its creation to the code it
    // exercises.
    if (make)
        std::filesystem::create_directories(folder);
    return folder;
}

short SnippetTest::folderId(const std::string &path)
{
    short folder = 0;
    char name[MAX_PATH_CHARS];
    // The closing slash makes the whole text a folder, with no file name left over. 0 is the
    // answer for a folder that cannot be resolved.
    return path_frompathname((path + "/").c_str(), &folder, name) == 0 ? folder : 0;
}

t_jdrag *SnippetTest::drag(const char *role, const std::string &name, const std::string &url, double x, double y)
{
    t_jdrag *d = jdrag_new();
    auto *item = static_cast<DragItem *>(object_alloc(g_itemClass));
    item->dragrole = gensym(role);
    item->name = gensym(name.c_str());
    item->url = url.empty() ? nullptr : gensym(url.c_str());
    jdrag_addsource(&d->ob, item, nullptr);
    d->dropX = x;
    d->dropY = y;
    // jdrag_new may return a drag already held, as there is one at a time. Listing it twice would
    // free it twice in TearDown; the item is new on each call and is always added.
    if (std::find(owned_.begin(), owned_.end(), &d->ob) == owned_.end())
        owned_.push_back(&d->ob);
    owned_.push_back(&item->ob);
    return d;
}

} // namespace zovtest
