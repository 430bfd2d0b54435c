/* A line of glyphs for the drawing layer's text: JUCE's curtailed line of text, but every
   glyph drawn from a fallback face carries a font of its own (JUCE's PositionedGlyph holds
   one), so that later measuring and drawing of the glyph use that face. */
#ifndef ZOV_TOOLKIT_GLYPHLINE_H
#define ZOV_TOOLKIT_GLYPHLINE_H

#include <juce_graphics/juce_graphics.h>

#include "toolkit/font.h"

namespace zov::toolkit {

/* Adds the text's glyphs to the arrangement from (x, y) on the baseline, as JUCE's
   addCurtailedLineOfText does: glyphs past maxWidth are left out, with an ellipsis when
   asked and the line has more than three characters. A glyph from a fallback face gets a
   copy of the line's font with that face's full name and the line's character height;
   the others get the line's font. */
void addLineOfGlyphs(juce::GlyphArrangement &glyphs, const Font &font, const juce::String &text, float x, float y,
                     float maxWidth, bool useEllipsis);

} // namespace zov::toolkit

#endif
