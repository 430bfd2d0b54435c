/* The exported box and cord accessors go through the attribute system: a view picks the
   rectangle, a failed presentation write stops jbox_set_rect, fixed-length reads refuse other
   counts, texts are never null, and a cord's colour is its "patchlinecolor". */
#include <cmath>
#include <vector>

#include "boxtest.h"
#include "box/boxaccessors.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"

namespace {

using zovtest::BoxTest;

// Puts a rectangle into a vector, which gtest can compare and print as a whole.
std::vector<double> values(const t_rect &r) { return {r.x, r.y, r.width, r.height}; }

// The box gets two different rectangles, so each answer shows which one was read. No view at all
// counts as a patching view.
TEST_F(BoxTest, TheViewChoosesTheRectangle)
{
    t_jbox *b = makeAt(zovtest::kPlainBox, 10, 20, 40, 20);
    jbox_setrect(b, gensym("presentation_rect"), 100, 200, 50, 30);
    t_object *patching = view(0, 0), *presenting = view(0, 1);
    const struct {
        t_object *view;
        std::vector<double> expected;
    } rows[] = {{nullptr, {10, 20, 40, 20}}, {patching, {10, 20, 40, 20}}, {presenting, {100, 200, 50, 30}}};
    for (const auto &row : rows) {
        t_rect r{};
        ASSERT_EQ(jbox_get_rect_for_view(&b->b_ob, row.view, &r), ZOV_ERR_NONE);
        EXPECT_EQ(values(r), row.expected);
    }
    // The test made both views itself, so it frees them here.
    object_free(patching);
    object_free(presenting);
}

// Shows that a refused write has no partial effect: the patching rectangle must still be 10, 20,
// 40, 20 after the bad one.
TEST_F(BoxTest, SetRectStopsAtAFailedPresentationRectangle)
{
    t_jbox *b = makeAt(zovtest::kPlainBox, 10, 20, 40, 20);
    // One NaN is enough for the presentation write to fail; the other three values are fine.
    t_rect bad{NAN, 0, 10, 10};
    EXPECT_NE(jbox_set_rect(&b->b_ob, &bad), ZOV_ERR_NONE);
    t_rect r{};
    ASSERT_EQ(jbox_get_patching_rect(&b->b_ob, &r), ZOV_ERR_NONE);
    EXPECT_EQ(values(r), (std::vector<double>{10, 20, 40, 20}));
    t_rect good{1, 2, 30, 40};
    EXPECT_EQ(jbox_set_rect(&b->b_ob, &good), ZOV_ERR_NONE);
    EXPECT_EQ(values(b->b_patching_rect), (std::vector<double>{1, 2, 30, 40}));
}

// A point takes two values while "patching_rect" has four, so the read must fail instead of taking
// the first two.
TEST_F(BoxTest, FixedLengthReadsRefuseOtherCounts)
{
    t_jbox *b = makeAt(zovtest::kPlainBox, 10, 20, 40, 20);
    // -1 is no coordinate of this box, so it shows afterwards whether the refused read touched the
    // point.
    t_pt pt{-1, -1};
    EXPECT_EQ(object_attr_getpt(&b->b_ob, gensym("patching_rect"), &pt), ZOV_ERR_GENERIC);
    EXPECT_EQ(pt.x, -1);
    EXPECT_EQ(object_attr_getpt(nullptr, gensym("patching_position"), &pt), ZOV_ERR_GENERIC);
    ASSERT_EQ(jbox_get_patching_position(&b->b_ob, &pt), ZOV_ERR_NONE);
    EXPECT_EQ(std::vector<double>({pt.x, pt.y}), (std::vector<double>{10, 20}));
    t_size size{55, 66};
    // A size write leaves the position alone: 10, 20 stay and 40, 20 become 55, 66.
    ASSERT_EQ(jbox_set_patching_size(&b->b_ob, &size), ZOV_ERR_NONE);
    EXPECT_EQ(values(b->b_patching_rect), (std::vector<double>{10, 20, 55, 66}));
}

// Covers a text that was never set and one that was cleared; callers may use the result as a C
// string without a check.
TEST_F(BoxTest, TextsAreNeverNull)
{
    t_jbox *b = makeAt(zovtest::kPlainBox, 10, 20);
    EXPECT_STREQ(jbox_get_hintstring(&b->b_ob), "");
    EXPECT_STREQ(jbox_get_annotation(&b->b_ob), "");
    jbox_set_hintstring(&b->b_ob, "a hint");
    EXPECT_STREQ(jbox_get_hintstring(&b->b_ob), "a hint");
    // Null clears the hint, and reading it then gives an empty text, not null.
    jbox_set_hintstring(&b->b_ob, nullptr);
    EXPECT_STREQ(jbox_get_hintstring(&b->b_ob), "");
}

TEST_F(BoxTest, ACordsColourIsItsPatchlineColour)
{
    t_jbox *from = makeAt(zovtest::kPlainBox, 10, 20);
    t_jbox *to = makeAt(zovtest::kPlainBox, 10, 120);
    ASSERT_EQ(jpatcher_connectobj(patcher, &from->b_ob, 0, &to->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    t_object *line = jpatcher_get_firstline(patcher);
    ASSERT_NE(line, nullptr);
    // got starts with all components at 0, so red and alpha can reach 1 only through the read.
    t_jrgba red{1, 0, 0, 1}, got{};
    EXPECT_EQ(jpatchline_set_color(line, &red), ZOV_ERR_NONE);
    ASSERT_EQ(jpatchline_get_color(line, &got), ZOV_ERR_NONE);
    EXPECT_EQ(std::vector<double>({got.red, got.green, got.blue, got.alpha}), (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(jpatchline_get_box1(line), &from->b_ob);
    EXPECT_EQ(jpatchline_get_box2(line), &to->b_ob);
    // This is the patcher's single cord, so the list ends after it.
    EXPECT_EQ(jpatchline_get_nextline(line), nullptr);
}

} // namespace
