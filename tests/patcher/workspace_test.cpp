/* The workspace: its data, the quit steps and its file, patcher records gathered and patchers
   reopened from records. */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "data/jsonblobs.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/uistandins.h"
#include "kernel/hashtab.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/controllerseam.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherviews.h"
#include "patcher/workspace.h"
#include "servicetest.h"

using namespace zovtest;

namespace {

namespace fs = std::filesystem;

/* A dictionary from JSON text (the caller frees it). */
t_dictionary *record(const std::string &json)
{
    t_dictionary *d = dictionary_new();
    dictionary_deserializeblob(d, static_cast<long>(json.size()), json.c_str());
    return d;
}

std::string json(t_dictionary *d)
{
    t_handle h = nullptr;
    dictionary_serializeblob(d, &h);
    std::string text = h && *h ? std::string(*h) : std::string();
    if (h)
        sysmem_freehandle(h);
    return text;
}

bool wasRestored(t_object *p)
{
    t_atom_long was = 0;
    return object_obex_lookuplong(p, gensym("##wasrestored##"), &was) == ZOV_ERR_NONE && was == 1;
}

long viewCount(t_jpatcher *p) { return p->views ? static_cast<long>(linklist_getsize(p->views)) : 0; }

/* An application object bound to "zov" with its "quitting" attribute, for the records that
   depend on it. */
struct FakeApp {
    t_object ob;
    char quitting;
};

t_object *bindFakeApp(char quitting)
{
    static t_class *c = nullptr;
    if (!c) {
        c = class_new("wsfakeapp", nullptr, nullptr, sizeof(FakeApp), nullptr, 0);
        class_addattr(c, attr_offset_new("quitting", gensym("char"), 0, nullptr, nullptr, offsetof(FakeApp, quitting)));
        class_register(gensym("nobox"), c);
    }
    auto *app = static_cast<FakeApp *>(object_alloc(c));
    app->quitting = quitting;
    gensym("zov")->s_thing = &app->ob;
    return &app->ob;
}

class Workspace : public PatcherTest {
protected:
    void SetUp() override
    {
        PatcherTest::SetUp();
        folder_ = fs::temp_directory_path() / ("zov-workspace-" + std::to_string(getpid()));
        fs::create_directories(folder_ / "config");
        const char *old = getenv("XDG_CONFIG_HOME");
        oldConfig_ = old ? old : "";
        hadConfig_ = old != nullptr;
        setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        defaultPath_ = path_getdefault();
    }
    void TearDown() override
    {
        zovworkspace_shutdown();
        path_setdefault(defaultPath_, 0);
        if (hadConfig_)
            setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(folder_);
    }
    fs::path workspaceFile() const
    {
        return folder_ / "config" / "Ostrand" / "Zov 7" / ("zovworkspace-" + std::to_string(getpid()) + ".txt");
    }
    fs::path folder_;
    std::string oldConfig_;
    bool hadConfig_ = false;
    short defaultPath_ = 0;
};

TEST_F(Workspace, DataAreStoredReadAndRemovedByName)
{
    t_zovworkspace *ws = zovworkspace_getglobal();
    ASSERT_NE(ws, nullptr);
    EXPECT_EQ(zovworkspace_getglobal(), ws);
    EXPECT_EQ(zovworkspace_getdata(ws, gensym("a"), nullptr), -1);
    t_dictionary *out = reinterpret_cast<t_dictionary *>(1);
    EXPECT_NE(zovworkspace_getdata(ws, gensym("a"), &out), 0);
    EXPECT_EQ(out, nullptr);

    // Two names that share their first 127 bytes keep two records.
    const std::string longName(200, 'x');
    t_dictionary *first = record(R"({"n": 1})");
    t_dictionary *second = record(R"({"n": 2})");
    zovworkspace_adddata(ws, gensym((longName + "1").c_str()), first);
    zovworkspace_adddata(ws, gensym((longName + "2").c_str()), second);
    ASSERT_EQ(zovworkspace_getdata(ws, gensym((longName + "1").c_str()), &out), 0);
    EXPECT_EQ(out, first);
    ASSERT_EQ(zovworkspace_getdata(ws, gensym((longName + "2").c_str()), &out), 0);
    EXPECT_EQ(out, second);

    zovworkspace_removedata(ws, gensym((longName + "1").c_str()));
    EXPECT_NE(zovworkspace_getdata(ws, gensym((longName + "1").c_str()), &out), 0);
    EXPECT_EQ(zovworkspace_getdata(ws, gensym((longName + "2").c_str()), &out), 0);
}

TEST_F(Workspace, RestoreDepthNestsAndClientsAreNotKept)
{
    t_zovworkspace *ws = zovworkspace_getglobal();
    char requested = 5;
    EXPECT_EQ(zovworkspace_inside_restore(ws, &requested), 0);
    EXPECT_EQ(requested, 0);
    zovworkspace_set_inside_restore(ws, 1);
    zovworkspace_set_inside_restore(ws, 1);
    zovworkspace_set_inside_restore(ws, 0);
    EXPECT_EQ(zovworkspace_inside_restore(ws, nullptr), 1);
    zovworkspace_set_inside_restore(ws, 0);
    EXPECT_EQ(zovworkspace_inside_restore(ws, nullptr), 0);

    t_jpatcher *p = newPatcher();
    EXPECT_EQ(zovworkspace_addclient(ws, &p->ob), 0);
    EXPECT_EQ(zovworkspace_hasclient(ws, &p->ob), 0);
    object_free(p);
}

/* The quit steps: a confirmed quit writes the data copied at "might quit" (not what was added
   later); a cancelled one writes nothing; freeing the workspace with "restorewindows" off
   deletes the file. */
TEST_F(Workspace, QuitStepsWriteTheCopyAndShutdownDeletesTheFile)
{
    t_zovworkspace *ws = zovworkspace_getglobal();
    zovworkspace_adddata(ws, gensym("kept"), record(R"({"filepath": "/a/b.zovpat"})"));
    zovworkspace_notifymightquit(ws);
    zovworkspace_notifyquitcancelled(ws);
    EXPECT_FALSE(fs::exists(workspaceFile()));

    zovworkspace_notifymightquit(ws);
    zovworkspace_adddata(ws, gensym("late"), record(R"({"filepath": "/c.zovpat"})"));
    zovworkspace_notifywillquit(ws);
    ASSERT_TRUE(fs::exists(workspaceFile()));
    std::ifstream in(workspaceFile());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"zovworkspacedata-kept\""), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("/a/b.zovpat"), std::string::npos);
    EXPECT_EQ(text.str().find("zovworkspacedata-late"), std::string::npos);

    short path = 0;
    char name[MAX_PATH_CHARS];
    ASSERT_EQ(zovworkspace_getfilepath(ws, &path, name), 0);
    EXPECT_EQ(std::string(name), "zovworkspace-" + std::to_string(getpid()) + ".txt");

    zovworkspace_shutdown();
    EXPECT_FALSE(fs::exists(workspaceFile()));
    // The next use makes a new, empty workspace.
    t_dictionary *out = nullptr;
    EXPECT_NE(zovworkspace_getdata(zovworkspace_getglobal(), gensym("kept"), &out), 0);
}

TEST_F(Workspace, WritingWithoutADataDictionaryFails)
{
    EXPECT_EQ(zovworkspace_writetodisk(zovworkspace_getglobal(), nullptr), -1);
}

/* A gathered record: the top-level keys on the record itself, each subpatcher's under its box
   path in "subpatchers"; nothing for a patcher without a view or with a containing box. */
TEST_F(Workspace, GatheredRecordHoldsTheTopAndItsSubpatchers)
{
    registerServiceProbes();
    t_jpatcher *p = patcherFromJson(patcherJson(subpatcherBox("obj-1", "inner", objectBox("obj-1", "bprobe a"))));
    ASSERT_NE(p, nullptr);
    object_attr_setsym(p, gensym("title"), gensym("Mixer"));

    t_dictionary *none = dictionary_new();
    jpatcher_getzovworkspacedata(p, none);
    EXPECT_EQ(dictionary_getentrycount(none), 0) << "no view, no record";
    object_free(none);

    ASSERT_NE(jpatcher_makeview(p, nullptr), nullptr);
    zov::patcher::setSavedSerial(p, 42);
    t_dictionary *d = dictionary_new();
    object_method(p, gensym("getzovworkspacedata"), d);
    const std::string text = json(d);
    t_atom_long serial = 0;
    EXPECT_EQ(dictionary_getlong(d, gensym("savedserialnumber"), &serial), ZOV_ERR_NONE) << text;
    EXPECT_EQ(serial, 42);
    t_symbol *title = nullptr;
    EXPECT_EQ(dictionary_getsym(d, gensym("title"), &title), ZOV_ERR_NONE);
    EXPECT_EQ(title, gensym("Mixer"));
    EXPECT_TRUE(dictionary_hasentry(d, gensym("views"))) << text;
    t_object *subpatchers = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, gensym("subpatchers"), &subpatchers), ZOV_ERR_NONE) << text;
    t_object *inner = nullptr;
    EXPECT_EQ(dictionary_getdictionary(reinterpret_cast<t_dictionary *>(subpatchers), gensym("obj-1"), &inner),
              ZOV_ERR_NONE)
        << text;
    object_free(d);

    // A subpatcher asked alone writes nothing (it has a containing box).
    t_object *sub = objectWithId(p, "obj-1");
    ASSERT_NE(sub, nullptr);
    long index = 0;
    auto *subpatcher = static_cast<t_jpatcher *>(object_subpatcher(sub, &index, nullptr));
    ASSERT_NE(subpatcher, nullptr);
    t_dictionary *alone = dictionary_new();
    jpatcher_getzovworkspacedata(subpatcher, alone);
    EXPECT_EQ(dictionary_getentrycount(alone), 0);
    object_free(alone);
    object_free(p);
}

/* An untitled patcher: "name" only when it is dirty and the application is not quitting; its
   template path whatever the state. */
TEST_F(Workspace, UntitledPatcherNamesItselfOnlyWhenDirtyAndNotQuitting)
{
    struct Row {
        bool dirty;
        char quitting;
        bool named;
    };
    const Row rows[] = {{false, 0, false}, {true, 0, true}, {true, 1, false}};
    void *previousApp = gensym("zov")->s_thing;
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.dirty) + " " + std::to_string(row.quitting));
        t_object *app = bindFakeApp(row.quitting);
        t_jpatcher *p = newPatcher();
        object_attr_setsym(p, gensym("name"), gensym("Untitled9"));
        object_obex_storesym(p, gensym("##template_file_pathname##"), gensym("/t/basic.zovpat"));
        jpatcher_makeview(p, nullptr);
        if (row.dirty)
            zov::patcher::markChanged(p);
        t_dictionary *d = dictionary_new();
        jpatcher_getzovworkspacedata(p, d);
        t_symbol *templ = nullptr;
        EXPECT_EQ(dictionary_getsym(d, gensym("template_file_pathname"), &templ), ZOV_ERR_NONE);
        EXPECT_EQ(templ, gensym("/t/basic.zovpat"));
        EXPECT_EQ(dictionary_hasentry(d, gensym("name")) != 0, row.named) << json(d);
        EXPECT_EQ(dictionary_hasentry(d, gensym("savedserialnumber")) != 0, row.named) << json(d);
        object_free(d);
        object_free(p);
        gensym("zov")->s_thing = previousApp;
        object_free(app);
    }
}

/* A record with "uvraowner" opens nothing: it is parked under its file path, and the next
   construction whose prototype names that key takes it (and the workspace forgets it). */
TEST_F(Workspace, HostRecordIsParkedUntilAConstructionNamesIt)
{
    t_dictionary *d = record(R"({"filepath": "/host/device.zovpat", "uvraowner": 1, "savedserialnumber": 7})");
    EXPECT_EQ(jpatcher_restorefromzovworkspace(d), nullptr);
    object_free(d);
    t_zovworkspace *ws = zovworkspace_getglobal();
    t_dictionary *parked = nullptr;
    ASSERT_EQ(zovworkspace_getdata(ws, gensym("/host/device.zovpat"), &parked), 0);

    t_hashtab *prototype = hashtab_new(0);
    hashtab_storeflags(prototype, gensym("zovworkspace_restore_key"),
                       reinterpret_cast<t_object *>(gensym("/host/device.zovpat")), OBJ_FLAG_REF);
    gensym("##nextobexprototype##")->s_thing = prototype;
    t_jpatcher *p = newPatcher();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(wasRestored(&p->ob));
    EXPECT_EQ(zov::patcher::savedSerial(p), 7);
    EXPECT_NE(zovworkspace_getdata(ws, gensym("/host/device.zovpat"), &parked), 0);
    EXPECT_EQ(zovworkspace_inside_restore(ws, nullptr), 0);
    object_free(p);
    object_free(prototype);

    // A construction naming no parked record is left alone.
    t_jpatcher *plain = newPatcher();
    EXPECT_FALSE(wasRestored(&plain->ob));
    object_free(plain);
}

TEST_F(Workspace, TwoRecordsOfOneFileOpenTwoPatchers)
{
    std::ofstream(folder_ / "song.zovpat") << patcherJson(objectBox("obj-1", "bprobe a"));
    registerServiceProbes();
    const std::string file = (folder_ / "song.zovpat").string();
    t_dictionary *d = record(R"({"filepath": ")" + file + R"(", "savedserialnumber": 3})");
    auto *first = jpatcher_restorefromzovworkspace(d);
    auto *second = jpatcher_restorefromzovworkspace(d);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(wasRestored(first));
    EXPECT_TRUE(wasRestored(second));
    EXPECT_EQ(zov::patcher::savedSerial(reinterpret_cast<t_jpatcher *>(second)), 3);
    object_free(d);
    object_free(first);
    object_free(second);
}

/* Untitled numbers and the fallbacks of records that name nothing that exists. */
TEST_F(Workspace, RecordsWithoutAFileFallBack)
{
    struct Row {
        const char *json;
        bool opens;          // a patcher comes back
        long untitledMarked; // the number marked in use, 0 none
    };
    const Row rows[] = {
        {R"({"name": "Untitled7003"})", true, 7003},
        {R"({"name": "Untitled0"})", true, 0},
        {R"({"name": "Untitled"})", true, 0},
        {R"({"name": "Untitled99999999999999999999"})", true, 0},
        {R"({"name": "Song"})", true, 0},
        {R"({"name": 5, "views": "x", "savedserialnumber": "y"})", true, 0},
        {R"({"template_file_pathname": "/no/such/template.zovpat"})", true, 0},
        {R"({"filepath": "/no/such/folder/gone.zovpat"})", false, 0},
        {R"({"filepath": 17})", true, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.json);
        t_dictionary *d = record(row.json);
        t_object *p = jpatcher_restorefromzovworkspace(d);
        EXPECT_EQ(p != nullptr, row.opens);
        if (p) {
            EXPECT_TRUE(wasRestored(p));
            object_free(p);
        }
        if (row.untitledMarked) {
            EXPECT_TRUE(zov::files::untitledInUse(row.untitledMarked));
        }
        object_free(d);
    }
    EXPECT_FALSE(zov::files::untitledInUse(99999));

    // A file that is gone from a folder that is there reopens nothing either.
    t_dictionary *gone = record(R"({"filepath": ")" + (folder_ / "gone.zovpat").string() + R"("})");
    EXPECT_EQ(jpatcher_restorefromzovworkspace(gone), nullptr);
    object_free(gone);
}

/* Views: the first record uses the first view (made when there is none), each later one a new
   view; "rect", "presentation" are applied; a non-dictionary element is skipped. */
TEST_F(Workspace, EachViewRecordGetsAView)
{
    t_jpatcher *p = newPatcher();
    t_dictionary *d = record(R"({"views": [ {"rect": [1, 2, 300, 400], "presentation": 1, "visible": 0},
        "not a view", {"rect": [5, 6, 70, 80], "visible": 0} ]})");
    jpatcher_restorefromzovworkspace_initpatcher(&p->ob, d);
    ASSERT_EQ(viewCount(p), 2);
    auto *firstView = static_cast<t_object *>(linklist_getindex(p->views, 0));
    auto *secondView = static_cast<t_object *>(linklist_getindex(p->views, 1));
    long ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(firstView, gensym("rect"), &ac, &av), ZOV_ERR_NONE);
    ASSERT_EQ(ac, 4);
    EXPECT_EQ(atom_getfloat(av + 2), 300);
    sysmem_freeptr(av);
    EXPECT_EQ(object_attr_getlong(firstView, gensym("presentation")), 1);
    ac = 0;
    av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(secondView, gensym("rect"), &ac, &av), ZOV_ERR_NONE);
    EXPECT_EQ(atom_getfloat(av + 3), 80);
    sysmem_freeptr(av);
    object_free(d);

    // Restoring again: the first record reuses the first view, the second makes a third.
    t_dictionary *again = record(R"({"views": [ {"visible": 0}, {"visible": 0} ]})");
    jpatcher_restorefromzovworkspace_initpatcher(&p->ob, again);
    EXPECT_EQ(viewCount(p), 3);
    object_free(again);
    object_free(p);
}

/* A subpatcher's record applies during a restore, found by its box path; outside one the
   subpatcher step finds no record. */
TEST_F(Workspace, SubpatcherRecordsApplyByBoxPath)
{
    registerServiceProbes();
    t_jpatcher *p = patcherFromJson(patcherJson(subpatcherBox("obj-1", "inner", objectBox("obj-1", "bprobe a"))));
    ASSERT_NE(p, nullptr);
    long index = 0;
    auto *sub = static_cast<t_jpatcher *>(object_subpatcher(objectWithId(p, "obj-1"), &index, nullptr));
    ASSERT_NE(sub, nullptr);
    t_dictionary *d = record(R"({"savedserialnumber": 4, "subpatchers": {"obj-1": {"savedserialnumber": 9}}})");
    // Outside a restore the subpatcher step finds no current record.
    jpatcher_restorefromzovworkspace_initsubpatcher(sub);
    EXPECT_NE(zov::patcher::savedSerial(sub), 9);
    jpatcher_restorefromzovworkspace_initpatcher(&p->ob, d);
    EXPECT_EQ(zov::patcher::savedSerial(p), 4);
    EXPECT_EQ(zov::patcher::savedSerial(sub), 9);
    object_free(d);
    object_free(p);
}

} // namespace
