/*
 * Checks box geometry: where inlets and outlets sit, what a point hits, and how the patching and
 * presentation rectangles are read, limited, chosen and combined over a view. Boxes come from the
 * BoxTest fixture, mostly at fixed coordinates, so the expected numbers can be worked out by hand.
 * view(locked, presentation) makes a view whose two flags decide which rectangle counts and which
 * boxes are left out, and a test frees the views it makes. The cord priority and the box services
 * are shared beyond a single test, so the tests that change them put them back.
 */
#include <cmath>
#include <vector>

#include "box/boxseams.h"
#include "boxtest.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/objects.h"
#include "patcher/patcherviews.h"

namespace {

using zovtest::BoxTest;

t_symbol *patching() { return gensym("patching_rect"); }
t_symbol *presentation() { return gensym("presentation_rect"); }

TEST_F(BoxTest, InletsAndOutletsArePlacedAlongTheEdges)
{
    struct Case {
        double width;
        int count;
        std::vector<double> x;
        std::vector<double> w;
    };
    // In the 100-wide row the first port starts 6 from the left, the last ends 6 from the right
    // (87 + 7 = 94), and the middle one lies halfway between 6 and 87, at 46.5. Twelve ports on 60
    // units have no room for that width: they shrink to 4 and touch, running from 6 to 54.
    const Case cases[] = {
        {20, 1, {6}, {7}},
        {12, 1, {3}, {6}},
        {10, 1, {1}, {6}},
        {100, 3, {6, 46.5, 87}, {7, 7, 7}},
        {60, 12, {6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50}, std::vector<double>(12, 4)},
    };
    for (const Case &c : cases) {
        t_jbox *b = makeAt(zovtest::kPlainBox, 0, 0, c.width, 30, c.count, c.count);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(jbox_numinlets(b), c.count);
        for (int i = 0; i < c.count; ++i) {
            for (long outlet : {0L, 1L}) {
                t_rect r{};
                ASSERT_EQ(jbox_ioplacement(b, nullptr, i, &r, nullptr, outlet), ZOV_ERR_NONE);
                EXPECT_DOUBLE_EQ(r.x, c.x[i]) << c.width << " #" << i;
                EXPECT_DOUBLE_EQ(r.width, c.w[i]) << c.width << " #" << i;
                // A port straddles its edge, 4 units outside and 4 inside. With a box height of 30
                // the outlets therefore start at 26.
                EXPECT_DOUBLE_EQ(r.y, outlet ? 30 - 4 : -4);
                EXPECT_DOUBLE_EQ(r.height, 8);
            }
            // The position comes back as a short, so a fraction is cut off: 46.5 gives 46.
            EXPECT_EQ(jbox_ioxpos(b, jbox_getoutlet(b, i)), static_cast<short>(c.x[i]));
        }
        t_rect r{};
        // The index counts from 0, so c.count is the first one past the end and must be refused.
        EXPECT_EQ(jbox_ioplacement(b, nullptr, c.count, &r, nullptr, 0), ZOV_ERR_GENERIC);
    }
}

TEST_F(BoxTest, IoWidthShowsEveryInletAndOutlet)
{
    t_jbox *b = makeAt(zovtest::kPlainBox, 0, 0, 100, 20, 3, 5);
    // The wider row decides, here the 5 outlets rather than the 3 inlets: 5 ports of 7, 4 gaps of
    // 3.5 and 12 for the two ends make 61.
    EXPECT_DOUBLE_EQ(jbox_iowidth(b), 3.5 * 4 + 5 * 7 + 12);
}

TEST_F(BoxTest, HitTestsFindInletsOutletsAndTheBody)
{
    // The box covers x 100 to 160 and y 100 to 130. Its ports span x 106 to 113 and 147 to 154,
    // with inlets at y 96 to 104 and outlets at y 126 to 134. The points below are chosen against
    // these ranges.
    t_jbox *b = makeAt(zovtest::kPlainBox, 100, 100, 60, 30, 2, 2);
    ASSERT_NE(b, nullptr);
    t_object *unlocked = view(0, 0);
    t_object *locked = view(1, 0);
    struct Case {
        const char *what;
        t_object *view;
        long priority;
        double x, y;
        long result, index;
    };
    // Rows at (108, 97) lie above the body but inside the first inlet, so they become a miss as
    // soon as the inlet is cut off or not tested. At (108, 101) the body is underneath, so a
    // locked view reports the box instead. The index is -1 whenever no port is hit.
    const Case cases[] = {
        {"first inlet, 3 above the top", nullptr, 0, 108, 97, JBOX_HIT_INLET, 0},
        {"cut at the top with cord priority", nullptr, 1, 108, 97, JBOX_HIT_NOTHING, -1},
        {"second inlet", unlocked, 0, 152, 101, JBOX_HIT_INLET, 1},
        {"second outlet", unlocked, 0, 152, 129, JBOX_HIT_OUTLET, 1},
        {"body", unlocked, 0, 130, 115, JBOX_HIT_BOX, -1},
        {"outside", unlocked, 0, 170, 115, JBOX_HIT_NOTHING, -1},
        {"locked: inlets are not tested", locked, 0, 108, 101, JBOX_HIT_BOX, -1},
        {"locked, 3 above", locked, 0, 108, 97, JBOX_HIT_NOTHING, -1},
    };
    for (const Case &c : cases) {
        g_zov_patchlinepriority = c.priority;
        long result = -1, index = -1;
        EXPECT_EQ(jbox_hittest(b, c.view, 0, &result, &index, c.x, c.y), c.result) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(index, c.index) << c.what;
    }
    // The Option key inverts cord priority.
    g_zov_patchlinepriority = 1;
    long index = -1;
    EXPECT_EQ(jbox_hittest(b, nullptr, 8, nullptr, &index, 108, 97), JBOX_HIT_INLET);
    // The priority is a global, so it must return to 0 or later tests would hit test with cords
    // first.
    g_zov_patchlinepriority = 0;
    object_free(unlocked);
    object_free(locked);
}

TEST_F(BoxTest, ASelectedBoxCatchesClicksJustOutsideInAnUnlockedViewOnly)
{
    t_jbox *b = makeAt(zovtest::kPlainBox, 100, 100, 60, 30);
    zov::box::BoxServices s = zov::box::boxServices();
    // The saved copy is taken before the selection callback is replaced. Without restoring it
    // below, boxes in later tests would count as selected too.
    const zov::box::BoxServices saved = s;
    s.isSelectedInView = [](t_jbox *, t_object *) -> long { return 1; };
    zov::box::setBoxServices(s);
    t_object *unlocked = view(0, 0);
    t_object *locked = view(1, 0);
    // The right edge is at x 160. A point 2 units outside still hits the selected box, one 4 units
    // outside does not, and in a locked view even the nearer point misses.
    EXPECT_EQ(jbox_hittest(b, unlocked, 0, nullptr, nullptr, 162, 115), JBOX_HIT_BOX);
    EXPECT_EQ(jbox_hittest(b, locked, 0, nullptr, nullptr, 162, 115), JBOX_HIT_NOTHING);
    EXPECT_EQ(jbox_hittest(b, unlocked, 0, nullptr, nullptr, 164, 115), JBOX_HIT_NOTHING);
    zov::box::setBoxServices(saved);
    object_free(unlocked);
    object_free(locked);
}

TEST_F(BoxTest, PresentationMembershipCopiesOrClearsThePresentationRectangle)
{
    t_jbox *b = makeAt(zovtest::kPlainBox, 10, 20, 30, 40);
    // Joining copies the patching rectangle, so the box first appears in presentation where it
    // sits in patching.
    jbox_setpresentation(b, 1);
    EXPECT_EQ(b->b_presentation_rect.x, 10);
    EXPECT_EQ(b->b_presentation_rect.height, 40);
    jbox_setrect(b, presentation(), 1, 2, 3, 4);
    jbox_setpresentation(b, 1);
    EXPECT_EQ(b->b_presentation_rect.x, 1) << "already in: the rectangle stays";
    // Leaving clears the rectangle, so the earlier 1, 2, 3, 4 is not remembered and a later join
    // copies the patching rectangle afresh.
    jbox_setpresentation(b, 0);
    EXPECT_EQ(b->b_presentation_rect.width, 0);
    t_object *v = view(0, 1);
    // A presentation view reports -1 for a box that is not a member and 0 for one it shows.
    EXPECT_EQ(jbox_hiddenforview(b, v), -1);
    jbox_setpresentation(b, 1);
    EXPECT_EQ(jbox_hiddenforview(b, v), 0);
    object_free(v);
}

/* The span of a view's boxes: each mode places the boxes by its own rectangle and leaves out
   the boxes it hides (hidden ones when locked, non-members in presentation). */
TEST_F(BoxTest, TheSpanOfAViewsBoxesFollowsItsMode)
{
    ASSERT_NE(makeAt(zovtest::kPlainBox, 10, 20, 30, 40), nullptr);
    t_jbox *hidden = makeAt(zovtest::kPlainBox, 200, 300, 10, 10);
    t_jbox *member = makeAt(zovtest::kPlainBox, 50, 60, 20, 20);
    object_attr_setchar(&hidden->b_ob, gensym("hidden"), 1);
    jbox_setpresentation(member, 1);
    // The rectangle is set after joining, because joining overwrites it with the patching
    // rectangle.
    jbox_setrect(member, presentation(), 400, 5, 50, 10);
    jbox_setpresentation(hidden, 1);
    jbox_setrect(hidden, presentation(), -20, 100, 10, 10);
    // A span runs from the smallest left and top to the largest right and bottom. In the first row
    // the right edge is 200 + 10 = 210, less 10 gives a width of 200, and the bottom is 310, less
    // 20 gives a height of 290. In the third, x runs from -20 to 450, hence 470.
    const struct {
        long locked, presentation;
        t_rect span;
    } cases[] = {
        {0, 0, {10, 20, 200, 290}},   // every box by its patching rectangle
        {1, 0, {10, 20, 60, 60}},     // the hidden box left out
        {0, 1, {-20, 5, 470, 105}},   // the two members by their presentation rectangles
        {1, 1, {400, 5, 50, 10}},     // the hidden member left out too
    };
    for (const auto &k : cases) {
        t_object *v = view(k.locked, k.presentation);
        t_rect r{};
        ASSERT_EQ(ZOV_ERR_NONE, jpatcher_boxspan(patcher, v, 0, nullptr, &r));
        EXPECT_EQ((std::vector<double>{k.span.x, k.span.y, k.span.width, k.span.height}),
                  (std::vector<double>{r.x, r.y, r.width, r.height}))
            << "locked " << k.locked << ", presentation " << k.presentation;
        object_free(v);
    }
    t_rect r{};
    ASSERT_EQ(ZOV_ERR_NONE, jpatcher_boxspan(patcher, nullptr, 0, nullptr, &r));
    EXPECT_EQ((std::vector<double>{10, 20, 200, 290}), (std::vector<double>{r.x, r.y, r.width, r.height}))
        << "no view: every box by its patching rectangle";
}

TEST_F(BoxTest, SizeLimitsApplyOnceAViewHasSizedTheBox)
{
    t_jbox *b = makeAt(zovtest::kPlainBox, 0, 0, 30, 40);
    jbox_setrect(b, patching(), 0, 0, 2, 3);
    EXPECT_EQ(b->b_patching_rect.width, 2) << "construction suspends the checks";
    // Clearing the bit by hand stands for a view having sized the box. From here the same 2 by 3
    // request is raised to the minimum of 10 by 10.
    b->b_state &= static_cast<unsigned char>(~JBOX_STATE_SIZECHECKS_SUSPENDED);
    jbox_setrect(b, patching(), 0, 0, 2, 3);
    EXPECT_EQ(b->b_patching_rect.width, 10);
    EXPECT_EQ(b->b_patching_rect.height, 10);
    // The maximum is given as width then height, and each dimension is limited separately.
    object_attr_addattr_parse(&b->b_ob, "patching_size", "max", gensym("float64"), 0, "50. 60.");
    jbox_setrect(b, patching(), 0, 0, 200, 200);
    EXPECT_EQ(b->b_patching_rect.width, 50);
    EXPECT_EQ(b->b_patching_rect.height, 60);
}

/* Box dictionaries come from files: values of the wrong kind or size keep the default. */
TEST_F(BoxTest, RectanglesFromFilesRefuseImplausibleValues)
{
    // One bad element rejects the whole rectangle: x must stay 0 although its 10 is valid in the
    // arrays.
    const char *const bad[] = {
        R"("patching_rect": "10 20 30 40")",
        R"("patching_rect": [10, 20, 1e308, 40])",
        R"("patching_rect": [10, 20, -30, 40])",
        R"("patching_rect": [10, "x", 30, 40])",
    };
    for (const char *entry : bad) {
        t_jbox *b = make(std::string(R"({"zovclass": "testbox", )") + entry + "}");
        ASSERT_NE(b, nullptr) << entry;
        EXPECT_EQ(b->b_patching_rect.x, 0) << entry;
        EXPECT_EQ(b->b_patching_rect.width, 0) << entry;
    }
    // Three numbers set x, y and width; a hundred use the first four.
    t_jbox *three = make(R"({"zovclass": "testbox", "patching_rect": [1, 2, 3]})");
    EXPECT_EQ(three->b_patching_rect.width, 3);
    std::string hundred = R"({"zovclass": "testbox", "patching_rect": [1, 2, 3, 4)";
    for (int i = 0; i < 96; ++i)
        hundred += ", 9";
    // The array holds 4 + 96 = 100 numbers. The extra ones are all 9, so a height of 4 shows that
    // they were ignored.
    t_jbox *many = make(hundred + "]}");
    EXPECT_EQ(many->b_patching_rect.height, 4);
}

TEST_F(BoxTest, WhichViewRectFollowsTheViewOrTheName)
{
    t_jbox *b = makeAt(zovtest::kPlainBox, 0, 0);
    t_object *v = view(0, 1);
    t_atom a = zov::objectAtom(v);
    t_object *out = nullptr;
    // The result is a symbol, compared by pointer, which works because gensym returns the same
    // symbol for the same name. The view itself is handed back through the last argument, which
    // may be null.
    EXPECT_EQ(jbox_whichviewrect(b, 1, &a, &out), presentation());
    EXPECT_EQ(out, v);
    t_atom s = zov::symbolAtom(presentation());
    EXPECT_EQ(jbox_whichviewrect(b, 1, &s, nullptr), presentation());
    // With no arguments to choose by, the patching rectangle is the default.
    EXPECT_EQ(jbox_whichviewrect(b, 0, nullptr, nullptr), patching());
    object_free(v);
}

} // namespace
