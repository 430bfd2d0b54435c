/* Event contexts and user gestures. Run the two-thread test under -DZOV_SANITIZE=thread. */
#include <atomic>
#include <thread>
#include <vector>

#include "kernel/memory.h"
#include "object/eventcontext.h"
#include "objecttest.h"

namespace {

using zovtest::ObjectSystemTest;

// Some tests return with contexts still open, so TearDown ends contexts until none is current.
// Without that, the next test on the same thread would start inside a leftover chain.
class EventContexts : public ObjectSystemTest {
protected:
    void TearDown() override
    {
        while (eventcontext_get())
            eventcontext_end();
    }
};

TEST_F(EventContexts, NestedContextsBeyondThePoolComeFromTheHeap)
{
    std::vector<t_eventcontext *> opened;
    // One context more than the pool holds, so exactly the last has to come from elsewhere. The
    // index goes into ec_detail and identifies each context when the chain is unwound.
    for (int i = 0; i < EVENTCONTEXT_POOL_SIZE + 1; ++i)
        opened.push_back(eventcontext_begin(EVENTCONTEXT_CLASS_SCHEDULER, EVENTCONTEXT_VARIANT_NONE, i, nullptr));
    for (int i = 0; i < EVENTCONTEXT_POOL_SIZE; ++i)
        EXPECT_TRUE(zov::eventcontext_is_pooled(opened[i])) << i;
    EXPECT_FALSE(zov::eventcontext_is_pooled(opened.back()));
    EXPECT_EQ(eventcontext_get(), opened.back());
    // The chain runs straight across the boundary: the heap context links back to the last pooled
    // one.
    EXPECT_EQ(opened.back()->ec_previous, opened[EVENTCONTEXT_POOL_SIZE - 1]);

    for (int i = EVENTCONTEXT_POOL_SIZE; i >= 0; --i) {
        EXPECT_EQ(eventcontext_get(), opened[i]);
        EXPECT_EQ(eventcontext_get()->ec_detail, i);
        eventcontext_end();
    }
    EXPECT_EQ(eventcontext_get(), nullptr);
    // Only pool entries are read after they were ended. The pointer to the heap context is left
    // out, because its memory need not exist any more.
    for (int i = 0; i < EVENTCONTEXT_POOL_SIZE; ++i)
        EXPECT_EQ(opened[i]->ec_inuse, 0) << i;
}

TEST_F(EventContexts, EndingWithNoneCurrentDoesNothing)
{
    eventcontext_end();
    EXPECT_EQ(eventcontext_get(), nullptr);
}

TEST_F(EventContexts, SetSwapsWithoutLinkingAndNewIsNotCurrent)
{
    t_eventcontext *outer = eventcontext_begin(EVENTCONTEXT_CLASS_UI, EVENTCONTEXT_VARIANT_MOUSE, 0, nullptr);
    t_eventcontext *loose = eventcontext_new(EVENTCONTEXT_CLASS_LOADING, EVENTCONTEXT_VARIANT_AZVD, 3, nullptr);
    EXPECT_EQ(eventcontext_get(), outer);
    EXPECT_EQ(eventcontext_set(loose), outer);
    EXPECT_EQ(loose->ec_previous, nullptr);
    // The outer context is made current again before the loose one is freed, so the current
    // context is not a freed one.
    EXPECT_EQ(eventcontext_set(outer), loose);
    eventcontext_free(loose);
    EXPECT_EQ(loose->ec_inuse, 0);
}

TEST_F(EventContexts, FreeingTheSubjectClearsIt)
{
    t_class *c = zovtest::newPlainClass(zovtest::uniqueName("subject"));
    auto *x = static_cast<t_object *>(object_alloc(c));
    eventcontext_begin(EVENTCONTEXT_CLASS_QUEUE, 0, 0, x);
    // Both contexts name the same subject, so clearing only the current one would fail the check
    // on ec_previous.
    eventcontext_begin(EVENTCONTEXT_CLASS_SCHEDULER, 0, 0, x);
    freeobject(x);
    EXPECT_EQ(eventcontext_get()->ec_object, nullptr);
    EXPECT_EQ(eventcontext_get()->ec_previous->ec_object, nullptr);
}

/* Two threads open and close contexts at once, each checking its own chain is intact. */
TEST_F(EventContexts, TwoThreadsShareThePool)
{
    std::atomic<int> broken{0};
    // Each thread writes its id into ec_variant and the depth into ec_detail. An entry handed to
    // both threads at once would then show a foreign id or a wrong depth.
    auto work = [&broken](t_atom_long id) {
        for (int round = 0; round < 2000; ++round) {
            // Depth cycles from 1 to 40: round 39 opens 40 contexts and round 40 opens one again.
            int depth = 1 + round % 40;
            for (int i = 0; i < depth; ++i)
                eventcontext_begin(EVENTCONTEXT_CLASS_MIDI, id, i, nullptr);
            for (int i = depth - 1; i >= 0; --i) {
                t_eventcontext *now = eventcontext_get();
                // The mark is loaded atomically because both threads use the pool at once. Relaxed
                // order is enough, as only the value is compared. Heap contexts skip this check.
                bool pooledButFree =
                    now && zov::eventcontext_is_pooled(now) && __atomic_load_n(&now->ec_inuse, __ATOMIC_RELAXED) != 1;
                if (!now || now->ec_variant != id || now->ec_detail != i || pooledButFree)
                    ++broken;
                eventcontext_end();
            }
            if (eventcontext_get())
                ++broken;
        }
    };
    std::thread a(work, 1);
    std::thread b(work, 2);
    a.join();
    b.join();
    EXPECT_EQ(broken.load(), 0);
}

int g_contextCalls = 0;
std::vector<int> g_order;
void countCall(void *data)
{
    ++g_contextCalls;
    g_order.push_back(*static_cast<int *>(data));
}

TEST_F(EventContexts, GestureSubscribersRunOnceInOrderAtTheEnd)
{
    g_contextCalls = 0;
    g_order.clear();
    int first = 1;
    int second = 2;
    // With no gesture open the answer is 0 and nothing is kept; otherwise 1 would run ahead of 2
    // in the final order.
    EXPECT_EQ(usergesture_add_uvra_undo_subscriber(countCall, &first), 0);
    t_usergesture *g = usergesture_begin(7);
    EXPECT_TRUE(usergesture_isopen(7));
    EXPECT_FALSE(usergesture_isopen(8));
    EXPECT_EQ(usergesture_get(), g);
    EXPECT_EQ(usergesture_add_uvra_undo_subscriber(countCall, &second), 1);
    EXPECT_EQ(usergesture_add_uvra_undo_subscriber(countCall, &first), 1);
    // The same function and data are refused with 0 the second time within one gesture.
    EXPECT_EQ(usergesture_add_uvra_undo_subscriber(countCall, &second), 0);
    EXPECT_EQ(g_contextCalls, 0);
    usergesture_end();
    // The order is that of the accepted additions: second went in before first, which gives 2, 1.
    EXPECT_EQ(g_order, (std::vector<int>{2, 1}));
    EXPECT_EQ(usergesture_get(), nullptr);
    EXPECT_FALSE(usergesture_isopen(7));
}

} // namespace
