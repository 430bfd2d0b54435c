/* Text in the old encodings of patchers written on other systems, named by their old text
   encoding numbers (the base number in the low 16 bits; for the Unicode bases the format in
   bits 26 to 31), turned into UTF-8. Mac Roman goes through this system's own table; the
   others through iconv. Stateless apart from each call's converter: safe on any thread. */
#ifndef ZOV_PLATFORM_OLDENCODINGS_H
#define ZOV_PLATFORM_OLDENCODINGS_H

#include <cstddef>
#include <string>

namespace zov::platform {

enum class OldTextConversion {
    Exact,         // every byte had its character
    WithFallbacks, // some bytes had none and became "?"
    Unsupported    // no converter for the encoding; nothing was converted
};

/* The iconv name of an old encoding number, or null when this system has no converter. */
const char *oldEncodingName(long encoding);

/* Converts length bytes of text in the old encoding to UTF-8, replacing out. */
OldTextConversion oldEncodingToUtf8(const char *text, std::size_t length, long encoding, std::string &out);

} // namespace zov::platform

#endif
