/* The Fonts window, on an Xvfb of the program's own: from the show (every installed family
   listed) until the window is on the screen and its content painted once, then hidden; beside
   a bare DocumentWindow showing a ListBox of Font::findAllTypefaceNames(), timed the same way.
   The families come from the font service in both (fontconfig caches them after the first). */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <optional>

#include "app/fontpanelwindow.h"
#include "windowdisplay.h"

namespace {

struct Setup {
    Setup()
    {
        char home[] = "/tmp/zov-bench-fontpanel-XXXXXX";
        if (mkdtemp(home))
            setenv("XDG_CONFIG_HOME", home, 1);
        display.emplace("bench_fontpanel");
    }
    ~Setup()
    {
        if (display->server != 0)
            zov::app::deleteFontPanelWindow();
    }
    std::optional<zovbench::WindowDisplay> display;
};

/* False, with the benchmark skipped, when the server did not start. */
bool displayUp(benchmark::State &state)
{
    static Setup made;
    const bool up = made.display->server != 0;
    if (!up)
        state.SkipWithError("Xvfb did not start");
    return up;
}

void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(1); }

/* Waits until the window shows, then paints its content once, as its first frame. */
void firstPaint(juce::Component &content)
{
    for (int i = 0; i < 100000 && !content.isShowing(); ++i)
        pump();
    juce::Image frame(juce::Image::ARGB, content.getWidth(), content.getHeight(), true);
    juce::Graphics g(frame);
    content.paintEntireComponent(g, false);
    benchmark::DoNotOptimize(frame.getPixelAt(1, 1));
}

void BM_FontPanelOpen(benchmark::State &state)
{
    if (!displayUp(state))
        return;
    for (auto _ : state) {
        zov::app::showFontPanelWindow();
        firstPaint(*zov::app::fontPanelWindowContent());
        state.PauseTiming();
        zov::app::deleteFontPanelWindow();
        pump();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FontPanelOpen)->Unit(benchmark::kMillisecond);

struct NamesModel : juce::ListBoxModel {
    juce::StringArray names = juce::Font::findAllTypefaceNames();
    int getNumRows() override { return names.size(); }
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool) override
    {
        g.setColour(juce::Colours::black);
        g.drawText(names[row], 4, 0, width - 8, height, juce::Justification::centredLeft, true);
    }
};

void BM_ListBoxOfTypefaceNamesOpen(benchmark::State &state)
{
    if (!displayUp(state))
        return;
    for (auto _ : state) {
        NamesModel model;
        auto list = std::make_unique<juce::ListBox>("names", &model);
        list->setSize(360, 320);
        juce::DocumentWindow window("Names", juce::Colours::white, juce::DocumentWindow::closeButton, true);
        window.setUsingNativeTitleBar(true);
        window.setContentNonOwned(list.get(), true);
        window.setVisible(true);
        firstPaint(*list);
        state.PauseTiming();
        window.clearContentComponent();
        list.reset();
        pump();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ListBoxOfTypefaceNamesOpen)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
