/* The browser windows over fixture pages and a fake page server: reuse of the remembered
   window, the addresses they load, what the server is told, the preferences and the open
   states that quitting keeps and closing by hand clears. */
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "browserui/panel/unibrowser.h"
#include "browseruitest.h"
#include "files/pathnames.h"
#include "kernel/atomtext.h"
#include "kernel/consolesink.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "time/mainqueue.h"
#include "waiting.h"
#include "window/windowseams.h"
#include "zov/pathtable.h"

namespace {

using zov::browserui::unibrowser_address;
using zov::browserui::unibrowser_state;
using zov::browserui::UniBrowserState;

/* A page server: a "port" and the urls it was told to go to. */
struct FakeServer {
    // Comes first so that a pointer to the server is also a pointer to its object, which is how
    // server() hands it out and keeps it.
    t_object ob;
    // Read by the windows through the "port" attribute, which SetUp ties to this field by its
    // offset.
    t_atom_long port;
};
t_class *g_serverClass = nullptr;
// The urls in the order they were received; SetUp clears them, so a case sees only its own
// navigations.
std::vector<std::string> g_gone;

void server_goto(FakeServer *, t_dictionary *d)
{
    const char *url = nullptr;
    dictionary_getstring(d, gensym("url"), &url);
    g_gone.push_back(url ? url : "<none>");
}

// Copies the fixture pages to where the windows look, and lets a case open windows with show() and
// bind fake servers with server(). The remembered windows are found again through
// unibrowser_state; a loose one has to be put into extra by the case that made it, or nothing here
// frees it.
class UniBrowserWindows : public browseruitest::OwnerTest {
protected:
    void SetUp() override
    {
        OwnerTest::SetUp();
        g_gone.clear();
        // The class outlives the fixture, so it is made and registered by the first case alone.
        if (!g_serverClass) {
            g_serverClass = class_new("unibrowser_fakeserver", nullptr, nullptr, sizeof(FakeServer), nullptr, 0);
            class_addmethod(g_serverClass, zov::asMethod(&server_goto), "goto_url", ATOM_NOTCALLABLE, 0);
            class_addattr(g_serverClass,
                          attr_offset_new("port", gensym("long"), 0, nullptr, nullptr, offsetof(FakeServer, port)));
            class_register(gensym("nobox"), g_serverClass);
        }
        placePages();
        // Once a window has been open, closing the last one lets the application quit later,
        // closing the windows and boxes of whatever runs next in this program: it stays off.
        zov::window::WindowSeams seams = zov::window::windowSeams();
        seams.lastWindowClosed = nullptr;
        zov::window::setWindowSeams(seams);
        // The application object carries the window preferences, such as the open flags and the
        // rectangles, as attributes.
        app = zov::symbol_bound_object(gensym("zov"));
        ASSERT_NE(app, nullptr);
    }
    void TearDown() override
    {
        // Goes on until no window is remembered for the kind, so it relies on a freed window being
        // taken out of the state.
        for (const char *kind : {"docs", "file"})
            while (t_object *w = unibrowser_state(gensym(kind)).window)
                object_free(w);
        // These were opened as new windows and are not remembered, so the loop above has not freed
        // them already.
        for (t_object *w : extra)
            object_free(w);
        // The names are cleared before the servers are freed, so no symbol is left pointing at a
        // freed object.
        unbind("file");
        unbind("docs");
        for (t_object *s : servers)
            object_free(s);
        OwnerTest::TearDown();
    }

    /* The fixture pages in the support folder's "docs", where the windows look. */
    void placePages()
    {
        char support[MAX_PATH_CHARS];
        ASSERT_EQ(path_toabsolutesystempath(path_getsupportpath(), "", support), 0);
        const std::filesystem::path docs = std::filesystem::path(support) / "docs" / "unibrowser";
        const std::filesystem::path fixtures = browseruitest::fixturesFolder();
        // An empty folder would turn the copy's source into a relative path, so the fixture stops
        // here.
        ASSERT_FALSE(fixtures.empty());
        std::filesystem::create_directories(docs);
        // Pages left by an earlier case are overwritten, since this runs before every case.
        std::filesystem::copy(fixtures / "docs" / "unibrowser", docs,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        // Has to follow the copy: the base addresses come from the pages found, and a search made
        // earlier could not have seen these.
        zov::browserui::unibrowser_findpages();
        pagesFolder = docs.string();
    }
    // Makes a server and binds it under the name for its kind, for example "##virerorud_file##",
    // where the windows look for one. A second server of the same kind takes over the name; the
    // first stays in the list and is freed in TearDown.
    t_object *server(const char *kind, t_atom_long port)
    {
        auto *s = static_cast<FakeServer *>(object_alloc(g_serverClass));
        s->port = port;
        servers.push_back(&s->ob);
        gensym((std::string("##virerorud_") + kind + "##").c_str())->s_thing = s;
        return &s->ob;
    }
    // Clears the name only; the server object stays in the list until it is freed there.
    void unbind(const char *kind) { gensym((std::string("##virerorud_") + kind + "##").c_str())->s_thing = nullptr; }

    /* A window as the application's rows ask: address (null for none), kind, new-window flag. */
    t_object *show(const char *address, const char *kind = nullptr, long newWindow = 0)
    {
        // The arguments are positional, so a missing address or kind is sent as an empty symbol
        // when another one is given. With nothing at all the count is 0, and the flag is sent only
        // when it is set: 0, 2 or 3 atoms.
        std::vector<t_atom> a(3);
        long n = 0;
        if (address || kind || newWindow) {
            atom_setsym(&a[0], gensym(address ? address : ""));
            atom_setsym(&a[1], gensym(kind ? kind : ""));
            atom_setlong(&a[2], newWindow);
            n = newWindow ? 3 : 2;
        }
        return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("unibrowser"), n, a.data()));
    }
    std::string base(const char *kind) { return unibrowser_state(gensym(kind)).base; }
    std::string address(t_object *w) { return w && unibrowser_address(w) ? unibrowser_address(w)->s_name : "<none>"; }

    t_object *app = nullptr;
    std::vector<t_object *> servers, extra;
    std::string pagesFolder;
};

TEST_F(UniBrowserWindows, BasePagesAreTheEncodedIndexFiles)
{
    // A window opens without a word on the console, whatever its web view makes of the
    // attributes it is given; without a web engine here its page box says so, once.
    zov::ConsoleSink::instance().take();
    show("#documentation/x");
    // The one message allowed is counted; any other line fails the case at once with its own text.
    int unavailable = 0;
    for (const auto &line : zov::ConsoleSink::instance().take().lines)
        if (line.text == "cweb: CEF is not available!")
            ++unavailable;
        else
            ADD_FAILURE() << line.text;
    // None is accepted too, for a place where the web engine is there.
    EXPECT_LE(unavailable, 1);
    // An address without a kind opens the documentation, so its base is known after the window
    // above; the base for "file" is known although no such window was opened.
    EXPECT_EQ(base("docs"), "file://" + pagesFolder + "/docs/index.html");
    EXPECT_EQ(base("file"), "file://" + pagesFolder + "/file/index.html");
}

TEST_F(UniBrowserWindows, AddressesFollowTheBaseUnlessTheyAreWebAddresses)
{
    struct Case {
        const char *given;
        std::string loaded; // after the base unless it starts with "="
    };
    // Only http and https addresses are loaded as they are. Other schemes are treated like a page
    // part and put after the base, so "javascript:alert(1)" is loaded as the base address followed
    // by that text and not as a script.
    const Case cases[] = {{"#documentation/x", "#documentation/x"},
                          {"http://example.org/a", "=http://example.org/a"},
                          {"https://example.org/a", "=https://example.org/a"},
                          {"javascript:alert(1)", "javascript:alert(1)"},
                          {"ftp://example.org", "ftp://example.org"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        // The flag gives each case a window of its own; without it the documentation window would
        // be remembered and reused.
        t_object *w = show(c.given, nullptr, 1);
        extra.push_back(w);
        const std::string expected = c.loaded[0] == '=' ? c.loaded.substr(1) : base("docs") + c.loaded;
        EXPECT_EQ(address(w), expected);
        t_object *web = zov::browserui::unibrowser_webview(w);
        ASSERT_NE(web, nullptr);
        // The window's own record and the url its web box was given are checked apart, since one
        // could be right without the other.
        EXPECT_EQ(std::string(object_attr_getsym(web, gensym("url"))->s_name), expected);
    }
    // A long address is kept whole.
    const std::string longAddress = "#search/" + std::string(100000, 'a');
    t_object *w = show(longAddress.c_str(), nullptr, 1);
    extra.push_back(w);
    const std::string kept = address(w);
    // The comparison covers the base and the 8 characters of "#search/"; on failure the length is
    // printed, not a hundred thousand letters.
    EXPECT_EQ(kept.substr(0, base("docs").size() + 8), base("docs") + "#search/") << kept.size();
}

TEST_F(UniBrowserWindows, TheFileBrowserIsReusedAndNavigated)
{
    t_object *first = show("#browse/a", "file");
    EXPECT_EQ(unibrowser_state(gensym("file")).window, first);
    EXPECT_EQ(address(first), base("file") + "#browse/a");
    // The same kind without the flag: the remembered window is given back and moves to the new
    // address, and no second one is made.
    t_object *again = show("#browse/b", "file");
    EXPECT_EQ(again, first);
    EXPECT_EQ(address(first), base("file") + "#browse/b");
    // "#browse" only brings it to the front.
    EXPECT_EQ(show("#browse", "file"), first);
    EXPECT_EQ(address(first), base("file") + "#browse/b");
    // The documentation has its own.
    t_object *docs = show("#documentation/x");
    // One window is remembered per kind, so opening the documentation leaves the file browser's
    // entry alone.
    EXPECT_NE(docs, first);
    EXPECT_EQ(unibrowser_state(gensym("docs")).window, docs);
}

TEST_F(UniBrowserWindows, ANewWindowIsNotRemembered)
{
    // With the flag and nothing remembered yet, the window stands alone: the state keeps no trace
    // of it, and the next plain request makes another.
    t_object *loose = show("#browse/a", "file", 1);
    extra.push_back(loose);
    EXPECT_EQ(unibrowser_state(gensym("file")).window, nullptr);
    t_object *next = show("#browse/b", "file");
    EXPECT_NE(next, loose);
    EXPECT_EQ(unibrowser_state(gensym("file")).window, next);
    // Once one is remembered, the flag no longer makes another.
    EXPECT_EQ(show("#browse/c", "file", 1), next);
}

TEST_F(UniBrowserWindows, AServerGetsItsPortInTheAddressThenTheNavigation)
{
    server("file", 8123);
    t_object *w = show("#browse/x", "file");
    // The port goes between the base and the "#" part, because in an address whatever follows "#"
    // belongs to the fragment and would not be read as a query.
    EXPECT_EQ(address(w), base("file") + "?port=8123#browse/x");
    const std::string loaded = object_attr_getsym(zov::browserui::unibrowser_webview(w), gensym("url"))->s_name;
    // A new window finds the server through the port in its address, so the server is not told to
    // go anywhere yet.
    EXPECT_TRUE(g_gone.empty());
    // The address is the same as before, yet with the window open the request goes to the server,
    // as the part after the base alone.
    show("#browse/x", "file");
    EXPECT_EQ(g_gone, std::vector<std::string>{"#browse/x"});
    EXPECT_EQ(std::string(object_attr_getsym(zov::browserui::unibrowser_webview(w), gensym("url"))->s_name), loaded)
        << "the server navigates; the window loads nothing itself";
}

TEST_F(UniBrowserWindows, PortsOutsideTheRangeAndNonObjectsAreNoServer)
{
    // A port has to be from 1 to 65535; 0, 70000 and -1 lie on either side of that range, and the
    // address must then look as if no server were bound.
    for (t_atom_long port : {0, 70000, -1}) {
        SCOPED_TRACE(port);
        server("file", port);
        // The flag opens a loose window each time round, so every port is judged by a first load
        // and not by navigating a remembered window.
        t_object *w = show("#browse/x", "file", 1);
        extra.push_back(w);
        EXPECT_EQ(address(w), base("file") + "#browse/x");
    }
    // Something that is no object is bound under the server's name, so it has to be checked before
    // it is asked for a port. It is static so that the pointer stays good until TearDown clears
    // the name.
    static int notAnObject = 5;
    gensym("##virerorud_docs##")->s_thing = &notAnObject;
    t_object *w = show("#documentation/y");
    EXPECT_EQ(address(w), base("docs") + "#documentation/y");
    show("#documentation/z");
    // Without a usable server the window loads the next address itself.
    EXPECT_EQ(address(w), base("docs") + "#documentation/z");
    EXPECT_TRUE(g_gone.empty());
}

TEST_F(UniBrowserWindows, QuittingKeepsTheOpenFlagsClosingByHandClearsThem)
{
    t_object *docs = show("#documentation/x");
    t_object *file = show("#browse/x", "file");
    ASSERT_TRUE(unibrowser_state(gensym("docs")).open);
    // Stands in for the application's own answer while both windows are freed, which makes these
    // closings count as part of quitting.
    zov::browserui::unibrowser_setquittingquery([] { return true; });
    object_free(docs);
    object_free(file);
    // Put back before the second half; while it answered true, closing by hand could not be told
    // from quitting.
    zov::browserui::unibrowser_setquittingquery(nullptr);
    EXPECT_TRUE(unibrowser_state(gensym("docs")).open);
    EXPECT_TRUE(unibrowser_state(gensym("file")).open);
    // The flag in the state and the application's attribute must agree, here and after the closing
    // by hand below.
    EXPECT_EQ(object_attr_getlong(app, gensym("unibrowser_docsopen")), 1);

    docs = show("#documentation/x");
    object_free(docs);
    EXPECT_FALSE(unibrowser_state(gensym("docs")).open);
    EXPECT_EQ(object_attr_getlong(app, gensym("unibrowser_docsopen")), 0);
}

TEST_F(UniBrowserWindows, TheRectanglePreferenceTakesOnlyFourFiniteNumbers)
{
    struct Case {
        std::vector<double> in;
        std::vector<double> kept;
    };
    // The rows run in order on one preference, so a refused value shows what the row before it
    // left. The second row is clamped: width 5 becomes 100 and height 40000 becomes 32767. The
    // third has a NaN and the fourth only three numbers, so both are refused whole and the second
    // row's values stay.
    const Case cases[] = {{{10, 20, 500, 400}, {10, 20, 500, 400}},
                          {{10, 20, 5, 40000}, {10, 20, 100, 32767}},
                          {{NAN, 20, 500, 400}, {10, 20, 100, 32767}},
                          {{1, 2, 300}, {10, 20, 100, 32767}}};
    for (const Case &c : cases) {
        std::vector<t_atom> atoms(c.in.size());
        for (size_t i = 0; i < c.in.size(); ++i)
            atom_setfloat(&atoms[i], c.in[i]);
        object_attr_setvalueof(app, gensym("unibrowser_filerect"), static_cast<long>(atoms.size()), atoms.data());
        long ac = 0;
        // Null asks for the array to be allocated; it is then the caller's and is freed at the end
        // of each round.
        t_atom *av = nullptr;
        ASSERT_EQ(object_attr_getvalueof(app, gensym("unibrowser_filerect"), &ac, &av), 0);
        // Stops before the loop below would read past a shorter answer.
        ASSERT_EQ(ac, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(atom_getfloat(av + i), c.kept[static_cast<size_t>(i)]) << i;
        sysmem_freeptr(av);
    }
}

TEST_F(UniBrowserWindows, AnOpenFlagSetAtStartUpReopensTheWindowLater)
{
    // Closed by hand, the file browser's flag is 0 and setting 1 is a change.
    object_free(show("#browse", "file"));
    // The window is gone and the flag is 0, so the 1 set below is a real change, as it would be
    // when preferences are read at start-up.
    ASSERT_EQ(unibrowser_state(gensym("file")).window, nullptr);
    ASSERT_EQ(object_attr_getlong(app, gensym("unibrowser_fileopen")), 0);
    object_attr_setlong(app, gensym("unibrowser_fileopen"), 1);
    EXPECT_EQ(unibrowser_state(gensym("file")).window, nullptr) << "deferred";
    // The window is made from the main thread's queue, so the queue is run again and again until
    // the window appears or the waiting gives up.
    EXPECT_TRUE(zovtest::eventually([] {
        sched_dequeue();
        return unibrowser_state(gensym("file")).window != nullptr;
    }));
    t_object *w = unibrowser_state(gensym("file")).window;
    ASSERT_NE(w, nullptr);
    // The flag carries no address, so the window opens on the plain base page.
    EXPECT_EQ(address(w), base("file"));
}

TEST_F(UniBrowserWindows, CommandsAskTheWebBoxWhetherThePageCanDoThem)
{
    t_object *w = show("#documentation/x");
    // Set by the window when a command is its own; the method's return value says separately
    // whether the command is enabled. "browser_back" is therefore handled and still answers 0.
    char handled = 0;
    // Without a web engine here the page has no history, while the page's editing commands are
    // always offered (the web box answers them so).
    const std::pair<const char *, t_atom_long> answers[] = {{"browser_back", 0}, {"browser_fwd", 0}, {"cut", 1},
                                                            {"copy", 1},         {"paste", 1},      {"selectall", 1}};
    for (const auto &[command, enabled] : answers) {
        // Cleared each time round, so a 1 left by the command before cannot pass for an answer to
        // this one.
        handled = 0;
        EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(w, gensym("updatecommand"), gensym(command), &handled)),
                  enabled)
            << command;
        EXPECT_EQ(handled, 1);
    }
    // Going home and finding are offered although the page has no history.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(w, gensym("updatecommand"), gensym("browser_home"), &handled)),
              1);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(w, gensym("updatecommand"), gensym("find"), &handled)), 1);
    // Cleared again because the commands above left it at 1; for a command that is not the
    // window's it must stay 0.
    handled = 0;
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(w, gensym("updatecommand"), gensym("save"), &handled)), 0);
    EXPECT_EQ(handled, 0) << "not ours";
    object_method_typed(w, gensym("browser_home"), 0, nullptr, nullptr);
    // Going home drops the "#documentation/x" part and leaves the base alone.
    EXPECT_EQ(address(w), base("docs"));
}

} // namespace
