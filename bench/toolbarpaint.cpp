/* A frame of four toolbars of 12 buttons each (48 items), painted into an image: under the
   program's look, whose bars are its gradient between two lines and whose icons are SVG
   drawings recoloured for the dark bar, beside JUCE's own look painting the same toolbars with
   the same drawings as they were read. Each frame paints every bar and button whole. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "toolkit/lookandfeel.h"

namespace {

// Builds four toolbars for a given look and times only their painting into an image in memory. The
// drawings are parsed once for each Bars, copied into the factory, where they may be recoloured,
// and copied again for each button. The function frames sets up JUCE, the look, the bars and the
// image in that order before the timed loop, so on leaving they are torn down in the reverse
// order.
constexpr int kBars = 4;
constexpr int kItemsPerBar = 12;
// 408 pixels, 34 for each item. The 12 is written out here, so it has to change together with
// kItemsPerBar.
constexpr int kBarWidth = 12 * 34;
constexpr int kBarHeight = 30;

/* Three icons drawn for the bench: strokes, a filled path and a group with a transform, as
   toolbar icons are. */
const char *const kIcons[] = {
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
         <rect x="5" y="10" width="14" height="10" rx="2" fill="#000000"/>
         <path d="M8 10 V7 a4 4 0 0 1 8 0 V10" fill="none" stroke="#000000" stroke-width="2"/></svg>)svg",
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
         <circle cx="10" cy="10" r="6" fill="none" stroke="#000000" stroke-width="2"/>
         <path d="M14 14 L20 20" stroke="#000000" stroke-width="3"/></svg>)svg",
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
         <g transform="translate(12 12) rotate(45)"><rect x="-7" y="-2" width="14" height="4" fill="#000000"/>
         <rect x="-2" y="-7" width="4" height="14" fill="#000000"/></g></svg>)svg",
};

std::vector<std::unique_ptr<juce::Drawable>> readIcons()
{
    std::vector<std::unique_ptr<juce::Drawable>> icons;
    // A text that does not parse as XML is skipped, so the result can be shorter than kIcons;
    // createItem therefore divides by the size of its own list.
    for (const char *svg : kIcons)
        if (auto xml = juce::parseXML(svg))
            icons.push_back(juce::Drawable::createFromSVG(*xml));
    return icons;
}

class IconFactory : public juce::ToolbarItemFactory {
public:
    // Copies every drawing, so the vector passed in may be a temporary, as it is in Bars.
    IconFactory(const std::vector<std::unique_ptr<juce::Drawable>> &icons, bool recolour)
    {
        for (const auto &icon : icons) {
            std::unique_ptr<juce::Drawable> copy = icon->createCopy();
            // Recolouring here, once for each drawing, keeps it out of the frames. It matches the
            // exact black in which the icons are drawn.
            if (recolour)
                copy->replaceColour(juce::Colours::black, juce::Colour(220, 220, 224));
            icons_.push_back(std::move(copy));
        }
    }
    void getAllToolbarItemIds(juce::Array<int> &ids) override
    {
        // Ids start at 1 because JUCE does not accept 0 as a toolbar item id.
        for (int i = 1; i <= kItemsPerBar; ++i)
            ids.add(i);
    }
    void getDefaultItemSet(juce::Array<int> &ids) override { getAllToolbarItemIds(ids); }
    juce::ToolbarItemComponent *createItem(int itemId) override
    {
        // With three icons, ids 1, 2, 3 take icons 1, 2, 0, so each drawing appears four times in
        // a bar of 12.
        const auto &icon = icons_[static_cast<size_t>(itemId) % icons_.size()];
        return new juce::ToolbarButton(itemId, "item", icon->createCopy(), nullptr);
    }

private:
    std::vector<std::unique_ptr<juce::Drawable>> icons_;
};

struct Bars {
    Bars(juce::LookAndFeel &look, bool recolour) : factory(readIcons(), recolour)
    {
        for (int b = 0; b < kBars; ++b) {
            auto bar = std::make_unique<juce::Toolbar>();
            // The buttons inherit this look from their bar, so the program-wide default look stays
            // as it is.
            bar->setLookAndFeel(&look);
            bar->addDefaultItems(factory);
            bar->setBounds(0, 0, kBarWidth, kBarHeight);
            bars.push_back(std::move(bar));
        }
    }
    // JUCE wants no component to be using a look when that look is destroyed, and the look
    // outlives the bars only by a little in frames.
    ~Bars()
    {
        for (auto &bar : bars)
            bar->setLookAndFeel(nullptr);
    }
    void paintFrame(juce::Image &frame)
    {
        juce::Graphics g(frame);
        for (int b = 0; b < kBars; ++b) {
            // setOrigin is relative to the current origin. Restoring it after each bar puts them
            // at 0, 30, 60 and 90; without that the offsets would add up to 0, 30, 90 and 180,
            // beyond the 120-pixel image.
            juce::Graphics::ScopedSaveState keep(g);
            g.setOrigin(0, b * kBarHeight);
            bars[static_cast<size_t>(b)]->paintEntireComponent(g, true);
        }
    }
    IconFactory factory;
    std::vector<std::unique_ptr<juce::Toolbar>> bars;
};

template <typename Look> void frames(benchmark::State &state, bool recolour)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Look look;
    Bars bars(look, recolour);
    juce::Image frame(juce::Image::ARGB, kBarWidth, kBars * kBarHeight, true);
    int items = 0;
    for (const auto &bar : bars.bars)
        items += bar->getNumItems();
    for (auto _ : state) {
        bars.paintFrame(frame);
        // Reading back a pixel of the first bar keeps the painting from being treated as unused
        // work.
        benchmark::DoNotOptimize(frame.getPixelAt(5, 5));
    }
    state.counters["items"] = items;
}

void ours(benchmark::State &state) { frames<zov::toolkit::ZovLookAndFeel>(state, true); }

void toolkit(benchmark::State &state) { frames<juce::LookAndFeel_V2>(state, false); }

} // namespace

BENCHMARK(ours)->Name("toolbars48/zovlook")->Unit(benchmark::kMicrosecond);
BENCHMARK(toolkit)->Name("toolbars48/juce")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
