/*
 * Converts between character heights and JUCE font heights, using the ratio of the typeface the
 * font resolves to at the time of the call. A ratio of 0 means there is none, and heights then
 * pass through unchanged.
 */
#include "toolkit/font.h"

#include <cmath>

#include "toolkit/typeface.h"

namespace zov::toolkit {

float heightToCharHeightRatio(const juce::Font &font)
{
    const juce::Typeface::Ptr typeface = font.getTypefacePtr();
    const auto *ours = dynamic_cast<const Typeface *>(typeface.get());
    return ours ? ours->getHeightToCharHeightRatio() : 0.0f;
}

float Font::getCharacterHeight() const
{
    const float ratio = heightToCharHeightRatio(font_);
    return ratio > 0.0f ? font_.getHeight() / ratio : font_.getHeight();
}

void Font::setCharacterHeight(float h)
{
    if (!std::isfinite(h))
        return;
    const float ratio = heightToCharHeightRatio(font_);
    // With a ratio of 1.25, a character height of 12 is stored as 15, and getCharacterHeight()
    // gives 15 / 1.25 = 12 back.
    font_.setHeight(ratio > 0.0f ? h * ratio : h);
    characterHeight_ = true;
}

void Font::setTypefaceName(const juce::String &name)
{
    // Measured before the name changes, because the new typeface may have another ratio.
    const float before = characterHeight_ ? getCharacterHeight() : 0.0f;
    font_.setTypefaceName(name);
    if (characterHeight_ && before > 0.0f)
        setCharacterHeight(before);
}

void Font::getGlyphPositions(const juce::String &text, juce::Array<int> &glyphs, juce::Array<float> &xOffsets,
                             bool &usedFallback, juce::StringArray &fontNames) const
{
    usedFallback = false;
    const juce::Typeface::Ptr typeface = font_.getTypefacePtr();
    auto *ours = dynamic_cast<Typeface *>(typeface.get());
    if (ours) {
        ours->getGlyphPositions(text, glyphs, xOffsets, usedFallback, fontNames);
    } else if (typeface) {
        typeface->getGlyphPositions(text, glyphs, xOffsets);
        for (int i = 0; i < glyphs.size(); ++i)
            fontNames.add({});
    }
    const float scale = font_.getHeight() * font_.getHorizontalScale();
    const float kerning = font_.getExtraKerningFactor();
    // Kerning adds up along the text: at height 20, scale 1 and kerning 0.1, offset 2 at 1.0
    // becomes (1.0 + 0.2) x 20 = 24.
    for (int i = 0; i < xOffsets.size(); ++i)
        xOffsets.set(i, (xOffsets[i] + static_cast<float>(i) * kerning) * scale);
}

CharacterHeightFont::CharacterHeightFont(const juce::String &name, float characterHeight, int styleFlags)
{
    setTypefaceName(name);
    juceFont().setStyleFlags(styleFlags);
    setCharacterHeight(characterHeight);
}

} // namespace zov::toolkit
