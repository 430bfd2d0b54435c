/* Base-64 by hand: three bytes become four characters of the RFC 4648 alphabet. The decoder
   reads outside text, so every character is checked against a table and every write stays
   inside a block as long as the input, which no decoding can outgrow. */
#include "data/base64.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "kernel/memory.h"

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr long lineLength = 64;

constexpr uint8_t invalid = 0xFF;
constexpr uint8_t padding = 0xFE;
constexpr uint8_t lineBreak = 0xFD;

constexpr std::array<uint8_t, 256> makeDecodingTable()
{
    std::array<uint8_t, 256> table{};
    for (auto &v : table)
        v = invalid;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<uint8_t>(i);
    table['='] = padding;
    table['\n'] = lineBreak;
    table['\r'] = lineBreak;
    return table;
}

constexpr std::array<uint8_t, 256> decoding = makeDecodingTable();

long encodedLength(long inlen, bool linebreaks)
{
    long text = 4 * ((inlen + 2) / 3);
    return linebreaks ? text + (text + lineLength - 1) / lineLength : text;
}

void encodeGroup(const unsigned char *in, long n, char *out)
{
    const uint32_t v = (uint32_t{in[0]} << 16) | (n > 1 ? uint32_t{in[1]} << 8 : 0) | (n > 2 ? in[2] : 0);
    out[0] = alphabet[(v >> 18) & 63];
    out[1] = alphabet[(v >> 12) & 63];
    out[2] = n > 1 ? alphabet[(v >> 6) & 63] : '=';
    out[3] = n > 2 ? alphabet[v & 63] : '=';
}

/* Writes the text of inlen bytes; answers its length. Whole groups go without the tests a
   short last group needs. */
long encodeInto(const unsigned char *in, long inlen, char *out, bool linebreaks)
{
    char *p = out;
    long onLine = 0;
    const long whole = inlen - inlen % 3;
    for (long i = 0; i < whole; i += 3) {
        const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        p[0] = alphabet[v >> 18];
        p[1] = alphabet[(v >> 12) & 63];
        p[2] = alphabet[(v >> 6) & 63];
        p[3] = alphabet[v & 63];
        p += 4;
        if (linebreaks && (onLine += 4) == lineLength) {
            *p++ = '\n';
            onLine = 0;
        }
    }
    if (whole < inlen) {
        encodeGroup(in + whole, inlen - whole, p);
        p += 4;
        onLine += 4;
    }
    if (linebreaks && onLine > 0)
        *p++ = '\n';
    return static_cast<long>(p - out);
}

/* Decodes into out (room for inlen bytes); answers the bytes written, or -1 for text that is
   not base-64. */
long decodeInto(const unsigned char *in, long inlen, unsigned char *out)
{
    unsigned char *p = out;
    uint32_t group = 0;
    int filled = 0;
    long i = 0;
    while (i < inlen) {
        /* Whole groups of four alphabet characters, while no group is open: one test for
           all four, since every other class of byte has a value of 64 or more. */
        while (filled == 0 && i + 4 <= inlen) {
            const uint32_t a = decoding[in[i]], b = decoding[in[i + 1]], c = decoding[in[i + 2]],
                           d = decoding[in[i + 3]];
            if ((a | b | c | d) >= 64)
                break;
            const uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
            p[0] = static_cast<unsigned char>(v >> 16);
            p[1] = static_cast<unsigned char>(v >> 8);
            p[2] = static_cast<unsigned char>(v);
            p += 3;
            i += 4;
        }
        if (i >= inlen)
            break;
        const uint8_t v = decoding[in[i]];
        if (v == padding)
            break;
        ++i;
        if (v == lineBreak)
            continue;
        if (v == invalid)
            return -1;
        group = (group << 6) | v;
        if (++filled == 4) {
            p[0] = static_cast<unsigned char>(group >> 16);
            p[1] = static_cast<unsigned char>(group >> 8);
            p[2] = static_cast<unsigned char>(group);
            p += 3;
            group = 0;
            filled = 0;
        }
    }
    /* A final group of two or three characters, padded or not, holds one or two bytes. */
    if (filled == 1)
        return -1;
    if (filled == 2) {
        *p++ = static_cast<unsigned char>(group >> 4);
    } else if (filled == 3) {
        p[0] = static_cast<unsigned char>(group >> 10);
        p[1] = static_cast<unsigned char>(group >> 2);
        p += 2;
    } else if (i < inlen) {
        return -1; /* padding where no group was open */
    }
    /* After the padding only more padding and line breaks may follow. */
    for (; i < inlen; ++i) {
        const uint8_t v = decoding[in[i]];
        if (v != padding && v != lineBreak)
            return -1;
    }
    return static_cast<long>(p - out);
}

} // namespace

extern "C" {

t_zov_err b64_doencode(const char *in, long inlen, char **out, long *outlen, long linebreaks)
{
    if (!out || !outlen || inlen < 0 || (inlen > 0 && !in))
        return ZOV_ERR_INVALID_PTR;
    *out = nullptr;
    *outlen = 0;
    if (inlen > (LONG_MAX / 4) * 2)
        return ZOV_ERR_OUT_OF_MEM;
    const long length = encodedLength(inlen, linebreaks != 0);
    char *text = sysmem_newptrclear(static_cast<t_ptr_uint>(length) + 1);
    if (!text)
        return ZOV_ERR_OUT_OF_MEM;
    const long written = encodeInto(reinterpret_cast<const unsigned char *>(in), inlen, text, linebreaks != 0);
    *out = text;
    *outlen = written + 1;
    return ZOV_ERR_NONE;
}

t_zov_err b64_encode_nonl(const char *in, long inlen, char **out, long *outlen)
{
    return b64_doencode(in, inlen, out, outlen, 0);
}

t_zov_err b64_dounencode(const char *in, long inlen, char **out, long *outlen, long)
{
    if (!out || !outlen || inlen < 0 || (inlen > 0 && !in))
        return ZOV_ERR_INVALID_PTR;
    *out = nullptr;
    *outlen = 0;
    char *bytes = sysmem_newptrclear(static_cast<t_ptr_uint>(inlen > 0 ? inlen : 1));
    if (!bytes)
        return ZOV_ERR_OUT_OF_MEM;
    const long decoded =
        decodeInto(reinterpret_cast<const unsigned char *>(in), inlen, reinterpret_cast<unsigned char *>(bytes));
    if (decoded < 0) {
        sysmem_freeptr(bytes);
        return ZOV_ERR_GENERIC;
    }
    *out = bytes;
    *outlen = decoded;
    return ZOV_ERR_NONE;
}

t_zov_err b64_unencode_nonl(const char *in, long inlen, char **out, long *outlen)
{
    return b64_dounencode(in, inlen, out, outlen, 0);
}

t_zov_err syscrypto_init(void)
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    return ZOV_ERR_NONE;
}

} // extern "C"
