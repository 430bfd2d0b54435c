/* Box edits through the controller and their undo: removal and re-creation with cords,
   line-up, alignment and distribution, z-order, attributes. */
#include "editing/editingtest.h"

#include "box/boxzorder.h"
#include "data/jsonreader.h"
#include "files/localizedlabels.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"

using namespace zovtest;

namespace {

class BoxEdits : public EditingTest {
protected:
    // Returns void because ASSERT_EQ may only be used in such functions. A failure ends this
    // helper, not the test that called it.
    void connect(t_jbox *a, long outlet, t_jbox *b, long inlet)
    {
        ASSERT_EQ(jpatcher_connectobj(patcher, &a->b_ob, outlet, &b->b_ob, inlet, 0, 0, 0), ZOV_ERR_NONE);
    }
};

TEST_F(BoxEdits, RemovingTwoConnectedBoxesUndoesWithEveryCordAndRedoes)
{
    // The test boxes write no port counts: one inlet and one outlet each, as re-created.
    t_jbox *a = makeAt(kPlainBox, 10, 10);
    t_jbox *b = makeAt(kPlainBox, 10, 60);
    t_jbox *other = makeAt(kPlainBox, 100, 100);
    // The cords form a ring, so removing a and b covers both kinds: one cord between two removed
    // boxes, and two that tie a removed box to the one that stays. All three must go and come
    // back.
    connect(a, 0, b, 0);
    connect(b, 0, other, 0);
    connect(other, 0, a, 0);
    const std::vector<std::string> before = state();
    const std::vector<std::string> orderBefore = order();
    t_atom boxes[2] = {box(a), box(b)};
    EXPECT_EQ(jpatchercontroller_removeobjects(controller(), 2, boxes), 0);
    // Only the surviving box is read through its pointer from here on; a and b are gone, and undo
    // makes new boxes in their place.
    EXPECT_EQ(order(), std::vector<std::string>{other->b_id->s_name});
    EXPECT_EQ(linklist_getsize(patcher->lines), 0);
    EXPECT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(order(), orderBefore) << "re-created boxes take their old places";
    EXPECT_EQ(jpatchercontroller_redo(controller()), 0);
    EXPECT_EQ(order(), std::vector<std::string>{other->b_id->s_name});
    // Redo removed the boxes that undo had re-created, so this undo rebuilds from a removal of
    // re-created boxes and must still give the first state.
    EXPECT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_EQ(state(), before) << "a second undo after redo restores the same";
}

TEST_F(BoxEdits, RemovalNamesTheTransactionByCount)
{
    t_jbox *a = makeAt(kPlainBox, 10, 10);
    t_jbox *b = makeAt(kPlainBox, 60, 10);
    t_atom one = box(a);
    jpatchercontroller_removeobjects(controller(), 1, &one);
    EXPECT_STREQ(jpatchercontroller_topundoname(controller()), "removeobject");
    EXPECT_EQ(jpatchercontroller_undo(controller()), 0);
    // The first box was removed and re-created, so it is named by its id and not through the old
    // pointer a. Box b was never removed, so its pointer still serves.
    t_atom two[2] = {zov::symbolAtom(gensym("obj-1")), box(b)};
    ASSERT_NE(jpatcher_boxfromatom(patcher, two), nullptr) << "the re-created box keeps its id";
    jpatchercontroller_removeobjects(controller(), 2, two);
    EXPECT_STREQ(jpatchercontroller_topundoname(controller()), "removeobjects");
    t_atom none = zov::symbolAtom(gensym("obj-99"));
    EXPECT_EQ(jpatchercontroller_removeobjects(controller(), 1, &none), -1);
}

/* What the Edit menu shows after "Undo": the interface file's label of the step's key. */
TEST_F(BoxEdits, StepsTakeTheInterfaceFilesLabelOfTheirKey)
{
    // The plural key "removeobjects" is left out on purpose; the last check needs a step whose key
    // has no label.
    t_dictionary *labels = dictionary_fromjson(R"({"class": "transactions", "elements": [
        {"id": "removeobject", "label": "Delete object"}, {"id": "setboxrect", "label": "Change box rectangle"}]})");
    ASSERT_NE(labels, nullptr);
    localize_class_fromdictionary(labels);
    // The dictionary is freed before any label is looked up, so the labels have to hold without
    // it.
    object_free(labels);
    t_jbox *a = makeAt(kPlainBox, 10, 10);
    t_jbox *b = makeAt(kPlainBox, 60, 10);
    move(a, 30, 30);
    EXPECT_STREQ(jpatchercontroller_topundoname(controller()), "Change box rectangle");
    t_atom one = box(b);
    jpatchercontroller_removeobjects(controller(), 1, &one);
    EXPECT_STREQ(jpatchercontroller_topundoname(controller()), "Delete object");
    // The second atom names obj-2 while that box is still removed. It is resolved only when the
    // message is sent, after the undo has brought the box back under the same id.
    t_atom both[2] = {box(a), zov::symbolAtom(gensym("obj-2"))};
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    jpatchercontroller_removeobjects(controller(), 2, both);
    EXPECT_STREQ(jpatchercontroller_topundoname(controller()), "removeobjects") << "a key without a label";
    // Labels are kept outside the controller, and other tests expect the bare keys, such as
    // "removeobject", as undo names.
    zov::files::forgetLocalizedLabels();
}

} // namespace

namespace {

class Arrange : public EditingTest {
protected:
    // Holds the boxes in the order they were made. The argument list and the positions follow the
    // same order, so each expected position belongs to the rectangle at the same index.
    std::vector<t_jbox *> boxes;
    void makeBoxes(const std::vector<t_rect> &rects)
    {
        for (const t_rect &r : rects)
            boxes.push_back(makeAt(kPlainBox, r.x, r.y, r.width, r.height));
    }
    // Builds the message arguments: one or two leading symbols, the rectangle attribute and then
    // the operation if there is one, followed by all current boxes.
    std::vector<t_atom> args(const char *first, const char *second = nullptr)
    {
        std::vector<t_atom> v{zov::symbolAtom(gensym(first))};
        if (second)
            v.push_back(zov::symbolAtom(gensym(second)));
        for (t_jbox *b : boxes)
            v.push_back(box(b));
        return v;
    }
    // Reads through the stored pointers, which works because these edits and their undo move boxes
    // without re-creating them.
    std::vector<std::pair<double, double>> positions()
    {
        std::vector<std::pair<double, double>> p;
        for (t_jbox *b : boxes)
            p.emplace_back(rect(b).x, rect(b).y);
        return p;
    }
};

using Positions = std::vector<std::pair<double, double>>;

TEST_F(Arrange, LineUpTakesTheAxisOfTheLargerSpreadAndUndoesInOneStep)
{
    // In "wider" the x values spread over 80 and the y values over 30, so the boxes form a row at
    // y 40, taken from the leftmost box. In "taller" the topmost box gives its x of 40 to the
    // column. With both spreads at 40 the column wins, at x 10.
    struct Case {
        const char *name;
        std::vector<t_rect> rects;
        Positions expected;
    } cases[] = {
        {"wider", {{50, 30, 20, 20}, {10, 40, 20, 20}, {90, 10, 20, 20}}, {{50, 40}, {10, 40}, {90, 40}}},
        {"taller", {{30, 50, 20, 20}, {40, 10, 20, 20}, {10, 90, 20, 20}}, {{40, 50}, {40, 10}, {40, 90}}},
        {"equal spreads align left edges to the topmost box", {{10, 20, 20, 20}, {50, 60, 20, 20}, {30, 40, 20, 20}},
         {{10, 20}, {10, 60}, {10, 40}}},
    };
    for (Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Forgets only the pointers. Boxes from earlier cases stay in the patcher but are not
        // named in the next message.
        boxes.clear();
        makeBoxes(k.rects);
        const Positions before = positions();
        std::vector<t_atom> v = args("patching_rect");
        EXPECT_EQ(jpatchercontroller_alignboxes(controller(), gensym("alignboxes"), static_cast<long>(v.size()), v.data()), 0);
        EXPECT_EQ(positions(), k.expected);
        EXPECT_EQ(jpatchercontroller_undo(controller()), 0);
        EXPECT_EQ(positions(), before);
        EXPECT_EQ(jpatchercontroller_redo(controller()), 0);
        EXPECT_EQ(positions(), k.expected);
    }
}

TEST_F(Arrange, AlignMovesEdgesAndCentres)
{
    // The boxes span x 10 to 80 and y 10 to 60, and every expected value comes from that frame.
    // For "align_right" the first box gets 80 - 20 = 60; for "align_center" the middle is 45,
    // giving 45 - 10 = 35 and 45 - 20 = 25; for "align_bottom" the first box gets 60 - 10 = 50.
    makeBoxes({{10, 10, 20, 10}, {40, 30, 40, 30}});
    struct Case {
        const char *how;
        Positions expected;
    } cases[] = {
        {"align_left", {{10, 10}, {10, 30}}},   {"align_right", {{60, 10}, {40, 30}}},
        {"align_center", {{35, 10}, {25, 30}}}, {"align_top", {{10, 10}, {40, 10}}},
        {"align_bottom", {{10, 50}, {40, 30}}}, {"align_middle", {{10, 30}, {40, 20}}},
    };
    for (Case &k : cases) {
        SCOPED_TRACE(k.how);
        std::vector<t_atom> v = args("patching_rect", k.how);
        EXPECT_EQ(jpatchercontroller_alignboxes_specific(controller(), gensym("alignboxes_specific"),
                                                         static_cast<long>(v.size()), v.data()),
                  0);
        EXPECT_EQ(positions(), k.expected);
        // Each case needs the original rectangles, so the move is undone before the next one.
        jpatchercontroller_undo(controller());
        EXPECT_EQ(positions(), (Positions{{10, 10}, {40, 30}}));
    }
}

TEST_F(Arrange, DistributeSpacesEvenlyInEdgeOrderAndKeepsOverlapsTouching)
{
    // Sorted by left edge the boxes are at 0, 30 and 100, spanning 120 with 60 of that taken by
    // widths. The two gaps are (120 - 60) / 2 = 30, so the middle box goes to 0 + 20 + 30 = 50 and
    // the outer two stay.
    makeBoxes({{100, 0, 20, 10}, {0, 0, 20, 10}, {30, 0, 20, 10}});
    std::vector<t_atom> v = args("patching_rect", "distribute_horizontally");
    EXPECT_EQ(jpatchercontroller_distribute(controller(), gensym("distribute"), static_cast<long>(v.size()), v.data()), 0);
    EXPECT_EQ(positions(), (Positions{{100, 0}, {0, 0}, {50, 0}}));
    jpatchercontroller_undo(controller());
    boxes.clear();
    // These span 70 but are 150 wide together, which would give a gap of (70 - 150) / 2 = -40.
    // With the gap held at 0 each box starts where the previous one ends: 0, 50, 100.
    makeBoxes({{0, 200, 50, 10}, {10, 200, 50, 10}, {20, 200, 50, 10}});
    v = args("patching_rect", "distribute_horizontally");
    jpatchercontroller_distribute(controller(), gensym("distribute"), static_cast<long>(v.size()), v.data());
    EXPECT_EQ(positions(), (Positions{{0, 200}, {50, 200}, {100, 200}})) << "a negative gap is 0";
    v = args("patching_rect", "distribute_vertically");
    // Dropping the last atom leaves the two symbols and two boxes, one short of what distribution
    // needs.
    v.pop_back();
    EXPECT_EQ(jpatchercontroller_distribute(controller(), gensym("distribute"), static_cast<long>(v.size()), v.data()), -1)
        << "fewer than three boxes";
}

class ZOrder : public EditingTest {
protected:
    // The box at index i has the id obj-(i + 1), so b[3] is the 4 in the order strings.
    std::vector<t_jbox *> b;
    void SetUp() override
    {
        EditingTest::SetUp();
        for (int i = 0; i < 5; ++i)
            b.push_back(makeAt(kPlainBox, 10 * i, 10, 20, 20));
        // A new box goes to the back; bring them forward so that the list reads 1 to 5.
        for (t_jbox *x : b)
            jbox_bringtofront(x);
    }
    void background(t_jbox *box, long on) { jbox_setbackground(box, on); }
    // Joins the ids in list order, back to front, without their "obj-" prefix. With five boxes
    // each id is one digit, so a string such as "42135" reads unambiguously.
    std::string ids()
    {
        std::string s;
        for (const std::string &id : order())
            s += id.substr(4);
        return s;
    }
    // Goes through the controller and so leaves an undo step, unlike the jbox calls that the layer
    // test makes directly on the boxes.
    long send(const char *message, std::vector<t_jbox *> boxes)
    {
        std::vector<t_atom> v;
        for (t_jbox *x : boxes)
            v.push_back(box(x));
        return jpatchercontroller_zorder(controller(), gensym(message), static_cast<long>(v.size()), v.data());
    }
};

TEST_F(ZOrder, BoxMovesStayWithinTheirLayer)
{
    EXPECT_EQ(ids(), "12345");
    background(b[1], 1);
    // Box 2 went to the back first, giving 21345; box 4 then goes behind it, giving 42135. From
    // here 4 and 2 form the background layer and 1, 3 and 5 the foreground.
    background(b[3], 1);
    EXPECT_EQ(ids(), "42135") << "a box put into the background goes to the very back";
    // The moves are cumulative, each starting from the order the last one left. Bringing
    // background box 4 to the front only passes box 2, and sending box 5 to the back stops in
    // front of box 4. A move blocked at the edge of a layer returns 0 and changes nothing, but box
    // 2, first in the whole list, gets -1 when sent backward.
    struct Case {
        long (*move)(t_jbox *);
        int box;
        const char *expected;
        long result;
    } cases[] = {
        {&jbox_bringtofront, 4, "24135", 0},   {&jbox_bringtofront, 1, "24351", 0},
        {&jbox_sendtoback, 5, "24531", 0},     {&jbox_sendbackward, 5, "24531", 0},
        {&jbox_sendbackward, 2, "-", -1},      {&jbox_bringforward, 4, "24531", 0},
        {&jbox_bringforward, 3, "24513", 0},   {&jbox_bringtofront, 3, "24513", 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.expected) + " box " + std::to_string(k.box));
        EXPECT_EQ(k.move(b[static_cast<size_t>(k.box - 1)]), k.result);
        if (k.result == 0) {
            EXPECT_EQ(ids(), k.expected);
        }
    }
    // The order is now 24513, with 2 and 4 still in the background; the four questions below are
    // about the ends of each layer.
    EXPECT_EQ(jbox_canmoveforward(b[3]), 0) << "the last background box";
    EXPECT_EQ(jbox_canmoveforward(b[2]), 0) << "the last box";
    EXPECT_EQ(jbox_canmovebackward(b[4]), 0) << "the first foreground box";
    EXPECT_EQ(jbox_canmovebackward(b[3]), 1) << "a background box behind another";
}

TEST_F(ZOrder, PatcherMessagesKeepRelativeOrderAndUndoRestoresIt)
{
    // The named boxes move as a group and keep their order: 1 and 2 go to the end as 12, then 4
    // and 5 to the start as 45.
    EXPECT_EQ(send("bringtofront", {b[0], b[1]}), 0);
    EXPECT_EQ(ids(), "34512");
    EXPECT_EQ(send("sendtoback", {b[3], b[4]}), 0);
    EXPECT_EQ(ids(), "45312");
    EXPECT_EQ(send("includebg", {b[2]}), 0);
    EXPECT_EQ(ids(), "34512");
    // The order 34512 also occurs after the first step, so the background flag is what tells the
    // two states apart, here and after the redos.
    EXPECT_EQ(b[2]->b_background, 1);
    jpatchercontroller_undo(controller());
    EXPECT_EQ(ids(), "45312");
    EXPECT_EQ(b[2]->b_background, 0);
    jpatchercontroller_undo(controller());
    EXPECT_EQ(ids(), "34512");
    jpatchercontroller_undo(controller());
    EXPECT_EQ(ids(), "12345");
    jpatchercontroller_redo(controller());
    jpatchercontroller_redo(controller());
    jpatchercontroller_redo(controller());
    EXPECT_EQ(ids(), "34512");
    EXPECT_EQ(b[2]->b_background, 1);
}

TEST_F(ZOrder, ContradictoryOrderPairsSettleWithinABoundedNumberOfPasses)
{
    // The atoms are read two at a time. The first two pairs name boxes 1 and 2 in opposite orders,
    // which no arrangement can satisfy, so sorting until every pair holds would never end.
    std::vector<t_atom> pairs;
    for (const char *p : {"obj-1", "obj-2", "obj-2", "obj-1", "obj-3", "", "obj-4", "obj-3"})
        pairs.push_back(zov::symbolAtom(gensym(p)));
    EXPECT_EQ(jpatchercontroller_setzorder(controller(), gensym("setzorder"), static_cast<long>(pairs.size()), pairs.data()), 0);
    // Checks only that all five boxes are still listed; which order they settle in is left open.
    EXPECT_EQ(order().size(), 5u);
    EXPECT_EQ(jpatchercontroller_setzorder(controller(), gensym("setzorder"), 3, pairs.data()), -1) << "odd count";
}

} // namespace
