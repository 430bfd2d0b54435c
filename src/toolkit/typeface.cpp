#include "toolkit/typeface.h"

#include <algorithm>
#include <utility>

#include "platform/unicode.h"

namespace zov::toolkit {

namespace {

/* Glyph numbers hold the slot in their upper bits: no more slots than a positive int holds. */
constexpr size_t maxSlots = 0x7fff;

/* Control characters are laid out by the text classes, never looked up in other faces. */
bool wantsFallback(char32_t c) { return c >= 0x20 && c != 0x7f && !(c >= 0x80 && c < 0xa0); }

/* What a layout needs for a while, kept per thread so that measuring a short text allocates
   nothing once the vectors have grown; after a text longer than kKeptCharacters the vectors
   are given back, so a huge text leaves nothing huge behind. */
constexpr size_t kKeptCharacters = 4096;

struct Scratch {
    std::vector<char32_t> points;
    std::vector<int> slots;
    std::vector<ShapedGlyph> shaped;

    void trim()
    {
        if (points.capacity() <= kKeptCharacters)
            return;
        points = {};
        slots = {};
        shaped = {};
    }
};

Scratch &threadScratch()
{
    thread_local Scratch scratch;
    return scratch;
}

} // namespace

Typeface::Typeface(const juce::String &name, const juce::String &style, const FontRequest &request,
                   std::shared_ptr<FontFace> face)
    : juce::Typeface(name, style), request_(request)
{
    if (!face)
        return;
    metrics_ = typefaceMetricsOf(face->metrics());
    fixedWidth_ = face->fixedWidth();
    slots_.push_back(std::move(face));
    hasFace_ = true;
}

Typeface::Typeface(const juce::String &name, const FaceMetrics &metrics)
    : juce::Typeface(name, "Regular"), metrics_(typefaceMetricsOf(metrics))
{
}

float Typeface::getHeightToPointsFactor() const
{
    return metrics_.heightToCharHeightRatio > 0.0f ? 1.0f / metrics_.heightToCharHeightRatio : 1.0f;
}

std::shared_ptr<FontFace> Typeface::faceIn(int slot)
{
    const std::lock_guard<std::mutex> hold(lock_);
    return slot >= 0 && static_cast<size_t>(slot) < slots_.size() ? slots_[static_cast<size_t>(slot)] : nullptr;
}

int Typeface::fallbackSlotFor(char32_t character)
{
    if (!wantsFallback(character))
        return 0;
    const unsigned block = platform::unicodeBlockOf(character);
    std::vector<int> tried;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        tried = fallbackBlocks_[block];
    }
    for (int slot : tried) {
        if (slot < 0)
            continue;
        if (faceIn(slot)->glyphFor(character) != 0)
            return slot;
    }
    /* Remembered as a negative slot: the character itself, which no face has. */
    const int missing = -static_cast<int>(character & 0x7fffffff) - 1;
    if (std::find(tried.begin(), tried.end(), missing) != tried.end())
        return 0;
    std::shared_ptr<FontFace> found;
    if (auto choice = faceWithCharacter(request_, character))
        found = FontFace::open(*choice);
    const std::lock_guard<std::mutex> hold(lock_);
    std::vector<int> &entries = fallbackBlocks_[block];
    if (!found) {
        entries.push_back(missing);
        return 0;
    }
    auto at = std::find(slots_.begin(), slots_.end(), found);
    int slot = static_cast<int>(at - slots_.begin());
    if (at == slots_.end()) {
        if (slots_.size() >= maxSlots)
            return 0;
        slots_.push_back(found);
    }
    if (std::find(entries.begin(), entries.end(), slot) == entries.end())
        entries.push_back(slot);
    return slot;
}

template <typename Each> double Typeface::walk(const juce::String &text, Each each)
{
    Scratch &scratch = threadScratch();
    std::vector<char32_t> &points = scratch.points;
    points.clear();
    /* One point per character as juce::String counts them (its length(), which the callers
       hold the glyphs to): a byte with the top bit set starts a character that takes every
       continuation byte after it, however many its lead byte announced. Decoding alone would
       read a stray continuation byte as a character of its own. */
    for (const char *bytes = text.toRawUTF8(); *bytes;) {
        points.push_back(static_cast<char32_t>(juce::CharPointer_UTF8(bytes).getAndAdvance()));
        if (static_cast<unsigned char>(*bytes++) & 0x80)
            while ((static_cast<unsigned char>(*bytes) & 0xc0) == 0x80)
                ++bytes;
    }
    const std::shared_ptr<FontFace> own = faceIn(0);
    std::vector<int> &slots = scratch.slots;
    slots.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        slots[i] = own->hasCharacter(points[i]) ? 0 : fallbackSlotFor(points[i]);
    double x = 0.0;
    for (size_t start = 0; start < points.size();) {
        size_t end = start + 1;
        while (end < points.size() && slots[end] == slots[start])
            ++end;
        const int slot = slots[start];
        const std::shared_ptr<FontFace> face = slot == 0 ? own : faceIn(slot);
        face->shape(points.data() + start, static_cast<int>(end - start), scratch.shaped);
        for (const ShapedGlyph &g : scratch.shaped) {
            each(slot, *face, g.index, x);
            x += g.advance * metrics_.unitsToHeight;
        }
        start = end;
    }
    scratch.trim();
    return x;
}

void Typeface::layOut(const juce::String &text, juce::Array<int> &glyphs, juce::Array<float> &xOffsets,
                      juce::StringArray *fontNames, bool &usedFallback)
{
    usedFallback = false;
    if (text.isEmpty() || !hasFace())
        return;
    int namedSlot = -1;
    juce::String name;
    const double x = walk(text, [&](int slot, FontFace &face, unsigned index, double at) {
        glyphs.add(static_cast<int>((static_cast<unsigned>(slot) << slotShift) | (index & faceGlyphMask)));
        xOffsets.add(static_cast<float>(at));
        usedFallback = usedFallback || slot != 0;
        if (!fontNames)
            return;
        if (slot != namedSlot) {
            namedSlot = slot;
            name = slot == 0 ? juce::String() : juce::String::fromUTF8(face.fullName().c_str());
        }
        fontNames->add(name);
    });
    xOffsets.add(static_cast<float>(x));
}

void Typeface::getGlyphPositions(const juce::String &text, juce::Array<int> &glyphs, juce::Array<float> &xOffsets)
{
    bool usedFallback = false;
    layOut(text, glyphs, xOffsets, nullptr, usedFallback);
}

void Typeface::getGlyphPositions(const juce::String &text, juce::Array<int> &glyphs, juce::Array<float> &xOffsets,
                                 bool &usedFallback, juce::StringArray &fontNames)
{
    layOut(text, glyphs, xOffsets, &fontNames, usedFallback);
}

float Typeface::getStringWidth(const juce::String &text)
{
    if (text.isEmpty() || !hasFace())
        return 0.0f;
    return static_cast<float>(walk(text, [](int, FontFace &, unsigned, double) {}));
}

bool Typeface::getOutlineForGlyph(int glyph, juce::Path &path)
{
    const std::shared_ptr<FontFace> face = glyph >= 0 ? faceIn(slotOf(glyph)) : nullptr;
    if (!face)
        return false;
    juce::Path units;
    if (!face->outline(faceGlyphOf(glyph), units))
        return false;
    const auto scale = static_cast<float>(metrics_.unitsToHeight);
    auto transform = juce::AffineTransform::scale(scale, -scale);
    if (request_.italic && !face->italic())
        transform = transform.followedBy(juce::AffineTransform::shear(-0.15f, 0.0f));
    units.applyTransform(transform);
    path.addPath(units);
    return true;
}

float Typeface::getWidthToHeightRatioForM()
{
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (mRatioKnown_)
            return mRatio_;
    }
    const float width = getStringWidth("M");
    const std::lock_guard<std::mutex> hold(lock_);
    mRatio_ = width;
    mRatioKnown_ = true;
    return mRatio_;
}

bool Typeface::drawGlyph(juce::Image &, int, float, float, float, const juce::Colour &, const juce::RectangleList<int> &)
{
    return false;
}

} // namespace zov::toolkit
