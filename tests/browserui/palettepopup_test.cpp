/* "palettepopup": the grid for the icon counts, the layout of one category and of several,
   switching categories, the hover line, a click inserting into the owner view, the palette
   made from the object data, and the colours of a category without one. */
#include "browseruitest.h"

#include <algorithm>
#include <string>
#include <vector>

#include "browserui/explorer/objdata.h"
#include "browserui/explorer/palettepopup.h"
#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "data/jsonreader.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/neighbourservices.h"
#include "object/objects.h"
#include "object/registration.h"
#include "zov/datetime.h"
#include "zov/patcher.h"

namespace {

using namespace zov::browserui;
using Rect = std::vector<double>;

/* An owner view that records what it is asked to insert. */
struct Owner {
    // Comes first, so that a pointer to the Owner is also a pointer to its object header.
    t_object ob;
    // A pointer to the fixture's list: the object is allocated by size alone and no C++
    // constructor runs, so a vector held by value would be unusable.
    std::vector<std::string> *inserted;
};

t_class *ownerClass()
{
    // Registered once per process; later tests get the same class.
    static t_class *c = nullptr;
    if (c)
        return c;
    c = class_new("gtpaletteowner", nullptr, nullptr, sizeof(Owner), nullptr, 0, 0);
    // The plus turns the lambda into a plain function pointer, which asMethod can take as a
    // method.
    class_addmethod(c, zov::asMethod(+[](Owner *x, t_symbol *name) { x->inserted->push_back(name->s_name); }),
                    "insertincenter", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    return c;
}

// Gives the inside of a JSON array without brackets: 3 and "s" make "s0", "s1", "s2", each quoted,
// with no trailing comma. Zero gives empty text.
std::string iconNames(int n, const char *stem)
{
    std::string list;
    for (int i = 0; i < n; ++i)
        list += std::string(list.empty() ? "" : ", ") + "\"" + stem + std::to_string(i) + "\"";
    return list;
}

class PalettePopup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The services are shared by the whole process, so the saved copy is put back in TearDown.
        saved = zov::neighbourServices();
        zov::NeighbourServices s = saved;
        // Only "dial" has reference information, so any other icon tests the case without a
        // digest. The dictionary is built once and handed out again on later calls.
        s.refpageClassInfoEx = [](t_symbol *, t_symbol *name) -> struct dictionary * {
            static t_dictionary *info = dictionary_fromjson(R"({"digest": "A dial to turn"})");
            return name == gensym("dial") ? info : nullptr;
        };
        zov::setNeighbourServices(s);
        owner = static_cast<Owner *>(object_alloc(ownerClass()));
        owner->inserted = &inserted;
    }
    void TearDown() override
    {
        // The palette goes before the owner view it was given.
        if (palette)
            object_free(palette);
        object_free(owner);
        zov::setNeighbourServices(saved);
    }
    // Keeps the palette in the fixture, so TearDown frees it even when an ASSERT ends the test
    // early. One call per test, as a second would overwrite the pointer.
    t_object *open(const std::string &json)
    {
        palette = palettepopupNew(dictionary_fromjson(json.c_str()), &owner->ob, nullptr);
        palettepopup_createwindow(palette, nullptr);
        return palette;
    }

    zov::NeighbourServices saved;
    Owner *owner = nullptr;
    t_object *palette = nullptr;
    std::vector<std::string> inserted;
};

TEST(PaletteGrid, WrapsAndSizesForTheIconCount)
{
    // The grid reads columns, rows, width, height. Width is 32 per column plus 16, at least 240:
    // 17 columns give 560, while 5 would give 176 and are raised to 240. Height is 32 per row plus
    // 49, and 33 more with several categories: 32 + 49 + 33 = 114. In the last case the columns
    // follow the largest category's 12 icons, not the 3 shown.
    const struct {
        long icons, categories, most;
        PaletteGrid grid;
    } cases[] = {
        {20, 1, 20, {17, 2, 560, 113}}, {29, 1, 29, {15, 2, 496, 113}}, {10, 1, 10, {10, 1, 336, 81}},
        {5, 1, 5, {5, 1, 240, 81}},     {0, 1, 0, {17, 0, 560, 49}},    {3, 2, 12, {12, 1, 400, 114}},
    };
    for (const auto &c : cases) {
        const PaletteGrid g = paletteGrid(c.icons, c.categories, c.most);
        EXPECT_EQ(std::vector<long>({g.columns, g.rows, g.width, g.height}),
                  std::vector<long>({c.grid.columns, c.grid.rows, c.grid.width, c.grid.height}))
            << c.icons << " icons in " << c.categories << " categories";
    }
}

TEST_F(PalettePopup, OneCategoryLaysItsIconsOutRowByRow)
{
    // 18 primary and 2 secondary classes make 20 icons, which the grid lays out as 17 columns and
    // 2 rows.
    open(R"({"categories": [{"name": "Sliders", "color": [1, 0, 0, 1], "primary_classes": [)" + iconNames(18, "s") +
         R"(], "secondary_classes": ["dial", "t1"]}]})");
    const PaletteLook look = paletteLook(palette);
    EXPECT_EQ(look.categories, 1);
    ASSERT_EQ(look.icons.size(), 20u) << "primary classes, then secondary";
    EXPECT_EQ(look.icons[0], (Rect{12, 12, 24, 24}));
    // The last of the first row: icons are 24 wide, 32 apart and start at 12, so number 16 stands
    // at 524.
    EXPECT_EQ(look.icons[16], (Rect{32 * 16 + 12, 12, 24, 24}));
    EXPECT_EQ(look.icons[17], (Rect{12, 44, 24, 24})) << "the 18th wraps to the second row";
    EXPECT_EQ(look.separator[1], 32 * 2 + 17);
    ASSERT_EQ(look.titles.size(), 1u);
    EXPECT_EQ(look.titles[0][1], 32 * 2 + 17) << "a lone title sits on the separator's line";
}

TEST_F(PalettePopup, SeveralCategoriesShowOneAtATimeUnderlined)
{
    // The categories differ in size, 3 and 12 icons, so a width taken from the one being shown
    // would be noticed.
    open(R"({"categories": [{"name": "A", "primary_classes": ["a0", "a1", "a2"]},
                             {"name": "Bee", "primary_classes": [)" + iconNames(12, "b") + R"(]}]})");
    PaletteLook look = paletteLook(palette);
    EXPECT_EQ(look.columns, 12) << "as many columns as the largest category";
    EXPECT_EQ(look.height, 114);
    ASSERT_EQ(look.icons.size(), 3u);
    EXPECT_EQ(look.icons[0], (Rect{12, 45, 24, 24})) << "33 lower, under the titles";
    ASSERT_EQ(look.titles.size(), 2u);
    EXPECT_EQ(look.titles[0][0], 8);
    EXPECT_EQ(look.titles[0][1], 5);
    // Starts 2 to the right of the title, is as wide as the title and 3 high.
    EXPECT_EQ(look.underline, (Rect{look.titles[0][0] + 2, 25, look.titles[0][2], 3}));
    // Each title counts with 3 extra. What is left of the width less 16 falls between the two
    // titles: at width 400, titles 10 and 30 wide would leave 384 - 46 = 338, putting the second
    // at 8 + 10 + 338 + 3 = 359.
    const double widths = look.titles[0][2] + 3 + look.titles[1][2] + 3;
    EXPECT_NEAR(look.titles[1][0], 8 + look.titles[0][2] + ((look.width - 16) - widths) + 3, 0.01)
        << "the titles spread over the width";

    paletteChooseCategory(palette, 1);
    // A look is a snapshot, so it has to be taken again after the switch.
    look = paletteLook(palette);
    EXPECT_EQ(look.current, 1);
    ASSERT_EQ(look.icons.size(), 12u);
    EXPECT_EQ(look.icons[11], (Rect{32 * 11 + 12, 45, 24, 24}));
    EXPECT_EQ(look.underline[0], look.titles[1][0] + 2);
    // Going back must put the first category's icons where they were, not merely show them again.
    paletteChooseCategory(palette, 0);
    EXPECT_EQ(paletteLook(palette).icons[0], (Rect{12, 45, 24, 24}));
}

TEST_F(PalettePopup, HoverShowsNameAndDigestAndAClickInserts)
{
    open(R"({"categories": [{"name": "Sliders", "primary_classes": ["dial", "nodigest"]}]})");
    paletteIconTells(palette, 0, "mouseenter");
    PaletteLook look = paletteLook(palette);
    // Tests for a beginning: the line may hold more after the name.
    EXPECT_EQ(look.name.rfind("dial", 0), 0u) << look.name;
    EXPECT_EQ(look.digest, "A dial to turn");
    paletteIconTells(palette, 1, "mouseenter");
    // Moving straight to an icon without a digest must clear the one left by the previous icon.
    EXPECT_EQ(paletteLook(palette).digest, "");
    paletteIconTells(palette, 1, "mouseleave");
    look = paletteLook(palette);
    EXPECT_EQ(look.name, "");
    EXPECT_EQ(look.digest, "");
    // The mouse-up alone inserts, with no press or hover before it, and reaches the owner as
    // "insertincenter" with the class name.
    paletteIconTells(palette, 0, "mouseup");
    EXPECT_EQ(inserted, std::vector<std::string>{"dial"});
}

TEST_F(PalettePopup, IconsAreRemappedToTheirCategoryColourOrBlack)
{
    open(R"({"categories": [{"name": "Red", "color": [1, 0, 0, 1], "primary_classes": ["dial"]},
                             {"name": "Plain", "primary_classes": ["knob"]}]})");
    t_object *patcher = palettePatcher(palette);
    ASSERT_NE(patcher, nullptr);
    std::vector<std::vector<double>> offs;
    // Walks all boxes of the palette's patcher. Both categories' icons are there, though one
    // category shows at a time, which is why two remaps are expected.
    for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b)) {
        if (object_classname(jbox_get_object(b)) != gensym("svgcolor"))
            continue;
        long n = 0;
        t_jrgba from[16], to[16];
        object_method(jbox_get_object(b), gensym("getremap"), t_atom_long{4}, &n, from, to);
        std::vector<double> values;
        // An icon with no remap, or more than one, adds an empty entry, which makes the comparison
        // below fail.
        if (n == 1)
            values = {from[0].red, from[0].green, from[0].blue, from[0].alpha, to[0].red, to[0].green, to[0].blue, to[0].alpha};
        offs.push_back(values);
    }
    // Sorted so that the order of the boxes in the patcher doesn't matter.
    std::sort(offs.begin(), offs.end());
    EXPECT_EQ(offs, (std::vector<std::vector<double>>{{0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0, 1, 1, 0, 0, 1}}))
        << "from black to the category's colour, or to opaque black without one";
}

TEST_F(PalettePopup, TheDataGivesInterfaceObjectsByPaletteCategoryFirstSixOnly)
{
    // "metro" has a category but no "palette" entry, so it must not become an icon.
    std::string json = R"({"metro": {"category": ["Timing"]}, "dial": {"palette": {"category": ["Sliders"]}},)";
    // Eight categories, C0 to C7, join Sliders and Basic to make ten, more than the six that are
    // kept. Each entry ends in a comma because "slider" always follows.
    for (int i = 0; i < 8; ++i)
        json += "\"ui" + std::to_string(i) + "\": {\"palette\": {\"category\": [\"C" + std::to_string(i) + "\"]}},";
    json += R"("slider": {"palette": {"category": ["Sliders", "Basic"]}}})";
    ASSERT_EQ(objdataLoad(dictionary_fromjson(json.c_str())), 0);
    t_dictionary *d = paletteFromData();
    // Stored in the fixture directly, since open() takes JSON text and this dictionary is already
    // made.
    palette = palettepopupNew(d, &owner->ob, nullptr);
    palettepopup_createwindow(palette, nullptr);
    const PaletteLook look = paletteLook(palette);
    EXPECT_EQ(look.categories, 6);
    // Basic is named last in the data and as slider's second category, yet it comes first in the
    // palette.
    ASSERT_EQ(look.icons.size(), 1u) << "Basic leads: slider";
    paletteIconTells(palette, 0, "mouseup");
    EXPECT_EQ(inserted, std::vector<std::string>{"slider"});
    // Empties the shared store again for the tests that follow.
    objdata_init();
}

TEST(PopChecker, KeepsTheLastHideTimePerCommand)
{
    EXPECT_EQ(popcheckerHideTime(gensym("gt_never")), 0);
    // Taken before the hide, so the recorded time can't be smaller; it may be equal within one
    // clock step.
    const double before = systime_ms();
    popchecker_hide(gensym("gt_palette"));
    EXPECT_GE(popcheckerHideTime(gensym("gt_palette")), before);
    // Hiding one command leaves another's time at 0, the answer for a command never hidden.
    EXPECT_EQ(popcheckerHideTime(gensym("gt_other")), 0);
}

} // namespace
