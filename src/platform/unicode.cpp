/* UTF-8 is decoded here, plain bytes sixteen at a time. */

#include "platform/unicode.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace zov::platform {
namespace {

bool isAscii(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

/* Most texts are plain ASCII names, so plain bytes are checked and widened a block at a time:
   the whole block is widened, and the answer is how many plain bytes it begins with (the units
   after those are decoded over by the caller). */
std::size_t widenPlain8(const unsigned char *p, char16_t *out)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    for (int k = 0; k < 8; ++k)
        out[k] = static_cast<char16_t>(p[k]);
    // A byte outside ASCII has its top bit set, so the lowest-addressed such byte ends the plain
    // run. For 'a', 'b', 0xC3 on a little-endian machine the lowest set bit is 23, and 23 / 8
    // gives 2 plain bytes. On a big-endian machine the first byte is the highest, so leading zeros
    // are counted instead.
    const std::uint64_t high = word & 0x8080808080808080ull;
    if (high == 0)
        return 8;
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::size_t>(std::countr_zero(high)) / 8;
    else
        return static_cast<std::size_t>(std::countl_zero(high)) / 8;
}

std::size_t widenPlain16(const unsigned char *p, char16_t *out)
{
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i zero = _mm_setzero_si128();
    // Interleaving with zero bytes makes each byte the low half of a 16-bit unit; the low eight
    // bytes fill the first half of out, the high eight the second.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(bytes, zero));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    return high == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(high));
#else
    const std::size_t plain = widenPlain8(p, out);
    // The second half counts only when the first eight bytes are all plain; otherwise the run has
    // already ended.
    return plain < 8 ? plain : 8 + widenPlain8(p + 8, out + 8);
#endif
}

// The instance belongs to ICU and is shared, so callers must not delete it; null when ICU cannot
// load its data.
const icu::Normalizer2 *composer()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *n = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
}

} // namespace

std::optional<std::u16string> utf8ToUtf16(std::string_view utf8)
{
    std::u16string out(utf8.size(), u'\0'); // never more units than bytes
    auto length = utf8ToUtf16Into(utf8, out.data(), out.size());
    if (!length)
        return std::nullopt;
    out.resize(*length);
    return out;
}

/* Decoded here rather than through the library: most texts are short names, where the
   library's set-up costs more than the decoding. Strict as the library's decoder is: the
   second byte's range excludes overlong forms, surrogates and code points past U+10FFFF. */
std::optional<std::size_t> utf8ToUtf16Into(std::string_view utf8, char16_t *out, std::size_t capacity)
{
    const std::size_t n = utf8.size();
    // Capacity is checked against the byte count, not the final unit count, so a smaller buffer is
    // refused even if the result would fit. The block writes below rely on this.
    if (n > INT32_MAX || capacity < n)
        return std::nullopt;
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    std::size_t i = 0;
    std::size_t o = 0;
    while (i < n) {
        const unsigned lead = p[i];
        if (lead < 0x80) {
            /* A block is widened whole, so it must fit: o never passes i, and i plus the
               block stays within n, which is within capacity. */
            const std::size_t left = n - i;
            std::size_t plain = 1;
            if (left >= 16)
                plain = widenPlain16(p + i, out + o);
            else if (left >= 8)
                plain = widenPlain8(p + i, out + o);
            else
                out[o] = static_cast<char16_t>(lead);
            i += plain;
            o += plain;
            continue;
        }
        // Leads 0xC0 and 0xC1 could only begin overlong forms, so they fall through to the refusal
        // below. As an example, C3 A9 gives 3 << 6 | 0x29, which is U+00E9.
        if (lead >= 0xC2 && lead <= 0xDF) {
            /* Two bytes: the accented letters of European names, taken on their own path. */
            if (n - i < 2 || (p[i + 1] & 0xC0) != 0x80)
                return std::nullopt;
            out[o++] = static_cast<char16_t>((lead & 0x1F) << 6 | (p[i + 1] & 0x3F));
            i += 2;
            continue;
        }
        std::size_t extra;
        char32_t cp;
        // The bounds for the next byte; some leads narrow them for the second byte alone.
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            cp = lead & 0x0F;
            // After E0 a second byte below A0 would encode less than U+0800, and after ED one
            // above 9F would give a surrogate.
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            cp = lead & 0x07;
            // After F0 a second byte below 90 would encode less than U+10000, and after F4 one
            // above 8F would pass U+10FFFF.
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return std::nullopt;
        }
        if (n - i <= extra)
            return std::nullopt;
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned b = p[i + k];
            if (b < low || b > high)
                return std::nullopt;
            // From the third byte on, the full continuation range holds again.
            low = 0x80;
            high = 0xBF;
            cp = (cp << 6) | (b & 0x3F);
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            // F0 9F 98 80 decodes to U+1F600; less 0x10000 that is 0xF600, giving the pair D83D
            // DE00. Four bytes become two units, so o still does not pass i.
            cp -= 0x10000;
            out[o++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[o++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out[o++] = static_cast<char16_t>(cp);
        }
    }
    // A terminator is added only where there is room, and is not counted; plain ASCII that fills
    // the capacity exactly gets none.
    if (o < capacity)
        out[o] = 0;
    return o;
}

std::optional<std::size_t> composeToUtf8(std::u16string_view text, char *(*allocate)(std::size_t, void *),
                                         void *context)
{
    const icu::Normalizer2 *n = composer();
    if (!n || text.size() > INT32_MAX / 3)
        return std::nullopt;
    // The false flag with a pointer makes a read-only alias: the text is not copied, need not end
    // in a null, and must stay alive while source is used.
    icu::UnicodeString source(false, reinterpret_cast<const UChar *>(text.data()), static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString composed;
    const icu::UnicodeString *units = &source;
    // Text already composed is encoded straight from the caller's units. A failed check also leads
    // to normalizing, with the status reset first because ICU calls do nothing when handed a
    // failure.
    if (!n->isNormalized(source, status) || U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        composed = n->normalize(source, status);
        if (U_FAILURE(status))
            return std::nullopt;
        units = &composed;
    }
    char *out = allocate(static_cast<std::size_t>(units->length()), context);
    if (!out)
        return std::nullopt;
    int32_t length = 0;
    status = U_ZERO_ERROR;
    // A unit needs at most three bytes, and a surrogate pair takes four for its two units. A lone
    // surrogate makes the call fail, so the answer is nothing, though the block has already been
    // allocated.
    u_strToUTF8(out, units->length() * 3, &length, units->getBuffer(), units->length(), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        return std::nullopt;
    return static_cast<std::size_t>(length);
}

std::optional<std::string> utf16ToUtf8(std::u16string_view utf16)
{
    // Keeps the buffer size of three bytes a unit within ICU's 32-bit lengths.
    if (utf16.size() > INT32_MAX / 3)
        return std::nullopt;
    std::string out(utf16.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, reinterpret_cast<const UChar *>(utf16.data()),
                static_cast<int32_t>(utf16.size()), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string utf16ToUtf8Lossy(std::u16string_view utf16)
{
    // Text too long for ICU's lengths gives an empty string, which a caller cannot tell from the
    // result for empty text.
    if (utf16.size() > INT32_MAX / 3)
        return {};
    std::string out(utf16.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The substitute U+FFFD itself takes three bytes, so replacing a lone surrogate still fits the
    // three bytes allowed for its unit.
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                       reinterpret_cast<const UChar *>(utf16.data()), static_cast<int32_t>(utf16.size()), 0xFFFD,
                       nullptr, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::optional<std::u16string> composeUtf16(std::u16string_view text)
{
    const icu::Normalizer2 *n = composer();
    if (!n || text.size() > INT32_MAX)
        return std::nullopt;
    icu::UnicodeString source(false, reinterpret_cast<const UChar *>(text.data()), static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    if (n->isNormalized(source, status) && U_SUCCESS(status))
        return std::u16string(text);
    status = U_ZERO_ERROR;
    icu::UnicodeString composed = n->normalize(source, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return std::u16string(reinterpret_cast<const char16_t *>(composed.getBuffer()),
                          static_cast<std::size_t>(composed.length()));
}

std::optional<std::string> composeUtf8(std::string_view text)
{
    // Composition leaves ASCII unchanged, so the two conversions and ICU can be skipped.
    if (isAscii(text))
        return std::string(text);
    auto wide = utf8ToUtf16(text);
    if (!wide)
        return std::nullopt;
    auto composed = composeUtf16(*wide);
    if (!composed)
        return std::nullopt;
    return utf16ToUtf8(*composed);
}

bool isComposedUtf8(std::string_view text)
{
    if (isAscii(text))
        return true;
    // Invalid UTF-8 composes to nothing and therefore answers false. Otherwise the text is
    // composed exactly when composing changes no byte.
    auto composed = composeUtf8(text);
    return composed && *composed == text;
}

unsigned unicodeBlockOf(char32_t c)
{
    const UBlockCode block = ublock_getCode(static_cast<UChar32>(c));
    if (block != UBLOCK_NO_BLOCK && block != UBLOCK_INVALID_CODE)
        return static_cast<unsigned>(block);
    // The top bit keeps these numbers apart from ICU's small block codes. A code point 0x2FE0
    // outside every block would give 0x2FE0 >> 7 = 0x5F, hence 0x8000005F.
    return 0x80000000u | static_cast<unsigned>(c >> 7);
}

} // namespace zov::platform
