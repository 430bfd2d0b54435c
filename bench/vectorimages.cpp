/* Vector images. 300 icon-sized SVG texts (paths, rectangles, circles and a group each, no
   two alike) read and drawn at 24 x 24 through the drawing interface (checked text, the
   toolkit's parser and SVG reader, the fitted drawing) beside the toolkit alone
   (XmlDocument, Drawable::createFromSVG, drawWithin); the counter "icon" is the time per icon.
   And one drawing of 500 shapes in four colours recoloured to four others: a remapper's copy
   beside the toolkit's createCopy and four replaceColour calls. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "data/datastartup.h"
#include "graphics/jsvg.h"
#include "object/obexinit.h"

namespace {

// Each pair of benchmarks shares one input, built on first use and kept for the process: the list
// from icons() and the drawing from manyShapes(). Building the list also starts the object system,
// so code that uses the jsvg calls must go through icons() first. Input is built before the timed
// loops, which leaves only the work being compared inside them.
constexpr int kIcons = 300, kShapes = 500;

const std::vector<std::string> &icons()
{
    static const std::vector<std::string> made = [] {
        std::vector<std::string> texts;
        for (int i = 0; i < kIcons; ++i) {
            // The two remainders vary the shapes' positions and sizes: a runs from 2 to 8 and b
            // from 4 to 14. Icon 9, for example, gets a = 4 and b = 13.
            const std::string a = std::to_string(2 + i % 7), b = std::to_string(4 + i % 11);
            texts.push_back("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
                            "<g fill=\"#333333\" stroke=\"#0000ff\" stroke-width=\"1.5\">"
                            "<path d=\"M" + a + " " + b + " L20 " + a + " C 18 20 8 22 " + b + " 18 Z\"/>"
                            "<rect x=\"" + a + "\" y=\"3\" width=\"8\" height=\"" + b + "\" rx=\"2\"/>"
                            "<circle cx=\"16\" cy=\"" + b + "\" r=\"" + a + "\" fill=\"#ff0000\"/></g>"
                            "<polygon points=\"2,22 " + b + ",14 22,22\" fill=\"#00aa00\"/></svg>");
        }
        zov::data::addDataStartup();
        zov::start_object_system();
        // Vector images are deleted under the message-manager lock: this thread is the
        // message thread, as the program's main thread is.
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        return texts;
    }();
    return made;
}

void perIcon(benchmark::State &state)
{
    // The rate is icons per second, and kInvert turns it into seconds per icon: 10 iterations draw
    // 3,000 icons, so 0.6 s gives 0.0002 s each. Call this after the loop, when the iteration
    // count is final.
    state.counters["icon"] = benchmark::Counter(static_cast<double>(state.iterations()) * kIcons,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void iconsOurs(benchmark::State &state)
{
    const std::vector<std::string> &texts = icons();
    // One surface serves the whole run and is not cleared between icons, so they pile up on it;
    // iconsToolkit treats its image the same way, which keeps the two comparable.
    t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 24, 24);
    t_jgraphics *g = jgraphics_create(surface);
    t_rect area{0, 0, 24, 24};
    for (auto _ : state) {
        for (const std::string &text : texts) {
            t_jsvg *svg = jsvg_create_from_xmlstring(text.c_str());
            jgraphics_draw_jsvg(g, svg, &area, 0, 1.0);
            jsvg_destroy(svg);
        }
        // Reading a pixel back makes the drawing's result count as used.
        benchmark::DoNotOptimize(jgraphics_image_from_surface(surface)->getPixelAt(12, 12));
    }
    jgraphics_destroy(g);
    jgraphics_surface_destroy(surface);
    perIcon(state);
}

void iconsToolkit(benchmark::State &state)
{
    const std::vector<std::string> &texts = icons();
    juce::Image image(juce::Image::ARGB, 24, 24, true);
    juce::Graphics g(image);
    for (auto _ : state) {
        for (const std::string &text : texts) {
            std::unique_ptr<juce::XmlElement> xml = juce::XmlDocument::parse(juce::String::fromUTF8(text.c_str()));
            // A text that fails to parse gives a null drawing, which is skipped below.
            std::unique_ptr<juce::Drawable> d = xml ? juce::Drawable::createFromSVG(*xml) : nullptr;
            if (d)
                d->drawWithin(g, {0, 0, 24, 24}, juce::RectanglePlacement::centred, 1.0f);
        }
        benchmark::DoNotOptimize(image.getPixelAt(12, 12));
    }
    perIcon(state);
}

/* 500 small rectangles, each filled in one of four colours. */
const std::string &manyShapes()
{
    static const std::string text = [] {
        const char *colours[4] = {"#ff0000", "#00ff00", "#0000ff", "#808080"};
        std::string t = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"500\" height=\"500\"><g>";
        // 25 rectangles to a row, 20 units apart, with a gap of 2 between them. Shape 26 lands at
        // x = 20, y = 20 in colours[2], and each colour fills 125 shapes.
        for (int i = 0; i < kShapes; ++i)
            t += "<rect x=\"" + std::to_string(i % 25 * 20) + "\" y=\"" + std::to_string(i / 25 * 20) +
                 "\" width=\"18\" height=\"18\" fill=\"" + colours[i % 4] + "\"/>";
        return t + "</g></svg>";
    }();
    return text;
}

void remapOurs(benchmark::State &state)
{
    // Called only for the startup it performs; the texts are not used here.
    icons();
    t_jsvg *svg = jsvg_create_from_xmlstring(manyShapes().c_str());
    t_jsvg_remap *remap = jsvg_remap_create(svg);
    // The grey is written as 128 / 255 because #808080 has 128 in each channel, which 0.5 would
    // not give exactly.
    const t_jrgba from[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {128 / 255.0, 128 / 255.0, 128 / 255.0, 1}};
    const t_jrgba to[4] = {{0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}};
    for (int i = 0; i < 4; ++i)
        jsvg_remap_addcolor(remap, from + i, to + i);
    for (auto _ : state) {
        t_jsvg *copy = nullptr;
        benchmark::DoNotOptimize(jsvg_remap_perform(remap, &copy));
        // Each pass frees its own copy, so the time covers making and freeing it, as the
        // unique_ptr does in remapToolkit.
        jsvg_destroy(copy);
    }
    jsvg_remap_destroy(remap);
    jsvg_destroy(svg);
}

void remapToolkit(benchmark::State &state)
{
    std::unique_ptr<juce::XmlElement> xml = juce::XmlDocument::parse(manyShapes());
    std::unique_ptr<juce::Drawable> d = juce::Drawable::createFromSVG(*xml);
    const juce::Colour from[4] = {juce::Colour(0xffff0000), juce::Colour(0xff00ff00), juce::Colour(0xff0000ff),
                                  juce::Colour(0xff808080)};
    const juce::Colour to[4] = {juce::Colour(0xff000000), juce::Colour(0xffffffff), juce::Colour(0xffffff00),
                                juce::Colour(0xff00ffff)};
    for (auto _ : state) {
        std::unique_ptr<juce::Drawable> copy = d->createCopy();
        // The replacements run one after another on the same copy. No target colour equals a later
        // source colour, so no shape is recoloured twice.
        for (int i = 0; i < 4; ++i)
            copy->replaceColour(from[i], to[i]);
        benchmark::DoNotOptimize(copy.get());
    }
}

} // namespace

BENCHMARK(iconsOurs)->Name("icons/jsvg")->Unit(benchmark::kMillisecond);
BENCHMARK(iconsToolkit)->Name("icons/juce")->Unit(benchmark::kMillisecond);
BENCHMARK(remapOurs)->Name("remap500/jsvg")->Unit(benchmark::kMicrosecond);
BENCHMARK(remapToolkit)->Name("remap500/juce")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
