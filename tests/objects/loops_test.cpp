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

/* A loop hanging off one of a fan-out's outlets overflows: the unwinding stops the rest of
   the send it overflowed in, so a later cord of the same outlet is not served; a fan-out fed
   from another send is inside that send and sends nothing more, while one fed directly starts
   a send of its own for each outlet. Outlets to the right of the loop's have sent already. */
TEST_F(Loops, AFanOutStopsOnceALoopOffOneOfItsOutletsOverflows)
{
    struct Case {
        const char *box;
        bool fedFromASend;
        std::vector<std::string> expected;
    } cases[] = {
        {"t i i", false, {"0 int 5"}},
        {"t i i", true, {}},
        {"t i i i", true, {"2 int 5"}},
    };
    for (const Case &c : cases) {
        t_object *t = make(c.box);
        ASSERT_NE(t, nullptr) << c.box;
        t_object *head = c.fedFromASend ? make("t i") : t;
        if (c.fedFromASend)
            connect(head, 0, t, 0);
        t_object *loop = make("+ 1");
        ASSERT_NE(loop, nullptr);
        connect(loop, 0, loop, 0);
        watchAll(t);
        /* Cords made by code fire newest first: the loop's before the probe's. */
        connect(t, 1, loop, 0);
        runOnSmallStack(head, "5");
        EXPECT_EQ(heard(), c.expected) << c.box << (c.fedFromASend ? " fed from a send" : "");
        EXPECT_EQ(zov::outletOverflowCount(), 0) << c.box;
        release(loop);
        if (head != t)
            release(head);
        release(t);
    }
}

} // namespace
