/* Where a font family becomes a file: fontconfig's answer for a family, weight and slant, and
   for a character a face lacks. The family is always a plain string in the pattern, never
   parsed as a fontconfig name, so "Arial:weight=200" is a family like any other. The toolkit's
   generic names ("<Sans-Serif>", "<Serif>", "<Monospaced>") become fontconfig's. Thread-safe:
   every fontconfig call is made under one lock. */
#ifndef ZOV_TOOLKIT_FONTRESOLVE_H
#define ZOV_TOOLKIT_FONTRESOLVE_H

#include <optional>
#include <string>
#include <vector>

namespace zov::toolkit {

struct FontRequest {
    std::string family; /* valid UTF-8 */
    bool bold = false;
    bool italic = false;
};

/* A face fontconfig chose: its file and index in the file, its family and full name, and
   whether it has the weight and slant asked for. */
struct FaceChoice {
    std::string file;
    int index = 0;
    std::string family;
    std::string fullName;
    bool weightMet = true;
    bool slantMet = true;
};

/* The bytes as valid UTF-8: every byte that does not start a well-formed sequence (an
   overlong form, a surrogate, past U+10FFFF, cut short) becomes U+FFFD. */
std::string validUtf8(const std::string &bytes);

/* The family fontconfig is asked for: cut at a NUL, made valid UTF-8, the generic names mapped,
   an empty name sans-serif. */
std::string fontconfigFamily(const std::string &family);

/* Every face fontconfig would use for the request, best first (the first is its match). */
std::vector<FaceChoice> matchingFaces(const FontRequest &request);

/* The best face for the request that has the character, or nothing when no face has it. */
std::optional<FaceChoice> faceWithCharacter(const FontRequest &request, char32_t character);

/* One installed face as fontconfig lists it (its first family, style and full name; any may
   be empty). */
struct InstalledFace {
    std::string family;
    std::string style;
    std::string fullName;
};

/* Every face of fontconfig's configuration, in its order. */
std::vector<InstalledFace> installedFaces();

} // namespace zov::toolkit

#endif
