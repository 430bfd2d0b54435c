/* Lesson files read into lessons, their states, the topic table, the "openlesson" message and
   the catalogue with its known lessons over two runs, in a home folder of the suite's own; the
   lesson window playing a stand-in movie (its transport, step display, layout, popups and
   scrub bar) and the Lessons tab (its levels, rect bars, bubble and rows). */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "app/openlesson.h"
#include "box/boxaccessors.h"
#include "browserui/boxes/browserboxes.h"
#include "docs/lessons/lessonbrowser.h"
#include "docs/lessons/lessondesc.h"
#include "docs/lessons/lessonwindow.h"
#include "docs/lessons/menubox.h"
#include "docs/markup/markupbox.h"
#include "app/simpleprefs.h"
#include "browserui/calendar/calendar.h"
#include "docs/lessons/lesson.h"
#include "docs/lessons/lessoncatalogue.h"
#include "files/pathnames.h"
#include "graphics/jgraphics.h"
#include "files/pathtable.h"
#include "files/projectservices.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/neighbourservices.h"
#include "object/objects.h"
#include "object/registration.h"
#include "testconsole.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"
#include "toolkit/boxes/closebutton.h"
#include "toolkit/boxes/rectbar.h"
#include "window/drawercontroller.h"
#include "toolkit/boxes/svgcolor.h"
#include "viewtest.h"
#include "zov/cachefolder.h"
#include "zov/dictionaryfiles.h"
#include "zov/jgraphics.h"
#include "zov/attributes.h"
#include "zov/commands.h"
#include "zov/mainqueue.h"
#include "zov/notify.h"
#include "zov/objectstore.h"
#include "zov/patcherview.h"

namespace {

namespace fs = std::filesystem;

/* The suite's home: set before anything reads the user's folders. */
const std::string g_home = [] {
    // mkdtemp writes the generated name into its argument, so the pattern is a local array and not
    // a literal. Running in a namespace-scope initialiser puts the environment in place before
    // main begins.
    char pattern[] = "/tmp/zovlessons.XXXXXX";
    const std::string root = mkdtemp(pattern);
    for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        setenv(var, (root + "/home").c_str(), 1);
    // A value inherited from the user's shell would lead the documents folder out of the temporary
    // home.
    unsetenv("XDG_DOCUMENTS_DIR");
    fs::create_directories(root + "/home/Documents");
    return root;
}();

class HomeRemover : public ::testing::Environment {
public:
    // A global environment is torn down after the last suite, so the home outlives each suite's
    // own tear-down.
    void TearDown() override { fs::remove_all(g_home); }
};
// googletest takes ownership of the environment. The variable is there only so that the
// registration runs before main.
const auto *g_remover = ::testing::AddGlobalTestEnvironment(new HomeRemover);

/* The package folders the catalogue scans. */
std::vector<short> g_packageFolders;
t_linklist *packageFolders(const char *, short)
{
    t_linklist *list = linklist_new();
    // The entries are folder ids packed into pointers. The flag marks them as plain data, so the
    // list doesn't treat them as objects to call or free.
    linklist_flags(list, OBJ_FLAG_DATA);
    for (short folder : g_packageFolders)
        linklist_append(list, reinterpret_cast<void *>(static_cast<t_ptr_int>(folder)));
    return list;
}

/* What the headmaster announced: the lesson of each "lesson_status_changed". */
std::vector<void *> g_announced;
t_zov_err hearHeadmaster(t_object *, t_symbol *, t_symbol *msg, void *, void *data)
{
    // Other messages of the headmaster are ignored, so the length of g_announced counts status
    // changes and its entries tell which lesson changed.
    if (msg == gensym("lesson_status_changed"))
        g_announced.push_back(data);
    return ZOV_ERR_NONE;
}

t_atom symbolAtom(const char *s)
{
    t_atom a;
    atom_setsym(&a, gensym(s));
    return a;
}

// Gives each test an empty lesson folder, a new calendar and an empty list of announcements. Tests
// write JSON into the folder and read it back as lessons; those made by read are kept in owned_
// and freed in TearDown. The listener and the saved services are static because they belong to the
// whole suite.
class LessonTest : public zovtest::ViewTest {
protected:
    static void SetUpTestSuite()
    {
        ViewTest::SetUpTestSuite();
        simpleprefs_init();
        calendar_init();
        lesson_initclass();
        // The services are saved before the lesson services replace them, so that
        // TearDownTestSuite can give later suites in the process the ones they had.
        previous_ = zov::neighbourServices();
        zov::docs::installLessonServices();
        zov::files::setPackageSeams({&packageFolders, nullptr, nullptr});
        t_class *c = class_new("lessontest_listener", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(c, zov::asMethod(&hearHeadmaster), "notify", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        listener_ = static_cast<t_object *>(object_alloc(c));
        // The attachment is what brings the headmaster's notifications to hearHeadmaster; without
        // it g_announced would stay empty.
        object_attach_byptr_register(listener_, lesson_getheadmaster(), gensym("nobox"));
    }
    static void TearDownTestSuite()
    {
        // Detached while both objects still exist, so the headmaster keeps no link to a freed
        // listener.
        object_detach_byptr(listener_, lesson_getheadmaster());
        object_free(listener_);
        zov::files::setPackageSeams({});
        zov::setNeighbourServices(previous_);
        ViewTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        ViewTest::SetUp();
        // Several tests move the default path into their own folder; TearDown puts this one back.
        defaultPath_ = path_getdefault();
        folder = g_home + "/lessons";
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The calendar is shared by the process. A new one keeps events recorded by an earlier
        // test from making a lesson count as started or completed.
        zov::browserui::freeSharedCalendar();
        zov::browserui::makeSharedCalendar();
        g_announced.clear();
        g_packageFolders.clear();
        zovtest::consoleLines();
    }
    void TearDown() override
    {
        for (t_lesson *x : owned_)
            object_free(x);
        zov::docs::forgetCatalogue();
        // The ids of known lessons are kept in the preferences, which outlast a test. Left there,
        // an id such as "a" would no longer count as new in the next test that uses it.
        if (t_dictionary *prefs = simpleprefs_dictionary())
            dictionary_deleteentry(prefs, gensym("knownlessons"));
        zov::browserui::freeSharedCalendar();
        path_setdefault(defaultPath_, 0);
        ViewTest::TearDown();
    }

    void write(const std::string &relative, const std::string &text)
    {
        const fs::path file = fs::path(folder) / relative;
        // Missing folders on the way are made, so "pack/deep/er/beta.zovlesson" needs one call. A
        // file of the same name is replaced.
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    static short folderId(const std::string &path)
    {
        short id = 0;
        char name[MAX_PATH_CHARS];
        // The slash at the end makes the whole path name a folder and leaves the file name empty.
        // A folder that can't be found gives 0.
        return path_frompathname((path + "/").c_str(), &id, name) == 0 ? id : 0;
    }
    /* The file, written into the test's folder, read as a lesson the test frees. */
    t_lesson *read(const std::string &json, const std::string &name = "test.zovlesson")
    {
        // Calls without a name reuse one file and overwrite it; lessons read from it earlier stay
        // in memory and in owned_.
        write(name, json);
        t_lesson *x = zov::docs::lesson_open(name.c_str(), folderId(folder), 0);
        if (x)
            owned_.push_back(x);
        return x;
    }
    static long state(t_lesson *x, long *result = nullptr)
    {
        // Starts at -1, which is no lesson state, so a status call that fills in nothing can't
        // pass for one that found "not started", which is 0.
        long s = -1;
        t_datetime date{};
        const long r = lesson_status(x, &date, &s);
        if (result)
            *result = r;
        return s;
    }
    /* Titles of the catalogue's lessons in order. */
    static std::vector<std::string> catalogueTitles()
    {
        std::vector<std::string> titles;
        t_linklist *list = zov::docs::catalogueLessons();
        // Without a catalogue the result is empty, which looks the same as a catalogue without
        // lessons.
        for (t_llelem *node = list ? list->head : nullptr; node; node = node->next)
            titles.push_back(static_cast<t_lesson *>(node->thing)->title->s_name);
        return titles;
    }

    std::string folder;
    std::vector<t_lesson *> owned_;
    short defaultPath_ = 0;
    static inline zov::NeighbourServices previous_{};
    static inline t_object *listener_ = nullptr;
};

TEST_F(LessonTest, StepTimesAreMillisecondsFromNumbersOrMinutesSecondsAndHundredths)
{
    struct Case {
        const char *start;
        double ms;
    };
    // A number is milliseconds as it stands. In a text the fields are minutes, seconds and
    // hundredths: "1:30:50" is 60000 + 30000 + 500 = 90500, and a lone "2" is two minutes, 120000.
    // A field that is no number or overflows counts 0, so "x:5" leaves 5000 and the twenty-digit
    // minutes leave only the 1000 of their second. Arrays and dictionaries give 0.
    const Case cases[] = {
        {"\"1:30:50\"", 90500},
        {"2500", 2500},
        {"12.5", 12.5},
        {"-250", -250},
        {"\"99999:99:99\"", 99999.0 * 60000 + 99 * 1000 + 990},
        {"\"x:5\"", 5000},
        {"\"2\"", 120000},
        {"\"99999999999999999999:1\"", 1000},
        {"\"\"", 0},
        {"[1, 2]", 0},
        {"{\"a\": 1}", 0},
    };
    for (const Case &c : cases) {
        t_lesson *x = read(std::string(R"({"files": {"movie": "m.mov"}, "steps": [{"start": )") + c.start + "}]}");
        ASSERT_NE(x, nullptr) << c.start;
        ASSERT_EQ(x->stepcount, 1) << c.start;
        EXPECT_DOUBLE_EQ(x->steps[0].start, c.ms) << c.start;
    }
    // JSON has no way to write these two values, so the conversion is called directly with an
    // atom.
    for (double f : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        t_atom a;
        atom_setfloat(&a, f);
        EXPECT_EQ(zov::docs::lessonTime(&a), 0) << f;
    }
}

TEST_F(LessonTest, AStepWithoutStopEndsWhereTheNextBeginsAndTheLastIsOpen)
{
    t_lesson *x = read(R"({"metadata": {"title": "Basics", "estimated_time": 12, "description": "First steps",
                           "level": "advanced", "sequence": 4, "topics": ["Audio", "MIDI"], "id": "basics"},
                           "files": {"start_patcher": "start.zovpat", "end_patcher": "end.zovpat", "movie": "m.mov"},
                           "steps": [{"start": 1000, "description": "one", "comment": "c1", "name": "p1.html"},
                                     {"start": "0:02:00", "stop": 2500, "number": 9},
                                     {"start": 4000}]})");
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(x->title->s_name, "Basics");
    EXPECT_EQ(x->estimatedtime, 12);
    EXPECT_STREQ(x->description, "First steps");
    EXPECT_EQ(x->level, 2);
    EXPECT_EQ(x->sequence, 4);
    EXPECT_STREQ(x->id->s_name, "basics");
    EXPECT_STREQ(x->startpatcher->s_name, "start.zovpat");
    EXPECT_STREQ(x->endpatcher->s_name, "end.zovpat");
    EXPECT_EQ(x->hasmovie, 1);
    EXPECT_EQ(x->coverimage, nullptr);
    ASSERT_EQ(x->stepcount, 3);
    // The first step has no stop and takes the start of the second, "0:02:00" or 2000. The second
    // keeps its own 2500 although the third begins at 4000, and the last has no successor, which
    // -1 marks as open.
    const double stops[] = {2000, 2500, -1};
    // A step without a number gets its place counted from 1, so the 9 given to the second doesn't
    // shift the third, which is still 3.
    const int64_t numbers[] = {1, 9, 3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(x->steps[i].stop, stops[i]) << i;
        EXPECT_EQ(x->steps[i].number, numbers[i]) << i;
        EXPECT_EQ(x->steps[i].name, nullptr) << "a movie lesson keeps no pages";
    }
    EXPECT_STREQ(x->steps[0].description, "one");
    EXPECT_STREQ(x->steps[0].comment, "c1");
    EXPECT_EQ(x->steps[1].description, nullptr);
    EXPECT_TRUE(lesson_hastopic(x, gensym("MIDI")));
    EXPECT_FALSE(lesson_hastopic(x, gensym("Video")));
}

TEST_F(LessonTest, ALessonWithoutAMovieIsAnHtmlLessonWhoseStepsKeepTheirPages)
{
    fs::create_directories(folder + "/pages");
    // An empty movie name counts as no movie. The second step names no page and gets the empty
    // symbol, where a step of a movie lesson has a null name.
    t_lesson *x = read(R"({"files": {"movie": "", "html": "pages", "htmlintro": "intro.html"},
                           "steps": [{"name": "one.html"}, {}]})");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->hasmovie, 0);
    ASSERT_EQ(x->stepcount, 2);
    EXPECT_STREQ(x->steps[0].name->s_name, "one.html");
    EXPECT_STREQ(x->steps[1].name->s_name, "");
    EXPECT_STREQ(x->htmlintro->s_name, "intro.html");
    // Returns 0 and fills in contentpath when the page folder exists. For a folder that isn't
    // there the result is not 0 and contentpath stays 0.
    ASSERT_EQ(lesson_resolvecontenturl(x), 0);
    EXPECT_EQ(x->contentpath, folderId(folder + "/pages"));

    t_lesson *missing = read(R"({"files": {"html": "nowhere"}})", "other.zovlesson");
    ASSERT_NE(missing, nullptr);
    EXPECT_NE(lesson_resolvecontenturl(missing), 0);
    EXPECT_EQ(missing->contentpath, 0);
}

TEST_F(LessonTest, EntriesOfTheWrongKindTakeTheirDefaults)
{
    struct Case {
        const char *json;
        const char *title;
        int64_t level;
        int64_t steps;
    };
    // A missing or wrongly typed title falls back to the file's name without its extension, here
    // "wrong". The level has to be one of the known words: "intermediate" is 1, while "expert" and
    // the number 2 both end as 0. Steps must be an array, so the dictionary gives none, but each
    // element of an array counts, which makes three of [3, "x", {"start": 10}].
    const Case cases[] = {
        {R"({"metadata": {"level": "expert"}})", "wrong", 0, 0},
        {R"({"metadata": {"title": 5, "level": 2, "sequence": "x", "topics": "Audio"}})", "wrong", 0, 0},
        {R"({"metadata": [1, 2], "files": "x", "steps": {"start": 1}})", "wrong", 0, 0},
        {R"({"metadata": {"title": "Kept", "level": "intermediate"}, "steps": [3, "x", {"start": 10}]})", "Kept", 1,
         3},
        {R"({"steps": []})", "wrong", 0, 0},
    };
    for (const Case &c : cases) {
        t_lesson *x = read(c.json, "wrong.zovlesson");
        ASSERT_NE(x, nullptr) << c.json;
        EXPECT_STREQ(x->title->s_name, c.title) << c.json;
        EXPECT_EQ(x->level, c.level) << c.json;
        EXPECT_EQ(x->sequence, 0) << c.json;
        EXPECT_STREQ(x->id->s_name, "") << c.json;
        EXPECT_EQ(x->stepcount, c.steps) << c.json;
    }
    /* Elements that are not dictionaries are steps of defaults; the one before the dictionary
       ends where it starts. */
    t_lesson *x = owned_[3];
    EXPECT_EQ(x->steps[0].start, 0);
    EXPECT_EQ(x->steps[1].stop, 10);
    EXPECT_EQ(x->steps[1].number, 2);
    EXPECT_EQ(x->steps[2].stop, -1);
}

TEST_F(LessonTest, AHundredThousandStepsAreRead)
{
    std::string json = R"({"files": {"movie": "m.mov"}, "steps": [)";
    // Starts lie ten apart, so step i stops at (i + 1) * 10: step 50000 at 500010. The count of
    // 100000 is more than sixteen bits can hold, and the last step's default number has to reach
    // it.
    for (int i = 0; i < 100000; ++i)
        json += (i ? ",{\"start\":" : "{\"start\":") + std::to_string(i * 10) + "}";
    json += "]}";
    t_lesson *x = read(json);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->stepcount, 100000);
    EXPECT_EQ(x->steps[50000].stop, 500010);
    EXPECT_EQ(x->steps[99999].stop, -1);
    EXPECT_EQ(x->steps[99999].number, 100000);
}

TEST_F(LessonTest, AFileThatDoesNotReadMakesNoLessonAndSaysSo)
{
    // The first text doesn't parse, the second parses but is an array and not a dictionary, and
    // the third is an empty file. The message is searched for among the console's lines, so
    // further lines beside it do no harm.
    for (const char *text : {"not json", "[1, 2]", ""}) {
        write("bad.zovlesson", text);
        zovtest::consoleLines();
        EXPECT_EQ(zov::docs::lesson_open("bad.zovlesson", folderId(folder), 0), nullptr) << text;
        const std::vector<std::string> said = zovtest::consoleTexts();
        EXPECT_NE(std::find(said.begin(), said.end(), "lesson bad.zovlesson: can't open"), said.end()) << text;
    }
    EXPECT_EQ(zov::docs::lesson_open("absent.zovlesson", folderId(folder), 0), nullptr);
}

TEST_F(LessonTest, TheStateFollowsTheCalendarUnlessTheLessonIsOpenOrRemote)
{
    t_lesson *x = read(R"({"metadata": {"title": "Basics"}})");
    ASSERT_NE(x, nullptr);
    long result = -1;
    EXPECT_EQ(state(x, &result), LESSON_NOTSTARTED);
    EXPECT_EQ(result, 0);
    // The second argument tells the events apart: 0 records a start, 1 a completion. Each is
    // announced, hence two entries for the same lesson. The status call returns 1 once the state
    // comes from a recorded event, and 0 before that.
    lesson_addevent(x, 0);
    EXPECT_EQ(state(x, &result), LESSON_STARTED);
    EXPECT_EQ(result, 1);
    lesson_addevent(x, 1);
    EXPECT_EQ(state(x, &result), LESSON_COMPLETED);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(g_announced, (std::vector<void *>{x, x}));

    // For the state it only matters that the field is set, so a plain view serves as the open
    // patcher. The result goes back to 0 because the state no longer comes from the calendar.
    t_object *open = newView();
    x->workpatcher = open;
    EXPECT_EQ(state(x, &result), LESSON_INPROGRESS) << "open beats completed";
    EXPECT_EQ(result, 0);
    // The view was only lent to the lesson, so the field is emptied before TearDown frees the
    // lesson.
    x->workpatcher = nullptr;

    t_lesson *remote = lesson_new();
    owned_.push_back(remote);
    // The last argument marks the dictionary as a remote record. Such a lesson counts as having a
    // movie but has no steps, and its downloading flag decides between the two remote states.
    lesson_fromdictionary(remote, dictionary_sprintf("@remote {url: \"https://host/a.zip\" size: 12}"), 1);
    EXPECT_EQ(state(remote), LESSON_NOTDOWNLOADED);
    remote->downloading = 1;
    EXPECT_EQ(state(remote), LESSON_DOWNLOADING);
    EXPECT_EQ(remote->hasmovie, 1);
    EXPECT_EQ(remote->stepcount, 0);
}

TEST_F(LessonTest, RefillingALessonKeepsNothingOfItsOldDictionary)
{
    t_lesson *x = read(R"({"metadata": {"description": "old", "topics": ["Old"]}, "files": {"movie": "m.mov"},
                           "steps": [{"start": 1}, {"start": 2}]})");
    ASSERT_NE(x, nullptr);
    t_dictionary *fresh = nullptr;
    write("fresh.zovlesson", R"({"files": {"movie": "m.mov"}, "steps": [{"start": 7}]})");
    ASSERT_EQ(dictionary_read("fresh.zovlesson", folderId(folder), &fresh), ZOV_ERR_NONE);
    lesson_fromdictionary(x, fresh, 0);
    // The new file has no metadata and a single step, so a description, topic or second step found
    // now could only be left over from the old one.
    EXPECT_STREQ(x->description, "");
    EXPECT_FALSE(lesson_hastopic(x, gensym("Old")));
    ASSERT_EQ(x->stepcount, 1);
    EXPECT_EQ(x->steps[0].start, 7);
}

TEST_F(LessonTest, StatesHaveTextsAndColoursAndOthersFallBack)
{
    // The order is that of the state constants, since the loop uses the index as the state.
    const char *texts[] = {"Not Started", "Started", "Completed", "In Progress", "Not Downloaded", "Downloading"};
    for (long s = 0; s < 6; ++s)
        EXPECT_STREQ(lesson_statetext(s), texts[s]);
    EXPECT_STREQ(lesson_statetext(-1), "");
    EXPECT_STREQ(lesson_statetext(6), "");
    t_jrgba todo{}, other{}, remote{}, expected{};
    lesson_colorforstate(0, &todo);
    // 42 is no state and takes the colour of state 0. State 4, "Not Downloaded", has to match the
    // colour registered as "lesson_remote".
    lesson_colorforstate(42, &other);
    EXPECT_EQ(std::vector<double>({todo.red, todo.green, todo.blue, todo.alpha}),
              std::vector<double>({other.red, other.green, other.blue, other.alpha}));
    lesson_colorforstate(4, &remote);
    jcolor_getcolor(gensym("lesson_remote"), &expected, nullptr);
    EXPECT_EQ(std::vector<double>({remote.red, remote.green, remote.blue, remote.alpha}),
              std::vector<double>({expected.red, expected.green, expected.blue, expected.alpha}));
}

TEST_F(LessonTest, TopicsAreListedOnceAndSorted)
{
    read(R"({"metadata": {"topics": ["zeta", "Audio", "midi"]}})", "a.zovlesson");
    read(R"({"metadata": {"topics": ["Audio", "beta"]}})", "b.zovlesson");
    long count = 0;
    t_symbol **names = nullptr;
    lesson_gettopics(&count, &names);
    std::vector<std::string> got;
    for (long i = 0; i < count; ++i)
        got.push_back(names[i]->s_name);
    // The caller frees the array of names but not the symbols in it.
    sysmem_freeptr(names);
    std::vector<std::string> sorted = got;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(got, sorted);
    // "Audio" belongs to both lessons and is listed once. These four names have the same order
    // with or without regard to case, so the test leaves open which rule applies.
    EXPECT_EQ(got, (std::vector<std::string>{"Audio", "beta", "midi", "zeta"}));
}

TEST_F(LessonTest, TheDrawerIsAbout38HundredthsOfTheDisplayAtMost500)
{
    // 38 hundredths of 1280 is 486.4, cut to 486, and of 800 it is 304. For 1440 it would be
    // 547.2, so the limit of 500 applies.
    const std::pair<double, long> cases[] = {{1440, 500}, {1280, 486}, {800, 304}, {0, 0}};
    for (const auto &[width, drawer] : cases)
        EXPECT_EQ(zov::docs::drawerWidthFor(width), drawer) << width;
}

TEST_F(LessonTest, ShowingMakesAnUntitledWorkingCopyOnceAndItsCloseEndsTheWork)
{
    write("start.zovpat", R"({"patcher": {"rect": [10, 10, 300, 200], "boxes": [], "lines": []}})");
    t_lesson *x = read(R"({"metadata": {"title": "Basics"}, "files": {"start_patcher": "start.zovpat"}})");
    ASSERT_NE(x, nullptr);
    // The lesson names its start patcher without a folder, so the default path is pointed at the
    // folder that holds it.
    path_setdefault(folderId(folder), 0);
    lesson_show(x);
    ASSERT_NE(x->workpatcher, nullptr);
    EXPECT_EQ(state(x), LESSON_INPROGRESS);
    t_object *patcher = x->workpatcher;
    EXPECT_STREQ(object_attr_getsym(patcher, gensym("name"))->s_name, "lesson Basics");
    // An empty file name means the copy isn't tied to start.zovpat, the file it was made from.
    EXPECT_STREQ(object_attr_getsym(patcher, gensym("filename"))->s_name, "");
    const size_t events = g_announced.size();
    lesson_show(x);
    EXPECT_EQ(x->workpatcher, patcher);
    EXPECT_EQ(g_announced.size(), events) << "showing an open lesson records nothing";
    // Closing the patcher clears the lesson's pointer to it and announces the change. The state
    // then comes from the calendar again, where the first lesson_show left a start but no
    // completion.
    object_free(patcher);
    EXPECT_EQ(x->workpatcher, nullptr);
    EXPECT_EQ(g_announced.back(), x);
    EXPECT_EQ(state(x), LESSON_STARTED);
}

TEST_F(LessonTest, OpenLessonOpensAFileFoundByNameAndIgnoresEverythingElse)
{
    write("found.zovlesson", R"({"metadata": {"title": "Found"}})");
    path_setdefault(folderId(folder), 0);
    struct Case {
        std::vector<t_atom> atoms;
        bool opened;
    };
    t_atom number;
    atom_setlong(&number, 3);
    // No argument, a number and a name that leads to no file are ignored without an announcement;
    // only the last case opens a lesson.
    const Case cases[] = {
        {{}, false},
        {{number}, false},
        {{symbolAtom("missing.zovlesson")}, false},
        {{symbolAtom("found.zovlesson")}, true},
    };
    for (const Case &c : cases) {
        g_announced.clear();
        std::vector<t_atom> atoms = c.atoms;
        zov_openlesson(nullptr, gensym("openlesson"), static_cast<long>(atoms.size()), atoms.data());
        EXPECT_EQ(g_announced.size(), c.opened ? 1u : 0u) << atoms.size();
        // The message hands back no lesson. The announcement is the test's way to it, and putting
        // it in owned_ has TearDown free it.
        if (!g_announced.empty())
            owned_.push_back(static_cast<t_lesson *>(g_announced.front()));
    }
    t_symbol *kind = nullptr;
    t_datetime date{};
    // Opening also left an event in the calendar under the file's name, which the search finds
    // again and reports as of the kind "lesson".
    calendar_search("found.zovlesson", gensym("zLsn"), 0, &date, &kind);
    EXPECT_EQ(kind, gensym("lesson"));
}

TEST_F(LessonTest, TheCatalogueListsUnsequencedLessonsByTitleThenBySequence)
{
    // A sequence of -1 stands for a lesson without a place of its own. The files also cover the
    // scan: lessons in nested folders are found, "alpha.zovlesson.old" is taken although its name
    // goes on after the extension, and the text file and the one that doesn't parse are left out.
    write("pack/two.zovlesson", R"({"metadata": {"title": "Two", "sequence": 2}})");
    write("pack/deep/er/beta.zovlesson", R"({"metadata": {"title": "Beta", "sequence": -1}})");
    write("pack/one.zovlesson", R"({"metadata": {"title": "One", "sequence": 1}})");
    write("pack/alpha.zovlesson.old", R"({"metadata": {"title": "alpha", "sequence": -1}})");
    write("pack/notes.txt", R"({"metadata": {"title": "Notes"}})");
    write("pack/broken.zovlesson", "{");
    g_packageFolders = {folderId(folder + "/pack")};
    lessonbrowser_findlessons();
    // "alpha" before "Beta" shows that case is ignored, since a plain comparison of characters
    // would put the capital first. The two with a sequence follow as 1 and 2.
    EXPECT_EQ(catalogueTitles(), (std::vector<std::string>{"alpha", "Beta", "One", "Two"}));

    write("pack/late.zovlesson", R"({"metadata": {"title": "Late", "sequence": -1}})");
    lessonbrowser_findlessons();
    EXPECT_EQ(catalogueTitles().size(), 4u) << "a catalogue that holds lessons is not scanned again";
}

TEST_F(LessonTest, CoversComeFromTheCacheFolderAndMissingOnesAreLeftOut)
{
    char cacheName[MAX_PATH_CHARS], cache[MAX_PATH_CHARS];
    ASSERT_EQ(path_topathname(zovcache_getpath(), "", cacheName), 0);
    // JUCE needs an absolute path with slashes, so the cache folder's name is converted before it
    // is used.
    ASSERT_EQ(path_nameconform(cacheName, cache, PATH_STYLE_SLASH, PATH_TYPE_BOOT), 0);
    // The size is unusual enough to recognise: the cover found later has to be 6 pixels wide.
    juce::Image picture(juce::Image::ARGB, 6, 4, true);
    {
        // The inner block closes the stream before the lessons are scanned, so the scan meets a
        // finished file.
        juce::FileOutputStream out(juce::File(juce::String(cache)).getChildFile("lessoncover.png"));
        ASSERT_TRUE(out.openedOk());
        out.truncate();
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, out));
    }
    write("pack/a.zovlesson", R"({"metadata": {"title": "A"}, "files": {"coverimage": "lessoncover.png"}})");
    write("pack/b.zovlesson", R"({"metadata": {"title": "B"}, "files": {"coverimage": "absentcover.png"}})");
    g_packageFolders = {folderId(folder + "/pack")};
    const short before = path_getdefault();
    lessonbrowser_findlessons();
    // Covers are looked up by name in the cache folder; the default path has to come out of the
    // scan as it went in.
    EXPECT_EQ(path_getdefault(), before);
    t_linklist *list = zov::docs::catalogueLessons();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->head, nullptr);
    auto *a = static_cast<t_lesson *>(list->head->thing);
    auto *b = static_cast<t_lesson *>(list->head->next->thing);
    // Both lessons have the default sequence 0, and for equal sequences the sort rule doesn't look
    // at titles, so either may come first.
    if (a->title == gensym("B"))
        std::swap(a, b);
    ASSERT_STREQ(a->title->s_name, "A");
    t_jsurface *cover = zov::docs::catalogueCover(a);
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(cover), 6);
    EXPECT_EQ(zov::docs::catalogueCover(b), nullptr);
    // The cache folder is shared by the whole run, so the picture is taken out again for the tests
    // that follow.
    juce::File(juce::String(cache)).getChildFile("lessoncover.png").deleteFile();
}

TEST_F(LessonTest, TheSortRulePutsTheUnsequencedFirstAndComparesTitlesIgnoringCase)
{
    struct Case {
        int64_t seqA;
        const char *titleA;
        int64_t seqB;
        const char *titleB;
        long before;
    };
    // A result of 1 puts the first lesson before the second. Titles are compared only when both
    // sequences are -1, and equal titles then give 1. Two lessons with the same sequence 2 give 0
    // although "a" precedes "b".
    const Case cases[] = {
        {-1, "b", 3, "a", 1}, {3, "a", -1, "b", 0}, {-1, "Alpha", -1, "beta", 1}, {-1, "beta", -1, "Alpha", 0},
        {-1, "same", -1, "SAME", 1}, {1, "x", 2, "a", 1}, {2, "a", 1, "x", 0}, {2, "a", 2, "b", 0},
    };
    for (const Case &c : cases) {
        // Zeroed structs on the stack are enough here, because the rule reads just the sequence
        // and the title. They are not real objects and must not be freed as such.
        t_lesson a{}, b{};
        a.sequence = c.seqA;
        a.title = gensym(c.titleA);
        b.sequence = c.seqB;
        b.title = gensym(c.titleB);
        EXPECT_EQ(lessonbrowser_sort(&a, &b), c.before) << c.seqA << c.titleA << " " << c.seqB << c.titleB;
    }
}

TEST_F(LessonTest, LessonsAreNewForOneRunOnly)
{
    write("pack/a.zovlesson", R"({"metadata": {"title": "A", "id": "a"}})");
    write("pack/b.zovlesson", R"({"metadata": {"title": "B", "id": "b"}})");
    write("pack/anonymous.zovlesson", R"({"metadata": {"title": "C"}})");
    g_packageFolders = {folderId(folder + "/pack")};
    auto newFlags = [] {
        std::vector<std::pair<std::string, int>> flags;
        t_linklist *list = zov::docs::catalogueLessons();
        for (t_llelem *node = list ? list->head : nullptr; node; node = node->next) {
            auto *x = static_cast<t_lesson *>(node->thing);
            flags.emplace_back(x->title->s_name, x->isnew);
        }
        // All three lessons share the sequence 0, so their order in the catalogue isn't settled;
        // sorting by title makes the lists comparable.
        std::sort(flags.begin(), flags.end());
        return flags;
    };
    lessonbrowser_findlessons();
    using Flags = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(newFlags(), (Flags{{"A", 1}, {"B", 1}, {"C", 1}}));
    lessonbrowser_saveknownlessons();

    // Saving the known lessons and then forgetting the catalogue plays the end of one run and the
    // start of the next within a single process. The forgetting is needed because a filled
    // catalogue isn't scanned again.
    zov::docs::forgetCatalogue();
    write("pack/d.zovlesson", R"({"metadata": {"title": "D", "id": "d"}})");
    lessonbrowser_findlessons();
    // A and B are recognised by their saved ids. C has no id to be remembered by and is new in
    // each run, and D was added in between.
    EXPECT_EQ(newFlags(), (Flags{{"A", 0}, {"B", 0}, {"C", 1}, {"D", 1}}));
}

/* The movie the lesson window's movie box plays through: its length and size by file name, its
   time moved by the test as if it played. */
struct FakeMovie {
    // Has to be the first member, since the object functions treat a pointer to the struct as a
    // pointer to its t_object.
    t_object ob;
    t_atom_long duration, isplaying, time;
    t_atom_long dim[2];
};
// What reading a file name gives: the duration in milliseconds and the picture's size. SetUp fills
// the table of these afresh for each test.
struct MovieFile {
    t_atom_long duration, width, height;
};
std::map<std::string, MovieFile> g_movies;
// The movie made last. Tests read and change its fields directly, which is how they see where the
// window sought to and whether it plays.
FakeMovie *g_movie = nullptr;
t_class *g_movieClass = nullptr;

void *movieNew(t_symbol *, long, t_atom *)
{
    g_movie = static_cast<FakeMovie *>(object_alloc(g_movieClass));
    return g_movie;
}
void movieFree(FakeMovie *x)
{
    // A test may open several windows that all live until TearDown, which frees the oldest first.
    // An older movie then goes while this pointer names a newer one, so it is cleared only by its
    // own movie.
    if (g_movie == x)
        g_movie = nullptr;
}
void movieRead(FakeMovie *x, t_symbol *, long argc, t_atom *argv)
{
    const auto found = g_movies.find(argc > 0 ? atom_getsym(argv)->s_name : "");
    // An unknown name leaves the duration and size as they were, so "none.mov" reads as a movie of
    // no length. A message without arguments looks up the empty name and ends here as well.
    if (found == g_movies.end())
        return;
    x->duration = found->second.duration;
    x->dim[0] = found->second.width;
    x->dim[1] = found->second.height;
}
// Starting and stopping only change the flag. The time stands still until a test moves it, so
// nothing depends on the clock.
void movieStart(FakeMovie *x) { x->isplaying = 1; }
void movieStop(FakeMovie *x) { x->isplaying = 0; }

void registerMovie()
{
    // The window and the browser suites both come through here, and the class may be made only
    // once in a process.
    if (g_movieClass)
        return;
    t_class *c = class_new("vor.movie", zov::asMethod(&movieNew), zov::asMethod(&movieFree), sizeof(FakeMovie),
                           nullptr, ATOM_VARLIST, 0);
    // The attributes lie directly on the struct's fields, without accessors, so a seek that sets
    // "time" shows in g_movie->time at once, and what a test writes there is what the window reads
    // next.
    class_addattr(c, attr_offset_new("duration", gensym("long"), 0, nullptr, nullptr, offsetof(FakeMovie, duration)));
    class_addattr(c, attr_offset_new("movie_isplaying", gensym("long"), 0, nullptr, nullptr,
                                     offsetof(FakeMovie, isplaying)));
    class_addattr(c, attr_offset_new("time", gensym("long"), 0, nullptr, nullptr, offsetof(FakeMovie, time)));
    class_addattr(c, attr_offset_array_new("movie_dim", gensym("long"), 2, 0, nullptr, nullptr, 0,
                                           offsetof(FakeMovie, dim)));
    class_addmethod(c, zov::asMethod(&movieRead), "read", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&movieStart), "start", 0);
    class_addmethod(c, zov::asMethod(&movieStop), "stop", 0);
    class_register(gensym("box"), c);
    g_movieClass = c;
}

/* The web box an HTML lesson's window makes: the pages it is told to read, in order. */
std::vector<std::string> g_pagesRead;
t_class *g_pageClass = nullptr;

struct PageBox {
    t_jbox box;
};
void *pageNew(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<PageBox *>(object_alloc(g_pageClass));
    // Freeing an object whose box part failed to set up runs pageFree as well; the null result
    // tells the caller that there is no box.
    if (x && jbox_new(&x->box, 0, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    if (x)
        jbox_ready(&x->box);
    return x;
}
void pageFree(PageBox *x) { jbox_free(&x->box); }
// Nothing is loaded; the order of the names is what the HTML lesson's test compares.
void pageRead(PageBox *, t_symbol *file) { g_pagesRead.push_back(file ? file->s_name : ""); }

void registerPage()
{
    if (g_pageClass)
        return;
    t_class *c = class_new("jweb", zov::asMethod(&pageNew), zov::asMethod(&pageFree), sizeof(PageBox), nullptr,
                           ATOM_VARLIST, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    // The box behaviour is added before class_register, which completes the class.
    jbox_initclass(c, 0);
    class_addmethod(c, zov::asMethod(&pageRead), "readfile", ATOM_SYMBOL, 0);
    class_register(gensym("box"), c);
    g_pageClass = c;
}

// Opens lesson windows over the fake movie and drives them by hand: press sends the notification
// of a clicked button, and playTo sets the movie's time and runs one turn of the window's loop.
// TearDown frees the windows before the base class frees the lessons they show.
class LessonWindowTest : public LessonTest {
protected:
    static void SetUpTestSuite()
    {
        LessonTest::SetUpTestSuite();
        zov::browserui::browserboxes_initclasses();
        svgcolor_initclass();
        closebutton_initclass();
        markup_initclass();
        lessonwindow_initclass();
        registerMovie();
        registerPage();
    }
    void SetUp() override
    {
        LessonTest::SetUp();
        // 30 seconds fit the three ten-second steps of threeSteps exactly; 125 seconds give a
        // duration with both minutes and seconds, 02:05.
        g_movies = {{"m.mov", {30000, 640, 480}}, {"long.mov", {125000, 640, 480}}};
        // The place a popup was dragged to is remembered outside the windows. It is reset before
        // and after each test, so dragging in one can't move the popups of another.
        zov::docs::lessondescResetOrigin();
    }
    void TearDown() override
    {
        for (t_object *w : windows_)
            object_free(w);
        windows_.clear();
        zov::docs::lessondescResetOrigin();
        LessonTest::TearDown();
    }

    /* A movie lesson of three ten-second steps in a window of its own. */
    t_object *threeSteps(const char *movie = "m.mov")
    {
        // None of the steps has a stop, so the first runs from 0 to 10000, the second to 20000,
        // and the third is open and ends with the movie.
        lesson_ = read(std::string(R"({"metadata": {"title": "T", "description": "Heading"},
            "files": {"movie": ")") + movie + R"("},
            "steps": [{"start": 0, "description": "one", "comment": "c1"},
                      {"start": 10000, "description": "two", "comment": "c2"},
                      {"start": 20000, "description": "three", "comment": "c3"}]})");
        return open(lesson_);
    }
    t_object *open(t_lesson *x)
    {
        // Without an owner the lesson gets a window of its own, which the test has to free; one
        // test below passes a patcher view instead.
        t_object *w = x ? lessonwindow_new(x, nullptr) : nullptr;
        if (w) {
            windows_.push_back(w);
            showFirst(w);
        }
        return w;
    }
    /* The first step display and the completion panel's operations wait for the queues. */
    static void runQueues()
    {
        // Work run from one queue can put more work on the other, so both are emptied in turn for
        // several rounds.
        for (int i = 0; i < 20; ++i) {
            sched_dequeue();
            sysqelem_dequeue();
        }
    }
    static void showFirst(t_object *) { runQueues(); }
    static zov::docs::LessonWindowState state(t_object *w) { return zov::docs::lessonWindowState(w); }
    static void press(t_object *button) { object_notify(button, gensym("mouseup"), nullptr); }
    /* The movie played on to the time (milliseconds), then one turn of the window's loop. */
    static void playTo(t_object *w, t_atom_long ms)
    {
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_NE(g_movie, nullptr);
        g_movie->time = ms;
        zov::docs::lessonWindowPoll(w);
    }
    static std::string text(t_object *comment)
    {
        t_symbol *s = comment ? object_attr_getsym(comment, gensym("text")) : nullptr;
        return s ? s->s_name : "";
    }

    t_lesson *lesson_ = nullptr;
    std::vector<t_object *> windows_;
};

TEST_F(LessonWindowTest, TheTimeReadsMinutesAndSecondsOfThePositionAndTheDuration)
{
    struct Case {
        double position, duration;
        const char *text;
    };
    // Fractions of a second are dropped, so 61500 ms reads 01:01. Hours are not split off: 3600000
    // ms is 60:00. A negative position and a duration that is no number both read 00:00.
    const Case cases[] = {
        {61500, 125000, "01:01 / 02:05"},
        {0, 100, "00:00 / 00:00"},
        {59999, 3600000, "00:59 / 60:00"},
        {-5000, std::numeric_limits<double>::quiet_NaN(), "00:00 / 00:00"},
    };
    for (const Case &c : cases) {
        char out[64];
        zov::docs::lessonTimeText(c.position, c.duration, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.position;
    }
    t_object *w = threeSteps("long.mov");
    ASSERT_NE(w, nullptr);
    playTo(w, 61500);
    EXPECT_EQ(text(state(w).time), "01:01 / 02:05");
}

TEST_F(LessonWindowTest, WithAutostopTheMovieHaltsAtTheStepsEndAndTheNextPlayGoesOnWithTheNextStep)
{
    t_object *w = threeSteps();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(state(w).duration, 30000);
    EXPECT_EQ(text(state(w).heading), "Heading");
    EXPECT_EQ(text(state(w).counter), "Step 1 / 3");
    EXPECT_EQ(text(state(w).comment), "c1");
    EXPECT_EQ(state(w).intro, 1);
    press(state(w).play);
    EXPECT_EQ(state(w).intro, 0);
    EXPECT_EQ(g_movie->isplaying, 1);
    playTo(w, 5000);
    EXPECT_EQ(state(w).playing, 1);
    // The time 10000 is the stop of the first step and the start of the second. With autostop,
    // which is on from the beginning, the movie halts there and the step stays 0.
    playTo(w, 10000);
    EXPECT_EQ(g_movie->isplaying, 0) << "paused at the step's stop";
    EXPECT_EQ(state(w).step, 0);
    // One more turn of the loop finds the movie stopped and the window no longer playing.
    zov::docs::lessonWindowPoll(w);
    EXPECT_EQ(state(w).playing, 0);
    // From a halt at a step's end, Play goes on to the next step and seeks to its start instead of
    // resuming in the old one.
    press(state(w).play);
    EXPECT_EQ(state(w).step, 1);
    EXPECT_EQ(g_movie->time, 10000);
    EXPECT_EQ(g_movie->isplaying, 1);
    EXPECT_EQ(text(state(w).counter), "Step 2 / 3");
    EXPECT_EQ(text(state(w).comment), "c2");
}

TEST_F(LessonWindowTest, WithoutAutostopTheStepFollowsTheMovieAcrossItsSteps)
{
    t_object *w = threeSteps();
    ASSERT_NE(w, nullptr);
    // The command switches autostop over; the window begins with it on, so sending it once turns
    // it off.
    object_handlecommand(w, gensym("autostop"), 0, nullptr, nullptr);
    EXPECT_EQ(state(w).autostop, 0);
    press(state(w).play);
    playTo(w, 15000);
    EXPECT_EQ(state(w).step, 1);
    EXPECT_EQ(g_movie->isplaying, 1);
    playTo(w, 25000);
    EXPECT_EQ(state(w).step, 2);
    EXPECT_EQ(text(state(w).counter), "Step 3 / 3");
}

TEST_F(LessonWindowTest, PreviousInTheFirstQuarterOfAStepGoesBackLaterItReplaysTheStep)
{
    struct Case {
        t_atom_long at;
        int64_t step;
        t_atom_long movieTime;
    };
    // The second step runs from 10000 to 20000, so its first quarter ends at 12500, and that
    // moment still counts as inside. Up to there Previous goes to step 0 at time 0; from 12600 it
    // stays in step 1 and returns to 10000.
    const Case cases[] = {{12000, 0, 0}, {12500, 0, 0}, {12600, 1, 10000}, {19000, 1, 10000}};
    for (const Case &c : cases) {
        // Each case opens another lesson and window while the earlier ones stay open, and g_movie
        // is the movie of the newest.
        t_object *w = threeSteps();
        ASSERT_NE(w, nullptr);
        press(state(w).next);
        ASSERT_EQ(state(w).step, 1);
        playTo(w, c.at);
        press(state(w).previous);
        EXPECT_EQ(state(w).step, c.step) << c.at;
        EXPECT_EQ(g_movie->time, c.movieTime) << c.at;
        // The movie was not started in this test, and moving between steps must not start it.
        EXPECT_EQ(g_movie->isplaying, 0) << c.at;
    }
}

TEST_F(LessonWindowTest, TheLastStepRecordsCompletionOnceEvenShownAgain)
{
    t_object *w = threeSteps();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(state(w).completed, 0);
    press(state(w).next);
    EXPECT_EQ(state(w).completed, 0);
    // Counted after the second step, so the only announcement to come is that of the completion,
    // made on reaching the third.
    const size_t before = g_announced.size();
    press(state(w).next);
    EXPECT_EQ(text(state(w).counter), "Step 3 / 3");
    EXPECT_EQ(state(w).completed, 1);
    EXPECT_EQ(g_announced.size(), before + 1);
    EXPECT_EQ(LessonTest::state(lesson_), LESSON_COMPLETED);
    // Leads away from the last step and back to it, then to one millisecond before the movie's
    // end: chances to record the completion a second time.
    press(state(w).replay);
    press(state(w).next);
    playTo(w, 29999);
    EXPECT_EQ(g_announced.size(), before + 1) << "completion is recorded once";
    // On the last step Next no longer takes clicks, while Previous still does.
    EXPECT_EQ(object_attr_getlong(state(w).next, gensym("ignoreclick")), 1);
    EXPECT_EQ(object_attr_getlong(state(w).previous, gensym("ignoreclick")), 0);
}

TEST_F(LessonWindowTest, AnHtmlLessonShowsItsIntroPageThenEachStepsPageAsNextIsPressed)
{
    for (const char *page : {"pages/intro.html", "pages/one.html", "pages/two.html"})
        write(page, "<p>page</p>");
    struct Case {
        const char *html; /* the lesson's page folder */
        std::vector<std::string> pages; /* read at the opening, then after each of two Nexts */
    };
    /* in the path layer's form, which the web box turns into a file address */
    const auto page = [&](const char *name) {
        // The expected names are built by the same path function the window's file name has to
        // agree with; a folder that isn't there gives an empty text.
        char full[MAX_PATH_CHARS] = "";
        return path_topathname(folderId(folder + "/pages"), name, full) == 0 ? std::string(full) : std::string();
    };
    const Case cases[] = {
        {"pages", {page("intro.html"), page("one.html"), page("two.html")}},
        {"missing", {}}, /* a page folder that is not there shows no page */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.html);
        g_pagesRead.clear();
        t_lesson *x = read(std::string(R"({"metadata": {"title": "H"}, "files": {"html": ")") + c.html +
                           R"(", "htmlintro": "intro.html"}, "steps": [{"name": "one.html"}, {"name": "two.html"}]})");
        ASSERT_NE(x, nullptr);
        ASSERT_FALSE(x->hasmovie) << "a lesson without a movie is an HTML lesson";
        t_object *w = open(x);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(state(w).scrubber, nullptr) << "an HTML lesson has no movie transport";
        press(state(w).next);
        press(state(w).next);
        EXPECT_EQ(g_pagesRead, c.pages);
        // The steps are counted for the missing folder as well: both presses of Next move the
        // counter, and only the pages stay away.
        EXPECT_EQ(text(state(w).counter), "Step 2 / 2");
    }
}

TEST_F(LessonWindowTest, ALessonWithoutStepsShowsStepZeroOfZeroAndNeverCompletes)
{
    lesson_ = read(R"({"files": {"movie": "none.mov"}})", "empty.zovlesson");
    t_object *w = open(lesson_);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(state(w).duration, 100) << "a movie that reads as 0 ms counts 100";
    EXPECT_EQ(text(state(w).counter), "Step 0 / 0");
    for (t_object *b : {state(w).previous, state(w).next})
        EXPECT_EQ(object_attr_getlong(b, gensym("ignoreclick")), 1);
    // press sends the notification straight to the window, past the "ignoreclick" set on the
    // buttons. The window therefore has to cope by itself with transport commands when there is no
    // step to go to.
    press(state(w).play);
    press(state(w).next);
    press(state(w).previous);
    press(state(w).replay);
    zov::docs::lessonWindowPoll(w);
    EXPECT_EQ(state(w).completed, 0);
    EXPECT_EQ(state(w).popup, nullptr);
    // The calendar holds no event either: opening the window by itself doesn't count as a start.
    EXPECT_EQ(LessonTest::state(lesson_), LESSON_NOTSTARTED);
}

TEST_F(LessonWindowTest, TheLayoutKeepsTheMoviesAspectInTheSidebarsWidth)
{
    t_object *w = threeSteps();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(state(w).view, nullptr);
    t_rect r{0, 0, 250, 600};
    patcherview_set_rect(state(w).view, &r);
    ASSERT_EQ(state(w).rect[2], 250);
    struct Case {
        t_object *box;
        t_rect expected;
    };
    // The movie's height in a sidebar 250 wide: 250 * 480 / 640. The boxes below the movie are
    // placed from it, so the counter begins at 187.5 + 36 = 223.5, the 36 being the heading's
    // height.
    const double Hm = 187.5;
    const zov::docs::LessonWindowState s = state(w);
    // Counter and time share the width in halves of 125. The range and the scrubber have the same
    // rectangle and lie on top of each other. Previous, Next and Replay are 21 wide around the
    // middles 25, 175 and 225. The comment gets what remains below 297.5, here 302.5 high.
    const Case cases[] = {
        {s.heading, {0, 0, 250, 36}},          {s.movie, {0, 36, 250, Hm}},
        {s.counter, {0, Hm + 36, 125, 24}},    {s.time, {125, Hm + 36, 125, 24}},
        {s.range, {100, Hm + 68, 50, 27}},     {s.scrubber, {100, Hm + 68, 50, 27}},
        {s.previous, {14.5, Hm + 71, 21, 21}}, {s.next, {164.5, Hm + 71, 21, 21}},
        {s.replay, {214.5, Hm + 71, 21, 21}},  {s.play, {50, Hm + 60, 42, 42}},
        {s.comment, {0, Hm + 110, 250, 600 - (Hm + 110)}},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.box, nullptr);
        t_rect got{};
        jbox_get_patching_rect(c.box, &got);
        EXPECT_EQ(got.x, c.expected.x) << object_classname(c.box)->s_name;
        EXPECT_EQ(got.y, c.expected.y) << object_classname(c.box)->s_name;
        EXPECT_EQ(got.width, c.expected.width) << object_classname(c.box)->s_name;
        EXPECT_EQ(got.height, c.expected.height) << object_classname(c.box)->s_name;
    }
}

TEST_F(LessonWindowTest, ScrubbingSeeksIntoTheStepUnderTheScrubberAndResumesAPlayingMovie)
{
    t_object *w = threeSteps();
    ASSERT_NE(w, nullptr);
    t_object *scrubber = state(w).scrubber;
    ASSERT_NE(scrubber, nullptr);
    press(state(w).play);
    playTo(w, 1000);
    t_atom a;
    // Half of the 30000 ms is 15000, which lies in the second step.
    atom_setfloat(&a, 0.5);
    object_method_typed(scrubber, gensym("set"), 1, &a, nullptr);
    // Pressing makes the window read the scrubber's value, seek there and halt the movie.
    // Releasing starts it again because it was playing before the press.
    object_notify(scrubber, gensym("mousedown"), nullptr);
    EXPECT_EQ(g_movie->isplaying, 0);
    EXPECT_EQ(state(w).step, 1);
    EXPECT_EQ(g_movie->time, 15000);
    object_notify(scrubber, gensym("mouseup"), nullptr);
    EXPECT_EQ(g_movie->isplaying, 1);
}

TEST_F(LessonWindowTest, TheScrubberValueIsClampedToItsTrack)
{
    struct Case {
        double x, value;
    };
    // The track leaves 3.5 pixels free at both ends, so on a width of 200 it runs from 3.5 to
    // 196.5. At 100 the value is 96.5 / 193 = 0.5, and points beyond the ends give 0 or 1.
    const Case cases[] = {{0, 0}, {3.5, 0}, {100, 0.5}, {196.5, 1}, {400, 1}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(zov::docs::scrubberValueAt(c.x, 200), c.value) << c.x;
    t_jbox *b = make(R"({"zovclass": "scrubber", "patching_rect": [0, 0, 200, 10]})");
    ASSERT_NE(b, nullptr);
    for (double set : {1.5, -3.0, 0.25}) {
        t_atom a;
        atom_setfloat(&a, set);
        object_method_typed(b, gensym("set"), 1, &a, nullptr);
        double value = -1;
        // An untyped call that writes the value through the pointer. The -1 set before lies
        // outside the range, so a call that did nothing would show.
        object_method(b, gensym("getvalue"), &value);
        EXPECT_DOUBLE_EQ(value, std::clamp(set, 0.0, 1.0)) << set;
    }
}

TEST_F(LessonWindowTest, StepPopupsAreSizedByTheirTextAndOpenWhereTheLastWasDragged)
{
    double w = 0, h = 0;
    // The completion panel has a fixed size, whatever its text.
    zov::docs::lessondescSize(LESSONDESC_COMPLETED, "", &w, &h);
    EXPECT_EQ(w, 385);
    EXPECT_EQ(h, 142);
    double oneW = 0, oneH = 0, twoH = 0;
    zov::docs::lessondescSize(1, "a line", &oneW, &oneH);
    // 300 letters with a space in the middle, far too wide for one line, so the popup has to grow
    // in height.
    zov::docs::lessondescSize(1, std::string(300, 'w').insert(150, " ").c_str(), &w, &twoH);
    EXPECT_EQ(oneW, 220);
    // With 32 pixels taken off, the height of the popup for a single line splits into two equal
    // lines of whole pixels.
    const double line = (oneH - 32) / 2;
    EXPECT_GT(line, 10);
    EXPECT_EQ(line, std::floor(line)) << "whole lines";
    EXPECT_GT(twoH, oneH);

    const t_rect owner{100, 50, 600, 700}, popup{0, 0, 220, 60};
    // The anchor lies 600 from the owner's left edge, at 100 + 600 = 700. The introduction is
    // centred on it, 700 - 110 = 590, and 30 below the owner's top. A step's popup instead ends 20
    // to the right of the anchor, so it starts at 500, and lies 10 below the top.
    const t_rect intro = zov::docs::lessondescPlacement(LESSONDESC_INTRO, popup, owner, 600);
    EXPECT_EQ(intro.x, 700 - 110);
    EXPECT_EQ(intro.y, 80);
    const t_rect first = zov::docs::lessondescPlacement(1, popup, owner, 600);
    EXPECT_EQ(first.x, 700 + 20 - 220);
    EXPECT_EQ(first.y, 60);
    // A drag by -50 and 5 moves the popup of the next step from 500, 60 to 450, 65, while the
    // introduction keeps its place.
    zov::docs::lessondescDraggedTo(t_rect{first.x - 50, first.y + 5, 220, 60}, owner);
    const t_rect next = zov::docs::lessondescPlacement(2, popup, owner, 600);
    EXPECT_EQ(next.x, first.x - 50);
    EXPECT_EQ(next.y, first.y + 5);
    EXPECT_EQ(zov::docs::lessondescPlacement(LESSONDESC_INTRO, popup, owner, 600).x, intro.x)
        << "the introduction stays centred on the anchor";
}

TEST_F(LessonWindowTest, TheCaptionAndTheAnswerCommandFollowTheLesson)
{
    t_object *w = threeSteps();
    ASSERT_NE(w, nullptr);
    struct Case {
        const char *name;
        long shown;
        const char *caption;
    };
    const Case cases[] = {{"lessonbrowser", 1, "Hide Lesson"}, {"lessonbrowser", 0, "Show Lesson"}, {"other", 1, "kept"}};
    for (const Case &c : cases) {
        t_symbol *caption = gensym("kept");
        // The untyped call passes its arguments in pointer size, so the number is cast. The
        // caption goes in as "kept", and a command name the window doesn't know leaves it that
        // way.
        object_method(w, gensym("caption"), gensym(c.name), reinterpret_cast<void *>(c.shown), &caption);
        EXPECT_STREQ(caption->s_name, c.caption) << c.name << c.shown;
    }
    long enabled = 0;
    EXPECT_EQ(object_method(w, gensym("updatecommand"), gensym("showanswer"), &enabled), nullptr);
    EXPECT_EQ(object_commandenabled(w, gensym("lesson_related")), 0);
    EXPECT_EQ(object_commandenabled(w, gensym("autostop")), 1);
    // The answer is the lesson's end patcher. This lesson's file names none, so the command is
    // disabled until the field is set here.
    lesson_->endpatcher = gensym("answer.zovpat");
    EXPECT_EQ(object_commandenabled(w, gensym("showanswer")), 1);
}

/* This world has no patcher windows: the working patcher's view is made here, windowless. */
TEST_F(LessonWindowTest, InAWorkingPatchersSidebarThePopupFollowsTheStepsAndReplayRunsAfterTheClick)
{
    write("start.zovpat", R"({"patcher": {"rect": [10, 10, 600, 400], "boxes": [], "lines": []}})");
    lesson_ = read(R"({"metadata": {"title": "Basics"}, "files": {"start_patcher": "start.zovpat", "movie": "m.mov"},
        "steps": [{"start": 0, "description": "first"}, {"start": 10000}]})");
    ASSERT_NE(lesson_, nullptr);
    path_setdefault(folderId(folder), 0);
    lesson_show(lesson_);
    t_object *work = lesson_->workpatcher;
    ASSERT_NE(work, nullptr);
    t_atom a[2];
    // The view is made for the working patcher, with an empty name as the second argument.
    atom_setobj(a, work);
    atom_setsym(a + 1, gensym(""));
    auto *owner = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
    ASSERT_NE(owner, nullptr);
    // With an owner the lesson goes into that view's sidebar. This window isn't put in windows_,
    // because freeing the working patcher at the end takes it down.
    t_object *w = lessonwindow_new(lesson_, owner);
    ASSERT_NE(w, nullptr);
    showFirst(w);
    t_object *stored = nullptr;
    // The patcher keeps the lesson's view under this key.
    object_obex_lookup(work, gensym("##lessonview##"), &stored);
    EXPECT_EQ(stored, state(w).view);
    EXPECT_EQ(object_attr_getobj(owner, gensym("captionowner")), w);
    struct Step {
        void (*act)(LessonWindowTest &, t_object *);
        long popup;
        const char *text;
    };
    // A step's popup carries the step's index plus 1, so index 0 shows as 1. The second step has
    // no description and still gets a popup. The steps build on one another: each starts from the
    // state the one before left.
    const Step steps[] = {
        {[](LessonWindowTest &, t_object *) {}, LESSONDESC_INTRO, ""},
        {[](LessonWindowTest &, t_object *x) { press(state(x).play); }, 1, "first"},
        {[](LessonWindowTest &, t_object *x) { press(state(x).next); }, 2, ""}, /* the movie plays on */
        {[](LessonWindowTest &, t_object *x) { playTo(x, 28000); }, 2, ""},
        /* It ends between two turns of the loop: seen playing at 28 s, then stopped at its end. */
        {[](LessonWindowTest &, t_object *x) {
             g_movie->isplaying = 0;
             playTo(x, 30000);
         },
         LESSONDESC_COMPLETED, ""},
    };
    for (const Step &step : steps) {
        step.act(*this, w);
        t_object *popup = state(w).popup;
        ASSERT_NE(popup, nullptr) << step.popup;
        EXPECT_EQ(object_attr_getlong(popup, gensym("step")), step.popup);
        const zov::docs::LessonDescState d = zov::docs::lessonDescState(popup);
        EXPECT_EQ(d.step, step.popup);
        // Only the completion panel has a close button.
        EXPECT_EQ(d.close != nullptr, step.popup == LESSONDESC_COMPLETED) << step.popup;
    }
    const zov::docs::LessonDescState d = zov::docs::lessonDescState(state(w).popup);
    ASSERT_NE(d.close, nullptr);
    EXPECT_NE(d.save, nullptr);
    EXPECT_NE(d.replay, nullptr);
    // The panel's button asks for the replay, but the step changes only after the queues have run,
    // so the window isn't changed in the middle of the panel's own click.
    object_notify(d.replay, gensym("mousedown"), nullptr);
    EXPECT_EQ(state(w).step, 1) << "not inside the click";
    runQueues();
    EXPECT_EQ(state(w).step, 0);
    EXPECT_EQ(g_movie->time, 0);
    EXPECT_EQ(g_movie->isplaying, 1);
    // Freeing the patcher closes the work and the lesson window with it. The queues run once more
    // for what that left waiting, and the state falls back to the calendar's completion.
    object_free(work);
    runQueues();
    EXPECT_EQ(lesson_->workpatcher, nullptr);
    EXPECT_EQ(lesson_->lessonwindow, nullptr);
    EXPECT_EQ(LessonTest::state(lesson_), LESSON_COMPLETED);
}

// Puts a browser over a catalogue scanned from the test's own package folder. TearDown frees the
// browser first, because it shows lessons that belong to the catalogue, then forgets the catalogue
// and leaves windows and calendar to the base class.
class LessonBrowserTest : public LessonWindowTest {
protected:
    static void SetUpTestSuite()
    {
        LessonWindowTest::SetUpTestSuite();
        rectbar_initclass();
        lessonbrowser_initclass();
    }
    void TearDown() override
    {
        if (browser_)
            object_free(browser_);
        zov::docs::forgetCatalogue();
        LessonWindowTest::TearDown();
    }
    /* A catalogue of lessons at the levels, titled "L<level>-<i>", and a browser over it in a
       windowless view 250 by 600. */
    t_object *browse(const std::vector<const char *> &levels)
    {
        // Files are numbered by their place in levels: the third gets the title L2 and the id id2.
        // A test may write more lessons into "pack" before it calls this; the one scan picks them
        // up too.
        for (size_t i = 0; i < levels.size(); ++i)
            write("pack/l" + std::to_string(i) + ".zovlesson",
                  std::string(R"({"metadata": {"title": "L)") + std::to_string(i) + R"(", "level": ")" + levels[i] +
                      R"(", "id": "id)" + std::to_string(i) + R"("}})");
        g_packageFolders = {folderId(folder + "/pack")};
        lessonbrowser_findlessons();
        browser_ = zov::docs::lessonbrowserBuild(nullptr);
        if (browser_ && zov::docs::lessonBrowserState(browser_).view) {
            t_rect r{0, 0, 250, 600};
            patcherview_set_rect(zov::docs::lessonBrowserState(browser_).view, &r);
        }
        return browser_;
    }
    static t_rect rectOf(t_object *box)
    {
        t_rect r{};
        jbox_get_patching_rect(box, &r);
        return r;
    }
    static bool hidden(t_object *box) { return object_attr_getlong(box, gensym("hidden")) != 0; }
    /* Where a box should be. */
    struct Placed {
        t_object *box;
        double x, y, w, h;
    };
    // Takes the array by reference so that its length comes with the type. A failure shows the two
    // numbers but not which box they belong to.
    template <size_t N> static void expectPlaced(const Placed (&places)[N])
    {
        for (const Placed &c : places) {
            const t_rect r = rectOf(c.box);
            EXPECT_EQ(r.x, c.x);
            EXPECT_EQ(r.y, c.y);
            EXPECT_EQ(r.width, c.w);
            EXPECT_EQ(r.height, c.h);
        }
    }
    t_object *browser_ = nullptr;
};

TEST_F(LessonBrowserTest, ALevelWithoutLessonsTakesNoRoomAndTheListFillsTheRest)
{
    t_object *b = browse({"intro", "advanced", "advanced"});
    ASSERT_NE(b, nullptr);
    const zov::docs::LessonBrowserState s = zov::docs::lessonBrowserState(b);
    ASSERT_NE(s.list, nullptr);
    EXPECT_EQ(s.levelCounts[0], 1);
    EXPECT_EQ(s.levelCounts[1], 0);
    EXPECT_EQ(s.levelCounts[2], 2);
    EXPECT_EQ(s.filtered, 3);
    EXPECT_FALSE(hidden(s.headers[0]));
    EXPECT_TRUE(hidden(s.headers[1]));
    EXPECT_TRUE(hidden(s.bars[1]));
    EXPECT_TRUE(hidden(s.topiclabel)) << "a label for no topics";
    EXPECT_TRUE(hidden(s.topicmenu)) << "a menu of no topics";
    // A section is 46 high and the first begins at 6. The middle level is empty and skipped, so
    // the third level's header moves up to 52 and its bar from 33 to 33 + 46 = 79. The list begins
    // 24 below the two sections, at 122, and takes the remaining 478.
    const Placed cases[] = {
        {s.bars[0], 20, 33, 230, 16},
        {s.bars[2], 20, 79, 230, 16},
        {s.list, 0, 6 + 46 * 2 + 24, 250, 600 - (6 + 46 * 2 + 24)},
    };
    expectPlaced(cases);
    EXPECT_EQ(rectOf(s.headers[0]).y, 6);
    EXPECT_EQ(rectOf(s.headers[2]).y, 52);
}

TEST_F(LessonBrowserTest, EachLessonIsARectangleOfItsStateAndTheFourthsBubblePointsAtItsMiddle)
{
    t_object *b = browse({"intro", "intro", "intro", "intro", "intro"});
    ASSERT_NE(b, nullptr);
    const zov::docs::LessonBrowserState s = zov::docs::lessonBrowserState(b);
    auto *bar = reinterpret_cast<t_rectbar *>(s.bars[0]);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->r_count, 5);
    // Rectangles are 16 wide and 21 apart, so the fourth runs from 3 * 21 = 63 to 79. Its value is
    // the lesson's state plus 1.
    EXPECT_EQ(bar->r_starts[3], 63);
    EXPECT_EQ(bar->r_ends[3], 79);
    EXPECT_EQ(bar->r_values[3], 1 + LESSON_NOTSTARTED);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(b, gensym("getstate"), reinterpret_cast<void *>(0),
                                                          reinterpret_cast<void *>(3))),
              1 + LESSON_NOTSTARTED);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(b, gensym("getstate"), reinterpret_cast<void *>(0),
                                                          reinterpret_cast<void *>(9))),
              1) << "no such lesson";

    // Sets what the bar would note for a pointer over the fourth rectangle; the notification then
    // has the browser look at it and show the bubble.
    bar->r_mouseover = 3;
    object_notify(s.bars[0], gensym("rectbar_track"), s.view);
    const zov::docs::LessonBubbleState bubble = zov::docs::lessonBubbleState(b);
    ASSERT_NE(bubble.lesson, nullptr);
    long left = 0, top = 0;
    // The bubble's tip is given on the screen, so the bar's left edge is converted before the two
    // are compared. 71 is the middle of 63 and 79.
    patcherview_canvas_to_screen(s.view, rectOf(s.bars[0]).x, 0, &left, &top);
    EXPECT_EQ(bubble.tip.x - left, 71);
    bar->r_mouseover = -1;
    object_notify(s.bars[0], gensym("rectbar_track"), s.view);
    EXPECT_EQ(zov::docs::lessonBubbleState(b).lesson, nullptr) << "leaving the rectangles deletes the bubble";
}

TEST_F(LessonBrowserTest, RowsAlternateTheirColoursStartingWithTheSecondAndAClickedRowOpensItsLesson)
{
    write("pack/start.zovpat", R"({"patcher": {"rect": [10, 10, 300, 200], "boxes": [], "lines": []}})");
    // Written before browse scans the folder, so the catalogue holds three lessons although two
    // levels are given.
    write("pack/open.zovlesson", R"({"metadata": {"title": "Open"}, "files": {"start_patcher": "start.zovpat"}})");
    t_object *b = browse({"intro", "intro"});
    ASSERT_NE(b, nullptr);
    const zov::docs::LessonBrowserState s = zov::docs::lessonBrowserState(b);
    ASSERT_EQ(s.filtered, 3);
    juce::Component *list = zov::docs::lessonListComponent(s.list);
    ASSERT_NE(list, nullptr);
    /* The program's interface file names them; this world reads no interface file. */
    const t_jrgba two{0.1, 0.2, 0.3, 1}, one{0.6, 0.5, 0.4, 1};
    zov::graphics::jcolor_define(gensym("lessonbrowser_row2_background"), two, {0, 0, 0, 0}, 1);
    zov::graphics::jcolor_define(gensym("lessonbrowser_row1_background"), one, {0, 0, 0, 0}, 1);
    list->setSize(300, 300);
    // Sent after the colours are defined and the size is set, so the picture taken next is painted
    // with both.
    object_method(s.list, gensym("refresh"));
    const juce::Image shot = list->createComponentSnapshot(list->getLocalBounds());
    // Colours in the image have eight bits per channel, so they match the wanted fractions only
    // within a small tolerance.
    const auto near = [](juce::Colour c, const t_jrgba &want) {
        return std::abs(c.getFloatRed() - want.red) < 0.02 && std::abs(c.getFloatGreen() - want.green) < 0.02 &&
               std::abs(c.getFloatBlue() - want.blue) < 0.02;
    };
    // Rows are 100 high. The points lie near the lower left corner of each and see its background;
    // the first and third rows have the "row2" colour, the second the "row1" colour.
    EXPECT_TRUE(near(shot.getPixelAt(5, 95), two)) << shot.getPixelAt(5, 95).toDisplayString(true);
    EXPECT_TRUE(near(shot.getPixelAt(5, 195), one)) << shot.getPixelAt(5, 195).toDisplayString(true);
    EXPECT_TRUE(near(shot.getPixelAt(5, 295), two)) << shot.getPixelAt(5, 295).toDisplayString(true);

    long row = -1;
    // The three lessons have equal sequences, so the row of the one that can be opened has to be
    // looked up by its title.
    for (long i = 0; i < 3; ++i)
        if (t_lesson *x = zov::docs::lessonbrowserLessonAt(b, i); x && std::string(x->title->s_name) == "Open")
            row = i;
    ASSERT_GE(row, 0);
    path_setdefault(folderId(folder), 0);
    t_atom a[3];
    atom_setlong(a, row);
    atom_setlong(a + 1, 10);
    atom_setlong(a + 2, 10);
    object_method_typed(s.list, gensym("itemclicked"), 3, a, nullptr);
    t_lesson *opened = zov::docs::lessonbrowserLessonAt(b, row);
    ASSERT_NE(opened->workpatcher, nullptr) << "the clicked row's lesson did not open";
    // The patcher is closed before the tear-down frees the browser and the catalogue that holds
    // its lesson.
    object_free(opened->workpatcher);
}

TEST_F(LessonBrowserTest, ANewLessonsRowIsMarkedWithTheProgramsStarInRed)
{
    // The icon is copied into the folder that becomes the default path, where it can be found by
    // its name.
    std::filesystem::copy_file(std::string(ZOV_TEST_ICONS) + "/novel.svg", folder + "/novel.svg",
                               std::filesystem::copy_options::overwrite_existing);
    path_setdefault(folderId(folder), 0);
    t_object *b = browse({"intro"});
    ASSERT_NE(b, nullptr);
    const zov::docs::LessonBrowserState s = zov::docs::lessonBrowserState(b);
    ASSERT_GE(s.filtered, 1);
    t_lesson *first = zov::docs::lessonbrowserLessonAt(b, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->isnew) << "a lesson never seen before is new";
    juce::Component *list = zov::docs::lessonListComponent(s.list);
    ASSERT_NE(list, nullptr);
    list->setSize(300, 100);
    object_method(s.list, gensym("refresh"));
    const juce::Image shot = list->createComponentSnapshot(list->getLocalBounds());
    const auto red = [&](int x, int y) {
        const juce::Colour c = shot.getPixelAt(x, y);
        // Thresholds instead of exact values, because the star's edges are blended with the row
        // behind them.
        return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60;
    };
    /* The star's top point, above where a plain disc would begin, and its middle. */
    EXPECT_TRUE(red(21, 10)) << shot.getPixelAt(21, 10).toDisplayString(true);
    EXPECT_TRUE(red(21, 21)) << shot.getPixelAt(21, 21).toDisplayString(true);
    /* Between two of its points, inside the disc it replaces. */
    EXPECT_FALSE(red(14, 13)) << shot.getPixelAt(14, 13).toDisplayString(true);
}

TEST_F(LessonBrowserTest, TheRowUnderThePointerShowsItsButtonWithATriangleByItsState)
{
    t_object *b = browse({"intro", "intro"});
    ASSERT_NE(b, nullptr);
    const zov::docs::LessonBrowserState s = zov::docs::lessonBrowserState(b);
    juce::Component *list = zov::docs::lessonListComponent(s.list);
    ASSERT_NE(list, nullptr);
    list->setSize(300, 200);
    list->createComponentSnapshot(list->getLocalBounds());
    // The button's middle lies 65 from the right edge of the list, at 235 for a width of 300.
    const int cx = 300 - 65;
    /* A pointer over a row's button; the shot's pixel left of the button's middle lies inside a
       downward triangle only. */
    auto hoverAndShoot = [&](int row) {
        juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
        // Rows are 100 high and the button's middle is about 47 down, so the pointer is at 47 for
        // the first row and 147 for the second.
        const juce::Point<float> at(float(cx), float(row * 100 + 47));
        const juce::MouseEvent e(source, at, {}, 0, 0, 0, 0, 0, list, list, juce::Time::getCurrentTime(), at,
                                 juce::Time::getCurrentTime(), 0, false);
        list->mouseMove(e);
        return list->createComponentSnapshot(list->getLocalBounds());
    };
    // Between 0.5 and 0.6 a pixel counts as neither dark nor light, so a blended edge can't pass
    // for the triangle or the button.
    const auto dark = [](juce::Colour c) { return c.getBrightness() < 0.5f; };
    const auto light = [](juce::Colour c) { return c.getBrightness() > 0.6f; };
    juce::Image shot = hoverAndShoot(0);
    EXPECT_TRUE(light(shot.getPixelAt(cx, 30))) << "no button on the row under the pointer";
    EXPECT_TRUE(dark(shot.getPixelAt(cx + 1, 48))) << "no triangle in the button";
    EXPECT_TRUE(light(shot.getPixelAt(cx - 8, 45))) << "a local lesson's triangle points right";
    EXPECT_FALSE(light(shot.getPixelAt(cx, 130))) << "only the row under the pointer has a button";
    t_lesson *remote = zov::docs::lessonbrowserLessonAt(b, 1);
    ASSERT_NE(remote, nullptr);
    // The record is changed directly, without a refresh message; moving the pointer and painting
    // again have to pick up its new state.
    remote->remote = 1;
    shot = hoverAndShoot(1);
    EXPECT_TRUE(light(shot.getPixelAt(cx, 130))) << "a record to download shows no button";
    EXPECT_TRUE(dark(shot.getPixelAt(cx - 8, 145))) << "a record to download shows a downward triangle";
    remote->downloading = 1;
    shot = hoverAndShoot(1);
    EXPECT_FALSE(light(shot.getPixelAt(cx, 130))) << "a downloading record shows a button";
    // The lesson is made an ordinary local one again before the tear-down frees the browser and
    // the catalogue.
    remote->remote = remote->downloading = 0;
}

/* Lessons under topics: the topic menu lists "All" and the topics sorted, below the last level
   section, and the list starts 64 below that section; the chosen topic filters the list, "All"
   shows every lesson again, and the choice stays shown over a new layout. */
TEST_F(LessonBrowserTest, TheTopicMenuListsTheTopicsSortedAndTheChosenOneFiltersTheList)
{
    write("pack/a.zovlesson", R"({"metadata": {"title": "A", "topics": ["Sound", "Video"]}})");
    write("pack/b.zovlesson", R"({"metadata": {"title": "B", "topics": ["Sound"]}})");
    t_object *b = browse({"intro"});
    ASSERT_NE(b, nullptr);
    // A copy of the state at this moment. Its box pointers stay usable, but the number of filtered
    // lessons has to be asked for again after each choice.
    zov::docs::LessonBrowserState s = zov::docs::lessonBrowserState(b);
    ASSERT_NE(s.topicmenu, nullptr);
    ASSERT_EQ(s.filtered, 3);
    EXPECT_FALSE(hidden(s.topiclabel));
    EXPECT_FALSE(hidden(s.topicmenu));
    // The bottom of the only section, 52: the two lessons without a level join the first one. The
    // label then stands at 76, the menu at 75 and the list at 116, with 484 left for its height.
    const double section = 6 + 46;
    const Placed cases[] = {
        {s.topiclabel, 15, section + 24, 95, 20},
        {s.topicmenu, 110, section + 23, 150, 20},
        {s.list, 0, section + 64, 250, 600 - (section + 64)},
    };
    expectPlaced(cases);
    juce::ComboBox *menu = zov::docs::menuBoxComponent(s.topicmenu);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getNumItems(), 3);
    EXPECT_EQ(menu->getItemText(0), "All");
    EXPECT_EQ(menu->getItemText(1), "Sound");
    EXPECT_EQ(menu->getItemText(2), "Video");
    EXPECT_EQ(menu->getText(), "All");

    // Pairs of menu item and lessons left. "Video" keeps A alone, "Sound" keeps A and B, and "All"
    // also brings back the lesson that has no topics.
    const std::pair<int, long> choices[] = {{2, 1}, {1, 2}, {0, 3}};
    for (const auto &[item, shown] : choices) {
        // The notification is sent synchronously, so the list is already filtered when the next
        // line counts it.
        menu->setSelectedItemIndex(item, juce::sendNotificationSync);
        EXPECT_EQ(zov::docs::lessonBrowserState(b).filtered, shown) << menu->getItemText(item);
    }
    menu->setSelectedItemIndex(2, juce::sendNotificationSync);
    ASSERT_EQ(zov::docs::lessonBrowserState(b).filtered, 1);
    EXPECT_STREQ(zov::docs::lessonbrowserLessonAt(b, 0)->title->s_name, "A");
    // The new width forces another layout while "Video" is chosen.
    t_rect wider{0, 0, 300, 600};
    patcherview_set_rect(s.view, &wider);
    EXPECT_EQ(menu->getNumItems(), 3) << "a new layout filled the menu twice";
    EXPECT_EQ(menu->getText(), "Video") << "a new layout lost the choice";
    // Only a person's choice filters: the name set from outside just shows its item chosen.
    object_attr_setsym(s.topicmenu, gensym("activename"), gensym("Sound"));
    EXPECT_EQ(menu->getText(), "Sound");
    EXPECT_EQ(zov::docs::lessonBrowserState(b).filtered, 1);
}

TEST_F(LessonBrowserTest, TheViewMessageOpensTheDrawersLessonsTab)
{
    t_object *view = newView();
    ASSERT_NE(view, nullptr);
    t_object *controller = object_attr_getobj(view, gensym("drawercontroller"));
    t_object *own = nullptr;
    // When the view has no drawer controller, the test makes one and has to remove it again; own
    // stays null for a controller that isn't the test's to free.
    if (!controller) {
        own = controller = drawercontroller_new(view);
        object_attr_setobj(view, gensym("drawercontroller"), controller);
    }
    ASSERT_NE(controller, nullptr);
    object_method(view, gensym("lessonbrowser"));
    EXPECT_EQ(object_attr_getsym(controller, gensym("activeviewname")), gensym("Lessons"));
    if (own) {
        // The view lets go of the controller before it is freed, so it isn't left with a pointer
        // to a dead object.
        object_attr_setobj(view, gensym("drawercontroller"), nullptr);
        object_free(own);
    }
}

} // namespace
