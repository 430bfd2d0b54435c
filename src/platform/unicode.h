/* Unicode services, in place of the platform string layer that the character-set and path
   code expects (UTF-8 and UTF-16 strings, the composed normal form): written on ICU. */
#ifndef ZOV_PLATFORM_UNICODE_H
#define ZOV_PLATFORM_UNICODE_H

#include <optional>
#include <string>
#include <string_view>

namespace zov::platform {

/* The UTF-16 form of strictly valid UTF-8 (no overlongs, surrogates or code points beyond
   U+10FFFF); nothing for anything else. */
std::optional<std::u16string> utf8ToUtf16(std::string_view utf8);

/* The UTF-8 form of well-formed UTF-16; nothing when it holds a lone surrogate. */
std::optional<std::string> utf16ToUtf8(std::u16string_view utf16);

/* The UTF-8 form of any UTF-16, a lone surrogate becoming U+FFFD. */
std::string utf16ToUtf8Lossy(std::u16string_view utf16);

/* The composed normal form (NFC) of UTF-16 text; nothing when ICU cannot form it. */
std::optional<std::u16string> composeUtf16(std::u16string_view text);

/* The composed normal form of UTF-8 text; nothing when it is not valid UTF-8. Plain ASCII
   comes back as it is without a trip through ICU. */
std::optional<std::string> composeUtf8(std::string_view text);

/* Whether the UTF-8 text is already in composed form (ASCII always is). */
bool isComposedUtf8(std::string_view text);

} // namespace zov::platform

#endif
