/* Duplicating boxes through the controller, new boxes moving past the boxes they would cover,
   and the pastes whose source is missing: a registered dictionary nobody registered, a
   prototype the class lacks. */
#include "editing/editingtest.h"

#include <algorithm>

#include "box/boxaccessors.h"
#include "data/jsonreader.h"
#include "editing/editingseams.h"
#include "patcher/patchermonikers.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcherboxes.h"
#include "patcher/patchline.h"
#include "patcher/patcherrecord.h"

using namespace zovtest;

namespace {

// Fixture for duplicating, pasting and creating boxes through the controller; a test mostly takes
// state() before the action and compares it with state() afterwards.
class Duplicating : public EditingTest {
protected:
    /* The lines of state() that were not there before. */
    std::vector<std::string> added(const std::vector<std::string> &before) const
    {
        // std::set_difference needs both ranges sorted, which state() provides, so before has to
        // be an earlier, unaltered state(). A box that merely moved also counts as added, because
        // its line carries its rectangle.
        std::vector<std::string> now = state(), out;
        std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(out));
        return out;
    }
    t_pt offset() const
    {
        t_pt p = {0, 0};
        jpatcher_getoffset(patcher, &p);
        return p;
    }
    /* A plain box made through the controller with the after-work flags. */
    t_object *create(double x, double y, double w, double h, long flags)
    {
        // The dictionary belongs to this helper, which frees it once the controller has answered;
        // the caller gets only the box.
        t_dictionary *d = dictionary_new();
        dictionary_appendsym(d, gensym("zovclass"), gensym(kPlainBox));
        t_atom r[4] = {zov::floatAtom(x), zov::floatAtom(y), zov::floatAtom(w), zov::floatAtom(h)};
        dictionary_appendatoms(d, gensym("patching_rect"), 4, r);
        t_object *made = jpatchercontroller_createobject(controller(), d, flags);
        object_free(d);
        return made;
    }
};

TEST_F(Duplicating, CopiesLandFifteenRightAndDownWithTheCordsAmongThemAsOneUndoStep)
{
    t_jbox *a = makeAt(kPlainBox, 10, 20);
    t_jbox *b = makeAt(kPlainBox, 10, 80);
    t_jbox *outside = makeAt(kPlainBox, 200, 20);
    // The cord from a to b lies inside the duplicated pair and is copied; the one from b to
    // outside leaves the pair and must not be.
    ASSERT_EQ(jpatcher_connectobj(patcher, &a->b_ob, 0, &b->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    ASSERT_EQ(jpatcher_connectobj(patcher, &b->b_ob, 0, &outside->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    const std::vector<std::string> before = state();
    t_atom boxes[2] = {box(a), box(b)};
    ASSERT_EQ(jpatchercontroller_duplicateboxes(controller(), 2, boxes), 0);
    const std::vector<std::string> copies = added(before);
    ASSERT_EQ(copies.size(), 3u) << "two boxes and the one cord between them";
    std::vector<t_rect> rects;
    for (t_object *o : items(patcher->boxes))
        rects.push_back(rect(reinterpret_cast<t_jbox *>(o)));
    // Three originals and two copies. The fatal check guards the fixed indexes 3 and 4 used below.
    ASSERT_EQ(rects.size(), 5u);
    // Brought to the front: the copies are last.
    EXPECT_EQ(rects[3].x, 25);
    EXPECT_EQ(rects[4].x, 25);
    // Both copies sit at x = 10 + 15 = 25, so y tells them apart: 20 + 15 = 35 and 80 + 15 = 95.
    // Taking min and max leaves open which copy comes first.
    EXPECT_EQ(std::min(rects[3].y, rects[4].y), 35);
    EXPECT_EQ(std::max(rects[3].y, rects[4].y), 95);
    EXPECT_EQ(offset().x, 0) << "the patcher's offset holds only during the paste";

    // A single undo has to remove both boxes and the cord; had they been recorded as separate
    // steps, some would remain and differ from before.
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_EQ(state(), before);
    ASSERT_EQ(jpatchercontroller_redo(controller()), 0);
    // The lines hold ids as well as rectangles, so redo must also give the copies the ids they
    // had.
    EXPECT_EQ(added(before), copies) << "redo makes them again where they were, not offset again";
    EXPECT_EQ(jpatchercontroller_duplicateboxes(controller(), 0, nullptr), -1);
}

TEST_F(Duplicating, ADisabledOffsetKeepsTheCallersOwnOffset)
{
    t_jbox *a = makeAt(kPlainBox, 10, 20);
    t_atom one = box(a);
    jpatchercontroller_disableoffset(controller(), 1);
    jpatcher_setoffset(patcher, 40, 0);
    ASSERT_EQ(jpatchercontroller_duplicateboxes(controller(), 1, &one), 0);
    jpatchercontroller_disableoffset(controller(), 0);
    const t_rect copy = rect(reinterpret_cast<t_jbox *>(items(patcher->boxes).back()));
    // The caller's offset is applied alone, without the usual 15: x = 10 + 40 = 50 and y = 20 + 0
    // = 20.
    EXPECT_EQ(copy.x, 50);
    EXPECT_EQ(copy.y, 20);
}

/* A new box at (100, 100) sized 40 x 20, made with bit 32 among obstacles. */
struct CollisionCase {
    const char *name;
    // Put into the patcher before the new box is created, so that it finds them there.
    std::vector<t_rect> obstacles;
    // No y is kept, since the new box moves sideways only and stays at y = 100.
    double x;  // where the new box ends up
};

TEST_F(Duplicating, NewBoxesMoveRightPastWhatTheyCoverAndGiveUpPastFiveHundred)
{
    // A covered box moves to 3 units past the obstacle's right edge. The obstacle 90 to 130 gives
    // 133; the one starting at 142 is only 2 from the new box's right edge at 140, so it gives 182
    // + 3 = 185. In the two-box case 133 to 173 meets 150 to 190, which gives 193. The wall would
    // need 663, a shift of 563, and the last case 133 and then 613, a shift of 513; both exceed
    // 500, so the box stays at 100.
    const CollisionCase cases[] = {
        {"nothing in the way", {{300, 300, 40, 20}}, 100},
        {"one box under it", {{90, 95, 40, 20}}, 133},
        {"a box within 3 units", {{142, 100, 40, 20}}, 185},
        {"two boxes met in turn", {{90, 95, 40, 20}, {150, 100, 40, 20}}, 193},
        {"a wall wider than 500", {{60, 90, 600, 40}}, 100},
        {"steps adding up past 500", {{90, 95, 40, 20}, {130, 95, 480, 20}}, 100},
    };
    for (const CollisionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // items() returns a vector of its own, so deleting from the patcher's list does not
        // disturb this loop.
        for (t_object *o : items(patcher->boxes))
            jpatcher_deleteobj(patcher, o);
        for (const t_rect &r : c.obstacles)
            makeAt(kPlainBox, r.x, r.y, r.width, r.height);
        t_object *made = create(100, 100, 40, 20, 32);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(rect(reinterpret_cast<t_jbox *>(made)).x, c.x);
        EXPECT_EQ(rect(reinterpret_cast<t_jbox *>(made)).y, 100);
        // Undo takes the box away, so the one that redo makes is looked up by id and not through
        // the earlier pointer.
        t_symbol *id = reinterpret_cast<t_jbox *>(made)->b_id;
        ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
        ASSERT_EQ(jpatchercontroller_redo(controller()), 0);
        auto *remade = reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(patcher, id));
        ASSERT_NE(remade, nullptr);
        const t_rect again = rect(remade);
        EXPECT_EQ(again.x, c.x) << "redo puts the box where it was moved to";
    }
}

TEST_F(Duplicating, ADictionaryNobodyRegisteredPastesNothingAndSaysSo)
{
    consoleTexts();
    EXPECT_EQ(jpatchercontroller_pastedictionaryat(controller(), gensym("nosuchdict"), nullptr, 10, 10), -1);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"no dict for nosuchdict"});
    EXPECT_TRUE(order().empty());
    // A failed paste must not leave an empty step on the undo stack.
    EXPECT_EQ(jpatchercontroller_canundo(controller()), 0);
}

TEST_F(Duplicating, ARegisteredDictionaryIsPastedAndReleased)
{
    // The seam lambdas capture nothing, so what they share with the test has static storage. Both
    // values are set again here because statics outlive a single run of the test.
    static int releases = 0;
    static t_dictionary *given = nullptr;
    releases = 0;
    given = dictionary_fromjson((R"({"boxes": [{"box": {"zovclass": ")" + std::string(kPlainBox) +
                                 R"(", "patching_rect": [300, 40, 30, 20]}}]})")
                                    .c_str());
    ASSERT_NE(given, nullptr);
    const zov::editing::EditingSeams saved = zov::editing::editingSeams();
    zov::editing::EditingSeams seams = saved;
    seams.registeredDictionary = [](t_symbol *name) { return name == gensym("shared") ? given : nullptr; };
    seams.releaseDictionary = [](t_dictionary *d) { releases += d == given; };
    zov::editing::setEditingSeams(seams);
    // A non-fatal check: ASSERT would return at once and leave the replaced seams in place for
    // later tests.
    EXPECT_EQ(jpatchercontroller_pastedictionaryat(controller(), gensym("shared"), nullptr, 50, 60), 0);
    zov::editing::setEditingSeams(saved);
    EXPECT_EQ(releases, 1);
    ASSERT_EQ(order().size(), 1u);
    // Without a view nothing places the group: the point is an offset from where it was.
    const t_rect made = rect(reinterpret_cast<t_jbox *>(items(patcher->boxes).front()));
    // The box was at (300, 40) in the dictionary, so the point (50, 60) puts it at (350, 100).
    EXPECT_EQ(made.x, 350);
    EXPECT_EQ(made.y, 100);
    EXPECT_EQ(offset().x, 0);
    object_free(given);
}

TEST_F(Duplicating, APrototypeTheClassLacksChangesNothing)
{
    t_jbox *a = makeAt(kPlainBox, 10, 20);
    const std::vector<std::string> before = state();
    EXPECT_EQ(jpatchercontroller_applyboxprototype(controller(), &a->b_ob, gensym("nosuchprototype"), 0), -1);
    EXPECT_EQ(state(), before);
    // Also shows that makeAt() records no undo step, as the box made above would otherwise count.
    EXPECT_EQ(jpatchercontroller_canundo(controller()), 0);
}

} // namespace
