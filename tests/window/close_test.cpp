/* The close protocol of a window object with a scripted owner and a scripted alert: refcount,
   "forbidclose", "okclose", the alert's answers, a failed save, dirty subpatcher windows at
   depth, and "closeall". */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/quit.h"
#include "files/filedialogs.h"
#include "files/pathnames.h"
#include "files/projectservices.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "testowner.h"
#include "window/jwind.h"
#include "window/windowseams.h"
#include "windowtest.h"

namespace {

using zovtest::TestOwner;
using zovtest::WindowTest;
using zovtest::newOwner;
using zovtest::ownerLog;
using zovtest::alertAnswers;
using zovtest::alertPrompts;
using zovtest::scriptedAlert;

std::vector<std::string> g_offered; /* the names the save-as panel was opened with */
std::vector<short> g_chosen;        /* the folders the save-as panel chooses in turn; 0, or none left, cancels */

/* A save-as panel that chooses "elsewhere.zovpat" in the folders queued, then cancels: a failed
   save must not write anywhere the person did not choose. */
long scriptedPanel(char *name, short *path, uint32_t *, const uint32_t *, long, short, const char *, const char *, long)
{
    g_offered.emplace_back(name ? name : "");
    const short folder = g_chosen.empty() ? 0 : g_chosen.front();
    if (!g_chosen.empty())
        g_chosen.erase(g_chosen.begin());
    if (!folder || !name || !path)
        return 1;
    std::snprintf(name, MAX_PATH_CHARS, "elsewhere.zovpat");
    *path = folder;
    return 0;
}

/* The alert that tells of a save that could not be written: what it said, and the answers it
   gives in turn (1 "Save As...", 3 "Cancel"; Cancel once none are left). */
struct Told {
    std::string message, explanation;
};
std::vector<Told> g_told;
std::vector<short> g_failedAnswers;

short scriptedFailedAlert(t_object *, const char *message, const char *explanation)
{
    g_told.push_back({message, explanation});
    if (g_failedAnswers.empty())
        return 3;
    const short answer = g_failedAnswers.front();
    g_failedAnswers.erase(g_failedAnswers.begin());
    return answer;
}

/* The current project as the save protocol reads it. */
struct ProjectStandIn {
    t_object ob;
    char readonly;
    t_atom_long pluginvol;
};
ProjectStandIn *g_project = nullptr;

t_object *currentProject() { return g_project ? &g_project->ob : nullptr; }

ProjectStandIn *newProject(short plugins, bool readonly)
{
    static t_class *c = zovtest::recordClass("windowtestproject", sizeof(ProjectStandIn),
                                              {{"readonly", "char", offsetof(ProjectStandIn, readonly)},
                                               {"pluginvol", "long", offsetof(ProjectStandIn, pluginvol)}});
    auto *p = static_cast<ProjectStandIn *>(object_alloc(c));
    p->readonly = readonly;
    p->pluginvol = plugins;
    return p;
}

class Close : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        zov::window::WindowSeams seams;
        seams.saveAlert = &scriptedAlert;
        seams.saveFailedAlert = &scriptedFailedAlert;
        zov::window::setWindowSeams(seams);
        zov::files::DialogPanels panels;
        panels.saveFile = &scriptedPanel;
        zov::files::setDialogPanels(panels);
        alertAnswers().clear();
        alertPrompts().clear();
        ownerLog().clear();
        g_offered.clear();
        g_chosen.clear();
        g_told.clear();
        g_failedAnswers.clear();
        const std::filesystem::path folder = zovtest::ownFolder("window-close");
        document = (folder / "doc.zovpat").string();
        std::ofstream(document) << "{}";
    }
    void TearDown() override
    {
        for (TestOwner *o : owners)
            zovtest::freeOwner(o);
        zov::window::setWindowSeams({});
        zov::files::setDialogPanels({});
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(document).parent_path(), ignored);
        WindowTest::TearDown();
    }
    TestOwner *owner(const char *name, bool withWindow = true)
    {
        TestOwner *o = newOwner(name, withWindow);
        owners.push_back(o);
        return o;
    }
    std::vector<TestOwner *> owners;
    std::string document; /* a file "save" can resolve */
};

TEST_F(Close, AnswersAndWhatTheOwnerHears)
{
    struct Row {
        const char *what;
        t_atom_long refcount, override_, forbid;
        char dirty;
        short okclose;               /* -1 none */
        std::vector<short> alert;    /* answers given, in order */
        t_atom_long saveResult;
        long result;
        bool closed;
        std::vector<std::string> log;
    };
    const std::string prompt = "w: okclose Save changes to doc.zovpat before closing?";
    const Row rows[] = {
        {"clean", 0, 0, 0, 0, -1, {}, 0, 0, true, {"w: forbidclose", "w: close"}},
        {"held: hidden by the owner", 2, 0, 0, 1, -1, {}, 0, 0, false, {"w: hidewindow"}},
        {"held but overridden", 2, 1, 0, 0, -1, {}, 0, 0, true, {"w: forbidclose", "w: close"}},
        {"forbidden", 0, 0, 1, 1, -1, {}, 0, -1, false, {"w: forbidclose"}},
        {"okclose 4 refuses", 0, 0, 0, 1, 4, {}, 0, -1, false, {"w: forbidclose", prompt}},
        {"okclose 3 closes unasked", 0, 0, 0, 1, 3, {}, 0, 0, true, {"w: forbidclose", prompt, "w: close"}},
        {"okclose 2 closes clean", 0, 0, 0, 1, 2, {}, 0, 0, true, {"w: forbidclose", prompt, "w: close"}},
        {"alert Cancel", 0, 0, 0, 1, 0, {3}, 0, -1, false, {"w: forbidclose", prompt}},
        {"alert Don't Save", 0, 0, 0, 1, 0, {2}, 0, 0, true, {"w: forbidclose", prompt, "w: close"}},
        {"alert Save", 0, 0, 0, 1, 0, {1}, 0, 0, true,
         {"w: forbidclose", prompt, "w: saveto doc.zovpat -7 0", "w: close"}},
        {"alert Save that fails, save-as cancelled", 0, 0, 0, 1, 0, {1}, -1, -1, false,
         {"w: forbidclose", prompt, "w: saveto doc.zovpat -7 0"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ownerLog().clear();
        alertAnswers() = row.alert;
        TestOwner *o = owner("w");
        ASSERT_NE(o->window, nullptr);
        object_attr_setlong(o->window, gensym("refcount"), row.refcount);
        o->override_ = row.override_;
        o->forbid = row.forbid;
        o->dirty = row.dirty;
        o->okclose = row.okclose;
        o->saveResult = row.saveResult;
        o->hides = true;
        o->filename = gensym("doc.zovpat");
        o->filepath = gensym(document.c_str());
        t_object *w = o->window;
        EXPECT_EQ(jwind_close(w), row.result);
        EXPECT_EQ(o->window == nullptr, row.closed);
        if (row.okclose == 2) {
            EXPECT_EQ(o->dirty, 0);
        }
        if (!row.closed && row.dirty) {
            EXPECT_EQ(o->dirty, 1) << "a refused close keeps the owner dirty";
        }
        // Paths differ per machine: compare the log with the folder id left out.
        std::vector<std::string> log = ownerLog();
        for (std::string &line : log)
            if (line.rfind("w: saveto ", 0) == 0)
                line = line.substr(0, line.find(' ', 10)) + " -7 " + line.substr(line.rfind(' ') + 1);
        EXPECT_EQ(log, row.log);
    }
}

/* The owner's file is asked about first; subpatchers written into it are then not asked, those
   with files of their own are, at any depth, and a Cancel there cancels the whole close. */
TEST_F(Close, DirtySubpatcherWindowsCloseFirstAndTheirCancelCancels)
{
    struct Row {
        const char *what;
        const char *deepFile; /* the deep subpatcher's own file; "" writes into the top's */
        std::vector<short> answers;
        long result;
        std::vector<std::string> prompts;
        bool deepClosed;
    };
    const Row rows[] = {
        // The top's own close takes the subpatcher's window with it: it is not asked.
        {"same file: asked once", "", {2}, 0, {"Save changes to top before closing?"}, false},
        {"own file: asked after the top", "/f/deep.zovpat", {2, 2}, 0,
         {"Save changes to top before closing?", "Save changes to deep before closing?"}, true},
        {"own file: its Cancel cancels", "/f/deep.zovpat", {2, 3}, -1,
         {"Save changes to top before closing?", "Save changes to deep before closing?"}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        alertPrompts().clear();
        alertAnswers() = row.answers;
        // top (a window on patcher node P) > mid (no window) > deep (a window on its node).
        TestOwner *top = owner("top"), *mid = owner("mid", false), *deep = owner("deep");
        TestOwner *topNode = owner("P", false), *deepNode = owner("D", false);
        top->patcher = &topNode->ob;
        topNode->savefilepath = gensym("/f/top.zovpat");
        mid->parentpatcher = &topNode->ob;
        deepNode->parentpatcher = &mid->ob;
        deepNode->savefilepath = *row.deepFile ? gensym(row.deepFile) : gensym("/f/top.zovpat");
        deep->patcher = &deepNode->ob;
        top->dirty = deep->dirty = 1;
        for (TestOwner *o : {top, deep})
            object_method(o->window, gensym("vis"));
        EXPECT_EQ(jwind_close(top->window), row.result);
        EXPECT_EQ(alertPrompts(), row.prompts);
        EXPECT_EQ(deep->window == nullptr, row.deepClosed);
        EXPECT_EQ(top->window == nullptr, row.result == 0);
    }
}

TEST_F(Close, CloseAllStopsAtTheFirstRefusal)
{
    TestOwner *a = owner("a"), *b = owner("b"), *c = owner("c");
    for (TestOwner *o : {a, b, c})
        object_method(o->window, gensym("vis"));
    b->forbid = 1;
    // The quit sequence reaches it as the class's "closeall".
    t_class *jwind = class_findbyname(gensym("nobox"), gensym("jwind"));
    ASSERT_NE(jwind, nullptr);
    t_messlist *closeall = class_fastmess(jwind, gensym("closeall"));
    ASSERT_NE(closeall, nullptr);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(closeall->m_fun(nullptr)), -1);
    EXPECT_NE(b->window, nullptr);
    b->forbid = 0;
    EXPECT_EQ(reinterpret_cast<t_atom_long>(closeall->m_fun(nullptr)), 0);
    for (TestOwner *o : {a, b, c})
        EXPECT_EQ(o->window, nullptr);
}

/* A first pass closes the windows with a close button; those without close in the second. */
TEST_F(Close, CloseAllClosesWindowsWithoutACloseButtonLast)
{
    TestOwner *a = owner("a");
    owner("b");
    object_attr_setlong(a->window, gensym("hasclose"), 0);
    EXPECT_EQ(jwind_closeall(), 0);
    const std::vector<std::string> expected{"b: forbidclose", "b: close", "a: forbidclose", "a: close"};
    EXPECT_EQ(ownerLog(), expected);
}

/* Where "save" writes: the owner's file, else the file it was loaded from (flag 1), else, for
   a path that resolves nowhere, a file of that name in the current project's plug-in folder;
   every other case falls back to the save-as panel, named after the owner. */
TEST_F(Close, SaveFindsTheFileOrFallsBackToSaveAs)
{
    const std::filesystem::path plugins = std::filesystem::path(document).parent_path() / "plugins";
    std::filesystem::create_directories(plugins);
    std::ofstream(plugins / "plug.zovpat") << "{}";
    short pluginFolder = 0, documentFolder = 0;
    char unused[MAX_PATH_CHARS];
    ASSERT_EQ(path_frompathname((plugins.string() + "/").c_str(), &pluginFolder, unused), 0);
    ASSERT_EQ(path_frompathname(document.c_str(), &documentFolder, unused), 0);
    const std::string inDocument = " " + std::to_string(documentFolder);
    const std::string inPlugins = " " + std::to_string(pluginFolder);
    const std::string gone = "plug.zovpat"; // a file name no folder holds but the plug-in folder

    struct Row {
        const char *what;
        std::string filepath, savefilepath;
        int project; /* 0 none, 1 with the plug-in folder, 2 read-only, 3 without a plug-in folder */
        t_atom_long saveResult;
        long result;
        std::vector<std::string> log;
        std::vector<std::string> offered;
    };
    const Row rows[] = {
        {"its own file", document, "", 0, 0, 0, {"w: saveto doc.zovpat" + inDocument + " 0"}, {}},
        {"the file it was loaded from", "", document, 0, 0, 0, {"w: saveto doc.zovpat" + inDocument + " 1"}, {}},
        {"no file at all", "", "", 0, 0, -1, {}, {"doc.zovpat"}},
        {"a gone file, no project", gone, "", 0, 0, -1, {}, {"doc.zovpat"}},
        {"a gone file found in the project", gone, "", 1, 0, 0, {"w: saveto plug.zovpat" + inPlugins + " 0"}, {}},
        {"a read-only project", gone, "", 2, 0, -1, {}, {"doc.zovpat"}},
        {"a project without a plug-in folder", gone, "", 3, 0, -1, {}, {"doc.zovpat"}},
        {"a failed write", document, "", 0, -1, -1, {"w: saveto doc.zovpat" + inDocument + " 0"}, {"doc.zovpat"}},
    };
    zov::files::ProjectSeams projects = zov::files::defaultProjectSeams();
    projects.currentProject = &currentProject;
    zov::files::setProjectSeams(projects);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ownerLog().clear();
        g_offered.clear();
        g_failedAnswers = {1}; // a failed write, once told, goes on to save-as
        if (row.project)
            g_project = newProject(row.project == 3 ? 0 : pluginFolder, row.project == 2);
        TestOwner *o = owner("w");
        o->filename = gensym("doc");
        o->filepath = gensym(row.filepath.c_str());
        o->savefilepath = gensym(row.savefilepath.c_str());
        o->saveResult = row.saveResult;
        EXPECT_EQ(jwind_save(o->window), row.result);
        EXPECT_EQ(ownerLog(), row.log);
        // The panel offers the file's own name, else the owner's with the default suffix.
        EXPECT_EQ(g_offered, row.offered);
        if (g_project)
            object_free(g_project);
        g_project = nullptr;
    }
    zov::files::setProjectSeams(zov::files::defaultProjectSeams());
}

/* The quit sequence closes every window through "closeall": each edited one is asked about,
   and a Cancel stops the quit with the windows open. */
TEST_F(Close, ACancelDuringQuitStopsIt)
{
    TestOwner *edited = owner("edited");
    TestOwner *clean = owner("clean");
    for (TestOwner *o : {edited, clean})
        object_method(o->window, gensym("vis"));
    edited->dirty = 1;
    edited->filename = gensym("doc.zovpat");
    ASSERT_FALSE(zov::app::quitDecided()) << "an earlier quit was decided in this process";
    alertAnswers() = {3};
    wind_quit();
    EXPECT_EQ(alertPrompts(), (std::vector<std::string>{"Save changes to doc.zovpat before closing?"}));
    EXPECT_FALSE(zov::app::quitDecided());
    EXPECT_FALSE(zov::app::quitInProgress());
    ASSERT_NE(edited->window, nullptr) << "the cancelled window closed";
    EXPECT_EQ(edited->dirty, 1);
}

/* A save that cannot be written is told on the window, naming the document and the file that
   could not be written; the person then saves elsewhere, as often as a write fails, or cancels,
   and a cancel keeps the window open with its changes. */
TEST_F(Close, AFailedWriteIsToldThenSavedElsewhereOrKept)
{
    const std::filesystem::path other = std::filesystem::path(document).parent_path() / "elsewhere";
    std::filesystem::create_directories(other);
    short home = 0, elsewhere = 0;
    char unused[MAX_PATH_CHARS];
    ASSERT_EQ(path_frompathname(document.c_str(), &home, unused), 0);
    ASSERT_EQ(path_frompathname((other.string() + "/").c_str(), &elsewhere, unused), 0);
    const std::string elsewhereFile = (other / "elsewhere.zovpat").string();

    struct Row {
        const char *what;
        std::vector<short> answers; /* to the alert that tells: 1 Save As..., 3 Cancel */
        std::vector<short> chosen;  /* the save-as panel's folders; 0 cancels it */
        bool everyWriteFails;       /* else only the document's own folder refuses */
        long result;
        std::vector<std::string> toldOf; /* the file each alert named, in order */
        std::vector<std::string> saves;  /* the owner's "saveto", in order */
    };
    const Row rows[] = {
        {"cancelled", {3}, {}, false, -1, {document}, {"doc.zovpat"}},
        {"save-as then cancelled", {1}, {0}, false, -1, {document}, {"doc.zovpat"}},
        {"saved elsewhere", {1}, {elsewhere}, false, 0, {document}, {"doc.zovpat", "elsewhere.zovpat"}},
        {"elsewhere fails too, told again, cancelled", {1, 3}, {elsewhere}, true, -1, {document, elsewhereFile},
         {"doc.zovpat", "elsewhere.zovpat"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ownerLog().clear();
        g_told.clear();
        g_failedAnswers = row.answers;
        g_chosen = row.chosen;
        alertAnswers() = {1}; // Save, in the alert of the close
        TestOwner *o = owner("w");
        o->dirty = 1;
        o->filename = gensym("doc.zovpat");
        o->filepath = gensym(document.c_str());
        o->unwritable = row.everyWriteFails ? 0 : home;
        o->saveResult = row.everyWriteFails ? -1 : 0;
        EXPECT_EQ(jwind_close(o->window), row.result);
        const bool closed = row.result == 0;
        EXPECT_EQ(o->window == nullptr, closed);
        if (!closed) {
            EXPECT_EQ(o->dirty, 1) << "a save that failed lost the window's changes";
        }
        ASSERT_EQ(g_told.size(), row.toldOf.size());
        for (size_t i = 0; i < g_told.size(); ++i) {
            EXPECT_EQ(g_told[i].message, "\"doc.zovpat\" could not be saved.");
            EXPECT_NE(g_told[i].explanation.find("\"" + row.toldOf[i] + "\""), std::string::npos)
                << g_told[i].explanation;
        }
        std::vector<std::string> saves;
        for (const std::string &line : ownerLog())
            if (line.rfind("w: saveto ", 0) == 0)
                saves.push_back(line.substr(10, line.find(' ', 10) - 10));
        EXPECT_EQ(saves, row.saves);
    }
}

/* The quit sequence saves an edited window on "Save": when that write fails the person is told,
   and a Cancel there stops the quit with the window open and its changes kept. */
TEST_F(Close, AFailedWriteDuringQuitIsToldAndItsCancelStopsTheQuit)
{
    TestOwner *edited = owner("edited");
    object_method(edited->window, gensym("vis"));
    edited->dirty = 1;
    edited->filename = gensym("doc.zovpat");
    edited->filepath = gensym(document.c_str());
    edited->saveResult = -1;
    ASSERT_FALSE(zov::app::quitDecided()) << "an earlier quit was decided in this process";
    alertAnswers() = {1};
    g_failedAnswers = {3};
    wind_quit();
    EXPECT_EQ(g_told.size(), 1u) << "the failed save was not told";
    EXPECT_FALSE(zov::app::quitDecided());
    EXPECT_FALSE(zov::app::quitInProgress());
    ASSERT_NE(edited->window, nullptr) << "the window whose save failed closed";
    EXPECT_EQ(edited->dirty, 1);
}

} // namespace
