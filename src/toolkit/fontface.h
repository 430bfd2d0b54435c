/* One face of a font file, opened once for the life of the process and shared by every
   typeface that draws from it. FreeType faces are not thread-safe, and the toolkit and the
   drawing layer measure from several threads: every use of the face (glyphs, outlines,
   shaping) holds the face's own lock. Metrics are read once at opening, at 1024 units per
   em, and never change. */
#ifndef ZOV_TOOLKIT_FONTFACE_H
#define ZOV_TOOLKIT_FONTFACE_H

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "toolkit/fontresolve.h"

namespace zov::toolkit {

/* A face's vertical metrics at 1024 units per em (hhea ascender, descender, line height). */
struct FaceMetrics {
    double ascender = 0.0;  /* above the baseline, positive */
    double descender = 0.0; /* below the baseline, negative */
    double height = 0.0;
};

/* The typeface metrics of a face, in units of the toolkit's font height (ascent + descent). */
struct TypefaceMetrics {
    float ascent = 0.0f;
    float descent = 0.0f;
    float externalLeading = 0.0f;
    float heightToCharHeightRatio = 0.0f;
    /* 1 / (a + d): from 1024-per-em units to font heights; 0 without a usable face. */
    double unitsToHeight = 0.0;
};

/* a = trunc(|ascender|), d = |descender|: ascent a/(a+d), descent d/(a+d), leading
   height - (ascender - descender), ratio (a+d)/1024. A face with a + d = 0 gives zeros. */
TypefaceMetrics typefaceMetricsOf(const FaceMetrics &face);

/* One shaped glyph: the face's glyph index and its advance in 1024-per-em units. */
struct ShapedGlyph {
    unsigned index = 0;
    double advance = 0.0;
};

class FontFace {
public:
    /* The face of the choice, opened on first use and kept; null when the file cannot be
       opened or the face has no usable metrics (a + d = 0, bitmap only). */
    static std::shared_ptr<FontFace> open(const FaceChoice &choice);
    /* How many font files have been opened (the cache's misses). */
    static long filesOpened();

    ~FontFace();
    FontFace(const FontFace &) = delete;
    FontFace &operator=(const FontFace &) = delete;

    const FaceMetrics &metrics() const { return metrics_; }
    const std::string &fullName() const { return fullName_; }
    const std::string &file() const { return file_; }
    int index() const { return index_; }
    bool fixedWidth() const { return fixedWidth_; }
    bool italic() const { return italic_; }

    /* The glyph index of a character; 0 when the face lacks it. */
    unsigned glyphFor(char32_t character);
    /* Whether the face has the character: glyphFor's answer, remembered per character of the
       Basic Multilingual Plane so that later asks take no lock. */
    bool hasCharacter(char32_t character);
    /* One glyph per character with kerning and without ligatures; when the shaper does not
       map the characters one to one, the nominal glyphs with their plain advances. Replaces
       what glyphs held. */
    void shape(const char32_t *characters, int count, std::vector<ShapedGlyph> &glyphs);
    /* The glyph's outline in 1024-per-em units, y upwards; false when it has none. */
    bool outline(unsigned glyph, juce::Path &path);

private:
    struct Native;
    FontFace(const FaceChoice &choice, std::unique_ptr<Native> native, const FaceMetrics &metrics);

    /* The last text shaped one to one, with its glyphs and where it may be cut (a glyph the
       shaper did not mark unsafe to break before): text typed at the end of a long text
       reshapes only from the last such cut before the change. */
    struct LastShaped {
        std::u32string text;
        std::vector<ShapedGlyph> glyphs;
        std::vector<bool> cut;
    };
    /* Shapes characters [from, count) with the text before as context into glyphs (and the
       cuts into cut, when given): false, touching nothing, when the shaper does not map them
       one to one. */
    bool shapeTail(const char32_t *characters, int count, int from, std::vector<ShapedGlyph> &glyphs,
                   std::vector<bool> *cut);
    int reusableHead(const char32_t *characters, int count) const;

    std::mutex lock_; /* guards native_'s FreeType face and shaper, and last_ */
    std::unique_ptr<Native> native_;
    LastShaped last_;
    /* Two bits a character of the Basic Multilingual Plane (asked, has), set once each with
       one atomic or: the answers never change, so readers need no lock. */
    std::unique_ptr<std::atomic<uint32_t>[]> coverage_;
    FaceMetrics metrics_;
    std::string file_;
    int index_ = 0;
    std::string fullName_;
    bool fixedWidth_ = false;
    bool italic_ = false;
};

} // namespace zov::toolkit

#endif
