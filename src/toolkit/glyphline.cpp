/*
 * Turns one line of text into placed glyphs, as a juce::GlyphArrangement for drawing or as plain
 * boxes for measuring. Both entry points have the font place the whole line first (PlacedLine),
 * then walk glyphs and characters in step. Each glyph's right edge is the offset of the next, so
 * the offsets must run one past the glyphs. Where the font names a fallback face, the glyph takes
 * its font or metrics from that face, looked up once per line and kept in a local map.
 */
#include "toolkit/glyphline.h"

#include <map>

namespace zov::toolkit {

namespace {

// The no-break spaces are tested by hand, since the C library's wide-character test that JUCE
// relies on may not count them as space.
bool isWhitespace(juce::juce_wchar c) { return c == 0x00a0 || c == 0x2007 || c == 0x202f || juce::CharacterFunctions::isWhitespace(c); }

/* The font and glyph number that draw one character from the named face: a copy of the line
   font with that typeface name, given the line's character height, and the character's glyph
   in the typeface that name resolves to. */
struct FallbackGlyph {
    Font font;
    int glyph;
};

Font fallbackFont(const Font &line, const juce::String &name)
{
    Font font = line;
    font.setTypefaceName(name);
    // Set again after the name, so the copy ends with the line's character height whatever the
    // change of face did to it.
    font.setCharacterHeight(line.getCharacterHeight());
    return font;
}

FallbackGlyph fallbackGlyph(const Font &line, const juce::String &name, juce::juce_wchar c)
{
    Font font = fallbackFont(line, name);
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.juceFont().getTypefacePtr()->getGlyphPositions(juce::String::charToString(c), glyphs, offsets);
    // One character is laid out, so the first glyph is the one wanted; a face that gives none
    // yields glyph 0, the missing-glyph shape in OpenType fonts.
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
    // Two dots are laid out so that the second one's offset gives the advance of a dot.
    font.getGlyphPositions("..", dotGlyphs, dotXs);
    const float dx = dotXs[1];
    float x = 0.0f, y = 0.0f;
    while (glyphs.getNumGlyphs() > 0) {
        const int last = glyphs.getNumGlyphs() - 1;
        x = glyphs.getGlyph(last).getLeft();
        y = glyphs.getGlyph(last).getBaselineY();
        glyphs.removeRangeOfGlyphs(last, 1);
        // The dots start where the last removed glyph stood. With dx 4 and maxX 100, removing a
        // glyph at 90 is not enough (102), but removing the one at 85 is (97).
        if (x + dx * 3 <= maxX)
            break;
    }
    for (int i = 3; --i >= 0;) {
        glyphs.addGlyph(juce::PositionedGlyph(font, '.', dotGlyphs.getFirst(), x, y, dx, false));
        x += dx;
        // Matters when the loop above ran out of glyphs without finding room: from x 0 with dx 5
        // and maxX 8, the second dot reaches 10 and the third is left out.
        if (x > maxX)
            break;
    }
}

/* The glyph numbers, offsets and fallback face names of a line, as the font places them. */
struct PlacedLine {
    PlacedLine(const Font &font, const juce::String &text)
    {
        font.getGlyphPositions(text, numbers, xOffsets, usedFallback, names);
    }
    juce::Array<int> numbers;
    juce::Array<float> xOffsets;
    juce::StringArray names;
    bool usedFallback = false;
    /* Whether glyph i comes from a fallback face (named names[i]). */
    bool fromFallback(int i) const { return usedFallback && names[i].isNotEmpty(); }
};

} // namespace

void addLineOfGlyphs(juce::GlyphArrangement &glyphs, const Font &font, const juce::String &text, float x, float y,
                     float maxWidth, bool useEllipsis)
{
    if (text.isEmpty())
        return;
    const PlacedLine line(font, text);
    // Keyed by face and character, so a repeated character costs one font copy and one layout.
    std::map<std::pair<juce::String, juce::juce_wchar>, FallbackGlyph> fallbacks;
    auto t = text.getCharPointer();
    const int count = line.numbers.size();
    for (int i = 0; i < count; ++i) {
        const float nextX = line.xOffsets[i + 1];
        // Offsets count from the line's start, not from x, and one unit of overrun is allowed: at
        // maxWidth 100 a glyph ending at 100.8 stays and one ending at 101.2 ends the line.
        if (nextX > maxWidth + 1.0f) {
            if (useEllipsis && count > 3 && glyphs.getNumGlyphs() >= 3)
                insertEllipsis(glyphs, font.juceFont(), x + maxWidth);
            break;
        }
        const float thisX = line.xOffsets[i];
        // Advances once per glyph, which relies on the font giving one glyph for each character.
        const juce::juce_wchar c = t.getAndAdvance();
        if (line.fromFallback(i)) {
            const juce::String &name = line.names[i];
            auto found = fallbacks.find({name, c});
            if (found == fallbacks.end())
                found = fallbacks.emplace(std::make_pair(name, c), fallbackGlyph(font, name, c)).first;
            glyphs.addGlyph(juce::PositionedGlyph(found->second.font.juceFont(), c, found->second.glyph, x + thisX, y,
                                                  nextX - thisX, isWhitespace(c)));
        } else {
            glyphs.addGlyph(juce::PositionedGlyph(font.juceFont(), c, line.numbers[i], x + thisX, y, nextX - thisX,
                                                  isWhitespace(c)));
        }
    }
}

void addLineOfGlyphBoxes(GlyphBoxes &boxes, const Font &font, const juce::String &text, float x, float y)
{
    if (text.isEmpty())
        return;
    const PlacedLine line(font, text);
    // Taken before the push, because the boxes may already hold other lines: with two entries
    // there, this line's font becomes 2 and its first fallback face 3.
    const int lineMetrics = static_cast<int>(boxes.metrics.size());
    boxes.metrics.push_back({font.juceFont().getAscent(), font.juceFont().getHeight()});
    std::map<juce::String, int> fallbacks;
    auto t = text.getCharPointer();
    const int count = line.numbers.size();
    boxes.glyphs.reserve(boxes.glyphs.size() + static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float thisX = line.xOffsets[i], nextX = line.xOffsets[i + 1];
        const juce::juce_wchar c = t.getAndAdvance();
        int metrics = lineMetrics;
        if (line.fromFallback(i)) {
            const juce::String &name = line.names[i];
            // The name alone is the key here, as ascent and height belong to the face and not to
            // the character.
            auto found = fallbacks.find(name);
            if (found == fallbacks.end()) {
                const juce::Font face = fallbackFont(font, name).juceFont();
                // The index is the size before the push below; swapping the two steps would point
                // one past the entry.
                found = fallbacks.emplace(name, static_cast<int>(boxes.metrics.size())).first;
                boxes.metrics.push_back({face.getAscent(), face.getHeight()});
            }
            metrics = found->second;
        }
        boxes.glyphs.push_back({x + thisX, y, nextX - thisX, c, isWhitespace(c), metrics});
    }
}

} // namespace zov::toolkit
