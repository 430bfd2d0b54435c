/* Glyph positions and the width of a 1,000-word paragraph in Liberation Sans at 12: through
   the font service's typeface; beside raw hb_shape on the same file with the same features
   (the floor the service stands on); and beside JUCE's own typeface made from the same
   file's data, laid out with a GlyphArrangement. The counter "files" is the number of font
   files the service opened while measuring: 0 once the first layout is done. */
#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

#include "harfbuzzpeer.h"
#include "toolkit/fontservice.h"

namespace {

constexpr float kCharacterHeight = 12.0f;

const juce::String &paragraph()
{
    static const juce::String text = [] {
        static const char *const words[] = {"patcher", "box",     "cord",  "message", "outlet",  "inlet",
                                            "signal",  "AVA",     "Wave",  "tempo",   "offset",  "fi",
                                            "office",  "To",      "yes",   "Float",   "integer", "list"};
        juce::String t;
        for (int i = 0; i < 1000; ++i)
            t << (i ? " " : "") << words[(i * 7 + i / 3) % 18];
        return t;
    }();
    return text;
}

zov::toolkit::Typeface::Ptr liberationSans() { return zov::toolkit::typefaceFor("Liberation Sans", false, false); }

void Service(benchmark::State &state)
{
    auto typeface = liberationSans();
    if (!typeface->hasFace()) {
        state.SkipWithError("Liberation Sans is not installed");
        return;
    }
    const float height = kCharacterHeight * typeface->getHeightToCharHeightRatio();
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface->getGlyphPositions(paragraph(), glyphs, offsets);
    const long opened = zov::toolkit::fontFilesOpened();
    float width = 0.0f;
    for (auto _ : state) {
        glyphs.clearQuick();
        offsets.clearQuick();
        typeface->getGlyphPositions(paragraph(), glyphs, offsets);
        width = offsets.getLast() * height;
        benchmark::DoNotOptimize(width);
    }
    state.counters["files"] = static_cast<double>(zov::toolkit::fontFilesOpened() - opened);
    state.counters["width"] = width;
}
BENCHMARK(Service);

/* hb_shape with the service's features on a face of the same file, its positions summed. */
void RawHarfBuzz(benchmark::State &state)
{
    auto typeface = liberationSans();
    if (!typeface->hasFace()) {
        state.SkipWithError("Liberation Sans is not installed");
        return;
    }
    const zovbench::HarfBuzzPeer peer(typeface->face()->file());
    if (!peer.ok()) {
        state.SkipWithError("FreeType could not open the file");
        return;
    }
    const std::string utf8 = paragraph().toStdString();
    const double scale = kCharacterHeight * 1.0 / peer.unitsPerEm();
    std::vector<float> offsets;
    double width = 0.0;
    for (auto _ : state) {
        offsets.clear();
        width = peer.shape(utf8, [&offsets, scale](double x) { offsets.push_back(static_cast<float>(x * scale)); }) *
                scale;
        benchmark::DoNotOptimize(offsets.data());
    }
    state.counters["width"] = width;
}
BENCHMARK(RawHarfBuzz);

/* JUCE's FreeType typeface from the file's data; its heights are font heights, so the font is
   given the service's height for the same character height. */
void JuceGlyphArrangement(benchmark::State &state)
{
    auto typeface = liberationSans();
    if (!typeface->hasFace()) {
        state.SkipWithError("Liberation Sans is not installed");
        return;
    }
    juce::MemoryBlock data;
    juce::File(typeface->face()->file()).loadFileAsData(data);
    juce::Typeface::Ptr juceTypeface = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
    juce::Font font(juceTypeface);
    font.setHeight(kCharacterHeight * typeface->getHeightToCharHeightRatio());
    float width = 0.0f;
    for (auto _ : state) {
        juce::GlyphArrangement line;
        line.addLineOfText(font, paragraph(), 0.0f, 0.0f);
        width = line.getBoundingBox(0, -1, false).getWidth();
        benchmark::DoNotOptimize(width);
    }
    state.counters["width"] = width;
}
BENCHMARK(JuceGlyphArrangement);

} // namespace

BENCHMARK_MAIN();
