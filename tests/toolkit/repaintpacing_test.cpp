/* Repaint pacing: the rules on a manual clock, then real windows on the process's own Xvfb. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <thread>
#include <vector>

#include "toolkit/juceadditions.h"
#include "toolkit/repaintpacing.h"
#include "xinput.h"
#include "xserver.h"

using namespace zovtest;
using zov::toolkit::ComponentPeer;
using zov::toolkit::Desktop;
using zov::toolkit::RepaintPacing;

namespace {

double g_now = 0.0;
double manualClock() { return g_now; }

} // namespace

TEST(RepaintPacing, FollowsTheRulesOnAManualClock)
{
    /* Each step: advance the clock to `at`, then either request (expecting `answer`) or
       paint (with or without areas). The period is 33 ms. */
    enum Step { request, paint, paintNothing };
    const struct {
        double at;
        Step step;
        int answer;
    } steps[] = {
        {0.0, request, RepaintPacing::paintNow}, /* never painted: more than a period ago */
        {0.0, paint, 0},
        {5.0, request, 28},                              /* 33 - 5: a timer starts */
        {10.0, request, RepaintPacing::alreadyScheduled}, /* only grows the dirty list */
        {33.0, paint, 0},                                 /* the timer's flush hands both */
        {33.5, request, 32},                              /* truncated to whole ms */
        {66.0, paint, 0},
        {100.0, request, RepaintPacing::paintNow}, /* more than a period after the last paint */
        {100.2, request, RepaintPacing::paintNow}, /* not painted yet: still due */
        {100.4, paint, 0},
        {120.0, request, 13},
        {125.0, paintNothing, 0}, /* an empty flush clears the timer, keeps the period */
        {126.0, request, 7},
    };
    g_now = 0.0;
    RepaintPacing pacing(&manualClock);
    for (const auto &s : steps) {
        g_now = 1000.0 + s.at; /* the clock has run a while before the first window */
        if (s.step == request) {
            EXPECT_EQ(pacing.areaAdded(33.0), s.answer) << "at " << s.at;
        } else {
            pacing.painting(s.step == paint);
            EXPECT_FALSE(pacing.timerPending()) << "at " << s.at;
        }
    }
}

TEST(RepaintPacing, AZeroPeriodPaintsEveryRequestNow)
{
    g_now = 50.0;
    RepaintPacing pacing(&manualClock);
    pacing.painting(true);
    EXPECT_EQ(pacing.areaAdded(0.0), RepaintPacing::paintNow);
    EXPECT_EQ(pacing.areaAdded(0.0), RepaintPacing::paintNow);
    EXPECT_FALSE(pacing.timerPending());
}

namespace {

struct PaintedWindow : juce::Component {
    PaintedWindow()
    {
        setOpaque(true);
        setBounds(100, 100, 200, 150);
        addToDesktop(0);
        setVisible(true);
    }
    void paint(juce::Graphics &g) override
    {
        g.fillAll(juce::Colours::white);
        times.push_back(juce::Time::getMillisecondCounterHiRes());
        partialPaints += !g.clipRegionIntersects(corner);
        if (g.clipRegionIntersects(first) && g.clipRegionIntersects(second) && !g.clipRegionIntersects(corner))
            probeInClip.push_back(g.clipRegionIntersects(probe));
    }
    int paints() const { return static_cast<int>(times.size()); }
    std::vector<double> times;
    std::vector<bool> probeInClip;
    int partialPaints = 0;
    /* Two dirty areas, a point between them, and a corner outside both and their bounds: a
       paint of the whole window (an expose on a loaded machine) is not counted. */
    juce::Rectangle<int> first{10, 10, 20, 20}, second{150, 100, 20, 20};
    juce::Rectangle<int> probe{90, 60, 1, 1}, corner{195, 145, 1, 1};
};

class PacedWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(startOwnXServer());
        zov::toolkit::start();
    }
    void SetUp() override
    {
        Desktop::setWindowRefreshPeriod(33.0);
        Desktop::setCoalesceRepaintRectangles(false);
        Desktop::setDebugRepaints(false);
        window = std::make_unique<PaintedWindow>();
        PaintedWindow *w = window.get();
        ASSERT_TRUE(pumpUntil([w] { return w->paints() > 0; }));
        /* Past the first paint's period, with nothing left to paint. */
        settle();
    }
    void TearDown() override
    {
        window.reset();
        Desktop::setCoalesceRepaintRectangles(false);
        Desktop::setDebugRepaints(false);
        pumpIdle();
    }
    /* Pumps past three periods, so that the next request paints at once (a wait, not a
       check: nothing passes or fails on it). */
    void settle()
    {
        const double until = juce::Time::getMillisecondCounterHiRes() + 3 * ComponentPeer::getRefreshPeriod();
        pumpUntil([until] { return juce::Time::getMillisecondCounterHiRes() > until; });
    }
    /* Makes the requests until a partial paint answers them, and gives how many partial paints
       that took (0 when none ever did). On a loaded machine a whole-window expose can arrive
       with the requests and take them in; that paint says nothing about pacing, so the
       requests are made again. */
    template <typename Requests> int partialPaintsFor(Requests requests)
    {
        PaintedWindow &w = *window;
        for (int attempt = 0; attempt < 20; ++attempt) {
            const int partial = w.partialPaints, paints = w.paints();
            requests();
            if (!pumpUntil([&w, paints] { return w.paints() > paints; }))
                return 0;
            settle();
            if (w.partialPaints > partial)
                return w.partialPaints - partial;
        }
        return 0;
    }
    std::unique_ptr<PaintedWindow> window;
};

} // namespace

TEST_F(PacedWindows, ABurstOfRequestsGivesOnePaint)
{
    PaintedWindow &w = *window;
    EXPECT_EQ(partialPaintsFor([&w] {
                  for (int i = 0; i < 50; ++i)
                      w.repaint(i * 3, i * 2, 10, 10);
              }),
              1);
}

TEST_F(PacedWindows, APointBetweenTwoDirtyAreasIsInTheClipOnlyWhenCoalescing)
{
    PaintedWindow &w = *window;
    for (bool coalesce : {false, true}) {
        Desktop::setCoalesceRepaintRectangles(coalesce);
        w.probeInClip.clear();
        ASSERT_GT(partialPaintsFor([&w] {
                      w.repaint(w.first);
                      w.repaint(w.second);
                  }),
                  0);
        ASSERT_FALSE(w.probeInClip.empty());
        EXPECT_EQ(w.probeInClip.back(), coalesce);
    }
}

TEST_F(PacedWindows, TheDebugTintKeepsWhiteLight)
{
    PaintedWindow &w = *window;
    Desktop::setDebugRepaints(true);
    w.repaint();
    /* The tint's colour is random: wait until the window's pixel is no longer plain white. */
    ASSERT_TRUE(pumpUntil([] { return xinput::pixelAt(150, 150) != 0xffffffu; }));
    const uint32_t pixel = xinput::pixelAt(150, 150);
    for (int shift : {16, 8, 0})
        EXPECT_GE((pixel >> shift) & 0xffu, 175u) << std::hex << pixel;
}

TEST_F(PacedWindows, RepaintsFromAnotherThreadArePaintedOnTheMessageThread)
{
    PaintedWindow &w = *window;
    juce::ComponentPeer *peer = w.getPeer();
    std::atomic<bool> done{false};
    const int before = w.paints();
    std::thread other([peer, &done] {
        for (int i = 0; i < 200; ++i)
            peer->repaint(juce::Rectangle<int>(i % 150, i % 100, 8, 8));
        done = true;
    });
    ASSERT_TRUE(pumpUntil([&done] { return done.load(); }));
    other.join();
    ASSERT_TRUE(pumpUntil([&w, before] { return w.paints() > before; }));
    EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
}
