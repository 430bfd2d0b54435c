/* The font panel object: a font chosen through the application's "fontpanelfont*" attributes
   changes only the targets that need it, as one undoable "changefont" step; the recent fonts
   take each new name once and never the empty one; the font lists come back from their files,
   damaged files giving empty lists; a proportional name gives way to the fixed-width default. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/fontpanel.h"
#include "boxcolorfontsexercise.h"
#include "app/zovobject.h"
#include "data/dictionary.h"
#include "editing/controller.h"
#include "files/pathnames.h"
#include "files/preferencesfolder.h"
#include "graphics/jfont.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"

namespace {

// Symbols are interned, so a font read here can be compared by pointer with a gensym() of its
// name.
t_symbol *fontOf(t_object *box) { return object_attr_getsym(box, gensym("fontname")); }

// Each test gets its own patcher with three object boxes and a panel made without a view, so that
// panel has no targets until a test hands it some.
class FontPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        patcher = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher, nullptr);
        for (int i = 0; i < 3; ++i) {
            // Boxes 0 and 1 start in Courier and box 2 in Arial, so choosing Courier for all three
            // leaves just one box in need of a change. The boxes are stacked at y = 10, 40 and 70.
            boxes[i] = newobject_sprintf(patcher, "@zovclass newobj @text print @patching_rect 10 %d 60 20 @fontname %s",
                                         10 + 30 * i, i < 2 ? "Courier" : "Arial");
            ASSERT_NE(boxes[i], nullptr);
        }
        panel = fontpanel_new(0, nullptr, nullptr);
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override
    {
        // The panel goes first, while the boxes it was given as targets still exist; freeing the
        // patcher takes them away.
        fontpanel_free(panel);
        object_free(patcher);
    }

    // The members start as null because a failed ASSERT in SetUp skips the test body but still
    // runs TearDown.
    t_object *patcher = nullptr;
    t_object *boxes[3] = {};
    t_object *panel = nullptr;
};

TEST_F(FontPanel, AChosenFontChangesOnlyTheBoxesThatNeedItInOneUndoStep)
{
    t_atom targets[3];
    for (int i = 0; i < 3; ++i)
        atom_setobj(targets + i, boxes[i]);
    zov::app::fontpanelSetTargets(panel, 3, targets);
    t_object *controller = jpatcher_get_controller(patcher);
    ASSERT_NE(controller, nullptr);
    t_undomanager *undo = jpatchercontroller_getundomanager(controller);
    ASSERT_NE(undo, nullptr);
    // Taken before the change, so that the check after the undo needs no assumption about what
    // SetUp left in the undo manager.
    const long undoableBefore = undomanager_canundo(undo);

    // Through the application object, as the panel window sets it.
    object_attr_setsym(zov::app::zovObject(), gensym("fontpanelfontname"), gensym("Courier"));
    for (t_object *b : boxes)
        EXPECT_EQ(fontOf(b), gensym("Courier"));
    ASSERT_TRUE(undomanager_canundo(undo));
    EXPECT_STREQ(undomanager_topundoname(undo), "changefont");

    jpatchercontroller_undo(controller);
    EXPECT_EQ(fontOf(boxes[0]), gensym("Courier")) << "the two that had it were never changed";
    EXPECT_EQ(fontOf(boxes[1]), gensym("Courier"));
    EXPECT_EQ(fontOf(boxes[2]), gensym("Arial")) << "one undo takes the change back";
    // Where nothing could be undone beforehand, a second step left by the change would show here
    // as a nonzero answer.
    EXPECT_EQ(undomanager_canundo(undo), undoableBefore);

    // Every box has the font already: nothing to do, no step.
    atom_setobj(targets, boxes[0]);
    // The count of 2 leaves out box 2, which the undo has just put back to Arial.
    zov::app::fontpanelSetTargets(panel, 2, targets);
    t_atom name;
    atom_setsym(&name, gensym("Courier"));
    EXPECT_EQ(zov::app::fontpanelSetAttr(panel, gensym("fontname"), 1, &name), 0);
}

TEST_F(FontPanel, ThePanelShowsTheFirstTargetsFontAndWhatTheOthersDifferIn)
{
    // The boxes are now Courier 12, Courier 18 and Arial 12, which is what the table below counts
    // on.
    object_attr_setfloat(boxes[1], gensym("fontsize"), 18.0);
    // The mixed value is a set of bits: 1 when a name differs from the first target's, 4 when a
    // size does. Boxes 1 and 2 differ in both, so 1 + 4 = 5. For {2, 0, 1}, box 0 differs from
    // Arial 12 in name and box 1 in name and size, which again joins to 5.
    struct Case {
        std::vector<int> targets;
        const char *name;
        double size;
        int mixed;
    } cases[] = {
        {{0}, "Courier", 12.0, 0},
        {{0, 1}, "Courier", 12.0, 4},  // same name, another size
        {{0, 2}, "Courier", 12.0, 1},  // another name, same size
        {{1, 2}, "Courier", 18.0, 5},
        {{2, 0, 1}, "Arial", 12.0, 5}, // the first target's font is the one shown
    };
    for (const Case &k : cases) {
        std::vector<t_atom> atoms(k.targets.size());
        // The atoms keep the order of the case, since the first one decides which name and size
        // are shown.
        for (size_t i = 0; i < atoms.size(); ++i)
            atom_setobj(&atoms[i], boxes[k.targets[i]]);
        zov::app::fontpanelSetTargets(panel, long(atoms.size()), atoms.data());
        zov::app::FontPanelSelection shown;
        ASSERT_TRUE(zov::app::fontpanelSelection(panel, shown));
        EXPECT_EQ(shown.name, gensym(k.name)) << k.targets.size() << " targets from " << k.targets.front();
        EXPECT_EQ(shown.size, k.size) << k.targets.size() << " targets from " << k.targets.front();
        EXPECT_EQ(shown.mixed, k.mixed) << k.targets.size() << " targets from " << k.targets.front();
        EXPECT_FALSE(shown.fixedWidth) << "a box never asks for fixed-width fonts";
        EXPECT_EQ(shown.colour[3], 1.0);
    }
    zov::app::fontpanelSetTargets(panel, 0, nullptr);
    zov::app::FontPanelSelection none;
    EXPECT_FALSE(zov::app::fontpanelSelection(panel, none)) << "no target, nothing to show";
}

TEST_F(FontPanel, RecentFontsTakeEachNameOnceAndNeverTheEmptyOne)
{
    t_dictionary *recent = fontpanel_getrecent();
    ASSERT_NE(recent, nullptr);
    // The list is reached without a panel argument and may already hold names, so the test
    // compares with a count taken first.
    const t_atom_long before = dictionary_getentrycount(recent);
    fontpanel_addrecent(gensym("Zov Test Face"));
    fontpanel_addrecent(gensym("Zov Test Face"));
    fontpanel_addrecent(gensym(""));
    // Three calls add one entry: the first adds the name, the second finds it there, and the third
    // is refused for its empty name.
    EXPECT_EQ(dictionary_getentrycount(recent), before + 1);
    EXPECT_TRUE(dictionary_hasentry(recent, gensym("Zov Test Face")));
}

TEST_F(FontPanel, FontListsComeBackFromTheirFilesAndDamagedFilesGiveEmptyLists)
{
    short prefs = 0;
    ASSERT_EQ(preferences_path(nullptr, 1, &prefs), 0);
    char folder[4096];
    ASSERT_EQ(path_toabsolutesystempath(prefs, "", folder), 0);
    // The damaged files have to lie in the preferences folder, as that is where fontpanel_new
    // looks for both lists.
    const std::filesystem::path dir(folder);
    // Only the keys of a file count as fonts. A string, an empty string or a nested dictionary as
    // the value makes no difference, so the second text gives 1 for "Courier". A list, broken text
    // and an empty file all give 0.
    struct Case {
        const char *text;
        long keys;
    } cases[] = {
        {R"({ "Courier" : "", "Arial" : "x" })", 2},
        {R"({ "Courier" : { "nested" : 1 }, "" : "" })", 1}, // the empty name is no font
        {"[ 1, 2, 3 ]", 0},
        {"not json at all {", 0},
        {"", 0},
    };
    for (const Case &k : cases) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the panel below reads it. Opening the file also cuts off what the case before wrote.
        std::ofstream(dir / "recentfonts.zovfonts", std::ios::binary) << k.text;
        std::ofstream(dir / "favoritefonts.zovfonts", std::ios::binary) << k.text;
        // Making a panel is what reads the files, so each case needs a new one; the fixture's
        // panel was made before they were written.
        t_object *fresh = fontpanel_new(0, nullptr, nullptr);
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(dictionary_getentrycount(zov::app::fontpanelRecent(fresh)), k.keys) << k.text;
        EXPECT_EQ(dictionary_getentrycount(zov::app::fontpanelFavorites(fresh)), k.keys) << k.text;
        fontpanel_free(fresh);
    }
    // With the files of the last case gone, what the panel below reads can only come from
    // fontpanel_shutdown.
    std::filesystem::remove(dir / "recentfonts.zovfonts");
    std::filesystem::remove(dir / "favoritefonts.zovfonts");

    // What quit writes reads back the same, in order.
    fontpanel_addfavorite(gensym("Zov Saved Face"));
    fontpanel_addrecent(gensym("Zov Recent Face"));
    fontpanel_shutdown();
    // Made after the shutdown, because the files must be written before a new panel can read them.
    t_object *reread = fontpanel_new(0, nullptr, nullptr);
    ASSERT_NE(reread, nullptr);
    EXPECT_TRUE(dictionary_hasentry(zov::app::fontpanelFavorites(reread), gensym("Zov Saved Face")));
    EXPECT_TRUE(dictionary_hasentry(zov::app::fontpanelRecent(reread), gensym("Zov Recent Face")));
    EXPECT_EQ(dictionary_getentrycount(zov::app::fontpanelRecent(reread)), dictionary_getentrycount(fontpanel_getrecent()));
    fontpanel_free(reread);
}

TEST(FontPanelFixedWidth, ProportionalNamesGiveWayToTheDefaultFixedWidthFont)
{
    // The default name is asked for rather than written out, as it may differ between systems. It
    // has to pass through unchanged, while an unknown name and a null symbol both end at it.
    const char *fixed = jfont_get_default_fixedwidth_name();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fontpanel_enforce_fixedwidth(gensym(fixed)), gensym(fixed));
    EXPECT_EQ(fontpanel_enforce_fixedwidth(gensym("Zov No Such Proportional Face")), gensym(fixed));
    EXPECT_EQ(fontpanel_enforce_fixedwidth(nullptr), gensym(fixed));
}

} // namespace

namespace {

TEST(PreferenceBytes, DamagedColourAndFontFilesReadBackTheSame)
{
    std::string manyKeys = "{";
    // Only the first key goes without a leading comma, so the text is valid JSON with 100000
    // different keys, f0 to f99999.
    for (int i = 0; i < 100000; ++i)
        manyKeys += (i ? ", \"f" : "\"f") + std::to_string(i) + "\" : \"\"";
    manyKeys += "}";
    // The same bytes serve as colour file and as font file, and the checks are made inside the
    // helper. The explicit length of 4 is needed because the string starts with a zero byte, at
    // which the plain constructor would stop and give an empty string.
    for (const std::string &bytes :
         {std::string("zov boxcolor 3 255 0 0 1;\nzov boxcolor 0 1 2 3 0;\nzov quit;\n"),
          std::string(R"({ "Courier" : "", "zov boxcolor 5 1 2 3 0" : [1, 2] })"), std::string("\0\xff;;", 4),
          std::string("[ \"not\", \"a dictionary\" ]"), manyKeys})
        zovtest::boxColorAndFontBytes(bytes);
}

} // namespace

namespace {

// The t_object must stay the first member, because the object functions take a pointer to the
// window as a pointer to its header.
struct ClientWindow {
    t_object ob;
    long fontinfochanged;
};

t_zov_err clientFontInfoChanged(ClientWindow *x)
{
    ++x->fontinfochanged;
    return ZOV_ERR_NONE;
}

TEST(FontPanelClient, AClientWindowIsItsOwnTargetAndHearsTheChosenFont)
{
    // The static initialiser runs once, so the class is registered a single time. The font
    // attributes are added by fontpanel_clientwindow_initclass before class_register, and the test
    // reads them by name below.
    static t_class *c = [] {
        t_class *k = class_new("fontpanel_testclient", nullptr, nullptr, sizeof(ClientWindow), nullptr, 0);
        class_addmethod(k, zov::asMethod(&clientFontInfoChanged), "fontinfochanged", ATOM_NOTCALLABLE, 0);
        fontpanel_clientwindow_initclass(k);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *window = static_cast<ClientWindow *>(object_alloc(c));
    ASSERT_NE(window, nullptr);
    window->fontinfochanged = 0;
    EXPECT_EQ(object_attr_getlong(window, gensym("fontpanel_isclientwindow")), 1);
    // A client window that names no other target is its own, so a panel opened for it edits the
    // window itself.
    EXPECT_EQ(object_attr_getobj(window, gensym("fonttarget")), &window->ob);

    // The setter takes name, face, size, while the getter below fills name, size, face. Swapping
    // them would compile without an error for the literals here.
    fontpanel_clientwindow_setfontinfo(&window->ob, gensym("Courier"), 1, 14.0);
    t_symbol *name = nullptr;
    double size = 0;
    // The starting values differ from the expected ones, so an output the getter left untouched
    // would fail the checks.
    long face = -1;
    fontpanel_clientwindow_getfontinfo(&window->ob, &name, &size, &face);
    EXPECT_EQ(name, gensym("Courier"));
    EXPECT_EQ(size, 14.0);
    EXPECT_EQ(face, 1);

    // No targets are set here: the window given as the view supplies its own.
    t_object *panel = fontpanel_new(0, nullptr, &window->ob);
    ASSERT_NE(panel, nullptr);
    object_attr_setfloat(zov::app::zovObject(), gensym("fontpanelfontsize"), 19.0);
    EXPECT_EQ(object_attr_getfloat(window, gensym("fontsize")), 19.0) << "the view's own target took the size";
    EXPECT_GE(window->fontinfochanged, 1);
    EXPECT_FALSE(zov::app::fontpanelFixedWidthOnly(panel));
    // Set after the panel was made, so the answer has to follow the window's present state and not
    // one read at creation.
    object_attr_setlong(window, gensym("fontpanel_isfixedwidth"), 1);
    EXPECT_TRUE(zov::app::fontpanelFixedWidthOnly(panel)) << "a fixed-width client asks for fixed-width fonts";
    fontpanel_free(panel);
    fontpanel_clientwindow_forget(&window->ob);
    // The name still holds Courier from the earlier call, so a null here shows that the getter
    // writes its outputs even for a window it no longer knows.
    fontpanel_clientwindow_getfontinfo(&window->ob, &name, &size, &face);
    EXPECT_EQ(name, nullptr);
    object_free(window);
}

} // namespace
