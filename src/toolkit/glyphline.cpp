#include "toolkit/glyphline.h"

#include <map>

namespace zov::toolkit {

namespace {

bool isWhitespace(juce::juce_wchar c) { return c == 0x00a0 || c == 0x2007 || c == 0x202f || juce::CharacterFunctions::isWhitespace(c); }

/* The font and glyph number that draw one character from the named face: a copy of the line
   font with that typeface name, given the line's character height, and the character's glyph
   in the typeface that name resolves to. */
struct FallbackGlyph {
    Font font;
    int glyph;
};

FallbackGlyph fallbackGlyph(const Font &line, const juce::String &name, juce::juce_wchar c)
{
    Font font = line;
    font.setTypefaceName(name);
    font.setCharacterHeight(line.getCharacterHeight());
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.juceFont().getTypefacePtr()->getGlyphPositions(juce::String::charToString(c), glyphs, offsets);
    return {font, glyphs.isEmpty() ? 0 : glyphs.getFirst()};
}

/* JUCE's ellipsis: glyphs are taken off the end until three dots of the line font fit before
   maxX, then up to three dots are added. */
void insertEllipsis(juce::GlyphArrangement &glyphs, const juce::Font &font, float maxX)
{
    if (glyphs.getNumGlyphs() == 0)
        return;
    juce::Array<int> dotGlyphs;
    juce::Array<float> dotXs;
    font.getGlyphPositions("..", dotGlyphs, dotXs);
    const float dx = dotXs[1];
    float x = 0.0f, y = 0.0f;
    while (glyphs.getNumGlyphs() > 0) {
        const int last = glyphs.getNumGlyphs() - 1;
        x = glyphs.getGlyph(last).getLeft();
        y = glyphs.getGlyph(last).getBaselineY();
        glyphs.removeRangeOfGlyphs(last, 1);
        if (x + dx * 3 <= maxX)
            break;
    }
    for (int i = 3; --i >= 0;) {
        glyphs.addGlyph(juce::PositionedGlyph(font, '.', dotGlyphs.getFirst(), x, y, dx, false));
        x += dx;
        if (x > maxX)
            break;
    }
}

} // namespace

void addLineOfGlyphs(juce::GlyphArrangement &glyphs, const Font &font, const juce::String &text, float x, float y,
                     float maxWidth, bool useEllipsis)
{
    if (text.isEmpty())
        return;
    juce::Array<int> numbers;
    juce::Array<float> xOffsets;
    juce::StringArray names;
    bool usedFallback = false;
    font.getGlyphPositions(text, numbers, xOffsets, usedFallback, names);
    std::map<std::pair<juce::String, juce::juce_wchar>, FallbackGlyph> fallbacks;
    auto t = text.getCharPointer();
    const int count = numbers.size();
    for (int i = 0; i < count; ++i) {
        const float nextX = xOffsets[i + 1];
        if (nextX > maxWidth + 1.0f) {
            if (useEllipsis && count > 3 && glyphs.getNumGlyphs() >= 3)
                insertEllipsis(glyphs, font.juceFont(), x + maxWidth);
            break;
        }
        const float thisX = xOffsets[i];
        const juce::juce_wchar c = t.getAndAdvance();
        if (usedFallback && names[i].isNotEmpty()) {
            auto found = fallbacks.find({names[i], c});
            if (found == fallbacks.end())
                found = fallbacks.emplace(std::make_pair(names[i], c), fallbackGlyph(font, names[i], c)).first;
            glyphs.addGlyph(juce::PositionedGlyph(found->second.font.juceFont(), c, found->second.glyph, x + thisX, y,
                                                  nextX - thisX, isWhitespace(c)));
        } else {
            glyphs.addGlyph(juce::PositionedGlyph(font.juceFont(), c, numbers[i], x + thisX, y, nextX - thisX,
                                                  isWhitespace(c)));
        }
    }
}

} // namespace zov::toolkit
