/*
 * Tests the registry of event context listeners, the listener that sets the thread's event
 * context, and the rendering switches with the refresh period. The registry tests add listeners to
 * Desktop, send a begin and in some cases an end, then compare a shared log whose order shows who
 * was called and when. The registry is static and outlives a single test, so the fixture takes its
 * listeners out again afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "object/eventcontext.h"
#include "toolkit/juceadditions.h"

using zov::toolkit::ComponentPeer;
using zov::toolkit::Desktop;
using zov::toolkit::EventContextListener;

namespace {

/* Appends "name+type" at begin and "name-" at end to a shared log. */
struct LoggingListener : EventContextListener {
    LoggingListener(std::string n, std::vector<std::string> &l) : name(std::move(n)), log(l) {}
    void eventContextBegin(EventContextType type, void *) override
    {
        log.push_back(name + "+" + std::to_string(type));
        if (removeSelfAtBegin)
            Desktop::removeEventContextListener(this);
    }
    void eventContextEnd() override { log.push_back(name + "-"); }
    std::string name;
    std::vector<std::string> &log;
    bool removeSelfAtBegin = false;
};

class EventContextRegistry : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The registry would otherwise keep pointers into a destroyed fixture. Removing a listener
        // that was not added, or has already removed itself, does nothing, so one loop serves
        // these tests.
        for (LoggingListener *l : {&a, &b, &c})
            Desktop::removeEventContextListener(l);
    }
    std::vector<std::string> log;
    LoggingListener a{"a", log}, b{"b", log}, c{"c", log};
};

} // namespace

TEST_F(EventContextRegistry, CallsTheLastAddedFirstForBeginAndEnd)
{
    Desktop::addEventContextListener(&a);
    Desktop::addEventContextListener(&b);
    Desktop::notifyBeginEventContext(EventContextListener::paintContext, nullptr);
    Desktop::notifyEndEventContext();
    // b was added last and is called first. The end keeps that order instead of unwinding it, so
    // b- comes before a-.
    EXPECT_EQ(log, (std::vector<std::string>{"b+3", "a+3", "b-", "a-"}));
}

TEST_F(EventContextRegistry, IgnoresDuplicatesNullsAndUnknownRemovals)
{
    // A baseline, because the registry may already hold listeners from elsewhere in the process.
    // Of the five calls below, just the first add changes the count.
    const int before = Desktop::numEventContextListeners();
    Desktop::addEventContextListener(&a);
    Desktop::addEventContextListener(&a);
    Desktop::addEventContextListener(nullptr);
    Desktop::removeEventContextListener(&b);
    Desktop::removeEventContextListener(nullptr);
    EXPECT_EQ(Desktop::numEventContextListeners(), before + 1);
    Desktop::notifyBeginEventContext(EventContextListener::mouseContext, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a+0"}));
}

TEST_F(EventContextRegistry, AListenerRemovingItselfAtBeginIsNotCalledAgain)
{
    Desktop::addEventContextListener(&a);
    Desktop::addEventContextListener(&b);
    Desktop::addEventContextListener(&c);
    c.removeSelfAtBegin = true;
    Desktop::notifyBeginEventContext(EventContextListener::keyContext, nullptr);
    Desktop::notifyEndEventContext();
    // c goes first and leaves during its own begin. That neither skips nor repeats b and a, and
    // the end then reaches those two alone.
    EXPECT_EQ(log, (std::vector<std::string>{"c+1", "b+1", "a+1", "b-", "a-"}));
}

TEST_F(EventContextRegistry, AListenerRemovingAnEarlierOneSkipsIt)
{
    struct Remover : LoggingListener {
        using LoggingListener::LoggingListener;
        LoggingListener *victim = nullptr;
        void eventContextBegin(EventContextType type, void *param) override
        {
            LoggingListener::eventContextBegin(type, param);
            Desktop::removeEventContextListener(victim);
        }
    } remover{"r", log};
    remover.victim = &a;
    Desktop::addEventContextListener(&a);
    Desktop::addEventContextListener(&b);
    Desktop::addEventContextListener(&remover);
    Desktop::notifyBeginEventContext(EventContextListener::windowContext, nullptr);
    // TearDown does not know this local listener, so it must be removed before it goes out of
    // scope.
    Desktop::removeEventContextListener(&remover);
    // Calls run from the last added to the first: r, b, a. By the time a's turn would come it is
    // gone, so there is no a+4.
    EXPECT_EQ(log, (std::vector<std::string>{"r+4", "b+4"}));
}

TEST(PatcherviewEventContextListener, MapsTypesToEventContextKinds)
{
    const struct {
        int type;
        t_atom_long kind;
    } cases[] = {{0, 0x200}, {1, 0x300}, {2, 0x100}, {3, 0x302}, {4, 0x303}, {5, 0}, {-1, 0}, {1000, 0}};
    for (const auto &row : cases)
        EXPECT_EQ(zov::toolkit::PatcherviewEventContextListener::kindForType(row.type), row.kind) << row.type;
}

TEST(PatcherviewEventContextListener, SetsTheThreadsEventContextForTheBracket)
{
    zov::toolkit::PatcherviewEventContextListener listener;
    int view = 0;
    t_eventcontext *before = eventcontext_get();
    listener.eventContextBegin(EventContextListener::paintContext, &view);
    t_eventcontext *inside = eventcontext_get();
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->ec_class, EVENTCONTEXT_CLASS_UI);
    EXPECT_EQ(inside->ec_variant, EVENTCONTEXT_VARIANT_PAINT);
    EXPECT_EQ(inside->ec_object, reinterpret_cast<t_object *>(&view));
    // Begins a second context inside the first. Ending it must bring back the same outer context
    // pointer, and the second end the one found at the start, so begins and ends have to be
    // paired.
    listener.eventContextBegin(static_cast<EventContextListener::EventContextType>(2), nullptr);
    EXPECT_EQ(eventcontext_get()->ec_variant, EVENTCONTEXT_VARIANT_COMMAND);
    listener.eventContextEnd();
    EXPECT_EQ(eventcontext_get(), inside);
    listener.eventContextEnd();
    EXPECT_EQ(eventcontext_get(), before);
}

TEST(RenderingSwitches, HoldWhatIsSetAndIgnoreNonFiniteValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Desktop::setScrollMultiplier(3.5f);
    // A rejected value leaves the 3.5 set before it, not a default.
    for (float bad : {nan, inf, -inf})
        Desktop::setScrollMultiplier(bad);
    EXPECT_EQ(Desktop::getScrollMultiplier(), 3.5f);
    Desktop::setScrollMultiplier(6.0f);

    Desktop::setMaximumCharacterHeightForSubpixelAntialiasing(12.0f);
    for (float bad : {nan, inf, -inf})
        Desktop::setMaximumCharacterHeightForSubpixelAntialiasing(bad);
    EXPECT_EQ(Desktop::getMaximumCharacterHeightForSubpixelAntialiasing(), 12.0f);
    Desktop::setMaximumCharacterHeightForSubpixelAntialiasing(16.0f);

    const struct {
        void (*set)(bool);
        bool (*get)();
    } flags[] = {{&Desktop::setNativeTextRendering, &Desktop::getNativeTextRendering},
                 {&Desktop::setInsideNativePopupMenu, &Desktop::getInsideNativePopupMenu},
                 {&Desktop::setDebugRepaints, &Desktop::getDebugRepaints},
                 {&Desktop::setCoalesceRepaintRectangles, &Desktop::getCoalesceRepaintRectangles},
                 {&Desktop::setTriggerRepaintsFromMainThread, &Desktop::getTriggerRepaintsFromMainThread}};
    for (const auto &flag : flags) {
        // Flips the value found instead of assuming a default, then puts it back, so later tests
        // see the switch unchanged.
        const bool initial = flag.get();
        flag.set(!initial);
        EXPECT_EQ(flag.get(), !initial);
        flag.set(initial);
        EXPECT_EQ(flag.get(), initial);
    }
    EXPECT_TRUE(Desktop::getEnableNativeTextRenderingToTransparentImages());
}

TEST(RenderingSwitches, RefreshPeriodIsClampedThenTruncated)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 16.7 loses its fraction and becomes 16; -5 is raised to 0 and 5000 lowered to 1000.
    // Non-finite input gives 1000 whatever its sign, so -inf does not end at the lower limit as -5
    // does.
    const struct {
        double given;
        double stored;
    } cases[] = {{20.0, 20.0}, {16.7, 16.0}, {-5.0, 0.0}, {0.4, 0.0}, {999.9, 999.0}, {5000.0, 1000.0},
                 {nan, 1000.0}, {inf, 1000.0}, {-inf, 1000.0}, {33.0, 33.0}};
    for (const auto &row : cases) {
        Desktop::setWindowRefreshPeriod(row.given);
        EXPECT_EQ(ComponentPeer::getRefreshPeriod(), row.stored) << row.given;
    }
}
