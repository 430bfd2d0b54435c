/* The old text form: files through the loader, pasting, the old-form messages and what an
   evaluation refuses or frees. */
#include <algorithm>
#include <limits>
#include <random>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>

#include <unistd.h>

#include "oldtexttest.h"

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "files/patcherload.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "patcher/oldtext.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchline.h"
#include "toolkit/fonttables.h"

namespace fs = std::filesystem;
using namespace zovtest;

namespace {

using BoxKey = std::tuple<std::string, std::string, double>;

/* Text, font name and size of every box of a patcher and its subpatchers. */
void collect(t_jpatcher *p, std::multiset<BoxKey> &boxes, long &cords)
{
    cords += linklist_getsize(p->lines);
    for (t_object *b : boxesOf(p)) {
        auto *jb = reinterpret_cast<t_jbox *>(b);
        boxes.insert({boxText(b), jb->b_fontname ? jb->b_fontname->s_name : "", jb->b_fontsize});
        if (t_object *held = jbox_get_object(b); held && jpatcher_is_patcher(held))
            collect(reinterpret_cast<t_jpatcher *>(held), boxes, cords);
    }
}

class OldText : public OldTextTest {};

TEST_F(OldText, FileWithSubpatcherLoadsSavesAsJsonAndReloadsTheSame)
{
    auto *p = static_cast<t_jpatcher *>(loadFile(fixturePath("oldtext"), "subpatcher.zovpat"));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(jpatcher_is_patcher(p));
    EXPECT_EQ(p->oldsource, gensym("subpatcher.zovpat")) << "an old file's name is its source, not its file name";
    EXPECT_EQ(p->name, gensym("subpatcher"));

    std::vector<t_object *> top = boxesOf(p);
    ASSERT_EQ(top.size(), 3u);
    // Newest first: d (hidden), c, then the subpatcher box.
    EXPECT_EQ(boxText(top[0]), "oldthing d");
    EXPECT_TRUE(reinterpret_cast<t_jbox *>(top[0])->b_hidden);
    EXPECT_EQ(boxText(top[1]), "oldthing c");
    EXPECT_EQ(boxText(top[2]), "p inner");
    auto *inner = reinterpret_cast<t_jpatcher *>(jbox_get_object(top[2]));
    ASSERT_TRUE(inner && jpatcher_is_patcher(inner));
    EXPECT_EQ(inner->box, top[2]);
    EXPECT_EQ(boxesOf(inner).size(), 3u);
    EXPECT_EQ(linklist_getsize(inner->lines), 2);
    // c -> d, and the fastened cord from the subpatcher's outlet to c with its midpoints.
    ASSERT_EQ(linklist_getsize(p->lines), 2);
    EXPECT_NE(jpatcher_getpatchline(p, top[1], 0, top[0], 0), nullptr);
    t_object *fastened = jpatcher_getpatchline(p, top[2], 0, top[1], 0);
    ASSERT_NE(fastened, nullptr);
    long ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(fastened, gensym("midpoints"), &ac, &av);
    ASSERT_EQ(ac, 4);
    // The first point lies within the snapping distance of the outlet's centre (59.5): it is
    // pulled onto it, so the cord leaves the outlet straight down.
    EXPECT_DOUBLE_EQ(atom_getfloat(av), 59.5);
    EXPECT_DOUBLE_EQ(atom_getfloat(av + 3), 110);
    sysmem_freeptr(av);
    // "window setfont" with the system word: the patcher's font at size 9.
    EXPECT_EQ(reinterpret_cast<t_jbox *>(top[1])->b_fontname, p->fontname);
    EXPECT_DOUBLE_EQ(reinterpret_cast<t_jbox *>(top[1])->b_fontsize, 9.0);
    EXPECT_EQ(p->oldfontnumber, -1) << "the font record is reset after the evaluation";
    EXPECT_EQ(gensym("#P")->s_thing, nullptr);

    std::multiset<BoxKey> before;
    long cordsBefore = 0;
    collect(p, before, cordsBefore);
    t_jpatcher *reloaded = patcherFromJson(savedText(p));
    ASSERT_NE(reloaded, nullptr);
    std::multiset<BoxKey> after;
    long cordsAfter = 0;
    collect(reloaded, after, cordsAfter);
    EXPECT_EQ(before, after);
    EXPECT_EQ(cordsBefore, cordsAfter);
    object_free(reloaded);
}

TEST_F(OldText, PastingLandsInTheTargetAndNeverReachesOtherReceivers)
{
    t_jpatcher *p = newPatcher();
    bool quitHeard = false;
    ScopedReceiver zov("zov", &quitHeard);
    pasteText(p,
              "zov v2; zov quit; #N vpatcher 100 100 740 580; #P newex 10 10 60 196617 oldthing x;"
              " #P newex 10 60 60 196617 oldthing y; #P connect 1 0 0 0; #P pop;",
              true);
    EXPECT_FALSE(quitHeard) << "pasted text reached the application object";
    ASSERT_EQ(boxesOf(p).size(), 2u);
    EXPECT_EQ(linklist_getsize(p->lines), 1);
    EXPECT_EQ(gensym("#PO")->s_thing, nullptr);
    EXPECT_EQ(gensym("#P")->s_thing, nullptr);
    EXPECT_EQ(gensym("patcher")->s_thing, p);
    object_free(p);
}

TEST_F(OldText, StrayLinesAreIgnoredAndUnclosedPatchersFreedWithOneLine)
{
    struct Row {
        const char *text;
        size_t boxes;
        bool freedLine;
    };
    const Row rows[] = {
        // A stray "pop" to the target patcher does nothing.
        {"#P pop; #P newex 0 0 60 196617 oldthing a;", 1, false},
        // A "newobj" with nothing popped before it adopts nothing: its box holds a placeholder.
        {"#P newobj 0 0 60 196617 oldthing;", 1, false},
        // Nested patchers never closed would leak: freed, one line.
        {"#N vpatcher 0 0 10 10; #N vpatcher 0 0 10 10; #P newex 0 0 60 196617 oldthing a;", 0, true},
        // Connect indices out of range make no cord.
        {"#P newex 0 0 60 196617 oldthing a; #P connect -1 0 0 0; #P connect 4611686018427387904 0 0 0;", 1, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        zov::ConsoleSink::instance().clear();
        t_jpatcher *p = newPatcher();
        pasteText(p, r.text, false);
        EXPECT_EQ(boxesOf(p).size(), r.boxes);
        EXPECT_EQ(linklist_getsize(p->lines), 0);
        const auto lines = consoleTexts();
        const long freed = std::count_if(lines.begin(), lines.end(),
                                         [](const std::string &s) { return s.find("freed") != std::string::npos; });
        EXPECT_EQ(freed, r.freedLine ? 1 : 0);
        object_free(p);
    }
}

TEST_F(OldText, ManyNestedPatchersWithoutPopAreFreed)
{
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += "#N vpatcher 0 0 10 10;";
    text += "#P hidden hidden hidden newex 0 0 60 196617 oldthing;";
    t_jpatcher *p = newPatcher();
    const long before = livePatchers();
    pasteText(p, text, false);
    EXPECT_EQ(livePatchers(), before);
    object_free(p);
}

/* A file whose text ends with an object made inside a patcher it never closes: the patcher is
   freed with what it holds, and the loader gets nothing rather than the freed object. */
TEST_F(OldText, FileEndingInsideAnUnclosedPatcherGivesNothingFreed)
{
    const fs::path folder = fs::temp_directory_path() / ("zov-oldtext-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const char *const texts[] = {"#N vpatcher 0 7 4\n#;#N outlet", "#N vpatcher 0 7 4;\n#N outlet;",
                                 "#N vpatcher 0 7 4;\n#N inlet;"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        { std::ofstream(folder / "unclosed.txt", std::ios::binary) << text; }
        const long before = livePatchers();
        auto *made = static_cast<t_object *>(loadFile(folder.string(), "unclosed.txt"));
        EXPECT_TRUE(!made || zov::live_object_contains(made)) << "the loader was handed a freed object";
        if (made && zov::live_object_contains(made))
            object_free(made);
        EXPECT_EQ(livePatchers(), before);
    }
    fs::remove_all(folder);
}

/* An object box line that makes "vpatcher" while text is pasted would take the very patcher
   pasted into: refused, with one console line, and the box holds a placeholder. */
TEST_F(OldText, PastedBoxNeverHoldsThePatcherItIsPastedInto)
{
    t_jpatcher *p = newPatcher();
    consoleTexts();
    pasteText(p, "#P newex 0 0 6 6 vpatcher 1 9 0 9;", true);
    std::vector<t_object *> boxes = boxesOf(p);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(jbox_get_object(boxes[0]), &p->ob);
    EXPECT_EQ(p->box, nullptr);
    const auto lines = consoleTexts();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "patcher: a patcher can't be placed inside itself"), 1);
    object_free(p);
}

/* Old text builds a tree from the inside out, where the loader's nesting bound never sees its
   depth: a box stops taking patchers in at that bound, so that freeing, saving and walking the
   tree stay within the stack; what it refused is freed when the text ends. */
TEST_F(OldText, TreesBuiltFromTheInsideOutNestNoDeeperThanTheBound)
{
    std::string text;
    const int levels = 6000;
    for (int i = 0; i < levels; ++i)
        text += "#N vpatcher 0 0 10 10;";
    for (int i = 0; i < levels; ++i)
        text += "#P pop; #P newobj 0 0 60 196617 p;";
    t_jpatcher *p = newPatcher();
    const long before = livePatchers();
    consoleTexts();
    pasteText(p, text, false);
    long depth = 0;
    for (t_jpatcher *at = p; at; ++depth) {
        t_jpatcher *below = nullptr;
        for (t_object *b : boxesOf(at))
            if (t_object *held = jbox_get_object(b); held && jpatcher_is_patcher(held))
                below = reinterpret_cast<t_jpatcher *>(held);
        at = below;
    }
    EXPECT_GT(depth, 1);
    EXPECT_LE(depth, zov::files::kMaxPatcherNesting);
    const auto lines = consoleTexts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string &l) { return l.starts_with("patcher nesting too deep"); }));
    t_handle h = sysmem_newhandle(0);
    EXPECT_EQ(jpatcher_savetohandle(p, h), ZOV_ERR_NONE);
    sysmem_freehandle(h);
    object_free(p);
    EXPECT_EQ(livePatchers(), before - 1);
}

TEST_F(OldText, HiddenBoxAndFlagRestored)
{
    t_jpatcher *p = newPatcher();
    pasteText(p, "#P hidden newex 0 0 60 196617 oldthing a; #P newex 0 0 60 196617 oldthing b;", false);
    std::vector<t_object *> boxes = boxesOf(p);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_FALSE(reinterpret_cast<t_jbox *>(boxes[0])->b_hidden);
    EXPECT_TRUE(reinterpret_cast<t_jbox *>(boxes[1])->b_hidden);
    EXPECT_EQ(p->hidenext, 0);
    object_free(p);
}

/* Cords name boxes by their place in the box list, 0 the newest, as it stands at each line:
   boxes made between cord lines move the places on. */
TEST_F(OldText, CordsNameBoxesByTheirPlaceAtTheirLine)
{
    t_jpatcher *p = newPatcher();
    std::mt19937 random(45);
    std::string text;
    std::set<std::pair<std::string, std::string>> expected;
    int made = 0;
    for (int chunk = 0; chunk < 4; ++chunk) {
        for (int i = 0; i < 30; ++i, ++made)
            text += "#P newex 0 " + std::to_string(made * 20) + " 60 196617 oldthing b" + std::to_string(made) + "; ";
        for (int i = 0; i < 25; ++i) {
            const int from = static_cast<int>(random() % made), to = static_cast<int>(random() % made);
            if (from == to)
                continue;
            text += "#P connect " + std::to_string(from) + " 0 " + std::to_string(to) + " 0; ";
            expected.insert({"oldthing b" + std::to_string(made - 1 - from), "oldthing b" + std::to_string(made - 1 - to)});
        }
    }
    text += "#P connect " + std::to_string(made) + " 0 0 0; ";
    pasteText(p, text, false);
    std::set<std::pair<std::string, std::string>> cords;
    for (long i = 0; i < linklist_getsize(p->lines); ++i) {
        auto *line = static_cast<t_jpatchline *>(linklist_getindex(p->lines, i));
        cords.insert({boxText(&line->box1->b_ob), boxText(&line->box2->b_ob)});
    }
    EXPECT_EQ(cords, expected) << "a place past the last box names none";
    object_free(p);
}

/* Lines between cords may free, make and reorder boxes so that the list keeps its size and both
   ends while its middle changes: the next cord still finds the boxes where they stand now,
   never one that was freed. */
TEST_F(OldText, CordsFollowBoxesFreedAndReorderedBetweenTheirLines)
{
    t_jpatcher *p = newPatcher();
    pasteText(p,
              "#P newex 0 0 60 196617 oldthing b0; #P objectname b0;"
              " #P newex 0 30 60 196617 oldthing b1; #P objectname b1;"
              " #P newex 0 60 60 196617 oldthing b2; #P objectname b2;"
              " #P connect 2 0 0 0;"
              " #P script newobject oldthing c; #P script delete b1; #P script sendtoback b2;"
              " #P connect 1 0 0 0;",
              false);
    std::vector<std::string> order;
    for (t_object *box : boxesOf(p))
        order.push_back(boxText(box));
    ASSERT_EQ(order, (std::vector<std::string>{"oldthing b2", "oldthing c", "oldthing b0"}))
        << "the lines did not leave the list this test is about";
    std::set<std::pair<std::string, std::string>> cords;
    for (long i = 0; i < linklist_getsize(p->lines); ++i) {
        auto *line = static_cast<t_jpatchline *>(linklist_getindex(p->lines, i));
        cords.insert({boxText(&line->box1->b_ob), boxText(&line->box2->b_ob)});
    }
    EXPECT_EQ(cords, (std::set<std::pair<std::string, std::string>>{{"oldthing b0", "oldthing b2"},
                                                                     {"oldthing c", "oldthing b2"}}));
    object_free(p);
}

TEST_F(OldText, ColoursOfBackgroundAndCords)
{
    t_jpatcher *p = newPatcher();
    pasteText(p,
              "#P brgb 255 128; #P newex 0 0 60 196617 oldthing a; #P newex 0 40 60 196617 oldthing b;"
              " #P connect 1 0 0 0; #P lcolor 1;",
              false);
    EXPECT_DOUBLE_EQ(p->locked_bgcolor.red, 1.0);
    EXPECT_NEAR(p->locked_bgcolor.green, 0.502, 0.001);
    EXPECT_DOUBLE_EQ(p->locked_bgcolor.blue, 0.0);
    EXPECT_DOUBLE_EQ(p->locked_bgcolor.alpha, 1.0);
    ASSERT_NE(p->lastline, nullptr);
    t_jrgba c;
    jpatchline_get_color(p->lastline, &c);
    EXPECT_NEAR(c.red, 0.6667, 1e-4);
    t_atom zero = zov::longAtom(0);
    object_method_typed(p, gensym("lcolor"), 1, &zero, nullptr);
    jpatchline_get_color(p->lastline, &c);
    t_jrgba def;
    jpatcher_getdefaultcolor(p, gensym("default_plcolor"), &def);
    EXPECT_NEAR(c.red, def.red, 1e-6);
    object_free(p);
}

TEST_F(OldText, ScaleClampsAndScalesOnce)
{
    t_jpatcher *p = newPatcher();
    pasteText(p, "#P newex 10 20 60 196617 oldthing a;", false);
    t_object *box = boxesOf(p).at(0);
    t_rect before;
    jbox_get_patching_rect(box, &before);
    jpatcher_scale(p, 20);
    t_rect after;
    jbox_get_patching_rect(box, &after);
    EXPECT_DOUBLE_EQ(after.x, before.x * 10);
    EXPECT_DOUBLE_EQ(after.width, before.width * 10);
    jpatcher_scale(p, 10);
    jpatcher_scale(p, std::numeric_limits<double>::quiet_NaN());
    t_rect again;
    jbox_get_patching_rect(box, &again);
    EXPECT_DOUBLE_EQ(again.x, after.x);
    const double size = jbox_get_fontsize(box);
    jpatcher_scalefonts(p, 2);
    EXPECT_DOUBLE_EQ(jbox_get_fontsize(box), size * 2);
    object_free(p);
}

TEST_F(OldText, WindowWordsWaitForTheFirstViewAndNameTheLastBox)
{
    t_jpatcher *p = newPatcher();
    pasteText(p, "#P window size 0 0 100 100; #P newex 0 0 60 196617 oldthing a; #P objectname fred; #P background;",
              false);
    ASSERT_NE(p->pendingvis, nullptr);
    EXPECT_EQ(linklist_getsize(p->pendingvis), 1);
    t_object *box = boxesOf(p).at(0);
    EXPECT_EQ(jbox_get_varname(box), gensym("fred"));
    EXPECT_EQ(jpatcher_getnamedbox(p, gensym("fred")), box);
    EXPECT_TRUE(reinterpret_cast<t_jbox *>(box)->b_background);
    char suffix[16];
    jpatcher_extension(p, suffix, sizeof suffix);
    EXPECT_STREQ(suffix, ".zovpat");
    jpatcher_extension(p, suffix, 7);
    EXPECT_STREQ(suffix, "");
    object_free(p);
}

TEST_F(OldText, BoxFontFollowsTheFontRecord)
{
    t_jpatcher *p = newPatcher();
    double size = 0;
    t_symbol *name = nullptr;
    EXPECT_EQ(jpatcher_getboxfont(p, 4, &size, &name), 4);
    EXPECT_EQ(name, gensym("Courier New"));
    t_atom w[3] = {zov::symbolAtom(gensym("setfont")), zov::symbolAtom(gensym("Times New Roman")), zov::floatAtom(12)};
    jpatcher_window(p, gensym("window"), 3, w);
    EXPECT_EQ(p->oldfontnumber, 140);
    EXPECT_EQ(jpatcher_getboxfont(p, 4, &size, &name), 0);
    EXPECT_EQ(name, gensym("Times New Roman"));
    EXPECT_DOUBLE_EQ(size, 12);
    object_free(p);
}

/* "#N" makes an object of any class; the object box line after it takes that object in, and one
   no box takes is freed when the evaluation ends, never left behind nor freed twice. */
TEST_F(OldText, ObjectsMadeByTheMakerAreTakenByTheNextObjectBoxOrFreed)
{
    struct Case {
        const char *text;
        long boxes;     // boxes the target patcher gets
        long holding;   // of them, boxes holding an "oldthing"
        long things;    // "oldthing" objects alive while the patcher is: none left over
    };
    const Case cases[] = {
        {"#N oldthing; #P newobj 10 10 60 196617 oldthing;", 1, 1, 1},
        {"#N oldthing; #N oldthing; #P newobj 10 10 60 196617 oldthing;", 1, 1, 1},
        {"#N oldthing; #P newobj 10 10 60 196617 oldthing; #P newobj 10 40 60 196617 oldthing;", 2, 1, 1},
        {"#N oldthing; #P newex 10 10 60 196617 oldthing;", 1, 1, 1},
        {"#N oldthing; #P comment 10 10 60 196617 words;", 1, 0, 0},
        {"#N oldthing;", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const long before = liveOldThings();
        t_jpatcher *p = newPatcher();
        pasteText(p, c.text, false);
        EXPECT_EQ(static_cast<long>(boxesOf(p).size()), c.boxes);
        long holding = 0;
        for (t_object *box : boxesOf(p)) {
            t_object *held = jbox_get_object(box);
            if (held && object_classname(held) == gensym("oldthing") && !reinterpret_cast<t_jbox *>(box)->b_bogus)
                ++holding;
        }
        EXPECT_EQ(holding, c.holding);
        EXPECT_EQ(liveOldThings() - before, c.things);
        EXPECT_TRUE(!g_zov_newest || zov::live_object_contains(g_zov_newest)) << "the newest object was freed";
        object_free(p);
        EXPECT_EQ(liveOldThings(), before);
    }
}

TEST_F(OldText, AnyTextLeavesNothingBehind)
{
    std::vector<std::string> seeds = {fixtureText("oldtext/subpatcher.zovpat"),
                                      "#N oldthing; #N oldthing 1 2; #P newobj 0 0 60 196617 oldthing;"
                                      " #N oldthing; #P hidden newobj 0 0 60 196617 oldthing; #N oldthing;",
                                      "#P pop; #P newobj 0 0 60 196617 oldthing; #P connect -1 0 0 0;"
                                      " #P connect 4611686018427387904 0 0 0;",
                                      "#N vpatcher nan nan inf 0; #P newex nan 1e308 -1e308 196617 oldthing; #P pop;"};
    std::string nested, hidden = "#P", wide = "#P newex 0 0 60 196617 oldthing";
    for (int i = 0; i < 10000; ++i)
        nested += "#N vpatcher 0 0 10 10;";
    for (int i = 0; i < 4000; ++i)
        hidden += " hidden";
    hidden += " newex 0 0 60 196617 oldthing;";
    for (int i = 0; i < 100000; ++i)
        wide += " 1";
    seeds.push_back(nested);
    seeds.push_back(hidden);
    seeds.push_back(wide + ";");
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    const size_t plain = seeds.size();
    for (size_t i = 0; i < plain && i < 4; ++i) {
        for (int n = 0; n < 40; ++n) {
            std::string t = seeds[i];
            for (int k = 0; k < 6 && !t.empty(); ++k)
                t[static_cast<size_t>(rng()) % t.size()] = static_cast<char>(byte(rng));
            seeds.push_back(t);
        }
    }
    for (const std::string &s : seeds)
        exerciseOldText(s);
}

/* Old text in other encodings becomes UTF-8; bytes without a character become "?" with the
   fallback status, and an encoding without a converter is an error that leaves out alone. */
TEST(FontTables, ConvertsOldEncodingsToUtf8)
{
    struct Case {
        std::string bytes;
        long encoding;
        long status;
        std::string utf8;
    };
    const Case cases[] = {
        {"caf\x8E", 0, 0, "caf\xC3\xA9"},                      // Mac Roman
        {"caf\xE9", 0x201, 0, "caf\xC3\xA9"},                  // ISO Latin 1
        {"\x80 5", 0x500, 0, "\xE2\x82\xAC 5"},                // Windows Latin 1: the euro
        {"\x82\xA0", 0xA01, 0, "\xE3\x81\x82"},               // Shift-JIS
        {"a\x82", 0xA01, FONTINFO_USED_FALLBACKS, "a?"},       // a character cut off
        {"ok\xFF!", 0x600, FONTINFO_USED_FALLBACKS, "ok?!"},   // not ASCII
        {"plain", 0x08000100, 0, "plain"},                     // Unicode, UTF-8 format
        {"", 0x201, 0, ""},
    };
    for (const Case &c : cases) {
        char *out = nullptr;
        EXPECT_EQ(fontinfo_convert(nullptr, c.bytes.data(), static_cast<long>(c.bytes.size()), c.encoding, &out),
                  c.status)
            << c.encoding;
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(out), c.utf8) << c.encoding;
        sysmem_freeptr(out);
    }
    zovtest::consoleLines();
    char *untouched = nullptr;
    EXPECT_EQ(fontinfo_convert(nullptr, "x", 1, 0x7777, &untouched), -8749);
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(zovtest::consoleTexts(), (std::vector<std::string>{"error -8749 converting text"}));
}

/* Text written in Windows Latin 1 but read as Mac Roman comes back right. */
TEST(FontTables, ReconvertRepairsTextReadInTheWrongEncoding)
{
    char *out = nullptr;
    EXPECT_EQ(fontinfo_reconvert(nullptr, "caf\xC3\x88", 5, 0x500, &out), 0); // "cafÈ" -> "café"
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "caf\xC3\xA9");
    sysmem_freeptr(out);
    out = nullptr;
    EXPECT_EQ(fontinfo_reconvert(nullptr, "\xE2\x86\x92", 3, 0x500, &out), -1); // an arrow: no Mac Roman byte
    EXPECT_EQ(out, nullptr);

    t_handle h = sysmem_newhandle(6);
    std::memcpy(*h, "caf\xC3\x88", 6);
    fontinfo_reconverthandle(nullptr, h, 0x500);
    EXPECT_STREQ(*h, "caf\xC3\xA9");
    fontinfo_reconverthandle(nullptr, h, 0x7777); // fails: the text stays
    EXPECT_STREQ(*h, "caf\xC3\xA9");
    sysmem_freehandle(h);
    EXPECT_EQ(fontinfo_getencoding(), 0);
    EXPECT_EQ(fontinfo_prefcheckencoding(), 1);
}

TEST(FontTables, NumbersAndNames)
{
    fontinfo_init();
    EXPECT_EQ(fontinfo_getname(3), gensym("Geneva"));
    EXPECT_EQ(fontinfo_getname(4), gensym("Courier New"));
    EXPECT_EQ(fontinfo_getname(12077), gensym("Arial Black"));
    EXPECT_EQ(fontinfo_getname(-5), gensym("Arial"));
    EXPECT_EQ(fontinfo_getnumber(gensym("TIMES NEW ROMAN")), 140);
    EXPECT_EQ(fontinfo_getnumber(gensym("Arial")), 139);
    EXPECT_EQ(fontinfo_getnumber(gensym("nothing of the kind")), -1);
    fontinfo_add(nullptr, 400, gensym("Helvetica"));
    EXPECT_EQ(fontinfo_getname(400), gensym("Helvetica"));
    EXPECT_EQ(fontinfo_getnumber(gensym("hELVETICA")), 400);
}

} // namespace
