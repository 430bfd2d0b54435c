/* Objects whose output comes back to their own input: the sends the classic objects make
   from inside their handlers must stop at the stack limit like any other, whichever way each
   takes out of its outlet. */
#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <vector>

#include "messaging/outlets.h"
#include "objects/objectstest.h"
#include "objects/operators.h"

namespace {

class Loops : public zovtest::ObjectsTest {
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        obj2_init();
    }

    struct LoopStart {
        t_object *x;
        const char *message;
    };

    static void *sendOnThread(void *arg)
    {
        auto *start = static_cast<LoopStart *>(arg);
        send(start->x, 0, start->message);
        outlet_thread_destroy();
        return nullptr;
    }

    /* Sends the message on a thread of its own with a 256 KiB stack, so that a runaway loop
       reaches the limit after a few thousand sends, under the sanitizers too. */
    static void runOnSmallStack(t_object *x, const char *message)
    {
        LoopStart start{x, message};
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 256 * 1024);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, &attributes, sendOnThread, &start), 0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
    }
};

TEST_F(Loops, AnObjectFeedingItselfStopsAtTheStackLimit)
{
    /* Each loop leaves its object one way only: an int out of select's unmatched (untyped)
       outlet, an operator's result, a trigger's int entry, a match's bang (brought back to
       an int by a trigger between), a symbol match's bang. */
    struct Case {
        const char *box;
        long outlet;
        const char *message;
        const char *first;
        const char *via; /* an object the loop passes through, or null */
    } cases[] = {
        {"sel 0", 1, "1", "l int 1", nullptr},
        {"+ 1", 0, "1", "l int 2", nullptr},
        {"t i", 0, "5", "l int 5", nullptr},
        {"sel 0", 0, "0", "l bang", "t 0"},
        {"sel bang", 0, "bang", "l bang", nullptr},
    };
    for (const Case &c : cases) {
        t_object *x = make(c.box);
        ASSERT_NE(x, nullptr) << c.box;
        t_object *via = c.via ? make(c.via) : nullptr;
        if (via) {
            connect(x, c.outlet, via, 0);
            connect(via, 0, x, 0);
        } else {
            connect(x, c.outlet, x, 0);
        }
        watch(x, c.outlet, "l");
        runOnSmallStack(x, c.message);
        std::vector<std::string> lines = heard();
        ASSERT_GT(lines.size(), 50u) << c.box;
        EXPECT_EQ(lines.front(), c.first) << c.box;
        EXPECT_EQ(zov::outletOverflowCount(), 0) << c.box;
        if (via)
            release(via);
        release(x);
    }
}

} // namespace
