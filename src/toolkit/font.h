/* A font whose size may be a character height. JUCE's Font is unchanged: this is a JUCE font
   plus the flag that says its size was given as a character height (the em size, what users
   type as a point size). The toolkit height is the character height times the typeface's
   height-to-character-height ratio; a change of typeface keeps the character height. Two
   fonts differ when their flags differ. */
#ifndef ZOV_TOOLKIT_FONT_H
#define ZOV_TOOLKIT_FONT_H

#include <juce_graphics/juce_graphics.h>

namespace zov::toolkit {

class Font {
public:
    /* A font as JUCE makes it; the flag starts false. */
    Font() = default;
    explicit Font(const juce::Font &font) : font_(font) {}

    const juce::Font &juceFont() const { return font_; }
    juce::Font &juceFont() { return font_; }

    /* The toolkit height over the typeface's ratio when that is above 0, else the height. */
    float getCharacterHeight() const;
    /* The toolkit height becomes h x the ratio (h alone when the ratio is 0; clamped to
       0.1...10,000 as JUCE clamps heights) and the flag is set. NaN and infinities are
       ignored. */
    void setCharacterHeight(float h);
    bool isCharacterHeight() const { return characterHeight_; }
    /* As JUCE's, but with the flag set the character height measured before (when above 0)
       is set again afterwards. */
    void setTypefaceName(const juce::String &name);
    /* JUCE's five-argument glyph positions: the typeface's, each x offset scaled as JUCE's
       three-argument form scales it. A typeface not of the program reports no fallback. */
    void getGlyphPositions(const juce::String &text, juce::Array<int> &glyphs, juce::Array<float> &xOffsets,
                           bool &usedFallback, juce::StringArray &fontNames) const;

    bool operator==(const Font &other) const
    {
        return characterHeight_ == other.characterHeight_ && font_ == other.font_;
    }
    bool operator!=(const Font &other) const { return !(*this == other); }

private:
    juce::Font font_;
    bool characterHeight_ = false;
};

/* A font made as the default font, then given the typeface name, the style flags and the
   character height, in that order. */
class CharacterHeightFont : public Font {
public:
    CharacterHeightFont(const juce::String &name, float characterHeight, int styleFlags);
};

/* The typeface's height-to-character-height ratio: 0 for a typeface not of the program. */
float heightToCharHeightRatio(const juce::Font &font);

} // namespace zov::toolkit

#endif
