/* The A* search and cords routed around the boxes of their patcher. */
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cordtest.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/astar.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchlinegeometry.h"

namespace routetest {

using zovtest::CordTest;

struct Cell {
    t_atom_long x, y;
    bool operator==(const Cell &o) const { return x == o.x && y == o.y; }
};
std::ostream &operator<<(std::ostream &os, const Cell &c) { return os << "(" << c.x << ", " << c.y << ")"; }

// Copies the found path out as cells. astar_getpath hands over a flat array in which cell i has
// its x at 2*i and its y at 2*i+1. The array belongs to the caller, so it is released here. A
// search without a path gives a count of 0 and so an empty vector.
std::vector<Cell> pathOf(t_astar *search)
{
    t_atom_long count = 0;
    t_atom_long *cells = nullptr;
    astar_getpath(search, &count, &cells);
    std::vector<Cell> out;
    for (t_atom_long i = 0; i < count; ++i)
        out.push_back({cells[2 * i], cells[2 * i + 1]});
    if (cells)
        sysmem_freeptr(cells);
    return out;
}

/* An owner whose cells x = 2 are walls except at y = 5: the search must go through the gap. */
struct WallOwner {
    t_object ob;
    long steps;
};

// Counts each call, so that a test can tell whether the search asked its owner. Cell (2, 0) costs
// 100000, while (2, 5) and cells outside column 2 keep the ordinary cost. The wall is made by
// price alone, and the detour through the gap is far cheaper.
t_atom_long wallCost(WallOwner *x, t_astar *search, t_astarnode *from, t_atom_long cx, t_atom_long cy, t_atom_long d)
{
    ++x->steps;
    return (cx == 2 && cy != 5) ? 100000 : astar_movementcost(search, from, cx, cy, d);
}

t_class *wallClass()
{
    // The static's initializer runs once, so the class is registered a single time however many
    // tests ask for it.
    static t_class *c = [] {
        t_class *k = class_new("routewallowner", nullptr, nullptr, sizeof(WallOwner), nullptr, 0);
        class_addmethod(k, zov::asMethod(&wallCost), "movementcost", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

double g_now = 0;
long g_clockReads = 0;
// Time moves only when it is read: the first read gives 1, the next 2. A timeout then depends on
// the number of reads and not on the machine's speed.
double steppingClock()
{
    ++g_clockReads;
    return g_now += 1.0;
}

// Installs the stepping clock from zero and puts the earlier one back on destruction, which also
// happens when a failed ASSERT leaves the test early.
class ScopedClock {
public:
    ScopedClock() : saved_(zov::patcher::setSearchClock(&steppingClock)) { g_now = 0, g_clockReads = 0; }
    ~ScopedClock() { zov::patcher::setSearchClock(saved_); }

private:
    zov::patcher::SearchClock saved_;
};

/* The object system set up as for every patcher suite: a search is an object, freed as one. */
class Astar : public zovtest::PatcherTest {};

TEST_F(Astar, EightWayDefaultsGoDiagonallyAndFourWayTakesTheNewestOfEqualCells)
{
    t_astar *eight = astar_new(nullptr, 1500);
    ASSERT_NE(eight, nullptr);
    // Three diagonal steps reach (3, 3); without diagonals the same goal would need six.
    EXPECT_EQ(astar_process(eight, 0, 0, 3, 3), 0);
    EXPECT_EQ(pathOf(eight), (std::vector<Cell>{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    astar_free(eight);

    // Among cells of equal total the one added last is expanded first: from the start, "down"
    // is added after "right", so the path goes down before it goes right.
    t_astar *four = astar_new(nullptr, 1500);
    four->fourway = 1;
    EXPECT_EQ(astar_process(four, 0, 0, 2, 2), 0);
    EXPECT_EQ(pathOf(four), (std::vector<Cell>{{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}}));
    astar_free(four);
}

TEST_F(Astar, StartAtTheGoalIsAPathOfOneCell)
{
    t_astar *s = astar_new(nullptr, 1500);
    EXPECT_EQ(astar_process(s, -7, 4, -7, 4), 0);
    EXPECT_EQ(pathOf(s), (std::vector<Cell>{{-7, 4}}));
    astar_free(s);
}

// The straight way has 4 moves but crosses the wall at (2, 0). The shortest way through (2, 5)
// goes 5 down, 4 across and 5 up, 14 moves in all. The test checks the ends, the crossing and the
// step size, and leaves the exact route open.
TEST_F(Astar, OwnerCostsLeadThroughTheGapInAWall)
{
    auto *owner = static_cast<WallOwner *>(object_alloc(wallClass()));
    owner->steps = 0;
    t_astar *s = astar_new(&owner->ob, 1500);
    s->fourway = 1;
    ASSERT_EQ(astar_process(s, 0, 0, 4, 0), 0);
    const std::vector<Cell> path = pathOf(s);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), (Cell{0, 0}));
    EXPECT_EQ(path.back(), (Cell{4, 0}));
    for (const Cell &c : path)
        if (c.x == 2) {
            EXPECT_EQ(c.y, 5) << "crossed the wall at " << c;
        }
    // With fourway set, neighbouring cells of the path differ by one step along one axis, so the
    // two distances add up to exactly 1. A diagonal step would give 2.
    for (size_t i = 1; i < path.size(); ++i)
        EXPECT_EQ(std::llabs(path[i].x - path[i - 1].x) + std::llabs(path[i].y - path[i - 1].y), 1);
    EXPECT_GT(owner->steps, 0);
    astar_free(s);
    object_free(owner);
}

TEST_F(Astar, TheTimeLimitEndsASearchWithoutAPath)
{
    ScopedClock clock;
    auto *owner = static_cast<WallOwner *>(object_alloc(wallClass()));
    owner->steps = 0;
    t_astar *s = astar_new(&owner->ob, 50);
    s->fourway = 1;
    // Far beyond the gap: the search would run long; the clock passes the limit after 50 reads.
    EXPECT_EQ(astar_process(s, 0, 0, 4000, 0), -1);
    EXPECT_TRUE(pathOf(s).empty());
    // The first read returns 1, so the 51st returns 51, which is 50 later and reaches the limit.
    // The upper bound leaves room for two more reads around the comparison.
    EXPECT_GE(g_clockReads, 51);
    EXPECT_LE(g_clockReads, 53);
    astar_free(s);
    object_free(owner);
}

struct Pt {
    double x, y;
};

std::vector<Pt> pointsOf(t_jpatchline *line)
{
    std::vector<Pt> out;
    // A cord may have no midpoints record at all; the loop condition checks for that and the
    // result is then empty.
    for (t_atom_long i = 0; line->midpoints && i < line->midpoints->count; ++i)
        out.push_back({line->midpoints->xy[2 * i], line->midpoints->xy[2 * i + 1]});
    return out;
}

/* The cord's whole polyline: start, midpoints, end. */
std::vector<Pt> polylineOf(t_jpatchline *line)
{
    // Begins with one element so that the start point can be written into it directly; midpoints
    // and end are appended after it.
    std::vector<Pt> out(1);
    jpatchline_getstartpoint(line, &out[0].x, &out[0].y);
    for (const Pt &p : pointsOf(line))
        out.push_back(p);
    Pt e{};
    jpatchline_getendpoint(line, &e.x, &e.y);
    out.push_back(e);
    return out;
}

struct BoxSpec {
    const char *id;
    double x, y, w, h;
};

struct RouteCase {
    const char *name;
    std::vector<BoxSpec> boxes; // obj-1 the source, obj-2 the destination
    const char *crossesNot;     // a box the route must go around, or null
    bool straight;              // the cord runs straight down from the outlet to the inlet
};

class CordRoute : public CordTest {
protected:
    // Makes the boxes in the order given, then a cord from the first outlet of obj-1 to the first
    // inlet of obj-2, so both ids must be in the list. The cord comes back as it was created:
    // calling the route is left to the test.
    t_jpatchline *routedCord(const std::vector<BoxSpec> &boxes)
    {
        for (const BoxSpec &b : boxes) {
            char json[512];
            std::snprintf(json, sizeof json,
                          R"({"zovclass": "testbox", "id": "%s", "patching_rect": [%g, %g, %g, %g],
                              "test_inlets": 1, "test_outlets": 1})",
                          b.id, b.x, b.y, b.w, b.h);
            make(json);
        }
        return cordFrom(R"({"source": ["obj-1", 0], "destination": ["obj-2", 0]})");
    }
};

/* Whether a segment passes through the rectangle's inside (its edges may be touched). */
bool throughInside(Pt a, Pt b, const BoxSpec &r)
{
    // Shrinks the box by one unit on each side, so that a segment running along an edge does not
    // count. The box 60, 160, 120, 40 is tested as 61, 161, 118, 38.
    const t_rect inside{r.x + 1, r.y + 1, r.w - 2, r.h - 2};
    // A segment lying wholly inside crosses no edge of the rectangle, so its first point is tested
    // as well.
    return jpatchline_lineintersectsrect({a.x, a.y}, {b.x, b.y}, inside) != 0 ||
           (a.x > inside.x && a.x < inside.x + inside.width && a.y > inside.y && a.y < inside.y + inside.height);
}

TEST_F(CordRoute, RoutesOnFixturePatchers)
{
    const RouteCase cases[] = {
        {"one above the other", {{"obj-1", 100, 100, 40, 20}, {"obj-2", 100, 200, 40, 20}}, nullptr, true},
        {"a box between", {{"obj-1", 100, 100, 40, 20}, {"obj-2", 100, 260, 40, 20}, {"obj-3", 60, 160, 120, 40}}, "obj-3", false},
        {"destination above the source", {{"obj-1", 100, 300, 40, 20}, {"obj-2", 160, 100, 40, 20}}, "obj-1", false},
        {"a panel behind both ends", {{"obj-3", 0, 0, 400, 400}, {"obj-1", 100, 100, 40, 20}, {"obj-2", 100, 200, 40, 20}}, nullptr, true},
    };
    for (const RouteCase &c : cases) {
        SCOPED_TRACE(c.name);
        t_jpatchline *line = routedCord(c.boxes);
        ASSERT_NE(line, nullptr);
        t_atom rv{};
        // Goes through the "route" message instead of the C function, so the binding and its
        // returned atom are tested too. 0 means a route was found.
        ASSERT_EQ(object_method_typed(line, gensym("route"), 0, nullptr, &rv), ZOV_ERR_NONE);
        EXPECT_EQ(atom_getlong(&rv), 0);
        const std::vector<Pt> poly = polylineOf(line);
        // Three points also keep poly[1] and poly[size - 2] valid for the checks of the first and
        // last segment.
        ASSERT_GE(poly.size(), 3u);
        // Right angles only; it leaves the outlet and enters the inlet vertically.
        for (size_t i = 1; i < poly.size(); ++i)
            EXPECT_TRUE(poly[i].x == poly[i - 1].x || poly[i].y == poly[i - 1].y) << "segment " << i;
        EXPECT_EQ(poly[1].x, poly[0].x);
        EXPECT_EQ(poly[poly.size() - 2].x, poly.back().x);
        if (c.straight) {
            // A straight cord still carries two midpoints, which makes four points with its ends.
            EXPECT_EQ(pointsOf(line).size(), 2u);
        }
        if (c.crossesNot) {
            const BoxSpec *avoid = nullptr;
            for (const BoxSpec &b : c.boxes)
                if (std::string(b.id) == c.crossesNot)
                    avoid = &b;
            for (size_t i = 1; i < poly.size(); ++i)
                EXPECT_FALSE(throughInside(poly[i - 1], poly[i], *avoid)) << "segment " << i << " crosses " << c.crossesNot;
        }
        // The boxes are freed after each case because the next one uses the same ids in the same
        // patcher.
        for (const BoxSpec &b : c.boxes)
            object_free(jpatcher_getboxfromid(patcher, gensym(b.id)));
    }
}

TEST_F(CordRoute, EndsThatAreNotFiniteOrTooFarTakeTheLineupShape)
{
    const double far = 2000000.0;
    for (double x : {far, -far, std::nan("")}) {
        SCOPED_TRACE(x);
        t_jpatchline *line = routedCord({{"obj-1", 100, 100, 40, 20}, {"obj-2", 100, 200, 40, 20}});
        ASSERT_NE(line, nullptr);
        t_jbox *dest = reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(patcher, gensym("obj-2")));
        // Written straight into the record, so that no setter can adjust or refuse the value.
        dest->b_patching_rect.x = x;
        EXPECT_EQ(jpatchline_route(line), -1);
        // The points are copied before jpatchline_lineup is called on the same cord, which then
        // supplies the shape to compare with.
        const std::vector<Pt> routed = pointsOf(line);
        jpatchline_lineup(line);
        const std::vector<Pt> lineup = pointsOf(line);
        ASSERT_EQ(routed.size(), lineup.size());
        for (size_t i = 0; i < routed.size(); ++i) {
            // NaN compares unequal to itself, so two NaN coordinates need their own test to count
            // as the same.
            EXPECT_TRUE(routed[i].x == lineup[i].x || (std::isnan(routed[i].x) && std::isnan(lineup[i].x)));
            EXPECT_EQ(routed[i].y, lineup[i].y);
        }
        dest->b_patching_rect.x = 100;
        object_free(jpatcher_getboxfromid(patcher, gensym("obj-1")));
        object_free(dest);
    }
}

TEST_F(CordRoute, ASearchPastItsTimeLimitAmongFiveThousandBoxesFallsBackToLineup)
{
    // A wall of boxes between the ends, with the clock advancing a millisecond a read: the
    // search gives up after its 1,500 milliseconds and the cord takes the lineup shape.
    std::vector<BoxSpec> boxes{{"obj-1", 3000, 100, 40, 20}, {"obj-2", 3000, 8000, 40, 20}};
    // BoxSpec keeps only a pointer to the id. This vector is therefore filled completely before
    // any c_str() is taken, since growing it later could move the strings and leave the pointers
    // dangling.
    std::vector<std::string> ids;
    for (int i = 0; i < 4998; ++i)
        ids.push_back("obj-" + std::to_string(i + 3));
    // Lays out 200 boxes to a row, 30 apart, in 25 rows 40 apart. The last one, i = 4997, lies at
    // x = 30 * 197 = 5910 and y = 600 + 40 * 24 = 1560, so the rows fill the space between the two
    // ends.
    for (int i = 0; i < 4998; ++i)
        boxes.push_back({ids[i].c_str(), 30.0 * (i % 200), 600.0 + 40.0 * (i / 200), 28, 28});
    t_jpatchline *line = routedCord(boxes);
    ASSERT_NE(line, nullptr);
    // Installed only after the boxes exist, so the reads counted belong to the routing.
    ScopedClock clock;
    EXPECT_EQ(jpatchline_route(line), -1);
    EXPECT_LE(g_clockReads, 1503);
    double sx = 0, sy = 0, ex = 0, ey = 0;
    jpatchline_getstartpoint(line, &sx, &sy);
    jpatchline_getendpoint(line, &ex, &ey);
    const std::vector<Pt> points = pointsOf(line);
    ASSERT_EQ(points.size(), 2u);
    // In the lineup shape both midpoints share the height halfway between the ends, which gives a
    // horizontal middle segment.
    EXPECT_EQ(points[0].y, (sy + ey) / 2);
    EXPECT_EQ(points[1].y, (sy + ey) / 2);
}

TEST_F(CordRoute, ACordWithoutBothBoxesIsNotRouted)
{
    boxAt("obj-1", 10, 10);
    t_jpatchline *line = cordFrom(R"({"source": ["obj-1", 0], "destination": ["obj-9", 0]})");
    // The destination obj-9 does not exist. Whether such a cord is made at all is left open, but
    // if there is one it must refuse to be routed.
    if (line) {
        EXPECT_EQ(jpatchline_route(line), -1);
    }
    EXPECT_EQ(jpatchline_route(nullptr), -1);
}

} // namespace routetest
