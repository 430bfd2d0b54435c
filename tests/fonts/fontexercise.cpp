/*
 * Sends one input through typeface lookup, glyph positions, outlines and line layout, and checks
 * that the results agree with each other. The typeface and the character-height font are made from
 * the same name and style bits.
 */
#include "fontexercise.h"

#include <gtest/gtest.h>

#include <cmath>

#include "toolkit/font.h"
#include "toolkit/fontservice.h"
#include "toolkit/glyphline.h"

namespace zovtest {

void exerciseFonts(const std::string &input)
{
    // Without a newline the whole input is the name and the text stays empty.
    const size_t newline = input.find('\n');
    const std::string name = input.substr(0, newline);
    const std::string bytes = newline == std::string::npos ? std::string() : input.substr(newline + 1);
    // The byte picks the style but also stays in the name. For "Arial" it is 0x41: bit 0 is set
    // and bit 1 is clear, so the face asked for is bold and upright.
    const unsigned style = name.empty() ? 0u : static_cast<unsigned char>(name[0]);
    const bool bold = style & 1, italic = style & 2;

    zov::toolkit::Typeface::Ptr typeface = zov::toolkit::typefaceFor(name, bold, italic);
    ASSERT_NE(typeface, nullptr);
    EXPECT_TRUE(typeface->hasFace());

    const juce::String text = juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    juce::StringArray names;
    bool usedFallback = false;
    typeface->getGlyphPositions(text, glyphs, offsets, usedFallback, names);
    EXPECT_EQ(glyphs.size(), text.length());
    EXPECT_EQ(offsets.size(), text.isEmpty() ? 0 : glyphs.size() + 1);
    EXPECT_EQ(names.size(), glyphs.size());
    for (float x : offsets)
        EXPECT_TRUE(std::isfinite(x));
    for (int glyph : glyphs) {
        juce::Path outline;
        typeface->getOutlineForGlyph(glyph, outline);
        EXPECT_TRUE(std::isfinite(outline.getBounds().getWidth()));
    }

    zov::toolkit::CharacterHeightFont font(juce::String::fromUTF8(name.data(), static_cast<int>(name.size())), 12.0f,
                                           (bold ? juce::Font::bold : 0) | (italic ? juce::Font::italic : 0));
    juce::GlyphArrangement line;
    zov::toolkit::addLineOfGlyphs(line, font, text, 0.0f, 0.0f, 200.0f, true);
    // The three extra glyphs allow for the dots of an ellipsis.
    EXPECT_LE(line.getNumGlyphs(), text.length() + 3);
}

} // namespace zovtest
