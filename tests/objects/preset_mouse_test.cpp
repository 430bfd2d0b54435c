/* The preset box's grid, the slot under a point, the slot states and the mouse handlers. */
#include <gtest/gtest.h>

#include "object/objects.h"
#include "objects/presettest.h"

namespace {

using zovtest::dialBox;
using zovtest::presetBox;
using Lines = std::vector<std::string>;

class PresetMouse : public zovtest::PresetTest {
protected:
    t_jpreset *made(const char *rect = "[0, 0, 100, 40]")
    {
        p_ = patcherOf(presetBox("preset", std::string(R"(, "patching_rect": )") + rect) + "," + dialBox("d1", 1));
        t_jpreset *x = presetOf(p_);
        listen(x, 1, "out2");
        listen(x, 3, "out4");
        return x;
    }
    t_jpatcher *p_ = nullptr;
};

TEST_F(PresetMouse, GridOfAHundredByFortyHasEightColumnsAndThreeRows)
{
    t_jpreset *x = made();
    const zov::objects::PresetGrid g = zov::objects::presetGrid(x, 100, 40);
    EXPECT_EQ(g.pitch, 12);
    EXPECT_EQ(g.columns, 8);
    EXPECT_EQ(g.rows, 3);
    const t_pt nine = zov::objects::presetSlotCorner(x, g, 9);
    EXPECT_EQ(nine.x, 4);
    EXPECT_EQ(nine.y, 16);
    const t_pt twentyFour = zov::objects::presetSlotCorner(x, g, 24);
    EXPECT_EQ(twentyFour.x, 4 + 7 * 12);
    EXPECT_EQ(twentyFour.y, 4 + 2 * 12);
    /* A box narrower and lower than one pitch still has one square. */
    const zov::objects::PresetGrid narrow = zov::objects::presetGrid(x, 10, 3);
    EXPECT_EQ(narrow.columns, 1);
    EXPECT_EQ(narrow.rows, 1);
}

TEST_F(PresetMouse, PointsMapToTheSquareBeforeTheGapAndClampToTheGrid)
{
    t_jpreset *x = made();
    struct Case {
        double w, h, px, py;
        long slot;
    } cases[] = {
        {100, 40, 5, 5, 1},     {100, 40, 13, 5, 1},     /* the gap after square 1 */
        {100, 40, 16, 5, 2},    {100, 40, 5, 17, 9},     {100, 40, 17, 17, 10},
        {100, 40, -50, -50, 1}, {100, 40, 500, 5, 8},    /* right of the grid: last column */
        {100, 40, 500, 500, 24}, {100, 40, 5, 500, 17},  /* below: last row */
        {100, 40, 0, 0, 1},     {100, 40, 4, 4, 1},
        {10, 40, 500, 17, 2},   /* narrow: one column, the point's row */
        {10, 3, 500, 500, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zov::objects::presetSlotAt(x, c.w, c.h, c.px, c.py), c.slot) << c.px << "," << c.py << " in " << c.w;
}

TEST_F(PresetMouse, ClicksRecallShiftClicksStoreOnReleaseShiftOptionClears)
{
    t_jpreset *x = made();
    using zov::objects::presetMouseDown;
    using zov::objects::presetMouseUp;
    const t_pt slot2 = {17, 5}, slot3 = {29, 5};

    /* A click on an empty slot does nothing. */
    presetMouseDown(x, nullptr, slot2, 0);
    presetMouseUp(x, nullptr, slot2, 0);
    EXPECT_EQ(log(), Lines{});
    EXPECT_EQ(x->p_current, 0);

    /* Shift-click: pressed and pending on the press, stored on the release, into the slot
       pressed even when released elsewhere. */
    const long redraws = zov::objects::presetRedrawCount(x);
    presetMouseDown(x, nullptr, slot2, 2);
    EXPECT_EQ(x->p_pressed, 2);
    EXPECT_TRUE(x->p_storepending);
    EXPECT_EQ(log(), Lines{});
    EXPECT_GT(zov::objects::presetRedrawCount(x), redraws);
    presetMouseUp(x, nullptr, slot3, 0);
    EXPECT_EQ(log(), Lines{"out4 int 2"});
    EXPECT_EQ(zov::objects::presetSlotState(x, 2), 2);
    EXPECT_EQ(zov::objects::presetSlotState(x, 3), 3);

    /* A click recalls at once and shows pressed until the release. */
    presetMouseDown(x, nullptr, slot2, 0);
    EXPECT_EQ(log(), (Lines{"d1 int 1", "out2 int 2"}));
    EXPECT_EQ(zov::objects::presetSlotState(x, 2), 0);
    presetMouseUp(x, nullptr, slot2, 0);
    EXPECT_EQ(zov::objects::presetSlotState(x, 2), 1);

    /* Shift-option on the current slot clears it and leaves no current slot. */
    presetMouseDown(x, nullptr, slot2, 2 | 8);
    presetMouseUp(x, nullptr, slot2, 0);
    EXPECT_EQ(log(), Lines{});
    EXPECT_EQ(x->p_current, 0);
    EXPECT_EQ(zov::objects::presetSlotState(x, 2), 3);
}

TEST_F(PresetMouse, MovesRedrawOnlyWhenTheSlotOrTheKeysChange)
{
    t_jpreset *x = made();
    using zov::objects::presetMouseMove;
    const long start = zov::objects::presetRedrawCount(x);
    presetMouseMove(x, nullptr, {5, 5}, 0);
    presetMouseMove(x, nullptr, {6, 6}, 0); /* same slot, same keys */
    EXPECT_EQ(zov::objects::presetRedrawCount(x), start + 1);
    EXPECT_EQ(x->p_hovered, 1);
    presetMouseMove(x, nullptr, {6, 6}, 2);
    presetMouseMove(x, nullptr, {17, 6}, 2);
    EXPECT_EQ(zov::objects::presetRedrawCount(x), start + 3);
    zov::objects::presetMouseLeave(x, nullptr, {0, 0}, 0);
    EXPECT_EQ(x->p_hovered, 0);
    EXPECT_EQ(zov::objects::presetRedrawCount(x), start + 4);
    zov::objects::presetMouseLeave(x, nullptr, {0, 0}, 0);
    EXPECT_EQ(zov::objects::presetRedrawCount(x), start + 4);
}

TEST_F(PresetMouse, SlotStatesFollowTheirOrder)
{
    t_jpreset *x = made();
    send(x, "store 1");
    send(x, "store 2");
    send(x, "int 2");
    log();
    struct Case {
        long pressed, pending, slot, state;
    } cases[] = {
        {0, 0, 1, 2}, {0, 0, 2, 1}, {0, 0, 3, 3}, {0, 0, 0, 3}, {0, 0, -1, 3},
        {2, 0, 2, 0}, /* pressed wins over current */
        {3, 0, 3, 3}, /* pressed but empty and no store pending */
        {3, 1, 3, 3}, /* beyond the list: empty */
        {1, 1, 1, 0},
    };
    for (const Case &c : cases) {
        x->p_pressed = c.pressed;
        x->p_storepending = static_cast<char>(c.pending);
        EXPECT_EQ(zov::objects::presetSlotState(x, c.slot), c.state) << c.slot << " pressed " << c.pressed;
    }
    x->p_pressed = 0;
    x->p_storepending = 0;
    send(x, "store 4");
    send(x, "clear 4"); /* exists, not stored */
    x->p_pressed = 4;
    x->p_storepending = 1;
    EXPECT_EQ(zov::objects::presetSlotState(x, 4), 0);
    x->p_pressed = 0;
    x->p_storepending = 0;
}

} // namespace
