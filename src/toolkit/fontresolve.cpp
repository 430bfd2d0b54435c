/*
 * Turns a font request into font files by asking fontconfig. The family is cleaned and mapped, put
 * with weight, slant and perhaps a character into a pattern, and sorted against the installed
 * fonts; the best results are copied into plain structs, so nothing returned points into
 * fontconfig's memory. sortedFaces and installedFaces take the one lock, which is not recursive:
 * the small helpers that read or build patterns run with it held and must not take it themselves.
 */
#include "toolkit/fontresolve.h"

#include <fontconfig/fontconfig.h>

#include <mutex>

namespace zov::toolkit {

namespace {

/* Guards every fontconfig call: its configuration is shared by the whole process. */
std::mutex g_fontconfigLock;

/* Enough candidates to step past a few unusable files; the rest are never reached. */
constexpr int maxCandidates = 8;

// The string found belongs to the pattern, so it is copied out before the pattern goes.
std::string stringOf(FcPattern *font, const char *object)
{
    FcChar8 *value = nullptr;
    if (FcPatternGetString(font, object, 0, &value) != FcResultMatch || !value)
        return {};
    return reinterpret_cast<const char *>(value);
}

int integerOf(FcPattern *font, const char *object, int otherwise)
{
    int value = otherwise;
    return FcPatternGetInteger(font, object, 0, &value) == FcResultMatch ? value : otherwise;
}

/* The request as a pattern with the configuration's substitutions applied. */
FcPattern *patternFor(const FontRequest &request, char32_t character)
{
    FcPattern *pattern = FcPatternCreate();
    if (!pattern)
        return nullptr;
    const std::string family = fontconfigFamily(request.family);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (character != 0) {
        FcCharSet *set = FcCharSetCreate();
        if (set) {
            FcCharSetAddChar(set, character);
            FcPatternAddCharSet(pattern, FC_CHARSET, set);
            // The pattern keeps its own reference to the set, so this one is released at once.
            FcCharSetDestroy(set);
        }
    }
    // Both substitutions must run before the sort: the first applies the configured aliases, the
    // second fills in properties the request left open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

FaceChoice choiceOf(FcPattern *font, const FontRequest &request)
{
    FaceChoice choice;
    choice.file = stringOf(font, FC_FILE);
    choice.index = integerOf(font, FC_INDEX, 0);
    choice.family = stringOf(font, FC_FAMILY);
    choice.fullName = stringOf(font, FC_FULLNAME);
    if (choice.fullName.empty())
        choice.fullName = choice.family;
    const int weight = integerOf(font, FC_WEIGHT, FC_WEIGHT_REGULAR);
    const int slant = integerOf(font, FC_SLANT, FC_SLANT_ROMAN);
    // A bold request is met from demibold up, so medium is not enough; a request that is not bold
    // is met by any weight. Slant works alike, with oblique as good as italic.
    choice.weightMet = !request.bold || weight >= FC_WEIGHT_DEMIBOLD;
    choice.slantMet = !request.italic || slant != FC_SLANT_ROMAN;
    return choice;
}

bool hasCharacter(FcPattern *font, char32_t character)
{
    FcCharSet *set = nullptr;
    return FcPatternGetCharSet(font, FC_CHARSET, 0, &set) == FcResultMatch && set &&
           FcCharSetHasChar(set, character);
}

/* The sorted faces for a request (with a character: those that have it), best first. */
std::vector<FaceChoice> sortedFaces(const FontRequest &request, char32_t character, int limit)
{
    std::vector<FaceChoice> faces;
    const std::lock_guard<std::mutex> hold(g_fontconfigLock);
    FcPattern *pattern = patternFor(request, character);
    if (!pattern)
        return faces;
    FcResult result = FcResultNoMatch;
    // With a character the list is trimmed of faces that add no characters to those before them;
    // the best face with the character adds at least that one, so it survives. Without one the
    // list stays whole, to leave further candidates.
    FcFontSet *set = FcFontSort(nullptr, pattern, character != 0 ? FcTrue : FcFalse, nullptr, &result);
    if (set) {
        for (int i = 0; i < set->nfont && static_cast<int>(faces.size()) < limit; ++i) {
            if (character != 0 && !hasCharacter(set->fonts[i], character))
                continue;
            FaceChoice choice = choiceOf(set->fonts[i], request);
            if (!choice.file.empty())
                faces.push_back(std::move(choice));
        }
        FcFontSetDestroy(set);
    }
    FcPatternDestroy(pattern);
    return faces;
}

} // namespace

std::string validUtf8(const std::string &bytes)
{
    std::string valid;
    valid.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const unsigned c = p[i];
        // The lead byte gives the length, 0 when it cannot start a sequence. E2 82 AC has length 3
        // and builds 0x2, 0x82, then 0x20AC.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        char32_t point = length == 1 ? c : length == 2 ? (c & 0x1f) : length == 3 ? (c & 0x0f) : (c & 0x07);
        bool ok = length > 0 && i + length <= n;
        for (size_t k = 1; ok && k < length; ++k) {
            ok = (p[i + k] & 0xc0) == 0x80;
            point = (point << 6) | (p[i + k] & 0x3f);
        }
        // Indexed by length, this rejects overlong forms: C0 80 decodes to 0, below 0x80.
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && point >= smallest[length] && point <= 0x10ffff && !(point >= 0xd800 && point <= 0xdfff);
        if (ok) {
            valid.append(bytes, i, length);
            i += length;
        } else {
            valid += "\xEF\xBF\xBD";
            // Only one byte is skipped, so the next is tried as a start of its own: E2 41 becomes
            // U+FFFD and then A.
            ++i;
        }
    }
    return valid;
}

std::string fontconfigFamily(const std::string &raw)
{
    const std::string family = validUtf8(raw.substr(0, raw.find('\0')));
    if (family.empty() || family == "<Sans-Serif>")
        return "sans-serif";
    if (family == "<Serif>")
        return "serif";
    if (family == "<Monospaced>")
        return "monospace";
    return family;
}

std::vector<FaceChoice> matchingFaces(const FontRequest &request) { return sortedFaces(request, 0, maxCandidates); }

std::optional<FaceChoice> faceWithCharacter(const FontRequest &request, char32_t character)
{
    // Zero means no character to sortedFaces, which would then return a face unchecked.
    if (character == 0)
        return std::nullopt;
    std::vector<FaceChoice> faces = sortedFaces(request, character, 1);
    if (faces.empty())
        return std::nullopt;
    return faces.front();
}

std::vector<InstalledFace> installedFaces()
{
    std::vector<InstalledFace> faces;
    const std::lock_guard<std::mutex> hold(g_fontconfigLock);
    FcPattern *pattern = FcPatternCreate();
    // fontconfig lists each distinct combination of these three properties once, so faces alike in
    // all three give one entry. The empty pattern matches every font.
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, nullptr);
    FcFontSet *set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    if (set) {
        for (int i = 0; i < set->nfont; ++i)
            faces.push_back({stringOf(set->fonts[i], FC_FAMILY), stringOf(set->fonts[i], FC_STYLE),
                             stringOf(set->fonts[i], FC_FULLNAME)});
        FcFontSetDestroy(set);
    }
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    return faces;
}

} // namespace zov::toolkit
