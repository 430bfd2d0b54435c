/*
 * Covers the recent-file lists, which stay empty, the Extras menu, which lists and opens patchers,
 * and the onecopy loader, which reuses a document that a window already shows. The test patchers
 * hold a "loadprobe" box, so the number of entries in probes() tells how many documents were
 * really loaded. Menu contents are read back through menuRecord(). Extras and menu state outlives
 * a single test, so the fixture clears both before and after each one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>

#include "files/fileoperations.h"
#include "files/menuservices.h"
#include "files/onecopy.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/recentfiles.h"
#include "kernel/symbols.h"
#include "loadertest.h"
#include "object/classes.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "patcher/patcherviews.h"

namespace {

using zovtest::LoaderTest;
using zovtest::probes;
using zovtest::writeFile;

/* "viewprobe": a box that gives the patcher being loaded a view, as the window layer does when
   a document is shown; the view is the patcher layer's headless one. */
t_class *g_viewProbe = nullptr;

// While a patcher loads, the symbol "#P" points to it, which is how a box finds its patcher here.
// With nothing bound to "#P" the box is still made, just without a view.
void *viewProbeNew(t_symbol *, long, t_atom *)
{
    if (auto *patcher = static_cast<t_jpatcher *>(gensym("#P")->s_thing))
        jpatcher_makeview(patcher, nullptr);
    return object_alloc(g_viewProbe);
}

void registerViewProbe()
{
    // A class stays registered for the whole process, so a second call must not register it again.
    if (g_viewProbe)
        return;
    g_viewProbe = class_new("viewprobe", zov::asMethod(&viewProbeNew), nullptr, sizeof(t_object), nullptr,
                            ATOM_VARLIST, 0);
    class_register(gensym("box"), g_viewProbe);
}

class RecentAndExtras : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        zov::files::forgetRecentAndExtras();
        zov::files::forgetMenus();
    }
    void TearDown() override
    {
        zov::files::forgetRecentAndExtras();
        zov::files::forgetMenus();
        LoaderTest::TearDown();
    }
};

TEST_F(RecentAndExtras, TheRecentListsStayEmpty)
{
    EXPECT_EQ(recent_add("a.zovpat", folder, zovtest::code("JSON")), 0);
    char full[2048];
    // An empty file name gives the path of the folder itself.
    ASSERT_EQ(path_topathname(folder, "", full), 0);
    EXPECT_EQ(recent_recentfile(nullptr, gensym("JSON"), gensym(full), 0), 0);
    recent_save();
    recent_enumerate(nullptr, gensym("recent"));
    recent_project_enumerate(nullptr, gensym("recentproject"));
    // Both outputs start with values the call should replace: 5 for the count and a non-null
    // pointer for the atoms. That pointer is only a marker and is never read through.
    long count = 5;
    t_atom *atoms = reinterpret_cast<t_atom *>(&count);
    recent_getlist(&count, &atoms);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(atoms, nullptr);
    recent_project_getlist(&count, &atoms);
    EXPECT_EQ(count, 0);
    for (long id : {0L, 1L, 7L}) {
        EXPECT_EQ(recent_fromcmd(id), nullptr);
        EXPECT_EQ(recent_project_fromcmd(id), nullptr);
    }
    const zov::files::MenuRecord record = zov::files::menuRecord();
    // The menu itself is recorded even though nothing is in it, so a missing menu and an empty one
    // are told apart.
    ASSERT_NE(record.find("recent"), nullptr);
    EXPECT_TRUE(record.find("recent")->items.empty());
}

TEST_F(RecentAndExtras, ExtrasListsPatchersAndOpensEachOnce)
{
    short extras = 0;
    ASSERT_EQ(path_createfolder(path_getsupportpath(), "extras", &extras), 0);
    char real[2048];
    ASSERT_EQ(path_toabsolutesystempath(extras, "", real), 0);
    writeFile(std::string(real) + "/tool.zovpat", zovtest::patcherText({"loadprobe tool"}));
    writeFile(std::string(real) + "/second.zovpat", zovtest::patcherText({"loadprobe second"}));
    writeFile(std::string(real) + "/readme.txt", "words");

    struct Case {
        const char *name;
        long skipped;
    };
    // 1 means skip and 0 means keep. The results fit a search for ".zovpat" anywhere in the name:
    // "a.zovpat.bak" contains it and stays, while "zovpat" lacks the dot and is skipped.
    for (const Case &c : {Case{"x.zovpat", 0}, Case{"readme.txt", 1}, Case{"a.zovpat.bak", 0}, Case{"zovpat", 1}})
        EXPECT_EQ(extras_filter(0, c.name, 0), c.skipped) << c.name;

    extras_enumerate(nullptr, gensym("extra"));
    const zov::files::MenuRecord record = zov::files::menuRecord();
    const zov::files::MenuRecord::Command *extra = record.find("extra");
    ASSERT_NE(extra, nullptr);
    // Sorted as a copy, because the order of a folder listing isn't fixed. The recorded items must
    // keep their order, since items[i] belongs to ids[i] and the index found below is used on ids.
    std::vector<std::string> items = extra->items;
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{"second", "tool"}));

    // Each item opens its own file, by id or by file name; a name or id not listed opens nothing.
    const size_t second = extra->items[0] == "second" ? 0 : 1;
    extras_fromcmd(extra->ids[second]);
    ASSERT_EQ(probes().size(), 1u);
    EXPECT_EQ(probes()[0].name, "second");
    keep(probes()[0].patcher);
    extras_fromname("tool.zovpat");
    ASSERT_EQ(probes().size(), 2u);
    EXPECT_EQ(probes()[1].name, "tool");
    keep(probes()[1].patcher);
    // The lookup by name wants the file name with its extension; the text shown in the menu,
    // "tool", doesn't match.
    EXPECT_EQ(extras_fromname("tool"), 0);
    EXPECT_EQ(extras_fromcmd(extra->ids[second] + 99), 0);
    EXPECT_EQ(probes().size(), 2u);

    extras_update();
    std::filesystem::remove_all(real);
}

/* A patcher opened from the Extras menu is kept out of the window list: its first view's
   "listwindow" goes to 0. A patcher without a view, or no document, answers 0. */
TEST_F(RecentAndExtras, ExtrasTakeTheirPatchersFirstViewOffTheWindowList)
{
    registerViewProbe();
    // The viewprobe box makes the view during loading, so the patcher already has a first view
    // when extras_openfile comes to change it.
    write("shown.zovpat", zovtest::patcherText({"viewprobe", "loadprobe shown"}));
    write("bare.zovpat", zovtest::patcherText({"loadprobe bare"}));

    // The answer is 0 for a patcher that opens as well as for a missing file, so only the probe
    // count shows that something was loaded.
    EXPECT_EQ(extras_openfile("shown.zovpat", folder), 0);
    ASSERT_EQ(probes().size(), 1u);
    t_object *patcher = keep(probes()[0].patcher);
    t_object *view = object_attr_getobj(patcher, gensym("firstview"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(object_attr_getlong(view, gensym("listwindow")), 0);

    // The view a patcher gets otherwise stays listed.
    t_object *other = jpatcher_makeview(reinterpret_cast<t_jpatcher *>(patcher), nullptr);
    // A new view starts with listwindow at 1. The 0 seen above therefore comes from
    // extras_openfile, and it applies to the first view alone.
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(object_attr_getlong(other, gensym("listwindow")), 1);

    EXPECT_EQ(extras_openfile("bare.zovpat", folder), 0);
    ASSERT_EQ(probes().size(), 2u);
    // Without a viewprobe box nothing makes a view, so opening must also cope with a null
    // firstview.
    EXPECT_EQ(object_attr_getobj(keep(probes()[1].patcher), gensym("firstview")), nullptr);
    EXPECT_EQ(extras_openfile("missing.zovpat", folder), 0);
}

TEST_F(RecentAndExtras, OneCopyOpensAndShowsOrAnswersNull)
{
    // Initialising twice must be harmless: the class is still found and can still make a box.
    onecopy_init();
    onecopy_init();
    t_class *c = class_findbyname(gensym("box"), gensym("onecopy"));
    ASSERT_NE(c, nullptr);
    void *box = onecopy_new();
    ASSERT_NE(box, nullptr);
    object_free(box);

    EXPECT_EQ(onecopy_fileload("missing.zovpat", folder), nullptr);
    EXPECT_EQ(onecopy_fileload(nullptr, folder), nullptr);
    write("doc.zovpat", zovtest::patcherText({"loadprobe doc"}));
    void *doc = keep(onecopy_fileload("doc.zovpat", folder));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(probes().size(), 1u);
}

/* The window layer's "jwind" iteration, played by one test window showing a document; a
   window's "filepath" is the document's path-table name. */
struct ShownWindow {
    // Has to stay the first member: the object is allocated and visited through this header, and
    // the attribute offsets count from the start of the struct.
    t_object ob;
    t_symbol *filepath;
    t_object *patcher;
};
ShownWindow *g_shown = nullptr;

// Passes the visitor's answer on, so a visitor can report what it found. With no window shown the
// answer is 0, as if the iteration had met nothing.
long visitShownWindow(void *, long (*visit)(t_object *, void *), void *data)
{
    return g_shown ? visit(&g_shown->ob, data) : 0;
}

TEST_F(RecentAndExtras, OneCopyOpensADocumentAWindowShowsOnlyOnce)
{
    t_symbol *nobox = gensym("nobox");
    t_class *jwind = class_findbyname(nobox, gensym("jwind"));
    // An existing "iterate" is remembered so that it can be put back at the end; the class is
    // shared by the whole process.
    method before = jwind ? class_method(jwind, gensym("iterate")) : nullptr;
    if (!jwind) {
        jwind = class_new("jwind", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        ASSERT_EQ(class_register(nobox, jwind), ZOV_ERR_NONE);
    }
    class_addmethod(jwind, zov::asMethod(&visitShownWindow), "iterate", ATOM_NOTCALLABLE, 0);
    // Static, so that the class is made and registered once even if the test is repeated in the
    // same process.
    static t_class *const windowClass = [] {
        t_class *k = class_new("onecopy_testwindow", nullptr, nullptr, sizeof(ShownWindow), nullptr, 0);
        class_addattr(k, attr_offset_new("filepath", gensym("symbol"), 0, nullptr, nullptr,
                                         static_cast<long>(offsetof(ShownWindow, filepath))));
        class_addattr(k, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr,
                                         static_cast<long>(offsetof(ShownWindow, patcher))));
        class_register(gensym("nobox"), k);
        return k;
    }();

    write("one.zovpat", zovtest::patcherText({"loadprobe one"}));
    // g_shown is still null, so no window is found and the file is loaded from disk.
    void *first = keep(onecopy_fileload("one.zovpat", folder));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(probes().size(), 1u);

    auto *window = static_cast<ShownWindow *>(object_alloc(windowClass));
    char full[MAX_PATH_CHARS] = "";
    // The window has to carry the same full path that the loader derives from the folder and the
    // file name, or the two wouldn't match.
    ASSERT_EQ(path_topathname(folder, "one.zovpat", full), 0);
    window->filepath = gensym(full);
    window->patcher = static_cast<t_object *>(first);
    g_shown = window;
    EXPECT_EQ(onecopy_fileload("one.zovpat", folder), first) << "the shown document, not a second copy";
    // Still one probe: the document came from the window, not from a second load.
    EXPECT_EQ(probes().size(), 1u);

    // A window showing another file leaves this one to open anew.
    window->filepath = gensym("elsewhere.zovpat");
    void *second = keep(onecopy_fileload("one.zovpat", folder));
    EXPECT_NE(second, first);
    EXPECT_EQ(probes().size(), 2u);

    // Cleared before the window is freed, so that a later iteration can't visit a freed object.
    g_shown = nullptr;
    object_free(window);
    // If there was no earlier method, the test's own stays in place, and with g_shown null it
    // answers 0.
    if (before)
        class_addmethod(jwind, before, "iterate", ATOM_NOTCALLABLE, 0);
}

} // namespace
