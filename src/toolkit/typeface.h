/* The program's typeface: a juce::Typeface over the font service's faces, with the metrics the
   program adds (descent, external leading, the height-to-character-height ratio, fixed width,
   the width of M) and glyph positions that report fallback faces.

   A font's toolkit height is ascent + descent; the program's sizes are character heights (the
   em size), so getHeightToPointsFactor() is 1 / ratio and JUCE's point heights are character
   heights. Characters the typeface's own face lacks are drawn from fallback faces found per
   Unicode block; their glyph numbers carry the face's slot in the high bits, so JUCE's own
   text classes (labels, text editors) draw them too. A typeface without any face keeps zero
   metrics: text has no width and no glyphs.

   Thread-safe: the faces have their own locks; the fallback table and the M ratio have the
   typeface's. */
#ifndef ZOV_TOOLKIT_TYPEFACE_H
#define ZOV_TOOLKIT_TYPEFACE_H

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "toolkit/fontface.h"
#include "toolkit/fontresolve.h"

namespace zov::toolkit {

class Typeface : public juce::Typeface {
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Typeface>;

    /* A typeface over a face (null: a typeface without a font) for the request it answers;
       italic is synthesised (a -0.15 shear of the outlines) when asked for and the face is
       upright. */
    Typeface(const juce::String &name, const juce::String &style, const FontRequest &request,
             std::shared_ptr<FontFace> face);
    /* A typeface with the given metrics and no face (no glyphs): for callers that only
       measure. */
    Typeface(const juce::String &name, const FaceMetrics &metrics);

    float getAscent() const override { return metrics_.ascent; }
    float getDescent() const override { return metrics_.descent; }
    /* 1 / the height-to-character-height ratio; 1 without a face. */
    float getHeightToPointsFactor() const override;
    float getStringWidth(const juce::String &text) override;
    void getGlyphPositions(const juce::String &text, juce::Array<int> &glyphs, juce::Array<float> &xOffsets) override;
    bool getOutlineForGlyph(int glyph, juce::Path &path) override;

    float getExternalLeading() const { return metrics_.externalLeading; }
    float getHeightToCharHeightRatio() const { return metrics_.heightToCharHeightRatio; }
    bool isFixedWidth() const { return fixedWidth_; }
    /* As the three-argument form; usedFallback says whether any glyph came from a fallback
       face, fontNames holds that face's full name for each such glyph and "" for the
       others. x offsets: each glyph's left edge, then the total width; none for empty text. */
    void getGlyphPositions(const juce::String &text, juce::Array<int> &glyphs, juce::Array<float> &xOffsets,
                           bool &usedFallback, juce::StringArray &fontNames);
    /* The string width of "M", computed once and kept. */
    float getWidthToHeightRatioForM();
    /* Asked to draw a glyph itself into a software image; this typeface never does (false):
       the toolkit's glyph cache draws it. */
    virtual bool drawGlyph(juce::Image &image, int glyph, float characterHeight, float x, float y,
                           const juce::Colour &colour, const juce::RectangleList<int> &clip);

    /* Read without the lock: fixed at construction (slots_ grows under the lock meanwhile). */
    bool hasFace() const { return hasFace_; }
    /* The typeface's own face (null without one). */
    std::shared_ptr<FontFace> face() { return faceIn(0); }
    /* The glyph number's face slot (0: the typeface's own face) and the face's own index. */
    static int slotOf(int glyph) { return glyph >> slotShift; }
    static unsigned faceGlyphOf(int glyph) { return static_cast<unsigned>(glyph) & faceGlyphMask; }

private:
    static constexpr int slotShift = 16;
    static constexpr unsigned faceGlyphMask = 0xffffu;

    /* The slot of the face that draws a character the typeface's own face lacks: 0 when no
       face has it. */
    int fallbackSlotFor(char32_t character);
    std::shared_ptr<FontFace> faceIn(int slot);
    /* Shapes the text run by run of faces, calling each(slot, face, glyph, x) per glyph;
       answers the total advance. */
    template <typename Each> double walk(const juce::String &text, Each each);
    void layOut(const juce::String &text, juce::Array<int> &glyphs, juce::Array<float> &xOffsets,
                juce::StringArray *fontNames, bool &usedFallback);

    FontRequest request_;
    TypefaceMetrics metrics_;
    bool fixedWidth_ = false;
    bool hasFace_ = false;

    std::mutex lock_; /* guards slots_ after construction, fallbackBlocks_ and mRatio_ */
    std::vector<std::shared_ptr<FontFace>> slots_;
    /* Per Unicode block (platform::unicodeBlockOf): the slots tried for it, best first. */
    std::map<unsigned, std::vector<int>> fallbackBlocks_;
    float mRatio_ = 0.0f;
    bool mRatioKnown_ = false;
};

} // namespace zov::toolkit

#endif
