/*
 * Follows a box's redraw request from the call to the line that a view of the patcher hears. A
 * request leaves its kind on the box, and running the queue sends one notification for each
 * waiting box and clears the kind. Without a visible view nothing is queued, and the request waits
 * until a call asks for it. The fixture swaps in its own answer about visibility and restores the
 * services afterwards. The last test makes patchers and requests on other threads while the main
 * thread serves the queue.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "box/boxseams.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"
#include "patcher/standins.h"
#include "../box/boxtest.h"

namespace {

// Compares whole lines, because "boxnotify redraw" is also the start of "boxnotify redrawcontents"
// and a search for part of the line would count both.
size_t redrawCount(const std::vector<std::string> &heard, const std::string &line)
{
    size_t n = 0;
    for (const std::string &h : heard)
        n += h == line;
    return n;
}

class PatcherRedraw : public zovtest::BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        // The services are set for the whole program and not for one test, so they are kept here
        // and handed back in TearDown.
        saved_ = zov::box::boxServices();
        // Starts from a copy, so that the visibility answer is the only service that changes.
        zov::box::BoxServices s = saved_;
        s.viewIsVisible = [](t_object *) -> long { return 1; };
        zov::box::setBoxServices(s);
        t_atom a = zov::objectAtom(patcher);
        patcherView = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &a));
    }
    void TearDown() override
    {
        zov::box::setBoxServices(saved_);
        BoxTest::TearDown();
    }
    std::vector<std::string> heard() const { return zov::patcher::viewNotifications(patcherView); }

    t_object *patcherView = nullptr;

private:
    zov::box::BoxServices saved_;
};

TEST_F(PatcherRedraw, TheLastRequestBeforeTheQueueRunsDecidesTheKind)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 10, 10);
    t_jbox *b = makeAt(zovtest::kPlainBox, 10, 60);
    // Making boxes may queue redraws of its own; serving them first keeps them out of the counts.
    zovtest::runQueues();
    const std::vector<std::string> before = heard();
    // The two boxes get the same two requests in opposite order. The later one wins, so a is told
    // of its contents and b of a full redraw, one of each.
    jbox_redraw(a);
    jbox_redrawcontents(a);
    jbox_redrawcontents(b);
    jbox_redraw(b);
    EXPECT_EQ(heard(), before) << "nothing is told before the queue runs";
    zovtest::runQueues();
    const std::vector<std::string> after = heard();
    EXPECT_EQ(redrawCount(after, "boxnotify redrawcontents") - redrawCount(before, "boxnotify redrawcontents"), 1u);
    EXPECT_EQ(redrawCount(after, "boxnotify redraw") - redrawCount(before, "boxnotify redraw"), 1u);
    // A kind of 0 means that nothing is waiting for the box.
    EXPECT_EQ(a->b_redrawkind, 0);
    EXPECT_EQ(b->b_redrawkind, 0);
}

TEST_F(PatcherRedraw, ManyRequestsCostOneNotificationPerBox)
{
    std::vector<t_jbox *> boxes;
    for (int i = 0; i < 50; ++i)
        boxes.push_back(makeAt(zovtest::kPlainBox, 10, 10 + 30 * i));
    zovtest::runQueues();
    const size_t before = redrawCount(heard(), "boxnotify redraw");
    // Twenty rounds over 50 boxes make 1000 requests, which must end as 50 notifications.
    for (int round = 0; round < 20; ++round)
        for (t_jbox *b : boxes)
            jbox_redraw(b);
    zovtest::runQueues();
    EXPECT_EQ(redrawCount(heard(), "boxnotify redraw") - before, boxes.size());
    zovtest::runQueues();
    EXPECT_EQ(redrawCount(heard(), "boxnotify redraw") - before, boxes.size()) << "nothing is left pending";
}

TEST_F(PatcherRedraw, WithoutAVisibleViewRedrawsWaitUntilAskedFor)
{
    zov::box::BoxServices s = zov::box::boxServices();
    // Replaces the fixture's answer for this test; TearDown puts back the services saved before
    // either change.
    s.viewIsVisible = [](t_object *) -> long { return 0; };
    zov::box::setBoxServices(s);
    t_jbox *a = makeAt(zovtest::kPlainBox, 10, 10);
    t_jbox *b = makeAt(zovtest::kPlainBox, 10, 60);
    zovtest::runQueues();
    const size_t before = heard().size();
    jbox_redrawcontents(a);
    jbox_redraw(b);
    zovtest::runQueues();
    EXPECT_EQ(heard().size(), before) << "not queued without a visible view";
    // Sends the waiting request of this one box; b's stays until the patcher is asked for all that
    // is pending.
    jbox_boxnotifyredrawifspooled(a);
    EXPECT_EQ(heard().back(), "boxnotify redrawcontents");
    jpatcher_redrawpendingnow(patcher);
    EXPECT_EQ(heard().back(), "boxnotify redraw");
    // Two lines in all: a's request, already sent, is not repeated by the call for the whole
    // patcher.
    EXPECT_EQ(heard().size(), before + 2);
}

TEST_F(PatcherRedraw, ThreadsMakePatchersRenameAndRequestRedrawsTogether)
{
    // A loading thread makes patchers, the scheduler's side requests redraws, and the main
    // thread names patchers, sets the placeholder colour and serves the redraw queue.
    std::vector<t_jbox *> boxes;
    for (int i = 0; i < 8; ++i)
        boxes.push_back(makeAt(zovtest::kPlainBox, 10, 10 + 30 * i));
    // Written by the loading thread and read by the other two, so it has to be atomic.
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int i = 0; i < 100; ++i) {
            auto *p = static_cast<t_jpatcher *>(jpatcher_new(gensym("jpatcher"), 0, nullptr));
            ASSERT_NE(p, nullptr);
            // The main thread gives its own patcher this name too, so both threads work on the
            // same name at once.
            object_attr_setsym(p, gensym("globalpatchername"), gensym("shared"));
            object_free(p);
        }
        done = true;
    });
    std::thread redraws([&] {
        while (!done)
            for (t_jbox *b : boxes)
                jbox_redrawcontents(b);
    });
    // Runs at least ten rounds even if the loader finishes early. Odd and even rounds use
    // different names and colours, so each round makes a real change.
    for (int i = 0; !done || i < 10; ++i) {
        object_attr_setsym(patcher, gensym("globalpatchername"), gensym(i % 2 ? "shared" : "mine"));
        t_jrgba c{i % 2 ? 1.0 : 0.5, 0.5, 0.5, 1};
        object_attr_setcolor(&patcher->ob, gensym("boguscolor"), &c);
        zovtest::runQueues();
    }
    // Both threads end before the last run of the queue, so no request can arrive after it and
    // each box must finish with nothing waiting.
    loader.join();
    redraws.join();
    zovtest::runQueues();
    for (t_jbox *b : boxes)
        EXPECT_EQ(b->b_redrawkind, 0);
}

} // namespace
