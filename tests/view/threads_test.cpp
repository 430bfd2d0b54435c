/* Boxes made, moved and freed on another thread while a view of their patcher paints. The view
   reads a box only while it is alive, and lets go of its component when the box's "free"
   reaches the main thread; the box's memory waits for that. A moved box's cords are placed
   again on the main thread. Run under ThreadSanitizer and
   AddressSanitizer as well as in the plain build. */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "viewtest.h"
#include "box/boxaccessors.h"
#include "kernel/symbols.h"
#include "kernel/dispatch.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patchernotify.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"

using zov::view::PatcherComponent;
using zovtest::kPaint;
using zovtest::runQueues;
using zovtest::ViewTest;

namespace {

TEST_F(ViewTest, ABoxFreedOnAnotherThreadIsNotPaintedAndGoesWithItsFree)
{
    t_jbox *box = makeAt(zovtest::kPlainBox, 20, 30, 40, 20);
    t_object *view = newView();
    patcherview_set_locked(view, 1);
    PatcherComponent *c = canvas(view);
    c->setSize(300, 200);
    const t_rect area{0, 0, 100, 80};
    ASSERT_EQ(juce_color_from_jrgba(&kPaint), pixel(c->createPatcherSnapshot(&area, false, true), 40, 40));

    std::thread([box] { object_free(&box->b_ob); }).join();
    // Its "free" waits for the main thread: the component is still there and must not read it.
    zov::view::BoxComponent *bc = c->boxComponentFromBox(&box->b_ob);
    ASSERT_NE(nullptr, bc);
    EXPECT_TRUE(zov::patcher::objectIsGoing(&box->b_ob));
    bc->repaint();  // drops its cached image: the next snapshot paints it again
    const juce::Image shot = c->createPatcherSnapshot(&area, false, true);
    EXPECT_NE(juce_color_from_jrgba(&kPaint), pixel(shot, 40, 40)) << "a box that is going paints nothing";
    c->updateVisibilityOfContent(false, true);  // a lock switch walks every component

    runQueues();
    EXPECT_EQ(nullptr, c->boxComponentFromBox(&box->b_ob));
    EXPECT_TRUE(c->getBoxComponents().empty());
    EXPECT_FALSE(zov::patcher::objectIsGoing(&box->b_ob)) << "its memory went after the views heard";
}

/* The patcher and its views go before the box's "free" reaches the main thread: the delivery
   finds no view and still releases the box's memory (the leak check would see it). */
TEST_F(ViewTest, ABoxFreedOnAnotherThreadOutlivesNoPatcher)
{
    t_jpatcher *other = zovtest::newPatcher();
    t_jbox *box = make(R"({"zovclass": "testbox", "patching_rect": [10, 10, 40, 20]})", other);
    ASSERT_NE(nullptr, box);
    t_atom a;
    atom_setobj(&a, other);
    auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &a));
    ASSERT_NE(nullptr, view);
    ASSERT_NE(nullptr, canvas(view)->boxComponentFromBox(&box->b_ob));
    std::thread([box] { object_free(&box->b_ob); }).join();
    EXPECT_TRUE(zov::patcher::objectIsGoing(&box->b_ob));
    object_free(other);  // frees the view, whose component lets the going box alone
    runQueues();
    EXPECT_FALSE(zov::patcher::objectIsGoing(&box->b_ob));
}

/* The paint of the bare test box in this file: it says it is painting and lingers until the
   other thread has started freeing a box (or has finished), so that a free and a paint overlap
   unless something keeps them apart. The wait's deadline is only a hang guard. */
std::atomic<bool> g_inPaint{false};
std::atomic<bool> g_freeing{false};
std::atomic<bool> g_workerDone{false};

void lingeringPaint(t_object *, t_object *)
{
    g_inPaint = true;
    const auto hangGuard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!g_freeing && !g_workerDone && std::chrono::steady_clock::now() < hangGuard)
        std::this_thread::yield();
    g_inPaint = false;
}

/* Another thread makes boxes and frees each while the main thread is painting it; the main
   thread delivers notifications and paints without pause. ThreadSanitizer checks that the
   two never touch a box at once. */
TEST_F(ViewTest, BoxesMadeAndFreedOnAnotherThreadWhileTheViewPaints)
{
    static const bool added = [] {
        class_addmethod(class_findbyname(gensym("box"), gensym(zovtest::kBareBox)), zov::asMethod(&lingeringPaint),
                        "paint", ATOM_NOTCALLABLE, 0);
        return true;
    }();
    ASSERT_TRUE(added);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    c->setSize(400, 300);
    const t_rect area{0, 0, 300, 200};
    constexpr int kBoxes = 40;
    g_freeing = false;
    g_workerDone = false;
    std::atomic<bool> done{false};
    std::atomic<int> freedWhilePainting{0};
    std::thread worker([&] {
        for (int i = 0; i < kBoxes; ++i) {
            t_jbox *b = makeAt(zovtest::kBareBox, 10 + (i % 10) * 25, 10 + (i % 7) * 25, 20, 20);
            const auto hangGuard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!g_inPaint && std::chrono::steady_clock::now() < hangGuard)
                std::this_thread::yield();
            if (g_inPaint)
                freedWhilePainting.fetch_add(1);
            g_freeing = true;  // set before the free, which may wait for the paint to end
            object_free(&b->b_ob);
            g_freeing = false;
        }
        g_workerDone = true;
        done = true;
    });
    while (!done) {
        runQueues();
        for (zov::view::BoxComponent *bc : c->getBoxComponents())
            bc->repaint();  // no cached image: every snapshot paints the boxes again
        c->createPatcherSnapshot(&area, false, true);
    }
    worker.join();
    runQueues();
    EXPECT_GT(freedWhilePainting.load(), 0);
    EXPECT_TRUE(c->getBoxComponents().empty()) << "every box's free reached the view";
    EXPECT_EQ(nullptr, jpatcher_get_firstobject(patcher));
}

/* A box moved on another thread: its cord is placed again on the main thread once the change
   reaches it, as for a move made there. */
TEST_F(ViewTest, TheCordOfABoxMovedOnAnotherThreadFollowsOnTheMainThread)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 20, 20), *b = makeAt(zovtest::kPlainBox, 20, 120);
    t_object *cord = connect(a, 0, b, 0);
    ASSERT_NE(nullptr, cord);
    PatcherComponent *c = canvas(newView());
    ASSERT_TRUE(placedAtItsEnds(c, cord));
    std::thread([b] {
        t_rect r{170, 120, 40, 20};
        jbox_set_patching_rect(&b->b_ob, &r);
    }).join();
    runQueues();
    EXPECT_TRUE(placedAtItsEnds(c, cord));
}

} // namespace
