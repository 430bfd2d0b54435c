/* A line of glyphs for the drawing layer's text: JUCE's curtailed line of text, but every
   glyph drawn from a fallback face carries a font of its own (JUCE's PositionedGlyph holds
   one), so that later measuring and drawing of the glyph use that face. */
#ifndef ZOV_TOOLKIT_GLYPHLINE_H
#define ZOV_TOOLKIT_GLYPHLINE_H

#include <juce_graphics/juce_graphics.h>

#include <vector>

#include "toolkit/font.h"

namespace zov::toolkit {

/* Adds the text's glyphs to the arrangement from (x, y) on the baseline, as JUCE's
   addCurtailedLineOfText does: glyphs past maxWidth are left out, with an ellipsis when
   asked and the line has more than three characters. A glyph from a fallback face gets a
   copy of the line's font with that face's full name and the line's character height;
   the others get the line's font. */
void addLineOfGlyphs(juce::GlyphArrangement &glyphs, const Font &font, const juce::String &text, float x, float y,
                     float maxWidth, bool useEllipsis);

/* A glyph as measuring needs it: where it lies and which font's metrics it takes, without the
   font a PositionedGlyph copies (a copy per glyph, and every ascent read under the font's lock). */
struct GlyphBox {
    float x, y, w;
    juce::juce_wchar character;
    bool whitespace;
    int metrics; // index into GlyphBoxes::metrics
};

struct GlyphMetrics {
    float ascent, height;
};

struct GlyphBoxes {
    std::vector<GlyphBox> glyphs;
    std::vector<GlyphMetrics> metrics; // the line font's first, then one per fallback face
};

/* The glyphs addLineOfGlyphs adds for a line without a width limit, as boxes: the same
   positions, and each glyph's ascent and height those of the font its PositionedGlyph holds. */
void addLineOfGlyphBoxes(GlyphBoxes &boxes, const Font &font, const juce::String &text, float x, float y);

} // namespace zov::toolkit

#endif
