/* The patcher's geometry queries: hit codes, the nearest box, snapping to edges and cords,
   neighbours, the boxes a set feeds, attribute queries and the span of boxes and cords. */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "cordtest.h"
#include "patcher/patchermarks.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcherboxes.h"
#include "patcher/patchergeometry.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherviews.h"

namespace geometrytest {

using zovtest::CordTest;

// Builds small patchers out of test boxes at known rectangles, joins them with cords, and compares
// the answers of the geometry queries with values worked out by hand. Most tests walk a table of
// cases: the helpers turn boxes into atoms for the call, and turn the boxes that come back into a
// string of ids for the comparison. The order in which boxes are made matters throughout, because
// a new box goes to the head of the patcher's list, behind the older ones. Result arrays that a
// query allocates are released by the test, as are the views it opens.
class Geometry : public CordTest {
protected:
    /* A test box with an id at a rectangle. */
    t_jbox *place(const char *id, double x, double y, double w, double h, int inlets = 1, int outlets = 1)
    {
        // The id is pasted in unescaped, so it must hold no quote or backslash. With %.17g each
        // double reads back from the text as exactly the same value, which the cases right at a
        // tolerance rely on.
        char json[512];
        std::snprintf(json, sizeof json,
                      R"({"zovclass": "testbox", "id": "%s", "patching_rect": [%.17g, %.17g, %.17g, %.17g],
                          "test_inlets": %d, "test_outlets": %d})",
                      id, x, y, w, h, inlets, outlets);
        return make(json);
    }
    t_jpatchline *connect(t_jbox *from, long outlet, t_jbox *to, long inlet)
    {
        // The order is source, outlet, destination, inlet. The result can be null when no cord is
        // made, so tests that depend on the cord assert it first.
        return cordOf({zov::objectAtom(patcher), zov::objectAtom(from), zov::longAtom(outlet), zov::objectAtom(to),
                       zov::longAtom(inlet)});
    }
    // A null box reads as "none", so a miss can stand in a table next to real ids.
    static std::string idOf(t_object *box) { return box ? jbox_get_id(box)->s_name : "none"; }
    static std::vector<t_atom> atomsOf(std::vector<t_jbox *> boxes)
    {
        std::vector<t_atom> atoms;
        for (t_jbox *b : boxes)
            atoms.push_back(zov::objectAtom(b));
        return atoms;
    }
    // Ids are joined by single spaces in array order, so the comparison checks order as well as
    // membership. A count of 0 gives an empty string and never touches the array, which may then
    // be null.
    static std::string idsOf(long count, t_atom *atoms)
    {
        std::string ids;
        for (long i = 0; i < count; ++i)
            ids += (ids.empty() ? "" : " ") + idOf(static_cast<t_object *>(atom_getobj(atoms + i)));
        return ids;
    }
};

TEST_F(Geometry, HitCodes)
{
    // back: 60 x 40 with two inlets and two outlets (6 to 13 and 47 to 54 across); front
    // overlaps its lower right corner. A new box goes to the head of the list, behind the others.
    place("front", 130, 120, 60, 40, 1, 1);
    // It covers 100 to 160 across and 100 to 140 down, and front starts at (130, 120). The point
    // (140, 130) is therefore in both, while (110, 115) is in this box alone.
    place("back", 100, 100, 60, 40, 2, 2);
    t_jbox *bg = place("bg", 300, 100, 60, 40);
    // The flag by itself does not take the box out of the hit test; it does so only together with
    // the patcher's bglocked, which the cases switch.
    bg->b_background = 1;
    place("hidden", 400, 100, 60, 40)->b_hidden = 1;
    place("deaf", 500, 100, 60, 40)->b_ignoreclick = 1;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rectangle is written straight into the record, since JSON has no way to spell a value
    // that is not a number. Comparisons with such a value are false, so a test written as "not
    // outside" would wrongly take this box for a hit.
    place("nan", 0, 0, 40, 40)->b_patching_rect = {nan, nan, nan, nan};
    struct Case {
        const char *what;
        long locked;
        char bglocked;
        double x, y;
        int32_t code;
        const char *box;
        long index;
    };
    // Port zones are measured from the box's left edge at 100: the left one spans 106 to 113, so x
    // = 109 meets it and 103 does not, and the right one spans 147 to 154, so 150 meets it. The
    // points at y = 142 and 98 lie 2 units outside the box, where code 3 reports an outlet and
    // code 2 an inlet.
    const Case cases[] = {
        {"overlap: the front-most box first", 0, 0, 140, 130, 1, "front", 0},
        {"inside the back box only", 0, 0, 110, 115, 1, "back", 0},
        {"just below: reached by distance, its left outlet", 0, 0, 109, 142, 3, "back", 0},
        {"just above: its right inlet", 0, 0, 150, 98, 2, "back", 1},
        {"just above: its left inlet", 0, 0, 109, 98, 2, "back", 0},
        {"beside the outlet's zone", 0, 0, 103, 142, 0, nullptr, 0},
        {"locked: no zones outside the box", 1, 0, 109, 142, 0, nullptr, 0},
        {"locked: inside the box", 1, 0, 110, 115, 1, "back", 0},
        {"a background box while the background is open", 0, 0, 320, 120, 1, "bg", 0},
        {"a background box behind a locked background", 0, 1, 320, 120, 0, nullptr, 0},
        {"a hidden box is never hit", 0, 0, 420, 120, 0, nullptr, 0},
        {"nor one that ignores clicks", 0, 0, 520, 120, 0, nullptr, 0},
        {"far from everything", 0, 0, 900, 900, 0, nullptr, 0},
        {"a point that is not a number", 0, 0, nan, 120, 0, nullptr, 0},
        {"an infinite point", 0, 0, 110, std::numeric_limits<double>::infinity(), 0, nullptr, 0},
    };
    for (const Case &c : cases) {
        // Set anew for each case, so no case inherits the background state of the one before.
        patcher->bglocked = c.bglocked;
        t_object *v = view(c.locked, 0);
        // No case expects -1, so a hit test that returns without writing its code is noticed.
        int32_t code = -1;
        t_object *box = nullptr;
        long index = -1;
        ASSERT_EQ(jpatcher_hittest(patcher, v, &code, &box, &index, c.x, c.y), 0) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        if (c.box) {
            EXPECT_EQ(idOf(box), c.box) << c.what;
        } else {
            // On a miss the box output may be null or may name some box; the one thing ruled out
            // is the box whose rectangle is not a number.
            EXPECT_TRUE(!box || idOf(box) != "nan") << c.what;
        }
        // The index names a port only for codes 2 and 3; for the other codes the table's 0 is a
        // filler and is not compared.
        if (c.code >= 2) {
            EXPECT_EQ(index, c.index) << c.what;
        }
        // Whatever marking the hit test does has to be undone on return, or later marked
        // operations on this patcher would start from a wrong bit.
        EXPECT_EQ(patcher->markbit, 0u) << c.what;
        object_free(v);
    }
    int32_t code = 0;
    // Without a view the call reports failure through its return value, here also with no box or
    // index to write to.
    EXPECT_EQ(jpatcher_hittest(patcher, nullptr, &code, nullptr, nullptr, 0, 0), -1) << "no view";
}

TEST_F(Geometry, HitTestInsideAnotherMarkedOperationLeavesItsMarks)
{
    t_jbox *a = place("a", 0, 0, 60, 40);
    // Opens an outer mark level and marks the box before the query. A hit test that mistook this
    // mark for one of its own would pass over the box and give code 0 for (10, 20), which lies
    // inside it.
    jpatcher_box_pushtemp(patcher);
    jpatcher_box_settemp(patcher, &a->b_ob, 1);
    t_object *v = view(0, 0);
    int32_t code = 0;
    t_object *box = nullptr;
    long index = 0;
    jpatcher_hittest(patcher, v, &code, &box, &index, 10, 20);
    EXPECT_EQ(code, 1) << "an outer mark does not hide a box from the hit test";
    EXPECT_NE(jpatcher_box_checktemp(patcher, &a->b_ob), 0u);
    jpatcher_box_poptemp(patcher);
    object_free(v);
}

TEST_F(Geometry, NearestBox)
{
    // Made first: front-most.
    t_jbox *over = place("over", 10, 10, 10, 10);
    // It contains all of over, so (15, 15) is inside both. The point (70, 20) is 30 units from
    // this box's right edge at 40 and 30 from the left edge of right at 100, a true tie that only
    // the candidates' order can settle.
    t_jbox *left = place("left", 0, 0, 40, 40);
    t_jbox *right = place("right", 100, 0, 40, 40);
    struct Case {
        const char *what;
        std::vector<t_jbox *> given;
        double x, y;
        const char *expected;
    };
    const Case cases[] = {
        {"equidistant outside both: the earlier candidate", {left, right}, 70, 20, "left"},
        {"equidistant, given the other way", {right, left}, 70, 20, "right"},
        {"inside two: the front-most, whatever the order given", {over, left}, 15, 15, "over"},
        {"inside two, given the other way", {left, over}, 15, 15, "over"},
        {"beyond 10^5 units: none", {left}, 2e5, 0, "none"},
        {"a point that is not a number: none", {left, right}, std::nan(""), 20, "none"},
    };
    for (const Case &c : cases) {
        std::vector<t_atom> atoms = atomsOf(c.given);
        // Starts as a non-null dummy, so the "none" cases pass only if the query itself writes
        // null.
        t_object *found = reinterpret_cast<t_object *>(1);
        ASSERT_EQ(jpatcher_nearestbox(patcher, nullptr, static_cast<long>(atoms.size()), atoms.data(), &found, c.x, c.y),
                  0);
        EXPECT_EQ(idOf(found), c.expected) << c.what;
    }
}

TEST_F(Geometry, SnappingAPointToAnEdge)
{
    place("box", 100, 100, 60, 40);
    struct Case {
        const char *what;
        long mode;
        double x, y;
        bool snaps;
        double ex, ey;
    };
    // The box spans 100 to 160 across and 100 to 140 down, and the tolerance is 5 inclusive: 95 is
    // exactly 5 from the left edge and snaps, 94.99 is 5.01 away and does not. Mode 5 moves y to
    // 100 + 40 / 2 = 120, and mode 6 moves x to 100 + 60 / 2 = 130. Just one coordinate changes
    // per mode, and neither does when nothing snaps.
    const Case cases[] = {
        {"left edge within the tolerance", 1, 95, 300, true, 100, 300},
        {"left edge just beyond it", 1, 94.99, 300, false, 94.99, 300},
        {"top edge", 2, 0, 104, true, 0, 100},
        {"right edge", 3, 165, 0, true, 160, 0},
        {"bottom edge", 4, 0, 136, true, 0, 140},
        {"vertical centre", 5, 0, 123, true, 0, 120},
        {"horizontal centre", 6, 127, 0, true, 130, 0},
        {"no such mode", 7, 100, 100, false, 100, 100},
    };
    for (const Case &c : cases) {
        double x = c.x, y = c.y;
        t_object *found = jpatcher_snappointtoobject(patcher, nullptr, &x, &y, 0, nullptr, 5, 0, nullptr, c.mode);
        EXPECT_EQ(found != nullptr, c.snaps) << c.what;
        EXPECT_DOUBLE_EQ(x, c.ex) << c.what;
        EXPECT_DOUBLE_EQ(y, c.ey) << c.what;
    }
    // The point sits exactly on the box's left edge, so distance cannot explain a miss; only the
    // exclusion list can.
    double x = 100, y = 100;
    t_atom box = zov::objectAtom(jpatcher_getboxfromid(patcher, gensym("box")));
    EXPECT_EQ(jpatcher_snappointtoobject(patcher, nullptr, &x, &y, 0, nullptr, 5, 1, &box, 1), nullptr)
        << "the dragged box is no target";
}

TEST_F(Geometry, SnappingABoxToACord)
{
    t_jbox *s0 = place("s0", 100, 0, 60, 40);
    // Shifted 50 to the right, so its cord to inlet 2 does not run straight down, while the cords
    // from s0 and to d join boxes with the same left edge. That is why tolerance 0 leaves inlet 0
    // alone.
    t_jbox *s2 = place("s2", 150, 0, 60, 40);
    t_jbox *x = place("x", 100, 200, 60, 40, 3, 1);
    t_jbox *d = place("d", 100, 400, 60, 40);
    ASSERT_NE(connect(s0, 0, x, 0), nullptr);
    ASSERT_NE(connect(s2, 0, x, 2), nullptr);
    ASSERT_NE(connect(x, 0, d, 0), nullptr);
    struct Case {
        const char *what;
        std::vector<t_jbox *> excluded;
        double tolerance;
        long skipzero;
        long port;
        long isinlet;
    };
    // Inlet cords are looked at before outlet cords, and among them the highest inlet wins even
    // when a lower one is better aligned. Excluding a box discards the cords to it, so without s0
    // and s2 the outlet cord to d is used, and without d as well the port is -1.
    const Case cases[] = {
        {"skipping inlet 0: inlet 2", {}, 100, 1, 2, 1},
        {"the highest inlet wins", {}, 100, 0, 2, 1},
        {"only the aligned cord within tolerance 0", {}, 0, 0, 0, 1},
        {"an excluded source", {s2}, 100, 0, 0, 1},
        {"an outlet cord only when no inlet cord counts", {s0, s2}, 100, 0, 0, 0},
        {"nothing left", {s0, s2, d}, 100, 0, -1, -1},
    };
    for (const Case &c : cases) {
        std::vector<t_atom> ex = atomsOf(c.excluded);
        // Neither starting value is a result that a case with a port expects, and 99 also shows
        // that the -1 for "nothing left" was really written.
        long port = 99, isinlet = -1;
        double ox = 0, oy = 0, tx = 0, ty = 0;
        jpatcher_snapobjecttoconnection(patcher, &x->b_ob, static_cast<long>(ex.size()), ex.data(), c.tolerance,
                                        c.skipzero, &port, &ox, &oy, &isinlet, &tx, &ty);
        EXPECT_EQ(port, c.port) << c.what;
        // Without a port the remaining outputs carry no meaning and are not compared.
        if (c.port < 0)
            continue;
        // For an inlet cord the own end is near the box's top edge at 200 and the other near the
        // source's bottom at 40. For an outlet cord they are near the bottom at 240 and the top of
        // d at 400. The margin of 5 allows for where the port is drawn.
        EXPECT_EQ(isinlet, c.isinlet) << c.what;
        // The own end lies on the box, the other on the box at the cord's far end.
        EXPECT_NEAR(oy, c.isinlet ? 200 : 240, 5) << c.what;
        EXPECT_NEAR(ty, c.isinlet ? 40 : 400, 5) << c.what;
    }
}

TEST_F(Geometry, NeighboursKeepTheNearestUpToTheMaximum)
{
    t_jbox *own = place("own", 100, 100, 40, 20);  // bottom centre (120, 120)
    // Made in reverse: in the box list at distances 5, 9, 3.
    place("d3", 103, 120, 40, 20);
    place("d9", 109, 120, 40, 20);
    place("d5", 105, 120, 40, 20);
    struct Case {
        const char *what;
        long flags;
        long maximum;
        bool excludeTestBoxes;
        const char *expected;
    };
    // With room for two, d5 and d9 fill the result first, then d3 at distance 3 has to push out
    // d9. Stopping once the array is full would give "d5 d9". The survivors stay in box-list order
    // and are not sorted by distance.
    const Case cases[] = {
        {"two of three at 5, 9, 3: the ones at 5 and 3", 0, 2, false, "d5 d3"},
        {"room for all", 0, 10, false, "d5 d9 d3"},
        {"their class excluded", 0, 10, true, ""},
    };
    for (const Case &c : cases) {
        // The call takes no count for this list, so the last entry has to mark its end.
        t_symbol *excluded[] = {gensym("testbox"), gensym("")};
        long count = -1;
        t_atom *atoms = nullptr;
        jpatcher_getneighbors(patcher, &own->b_ob, c.flags, c.maximum, c.excludeTestBoxes ? excluded : nullptr, &count,
                              &atoms);
        EXPECT_EQ(idsOf(count, atoms), c.expected) << c.what;
        // The array belongs to the caller and must be released for each case; it may be null when
        // nothing was found.
        if (atoms)
            sysmem_freeptr(atoms);
    }
}

TEST_F(Geometry, ConnectedClosureFollowsCordsDownstream)
{
    t_jbox *a = place("a", 0, 0, 40, 20), *b = place("b", 0, 50, 40, 20), *c = place("c", 0, 100, 40, 20);
    t_jbox *up = place("up", 100, 0, 40, 20);
    place("alone", 200, 0, 40, 20);
    connect(a, 0, b, 0);
    connect(b, 0, c, 0);
    connect(up, 0, b, 0);
    // With this cord a walk from b comes back to b, so the walk ends only if it remembers the
    // boxes it has seen.
    connect(c, 0, a, 0);  // a loop back
    struct Case {
        std::vector<t_jbox *> given;
        const char *expected;  // in box-list order: the newest box first
    };
    // The given box is part of its own result. From b the walk reaches c and a but not up, because
    // cords are followed from outlet to inlet only; starting at up adds it in front, as the newer
    // box.
    const Case cases[] = {{{b}, "c b a"}, {{up}, "up c b a"}, {{c}, "c b a"}};
    for (const Case &k : cases) {
        std::vector<t_atom> given = atomsOf(k.given);
        long count = 0;
        t_atom *atoms = nullptr;
        jpatcher_findconnected(patcher, static_cast<long>(given.size()), given.data(), &count, &atoms);
        EXPECT_EQ(idsOf(count, atoms), k.expected);
        if (atoms)
            sysmem_freeptr(atoms);
    }
    // The walk keeps its marks in b_temp, so a word left set would disturb the next marked
    // operation.
    for (t_object *box : zov::patcher::listedBoxes(patcher))
        EXPECT_EQ(reinterpret_cast<t_jbox *>(box)->b_temp, 0u) << "the words are left clear";
}

TEST_F(Geometry, ConnectedClosureInsideAMarkLevelIsRefused)
{
    t_jbox *a = place("a", 0, 0, 40, 20), *b = place("b", 0, 50, 40, 20);
    connect(a, 0, b, 0);
    jpatcher_box_pushtemp(patcher);
    // The marked box is the very one the walk from a would reach, so a walk that went ahead could
    // mix its marks with this one.
    jpatcher_box_settemp(patcher, &b->b_ob, 1);
    t_atom given = zov::objectAtom(a);
    long count = -1;
    // Count and pointer start as dummies, so the refusal must write 0 and null itself; a caller
    // that frees a non-null array would otherwise free a stray pointer.
    t_atom *atoms = reinterpret_cast<t_atom *>(1);
    jpatcher_findconnected(patcher, 1, &given, &count, &atoms);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(atoms, nullptr);
    EXPECT_NE(jpatcher_box_checktemp(patcher, &b->b_ob), 0u) << "the open level keeps its marks";
    // The refusal is reported once, and the message names the function that was called.
    const std::vector<std::string> lines = consoleTexts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("jpatcher_findconnected"), std::string::npos);
    jpatcher_box_poptemp(patcher);
}

TEST_F(Geometry, AChainOfAHundredThousandBoxesIsMarkedWithoutRecursion)
{
    // Large enough that a walk with one nested call per box would risk exhausting the stack.
    const int n = 100000;
    std::vector<t_jbox *> chain;
    chain.reserve(n);
    for (int i = 0; i < n; ++i)
        chain.push_back(place(("c" + std::to_string(i)).c_str(), 0, 30.0 * i, 40, 20));
    for (int i = 0; i + 1 < n; ++i)
        ASSERT_NE(connect(chain[i], 0, chain[i + 1], 0), nullptr);
    // Marks the boxes reached from the first but not the first itself, as no cord leads back to
    // it: 99999 of 100000.
    jpatcher_markconnected(patcher, &chain[0]->b_ob);
    int marked = 0;
    for (t_jbox *b : chain)
        marked += b->b_temp == 1;
    EXPECT_EQ(marked, n - 1) << "every box downstream of the first";
    // This call leaves its marks behind for the caller, so they are cleared by hand before the
    // next query uses the same words.
    for (t_jbox *b : chain)
        b->b_temp = 0;
    t_atom first = zov::objectAtom(chain[n / 2]);
    long count = 0;
    t_atom *atoms = nullptr;
    jpatcher_findconnected(patcher, 1, &first, &count, &atoms);
    // The closure includes its starting box, unlike the marking above: c50000 to c99999 makes
    // 50000.
    EXPECT_EQ(count, n - n / 2);
    if (atoms)
        sysmem_freeptr(atoms);
}

TEST_F(Geometry, AttributeQueries)
{
    t_jbox *a = place("a", 0, 0, 40, 20);
    place("b", 0, 50, 40, 20);
    a->b_hidden = 1;
    struct Case {
        const char *what;
        const char *attribute;
        long operation;
        long invert;
        std::vector<t_atom> value;
        const char *expected;
        size_t errors;
    };
    const t_atom one = zov::longAtom(1);
    // Box a has hidden 1 and b has 0, so against 1 operation -1 keeps b and operation 1 keeps a,
    // equality included. Inverting turns a failed comparison into a match, hence "b a" for the
    // unknown operation, but a box without the attribute is dropped either way. Two errors mean
    // one for each box.
    const Case cases[] = {
        {"equal", "hidden", 0, 0, {one}, "a", 0},
        {"equal, inverted", "hidden", 0, 1, {one}, "b", 0},
        {"less than", "hidden", -1, 0, {one}, "b", 0},
        {"not less than", "hidden", 1, 0, {one}, "a", 0},
        {"a whole rectangle", "patching_rect", 0, 0,
         {zov::floatAtom(0), zov::floatAtom(0), zov::floatAtom(40), zov::floatAtom(20)}, "a", 0},
        {"another count: no match", "hidden", 0, 0, {one, one}, "", 0},
        {"an array compared by order", "patching_rect", -1, 0,
         {zov::floatAtom(0), zov::floatAtom(0), zov::floatAtom(0), zov::floatAtom(0)}, "", 2},
        {"a symbol compared by order", "id", -1, 0, {zov::symbolAtom(gensym("a"))}, "", 2},
        {"an unknown operation", "hidden", 5, 0, {one}, "", 2},
        {"an unknown operation, inverted", "hidden", 5, 1, {one}, "b a", 2},
        {"no such attribute", "nosuch", 0, 1, {one}, "", 0},
    };
    for (const Case &c : cases) {
        // Rebuilt for each case because the query filters this array in place: count goes in as
        // the number of candidates and comes back as the number of matches.
        std::vector<t_atom> boxes;
        for (t_object *box : zov::patcher::listedBoxes(patcher))
            boxes.push_back(zov::objectAtom(box));
        long count = static_cast<long>(boxes.size());
        std::vector<t_atom> value = c.value;
        ASSERT_EQ(jpatcher_queryattr(patcher, gensym(c.attribute), c.operation, c.invert, static_cast<long>(value.size()),
                                     value.data(), &count, boxes.data()),
                  0)
            << c.what;
        EXPECT_EQ(idsOf(count, boxes.data()), c.expected) << c.what;
        // The expected numbers are per case and fall back to 0 after cases with 2, so this relies
        // on consoleTexts giving only what was written since its last call.
        EXPECT_EQ(consoleTexts().size(), c.errors) << c.what;
    }
    long count = 1;
    t_atom box = zov::objectAtom(a);
    EXPECT_EQ(jpatcher_queryattr(patcher, gensym("hidden"), 0, 0, 0, nullptr, &count, &box), -1) << "no value";
}

TEST_F(Geometry, SpanOfBoxesAndTheCordsBetweenThem)
{
    t_jbox *a = place("a", 0, 0, 40, 20);
    t_jbox *b = place("b", 100, 100, 40, 20);
    t_jbox *c = place("c", 600, 600, 40, 20);
    t_jpatchline *line = connect(a, 0, b, 0);
    ASSERT_NE(line, nullptr);
    // The midpoint lies outside both boxes, to the right and above, so it shows in the span
    // whenever the cord counts: x runs from 0 to 300 and y from -50 to 120, giving a height of
    // 170.
    t_atom midpoint[2] = {zov::floatAtom(300), zov::floatAtom(-50)};
    ASSERT_EQ(object_attr_setvalueof(line, gensym("midpoints"), 2, midpoint), ZOV_ERR_NONE);
    struct Case {
        const char *what;
        std::vector<t_jbox *> boxes;
        long locked, presentation;  // -1: no view
        bool hideCord;
        t_rect expected;
    };
    // Without the cord, a and b span 140 by 120. A hidden cord drops out only in a locked view.
    // For a and c the cord is ignored because its other end, b, is not in the set, leaving 640 by
    // 620.
    const Case cases[] = {
        {"two boxes and their cord's midpoint", {a, b}, -1, 0, false, {0, -50, 300, 170}},
        {"in a patching view", {a, b}, 0, 0, false, {0, -50, 300, 170}},
        {"a hidden cord in a locked view", {a, b}, 1, 0, true, {0, 0, 140, 120}},
        {"a hidden cord in an unlocked view", {a, b}, 0, 0, true, {0, -50, 300, 170}},
        {"one end only: no cord", {a, c}, -1, 0, false, {0, 0, 640, 620}},
    };
    for (const Case &k : cases) {
        // Written in both directions, so a cord hidden by one case is shown again for the next.
        object_attr_setlong(line, gensym("hidden"), k.hideCord ? 1 : 0);
        std::vector<t_atom> atoms = atomsOf(k.boxes);
        t_object *v = k.locked < 0 ? nullptr : view(k.locked, k.presentation);
        t_rect r{-1, -1, -1, -1};
        ASSERT_EQ(jpatcher_boxspan(patcher, v, static_cast<long>(atoms.size()), atoms.data(), &r), ZOV_ERR_NONE);
        EXPECT_DOUBLE_EQ(r.x, k.expected.x) << k.what;
        EXPECT_DOUBLE_EQ(r.y, k.expected.y) << k.what;
        EXPECT_DOUBLE_EQ(r.width, k.expected.width) << k.what;
        EXPECT_DOUBLE_EQ(r.height, k.expected.height) << k.what;
        if (v)
            object_free(v);
    }
    // Every box hidden in a locked view, and no cords: nothing.
    object_free(line);
    a->b_hidden = b->b_hidden = 1;
    t_object *locked = view(1, 0);
    std::vector<t_atom> atoms = atomsOf({a, b});
    // Starts at -1 so that the zeros below prove the empty span was written and not just left
    // over.
    t_rect r{-1, -1, -1, -1};
    jpatcher_boxspan(patcher, locked, 2, atoms.data(), &r);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.height, 0);
    object_free(locked);
}

} // namespace geometrytest
