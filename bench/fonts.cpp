/* Glyph positions and the width of a 1,000-word paragraph in Liberation Sans at 12: through
   the font service's typeface; beside raw hb_shape on the same file with the same features
   (the floor the service stands on); and beside JUCE's own typeface made from the same
   file's data, laid out with a GlyphArrangement. The counter "files" is the number of font
   files the service opened while measuring: 0 once the first layout is done. */
#include <benchmark/benchmark.h>

#include <hb-ft.h>
#include <hb.h>

#include <juce_graphics/juce_graphics.h>

#include <string>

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
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, typeface->face()->file().c_str(), 0, &face) != 0) {
        state.SkipWithError("FreeType could not open the file");
        return;
    }
    hb_face_t *hbFace = hb_ft_face_create_referenced(face);
    hb_font_t *font = hb_font_create(hbFace);
    hb_font_set_scale(font, face->units_per_EM, face->units_per_EM);
    const hb_feature_t features[] = {
        {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('k', 'e', 'r', 'n'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    };
    const std::string utf8 = paragraph().toStdString();
    const double scale = kCharacterHeight * 1.0 / face->units_per_EM;
    std::vector<float> offsets;
    double width = 0.0;
    for (auto _ : state) {
        hb_buffer_t *buffer = hb_buffer_create();
        hb_buffer_add_utf8(buffer, utf8.data(), static_cast<int>(utf8.size()), 0, -1);
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, features, 4);
        unsigned count = 0;
        const hb_glyph_position_t *positions = hb_buffer_get_glyph_positions(buffer, &count);
        offsets.clear();
        double x = 0.0;
        for (unsigned i = 0; i < count; ++i) {
            offsets.push_back(static_cast<float>(x * scale));
            x += positions[i].x_advance;
        }
        width = x * scale;
        benchmark::DoNotOptimize(offsets.data());
        hb_buffer_destroy(buffer);
    }
    state.counters["width"] = width;
    hb_font_destroy(font);
    hb_face_destroy(hbFace);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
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
