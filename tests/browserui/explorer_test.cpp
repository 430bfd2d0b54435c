/* The Explorer over a small store: its tags, item count, layout and object making. */
#include "browseruitest.h"

#include "browserui/explorer/explorer.h"
#include "browserui/explorer/objdata.h"
#include "data/jsonreader.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

using namespace zov::browserui;

class ExplorerBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(objdataLoad(dictionary_fromjson(R"({"route": {"digest": "Select", "category": ["Messages"]},
            "cycle~": {"category": ["Sivo Synthesis"]}, "vor.movie": {"category": ["Vorlen Video"]},
            "dial": {"palette": {"category": ["Sliders"]}}, "metro": {"category": ["Timing"]}})")),
                  0);
        explorer = static_cast<t_object *>(object_new_typed(gensym("box"), gensym("explorer"), 0, nullptr));
        ASSERT_NE(explorer, nullptr);
    }
    void TearDown() override
    {
        object_free(explorer);
        setRect({100, 100, 450, 450});
        objdata_init();
    }
    static t_object *app() { return static_cast<t_object *>(gensym("zov")->s_thing); }
    static void setRect(const std::vector<double> &r)
    {
        std::vector<t_atom> atoms(r.size());
        for (size_t i = 0; i < r.size(); ++i)
            atom_setfloat(&atoms[i], r[i]);
        object_attr_setvalueof(app(), gensym("explorer_rect"), static_cast<long>(atoms.size()), atoms.data());
    }
    static std::vector<double> rect()
    {
        long ac = 0;
        t_atom *av = nullptr;
        std::vector<double> out;
        if (object_attr_getvalueof(app(), gensym("explorer_rect"), &ac, &av) == 0)
            for (long i = 0; i < ac; ++i)
                out.push_back(atom_getfloat(av + i));
        sysmem_freeptr(av);
        return out;
    }
    t_object *explorer = nullptr;
};

TEST_F(ExplorerBox, TagsSelectAloneOrWithShift)
{
    object_method(explorer, gensym("show"));
    using Tags = std::vector<bool>;
    EXPECT_EQ(explorerLook(explorer).tags, (Tags{true, false, false, false, false, false}));
    const struct {
        int tag;
        bool shift;
        Tags after;
    } steps[] = {
        {3, false, {false, false, false, true, false, false}},
        {4, true, {false, false, false, true, true, false}},
        {4, true, {false, false, false, true, true, false}},
        {0, true, {true, false, false, false, false, false}},
        {1, false, {false, true, false, false, false, false}},
    };
    for (const auto &s : steps) {
        explorerClickTag(explorer, s.tag, s.shift);
        EXPECT_EQ(explorerLook(explorer).tags, s.after) << "tag " << s.tag << (s.shift ? " with Shift" : "");
    }
}

TEST_F(ExplorerBox, TheSavedRectangleIsWholeAndADegenerateOneTheDefault)
{
    const struct {
        std::vector<double> in, kept;
    } cases[] = {
        {{10.7, 20.2, 500.9, 400}, {10, 20, 500, 400}},
        {{10, 20, 0, 400}, {200, 200, 600, 400}},
        {{10, 20, -5, 400}, {200, 200, 600, 400}},
        {{NAN, 20, 500, 400}, {200, 200, 600, 400}},
        {{10, 20, INFINITY, 400}, {200, 200, 600, 400}},
    };
    for (const auto &c : cases) {
        setRect(c.in);
        EXPECT_EQ(rect(), c.kept) << c.in[0] << " " << c.in[2];
    }
}

TEST_F(ExplorerBox, ANarrowWindowWrapsTagsFromFiftyAndMovesTheContentDown)
{
    object_method(explorer, gensym("show"));
    const ExplorerLook wide = explorerLook(explorer);
    for (const auto &r : wide.tagRects)
        EXPECT_EQ(r[1], 4) << "450 wide holds one row";
    EXPECT_EQ(wide.contentRect[1], 48);
    object_free(explorer);

    setRect({100, 100, 300, 400});
    explorer = static_cast<t_object *>(object_new_typed(gensym("box"), gensym("explorer"), 0, nullptr));
    object_method(explorer, gensym("show"));
    const ExplorerLook narrow = explorerLook(explorer);
    int wrapped = -1;
    for (size_t i = 1; i < narrow.tagRects.size(); ++i)
        if (narrow.tagRects[i][1] > narrow.tagRects[i - 1][1]) {
            wrapped = static_cast<int>(i);
            break;
        }
    ASSERT_GT(wrapped, 0) << "no tag went to a second row";
    EXPECT_EQ(narrow.tagRects[static_cast<size_t>(wrapped)][0], 50);
    EXPECT_EQ(narrow.tagRects[static_cast<size_t>(wrapped)][1], 28);
    EXPECT_LE(narrow.tagRects[static_cast<size_t>(wrapped) - 1][0] + narrow.tagRects[static_cast<size_t>(wrapped) - 1][2],
              300);
    EXPECT_EQ(narrow.contentRect[1], 48 + 24);
}

TEST_F(ExplorerBox, CommandEnablersFollowTheViewAndTheTarget)
{
    object_method(explorer, gensym("show"));
    using State = std::pair<bool, bool>;
    object_method(explorer, gensym("viewbyname"));
    EXPECT_EQ(explorerCommandState(explorer, "viewbyname"), State(true, true));
    EXPECT_EQ(explorerCommandState(explorer, "viewbyicon"), State(true, false));
    EXPECT_EQ(explorerCommandState(explorer, "iconzoomin"), State(false, false)) << "no zoom in the name view";
    EXPECT_EQ(explorerCommandState(explorer, "makeone"), State(false, false)) << "no target, nothing selected";
    EXPECT_EQ(explorerCommandState(explorer, "explorer_option_hideaftercreate"), State(true, true));
    object_method(explorer, gensym("showdetails"));
    EXPECT_EQ(explorerCommandState(explorer, "showdetails"), State(true, false));
    object_method(explorer, gensym("viewbyicon"));
    EXPECT_EQ(explorerCommandState(explorer, "iconzoomin"), State(true, false));
    for (int i = 0; i < 60; ++i)
        object_method(explorer, gensym("iconzoomin"));
    EXPECT_EQ(explorerCommandState(explorer, "iconzoomin"), State(false, false)) << "stops at 100";
    for (int i = 0; i < 100; ++i)
        object_method(explorer, gensym("iconzoomout"));
    EXPECT_EQ(explorerCommandState(explorer, "iconzoomout"), State(false, false)) << "stops at 25";
    EXPECT_EQ(object_attr_getlong(app(), gensym("explorer_iconwidth")), 25);
    object_attr_setlong(app(), gensym("explorer_iconwidth"), 56);
    object_attr_setlong(app(), gensym("explorer_iconheight"), 56);
    object_attr_setlong(app(), gensym("explorer_tab"), 1);
}

TEST_F(ExplorerBox, TheItemCountFollowsTheFilter)
{
    object_method(explorer, gensym("show"));
    const struct {
        const char *typed, *count;
    } cases[] = {{"", "5 Items"}, {"rou", "1 Item"}, {"nothing like it", "0 Items"}, {"v", "1 Item"}, {"SELECT", "1 Item"}};
    for (const auto &c : cases) {
        explorerType(explorer, c.typed);
        EXPECT_EQ(explorerLook(explorer).search, c.typed);
        EXPECT_EQ(explorerLook(explorer).countText, c.count) << "\"" << c.typed << "\"";
    }
}

} // namespace
