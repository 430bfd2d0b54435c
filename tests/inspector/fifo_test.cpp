/* The bounded recent lists: capacity, moving a repeated name to the front, the orders atoms are
   read in, and the recent attributes recorded, saved and read back. */
#include "inspectortest.h"

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "panels/inspector/recentattributes.h"
#include "recentcheck.h"

using namespace zovtest;
using Names = std::vector<std::string>;

namespace {

// The atoms keep the order and the repeats of the names, so a case shows how the fifo itself
// treats both.
std::vector<t_atom> symbols(const Names &names)
{
    std::vector<t_atom> atoms;
    for (const std::string &n : names)
        atoms.push_back(zov::symbolAtom(gensym(n.c_str())));
    return atoms;
}

class Fifo : public InspectorTest {};

TEST_F(Fifo, AddingPastTheCapacityDropsTheOldest)
{
    t_fifo *f = fifo_new(2);
    EXPECT_EQ(fifo_add(f, gensym("a")), nullptr);
    EXPECT_EQ(fifo_add(f, gensym("b")), nullptr);
    // With room for two, the first two adds push nothing out and return null. The third returns
    // the symbol that fell off the old end, a.
    EXPECT_EQ(fifo_add(f, gensym("c")), gensym("a"));
    EXPECT_EQ(itemsOf(f), (Names{"c", "b"}));
    EXPECT_EQ(fifo_add_unique(f, gensym("c")), nullptr);
    EXPECT_EQ(itemsOf(f), (Names{"c", "b"})) << "already at the front: nothing changes";
    EXPECT_EQ(fifo_add_unique(f, gensym("b")), nullptr);
    EXPECT_EQ(itemsOf(f), (Names{"b", "c"})) << "elsewhere: moved to the front";
    // Index 0 is the front, so b goes and c stays. Index 5 is past the one item left and must
    // change nothing.
    fifo_deleteindex(f, 0);
    fifo_deleteindex(f, 5);
    EXPECT_EQ(itemsOf(f), (Names{"c"}));
    fifo_clear(f);
    EXPECT_EQ(fifo_getitemcount(f), 0);
    // The outputs start at values an empty read would not produce, 7 rather than 0, so a write to
    // either of them shows.
    long count = 7;
    t_atom *atoms = nullptr;
    fifo_symbols_toatoms_newestfirst(f, &count, &atoms);
    EXPECT_EQ(count, 7) << "an empty fifo leaves the outputs";
    EXPECT_EQ(atoms, nullptr);
    fifo_free(f);
}

TEST_F(Fifo, AtomsAreReadInTheOrderTheFlagsSay)
{
    // Flag 2 adds each name uniquely, flag 4 takes the atoms in the given order, and 6 does both.
    // With 6, a then b gives b, a, and the second a moves to the front: a, b.
    struct Case {
        long flags;
        Names in, out;
    } cases[] = {
        {0, {"a", "b", "a"}, {"a", "b", "a"}}, /* last first, repeats kept */
        {2, {"a", "b", "a"}, {"a", "b"}},      /* last first, repeats moved to the front */
        {4, {"a", "b", "c"}, {"c", "b", "a"}}, /* given order */
        {6, {"a", "b", "a"}, {"a", "b"}},
        {0, {"a", "b", "c", "d", "e"}, {"a", "b", "c", "d"}}, /* oldest fell out */
    };
    for (const Case &c : cases) {
        // The capacity of 4 matters to the five-name case: read from the last, e goes in first and
        // is pushed out when a is added.
        t_fifo *f = fifo_new(4);
        auto atoms = symbols(c.in);
        atoms.push_back(zov::longAtom(3)); /* not a symbol: passed over */
        fifo_symbols_fromatoms(f, static_cast<long>(atoms.size()), atoms.data(), c.flags);
        EXPECT_EQ(itemsOf(f), c.out) << "flags " << c.flags;
        fifo_free(f);
    }
}

TEST_F(Fifo, EditedBoxAttributesGoToTheBoxListNewestFirst)
{
    t_object *dial = &makeAt(kDial, 0, 0)->b_ob;
    // The last argument, 1, picks the list of box attributes. The second hidden moves to the front
    // instead of taking a place, so only ignoreclick, the fifth distinct name, overflows the list
    // and drops color.
    for (const char *name : {"hidden", "color", "hidden", "varname", "annotation", "ignoreclick"})
        jinspector_addrecent(nullptr, dial, gensym(name), 1);
    EXPECT_EQ(itemsOf(zov::inspector::recentBoxAttributes()),
              (Names{"ignoreclick", "annotation", "varname", "hidden"}));
    jinspector_addrecent(nullptr, dial, gensym("size"), 0);
    jinspector_addrecent(nullptr, dial, gensym("secret"), 0); /* not inspectable: not recorded */
    EXPECT_EQ(itemsOf(zov::inspector::recentClassAttributes(gensym(kDial))), (Names{"size"}));
    EXPECT_TRUE(jinspector_isrecent(nullptr, dial, gensym("size"), 0));
    // The same name asked for with 1 is looked up in the box list, where size was never put.
    EXPECT_FALSE(jinspector_isrecent(nullptr, dial, gensym("size"), 1));
    t_object *slider = &makeAt(kSlider, 0, 40)->b_ob;
    EXPECT_FALSE(jinspector_isrecent(nullptr, slider, gensym("level"), 0)) << "a class without a list";
}

TEST_F(Fifo, SavedListsReadBackTheSame)
{
    ScratchDefaultFolder folder;
    ASSERT_NE(folder.id, 0);
    t_object *dial = &makeAt(kDial, 0, 0)->b_ob;
    jinspector_addrecent(nullptr, dial, gensym("level"), 0);
    jinspector_addrecent(nullptr, dial, gensym("size"), 0);
    jinspector_saverecent(folder.id);
    const std::string saved = readFile(folder.path + "/" + zov::inspector::recentFileName);
    EXPECT_EQ(saved.find("jboxattr"), std::string::npos) << "no box attribute was edited";

    jinspector_addrecent(nullptr, dial, gensym("hidden"), 1);
    jinspector_addrecent(nullptr, dial, gensym("color"), 1);
    jinspector_saverecent(folder.id);
    // Without emptying the lists first, the expectations below would hold from memory even if
    // nothing was read from the file.
    zov::inspector::clearRecentAttributes();
    jinspector_preferences(1, folder.id);
    EXPECT_EQ(itemsOf(zov::inspector::recentBoxAttributes()), (Names{"color", "hidden"}));
    EXPECT_EQ(itemsOf(zov::inspector::recentClassAttributes(gensym(kDial))), (Names{"size", "level"}));
}

TEST_F(Fifo, DamagedFilesLeaveSoundLists)
{
    std::string many = R"({"jboxattr": [)";
    // Writes "a0", "a1" and so on, with a comma before each name but the first.
    for (int i = 0; i < 100000; i++)
        many += (i ? ",\"a" : "\"a") + std::to_string(i) + "\"";
    many += "]}";
    // The order counts: the check after the loop looks at what the last case, invalid UTF-8, left
    // behind.
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"not JSON", "{\"jboxattr\": [\"hid"},
        {"numbers and nesting", R"({"jboxattr": [1, 2.5, {"x": 1}], "inspectdial": [3, "size"], "x": {}})"},
        {"100,000 names", many},
        {"invalid UTF-8", std::string("{\"jboxattr\": [\"\xff\xfe\"]}")},
    };
    ScratchDefaultFolder folder;
    ASSERT_NE(folder.id, 0);
    for (const Case &c : cases) {
        checkRecentRoundTrip(c.bytes, folder.path, folder.id);
        // How many names survive differs by case, so only the upper bound of four is checked here.
        EXPECT_LE(fifo_getitemcount(zov::inspector::recentBoxAttributes()), 4) << c.name;
    }
    EXPECT_EQ(fifo_getitemcount(zov::inspector::recentBoxAttributes()), 1) << "the reader's repair of the name stands";
}

} // namespace
