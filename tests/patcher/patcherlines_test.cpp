/* A box's cords kept as dictionaries and made again, the cord between two objects' ports, and
   the per-cord tests of the set queries. */
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "cordtest.h"
#include "patcher/patchermarks.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "object/attributeapi.h"
#include "patcher/patchergeometry.h"
#include "patcher/patcherlinequeries.h"
#include "patcher/patcherrecord.h"

namespace linestest {

// Checks cords as objects in their own right: saving a box's cords and making them again, finding
// the cord between two ports, testing a cord's ends against the current marks, and shifting
// midpoints in a move. Each test connects a few boxes and then judges the result by the number of
// cords, by which boxes a fired outlet reaches, or by the cord's own record. The mark tests need a
// mark level opened before the boxes are marked and closed again after the queries.
class CordQueries : public zovtest::CordTest {
protected:
    t_jpatchline *connect(t_jbox *from, long outlet, t_jbox *to, long inlet)
    {
        return cordOf({zov::objectAtom(patcher), zov::objectAtom(from), zov::longAtom(outlet), zov::objectAtom(to),
                       zov::longAtom(inlet)});
    }
};

TEST_F(CordQueries, ABoxsCordsAreBaggedAndRestored)
{
    t_jbox *a = boxAt("a", 0, 0), *b = boxAt("b", 100, 0), *x = boxAt("x", 0, 100), *d = boxAt("d", 0, 200);
    connect(a, 0, x, 0);
    connect(b, 0, x, 1);
    connect(x, 1, d, 0);
    // It touches neither end of x, so the bag holds 3 cords and this one survives when x's cords
    // are freed.
    connect(a, 1, d, 1);  // not x's
    long count = -1;
    t_atom *bag = nullptr;
    ASSERT_EQ(jpatcher_baglines(patcher, &x->b_ob, &count, &bag), ZOV_ERR_NONE);
    ASSERT_EQ(count, 3);
    // The box's cords go (as when it is replaced); the bag makes them again, in order.
    for (long i = 0; i < count; ++i)
        ASSERT_EQ(atom_gettype(bag + i), ATOM_OBJECT);
    for (t_jpatchline *line : zov::patcher::linesOfBox(patcher, &x->b_ob))
        object_free(line);
    EXPECT_EQ(cordCount(), 1);
    // Three cords made again beside the surviving one give 4. Firing the outlets afterwards shows
    // that they also lead to the right boxes.
    ASSERT_EQ(jpatcher_restorelines(patcher, count, bag), ZOV_ERR_NONE);
    EXPECT_EQ(cordCount(), 4);
    EXPECT_EQ(fire(a, 0), std::vector<std::string>{"x"});
    EXPECT_EQ(fire(b, 0), std::vector<std::string>{"x"});
    EXPECT_EQ(fire(x, 1), std::vector<std::string>{"d"});
    // A dictionary whose cord cannot be made (its box gone) does not stop the others.
    for (t_jpatchline *line : zov::patcher::linesOfBox(patcher, &x->b_ob))
        object_free(line);
    // With b gone its cord to x cannot be made, so the second restore gives 1 + 2 = 3. The same
    // bag serves again, so restoring must not use up its dictionaries.
    object_free(b);
    ASSERT_EQ(jpatcher_restorelines(patcher, count, bag), ZOV_ERR_NONE);
    EXPECT_EQ(cordCount(), 3);
    // The caller owns both the dictionaries and the array. The dictionaries go first, since the
    // array holds the pointers needed to free them.
    for (long i = 0; i < count; ++i)
        object_free(atom_getobj(bag + i));
    sysmem_freeptr(bag);
}

TEST_F(CordQueries, BaggingWithoutCordsOrOutputs)
{
    t_jbox *a = boxAt("a", 0, 0);
    long count = -1;
    // A dummy pointer, like the count of -1, so that the empty result has to be written by the
    // call.
    t_atom *bag = reinterpret_cast<t_atom *>(1);
    EXPECT_EQ(jpatcher_baglines(patcher, &a->b_ob, &count, &bag), ZOV_ERR_NONE);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bag, nullptr);
    EXPECT_EQ(jpatcher_baglines(patcher, &a->b_ob, nullptr, &bag), ZOV_ERR_GENERIC);
    // A valid pointer, so the first refusal is due to the count of 0 and the second to the null
    // patcher.
    t_atom none = zov::objectAtom(nullptr);
    EXPECT_EQ(jpatcher_restorelines(patcher, 0, &none), ZOV_ERR_GENERIC);
    EXPECT_EQ(jpatcher_restorelines(nullptr, 1, &none), ZOV_ERR_GENERIC);
}

TEST_F(CordQueries, TheCordBetweenTwoObjectsPorts)
{
    t_jbox *a = boxAt("a", 0, 0), *b = boxAt("b", 0, 100);
    t_jpatchline *first = connect(a, 0, b, 0);
    // Same boxes and same outlet as the first cord, so only the inlet tells the two apart.
    t_jpatchline *second = connect(a, 0, b, 1);
    // The query takes the objects inside the boxes and not the boxes themselves.
    t_object *oa = jbox_get_object(&a->b_ob), *ob = jbox_get_object(&b->b_ob);
    EXPECT_EQ(jpatcher_linefromobjects(patcher, oa, ob, 0, 1), &second->ob);
    EXPECT_EQ(jpatcher_linefromobjects(patcher, oa, ob, 0, 0), &first->ob);
    EXPECT_EQ(jpatcher_linefromobjects(patcher, oa, ob, 1, 0), nullptr);
    EXPECT_EQ(jpatcher_linefromobjects(patcher, ob, oa, 0, 0), nullptr);
    // Also as the message.
    EXPECT_EQ(object_method(patcher, gensym("linefromobjects"), oa, ob, reinterpret_cast<void *>(0),
                            reinterpret_cast<void *>(1)),
              &second->ob);
}

TEST_F(CordQueries, PerCordTestsReadTheCurrentMark)
{
    t_jbox *a = boxAt("a", 0, 0), *b = boxAt("b", 0, 100);
    t_jpatchline *line = connect(a, 0, b, 0);
    struct Case {
        std::vector<t_jbox *> marked;
        long full, semi, inlet, outlet;
    };
    // Full needs both ends marked and semi at least one, so a full cord counts as semi too.
    // Marking a, the source, satisfies the outlet test; marking b, the destination, satisfies the
    // inlet test.
    const Case cases[] = {{{}, 0, 0, 0, 0}, {{a}, 0, 1, 0, 1}, {{b}, 0, 1, 1, 0}, {{a, b}, 1, 1, 1, 1}};
    for (const Case &c : cases) {
        // Each case works on its own cleared level, so marks from the previous case cannot count.
        jpatcher_box_pushtemp(patcher);
        jpatcher_box_cleartemp(patcher);
        for (t_jbox *box : c.marked)
            jpatcher_box_settemp(patcher, &box->b_ob, 1);
        long counts[4] = {0, 0, 0, 0};
        jpatchline_countfullyconnected(line, counts);
        jpatchline_countsemiconnected(line, counts + 1);
        jpatchline_countinletconnected(line, counts + 2);
        jpatchline_countoutletconnected(line, counts + 3);
        EXPECT_EQ(counts[0], c.full);
        EXPECT_EQ(counts[1], c.semi);
        EXPECT_EQ(counts[2], c.inlet);
        EXPECT_EQ(counts[3], c.outlet);
        // Each getter writes at most one atom for a single cord and moves the cursor past it, so
        // four are enough. With only a marked, semi and outlet write and the cursor ends at 2.
        t_atom out[4];
        t_atom *cursor = out;
        jpatchline_getfullyconnected(line, &cursor);
        jpatchline_getsemiconnected(line, &cursor);
        jpatchline_getinletconnected(line, &cursor);
        jpatchline_getoutletconnected(line, &cursor);
        EXPECT_EQ(cursor - out, c.full + c.semi + c.inlet + c.outlet);
        for (t_atom *p = out; p < cursor; ++p)
            EXPECT_EQ(atom_getobj(p), line);
        jpatcher_box_poptemp(patcher);
    }
}

TEST_F(CordQueries, AMoveTakesTheMidpointsOfCordsBetweenMovedBoxesAlong)
{
    t_jbox *a = boxAt("a", 0, 0), *b = boxAt("b", 0, 100), *c = boxAt("c", 200, 100);
    t_atom point[2] = {zov::floatAtom(50), zov::floatAtom(50)};
    t_jpatchline *ab = connect(a, 0, b, 0), *ac = connect(a, 0, c, 0), *ba = connect(b, 0, a, 1);
    t_jpatchline *plain = connect(b, 0, c, 1);
    for (t_jpatchline *line : {ab, ac, ba})
        ASSERT_EQ(object_attr_setvalueof(line, gensym("midpoints"), 2, point), ZOV_ERR_NONE);
    t_atom moved[2] = {zov::objectAtom(a), zov::objectAtom(b)};
    // Describes the move of one box, a, by (10, 20), together with the whole set of moved boxes,
    // so that a cord can look up whether its far end moves too.
    t_jpatcher_moverecord record{&a->b_ob, 10, 20, 2, moved};
    // The cord without midpoints goes through as well and must come out still without them.
    for (t_jpatchline *line : {ab, ac, ba, plain})
        jpatcher_offsetlines(line, &record);
    auto first = [](t_jpatchline *line) {
        return line->midpoints && line->midpoints->count ? std::to_string(line->midpoints->xy[0]) + " " +
                                                                std::to_string(line->midpoints->xy[1])
                                                          : std::string("none");
    };
    // 50 + 10 and 50 + 20. Only the cord leaving a for another moved box shifts; if ba shifted
    // here too, it would shift a second time when b's own move is handled.
    EXPECT_EQ(first(ab), "60.000000 70.000000") << "from the box to a moved box";
    EXPECT_EQ(first(ac), "50.000000 50.000000") << "to a box that stays";
    EXPECT_EQ(first(ba), "50.000000 50.000000") << "into the box: the other end's move takes it";
    EXPECT_EQ(first(plain), "none");
}

} // namespace linestest
