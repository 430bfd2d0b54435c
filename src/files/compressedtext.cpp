/* Compressed patcher text. Reading takes outside text of any bytes: the count before the '.'
   must be one the characters can fill, the zlib stream must end whole, and the text it
   expands to is bounded, so a lying count, a damaged stream or a small bomb answers -1
   instead of a partial text, an over-read or an exhausted machine. Both writers size the
   handle from the text they make, never from a guess about the compressed count. */
#include "files/compressedtext.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "data/binarydata.h"

namespace {

constexpr std::string_view header = "<pre><code>\r";
constexpr std::string_view beginMarker = "----------begin_zov5_patcher----------";
constexpr std::string_view endMarker = "-----------end_zov5_patcher-----------";
constexpr std::string_view footer = "</code></pre>\r";
constexpr long markerLength = 38;
constexpr std::size_t lineLength = 60;
constexpr char lineBreak = '\r';

/* A text that would expand past this is refused. */
constexpr std::size_t maxExpandedText = std::size_t{256} << 20;

/* "<count>.<characters>" of the text's zlib stream (level 9); false when memory runs out. */
bool makePayload(const char *text, std::size_t length, std::string &payload)
{
    try {
        uLongf size = compressBound(length);
        std::vector<unsigned char> compressed(size);
        if (compress2(compressed.data(), &size, reinterpret_cast<const Bytef *>(text), length, 9) != Z_OK)
            return false;
        char count[24];
        const int digits = std::snprintf(count, sizeof count, "%lu.", static_cast<unsigned long>(size));
        payload.assign(count, static_cast<std::size_t>(digits));
        payload.resize(payload.size() + zov::data::sixBitTextLength(size));
        zov::data::sixBitEncode(compressed.data(), size, payload.data() + digits);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

/* Replaces the handle's contents with the text and a terminator. */
t_zov_err fillHandle(t_handle handle, std::string_view text)
{
    if (sysmem_resizehandle(handle, text.size() + 1) != 0 || !*handle)
        return ZOV_ERR_GENERIC;
    std::memcpy(*handle, text.data(), text.size());
    (*handle)[text.size()] = '\0';
    return ZOV_ERR_NONE;
}

std::string markedText(const std::string &payload)
{
    const std::size_t lines = (payload.size() + lineLength - 1) / lineLength;
    std::string out;
    out.reserve(header.size() + 2 * (markerLength + 1) + payload.size() + lines + footer.size());
    out.append(header).append(beginMarker).push_back(lineBreak);
    for (std::size_t at = 0; at < payload.size(); at += lineLength)
        out.append(payload, at, lineLength).push_back(lineBreak);
    out.append(endMarker).push_back(lineBreak);
    out.append(footer);
    return out;
}

/* Where the begin marker starts in the text, or null. */
const char *findBeginMarker(const char *text, long length)
{
    if (!text || length <= markerLength)
        return nullptr;
    const auto *zero = static_cast<const char *>(std::memchr(text, 0, static_cast<std::size_t>(length)));
    const std::string_view scanned(text, zero ? static_cast<std::size_t>(zero - text) : static_cast<std::size_t>(length));
    const std::size_t at = scanned.find(beginMarker);
    if (at == std::string_view::npos || at >= static_cast<std::size_t>(length - markerLength))
        return nullptr;
    return text + at;
}

bool payloadCharacter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '.';
}

/* The payload characters from from up to stop, a zero byte or the end marker (which may run
   on to textEnd); line breaks, blanks and stray '-' are dropped. A marker near the text's end
   leaves stop before from: nothing is collected. */
std::string collectPayload(const char *from, const char *stop, const char *textEnd)
{
    std::string payload;
    if (stop > from)
        payload.reserve(static_cast<std::size_t>(stop - from));
    for (const char *p = from; p < stop && *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '-' && textEnd - p >= markerLength && std::string_view(p, markerLength) == endMarker)
            break;
        if (payloadCharacter(c))
            payload.push_back(static_cast<char>(c));
    }
    return payload;
}

/* The compressed bytes the payload carries: a count of decimal digits, a '.', and characters
   enough to fill that many bytes. False for anything else. */
bool decodePayload(const std::string &payload, std::vector<unsigned char> &bytes)
{
    const std::size_t dot = payload.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 12)
        return false;
    std::size_t count = 0;
    for (std::size_t i = 0; i < dot; ++i) {
        if (payload[i] < '0' || payload[i] > '9')
            return false;
        count = count * 10 + static_cast<std::size_t>(payload[i] - '0');
    }
    const std::size_t characters = payload.size() - dot - 1;
    if (count > characters * 6 / 8)
        return false;
    bytes.resize(count);
    const unsigned char *values = zov::data::sixBitValues();
    unsigned long bits = 0;
    int held = 0;
    std::size_t filled = 0;
    for (std::size_t i = dot + 1; i < payload.size() && filled < count; ++i) {
        bits |= static_cast<unsigned long>(values[static_cast<unsigned char>(payload[i])]) << held;
        held += 6;
        if (held >= 8) {
            bytes[filled++] = static_cast<unsigned char>(bits & 0xFF);
            bits >>= 8;
            held -= 8;
        }
    }
    return true;
}

struct FreeBlock {
    void operator()(char *p) const { std::free(p); }
};

/* Inflates the whole zlib stream into the handle, or answers -1 and leaves it alone. */
t_zov_err expandIntoHandle(const std::vector<unsigned char> &bytes, t_handle handle)
{
    z_stream stream{};
    if (bytes.size() > 2 * maxExpandedText || inflateInit(&stream) != Z_OK)
        return ZOV_ERR_GENERIC;
    stream.next_in = const_cast<Bytef *>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::unique_ptr<char, FreeBlock> out;
    std::size_t capacity = 0;
    std::size_t produced = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (produced == capacity) {
            // One byte past the limit tells a text of exactly the limit from a longer one.
            const std::size_t grown = std::min(std::max<std::size_t>(2 * capacity, 32768), maxExpandedText + 1);
            auto *block = grown > capacity ? static_cast<char *>(std::realloc(out.get(), grown)) : nullptr;
            if (!block)
                break;
            (void)out.release();
            out.reset(block);
            capacity = grown;
        }
        stream.next_out = reinterpret_cast<Bytef *>(out.get() + produced);
        stream.avail_out = static_cast<uInt>(capacity - produced);
        rc = inflate(&stream, Z_NO_FLUSH);
        produced = capacity - stream.avail_out;
    }
    inflateEnd(&stream);
    if (rc != Z_STREAM_END || produced > maxExpandedText)
        return ZOV_ERR_GENERIC;
    return fillHandle(handle, std::string_view(out.get(), produced));
}

t_zov_err expandPayload(const char *from, const char *stop, const char *textEnd, t_handle handle)
{
    try {
        std::vector<unsigned char> bytes;
        if (!decodePayload(collectPayload(from, stop, textEnd), bytes))
            return ZOV_ERR_GENERIC;
        return expandIntoHandle(bytes, handle);
    } catch (const std::exception &) {
        return ZOV_ERR_GENERIC;
    }
}

t_zov_err compressInto(const char *text, long length, t_handle handle, bool marked)
{
    if (!text || length < 0 || !handle)
        return ZOV_ERR_GENERIC;
    std::string payload;
    if (!makePayload(text, static_cast<std::size_t>(length), payload))
        return ZOV_ERR_GENERIC;
    if (!marked)
        return fillHandle(handle, payload);
    try {
        return fillHandle(handle, markedText(payload));
    } catch (const std::exception &) {
        return ZOV_ERR_GENERIC;
    }
}

} // namespace

extern "C" {

t_zov_err compression_compressjson(const char *text, long length, t_handle handle)
{
    return compressInto(text, length, handle, true);
}

t_zov_err compression_compressjson_headless(const char *text, long length, t_handle handle)
{
    return compressInto(text, length, handle, false);
}

long compression_istextcompressedjson(const char *text, long length)
{
    return findBeginMarker(text, length) ? 1 : 0;
}

t_zov_err compression_decompressjson(const char *text, long length, t_handle handle)
{
    const char *marker = findBeginMarker(text, length);
    if (!marker || !handle)
        return ZOV_ERR_GENERIC;
    const char *end = text + length;
    return expandPayload(marker + markerLength, end - markerLength, end, handle);
}

t_zov_err compression_decompressjson_headless(const char *text, long length, t_handle handle)
{
    if (!text || length <= 0 || !handle)
        return ZOV_ERR_GENERIC;
    return expandPayload(text, text + length, text + length, handle);
}

} // extern "C"
