/*
 * Checks that the preference rows on the application object and the settings behind them agree in
 * both directions. The helpers write and read a row through the generic attribute calls, while the
 * tests ask the acting layer itself: a query function, a global or another attribute. The object
 * and its settings are shared by the whole process, so a test that checks an initial value counts
 * on earlier ones having put it back, and several end by doing so. The later cases cover the
 * messages the object answers, the opening of folders, and rows written from several threads while
 * another reads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "app/applicationpreferences.h"
#include "app/preferences.h"
#include "app/zovcommandmessages.h"
#include "app/zovobject.h"
#include "app/zovtimingmessages.h"
#include "editing/editingseams.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/preferencesfolder.h"
#include "graphics/jfont.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patchlineanimation.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"
#include "time/scheduler.h"
#include "time/timerthread.h"
#include "view/snapping.h"
#include "view/viewpreferences.h"
#include "testatoms.h"

namespace {

using zovtest::floatAtom;
using zovtest::longAtom;
using zovtest::symbolAtom;

t_object *app() { return zov::app::zovObject(); }

void setRow(const char *name, t_atom value) { object_attr_setvalueof(app(), gensym(name), 1, &value); }

// Answers the row's first atom, or a marker symbol when the getter fails or gives no atoms, so a
// missing row stands out when symbols are compared.
t_atom rowValue(const char *name)
{
    zov::OwnedAtoms value;
    t_atom a;
    atom_setsym(&a, gensym("<none>"));
    if (object_attr_getvalueof(app(), gensym(name), &value.count, &value.atoms) == ZOV_ERR_NONE && value.count > 0)
        a = value.atoms[0];
    return a;
}

double rowFloat(const char *name)
{
    t_atom a = rowValue(name);
    return atom_getfloat(&a);
}

t_atom_long rowLong(const char *name)
{
    t_atom a = rowValue(name);
    return atom_getlong(&a);
}

// Joins the atoms of an attribute's own attribute with single spaces, symbols as their text and
// other atoms as whole numbers, as in 72 96 150 300. No atoms give an empty string, a failed call
// the marker text.
std::string attrAttrText(const char *name, const char *which)
{
    zov::OwnedAtoms value;
    if (object_attr_attr_getvalueof(app(), gensym(name), gensym(which), &value.count, &value.atoms) != ZOV_ERR_NONE)
        return "<none>";
    std::string text;
    for (long i = 0; i < value.count; ++i) {
        if (i)
            text += ' ';
        text += atom_gettype(value.atoms + i) == ATOM_SYMBOL ? atom_getsym(value.atoms + i)->s_name
                                                               : std::to_string(atom_getlong(value.atoms + i));
    }
    return text;
}

// One expected row; invisible is compared as the text 0 or 1, and a category of several words
// carries its quote characters as part of the text.
struct RowCase {
    const char *name;
    const char *type;
    long invisible;
    const char *category;
};

/* The Preferences window's rows in order, each with its type, visibility and category. */
const RowCase kRowCases[] = {
    {"export_dpi", "long", 0, "Interface"},
    {"overdrive", "char", 0, "Scheduler"},
    {"autofixwidth", "char", 1, "Patching"},
    {"segpatchcords", "char", 0, "Patching"},
    {"assistance", "char", 0, "Patching"},
    {"autoconnectusesmouseposition", "char", 0, "Patching"},
    {"patchingmechanics", "char", 0, "Patching"},
    {"zovatstartup", "char", 1, "Windows"},
    {"filebrowseratstartup", "char", 1, "Browser"},
    {"helpinlockedpatchers", "char", 1, "Assistance"},
    {"autoboxedit_patching", "char", 0, "Patching"},
    {"selecttextonclick_patching", "char", 0, "Patching"},
    {"probeenable", "char", 1, "Debugging"},
    {"disableschedstop", "char", 1, "Debugging"},
    {"startuptour", "char", 1, "Interface"},
    {"nativetextrendering", "char", 1, "Font"},
    {"maxcharheightforsubpixelantialiasing", "float32", 1, "Font"},
    {"refreshrate", "float64", 0, "Scheduler"},
    {"autocompletionspace", "char", 0, "Interface"},
    {"setinterval", "float64", 0, "Scheduler"},
    {"seteventinterval", "long", 0, "Scheduler"},
    {"setslop", "float64", 0, "Scheduler"},
    {"setpollthrottle", "long", 0, "Scheduler"},
    {"setqueuethrottle", "long", 0, "Scheduler"},
    {"setsysqelemthrottle", "long", 0, "Scheduler"},
    {"setmixergbitmode", "long", 0, "Mixer"},
    {"setmixerlatency", "float64", 0, "Mixer"},
    {"setmixerramptime", "float64", 0, "Mixer"},
    {"setmixerparallel", "long", 0, "Mixer"},
    {"defaultprojectsfolder", "symbol", 0, "\"Files and Folders\""},
    {"defaultz4udevicesfolder", "symbol", 0, "\"Files and Folders\""},
    {"setscrollbarmode", "long", 0, "Interface"},
    {"imprint_setdefaults", "char", 0, "\"Files and Folders\""},
    {"zovurlproxyname", "symbol", 0, "\"Files and Folders\""},
    {"checkforupdates", "char", 0, "Interface"},
    {"restorewindows", "char", 0, "Interface"},
    {"crashrecovery", "symbol", 0, "Interface"},
    {"videoengine", "symbol", 0, "Vorlen"},
    {"wiggletime", "long", 0, "Patching"},
    {"default_template", "symbol", 0, "\"Files and Folders\""},
    {"showpatcherstyle", "char", 1, "Patching"},
    {"prioritizepatchlines", "char", 0, "Patching"},
    {"savesingletons", "char", 0, "\"Files and Folders\""},
    {"patcher_boxsnapmargin", "long", 0, "Patching"},
};

// Walks the object's attribute names in their own order and keeps those found in the table, so
// attributes outside it are ignored while a missing, repeated or moved row makes the two lists
// differ.
TEST(ApplicationPreferences, RowsComeInTheWindowsOrderWithTypeVisibilityAndCategory)
{
    long count = 0;
    t_symbol **names = nullptr;
    ASSERT_EQ(object_attr_getnames(app(), &count, &names), ZOV_ERR_NONE);
    std::vector<std::string> order;
    for (long i = 0; i < count; ++i)
        for (const RowCase &row : kRowCases)
            if (names[i] == gensym(row.name))
                order.emplace_back(row.name);
    sysmem_freeptr(names);
    std::vector<std::string> expected;
    for (const RowCase &row : kRowCases)
        expected.emplace_back(row.name);
    EXPECT_EQ(order, expected);

    for (const RowCase &row : kRowCases) {
        SCOPED_TRACE(row.name);
        auto *attr = reinterpret_cast<t_attr *>(class_attr_get(object_class(app()), gensym(row.name)));
        ASSERT_NE(attr, nullptr);
        EXPECT_STREQ(attr->type->s_name, row.type);
        EXPECT_EQ(attrAttrText(row.name, "invisible"), std::to_string(row.invisible));
        EXPECT_EQ(attrAttrText(row.name, "category"), row.category);
        EXPECT_EQ(attrAttrText(row.name, "save"), "1");
    }
    EXPECT_EQ(attrAttrText("segpatchcords", "label"), "\"Segmented Patch Cords\"");
    EXPECT_EQ(attrAttrText("export_dpi", "enumvals"), "72 96 150 300");
    EXPECT_EQ(attrAttrText("setscrollbarmode", "enumvals"), "Dynamically Always System Default");
    EXPECT_EQ(attrAttrText("crashrecovery", "enumvals"), "Ask Always Never");
    EXPECT_EQ(attrAttrText("setmixergbitmode", "basic"), "1");
}

/* Each option row is the flag the layer acting on it reads, with its initial value. */
TEST(ApplicationPreferences, OptionRowsAreWhatTheirReadersSee)
{
    struct Case {
        const char *name;
        bool initial;
    };
    const Case cases[] = {
        {"autofixwidth", true},       {"segpatchcords", false},        {"assistance", true},
        {"autoconnectusesmouseposition", false}, {"patchingmechanics", true}, {"helpinlockedpatchers", false},
        {"autoboxedit_patching", false}, {"selecttextonclick_patching", false}, {"probeenable", false},
        {"filebrowseratstartup", false}, {"imprint_setdefaults", false}, {"checkforupdates", true},
        {"restorewindows", true},      {"showpatcherstyle", false},     {"prioritizepatchlines", false},
        {"savesingletons", true},      {"autocompletionspace", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the opposite of the expected answer, so a fallback to it would
        // fail instead of passing by luck: autofixwidth is asked with false and must say true.
        EXPECT_EQ(zov::editing::preferenceOn(c.name, !c.initial), c.initial);
        setRow(c.name, longAtom(c.initial ? 0 : 1));
        EXPECT_EQ(zov::editing::preferenceOn(c.name, c.initial), !c.initial);
        setRow(c.name, longAtom(c.initial ? 1 : 0));
        EXPECT_EQ(rowLong(c.name), c.initial ? 1 : 0);
    }
}

/* Rows with an owner of their own reach it; values the owner could not take are ignored. */
TEST(ApplicationPreferences, RowsWithAnOwnerSettingReachIt)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        std::vector<t_atom> values; // set in turn
        std::function<double()> owner;
        double expected;
    };
    // A negative slop asks without setting: the current value comes back through the pointer. The
    // throttle lambdas below use -1 the same way, but with the value first and the pointer second.
    const auto slop = [] {
        double s = 0;
        sched_setslop(&s, -1.0);
        return s;
    };
    const auto pollThrottle = [] {
        long n = 0;
        sched_setpollthrottle(-1, &n);
        return static_cast<double>(n);
    };
    const auto queueThrottle = [] {
        long n = 0;
        sched_setqueuethrottle(-1, &n);
        return static_cast<double>(n);
    };
    const auto redrawThrottle = [] {
        long n = 0;
        sysqelem_setthrottle(-1, &n);
        return static_cast<double>(n);
    };
    // Builds a reader for the attribute on the application object that holds the value; only the
    // pointer to the name is captured, so the name must outlive the lambda, as a string literal
    // does.
    const auto appFloat = [](const char *attr) {
        return [attr] { return object_attr_getfloat(app(), gensym(attr)); };
    };
    // Several lists start with a value that is taken and go on with ones that must leave it alone:
    // export_dpi gets 150, then 151, which its choices lack, then a NaN, and stays 150. Others are
    // adjusted, not ignored: seteventinterval 0 becomes 1, a snap margin of -3 becomes 0, and
    // setmixerparallel 9 becomes 1.
    const Case cases[] = {
        {"export_dpi", {longAtom(150), longAtom(151), floatAtom(nan)}, [] { return double(zov::view::preferenceLong("export_dpi", 72)); },
         150},
        {"maxcharheightforsubpixelantialiasing", {floatAtom(40), floatAtom(nan), floatAtom(inf)},
         [] { return double(jgraphics_getmaxcharheightforsubpixelantialiasing()); }, 40},
        {"nativetextrendering", {longAtom(5)}, [] { return double(jgraphics_getnativetextrendering()); }, 1},
        {"setinterval", {floatAtom(2.5), floatAtom(nan), floatAtom(-inf)}, [] { return systimer_getinterval(); },
         2.5},
        {"seteventinterval", {longAtom(0)}, [] { return double(object_attr_getlong(app(), gensym("eventinterval"))); },
         1},
        {"seteventinterval", {longAtom(7), symbolAtom("soon")},
         [] { return double(object_attr_getlong(app(), gensym("eventinterval"))); }, 7},
        {"setslop", {floatAtom(12), floatAtom(nan)}, slop, 12},
        {"setpollthrottle", {longAtom(17), longAtom(0), longAtom(-3)}, pollThrottle, 17},
        {"setqueuethrottle", {longAtom(19), longAtom(0)}, queueThrottle, 19},
        {"setsysqelemthrottle", {longAtom(23), longAtom(-1)}, redrawThrottle, 23},
        {"setmixergbitmode", {longAtom(2), longAtom(3), longAtom(-1)}, appFloat("mixergbitmode"), 2},
        {"setmixerlatency", {floatAtom(12.5), floatAtom(inf)}, appFloat("mixerlatency"), 12.5},
        {"setmixerramptime", {floatAtom(4), floatAtom(nan)}, appFloat("mixerramptime"), 4},
        {"setmixerparallel", {longAtom(9)}, appFloat("mixerparallel"), 1},
        {"setscrollbarmode", {longAtom(1), longAtom(3), longAtom(99)}, appFloat("scrollbarmode"), 1},
        {"wiggletime", {longAtom(200)}, [] { return double(zov::patcher::wiggleTime()); }, 200},
        {"patcher_boxsnapmargin", {longAtom(6)}, [] { return double(zov::view::boxSnapMargin()); }, 6},
        {"patcher_boxsnapmargin", {longAtom(-3)}, [] { return double(zov::view::boxSnapMargin()); }, 0},
        {"startuptour", {longAtom(0)}, [] { return double(g_zov_startuptour); }, 0},
        {"overdrive", {longAtom(1)}, [] { return zov::app::wantedOverdrive() ? 1.0 : 0.0; }, 1},
        {"overdrive", {longAtom(0)}, [] { return zov::app::wantedOverdrive() ? 1.0 : 0.0; }, 0},
        {"disableschedstop", {longAtom(1)}, [] { return zov::time::schedStopDisabled() ? 1.0 : 0.0; }, 1},
        {"disableschedstop", {longAtom(0)}, [] { return zov::time::schedStopDisabled() ? 1.0 : 0.0; }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const t_atom &v : c.values)
            setRow(c.name, v);
        EXPECT_DOUBLE_EQ(c.owner(), c.expected);
        EXPECT_DOUBLE_EQ(rowFloat(c.name), c.expected) << "the row reads its owner back";
    }
    // These three go back to 1, 350 and 2; the other rows keep their last accepted value until
    // something sets them again.
    setRow("startuptour", longAtom(1));
    setRow("wiggletime", longAtom(350));
    setRow("patcher_boxsnapmargin", longAtom(2));
}

// The throttle is set directly, with a null pointer because the old value isn't wanted, and then
// read through the row. The final query fails if that reading stored anything.
TEST(ApplicationPreferences, ReadingAThrottleLeavesIt)
{
    sched_setpollthrottle(29, nullptr);
    EXPECT_EQ(rowLong("setpollthrottle"), 29);
    long now = 0;
    sched_setpollthrottle(-1, &now);
    EXPECT_EQ(now, 29);
}

// A NaN leaves the period as it was, and so does a set with no atoms, which must keep 20. The
// first check needs the starting 33.333333 untouched by earlier tests, so the last line restores
// it.
TEST(ApplicationPreferences, RefreshRateKeepsItsPeriodAndPassesItOnAgain)
{
    EXPECT_DOUBLE_EQ(rowFloat("refreshrate"), 33.333333);
    setRow("refreshrate", floatAtom(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_DOUBLE_EQ(rowFloat("refreshrate"), 33.333333);
    setRow("refreshrate", floatAtom(20));
    object_attr_setvalueof(app(), gensym("refreshrate"), 0, nullptr);
    EXPECT_DOUBLE_EQ(rowFloat("refreshrate"), 20);
    setRow("refreshrate", floatAtom(33.333333));
}

// The mode is read through the editing seam and not through the row, so each step proves that the
// change arrived there. Ending on Ask restores the starting mode.
TEST(ApplicationPreferences, CrashRecoveryNeverSwitchesTheEditLogOffAndAskOnAgain)
{
    const auto mode = [] { return std::string(zov::editing::editingSeams().crashRecovery()->s_name); };
    EXPECT_EQ(mode(), "Ask");
    setRow("crashrecovery", symbolAtom("Never"));
    EXPECT_EQ(mode(), "Never");
    setRow("crashrecovery", longAtom(3));
    EXPECT_EQ(mode(), "Never") << "a number is no mode";
    setRow("crashrecovery", symbolAtom("Ask"));
    EXPECT_EQ(mode(), "Ask");
}

// Writing one attribute must change another, zovurlproxy, which is the one read here. A set with
// no atoms clears it to the empty string, unlike refreshrate, where the same call keeps the value.
TEST(ApplicationPreferences, ProxyRowSetsTheApplicationsProxyOrClearsIt)
{
    setRow("zovurlproxyname", symbolAtom("proxy.example:3128"));
    EXPECT_STREQ(object_attr_getsym(app(), gensym("zovurlproxy"))->s_name, "proxy.example:3128");
    object_attr_setvalueof(app(), gensym("zovurlproxyname"), 0, nullptr);
    EXPECT_STREQ(object_attr_getsym(app(), gensym("zovurlproxy"))->s_name, "");
}

// Each of the four rows is first moved off its default, or the checks would pass even if
// preferences_defaults did nothing: 300 must return to 72, 10 to 350, 0 to 1 and qt to avf.
TEST(ApplicationPreferences, DefaultsPutTheFirstLaunchValuesBack)
{
    setRow("export_dpi", longAtom(300));
    setRow("wiggletime", longAtom(10));
    setRow("autocompletionspace", longAtom(0));
    setRow("videoengine", symbolAtom("qt"));
    preferences_defaults();
    EXPECT_EQ(rowLong("export_dpi"), 72);
    EXPECT_EQ(rowLong("wiggletime"), 350);
    EXPECT_EQ(rowLong("autocompletionspace"), 1);
    t_atom engine = rowValue("videoengine");
    EXPECT_STREQ(atom_getsym(&engine)->s_name, "avf");
}

/* The Preferences window asks "zov" how to lay itself out. */
TEST(ApplicationPreferences, AnswersThePreferencesWindowsQuestions)
{
    double r[4] = {0, 0, 0, 0};
    // The doubles are filled through their addresses, and object_method takes untyped arguments,
    // so the compiler wouldn't catch a wrong pointer type here. Only the last two are checked.
    object_method(app(), gensym("inspector_rect"), r, r + 1, r + 2, r + 3);
    EXPECT_EQ(r[2], 640);
    EXPECT_EQ(r[3], 360);

    // Sends a message that writes its answer into a symbol pointer; one that writes nothing leaves
    // it null and yields the marker text, so an unanswered question fails the comparison instead
    // of crashing.
    const auto answer = [](const char *message) {
        t_symbol *s = nullptr;
        object_method(app(), gensym(message), &s);
        return std::string(s ? s->s_name : "<none>");
    };
    EXPECT_EQ(answer("inspector_title"), "Preferences");
    EXPECT_EQ(answer("inspector_clueclass"), "zov");
    EXPECT_EQ(answer("inspector_toolbarid"), "preferenceswindow");
    EXPECT_EQ(answer("inspector_getcommontabname"), "Patching");

    t_symbol *fonts[3] = {nullptr, nullptr, nullptr};
    object_method(app(), gensym("inspector_fontattr"), fonts, fonts + 1, fonts + 2);
    // Comparing pointers is enough, because gensym gives the same symbol for the same text.
    EXPECT_EQ(fonts[0], gensym("default_fontname"));
    EXPECT_EQ(fonts[1], gensym("default_fontsize"));
    EXPECT_EQ(fonts[2], gensym("default_fontface"));

    for (const char *command : {"showprefsfolder", "newattr", "showsaveable"}) {
        // This answer comes back as the return value itself, so the pointer is cast to an integer:
        // 1 for showprefsfolder, 0 for the other two.
        const auto enabled = reinterpret_cast<t_atom_long>(object_method(app(), gensym("command_enable"), gensym(command)));
        EXPECT_EQ(enabled, std::string(command) == "showprefsfolder" ? 1 : 0) << command;
    }
}

std::vector<std::string> g_revealedFolders;
// Takes the place of the folder opener: it stores the path in the global list, since a plain
// function has no object to keep it in, and answers 0.
int recordRevealedFolder(const char *folder)
{
    g_revealedFolders.emplace_back(folder);
    return 0;
}

// Empties the list and installs the recorder before each test, then takes it out again, so counts
// start at zero and other tests don't record.
class WorkspaceReveal : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_revealedFolders.clear();
        zov::app::setFolderOpener(&recordRevealedFolder);
    }
    void TearDown() override { zov::app::setFolderOpener(nullptr); }
};

TEST_F(WorkspaceReveal, ShowPrefsFolderOpensThePreferencesFolder)
{
    short folder = 0;
    ASSERT_EQ(preferences_path(nullptr, 1, &folder), 0);
    char expected[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_toabsolutesystempath(folder, "", expected), 0);
    object_method_typed(app(), gensym("showprefsfolder"), 0, nullptr, nullptr);
    ASSERT_EQ(g_revealedFolders.size(), 1u);
    // Only the expected side is normalised, so the opener must be handed a path that is already in
    // normal form.
    EXPECT_EQ(std::filesystem::path(g_revealedFolders[0]), std::filesystem::path(expected).lexically_normal());
}

/* A folder opens itself, a file its folder; nothing that is not an absolute place opens. */
TEST_F(WorkspaceReveal, RevealOpensAFolderOrTheFilesFolder)
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "zovrevealtest";
    std::filesystem::create_directories(root / "inner");
    { std::FILE *f = std::fopen((root / "notes.txt").c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    short path = 0;
    char name[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_frompathname(root.c_str(), &path, name), 0);
    short rootPath = 0;
    // Despite its name, rootPath is the id of the inner folder; path_getname then gives that
    // folder's parent, and this parent id stands for root below.
    ASSERT_EQ(path_frompathname((root / "inner").c_str(), &rootPath, name), 0);
    char parentName[MAX_PATH_CHARS] = "";
    short parent = 0;
    ASSERT_EQ(path_getname(rootPath, parentName, &parent), 0);

    auto *workspace = static_cast<t_object *>(object_new(gensym("nobox"), gensym("workspace")));
    ASSERT_NE(workspace, nullptr);
    // object_method takes pointer-sized arguments, so the short id is widened to t_ptr_int before
    // the cast, which keeps the sign of -7. An answer of 0 means the place was opened.
    const auto reveal = [&](short in, const char *item) {
        return reinterpret_cast<t_atom_long>(object_method(workspace, gensym("revealinfinder"),
                                                           reinterpret_cast<void *>(static_cast<t_ptr_int>(in)), item));
    };
    EXPECT_EQ(reveal(parent, "inner"), 0);
    EXPECT_EQ(reveal(parent, "notes.txt"), 0);
    // A refusal must also not reach the recorder, which the count of two below confirms.
    EXPECT_NE(reveal(0, "notes.txt"), 0) << "no folder";
    EXPECT_NE(reveal(-7, "inner"), 0) << "a path id that names nothing";
    object_free(workspace);
    ASSERT_EQ(g_revealedFolders.size(), 2u);
    EXPECT_EQ(std::filesystem::path(g_revealedFolders[0]), root / "inner");
    EXPECT_EQ(std::filesystem::path(g_revealedFolders[1]), root);
    std::filesystem::remove_all(root);
}

} // namespace

namespace {

/* Patchers set the scheduler's rows from the timer thread while the scheduler reads its
   values: no read sees a torn or foreign value, and the last set stands. */
TEST(ApplicationPreferencesThreads, SchedulerRowsSetWhileTheSchedulerReadsThem)
{
    // Tells the reader to stop; it is set only after the setters are joined, so reading goes on
    // for as long as anything is written.
    std::atomic<bool> done{false};
    std::atomic<long> badReads{0};
    std::thread reader([&] {
        while (!done.load()) {
            double slop = 0;
            long poll = 0, queue = 0;
            sched_setslop(&slop, -1.0);
            sched_setpollthrottle(-1, &poll);
            sched_setqueuethrottle(-1, &queue);
            const double interval = systimer_getinterval();
            // Zero throttles and values that aren't finite are among those the setters send, so
            // seeing one here means a refused value was stored, if only for a moment.
            if (!std::isfinite(slop) || poll < 1 || queue < 1 || !std::isfinite(interval) || interval <= 0)
                badReads.fetch_add(1);
        }
    });
    std::vector<std::thread> setters;
    // Each setter copies its own number, so values differ between threads: slop 5, 6 or 7, poll
    // throttle 10 to 12, queue throttle 20 to 22, interval 1 to 3.
    for (int t = 0; t < 3; ++t)
        setters.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                // Refused values are mixed in at different rhythms: a NaN slop on odd i, a poll
                // throttle of 0 when i divides by 3, an infinite interval when it divides by 5. At
                // i = 15 all three come in one pass.
                setRow("setslop", floatAtom(i % 2 ? std::numeric_limits<double>::quiet_NaN() : 5.0 + t));
                setRow("setpollthrottle", longAtom(i % 3 ? 10 + t : 0));
                setRow("setqueuethrottle", longAtom(20 + t));
                setRow("setinterval", floatAtom(i % 5 ? 1.0 + t : std::numeric_limits<double>::infinity()));
            }
        });
    for (std::thread &s : setters)
        s.join();
    done = true;
    reader.join();
    EXPECT_EQ(badReads.load(), 0);
    setRow("setslop", floatAtom(7));
    // 13 lies outside the 10 to 12 the threads wrote, so reading it back can't be a leftover.
    setRow("setpollthrottle", longAtom(13));
    EXPECT_DOUBLE_EQ(rowFloat("setslop"), 7);
    EXPECT_EQ(rowLong("setpollthrottle"), 13);
}

} // namespace
