/*
 * Drives a filldemo box through its attributes and simulated mouse events, then checks the fill it
 * holds and the notices it sends. Each test reads state from two places: the struct's own fields,
 * and the "bgcolor" fill fetched back through the attribute API. Coordinates come in two scales:
 * points are fractions of the box, while mouse positions are in a box 200 units wide and high, so
 * 0.1 lies at 20. Drags need edit mode switched on first.
 */
#include <memory>
#include <string>
#include <vector>

#include "box/fill.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "toolkit/boxes/filldemo.h"
#include "toolkitboxestest.h"

namespace zovtest {
namespace {

class FillDemo : public ToolkitBoxTest {
protected:
    void SetUp() override
    {
        ToolkitBoxTest::SetUp();
        x = reinterpret_cast<t_filldemo *>(makeBox("filldemo"));
        ASSERT_NE(x, nullptr);
        // Made last, because box() dereferences x.
        recorder = std::make_unique<NotificationRecorder>(box());
    }
    void TearDown() override
    {
        // Let go while the box it listens to still exists, before the base class tears down.
        recorder.reset();
        ToolkitBoxTest::TearDown();
    }
    std::vector<std::string> heard() const { return recorder->heard("fill_dictionary"); }
    void editing() { object_attr_setchar(x, gensym("editmode"), 1); }
    void points(double x1, double y1, double x2, double y2)
    {
        t_atom a[4];
        atom_setfloat(a, x1);
        atom_setfloat(a + 1, y1);
        atom_setfloat(a + 2, x2);
        atom_setfloat(a + 3, y2);
        object_attr_setvalueof(x, gensym("points"), 4, a);
    }
    t_object *box() { return &x->f_box.b_ob; }
    t_fillspec ownFill()
    {
        // Zeroed first, so a getter that writes nothing yields an empty fill instead of stray
        // memory.
        t_fillspec f{};
        object_attr_getfillspec(box(), gensym("bgcolor"), &f);
        return f;
    }

    t_filldemo *x = nullptr;
    std::unique_ptr<NotificationRecorder> recorder;
};

TEST_F(FillDemo, ANewBoxShowsTheInheritedFillAndTakesNoDragOutsideEditMode)
{
    EXPECT_EQ(x->f_fill.gradient, ownFill().gradient);
    EXPECT_EQ(x->f_fill.gradient, 1) << "the global default fill is a gradient";
    mouse(box(), "mousedown", 100, 100);
    mouse(box(), "mousedrag", 150, 150);
    mouse(box(), "mouseup", 150, 150);
    EXPECT_TRUE(heard().empty());
}

TEST_F(FillDemo, DragsTellTheirStartEachChangeAndTheirEnd)
{
    editing();
    // Puts the handles at (20, 100) and (180, 100), with the midpoint between them.
    points(0.1, 0.5, 0.9, 0.5);
    struct Case {
        double fromX, fromY;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {20, 100, {"fill_dictionary_drag_start", "fill_dictionary_changed", "fill_dictionary_changed",
                   "fill_dictionary_drag_end"}},
        {100, 20, {"fill_dictionary_drag_start", "fill_dictionary_drag_end"}}, /* no handle there */
    };
    for (const Case &c : cases) {
        recorder->clear();
        mouse(box(), "mousedown", c.fromX, c.fromY);
        mouse(box(), "mousedrag", c.fromX + 10, c.fromY);
        // The release moves the handle too: the drag to 30 and the release at 40 give the two
        // "changed" notices.
        mouse(box(), "mouseup", c.fromX + 20, c.fromY);
        EXPECT_EQ(heard(), c.heard) << c.fromX << "," << c.fromY;
    }
    /* The start handle went 20 units right: the box's own fill says so. */
    EXPECT_NEAR(ownFill().pt1.x, 0.2, 1e-9);
    EXPECT_NEAR(ownFill().pt1.y, 0.5, 1e-9);
}

TEST_F(FillDemo, AnEndDraggedOutsideKeepsItsHandleOnTheBorder)
{
    editing();
    points(0.1, 0.5, 0.9, 0.5);
    mouse(box(), "mousedown", 180, 100);
    mouse(box(), "mousedrag", 300, 100);
    mouse(box(), "mouseup", 300, 100);
    // Index 1 is the line's end. 300 / 200 gives the 1.5 below, so the stored point is not clamped
    // to the box.
    EXPECT_EQ(x->f_outside[1], 1);
    EXPECT_NEAR(ownFill().pt2.x, 1.5, 1e-9);
    /* Hit testing places the handles: the end's handle sits where the line leaves the box. */
    EXPECT_EQ(filldemo_pt2index(x, 200, 200, t_pt{199, 100}), 1);
    EXPECT_NEAR(x->f_visible[1].x, 1.0, 1e-6);
    EXPECT_NEAR(x->f_visible[1].y, 0.5, 1e-6);
}

TEST_F(FillDemo, TheMidpointStopsShortOfEitherEnd)
{
    editing();
    points(0.1, 0.5, 0.9, 0.5);
    const double toward[] = {-500, 500};
    const double expected[] = {0.01, 0.99};
    for (int i = 0; i < 2; ++i) {
        // Both resets are needed on each pass: the first leaves the proportion at 0.01, which
        // would take the midpoint handle away from (100, 100).
        object_attr_setfloat(x, gensym("proportion"), 0.5);
        points(0.1, 0.5, 0.9, 0.5);
        mouse(box(), "mousedown", 100, 100);
        ASSERT_EQ(x->f_target, 2);
        mouse(box(), "mousedrag", toward[i], 100);
        EXPECT_DOUBLE_EQ(x->f_fill.proportion, expected[i]);
        mouse(box(), "mouseup", toward[i], 100);
        EXPECT_DOUBLE_EQ(ownFill().proportion, expected[i]);
    }
}

TEST_F(FillDemo, TheAngleFollowsThePointsAndPlacesThem)
{
    // The line rises to the right with y counted downward: 0.8 across and 0.8 up make 45 degrees.
    points(0.1, 0.9, 0.9, 0.1);
    EXPECT_NEAR(object_attr_getfloat(x, gensym("angle")), 45.0, 1e-9);
    object_attr_setfloat(x, gensym("angle"), 180.0);
    // At 180 degrees the line runs right to left, so the start has the larger x.
    EXPECT_NEAR(x->f_fill.pt1.x, 0.95, 1e-9);
    EXPECT_NEAR(x->f_fill.pt2.x, 0.05, 1e-9);
    EXPECT_NEAR(object_attr_getfloat(x, gensym("angle")), 180.0, 1e-9);
}

} // namespace
} // namespace zovtest
