/* A new data view's defaults, settings that answer only once set, the container size rule,
   scrolling without a component, and the class messages (one of them closed to patchers). */
#include <gtest/gtest.h>

#include <memory>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "shownview.h"
#include "toolkit/dataview/dataview.h"
#include "xserver.h"

namespace dataviewsettingstest {
namespace {

class DataViewSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        zovtest::registerShownViewClasses();
        dv = jdataview_new();
    }
    void TearDown() override
    {
        shown.reset();
        object_free(dv);
    }
    t_object *dv = nullptr;
    std::unique_ptr<zovtest::ShownView> shown;
};

TEST_F(DataViewSettings, ANewViewHasOneOpenSectionAndTheDefaults)
{
    ASSERT_EQ(1, jdataview_numsections(dv));
    void *section = jdataview_getnthsection(dv, 0);
    EXPECT_EQ(gensym("default"), jdataview_section_getname(dv, section));
    EXPECT_EQ(1, jdataview_section_isopen(dv, section));
    EXPECT_EQ(0, jdataview_section_headervisible(dv, section));
    EXPECT_EQ(0, jdataview_getnumcolumns(dv));
    EXPECT_EQ(0, jdataview_getnumrows(dv));
    EXPECT_EQ(18, jdataview_getheight(dv));
    EXPECT_EQ(14.0, jdataview_getfontsize(dv));
    EXPECT_EQ(1, jdataview_getdrawgrid(dv));
    EXPECT_EQ(1, jdataview_getkeyfocusable(dv));
    EXPECT_EQ(1, jdataview_getusesystemfont(dv));
    EXPECT_EQ(0, jdataview_getcanselectmultiple(dv));
    EXPECT_EQ(18, reinterpret_cast<t_ptr_int>(object_method(dv, gensym("getheight"))));
}

TEST_F(DataViewSettings, TheBorderColourAnswersOnlyOnceSet)
{
    t_jrgba colour{0.1, 0.2, 0.3, 0.4};
    EXPECT_EQ(0, jdataview_getbordercolor(dv, &colour));
    EXPECT_EQ(0.1, colour.red);
    const t_jrgba red{1, 0, 0, 1};
    jdataview_setbordercolor(dv, &red);
    EXPECT_EQ(1, jdataview_getbordercolor(dv, &colour));
    EXPECT_EQ(1.0, colour.red);
    EXPECT_EQ(0.0, colour.green);
}

TEST_F(DataViewSettings, TheContainerSizeFollowsOnlyTheFlagsSet)
{
    struct Case {
        long right;
        long bottom;
        long answer;
        long width;
        long height;
    };
    for (const Case &c : {Case{0, 0, 0, 7, 9}, Case{1, 0, 1, 300, 9}, Case{0, 1, 1, 7, 200}, Case{1, 1, 1, 300, 200}}) {
        jdataview_setautosizeright(dv, c.right);
        jdataview_setautosizebottom(dv, c.bottom);
        long width = 7;
        long height = 9;
        EXPECT_EQ(c.answer, jdataview_containersize(dv, nullptr, &width, &height, 300, 200)) << c.right << c.bottom;
        EXPECT_EQ(c.width, width) << c.right << c.bottom;
        EXPECT_EQ(c.height, height) << c.right << c.bottom;
    }
}

TEST_F(DataViewSettings, ScrollValuesNeedAComponent)
{
    double start = 5, end = 5, visible = 5, size = 5;
    EXPECT_EQ(-1, jdataview_gethorizscrollvalues(dv, &start, &end, &visible, &size));
    EXPECT_EQ(-1, jdataview_getvertscrollvalues(dv, &start, &end, &visible, &size));
    EXPECT_EQ(5.0, start);
    EXPECT_EQ(nullptr, jdataview_componentforview(dv, nullptr));
}

/* "showhidden" reaches the components; "notifycomponents" does from code, and a patcher's
   typed message is refused. */
TEST_F(DataViewSettings, TheClassMessages)
{
    ASSERT_TRUE(zovtest::startOwnXServer());
    shown = std::make_unique<zovtest::ShownView>(dv, 200, 200);
    ASSERT_NE(nullptr, shown->component());
    EXPECT_EQ(shown->component(), jdataview_componentforview(dv, nullptr));
    shown->take();
    object_method(dv, gensym("showhidden"));
    EXPECT_EQ(std::vector<std::string>{"showallcolumns"}, shown->take());
    object_method(dv, gensym("notifycomponents"), gensym("cellschanged"), nullptr);
    EXPECT_EQ(std::vector<std::string>{"cellschanged"}, shown->take());
    t_atom a;
    atom_setsym(&a, gensym("cellschanged"));
    EXPECT_NE(0, object_method_typed(dv, gensym("notifycomponents"), 1, &a, nullptr));
    EXPECT_TRUE(shown->take().empty());
}

/* Scroll bars chosen before any component exists reach the first one made. */
TEST_F(DataViewSettings, ScrollBarsChosenEarlyReachALaterComponent)
{
    ASSERT_TRUE(zovtest::startOwnXServer());
    EXPECT_EQ(0, jdataview_setscrollvisible(dv, 0, 1));
    shown = std::make_unique<zovtest::ShownView>(dv, 200, 200);
    ASSERT_NE(nullptr, shown->component());
    juce::Viewport *viewport = shown->component()->getTable()->getViewport();
    EXPECT_FALSE(viewport->isVerticalScrollBarShown());
    EXPECT_TRUE(viewport->isHorizontalScrollBarShown());
    EXPECT_EQ(0, jdataview_setscrollvisible(dv, 1, 0));
    EXPECT_TRUE(viewport->isVerticalScrollBarShown());
    EXPECT_FALSE(viewport->isHorizontalScrollBarShown());
}

} // namespace
} // namespace dataviewsettingstest
