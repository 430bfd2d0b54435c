/* The Mac Roman character set, in place of an iconv converter this system's C library lacks
   (it has no "MACROMAN", and its "MACINTOSH" differs at 0xC6 and 0xF0). The table is
   Unicode's mapping with the euro sign at 0xDB. Stateless: safe on any thread. */
#ifndef ZOV_PLATFORM_MACROMAN_H
#define ZOV_PLATFORM_MACROMAN_H

#include <cstddef>

namespace zov::platform {

/* The character of a Mac Roman byte (bytes below 0x80 are ASCII). */
char32_t macRomanToUnicode(unsigned char byte);

/* The most UTF-8 bytes one Mac Roman byte becomes. */
constexpr std::size_t kMacRomanMaxUtf8 = 3;

/* Writes the UTF-8 form of n Mac Roman bytes to out, which holds kMacRomanMaxUtf8 * n + 1
   bytes (characters are copied three bytes at a time); the number of bytes written. */
std::size_t macRomanToUtf8(const unsigned char *in, std::size_t n, char *out);

/* The result of utf8ToMacRoman when a character has no Mac Roman byte or the text is not
   UTF-8. */
constexpr std::size_t kMacRomanUnmappable = static_cast<std::size_t>(-1);

/* Writes the Mac Roman form of n UTF-8 bytes to out, which holds n bytes; the number written
   or kMacRomanUnmappable. */
std::size_t utf8ToMacRoman(const char *in, std::size_t n, unsigned char *out);

} // namespace zov::platform

#endif
