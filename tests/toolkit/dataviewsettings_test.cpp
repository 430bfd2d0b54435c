/* A new data view's defaults, settings that answer only once set, the container size rule,
   scrolling without a component, and the class messages (one of them closed to patchers). */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "shownview.h"
#include "toolkit/dataview/dataview.h"
#include "xserver.h"

namespace dataviewsettingstest {
namespace {

// Each test starts with a fresh view that the fixture owns. Tests that need a component build a
// ShownView on it and keep it in shown, so both are cleaned up even when an assertion ends the
// test early.
class DataViewSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        zovtest::registerShownViewClasses();
        dv = jdataview_new();
    }
    void TearDown() override
    {
        // The shown view was built on dv, so it is destroyed while dv still exists. Where a test
        // made none, the reset does nothing.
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
    // The same height asked for by message. object_method returns a pointer-sized value, so it is
    // cast back to an integer before the comparison.
    EXPECT_EQ(18, reinterpret_cast<t_ptr_int>(object_method(dv, gensym("getheight"))));
}

/* The scheme of this test: every name it knows, and the names asked so far. */
std::vector<std::string> g_schemeAsked;
// The grey level the scheme answers with. Changing it between two reads shows whether a view asked
// again or kept the old colour.
double g_schemeShade = 0.5;

// Logs the name before deciding, so a refused name is counted as asked too. On refusal it returns
// false and leaves the colour as it was.
bool schemeColour(t_symbol *name, t_jrgba *colour)
{
    g_schemeAsked.emplace_back(name->s_name);
    if (std::string(name->s_name) == "refbar_stripe2")
        return false; /* a scheme without it */
    // The cell text gets half the shade, 0.25 when g_schemeShade is 0.5, so a text colour mixed up
    // with one of the others would be noticed.
    const double shade = std::string(name->s_name) == "zovwindow_posttext" ? g_schemeShade / 2 : g_schemeShade;
    *colour = {shade, shade, shade, 1.0};
    return true;
}

// A vector can be compared and printed as a whole by EXPECT_EQ, alpha included.
std::vector<double> channels(const t_jrgba &c) { return {c.red, c.green, c.blue, c.alpha}; }

/* The colours of a view made now: row 1, row 2, selection, cell text. */
std::vector<std::vector<double>> colours()
{
    // The fixture's dv was made before the test could change the seams, so the colours are read
    // from a view made here and freed again.
    t_object *view = jdataview_new();
    t_jrgba one{}, two{}, select{}, text{};
    jdataview_getrowcolor(view, nullptr, 0, &one);
    jdataview_getrowcolor(view, nullptr, 1, &two);
    jdataview_getselectcolor(view, &select);
    t_symbol *c = gensym("c");
    jdataview_addcolumn(view, c, nullptr, 1);
    int row = 0;
    // The row is just the address of a local and is not added to the view; the text colour can be
    // asked for it all the same.
    jdataview_getcelltextcolor(view, c, &row, &text);
    object_free(view);
    return {channels(one), channels(two), channels(select), channels(text)};
}

TEST_F(DataViewSettings, SchemeColoursAreReadOnceByTheFirstViewAfterTheSchemeIsThere)
{
    // The seams are shared by the whole process, so they are kept here and put back at the end.
    const zov::toolkit::DataViewSeams saved = zov::toolkit::dataViewSeams();
    // Views made earlier, dv among them, may already have settled the colours. Forgetting them
    // makes the next read start afresh.
    zov::toolkit::forgetSchemeColours();
    const std::vector<std::vector<double>> builtIn = colours();
    EXPECT_EQ((std::vector<double>{1, 1, 1, 1}), builtIn[0]);
    EXPECT_EQ((std::vector<double>{0.95, 0.95, 0.95, 1}), builtIn[1]);

    zov::toolkit::DataViewSeams seams = saved;
    seams.schemeColour = &schemeColour;
    // Nothing is forgotten between the built-in read and this point. The names logged below
    // therefore show that a view made before this scheme was set does not stop a later one from
    // asking.
    zov::toolkit::setDataViewSeams(seams);
    g_schemeAsked.clear();
    g_schemeShade = 0.5;
    const std::vector<std::vector<double>> first = colours();
    EXPECT_EQ((std::vector<std::string>{"inspector_background", "refbar_stripe2", "zovwindow_posttext",
                                        "inspector_selectedrow"}),
              g_schemeAsked);
    EXPECT_EQ((std::vector<double>{0.5, 0.5, 0.5, 1}), first[0]);
    EXPECT_EQ(builtIn[1], first[1]); /* the scheme lacks it: the built-in one stays */
    EXPECT_EQ((std::vector<double>{0.5, 0.5, 0.5, 1}), first[2]);
    EXPECT_EQ((std::vector<double>{0.25, 0.25, 0.25, 1}), first[3]);

    /* The scheme changes: later views keep what the first one read, and nobody asks again. */
    g_schemeShade = 0.8;
    EXPECT_EQ(first, colours());
    // Still the four names of the first read, although colours() made another view.
    EXPECT_EQ(4u, g_schemeAsked.size());

    // Without these two calls the test's greys would stay in force for views made by later tests.
    // The last check shows the built-in colours are back.
    zov::toolkit::setDataViewSeams(saved);
    zov::toolkit::forgetSchemeColours();
    EXPECT_EQ(builtIn, colours());
}

TEST_F(DataViewSettings, TheBorderColourAnswersOnlyOnceSet)
{
    // Recognisable values, so that a getter which answers 0 but still writes to the colour would
    // be caught.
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
    // The two flags, the expected return value, and the size expected after starting from 7 by 9.
    struct Case {
        long right;
        long bottom;
        long answer;
        long width;
        long height;
    };
    // With just the right flag set, the width becomes the container's 300 and the height keeps its
    // 9. With neither flag the answer is 0 and both values stay.
    for (const Case &c : {Case{0, 0, 0, 7, 9}, Case{1, 0, 1, 300, 9}, Case{0, 1, 1, 7, 200}, Case{1, 1, 1, 300, 200}}) {
        jdataview_setautosizeright(dv, c.right);
        jdataview_setautosizebottom(dv, c.bottom);
        // Set again in each round because the call writes through these pointers.
        long width = 7;
        long height = 9;
        EXPECT_EQ(c.answer, jdataview_containersize(dv, nullptr, &width, &height, 300, 200)) << c.right << c.bottom;
        EXPECT_EQ(c.width, width) << c.right << c.bottom;
        EXPECT_EQ(c.height, height) << c.right << c.bottom;
    }
}

TEST_F(DataViewSettings, ScrollValuesNeedAComponent)
{
    // Without a component both calls answer -1, and start keeps its 5.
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
    // Empties the log of whatever showing the view caused, so the next take() holds just the
    // answer to "showhidden".
    shown->take();
    object_method(dv, gensym("showhidden"));
    EXPECT_EQ(std::vector<std::string>{"showallcolumns"}, shown->take());
    object_method(dv, gensym("notifycomponents"), gensym("cellschanged"), nullptr);
    EXPECT_EQ(std::vector<std::string>{"cellschanged"}, shown->take());
    t_atom a;
    atom_setsym(&a, gensym("cellschanged"));
    // The same message sent with atoms, as a patcher would send it: an error comes back and the
    // components hear nothing.
    EXPECT_NE(0, object_method_typed(dv, gensym("notifycomponents"), 1, &a, nullptr));
    EXPECT_TRUE(shown->take().empty());
}

/* Scroll bars chosen before any component exists reach the first one made. */
TEST_F(DataViewSettings, ScrollBarsChosenEarlyReachALaterComponent)
{
    ASSERT_TRUE(zovtest::startOwnXServer());
    // The second argument is the vertical bar and the third the horizontal one. The call succeeds
    // with no component to apply it to, so the choice has to be kept in the view.
    EXPECT_EQ(0, jdataview_setscrollvisible(dv, 0, 1));
    shown = std::make_unique<zovtest::ShownView>(dv, 200, 200);
    ASSERT_NE(nullptr, shown->component());
    juce::Viewport *viewport = shown->component()->getTable()->getViewport();
    EXPECT_FALSE(viewport->isVerticalScrollBarShown());
    EXPECT_TRUE(viewport->isHorizontalScrollBarShown());
    // With a component present, the same call changes the viewport it already has.
    EXPECT_EQ(0, jdataview_setscrollvisible(dv, 1, 0));
    EXPECT_TRUE(viewport->isVerticalScrollBarShown());
    EXPECT_FALSE(viewport->isHorizontalScrollBarShown());
}

} // namespace
} // namespace dataviewsettingstest
