/* Unicode services, in place of the platform string layer that the character-set and path
   code expects (UTF-8 and UTF-16 strings, the composed normal form): written on ICU. */
#ifndef ZOV_PLATFORM_UNICODE_H
#define ZOV_PLATFORM_UNICODE_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zov::platform {

/* The UTF-16 form of strictly valid UTF-8 (no overlongs, surrogates or code points beyond
   U+10FFFF); nothing for anything else. */
std::optional<std::u16string> utf8ToUtf16(std::string_view utf8);

/* Writes the UTF-16 form of strictly valid UTF-8 into out, which holds at least as many units
   as the text has bytes; the number of units, or nothing for anything else. */
std::optional<std::size_t> utf8ToUtf16Into(std::string_view utf8, char16_t *out, std::size_t capacity);

/* The composed normal form of UTF-16 text, as UTF-8 written into the block that allocate gives
   for the composed text's unit count (it must hold three bytes a unit); the bytes written, or
   nothing when ICU cannot form it or allocate gives null. */
std::optional<std::size_t> composeToUtf8(std::u16string_view text, char *(*allocate)(std::size_t units, void *context),
                                         void *context);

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

/* A number naming the Unicode block the code point lies in; code points outside every block
   are numbered by their run of 128, so each such run is a block of its own. */
unsigned unicodeBlockOf(char32_t c);

} // namespace zov::platform

#endif
