/* Bubbles and tips on an Xvfb of the program's own.
   - "FadeFrame100": one frame of 100 message bubbles fading at once: each bubble's fade step
     (its timer callback on a clock moved one interval) and its painting at the new opacity.
     The counter "frame" is the time per frame (under 16 ms is the aim).
   - "TrackMouse" and "DisplayTip": one drag step of a tracked tip, the tracking window
     finding the tip of a component and showing it at the mouse, beside the toolkit's tooltip
     window shown by hand with the same text at the same place (at most 2x is the aim). */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "toolkit/bubble.h"
#include "toolkit/trackingtooltipwindow.h"
#include "xvfb.h"

/* After JUCE: Xlib's macros (KeyPress, None...) would clash with its names. */
#include <X11/Xlib.h>

namespace {

constexpr int kBubbles = 100;

struct ClockedBubbleForBench : zov::toolkit::MyBubbleMessageComponent {
    juce::uint32 now() override { return clock; }
    juce::uint32 clock = 1000;
};

struct TipTarget : juce::Component, juce::SettableTooltipClient {
    TipTarget()
    {
        setTooltip("value 0.731");
        setBounds(200, 200, 120, 40);
        addToDesktop(0);
        setVisible(true);
    }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }
};

int ignoreBubbleXError(Display *, XErrorEvent *) { return 0; }

struct BubbleSetup {
    BubbleSetup()
    {
        server = zovtest::startOwnXvfb();
        if (server == 0)
            return;
        XSetErrorHandler(&ignoreBubbleXError);
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        target = std::make_unique<TipTarget>();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    }
    ~BubbleSetup()
    {
        target.reset();
        gui.reset();
        zovtest::stopOwnXvfb(server);
    }
    pid_t server = 0;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<TipTarget> target;
};

BubbleSetup &bubbleSetup()
{
    static BubbleSetup made;
    return made;
}

void FadeFrame100(benchmark::State &state)
{
    if (!bubbleSetup().gui) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    std::vector<std::unique_ptr<ClockedBubbleForBench>> bubbles;
    for (int i = 0; i < kBubbles; ++i) {
        auto &b = bubbles.emplace_back(std::make_unique<ClockedBubbleForBench>());
        b->setFadeTimes(1 << 30, 0); /* a fade that never ends while measured */
        b->showAt(juce::Rectangle<int>(40 + (i % 10) * 90, 40 + (i / 10) * 70, 40, 20), "bubble " + juce::String(i));
    }
    juce::Image frame(juce::Image::ARGB, bubbles.front()->getWidth() + 8, bubbles.front()->getHeight() + 8, true);
    long painted = 0;
    for (auto _ : state) {
        juce::Graphics g(frame);
        for (auto &b : bubbles) {
            b->clock += static_cast<juce::uint32>(b->getFadeStepInterval());
            b->timerCallback(zov::toolkit::MyBubbleMessageComponent::fadeTimer);
            b->paintEntireComponent(g, true);
            ++painted;
        }
    }
    if (bubbles.front()->getOpacity() <= 0.0)
        state.SkipWithError("the bubbles never faded in");
    state.counters["frame"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchmark::DoNotOptimize(painted);
}

void TrackMouse(benchmark::State &state)
{
    BubbleSetup &s = bubbleSetup();
    if (!s.target) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    zov::toolkit::TrackingTooltipWindow tips;
    tips.startTracking();
    for (auto _ : state)
        tips.trackMouse(s.target.get());
    if (!tips.isVisible())
        state.SkipWithError("no tip showed");
}

void DisplayTip(benchmark::State &state)
{
    BubbleSetup &s = bubbleSetup();
    if (!s.target) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    juce::TooltipWindow tips(nullptr, 700);
    const juce::Point<int> at = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    for (auto _ : state) {
        tips.displayTip(at, s.target->getTooltip());
        tips.repaint();
    }
    if (!tips.isVisible())
        state.SkipWithError("no tip showed");
}

} // namespace

BENCHMARK(FadeFrame100)->Unit(benchmark::kMillisecond);
BENCHMARK(TrackMouse)->Unit(benchmark::kMicrosecond);
BENCHMARK(DisplayTip)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
