/*
 * Checks the program's start-up and shut-down by the names of the steps they record, and then the
 * state a started program is left in. The expected lists are put together from a common run of
 * steps and an ending that depends on the mode; startupSteps runs the start-up again under chosen
 * modes and returns what was recorded. The cases share one process and its global state, so each
 * puts back what it changes: queries, hooks, bound symbols, plug options and file formats. The
 * last two cases check the names that commands give to undo transactions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <iterator>
#include <utility>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/interface.h"
#include "app/startup.h"
#include "app/zovobject.h"
#include "apptest.h"
#include "interfacetest.h"
#include "browser/filedatabase.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "editing/controller.h"
#include "browser/filedbinternal.h"
#include "files/filedbservices.h"
#include "files/fileformats.h"
#include "files/pathnames.h"
#include "kernel/appservices.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "testconsole.h"

namespace {

using Steps = std::vector<std::string>;

/* The fixed order, up to the steps that depend on the mode. */
const Steps commonSteps = {
    "setlocale", "detect_safemode", "path_getappfileref", "gestalt", "resource_file", "machoglue_init",
    "plug_setoptions", "sysinfo_acquire", "systhread_init", "mess_init", "utils_init", "defer_init", "obex_init",
    "charset_init", "filepreferences_initclass", "jsonreader_initclass", "jsonwriter_initclass", "msg_stack_init",
    "obj2_init", "sysinfo_getappname", "fileformat_init", "path_init", "translation_init", "m_obj_init",
    "preferences_preload", "eventcontext_startup", "eventcontext_begin", "path_initprefs", "translation_initpaths",
    "simpleprefs_init", "xpcoll_init", "fontinfo_init", "fontmap_init", "zovpcre_init", "zovprivatefonts_init",
    "sched_init", "fileutils_init", "boxcolor_init", "jpatcher_api_init", "jgraphics_init", "preferences_startup",
    "syscrypto_init",
    "onecopy_init", "key_initclass", "keyup_initclass", "itm_initclass", "startup_load",
    "startup_load_from_packages", "sched_midiinit", "ad_load", "path_buildcache", "proxy_initclass",
    "startup_load", "db_init", "startup_load_from_packages", "snippet_init", "defaults_startup", "sched_start",
    "sysmenu_init", "interface_init", "prototype_init5", "post_init", "bitwrap_init", "internals_initclass",
    "globalsymbol_initclass"};

// The first list is taken by value, so the insertion works on a copy and the shared constants stay
// as they are.
Steps joined(Steps a, const Steps &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The ending outside single-document mode. The clue case inserts its step at index 1, so
// "path_setdefault" has to stay first here.
const Steps ordinaryEnd = {"path_setdefault", "zovdb_new", "zovupdatechecker_init", "translation_getpreferredlanguage",
                           "eventreporter_init", "eventcontext_end"};

// The query lambdas capture nothing, so the modes reach them through these two variables.
bool g_singleDocument = false;
bool g_showClue = false;

/* Runs the start-up again (every step is safe to repeat) under the given modes. */
Steps startupSteps(bool singleDocument, bool showClue)
{
    // The modes and queries are in place before zov_startup, which asks them on its way.
    // Afterwards the recorder is removed and the queries are reset to empty ones, so a later case
    // starts from the defaults; the console lines this run posted are read and dropped for the
    // same reason.
    g_singleDocument = singleDocument;
    g_showClue = showClue;
    zov::app::StartupQueries queries;
    queries.singleDocumentMode = [] { return g_singleDocument; };
    queries.showClueAtStartup = [] { return g_showClue; };
    zov::app::setStartupQueries(queries);
    apptest::recordSteps();
    zov_startup();
    zov::app::setStepRecorder(nullptr);
    zov::app::setStartupQueries({});
    zovtest::consoleLines();
    return apptest::takeSteps();
}

TEST(Startup, RunsEveryStepInTheFixedOrderAndEndsItsEventContext)
{
    // startedSteps gives the steps of the process's own start-up, so this case checks that run and
    // not a repeat made by startupSteps.
    EXPECT_EQ(apptest::startedSteps(), joined(commonSteps, ordinaryEnd));
    // The steps include "eventcontext_begin" and "eventcontext_end"; a null context here shows
    // that the pair is balanced.
    EXPECT_EQ(eventcontext_get(), nullptr);
    ASSERT_NE(zov::app::zovObject(), nullptr);
    EXPECT_EQ(gensym("zov")->s_thing, zov::app::zovObject());
}

/* The object system the program starts holds the classes the object library registers as
   start-up steps of its own, not only those the step list names. */
TEST(Startup, TheProgramsObjectSystemHoldsTheObjectLibrarysClasses)
{
    for (const char *name : {"xmltree_document", "xmltree_element", "dictwrap"})
        EXPECT_NE(class_findbyname(gensym("nobox"), gensym(name)), nullptr) << name;
    // The same lookup under the other name space: "dict" is found as a box class, while the three
    // above are found under "nobox".
    EXPECT_NE(class_findbyname(gensym("box"), gensym("dict")), nullptr);
}

/* The layers below the browser reach the file database through the file layer's seam: the
   start-up fills it with the browser's entry points, member for member. */
TEST(Startup, TheLayersBelowReachTheFileDatabasesEntryPoints)
{
    // Called for its effect, with the list dropped: the seam is filled by the start-up, which must
    // have run before the members are read.
    apptest::startedSteps();
    const zov::files::FileDatabaseSeams &db = zov::files::fileDatabase();
    // The functions have different signatures, so both sides are cast to plain addresses to fit
    // one table. A failure names the pair by its index from zero: "member 8" is singletonAdd.
    const std::pair<const void *, const void *> members[] = {
        {reinterpret_cast<const void *>(db.addFolder), reinterpret_cast<const void *>(&zovdb_addfolder)},
        {reinterpret_cast<const void *>(db.removeFolder), reinterpret_cast<const void *>(&zovdb_removefolder)},
        {reinterpret_cast<const void *>(db.addFile), reinterpret_cast<const void *>(&zovdb_addfile)},
        {reinterpret_cast<const void *>(db.removeFile), reinterpret_cast<const void *>(&zovdb_removefile)},
        {reinterpret_cast<const void *>(db.transactionStart), reinterpret_cast<const void *>(&zovdb_transaction_start)},
        {reinterpret_cast<const void *>(db.transactionEnd), reinterpret_cast<const void *>(&zovdb_transaction_end)},
        {reinterpret_cast<const void *>(db.enableNotifications),
         reinterpret_cast<const void *>(&zovdb_enablenotifications)},
        {reinterpret_cast<const void *>(db.pathnameConform), reinterpret_cast<const void *>(&zovdb_pathname_conform)},
        {reinterpret_cast<const void *>(db.singletonAdd), reinterpret_cast<const void *>(&zovdb_user_singleton_add)},
        {reinterpret_cast<const void *>(db.singletonRemove),
         reinterpret_cast<const void *>(&zovdb_user_singleton_remove)},
        {reinterpret_cast<const void *>(db.singletonExists),
         reinterpret_cast<const void *>(&zovdb_user_singleton_exists)},
        {reinterpret_cast<const void *>(db.objectTyped), reinterpret_cast<const void *>(&zovdb_object_typed)},
        {reinterpret_cast<const void *>(db.search), reinterpret_cast<const void *>(&zovdb_search)},
        {reinterpret_cast<const void *>(db.searchOr), reinterpret_cast<const void *>(&zovdb_search_or)},
        {reinterpret_cast<const void *>(db.tag), reinterpret_cast<const void *>(&zovdb_tag)},
    };
    for (std::size_t i = 0; i < std::size(members); ++i)
        EXPECT_EQ(members[i].first, members[i].second) << "member " << i;

    // A path form the file database gives reaches the path layer's database names.
    zov::browser::setFileDatabaseForTests(nullptr, [](const char *src, char *dst) {
        std::snprintf(dst, MAX_PATH_CHARS, "DB:%s", src);
    });
    char conformed[MAX_PATH_CHARS] = "";
    EXPECT_EQ(path_nameconform("/Users/someone/patches", conformed, PATH_STYLE_MAX, PATH_TYPE_DATABASE), 0);
    // The hook is process-wide, so it is taken out as soon as the one call is done, before the
    // result is compared.
    zov::browser::setFileDatabaseForTests(nullptr, nullptr);
    EXPECT_STREQ(conformed, "DB:/Users/someone/patches");
}

TEST(Startup, SingleDocumentModeOpensTheCollectiveAndEndsEarly)
{
    // None of the ordinary ending but "path_setdefault" and "eventcontext_end" remains: no file
    // database, update checker or event reporter step is recorded in this mode.
    EXPECT_EQ(startupSteps(true, false),
              joined(commonSteps, {"single_open", "path_setdefault", "single_checkappforfiles", "eventcontext_end"}));
}

TEST(Startup, TheCluePreferenceShowsTheClueFirst)
{
    Steps end = ordinaryEnd;
    // Index 1 falls between "path_setdefault" and "zovdb_new", so the clue comes up before the
    // file database is made.
    end.insert(end.begin() + 1, "showclue");
    EXPECT_EQ(startupSteps(false, true), joined(commonSteps, end));
    EXPECT_EQ(startupSteps(true, true),
              joined(commonSteps, {"single_open", "path_setdefault", "single_checkappforfiles", "eventcontext_end"}))
        << "single-document mode shows no clue";
}

// Starts at -1, so a call with 0 can be told from no call at all.
long g_plugPathArgument = -1;
void setPlugPath(long argument) { g_plugPathArgument = argument; }

TEST(Startup, CallsTheFunctionBoundToSetPlugPathWithZero)
{
    // The function is bound through the symbol's s_thing, where the start-up looks for it. The
    // binding is cleared right after the run, or each later start-up in this process would call it
    // and record one step more.
    gensym("##setplugpath##")->s_thing = reinterpret_cast<void *>(&setPlugPath);
    Steps steps = startupSteps(false, false);
    gensym("##setplugpath##")->s_thing = nullptr;
    EXPECT_EQ(g_plugPathArgument, 0);
    Steps expected = joined(commonSteps, ordinaryEnd);
    // The step goes directly before "defaults_startup". The other cases bind nothing and their
    // lists lack it, so it is recorded only when a function is bound.
    auto at = std::find(expected.begin(), expected.end(), "defaults_startup");
    expected.insert(at, "##setplugpath##");
    EXPECT_EQ(steps, expected);
}

TEST(Startup, ShutdownRunsInItsOwnOrderAndQuitTasksSeeStateStillValid)
{
    // This case really shuts the program down, so it must start it again before it ends; the cases
    // after it, and those in other files of the same process, count on a running program.
    apptest::recordSteps();
    zov_shutdown();
    zov::app::setStepRecorder(nullptr);
    EXPECT_EQ(apptest::takeSteps(),
              (Steps{"obex_shutdown", "preferences_shutdown", "defaults_shutdown", "swatches_shutdown",
                     "fontpanel_shutdown", "fileutils_saveprefs", "path_saveprefpaths", "recent_save",
                     "userhistory_save", "sched_close", "jwind_close_temporaries", "path_deletetempfiles",
                     "quittask_exec", "xpcoll_close", "bitwrap_quit", "fileformat_shutdown", "ad_unload",
                     "machoglue_close"}));
    startupSteps(false, false); /* the rest of the suite runs started */
    // Classes are made once a process, so the formats their set-up registered left with the
    // shut-down's registry and a second start-up does not bring them: they are given back for
    // the cases that follow (".json" files would read as plain text).
    jpatcher_registerfileformats();
    fileformat_add(gensym(".zovpresets"), gensym("JSON"), 0, gensym("Zov presets"), gensym("presets"));
    fileformat_add(gensym(".zovcoll"), gensym("zQur"), 0, gensym("Collection"), gensym("collection"));
}

TEST(Startup, PlugOptionsAfterStartupAreOneOneZero)
{
    // Values of -1 show that the call writes all three, the 0 included.
    t_atom_long audio = -1, midi = -1, extra = -1;
    EXPECT_EQ(plug_getoptions(&audio, &midi, &extra), 0);
    EXPECT_EQ(audio, 1);
    EXPECT_EQ(midi, 1);
    EXPECT_EQ(extra, 0);
    plug_setoptions(3, 4, 5);
    // The return value is the third option itself: 0 above, 5 after setting 3, 4 and 5. The other
    // two then add up to 3 + 4 = 7.
    EXPECT_EQ(plug_getoptions(&audio, &midi, &extra), 5);
    EXPECT_EQ(audio + midi, 7);
    // Puts back the values the case began with, since the options are shared by the whole process.
    plug_setoptions(1, 1, 0);
}

TEST(Startup, KeepsTheLanguageVariablesAndRunsInAUtf8Locale)
{
    // The launch value is still known to the program although the variable is gone from the live
    // environment, as the next line shows. The case needs the test process to be launched with
    // this LANG.
    EXPECT_EQ(zov::app::launchEnvironment("LANG"), "fr_FR.UTF-8");
    EXPECT_EQ(std::getenv("LANG"), nullptr);
    // A null locale only asks for the current setting and changes nothing. Either name is accepted
    // because a machine may lack en_US.UTF-8.
    std::string locale = std::setlocale(LC_ALL, nullptr);
    EXPECT_TRUE(locale == "en_US.UTF-8" || locale == "C.UTF-8") << locale;
}

// Read by the launchModifiers lambda, which captures nothing; each case sets it before
// detect_safemode runs.
long g_modifiers = 0;

TEST(Startup, SafeModeNeedsShiftOptionAndControlTogether)
{
    struct Case {
        long modifiers;
        bool safe;
    };
    // 0x1A00 is shift 0x0200, option 0x0800 and control 0x1000 together. Each of the next three
    // values after the command case leaves one out: 0x0A00 has no control, 0x1200 no option,
    // 0x1800 no shift. An extra key does no harm, a missing one does.
    const Case cases[] = {
        {0x1A00, true},         {0x1A00 | 0x100, true}, /* command held as well */
        {0x0A00, false},        {0x1200, false},        {0x1800, false}, {0, false},
    };
    zov::app::StartupQueries queries;
    queries.launchModifiers = [] { return g_modifiers; };
    zov::app::setStartupQueries(queries);
    zov::app::setDebugOutputCapture(true);
    for (const Case &c : cases) {
        // The flag and the captured output are cleared each round, so a result left by the round
        // before cannot pass for this one's.
        zov::app::setSafeMode(false);
        zov::app::takeDebugOutput();
        g_modifiers = c.modifiers;
        detect_safemode();
        EXPECT_EQ(zov::app::safeMode(), c.safe) << std::hex << c.modifiers;
        EXPECT_EQ(zov::app::takeDebugOutput(), c.safe ? "Zov: safemode enabled\n" : "") << std::hex << c.modifiers;
    }
    zov::app::setDebugOutputCapture(false);
    zov::app::setStartupQueries({});
    zov::app::setSafeMode(false);
}

TEST(Startup, XModifiersMapToTheClassicBits)
{
    // Bits 0, 3 and 6 of the X state are Shift, Mod1 and Mod4, usually the Alt and Super keys;
    // together they must give the full safe-mode combination.
    EXPECT_EQ(zov::app::classicModifiersFromX(1u | (1u << 3) | (1u << 6)), 0x1A00);
    EXPECT_EQ(zov::app::classicModifiersFromX(1u << 2), 0) << "Ctrl is the command key, not a safe-mode key";
}

} // namespace

TEST(Startup, CommandsNameTheirUndoStepsByTheirLabels)
{
    // Only the id and the label matter here; the label is what the undo step should be called.
    ASSERT_NE(jcommand_new(gensym("apptest_labelled"), gensym("Labelled Step"), gensym("owner"), nullptr, nullptr,
                           nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                           nullptr),
              nullptr);
    auto *patcher = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    t_object *controller = jpatcher_get_controller(patcher);
    ASSERT_NE(controller, nullptr);
    // A command that was never registered opens a transaction with no name, instead of showing its
    // id.
    const std::pair<const char *, const char *> cases[] = {{"apptest_labelled", "Labelled Step"},
                                                           {"apptest_nosuchcommand", ""}};
    for (const auto &[command, name] : cases) {
        jpatchercontroller_begintransaction_command(controller, gensym(command));
        // The name is read while the transaction is still open. A null and an empty name count as
        // the same, because the comparison turns null into "".
        const char *open = zov::editing::openTransactionName(controller);
        EXPECT_STREQ(open ? open : "", name) << command;
        jpatchercontroller_endtransaction(controller);
    }
    object_free(patcher);
}

TEST(Startup, SubmenuCommandsNameTheirUndoStepsByTheMenuAndCommandLabels)
{
    // One command sits in two menus, so its undo name depends on the menu it was chosen from. The
    // second menu has only "label_mac", which must serve as its label.
    t_dictionary *d = dictionary_fromjson(R"({"commands": [{"message": "apptest_leftedges", "label": "Left Edges"}],
        "menus": [{"id": "apptest_alignmenu", "label": "Align", "commands": ["apptest_leftedges"]},
                  {"id": "apptest_macmenu", "label_mac": "Arrange", "commands": ["apptest_leftedges"]}]})");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(jmenu_interface_fromdictionary(d), 0);
    // The dictionary goes before any name is looked up, so the labels used below cannot depend on
    // it still being there.
    object_free(d);
    auto *patcher = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    t_object *controller = jpatcher_get_controller(patcher);
    ASSERT_NE(controller, nullptr);
    struct Case {
        const char *menu, *command, *name;
    };
    // The menu and command labels are joined by one space: "Align" and "Left Edges" give "Align
    // Left Edges". When one of the two is unknown, the other stands alone with no stray space.
    const Case cases[] = {{"apptest_alignmenu", "apptest_leftedges", "Align Left Edges"},
                          {"apptest_macmenu", "apptest_leftedges", "Arrange Left Edges"},
                          {"apptest_nosuchmenu", "apptest_leftedges", "Left Edges"},
                          {"apptest_alignmenu", "apptest_nosuchcommand", "Align"}};
    for (const Case &c : cases) {
        jpatchercontroller_begintransaction_submenu_command(controller, gensym(c.menu), gensym(c.command));
        const char *open = zov::editing::openTransactionName(controller);
        EXPECT_STREQ(open ? open : "", c.name) << c.menu << " " << c.command;
        jpatchercontroller_endtransaction(controller);
    }
    object_free(patcher);
    // The commands and menus were added to tables shared by the process, so they are dropped for
    // the cases that follow.
    apptest::dropKeptInterfaceEntries();
}
