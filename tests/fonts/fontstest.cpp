/*
 * Finds a character that one font family has and another lacks, and names the font file a family
 * resolves to. The character search asks fontconfig directly for each family's character set,
 * while the file name comes through the toolkit's typeface lookup. The search runs once per
 * process and its answer is kept, so fontconfig must have its test configuration before the first
 * call.
 */
#include "fontstest.h"

#include <fontconfig/fontconfig.h>

#include "toolkit/fontservice.h"

namespace zovtest {

namespace {

/* The character set of the family's best face, as fontconfig knows it; the caller destroys. */
FcCharSet *charsetOf(const char *family)
{
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *font = FcFontMatch(nullptr, pattern, &result);
    FcCharSet *set = nullptr;
    FcCharSet *copy = nullptr;
    // The set found here belongs to the font pattern, so it is copied before that pattern is
    // destroyed; no font or no set returns null.
    if (font && FcPatternGetCharSet(font, FC_CHARSET, 0, &set) == FcResultMatch)
        copy = FcCharSetCopy(set);
    if (font)
        FcPatternDestroy(font);
    FcPatternDestroy(pattern);
    return copy;
}

} // namespace

juce::juce_wchar dejaVuOnlyCharacter()
{
    static const juce::juce_wchar found = [] {
        FcCharSet *dejaVu = charsetOf("DejaVu Sans");
        FcCharSet *liberation = charsetOf("Liberation Sans");
        juce::juce_wchar c = 0;
        // A null set skips the loop and leaves 0.
        for (FcChar32 candidate = 0x2190; dejaVu && liberation && candidate < 0x2800 && c == 0; ++candidate)
            if (FcCharSetHasChar(dejaVu, candidate) && !FcCharSetHasChar(liberation, candidate))
                c = static_cast<juce::juce_wchar>(candidate);
        if (dejaVu)
            FcCharSetDestroy(dejaVu);
        if (liberation)
            FcCharSetDestroy(liberation);
        return c;
    }();
    return found;
}

std::string faceFileOf(const std::string &family, bool bold, bool italic)
{
    auto typeface = zov::toolkit::typefaceFor(family, bold, italic);
    auto face = typeface->face();
    if (!face)
        return {};
    const std::string &file = face->file();
    // Without a slash, npos + 1 wraps to 0 and the whole name stays.
    return file.substr(file.find_last_of('/') + 1);
}

} // namespace zovtest
