/* Temporary marks (nested levels, the refused 65th), bulk updates and the cord refreshes a
   moved box causes, and the box-listener list. */
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "cordtest.h"
#include "patcher/patchermarks.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patchermarks.h"
#include "patcher/patcherrecord.h"
#include "patcher/standins.h"

namespace markstest {

using zovtest::CordTest;

// Short forms for marking and asking about one box. Both act on whichever level is current when
// they are called, so the same box can answer differently after a push or a pop.
class Marks : public CordTest {
protected:
    bool marked(t_jbox *b) { return jpatcher_box_checktemp(patcher, &b->b_ob) != 0; }
    void mark(t_jbox *b)
    {
        // The marking call takes a count and a list of atoms, so a single box is passed as a list
        // of one.
        t_atom a = zov::objectAtom(b);
        jpatcher_box_marktemp(patcher, 1, &a);
    }
};

TEST_F(Marks, SixtyFourLevelsNestAndTheSixtyFifthIsRefused)
{
    std::vector<t_jbox *> boxes;
    for (int i = 0; i < 64; ++i)
        boxes.push_back(boxAt(("b" + std::to_string(i)).c_str(), 0, 30.0 * i));
    // Level k marks box k; every level sees only its own box.
    for (int level = 0; level < 64; ++level) {
        jpatcher_box_pushtemp(patcher);
        // Each push doubles the bit: level 0 has 1, level 5 has 32 and level 63 has the top bit.
        // The one is made 64 bits wide first, since shifting a plain int that far is undefined.
        ASSERT_EQ(patcher->markbit, uint64_t{1} << level);
        jpatcher_box_cleartemp(patcher);
        mark(boxes[level]);
        // The boxes below the current one still carry the marks of their own levels. At level 3
        // boxes 0 to 2 must answer no and box 3 yes, which proves that a check looks at one bit
        // only.
        for (int i = 0; i <= level; ++i)
            EXPECT_EQ(marked(boxes[i]), i == level) << "level " << level << ", box " << i;
    }
    EXPECT_TRUE(consoleTexts().empty());
    // Doubling the 64th bit would leave no bit: refused, and nothing is marked inside it.
    jpatcher_box_pushtemp(patcher);
    // Twice the top bit wraps round to 0 in 64 bits, and 0 is also the value outside any level.
    // That is why the mark tried next is reported as made outside a push.
    EXPECT_EQ(patcher->markbit, 0u);
    jpatcher_box_cleartemp(patcher);
    mark(boxes[0]);
    EXPECT_FALSE(marked(boxes[0]));
    const std::vector<std::string> lines = consoleTexts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("more than 64"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "jpatcher_box_marktemp: not inside jpatcher_box_pushtemp!");
    // Its pop gives back the 64th level with its mark; each further pop the level below.
    jpatcher_box_poptemp(patcher);
    // Each level is checked before its own pop, from 63 down to 0, so a pop that skipped or lost a
    // level would show at once.
    for (int level = 63; level >= 0; --level) {
        ASSERT_EQ(patcher->markbit, uint64_t{1} << level);
        EXPECT_TRUE(marked(boxes[level])) << "level " << level;
        // The box one level down must look unmarked from here. Level 0 has nothing below it, so
        // box 1 serves instead.
        EXPECT_FALSE(marked(boxes[level == 0 ? 1 : level - 1])) << "level " << level;
        jpatcher_box_poptemp(patcher);
    }
    EXPECT_EQ(patcher->markbit, 0u);
}

TEST_F(Marks, MarkingOutsideALevelIsReportedAndMarksNothing)
{
    t_jbox *a = boxAt("a", 0, 0);
    // No push came before, so there is no bit to set: the box's mark word stays 0 and one console
    // line is the only effect.
    mark(a);
    EXPECT_EQ(a->b_temp, 0u);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"jpatcher_box_marktemp: not inside jpatcher_box_pushtemp!"});
}

TEST_F(Marks, SetClearAndCountWorkOnTheCurrentLevelOnly)
{
    t_jbox *a = boxAt("a", 0, 0), *b = boxAt("b", 0, 40), *c = boxAt("c", 0, 80);
    jpatcher_box_pushtemp(patcher);
    jpatcher_box_settemp(patcher, &a->b_ob, 1);
    jpatcher_box_pushtemp(patcher);
    jpatcher_box_settemp(patcher, &b->b_ob, 1);
    jpatcher_box_settemp(patcher, &c->b_ob, 1);
    jpatcher_box_settemp(patcher, &c->b_ob, 0);
    // The record carries the patcher, whose current level decides which bit is looked at, and a
    // sum that grows with each call. Here a is marked at the outer level only and c was set and
    // cleared again, which leaves b and a count of 1.
    t_jbox_counttemp_record count{patcher, 0};
    for (t_jbox *box : {a, b, c})
        jbox_counttemp(&box->b_ob, &count);
    EXPECT_EQ(count.count, 1) << "only b at the inner level";
    jbox_cleartemp(&b->b_ob, patcher);
    EXPECT_FALSE(marked(b));
    jpatcher_box_poptemp(patcher);
    EXPECT_TRUE(marked(a)) << "the inner level left the outer mark alone";
    // The mark on b was only ever made at the inner level, so the outer one has never had it.
    EXPECT_FALSE(marked(b));
    jpatcher_box_poptemp(patcher);
}

/* Refreshes of a cord: "linechanged" heard by a view of the patcher. */
class Refresh : public CordTest {
protected:
    void SetUp() override
    {
        CordTest::SetUp();
        t_atom a = zov::objectAtom(patcher);
        view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &a));
        src = boxAt("src", 0, 0);
        dst = boxAt("dst", 0, 100);
        other = boxAt("other", 200, 0);
        line = cordOf({zov::objectAtom(patcher), zov::objectAtom(src), zov::longAtom(0), zov::objectAtom(dst),
                       zov::longAtom(0)});
        ASSERT_NE(line, nullptr);
        // Serves what the setup itself has queued, so it is not counted in the first case.
        zovtest::runQueues();
    }
    // Counts over everything the view has heard so far, so a test has to compare two readings.
    // Each comparison adds 0 or 1.
    size_t refreshes()
    {
        size_t n = 0;
        for (const std::string &h : zov::patcher::viewNotifications(view))
            n += h == "linenotify linechanged";
        return n;
    }
    void move(t_jbox *b, double dy)
    {
        // Works on a copy of the rectangle and changes its y only, so each call is a real move
        // that keeps the box's size.
        t_rect r = b->b_patching_rect;
        r.y += dy;
        jbox_set_patching_rect(&b->b_ob, &r);
    }
    t_object *view = nullptr;
    t_jbox *src = nullptr, *dst = nullptr, *other = nullptr;
    t_jpatchline *line = nullptr;
};

TEST_F(Refresh, CountsWithAndWithoutABulkUpdate)
{
    struct Case {
        const char *what;
        bool bulk;
        std::vector<const char *> moves;
        size_t during;  // refreshes before the finish (or at once without a bulk update)
        size_t after;   // refreshes once finished
    };
    // Outside a bulk update three moves cost three refreshes. Inside one, moves of either end or
    // of both add up to a single refresh, which comes after the finish.
    const Case cases[] = {
        {"each move of an end refreshes", false, {"src", "dst", "src"}, 3, 3},
        {"a box moved twice in a bulk update: once, at the finish", true, {"src", "src"}, 0, 1},
        {"both ends moved: still once", true, {"src", "dst", "dst"}, 0, 1},
        {"a box without cords: none", true, {"other"}, 0, 0},
        {"an empty bulk update: none", true, {}, 0, 0},
    };
    // The cases share one patcher and the boxes stay where earlier rows moved them, so each row
    // measures the growth since its own start.
    for (const Case &c : cases) {
        const size_t before = refreshes();
        if (c.bulk)
            jpatcher_beginbulkupdate(patcher);
        for (const char *id : c.moves)
            move(std::string(id) == "src" ? src : std::string(id) == "dst" ? dst : other, 5);
        // The queue runs while the bulk update is still open; a refresh queued too early would be
        // counted here and not pass as part of the finish.
        zovtest::runQueues();
        EXPECT_EQ(refreshes() - before, c.during) << c.what;
        if (c.bulk)
            jpatcher_finishbulkupdate(patcher);
        zovtest::runQueues();
        EXPECT_EQ(refreshes() - before, c.after) << c.what;
        // The mark level and the bulk count must both be back at 0, so the next row does not start
        // inside an update still open.
        EXPECT_EQ(patcher->markbit, 0u) << c.what;
        EXPECT_EQ(patcher->bulkupdate, 0) << c.what;
    }
}

TEST_F(Refresh, MovingADestinationReordersTheSourcesConnections)
{
    t_jbox *right = boxAt("right", 300, 100);
    t_jpatchline *second = cordOf({zov::objectAtom(patcher), zov::objectAtom(src), zov::longAtom(0),
                                   zov::objectAtom(right), zov::longAtom(0)});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(fire(src), (std::vector<std::string>{"right", "dst"})) << "right to left";
    t_rect r = dst->b_patching_rect;
    // dst starts at x 0, left of the other box at 300; 600 takes it past that box and must swap
    // the firing order.
    r.x = 600;
    jbox_set_patching_rect(&dst->b_ob, &r);
    zovtest::runQueues();
    EXPECT_EQ(fire(src), (std::vector<std::string>{"dst", "right"})) << "dst now lies furthest right";
}

TEST_F(Marks, TheListenerListLastsWhileItHasMembers)
{
    t_object *a = &boxAt("a", 0, 0)->b_ob, *b = &boxAt("b", 0, 40)->b_ob;
    EXPECT_EQ(zov::patcher::boxListeners(patcher), nullptr);
    // The same listener is added twice on purpose: the size below must be 2 and not 3, and one
    // removal must be enough to take it out.
    jpatcher_addboxlistener(patcher, a);
    jpatcher_addboxlistener(patcher, a);
    jpatcher_addboxlistener(patcher, b);
    ASSERT_NE(zov::patcher::boxListeners(patcher), nullptr);
    EXPECT_EQ(linklist_getsize(zov::patcher::boxListeners(patcher)), 2) << "a listener is listed once";
    jpatcher_removeboxlistener(patcher, a);
    EXPECT_NE(zov::patcher::boxListeners(patcher), nullptr);
    jpatcher_removeboxlistener(patcher, b);
    // The list goes away with its last member and is not kept empty, so readers have to expect
    // null.
    EXPECT_EQ(zov::patcher::boxListeners(patcher), nullptr);
    // Removing again once there is no list must simply return.
    jpatcher_removeboxlistener(patcher, b);
}

} // namespace markstest
