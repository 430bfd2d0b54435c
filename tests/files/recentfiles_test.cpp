#include <gtest/gtest.h>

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
#include "object/objects.h"
#include "patcher/patcherviews.h"

namespace {

using zovtest::LoaderTest;
using zovtest::probes;
using zovtest::writeFile;

/* "viewprobe": a box that gives the patcher being loaded a view, as the window layer does when
   a document is shown; the view is the patcher layer's headless one. */
t_class *g_viewProbe = nullptr;

void *viewProbeNew(t_symbol *, long, t_atom *)
{
    if (auto *patcher = static_cast<t_jpatcher *>(gensym("#P")->s_thing))
        jpatcher_makeview(patcher, nullptr);
    return object_alloc(g_viewProbe);
}

void registerViewProbe()
{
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
    ASSERT_EQ(path_topathname(folder, "", full), 0);
    EXPECT_EQ(recent_recentfile(nullptr, gensym("JSON"), gensym(full), 0), 0);
    recent_save();
    recent_enumerate(nullptr, gensym("recent"));
    recent_project_enumerate(nullptr, gensym("recentproject"));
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
    writeFile(std::string(real) + "/readme.txt", "words");

    struct Case {
        const char *name;
        long skipped;
    };
    for (const Case &c : {Case{"x.zovpat", 0}, Case{"readme.txt", 1}, Case{"a.zovpat.bak", 0}, Case{"zovpat", 1}})
        EXPECT_EQ(extras_filter(0, c.name), c.skipped) << c.name;

    extras_enumerate(nullptr, gensym("extra"));
    const zov::files::MenuRecord record = zov::files::menuRecord();
    ASSERT_NE(record.find("extra"), nullptr);
    EXPECT_EQ(record.find("extra")->items, std::vector<std::string>{"tool"});

    extras_fromname("tool");
    ASSERT_EQ(probes().size(), 1u);
    keep(probes()[0].patcher);
    EXPECT_EQ(extras_fromname("absent"), 0);
    EXPECT_EQ(extras_fromcmd(99), 0);

    extras_update();
    std::filesystem::remove_all(real);
}

/* A patcher opened from the Extras menu is kept out of the window list: its first view's
   "listwindow" goes to 0. A patcher without a view, or no document, answers 0. */
TEST_F(RecentAndExtras, ExtrasTakeTheirPatchersFirstViewOffTheWindowList)
{
    registerViewProbe();
    write("shown.zovpat", zovtest::patcherText({"viewprobe", "loadprobe shown"}));
    write("bare.zovpat", zovtest::patcherText({"loadprobe bare"}));

    EXPECT_EQ(extras_openfile("shown.zovpat", folder), 0);
    ASSERT_EQ(probes().size(), 1u);
    t_object *patcher = keep(probes()[0].patcher);
    t_object *view = object_attr_getobj(patcher, gensym("firstview"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(object_attr_getlong(view, gensym("listwindow")), 0);

    // The view a patcher gets otherwise stays listed.
    t_object *other = jpatcher_makeview(reinterpret_cast<t_jpatcher *>(patcher), nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(object_attr_getlong(other, gensym("listwindow")), 1);

    EXPECT_EQ(extras_openfile("bare.zovpat", folder), 0);
    ASSERT_EQ(probes().size(), 2u);
    EXPECT_EQ(object_attr_getobj(keep(probes()[1].patcher), gensym("firstview")), nullptr);
    EXPECT_EQ(extras_openfile("missing.zovpat", folder), 0);
}

TEST_F(RecentAndExtras, OneCopyOpensAndShowsOrAnswersNull)
{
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

} // namespace
