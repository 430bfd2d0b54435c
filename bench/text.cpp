/* 10,000 box texts (one to eight object names) in Liberation Sans at 12 through the drawing
   layer: measured (jfont_text_measure) beside raw hb_shape of the same strings on the same file
   (the floor); laid out wrapped at 100 px (jtextlayout_set) beside JUCE's addJustifiedText on
   JUCE's own typeface made from the same file; and 1,000 of them drawn into a 400 x 200 image
   (jtextlayout_draw) beside JUCE drawing its own arrangements of them. Items are texts. */
#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

#include "graphics/jgraphics.h"
#include "harfbuzzpeer.h"
#include "toolkit/fontservice.h"

namespace {

constexpr const char *kFamily = "Liberation Sans";
constexpr double kSize = 12.0;
constexpr int kTexts = 10000;
constexpr int kDrawn = 1000;
constexpr float kWrap = 100.0f;

const std::vector<std::string> &boxTexts()
{
    // Made once from a fixed seed, so the benchmarks here work on the same strings in every run.
    static const std::vector<std::string> texts = [] {
        static const char *const names[] = {"metro", "print", "pack", "unpack", "route", "select", "trigger",
                                            "gate", "counter", "zl.group", "line~", "cycle~", "receive",
                                            "send", "loadbang", "int", "float", "message", "sel", "t"};
        std::vector<std::string> made;
        unsigned seed = 49;
        for (int i = 0; i < kTexts; ++i) {
            std::string text;
            // Lengths cycle from 1 to 8 words, so each group of eight texts has 36 words and the
            // whole set 45,000.
            const int words = 1 + i % 8;
            for (int w = 0; w < words; ++w) {
                // A linear congruential generator; unsigned overflow wraps by definition. The word
                // is picked from the upper bits because the low bits of such a generator repeat
                // after short periods. The 20 must match the length of names.
                seed = seed * 1103515245u + 12345u;
                text += (w ? " " : "") + std::string(names[(seed >> 16) % 20]);
            }
            made.push_back(text);
        }
        return made;
    }();
    return texts;
}

zov::toolkit::Typeface::Ptr liberationSans() { return zov::toolkit::typefaceFor(kFamily, false, false); }

// Call this first in each benchmark. On false the run is already marked as skipped, and the caller
// must return before it creates a font or enters the loop.
bool ready(benchmark::State &state)
{
    zov::toolkit::installFontService();
    if (liberationSans()->hasFace())
        return true;
    state.SkipWithError("Liberation Sans is not installed");
    return false;
}

void Measure(benchmark::State &state)
{
    if (!ready(state))
        return;
    t_jfont *font = jfont_create(kFamily, 0, 0, kSize);
    // The widths are summed and the sum handed to DoNotOptimize, so the compiler cannot drop the
    // measuring.
    double sum = 0;
    for (auto _ : state) {
        for (const std::string &text : boxTexts()) {
            double w = 0, h = 0;
            jfont_text_measure(font, text.c_str(), &w, &h);
            sum += w;
        }
        benchmark::DoNotOptimize(sum);
    }
    jfont_destroy(font);
    state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(Measure);

/* hb_shape with the service's features on a face of the same file, advances summed. */
void MeasureHarfBuzz(benchmark::State &state)
{
    if (!ready(state))
        return;
    const zovbench::HarfBuzzPeer peer(liberationSans()->face()->file());
    if (!peer.ok()) {
        state.SkipWithError("FreeType could not open the file");
        return;
    }
    // Turns the font's design units into the size being measured. In a font with 2048 units per
    // em, an advance of 1024 would become 1024 * 12 / 2048 = 6.
    const double scale = kSize / peer.unitsPerEm();
    double sum = 0;
    for (auto _ : state) {
        // The callback does nothing, as the returned total is all that is needed here.
        for (const std::string &text : boxTexts())
            sum += peer.shape(text, [](double) {}) * scale;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(MeasureHarfBuzz);

void Wrap(benchmark::State &state)
{
    if (!ready(state))
        return;
    t_jfont *font = jfont_create(kFamily, 0, 0, kSize);
    // One layout serves all the texts; each jtextlayout_set gives it the next one, so creating
    // layouts is not timed.
    t_jtextlayout *layout = jtextlayout_create();
    long glyphs = 0;
    for (auto _ : state) {
        for (const std::string &text : boxTexts()) {
            jtextlayout_set(layout, text.c_str(), font, 0, 0, kWrap, 100, 1, 0);
            glyphs += static_cast<long>(jtextlayout_getnumchars(layout));
        }
        benchmark::DoNotOptimize(glyphs);
    }
    jtextlayout_destroy(layout);
    jfont_destroy(font);
    state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(Wrap);

/* JUCE's FreeType typeface from the file's data, given the same toolkit height. */
juce::Font juceFont()
{
    juce::MemoryBlock data;
    juce::File(liberationSans()->face()->file()).loadFileAsData(data);
    juce::Font font(juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize()));
    // JUCE counts a font's height from ascender to descender, so the size is multiplied by the
    // typeface's ratio first. With a ratio of 1.15, 12 would become 13.8.
    font.setHeight(static_cast<float>(kSize) * liberationSans()->getHeightToCharHeightRatio());
    return font;
}

void WrapJuce(benchmark::State &state)
{
    if (!ready(state))
        return;
    const juce::Font font = juceFont();
    // The texts are converted to JUCE strings before the loop, so that the timing covers the
    // layout and not the conversion.
    std::vector<juce::String> texts;
    for (const std::string &text : boxTexts())
        texts.push_back(juce::String::fromUTF8(text.c_str()));
    long glyphs = 0;
    for (auto _ : state) {
        for (const juce::String &text : texts) {
            // addJustifiedText appends to what an arrangement already holds, so each text needs a
            // new one. The y it takes is a baseline, hence the ascent, which puts the top of the
            // first line at 0.
            juce::GlyphArrangement arrangement;
            arrangement.addJustifiedText(font, text, 0, font.getAscent(), kWrap, juce::Justification::left);
            glyphs += arrangement.getNumGlyphs();
        }
        benchmark::DoNotOptimize(glyphs);
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(WrapJuce);

void Draw(benchmark::State &state)
{
    if (!ready(state))
        return;
    t_jfont *font = jfont_create(kFamily, 0, 0, kSize);
    std::vector<t_jtextlayout *> layouts;
    for (int i = 0; i < kDrawn; ++i) {
        layouts.push_back(jtextlayout_create());
        // The position is fixed here, so the timed loop has nothing to do but draw. Text 250 goes
        // to x = 4 + 50 = 54 and y = 100; DrawJuce spreads its texts by the same sums.
        jtextlayout_set(layouts.back(), boxTexts()[static_cast<size_t>(i)].c_str(), font, 4 + i % 200, i % 150, kWrap,
                        100, 1, 0);
    }
    t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 400, 200);
    t_jgraphics *g = jgraphics_create(surface);
    for (auto _ : state)
        for (t_jtextlayout *layout : layouts)
            jtextlayout_draw(layout, g);
    // The context draws into the surface, so it is destroyed first; the layouts likewise go before
    // the font they were set with.
    jgraphics_destroy(g);
    jgraphics_surface_destroy(surface);
    for (t_jtextlayout *layout : layouts)
        jtextlayout_destroy(layout);
    jfont_destroy(font);
    state.SetItemsProcessed(state.iterations() * kDrawn);
}
BENCHMARK(Draw);

void DrawJuce(benchmark::State &state)
{
    if (!ready(state))
        return;
    const juce::Font font = juceFont();
    std::vector<juce::GlyphArrangement> arrangements(kDrawn);
    for (int i = 0; i < kDrawn; ++i)
        arrangements[static_cast<size_t>(i)].addJustifiedText(
            font, juce::String::fromUTF8(boxTexts()[static_cast<size_t>(i)].c_str()), 4.0f + static_cast<float>(i % 200),
            static_cast<float>(i % 150) + font.getAscent(), kWrap, juce::Justification::left);
    // SoftwareImageType keeps the pixels in ordinary memory, where JUCE's own software renderer
    // draws, instead of in the platform's native image type.
    juce::Image image(juce::Image::ARGB, 400, 200, true, juce::SoftwareImageType());
    juce::Graphics graphics(image);
    for (auto _ : state)
        for (const juce::GlyphArrangement &arrangement : arrangements) {
            // Saving and restoring around each text means it starts from the same graphics state
            // as the one before. Both calls are part of the timed work.
            graphics.saveState();
            graphics.setColour(juce::Colours::black);
            arrangement.draw(graphics);
            graphics.restoreState();
        }
    state.SetItemsProcessed(state.iterations() * kDrawn);
}
BENCHMARK(DrawJuce);

} // namespace

BENCHMARK_MAIN();
