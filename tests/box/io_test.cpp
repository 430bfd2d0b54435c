/*
 * Checks the order in which an outlet fires its connections, the numbering of inlets and outlets,
 * and which connections are allowed. An outlet sends along its connection list, so the firing
 * tests attach receivers in code, call jbox_sort_outlet and compare the list with the expected
 * order. Sorting happens only on that call: moving a box changes nothing in these tests until the
 * outlet is sorted again.
 */
#include <string>
#include <vector>

#include "boxtest.h"
#include "kernel/dll.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"

namespace {

using zovtest::BoxTest;

// Reads each receiver as a box, so it only suits connections to a box itself. A connection to a
// further inlet has a different object as its receiver.
std::vector<std::string> order(t_outlet *o)
{
    std::vector<std::string> ids;
    for (t_dll *c = o->o_connections; c; c = c->d_next)
        ids.push_back(reinterpret_cast<t_jbox *>(c->d_x1)->b_id->s_name);
    return ids;
}

class Firing : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        source = makeAt(zovtest::kPlainBox, 0, 0);
        outlet = static_cast<t_outlet *>(jbox_getoutlet(source, 0));
    }
    /* Connections made by code have no cords to take them away: the source goes first. */
    void TearDown() override
    {
        object_free(source);
        BoxTest::TearDown();
    }
    // Connects to the box object itself, which is its inlet 0, and makes no cord. New connections
    // go to the front of the list.
    t_jbox *receiver(double x, double y)
    {
        t_jbox *b = makeAt(zovtest::kPlainBox, x, y);
        outlet_add(outlet, &b->b_ob);
        return b;
    }
    t_jbox *source = nullptr;
    t_outlet *outlet = nullptr;
};

TEST_F(Firing, ConnectionsFireRightToLeftThenBottomToTop)
{
    // Made in the order 100, 300, 200, so neither the order of making nor its reverse is already
    // the sorted one.
    t_jbox *a = receiver(100, 0);
    t_jbox *b = receiver(300, 0);
    t_jbox *c = receiver(200, 0);
    jbox_sort_outlet(source, outlet);
    const std::vector<std::string> sorted{b->b_id->s_name, c->b_id->s_name, a->b_id->s_name};
    EXPECT_EQ(order(outlet), sorted);
    outlet_int(outlet, 1);
    // Checks the sending as well as the list, since the messages have to arrive in that same
    // order.
    EXPECT_EQ(zovtest::heard(), sorted);
    // The box at 100 moves to 400 and its cords are refreshed.
    jbox_setrect(a, gensym("patching_rect"), 400, 0, 40, 20);
    jbox_sort_outlet(source, outlet);
    const std::vector<std::string> moved{a->b_id->s_name, b->b_id->s_name, c->b_id->s_name};
    EXPECT_EQ(order(outlet), moved);
}

TEST_F(Firing, TheLowerOfTwoReceiversAtOneXFiresFirst)
{
    // The higher box is made first. With x equal, the larger y decides, so 150 fires before 50.
    t_jbox *high = receiver(100, 50);
    t_jbox *low = receiver(100, 150);
    jbox_sort_outlet(source, outlet);
    const std::vector<std::string> expected{low->b_id->s_name, high->b_id->s_name};
    EXPECT_EQ(order(outlet), expected);
}

/* Differences of less than a unit count as equal and keep the existing order, whether the
   whole parts agree (100.2, 100.7) or not (100.7, 101.2). */
TEST_F(Firing, FractionalDifferencesKeepTheExistingOrder)
{
    for (auto xs : {std::pair{100.2, 100.7}, std::pair{100.7, 101.2}}) {
        // Each pair gets a fresh outlet, so the receivers of the pair before do not appear in the
        // list. The member is replaced because receiver() connects to it.
        object_free(outlet);
        outlet = outlet_append(&source->b_ob, nullptr, nullptr);
        jbox_io(source);
        t_jbox *first = receiver(xs.first, 0);
        t_jbox *second = receiver(xs.second, 0);
        // Connections made by code come newest first.
        const std::vector<std::string> existing{second->b_id->s_name, first->b_id->s_name};
        ASSERT_EQ(order(outlet), existing);
        jbox_sort_outlet(source, outlet);
        EXPECT_EQ(order(outlet), existing) << xs.first << " " << xs.second;
    }
}

TEST_F(Firing, AnInletFurtherRightOfTheSameBoxFiresFirst)
{
    t_jbox *target = makeAt(zovtest::kPlainBox, 100, 0, 100, 20, 3, 1);
    t_jbox *left = receiver(150, 0);
    // Added after "left", so the list starts as inlet 1, inlet 2, left and sorting has to change
    // it.
    outlet_add(outlet, static_cast<t_object *>(jbox_getinlet(target, 2)));
    outlet_add(outlet, static_cast<t_object *>(jbox_getinlet(target, 1)));
    jbox_sort_outlet(source, outlet);
    // The receivers are compared as plain pointers, because those for inlets 1 and 2 are not boxes
    // and have no id to read.
    std::vector<void *> receivers;
    for (t_dll *c = outlet->o_connections; c; c = c->d_next)
        receivers.push_back(c->d_x1);
    // Inlet 2 sits at 100 + 87, inlet 1 at 100 + 46.5 (truncated to 146), left at 150.
    const std::vector<void *> expected{jbox_getinlet(target, 2), left, jbox_getinlet(target, 1)};
    EXPECT_EQ(receivers, expected);
}

TEST_F(BoxTest, InletsAndOutletsAreNumberedAlongTheirChains)
{
    t_jbox *b = makeAt(zovtest::kPlainBox, 0, 0, 60, 20, 3, 2);
    EXPECT_EQ(jbox_numinlets(b), 3);
    EXPECT_EQ(jbox_numoutlets(b), 2);
    EXPECT_EQ(jbox_getinlet(b, 0), b) << "drawfirstin: inlet 0 is the object itself";
    EXPECT_EQ(jbox_getinletindex(b, jbox_getinlet(b, 2)), 2);
    // An outlet's index counts from 1, which leaves 0 for an outlet that is not found, such as
    // null. Inlet indices count from 0, and asking for a port past the end gives null.
    EXPECT_EQ(jbox_getoutletindex(b, jbox_getoutlet(b, 1)), 2);
    EXPECT_EQ(jbox_getinlet(b, 3), nullptr);
    EXPECT_EQ(jbox_getoutlet(b, 2), nullptr);
    EXPECT_EQ(jbox_getoutletindex(b, nullptr), 0);
    EXPECT_EQ(object_attr_getlong(b, gensym("numinlets")), 3);
}

TEST_F(BoxTest, ConnectionTestRefusesSelfAndMissingEnds)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 0, 0, 60, 20, 2, 2);
    t_jbox *b = makeAt(zovtest::kPlainBox, 0, 50, 60, 20, 2, 2);
    struct Case {
        t_jbox *dst, *src;
        long outlet, inlet, expected;
    };
    // Rows read destination, source, outlet, inlet, with -1 for an end left open. One open end is
    // accepted, both open are refused, and so are a box to itself, a null source and index 2 on a
    // box with two ports.
    const Case cases[] = {
        {a, a, 0, 0, 0}, {b, a, -1, -1, 0}, {b, a, 0, 1, 1}, {b, a, 2, 0, 0},
        {b, a, 0, 2, 0}, {b, a, 1, -1, 1}, {b, a, -1, 1, 1}, {b, nullptr, 0, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(jbox_outletcanconnecttoinlet(c.dst, c.src, c.outlet, c.inlet), c.expected)
            << c.outlet << " -> " << c.inlet;
    EXPECT_EQ(jbox_outletcanconnect(b, a, 0), 1);
    EXPECT_EQ(jbox_inletcanconnect(a, b, 1), 1);
}

} // namespace
