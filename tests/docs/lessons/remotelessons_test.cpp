/* Remote lessons over a stand-in for the transfer class: "zovurl" here serves a folder the test
   writes (the base URL's place), records each request and answers only when the test lets the
   main thread's replies go, as the real one answers later on the main thread. */
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/simpleprefs.h"
#include "browserui/calendar/calendar.h"
#include "collectives/collectiveinternal.h"
#include "docs/lessons/lesson.h"
#include "docs/lessons/lessonbrowser.h"
#include "docs/lessons/lessoncatalogue.h"
#include "docs/lessons/remotelessons.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/registration.h"
#include "toolkit/boxes/rectbar.h"
#include "viewtest.h"
#include "zov/cachefolder.h"
#include "zov/dictionary.h"
#include "zov/notify.h"
#include "zov/pathnames.h"
#include "zov/pathtable.h"

namespace {

namespace fs = std::filesystem;

// answerAll() takes this text and one slash off the front of each URL to find the served file, so
// any request it answers has to begin with this base.
constexpr const char *kBase = "https://lessons.example.invalid/catalogue";

/* The stand-in transfer class. */
struct Request {
    // An empty "out" means the request named no file, and answerAll() then hands the contents back
    // as the reply's "body".
    std::string url, out;
};
// Holds what is needed to answer later: the callback, the caller's context pointer and a copy of
// the request, so that nothing points into the caller's dictionary.
struct Pending {
    zovurl_completion done;
    void *context;
    Request request;
};
// The log of requests keeps growing after they are answered, so tests can count how often
// something was asked for. The pending list below is emptied by answerAll().
std::vector<Request> g_requests;
std::vector<Pending> g_pending;
std::map<std::string, long> g_status; /* a served path's status; files not served answer 404 */
// When false, the reply dictionary has no "status" entry at all, which is a different case from a
// bad status.
bool g_withStatus = true;
fs::path g_served;
// Made once in SetUpTestSuite() and tested there for null, so that the class is not registered
// twice in one process.
t_class *g_fakeUrl = nullptr;

void *fakeUrlNew(t_symbol *, long, t_atom *) { return object_alloc(g_fakeUrl); }
// Does nothing, but gives the "verbosity" message a method to land on.
void fakeUrlVerbosity(t_object *) {}

// Records the request and returns without calling back. The two pointers arrive untyped and are
// cast back to the completion's type when they are queued.
void fakeUrlRequest(t_object *, t_dictionary *d, void *done, void *context)
{
    const char *url = nullptr, *out = nullptr;
    dictionary_getstring(d, gensym("url"), &url);
    // "filename_out" is optional: the directory request has none, while covers and packages name
    // their place in the cache.
    if (dictionary_hasentry(d, gensym("filename_out")))
        dictionary_getstring(d, gensym("filename_out"), &out);
    Request r{url ? url : "", out ? out : ""};
    g_requests.push_back(r);
    g_pending.push_back({reinterpret_cast<zovurl_completion>(done), context, r});
}

/* Lets every pending reply go: a file of the served folder (its status 200 unless set), its body
   given or written where the request asked. */
void answerAll()
{
    // The queue is swapped out first because a completion may send new requests, which are pushed
    // onto g_pending while this loop runs. Those wait for the next call: after a directory with
    // two covers is answered, both cover requests are still pending.
    std::vector<Pending> now;
    now.swap(g_pending);
    for (const Pending &p : now) {
        // For example, the base followed by "/covers/a.png" becomes "covers/a.png", which is
        // looked up under g_served and in g_status.
        const std::string relative = p.request.url.substr(std::string(kBase).size() + 1);
        const fs::path file = g_served / relative;
        long status = fs::is_regular_file(file) ? 200 : 404;
        // A status set by the test wins over what the disk says, so a file that exists can fail
        // and a missing one can answer 200.
        if (auto s = g_status.find(relative); s != g_status.end())
            status = s->second;
        t_dictionary *reply = dictionary_new();
        if (g_withStatus)
            dictionary_appendlong(reply, gensym("status"), status);
        // 301 carries its contents too, so a test that sees it refused knows that the status
        // decided and not an empty body. A 404 or 500 delivers nothing.
        if (status == 200 || status == 304 || status == 301) {
            if (p.request.out.empty()) {
                std::ifstream in(file, std::ios::binary);
                const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                dictionary_appendstring(reply, gensym("body"), body.c_str());
            } else {
                // Errors go into this variable instead of being thrown: a status forced to 200 for
                // a file that is not there leaves no file at the destination, and the reply still
                // goes out.
                std::error_code error;
                fs::create_directories(fs::path(p.request.out).parent_path(), error);
                fs::copy_file(file, p.request.out, fs::copy_options::overwrite_existing, error);
            }
        }
        // The reply is only lent to the completion, as it is freed on the next line.
        p.done(nullptr, reply, p.context);
        object_free(reply);
    }
}

// The data pointer of each "lesson_status_changed" heard, in order. It is the lesson for a single
// change and null for a whole directory of records.
std::vector<void *> g_remoteAnnounced;
t_zov_err hearRemote(t_object *, t_symbol *, t_symbol *msg, void *, void *data)
{
    if (msg == gensym("lesson_status_changed"))
        g_remoteAnnounced.push_back(data);
    return ZOV_ERR_NONE;
}

// Builds one directory entry as JSON. The arguments are pasted in unescaped, so a backslash has to
// be passed already doubled for JSON. The title is "T " and the id.
std::string record(const char *id, const char *url, const char *cover = "")
{
    return std::string(R"({"metadata": {"title": "T )") + id + R"(", "id": ")" + id + R"("}, "remote": {"url": ")" + url +
           R"(", "coverurl": ")" + cover + R"(", "size": 10}})";
}

/* A zip archive of the files (path inside, text). */
void writeZip(const fs::path &zip, const std::vector<std::pair<std::string, std::string>> &files)
{
    // The builder owns the streams it is given, and each stream keeps its own copy of the text, so
    // the strings need not outlive the loop.
    juce::ZipFile::Builder builder;
    for (const auto &[name, text] : files)
        builder.addEntry(new juce::MemoryInputStream(text.data(), text.size(), true), 0, juce::String(name),
                         juce::Time::getCurrentTime());
    fs::create_directories(zip.parent_path());
    juce::FileOutputStream out{juce::File(zip.string())};
    // JUCE opens an existing file for appending, so the position is set back and the rest cut off
    // before the archive is written.
    out.setPosition(0);
    out.truncate();
    builder.writeToStream(out, nullptr);
}

/* The user's "Packages" folder, where downloads are unpacked. */
fs::path packagesFolder()
{
    // Gives an empty path when either conversion fails. Check for that before building paths on
    // it, or they become relative to the working directory.
    char native[MAX_PATH_CHARS], folder[MAX_PATH_CHARS];
    if (path_topathname(path_userzovfolder(), "", native) != 0 ||
        path_nameconform(native, folder, PATH_STYLE_SLASH, PATH_TYPE_BOOT) != 0)
        return {};
    return fs::path(folder) / "Packages";
}

class RemoteLessons : public zovtest::ViewTest {
protected:
    static void SetUpTestSuite()
    {
        ViewTest::SetUpTestSuite();
        simpleprefs_init();
        calendar_init();
        lesson_initclass();
        zov::collectives::registerArchiveClass();
        // Classes and the listener last for the whole process, so they are made only the first
        // time, even if the suite is set up again.
        if (!g_fakeUrl) {
            g_fakeUrl = class_new("zovurl", zov::asMethod(&fakeUrlNew), nullptr, sizeof(t_object), nullptr, ATOM_VARLIST, 0);
            class_addmethod(g_fakeUrl, zov::asMethod(&fakeUrlVerbosity), "verbosity", 0);
            // The handler takes raw pointers, not atoms, hence the type that keeps it from being
            // called with typed arguments.
            class_addmethod(g_fakeUrl, zov::asMethod(&fakeUrlRequest), "set_dictionary", ATOM_NOTCALLABLE, 0);
            class_register(gensym("box"), g_fakeUrl);
            t_class *c = class_new("remotelessons_listener", nullptr, nullptr, sizeof(t_object), nullptr, 0);
            class_addmethod(c, zov::asMethod(&hearRemote), "notify", ATOM_NOTCALLABLE, 0);
            class_register(gensym("nobox"), c);
            listener_ = static_cast<t_object *>(object_alloc(c));
        }
        // Stands outside the guard above because TearDownTestSuite() detaches the listener: each
        // set-up has to attach it again.
        object_attach_byptr_register(listener_, lesson_getheadmaster(), gensym("nobox"));
    }
    static void TearDownTestSuite()
    {
        object_detach_byptr(listener_, lesson_getheadmaster());
        ViewTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        ViewTest::SetUp();
        // HOME has to be set, as a path cannot be built from a null pointer. The folder is emptied
        // first in case an earlier run left files in it.
        g_served = fs::path(std::getenv("HOME")) / "served";
        fs::remove_all(g_served);
        fs::create_directories(g_served);
        g_requests.clear();
        g_pending.clear();
        g_status.clear();
        g_withStatus = true;
        g_remoteAnnounced.clear();
        // The base URL is process-wide state kept in this symbol's s_thing, so the value found
        // here is put back by TearDown().
        before_ = reinterpret_cast<t_symbol *>(gensym("##remotelessonurl##")->s_thing);
        setBase(kBase);
    }
    void TearDown() override
    {
        // Unanswered requests are dropped before the catalogue is forgotten, so no completion runs
        // for a test that is over.
        g_pending.clear();
        zov::docs::forgetCatalogue();
        zov::docs::forgetRemote();
        gensym("##remotelessonurl##")->s_thing = reinterpret_cast<t_object *>(before_);
        fs::remove_all(g_served);
        ViewTest::TearDown();
    }
    static void setBase(const char *url)
    {
        // The symbol's s_thing holds another symbol, the URL, cast to an object pointer. Null
        // stands for no base URL.
        gensym("##remotelessonurl##")->s_thing = url ? reinterpret_cast<t_object *>(gensym(url)) : nullptr;
    }
    void serve(const std::string &relative, const std::string &text)
    {
        fs::create_directories((g_served / relative).parent_path());
        std::ofstream(g_served / relative, std::ios::binary) << text;
    }
    /* The directory of the records read into the catalogue. */
    void readDirectory(const std::vector<std::string> &records)
    {
        // Joins the records into one directory, asks for it and answers that one request. Covers
        // asked for by the directory's completion stay pending until the test calls answerAll()
        // again.
        std::string text = R"({"lessons": [)";
        for (size_t i = 0; i < records.size(); ++i)
            text += (i ? ", " : "") + records[i];
        serve("remotelessons.json", text + "]}");
        lessonbrowser_readremotedirectory();
        answerAll();
    }
    static std::vector<std::string> catalogueIds()
    {
        // The ids come in the catalogue's own order, which the sequence test relies on. No
        // catalogue list reads as an empty one.
        std::vector<std::string> ids;
        t_linklist *lessons = zov::docs::catalogueLessons();
        for (t_atom_long i = 0, n = lessons ? linklist_getsize(lessons) : 0; i < n; ++i)
            ids.push_back(static_cast<t_lesson *>(linklist_getindex(lessons, i))->id->s_name);
        return ids;
    }
    static t_lesson *lessonOf(const char *id)
    {
        t_linklist *lessons = zov::docs::catalogueLessons();
        // Ids are compared as pointers, which works because gensym() gives the same symbol for the
        // same text. An unknown id gives null.
        for (t_atom_long i = 0, n = lessons ? linklist_getsize(lessons) : 0; i < n; ++i)
            if (auto *x = static_cast<t_lesson *>(linklist_getindex(lessons, i)); x->id == gensym(id))
                return x;
        return nullptr;
    }
    static long state(t_lesson *x)
    {
        // Starts at -1 so that a call which writes no state cannot pass for a real one.
        long s = -1;
        t_datetime date{};
        lesson_status(x, &date, &s);
        return s;
    }

    static t_object *listener_;
    t_symbol *before_ = nullptr;
};
t_object *RemoteLessons::listener_ = nullptr;

TEST(RemoteLessonNames, TheLocalNameDropsTheFirstFolderAndRefusesNamesLeavingTheCache)
{
    // The first folder goes: "a/b/c.zip" becomes "b/c.zip", and a name without a folder stays
    // whole. An empty result means refused, which happens for an empty, "." or ".." part, a
    // backslash or a slash at the end.
    const std::pair<const char *, const char *> cases[] = {
        {"lessons/Intro.zip", "Intro.zip"}, {"a/b/c.zip", "b/c.zip"}, {"Intro.zip", "Intro.zip"},
        {"a/../x.zip", ""},                 {"a/b/../../x", ""},      {"a//x.zip", ""},
        {"a/./x.zip", ""},                  {"a/", ""},               {"..", ""},
        {"a/b\\c.zip", ""},                 {"", ""},                 {"a/x/", ""},
    };
    for (const auto &[location, name] : cases)
        EXPECT_EQ(zov::docs::remoteLocalName(location), name) << location;
}

TEST_F(RemoteLessons, TheDirectoryIsAskedOnlyOfASecureOrLocalBaseUrl)
{
    // Only https and file bases lead to a request. No base, http, ftp and the word "disabled" send
    // nothing.
    const std::pair<const char *, bool> cases[] = {
        {nullptr, false}, {"http://lessons.example.invalid", false}, {"ftp://x", false},
        {"disabled", false}, {"file:///srv/lessons", true}, {kBase, true},
    };
    for (const auto &[base, asked] : cases) {
        g_requests.clear();
        setBase(base);
        lessonbrowser_readremotedirectory();
        ASSERT_EQ(g_requests.size(), asked ? 1u : 0u) << (base ? base : "none");
        if (asked) {
            EXPECT_EQ(g_requests[0].url, std::string(base) + "/remotelessons.json");
            EXPECT_EQ(g_requests[0].out, "") << "the directory comes back as the body";
        }
    }
    // These requests are thrown away unanswered: answerAll() cuts URLs by the length of kBase,
    // which the file base does not begin with.
    g_pending.clear();
}

TEST_F(RemoteLessons, OnlyADirectoryReplyOfStatus200Or304WithABodyAddsRecords)
{
    struct Case {
        long status;
        bool withStatus;
        const char *body;
        bool added;
    };
    // A null body stands for a good directory with one record. The last three cases have status
    // 200 but an array at the top, text that is no JSON, and a "lessons" entry that is no array.
    const Case cases[] = {
        {200, true, nullptr, true}, {304, true, nullptr, true}, {404, true, nullptr, false},
        {301, true, nullptr, false}, {200, false, nullptr, false}, {200, true, "[1, 2]", false},
        {200, true, "not json", false}, {200, true, R"({"lessons": "none"})", false},
    };
    for (const Case &c : cases) {
        // Without this, the record added by an earlier case would still be listed and a refused
        // reply would look accepted.
        zov::docs::forgetCatalogue();
        g_status["remotelessons.json"] = c.status;
        g_withStatus = c.withStatus;
        serve("remotelessons.json", c.body ? c.body : R"({"lessons": [)" + record("intro", "lessons/Intro.zip") + "]}");
        lessonbrowser_readremotedirectory();
        answerAll();
        EXPECT_EQ(catalogueIds(), c.added ? std::vector<std::string>{"intro"} : std::vector<std::string>{})
            << c.status << " " << (c.body ? c.body : "");
    }
}

TEST_F(RemoteLessons, DuplicateHostileAndInstalledRecordsAreDropped)
{
    // A local lesson with nothing but an id, added before the directory is read so that the record
    // "local" meets it.
    t_lesson *installed = lesson_new();
    t_dictionary *d = dictionary_new();
    t_dictionary *meta = dictionary_new();
    dictionary_appendsym(meta, gensym("id"), gensym("local"));
    dictionary_appenddictionary(d, gensym("metadata"), reinterpret_cast<t_object *>(meta));
    lesson_fromdictionary(installed, d, 0);
    lesson_add(installed);
    // Of the nine records only "intro" and "next" are taken. The others repeat an id, match the
    // installed lesson, have a slash in the id or an empty id, or give a package or cover location
    // that has no local name. A bad cover drops the whole record, though its package URL is good.
    readDirectory({record("intro", "lessons/Intro.zip", "covers/intro.png"), record("intro", "lessons/Other.zip"),
                   record("local", "lessons/Local.zip"), record("../evil", "lessons/Evil.zip"),
                   record("a/b", "lessons/Ab.zip"), record("", "lessons/None.zip"),
                   record("escape", "lessons/../../../x.zip"), record("cover", "lessons/Cover.zip", "c/..\\\\x.png"),
                   record("next", "lessons/Next.zip")});
    std::vector<std::string> ids = catalogueIds();
    // Sorted because this test is about which records are kept, not their order.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"intro", "local", "next"}));
    EXPECT_FALSE(lessonOf("local")->remote) << "the installed lesson wins over its record";
    EXPECT_TRUE(lessonbrowser_matchid(lessonOf("intro"), gensym("intro")));
    EXPECT_FALSE(lessonbrowser_matchid(lessonOf("intro"), gensym("next")));
    EXPECT_EQ(lessonOf("intro")->remoteurl ? *lessonOf("intro")->remoteurl : "", "lessons/Intro.zip");
    EXPECT_EQ(state(lessonOf("intro")), LESSON_NOTDOWNLOADED);
    ASSERT_FALSE(g_remoteAnnounced.empty());
    EXPECT_EQ(g_remoteAnnounced.back(), nullptr) << "the directory's records are announced together";
    // The one cover asked for goes into the cache folder under its local name.
    ASSERT_EQ(g_requests.size(), 2u);
    EXPECT_EQ(g_requests[1].url, std::string(kBase) + "/covers/intro.png");
    EXPECT_EQ(g_requests[1].out, zov::docs::remoteCachePath() + "/intro.png");
}

TEST_F(RemoteLessons, TenThousandRecordsJoinTheCatalogueInItsOrder)
{
    std::vector<std::string> records;
    for (int i = 0; i < 10000; ++i) {
        const std::string id = "r" + std::to_string(i);
        // The sequence runs against the reading order: r0 gets 10000 and r9999 gets 1. Records
        // merely appended as they are read would come out the wrong way round.
        records.push_back(R"({"metadata": {"title": "Lesson )" + id + R"(", "id": ")" + id + R"(", "sequence": )" +
                          std::to_string(10000 - i) + R"(}, "remote": {"url": "l/)" + id + R"(.zip"}})");
    }
    readDirectory(records);
    const std::vector<std::string> ids = catalogueIds();
    ASSERT_EQ(ids.size(), 10000u);
    EXPECT_EQ(ids.front(), "r9999") << "the lowest sequence first";
    EXPECT_EQ(ids.back(), "r0");
}

TEST_F(RemoteLessons, ACoverIsFetchedOnceAndShownOnlyAfterAGoodReply)
{
    serve("covers/a.png", "not really a picture");
    readDirectory({record("a", "lessons/A.zip", "covers/a.png"), record("b", "lessons/B.zip", "covers/b.png")});
    // One request for the directory and one for each of the two covers, which are still waiting
    // here.
    ASSERT_EQ(g_requests.size(), 3u);
    g_remoteAnnounced.clear();
    answerAll(); // a: 200, b: 404
    EXPECT_EQ(lessonOf("a")->coverimage, gensym("a.png"));
    // A failed cover must not be named on the lesson. What image the lesson has instead is left
    // open.
    EXPECT_TRUE(lessonOf("b")->coverimage == nullptr || lessonOf("b")->coverimage != gensym("b.png"));
    // Only the lesson whose cover arrived is announced, and by its own pointer.
    EXPECT_EQ(g_remoteAnnounced, std::vector<void *>{lessonOf("a")});
    // The file is in the cache now: a later directory does not fetch it again.
    zov::docs::forgetCatalogue();
    // The log is cleared so that the count below covers the second reading alone. One request then
    // means the cover was found in the cache folder.
    g_requests.clear();
    readDirectory({record("a", "lessons/A.zip", "covers/a.png")});
    EXPECT_EQ(g_requests.size(), 1u) << "only the directory was asked for";
    EXPECT_EQ(lessonOf("a")->coverimage, gensym("a.png"));
}

TEST_F(RemoteLessons, ADownloadUnpacksIntoPackagesOnlyAfterAGoodReplyAndOnlyOnce)
{
    // Two steps, so that the stepcount of 2 checked below can only come from the unpacked file, as
    // the directory record has no steps.
    const std::string lessonFile = R"({"metadata": {"title": "Intro", "id": "intro"}, "steps": [{}, {}]})";
    // The path inside the archive is the package's folder, then "lessons", then the lesson file.
    writeZip(g_served / "lessons" / "Intro.zip", {{"intro/lessons/intro.zovlesson", lessonFile}});
    readDirectory({record("intro", "lessons/Intro.zip"), record("late", "lessons/Late.zip")});
    t_lesson *x = lessonOf("intro");
    ASSERT_NE(x, nullptr);

    // The archive is there to be served, but 500 overrides its status and answerAll() writes no
    // file for it.
    g_status["lessons/Intro.zip"] = 500;
    g_remoteAnnounced.clear();
    lessonbrowser_download(x);
    EXPECT_EQ(state(x), LESSON_DOWNLOADING);
    lessonbrowser_download(x);
    ASSERT_EQ(g_pending.size(), 1u) << "a record downloading is not asked for again";
    EXPECT_EQ(g_pending[0].request.out, zov::docs::remoteCachePath() + "/Intro.zip");
    answerAll();
    EXPECT_EQ(state(x), LESSON_NOTDOWNLOADED) << "a failed transfer gives the record back";
    EXPECT_TRUE(x->remote);

    // With the override gone, the served file answers 200. The same record can be asked for again
    // because the failure reset its state.
    g_status.erase("lessons/Intro.zip");
    lessonbrowser_download(x);
    answerAll();
    EXPECT_FALSE(x->remote) << "the unpacked lesson is local";
    EXPECT_EQ(x->stepcount, 2);
    EXPECT_STREQ(x->filename->s_name, "intro.zovlesson");
    const fs::path packages = packagesFolder();
    ASSERT_FALSE(packages.empty());
    EXPECT_TRUE(fs::is_regular_file(packages / "intro" / "lessons" / "intro.zovlesson"));
    EXPECT_EQ(g_remoteAnnounced.back(), x);

    // A reply without a status leaves the record downloading; one coming after its lesson went
    // changes nothing.
    t_lesson *late = lessonOf("late");
    // Late.zip is not served and the reply says nothing of its status, so the completion has
    // neither success nor failure to act on.
    g_withStatus = false;
    lessonbrowser_download(late);
    answerAll();
    EXPECT_EQ(state(late), LESSON_DOWNLOADING);
    g_withStatus = true;
    g_status["lessons/Late.zip"] = 200;
    // The reply without a status left the flag set, and a record that is downloading is not asked
    // for again. It is cleared by hand so that the next call sends a request.
    late->downloading = 0;
    lessonbrowser_download(late);
    // Forgetting the catalogue between the request and its reply makes the completion run for a
    // lesson that has gone. The pointer "late" must not be used from here on.
    zov::docs::forgetCatalogue();
    answerAll();
    fs::remove_all(packages);
}

TEST_F(RemoteLessons, APackageWithoutItsLessonOrOverAnInstalledOneStaysRemote)
{
    // The lesson file lies under "other" where "lessons" is expected, so the package holds no
    // lesson for its record.
    writeZip(g_served / "lessons" / "Wrong.zip", {{"wrong/other/wrong.zovlesson", "{}"}});
    writeZip(g_served / "lessons" / "Kept.zip", {{"kept/lessons/kept.zovlesson", R"({"metadata": {"id": "kept"}})"}});
    const fs::path packages = packagesFolder();
    ASSERT_FALSE(packages.empty());
    // An empty folder with the package's name is enough to count as installed.
    fs::create_directories(packages / "kept");
    readDirectory({record("wrong", "lessons/Wrong.zip"), record("kept", "lessons/Kept.zip")});
    for (const char *id : {"wrong", "kept"}) {
        t_lesson *x = lessonOf(id);
        ASSERT_NE(x, nullptr) << id;
        lessonbrowser_download(x);
        answerAll();
        EXPECT_TRUE(x->remote) << id;
        // Both failures come after a transfer with status 200, and still leave the record ready to
        // be downloaded again.
        EXPECT_EQ(state(x), LESSON_NOTDOWNLOADED) << id;
    }
    EXPECT_FALSE(fs::exists(packages / "wrong"));
    EXPECT_FALSE(fs::exists(packages / "kept" / "lessons")) << "an installed package is not overwritten";
    fs::remove_all(packages);
}

/* A remote record picked in the Lessons tab, by its row or by its rectangle, asks for its
   package once: picked again while it downloads, nothing more is asked; the package unpacked,
   the record is a local lesson. */
TEST_F(RemoteLessons, ARecordPickedInTheLessonsTabDownloadsItsPackageOnce)
{
    rectbar_initclass();
    lessonbrowser_initclass();
    const std::string lessonFile = R"({"metadata": {"title": "Intro", "id": "intro"}, "steps": [{}]})";
    writeZip(g_served / "lessons" / "Intro.zip", {{"intro/lessons/intro.zovlesson", lessonFile}});
    readDirectory({record("intro", "lessons/Intro.zip"), record("other", "lessons/Other.zip")});
    t_object *browser = zov::docs::lessonbrowserBuild(nullptr);
    ASSERT_NE(browser, nullptr);
    // A copy taken once the directory is read. Its row count is used by rowOf() below and does not
    // follow later changes of the list.
    const zov::docs::LessonBrowserState s = zov::docs::lessonBrowserState(browser);
    ASSERT_NE(s.list, nullptr);
    ASSERT_NE(s.bars[0], nullptr);
    // Counts in g_requests, which keeps answered requests as well, so a second request shows at
    // any point of the test.
    const auto asked = [](const char *file) {
        return std::count_if(g_requests.begin(), g_requests.end(),
                             [&](const Request &r) { return r.url == std::string(kBase) + "/lessons/" + file; });
    };
    // Finds the row by the lesson's pointer, as the list's order need not be that of the
    // directory. Gives -1 when the lesson is not shown.
    const auto rowOf = [&](t_lesson *x) {
        for (long row = 0; row < s.filtered; ++row)
            if (zov::docs::lessonbrowserLessonAt(browser, row) == x)
                return row;
        return -1L;
    };
    const auto byRow = [&](long row) {
        t_atom a[3];
        atom_setlong(a, row);
        atom_setlong(a + 1, 10);
        atom_setlong(a + 2, 10);
        object_method_typed(s.list, gensym("itemclicked"), 3, a, nullptr);
    };
    // The level's rectangles follow the list's order here: every record is of the first level.
    const auto byRectangle = [&](long row) {
        // The click notification carries the view but no row, so the row has to be in r_mouseover
        // before it is sent.
        reinterpret_cast<t_rectbar *>(s.bars[0])->r_mouseover = row;
        object_notify(s.bars[0], gensym("rectbar_click"), s.view);
    };
    struct Case {
        const char *id, *file;
        std::function<void(long)> pick;
    };
    // Each record is first picked in a different way, so both ways are shown to start a download.
    // Afterwards both are tried on each record while it is downloading.
    const Case cases[] = {{"intro", "Intro.zip", byRow}, {"other", "Other.zip", byRectangle}};
    for (const Case &c : cases) {
        t_lesson *x = lessonOf(c.id);
        ASSERT_NE(x, nullptr);
        const long row = rowOf(x);
        ASSERT_GE(row, 0);
        c.pick(row);
        EXPECT_EQ(asked(c.file), 1) << c.id << ": picking a record asked for no package";
        EXPECT_EQ(state(x), LESSON_DOWNLOADING) << c.id;
        byRow(rowOf(x));
        byRectangle(rowOf(x));
        EXPECT_EQ(asked(c.file), 1) << c.id << ": a record downloading was asked for again";
    }
    // Answers both packages at once: Intro.zip is served and gets 200, Other.zip is not and gets
    // 404, so only the first becomes local.
    answerAll();
    EXPECT_FALSE(lessonOf("intro")->remote) << "the unpacked package is not a local lesson";
    EXPECT_TRUE(lessonOf("other")->remote) << "a package not served became local";
    object_free(browser);
    fs::remove_all(packagesFolder());
}

} // namespace
