/*
 * Checks where a cord's midpoints land when they are routed, set, moved or offset, which segment a
 * rectangle hits, and which paint method a cord holds. Tests make a cord between two boxes, change
 * it through attributes, messages or direct calls, and compare the stored points that midpointsOf
 * copies out. Expected positions are often built from the cord's own start and end, so they do not
 * depend on box or outlet sizes. Several tests set straightthresh to 0 first, because snapping
 * would otherwise shift the points they place.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "cordtest.h"
#include "box/jbox.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchlinegeometry.h"
#include "testatoms.h"

namespace {

using zovtest::CordTest;

// Equality is exact, without a tolerance, so expected values must come from the same arithmetic as
// the stored ones.
struct Pt {
    double x, y;
    bool operator==(const Pt &o) const { return x == o.x && y == o.y; }
};

// Lets the test framework print points in failure messages. It has to be in Pt's own namespace to
// be found by argument-dependent lookup.
std::ostream &operator<<(std::ostream &os, const Pt &p) { return os << "(" << p.x << ", " << p.y << ")"; }

// Points are stored flat, with point i at xy[2i] and xy[2i + 1]. A cord without a midpoint record
// gives an empty list.
std::vector<Pt> midpointsOf(t_jpatchline *line)
{
    std::vector<Pt> out;
    for (t_atom_long i = 0; line->midpoints && i < line->midpoints->count; ++i)
        out.push_back({line->midpoints->xy[2 * i], line->midpoints->xy[2 * i + 1]});
    return out;
}

Pt startOf(t_jpatchline *line)
{
    Pt p{};
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns one.
    EXPECT_EQ(jpatchline_getstartpoint(line, &p.x, &p.y), ZOV_ERR_NONE);
    return p;
}

Pt endOf(t_jpatchline *line)
{
    Pt p{};
    EXPECT_EQ(jpatchline_getendpoint(line, &p.x, &p.y), ZOV_ERR_NONE);
    return p;
}

// Takes x, y, x, y and so on. An empty list sends a count of 0, which clears the midpoints.
void setMidpoints(t_jpatchline *line, std::vector<double> values)
{
    std::vector<t_atom> atoms;
    for (double v : values)
        atoms.push_back(zovtest::floatAtom(v));
    object_attr_setvalueof(line, gensym("midpoints"), static_cast<long>(atoms.size()), atoms.data());
}

/* Typed dispatch answers only for messages with a result atom. */
t_zov_err send(t_jpatchline *line, const char *msg, std::vector<t_atom> atoms, t_atom *rv = nullptr)
{
    return object_method_typed(line, gensym(msg), static_cast<long>(atoms.size()), atoms.data(), rv);
}

/* The message's own answer, called as a variable-list method. */
t_zov_err sendDirect(t_jpatchline *line, const char *msg, std::vector<t_atom> atoms, t_atom *rv = nullptr)
{
    // The message is named twice: the first symbol selects the method, the second is the method's
    // own symbol argument, ahead of count, atoms and result. The count is widened to pointer size
    // for the call, and the error code comes back packed in the returned pointer.
    return static_cast<t_zov_err>(reinterpret_cast<intptr_t>(
        object_method(line, gensym(msg), gensym(msg), reinterpret_cast<void *>(static_cast<intptr_t>(atoms.size())),
                      atoms.data(), rv)));
}

class CordGeometry : public CordTest {
protected:
    /* A cord from outlet 0 of a box at (sx, sy) to inlet 0 of a box at (dx, dy). */
    t_jpatchline *cordBetween(double sx, double sy, double dx, double dy)
    {
        // The ids must match those in the dictionary below, which finds its boxes by them.
        boxAt("obj-1", sx, sy);
        boxAt("obj-2", dx, dy);
        return cordFrom(R"({"source": ["obj-1", 0], "destination": ["obj-2", 0]})");
    }
};

TEST_F(CordGeometry, LineupRoutesAtRightAnglesBelowAndAboveTheSource)
{
    t_jpatchline *down = cordBetween(10, 10, 200, 200);
    ASSERT_NE(down, nullptr);
    object_method(down, gensym("lineup"));
    const Pt s = startOf(down), e = endOf(down);
    // Going down takes two bends, both at half the height between outlet and inlet.
    const double m = (s.y + e.y) / 2;
    EXPECT_EQ(midpointsOf(down), (std::vector<Pt>{{s.x, m}, {e.x, m}}));

    // Only the cord is freed. Its boxes stay, so the next cord can join the same two the other way
    // round.
    object_free(down);
    t_jpatchline *up = cordFrom(R"({"source": ["obj-2", 0], "destination": ["obj-1", 0]})");
    ASSERT_NE(up, nullptr);
    object_method(up, gensym("lineup"));
    const Pt s2 = startOf(up), e2 = endOf(up);
    // Going up takes four bends: 10 below the outlet, across to the middle x, up to 10 above the
    // inlet, then across to it.
    const double c = (s2.x + e2.x) / 2;
    EXPECT_EQ(midpointsOf(up), (std::vector<Pt>{{s2.x, s2.y + 10}, {c, s2.y + 10}, {c, e2.y - 10}, {e2.x, e2.y - 10}}));
}

TEST_F(CordGeometry, MidpointsSnapOntoTheirNeighbourWithinTheThreshold)
{
    t_jpatchline *line = cordBetween(10, 10, 10, 300);
    ASSERT_NE(line, nullptr);
    const Pt s = startOf(line);
    struct Case {
        double thresh, x, y;
        Pt wanted;
    };
    const Case cases[] = {
        {6, s.x + 4, s.y + 80, {s.x, s.y + 80}},      // mostly vertical, within 6: onto the start x
        {0, s.x + 4, s.y + 80, {s.x + 4, s.y + 80}},  // no threshold: as given
        {6, s.x + 80, s.y + 3, {s.x + 80, s.y + 3}},  // first point never takes the outlet's height
        {6, s.x + 7, s.y + 80, {s.x + 7, s.y + 80}},  // beyond the threshold
    };
    for (const Case &c : cases) {
        line->straightthresh = c.thresh;
        // The cases share one cord, so alignment flags left by the case before are cleared before
        // its points are replaced.
        line->straightstart = line->straightend = 0;
        setMidpoints(line, {s.x, s.y + 40});
        EXPECT_EQ(send(line, "setmidpoint", {zovtest::longAtom(0), zovtest::floatAtom(c.x), zovtest::floatAtom(c.y)}),
                  ZOV_ERR_NONE);
        EXPECT_EQ(midpointsOf(line).front(), c.wanted) << "thresh " << c.thresh << " at " << c.x << ", " << c.y;
    }
    // A later point takes its predecessor's height when the segment is mostly horizontal.
    line->straightthresh = 6;
    // The second segment runs 100 across and 4 down, so it counts as horizontal, and 4 is within
    // the threshold of 6: the point moves from s.y + 44 to s.y + 40.
    setMidpoints(line, {s.x, s.y + 40, s.x + 100, s.y + 44});
    EXPECT_EQ(midpointsOf(line)[1].y, s.y + 40);
}

TEST_F(CordGeometry, SetMidpointWithoutMidpointsFails)
{
    t_jpatchline *line = cordBetween(10, 10, 10, 300);
    ASSERT_NE(line, nullptr);
    // Setting a point only replaces an existing one. Neither the direct call nor the message may
    // create a midpoint on a straight cord.
    EXPECT_EQ(jpatchline_dosetmidpoint(line, 0, 1, 2), ZOV_ERR_GENERIC);
    send(line, "setmidpoint", {zovtest::longAtom(0), zovtest::floatAtom(1), zovtest::floatAtom(2)});
    EXPECT_TRUE(midpointsOf(line).empty());
}

TEST_F(CordGeometry, AlignedStartStaysAlignedWhenBoxesMove)
{
    t_jpatchline *line = cordBetween(10, 10, 300, 300);
    ASSERT_NE(line, nullptr);
    const Pt s = startOf(line);
    line->straightthresh = 0;  // place the points exactly as given
    // A first point 5 from the outlet's x is pulled onto it even with straightthresh at 0, so this
    // alignment does not depend on that threshold. The second point keeps its 7.
    setMidpoints(line, {s.x + 5, s.y + 50, s.x + 7, s.y + 150});
    EXPECT_EQ(line->straightstart, 1);
    EXPECT_EQ(midpointsOf(line)[0].x, s.x);
    EXPECT_EQ(midpointsOf(line)[1].x, s.x + 7);

    // The source box moves 20 to the right and the cord's points move with a different offset:
    // the aligned first point follows the outlet.
    t_jbox *source = line->box1;
    source->b_patching_rect.x += 20;
    // The temporary vector lives until the end of the full expression, so its data stays valid for
    // the call.
    object_method_typed(line, gensym("offsetmidpoints"), 2,
                        std::vector<t_atom>{zovtest::floatAtom(3), zovtest::floatAtom(0)}.data(), nullptr);
    // The offset alone would put the first point at s.x + 3, but being aligned it goes to the
    // outlet's new x instead. The second takes just the offset: 7 + 3 = 10.
    EXPECT_EQ(midpointsOf(line)[0].x, startOf(line).x);
    EXPECT_EQ(midpointsOf(line)[1].x, s.x + 10);
}

TEST_F(CordGeometry, StraightenAlignsWithinSixAndClearsBeyond)
{
    t_jpatchline *line = cordBetween(10, 10, 300, 300);
    ASSERT_NE(line, nullptr);
    const Pt s = startOf(line);
    line->straightthresh = 0;
    // 5.5 is under the limit of 6, so the flag is set. The second list then has to clear it again,
    // and its first point stays where it was given.
    setMidpoints(line, {s.x + 5.5, s.y + 50, s.x + 80, s.y + 150});
    EXPECT_EQ(line->straightstart, 1);
    setMidpoints(line, {s.x + 6, s.y + 50, s.x + 80, s.y + 150});
    EXPECT_EQ(line->straightstart, 0) << "exactly 6 away is not strictly within";
    EXPECT_EQ(midpointsOf(line)[0].x, s.x + 6);
}

TEST_F(CordGeometry, MidpointListsTakePairsAndThePasteOffset)
{
    t_jpatchline *line = cordBetween(10, 10, 400, 400);
    ASSERT_NE(line, nullptr);
    line->straightthresh = 0;
    // Five values make two pairs, and the odd 999 is dropped.
    setMidpoints(line, {100, 200, 300, 250, 999});
    EXPECT_EQ(midpointsOf(line), (std::vector<Pt>{{100, 200}, {300, 250}}));
    setMidpoints(line, {});
    EXPECT_TRUE(midpointsOf(line).empty());
    // The patcher's offset is added as the list is set: 100 + 15 = 115 and 200 - 5 = 195. Putting
    // it back to 0 before the check shows that the stored points already contain it.
    patcher->offset[0] = 15;
    patcher->offset[1] = -5;
    setMidpoints(line, {100, 200, 300, 250});
    patcher->offset[0] = patcher->offset[1] = 0;
    EXPECT_EQ(midpointsOf(line), (std::vector<Pt>{{115, 195}, {315, 245}}));
}

TEST_F(CordGeometry, MoveSegmentNeedsAnInnerSegmentAndKeepsItsDirection)
{
    t_jpatchline *line = cordBetween(10, 10, 400, 400);
    ASSERT_NE(line, nullptr);
    line->straightthresh = 0;
    // Four midpoints make five segments, numbered 0 to 4. The first and last hang on an outlet and
    // an inlet, so only 1 to 3 can be moved.
    setMidpoints(line, {100, 100, 100, 200, 300, 200, 310, 300});
    // Calls the method directly, because the error code it returns is what these checks are about.
    // The moves add up, each starting from the points the last one left.
    auto move = [&](long seg, double dx, double dy, std::vector<t_atom> extra = {}) {
        std::vector<t_atom> a{zovtest::longAtom(seg), zovtest::floatAtom(dx), zovtest::floatAtom(dy)};
        a.insert(a.end(), extra.begin(), extra.end());
        return sendDirect(line, "movesegment", a);
    };
    EXPECT_EQ(move(0, 5, 5), ZOV_ERR_GENERIC);
    EXPECT_EQ(move(4, 5, 5), ZOV_ERR_GENERIC);
    // Segment, dx and dy are all required; two atoms are refused.
    EXPECT_EQ(sendDirect(line, "movesegment", {zovtest::longAtom(1), zovtest::floatAtom(5)}), ZOV_ERR_GENERIC);
    EXPECT_EQ(move(1, 5, 7), ZOV_ERR_NONE);  // vertical segment: only sideways
    EXPECT_EQ(midpointsOf(line), (std::vector<Pt>{{105, 100}, {105, 200}, {300, 200}, {310, 300}}));
    EXPECT_EQ(move(2, 5, 7), ZOV_ERR_NONE);  // horizontal segment: only up and down
    EXPECT_EQ(midpointsOf(line), (std::vector<Pt>{{105, 100}, {105, 207}, {300, 207}, {310, 300}}));
    // A fourth atom of 1 lifts the restriction to one direction, so both ends of the horizontal
    // segment move by (5, 7): (105, 207) becomes (110, 214).
    EXPECT_EQ(move(2, 5, 7, {zovtest::longAtom(1)}), ZOV_ERR_NONE);  // free
    EXPECT_EQ(midpointsOf(line), (std::vector<Pt>{{105, 100}, {110, 214}, {305, 214}, {310, 300}}));
}

TEST_F(CordGeometry, HitTestNamesTheFirstCrossedSegment)
{
    t_jpatchline *line = cordBetween(10, 10, 400, 400);
    ASSERT_NE(line, nullptr);
    line->straightthresh = 0;
    // Segment 0 runs from the outlet to the first point and segment 3 from the last point to the
    // inlet. Segment 2 slopes and is at y = 205 when x = 200, inside the rectangle of the second
    // case.
    setMidpoints(line, {100, 100, 100, 200, 300, 210});
    struct Case {
        const char *name;
        std::vector<double> rect;
        long wanted;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"second segment", {98, 150, 4, 4}, 1},
        {"third segment", {200, 200, 4, 8}, 2},
        {"last segment", {330, 290, 40, 4}, 3},
        {"nothing", {150, 120, 4, 4}, -1},
        {"not a number", {nan, 150, 4, 4}, -1},
    };
    for (const Case &c : cases) {
        std::vector<t_atom> a;
        for (double v : c.rect)
            a.push_back(zovtest::floatAtom(v));
        // 77 is no possible answer here, so a result of -1 shows that the call wrote it.
        t_atom rv = zovtest::longAtom(77);
        EXPECT_EQ(send(line, "hittest", a, &rv), ZOV_ERR_NONE) << c.name;
        EXPECT_EQ(atom_getlong(&rv), c.wanted) << c.name;
    }
    t_atom rv = zovtest::longAtom(77);
    EXPECT_EQ(
        sendDirect(line, "hittest", {zovtest::floatAtom(98), zovtest::floatAtom(150), zovtest::floatAtom(4)}, &rv),
        ZOV_ERR_GENERIC);
    EXPECT_EQ(atom_getlong(&rv), 77) << "three atoms leave the result alone";
}

TEST_F(CordGeometry, NonFiniteMidpointIsNeverHit)
{
    t_jpatchline *line = cordBetween(10, 10, 400, 400);
    ASSERT_NE(line, nullptr);
    line->straightthresh = 0;
    setMidpoints(line, {100, 100, 100, 200});
    // Index 3 is the second point's y. It is written straight into the record, past the
    // attribute's setter. With a finite y this far down, segment 1 would cross the rectangle at x
    // = 100.
    line->midpoints->xy[3] = std::numeric_limits<double>::infinity();
    const t_rect r{98, 150, 4, 4};
    EXPECT_EQ(jpatchline_hittest(line, &r), -1);
}

TEST_F(CordGeometry, HitTestOfManyMidpointsFindsTheLastSegment)
{
    t_jpatchline *line = cordBetween(0, 0, 0, 5000);
    ASSERT_NE(line, nullptr);
    line->straightthresh = 0;
    std::vector<double> zigzag;
    // x alternates between 10 and 50 while y creeps from 20 to just under 4020, giving 100001
    // segments to search.
    for (int i = 0; i < 100000; ++i) {
        zigzag.push_back(i % 2 ? 50.0 : 10.0);
        zigzag.push_back(20 + i * 0.04);
    }
    setMidpoints(line, zigzag);
    ASSERT_EQ(line->midpoints->count, 100000);
    // Lies far to the right of the zigzag, so the search has to pass over the whole cord before it
    // answers -1.
    const t_rect r{1000, 0, 10, 6000};
    EXPECT_EQ(jpatchline_hittest(line, &r), -1);
    const Pt last = midpointsOf(line).back();
    // Starts 1 below the last midpoint. The segment that arrives there comes from above and stays
    // clear, so only the final one, numbered 100000, is hit.
    const t_rect nearEnd{last.x - 1, last.y + 1, 2, 2};
    EXPECT_EQ(jpatchline_hittest(line, &nearEnd), 100000);
}

TEST(CordSegment, IntersectsRectangleTable)
{
    struct Case {
        const char *name;
        t_pt a, b;
        bool wanted;
    };
    // Covers 10 to 20 in both directions. Touching an edge counts as a hit, but a segment wholly
    // inside meets no edge and does not.
    const t_rect r{10, 10, 10, 10};
    // The diagonal has its ends beyond different sides, so comparing sides cannot rule it out.
    // Along it x + y is 19, while the nearest corner has 20, so it passes just outside.
    const Case cases[] = {
        {"through", {0, 15}, {30, 15}, true},
        {"both left", {0, 0}, {5, 30}, false},
        {"both above", {0, 0}, {30, 5}, false},
        {"both right", {25, 0}, {30, 30}, false},
        {"both below", {0, 25}, {30, 30}, false},
        {"diagonal miss near corner", {5, 14}, {14, 5}, false},
        {"ends on the left edge", {0, 15}, {10, 15}, true},
        {"inside, touching no edge", {12, 12}, {18, 18}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(jpatchline_lineintersectsrect(c.a, c.b, r) != 0, c.wanted) << c.name;
}

// Neither function draws or records anything; the tests only compare their addresses with the one
// a cord's paint method holds.
void recordingPaint(t_jpatchline *, t_object *, long, long) {}
void otherPaint(t_jpatchline *, t_object *, long, long) {}

TEST_F(CordGeometry, PaintMethodFollowsTheDefaultKindAndItsLatestRegistration)
{
    t_jpatchline *line = cordBetween(10, 10, 400, 400);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->paintmethod, nullptr) << "a plain outlet has no type";
    jpatchline_addpaintmethod(gensym("geometrytest_kind"), &recordingPaint, 3.0, 3.0);
    object_attr_setsym(line, gensym("defpaintmethod"), gensym("geometrytest_kind"));
    // This points at the registered record itself, not at a copy, so the later registration shows
    // through the same pointer.
    auto *m = static_cast<t_jpatchline_paintmethod *>(line->paintmethod);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->fn, &recordingPaint);
    jpatchline_addpaintmethod(gensym("geometrytest_kind"), &otherPaint, 2.0, 1.0);
    EXPECT_EQ(m->fn, &otherPaint) << "registering again replaces the record the cord holds";
    // A kind without a registration resolves to null, and the method held before is not kept.
    object_attr_setsym(line, gensym("defpaintmethod"), gensym("geometrytest_unknown"));
    EXPECT_EQ(line->paintmethod, nullptr);
}

TEST_F(CordGeometry, ACordFromAnInletTakesTheInletRecordsKind)
{
    jpatchline_addpaintmethod(gensym("geometrytest_inletkind"), &recordingPaint, 3.0, 3.0);
    t_jbox *b = boxAt("obj-1", 10, 100);
    // Set before the cords are made, so that the kind is already there when they choose their
    // paint method.
    static_cast<t_inlet *>(jbox_getinlet(b, 1))->i_accepted = gensym("geometrytest_inletkind");
    // Pending cords without a source box, dragged out of inlet 1 and out of the leftmost inlet.
    auto pendingTo = [&](long inlet) {
        return cordOf({zovtest::objectAtom(patcher), zovtest::longAtom(0), zovtest::longAtom(0),
                       zovtest::objectAtom(b), zovtest::longAtom(inlet)});
    };
    t_jpatchline *fromRecord = pendingTo(1);
    ASSERT_NE(fromRecord, nullptr);
    // Without an outlet there is no source type to go by, so the kind can only come from the
    // inlet.
    ASSERT_EQ(fromRecord->outlet, nullptr);
    auto *m = static_cast<t_jpatchline_paintmethod *>(fromRecord->paintmethod);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->fn, &recordingPaint);
    t_jpatchline *fromObject = pendingTo(0);
    ASSERT_NE(fromObject, nullptr);
    EXPECT_EQ(fromObject->paintmethod, nullptr) << "the object's own inlet has no kind";
    // Setting the default resolves the paint method again at once, on a cord that already exists.
    object_attr_setsym(fromObject, gensym("defpaintmethod"), gensym("geometrytest_inletkind"));
    EXPECT_NE(fromObject->paintmethod, nullptr) << "without a kind the default kind holds";
}

} // namespace
