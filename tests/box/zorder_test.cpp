/*
 * Checks the back-to-front order of a patcher's boxes as they are added, sent to the back and
 * deleted. The fixture makes boxes with an id and a background flag, and stackOf turns the
 * patcher's list into ids, so a test compares the whole stack by name. Moves asked for during a
 * walk of the list show their effect after the queues have run.
 */
#include <string>
#include <vector>

#include "boxtest.h"
#include "box/boxzorder.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"

namespace {

using zovtest::BoxTest;

// Index 0 is the back of the stack, so the ids come out from the back to the front.
std::vector<std::string> stackOf(t_jpatcher *p)
{
    std::vector<std::string> ids;
    for (t_atom_long i = 0, n = linklist_getsize(p->boxes); i < n; ++i)
        ids.push_back(static_cast<t_jbox *>(linklist_getindex(p->boxes, i))->b_id->s_name);
    return ids;
}


class ZOrderTest : public BoxTest {
protected:
    /* A box made as the editor makes one: linked at index 0, then brought to the front. */
    t_jbox *boxAt(const char *id, int background)
    {
        return make(std::string(R"({"zovclass": "testbox", "patching_rect": [0, 0, 20, 20], "orderfront": 1, "id": ")") +
                    id + R"(", "background": )" + std::to_string(background) + "}");
    }
};

TEST_F(ZOrderTest, ANewBoxLandsInFrontOfItsOwnLayer)
{
    ASSERT_NE(boxAt("back", 1), nullptr);
    ASSERT_NE(boxAt("front", 0), nullptr);
    ASSERT_NE(boxAt("newer", 0), nullptr);
    EXPECT_EQ(stackOf(patcher), (std::vector<std::string>{"back", "front", "newer"}));
    // The second background box goes to index 1: in front of "back", but still behind both
    // foreground boxes, although it is the newest.
    ASSERT_NE(boxAt("backtoo", 1), nullptr);
    EXPECT_EQ(stackOf(patcher), (std::vector<std::string>{"back", "backtoo", "front", "newer"}));
}

TEST_F(ZOrderTest, AMoveDeferredForAFreedBoxIsDroppedWithIt)
{
    t_jbox *first = boxAt("first", 0);
    t_jbox *doomed = boxAt("doomed", 0);
    t_jbox *last = boxAt("last", 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(doomed, nullptr);
    ASSERT_NE(last, nullptr);
    // Asked while the list is walked, both moves wait for the main thread's queue.
    struct Asked {
        t_jbox *first, *doomed, *last;
    } asked{first, doomed, last};
    linklist_funall(patcher->boxes, zov::asMethod(+[](t_jbox *b, Asked *a) {
                        if (b == a->last) {
                            // Both calls return 0 although neither box has moved yet: the answer
                            // means the move was accepted, not that it was done.
                            EXPECT_EQ(jbox_sendtoback(a->doomed), 0);
                            EXPECT_EQ(jbox_sendtoback(a->last), 0);
                        }
                        return 0L;
                    }),
                    &asked);
    EXPECT_EQ(stackOf(patcher), (std::vector<std::string>{"first", "doomed", "last"})) << "nothing moved in the walk";
    // Deleted between the request and the queue run, so the waiting move for "doomed" has no box
    // left to act on. The move for "last" still runs and puts it behind "first".
    object_method(patcher, gensym("deleteobj"), doomed);
    zovtest::runQueues();
    EXPECT_EQ(stackOf(patcher), (std::vector<std::string>{"last", "first"}));
}

} // namespace
