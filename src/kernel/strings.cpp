/*
 * Copies, joins, compares, quotes and rewrites C strings, and converts them to and from the
 * length-prefixed form. The rewriting routines either work in place, fill a buffer of the
 * caller's, or return a block from sysmem_newptr that the caller must release. Two routines answer
 * from per-thread buffers instead, so their results must be copied to outlive the next call. Debug
 * output passes through several of these: formatted and cut, given a length byte, then turned back
 * into a C string for the system log.
 */
#include "kernel/strings.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "kernel/appservices.h"
#include "kernel/memory.h"

namespace {

constexpr std::size_t quoteBufferSize = 2048;
constexpr std::size_t quoteTextLimit = quoteBufferSize - 3; /* two quotes and the terminator */
constexpr std::size_t debugBufferSize = 200;

/* Bytes of 128 and above are never white space here, whatever the locale says. */
bool isAsciiSpace(char c)
{
    auto byte = static_cast<unsigned char>(c);
    return byte < 128 && std::isspace(byte);
}

// Stops at the terminator or after `limit` bytes. The cast matters: std::isspace is undefined for
// negative values, which bytes above 127 are where char is signed.
bool hasWhiteSpace(const char *text, std::size_t limit, bool asciiOnly)
{
    for (std::size_t i = 0; i < limit && text[i]; ++i) {
        if (asciiOnly ? isAsciiSpace(text[i]) : std::isspace(static_cast<unsigned char>(text[i])))
            return true;
    }
    return false;
}

// The length test keeps a lone quote character from counting as both the opening and the closing
// one.
bool isQuoted(const char *text, std::size_t length)
{
    return length >= 2 && text[0] == '"' && text[length - 1] == '"';
}

bool isAllDigits(const char *begin, const char *end)
{
    for (const char *p = begin; p < end; ++p) {
        if (*p < '0' || *p > '9')
            return false;
    }
    return true;
}

/* The platform debugger's message call takes a length-prefixed string; here the debugger
   is the system log. */
void debuggerMessage(const char *pascal)
{
    char text[256];
    ptoccpy(text, pascal);
    cocoa_utils_outputdebugstring(text);
}

} // namespace

extern "C" {

// Size 1 leaves an empty string. The source is never read past size - 1 bytes, so it need not be
// terminated.
char *strncpy_zero(char *dst, const char *src, long size)
{
    if (!dst || !src || size <= 0)
        return nullptr;
    std::size_t length = strnlen(src, static_cast<std::size_t>(size) - 1);
    std::memcpy(dst, src, length);
    dst[length] = '\0';
    return dst;
}

// Null means nothing was appended, because dst is already full or has no terminator within `size`.
// With size 8 and "hello" in dst, two more bytes fit; a longer src is cut without notice.
char *strncat_zero(char *dst, const char *src, long size)
{
    if (!dst || !src || size < 1)
        return nullptr;
    auto room = static_cast<std::size_t>(size);
    std::size_t used = strnlen(dst, room);
    if (used >= room - 1)
        return nullptr;
    std::size_t length = strnlen(src, room - 1 - used);
    std::memcpy(dst + used, src, length);
    dst[used + length] = '\0';
    return dst;
}

int vsnprintf_zero(char *dst, size_t size, const char *fmt, va_list args)
{
    if (!dst || size == 0)
        return 0;
    // The count is the length the whole text needed, not what was stored, so a result of `size` or
    // more tells the caller that the text was cut.
    int count = std::vsnprintf(dst, size, fmt, args);
    if (count < 0)
        dst[0] = '\0';
    else if (static_cast<size_t>(count) >= size)
        dst[size - 1] = '\0';
    return count;
}

int snprintf_zero(char *dst, size_t size, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int count = vsnprintf_zero(dst, size, fmt, args);
    va_end(args);
    return count;
}

// The length is read before anything moves and the move allows overlap, so dst may be src itself.
// dst needs up to 256 bytes.
void ptoccpy(char *dst, const char *src)
{
    std::size_t length = static_cast<unsigned char>(src[0]);
    std::memmove(dst, src + 1, length);
    dst[length] = '\0';
}

void ctopcpy(char *dst, const char *src)
{
    std::size_t length = strnlen(src, 255);
    std::memmove(dst + 1, src, length);
    // Written last: when converting in place this byte is the text's first character until the
    // move has saved it.
    dst[0] = static_cast<char>(length);
}

void pstrcpy(const char *src, char *dst)
{
    std::memmove(dst, src, static_cast<std::size_t>(static_cast<unsigned char>(src[0])) + 1);
}

char *newstr(const char *text)
{
    if (!text)
        return nullptr;
    std::size_t size = std::strlen(text) + 1;
    char *copy = sysmem_newptr(size);
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

void freestring(char *text)
{
    if (text)
        sysmem_freeptr(text);
}

// Only A to Z change, whatever the locale. The result is sign-extended, so byte 0xE9 comes back as
// -23; callers wanting byte values must cast.
int char_tolower(int c)
{
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 'A' && byte <= 'Z')
        byte = static_cast<unsigned char>(byte + ('a' - 'A'));
    return static_cast<signed char>(byte);
}

int char_toupper(int c)
{
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 'a' && byte <= 'z')
        byte = static_cast<unsigned char>(byte - ('a' - 'A'));
    return static_cast<signed char>(byte);
}

void lower_string(char *text)
{
    for (; text && *text; ++text)
        *text = static_cast<char>(char_tolower(*text));
}

void upper_string(char *text)
{
    for (; text && *text; ++text)
        *text = static_cast<char>(char_toupper(*text));
}

int stringcasecmp(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        if (!*a && !*b)
            return 0;
        if (!*a)
            return -1;
        if (!*b)
            return 1;
        auto difference = static_cast<signed char>(static_cast<unsigned char>(char_tolower(*a)) -
                                                   static_cast<unsigned char>(char_tolower(*b)));
        if (difference != 0)
            return difference < 0 ? -1 : 1;
    }
}

char *quotestring(const char *text)
{
    thread_local char quoted[quoteBufferSize];
    // A null text gets the buffer as this thread's last call left it; the buffer itself, passed
    // back in, is returned untouched rather than copied onto itself.
    if (!text || text == quoted)
        return quoted;
    std::size_t length = std::strlen(text);
    // These cases return the caller's own pointer, so the result lives only as long as the
    // argument and must not be freed.
    if (length == 0 || isQuoted(text, length) || !hasWhiteSpace(text, quoteTextLimit, true))
        return const_cast<char *>(text);
    std::size_t kept = length < quoteTextLimit ? length : quoteTextLimit;
    quoted[0] = '"';
    std::memcpy(quoted + 1, text, kept);
    quoted[kept + 1] = '"';
    quoted[kept + 2] = '\0';
    return quoted;
}

// With "a b", force 0 gives "a b" in plain quotes and force 1 puts backslash-escaped quotes inside
// the outer ones, the longest form at 7 extra bytes with the terminator. Without white space,
// force only adds plain quotes.
void quotestring_copy(const char *src, char *dst, long force)
{
    bool spaced = hasWhiteSpace(src, std::strlen(src), false);
    if (!spaced && !force) {
        std::strcpy(dst, src);
    } else if (spaced && force) {
        std::strcpy(dst, "\"\\\"");
        std::strcat(dst, src);
        std::strcat(dst, "\\\"\"");
    } else {
        std::strcpy(dst, "\"");
        std::strcat(dst, src);
        std::strcat(dst, "\"");
    }
}

// Drops one byte from each end per pass while the text starts with a bracket, so "[[x]]" becomes
// "[x]" and then "x".
void debracket(char *text)
{
    std::size_t length = std::strlen(text);
    while (length >= 2 && text[0] == '[') {
        length -= 2;
        std::memmove(text, text + 1, length);
        text[length] = '\0';
    }
}

/* Only zeros of a fraction go: "100" and exponents such as "1.5e00" keep theirs. */
void truncate_zeros(char *text)
{
    char *point = std::strchr(text, '.');
    if (!point)
        return;
    char *end = text + std::strlen(text);
    if (!isAllDigits(point + 1, end))
        return;
    // Stops at the point, which stays: "1.500" becomes "1.5" and "2.00" becomes "2.".
    while (end - 1 > point && end - 1 > text && end[-1] == '0')
        --end;
    *end = '\0';
}

char *sqlstring_escape(const char *text)
{
    std::size_t length = std::strlen(text);
    // Worst case, every byte is a wildcard and grows to three: "a_b" becomes "a[_]b". freestring
    // releases the block.
    char *escaped = sysmem_newptr(length * 3 + 1);
    if (!escaped)
        return nullptr;
    char *out = escaped;
    for (const char *p = text; *p; ++p) {
        if (*p == '_' || *p == '%') {
            *out++ = '[';
            *out++ = *p;
            *out++ = ']';
        } else {
            *out++ = *p;
        }
    }
    *out = '\0';
    return escaped;
}

char *OSTypeString(uint32_t code)
{
    thread_local char text[5];
    // High byte first, whatever the machine's byte order: 0x54455854 reads "TEXT".
    text[0] = static_cast<char>(code >> 24);
    text[1] = static_cast<char>(code >> 16);
    text[2] = static_cast<char>(code >> 8);
    text[3] = static_cast<char>(code);
    text[4] = '\0';
    return text;
}

void debug_printf(const char *fmt, ...)
{
    char text[debugBufferSize];
    va_list args;
    va_start(args, fmt);
    vsnprintf_zero(text, sizeof text, fmt, args);
    va_end(args);
    // At most 199 characters survive formatting, so the length fits its single byte and the buffer
    // holds it with room to spare.
    char pascal[debugBufferSize + 1];
    ctopcpy(pascal, text);
    debuggerMessage(pascal);
}

} // extern "C"
