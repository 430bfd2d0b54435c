/* The six-bit text form of byte blocks in dictionaries. The decoder reads outside text:
   the byte count comes from the value itself, every character is checked, and no bit is
   written past the block it allocated. */
#include "data/binarydata.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <mutex>

#include "data/stringobject.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"

namespace zov::data {

// A character's place is its value: '.' is 0, 'A' is 1, 'a' is 27, '0' is 53 and '+' is 63. Stored
// text depends on this order, so changing it would make existing values decode to other bytes.
const char sixBitAlphabet[65] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

} // namespace zov::data

namespace {

using zov::data::sixBitAlphabet;
constexpr unsigned char notInAlphabet = zov::data::sixBitNone;

// All zero until atomarray_initdecodingtable has run, which would read every character as value 0,
// so each reader calls that function first.
std::array<unsigned char, 256> g_decoding;
std::once_flag g_decodingOnce;

long textLengthFor(long length) { return static_cast<long>(zov::data::sixBitTextLength(static_cast<std::size_t>(length))); }

// The limit of 32 bits also keeps the shifts of value by the bits already done within the width of
// unsigned long.
bool validRange(long buflen, long bitpos, long bitcount)
{
    return buflen > 0 && bitpos >= 0 && bitcount >= 1 && bitcount <= 32;
}

} // namespace

extern "C" {

void atomarray_initdecodingtable(void)
{
    // Concurrent first callers wait here until one of them has filled the table; later calls
    // change nothing.
    std::call_once(g_decodingOnce, [] {
        g_decoding.fill(notInAlphabet);
        for (unsigned char v = 0; v < 64; ++v)
            g_decoding[static_cast<unsigned char>(sixBitAlphabet[v])] = v;
    });
}

// Splits the field at byte borders and stores the low bits of value first. Six bits at position 6
// become two steps: shift 6, take 2, mask 0xC0 in byte 0, then shift 0, take 4, mask 0x0F in byte
// 1.
void setBitRange(unsigned char *buffer, long buflen, long bitpos, long bitcount, unsigned long value)
{
    if (!buffer || !validRange(buflen, bitpos, bitcount))
        return;
    long done = 0;
    while (done < bitcount) {
        const long byte = (bitpos + done) / 8;
        // Bits past the buffer are dropped, while those already stored stay. Decoding relies on
        // this for the spare bits of the last character.
        if (byte >= buflen)
            return;
        const int shift = static_cast<int>((bitpos + done) % 8);
        const long take = std::min<long>(8 - shift, bitcount - done);
        const unsigned mask = ((1u << take) - 1u) << shift;
        const unsigned bits = static_cast<unsigned>((value >> done) << shift) & mask;
        buffer[byte] = static_cast<unsigned char>((buffer[byte] & ~mask) | bits);
        done += take;
    }
}

// Walks the bytes as setBitRange does, so it reads back what that wrote; bits past the end of the
// buffer come back as zero.
unsigned long getBitRange(const unsigned char *buffer, long buflen, long bitpos, long bitcount)
{
    if (!buffer || !validRange(buflen, bitpos, bitcount))
        return 0;
    unsigned long value = 0;
    long done = 0;
    while (done < bitcount) {
        const long byte = (bitpos + done) / 8;
        if (byte >= buflen)
            break;
        const int shift = static_cast<int>((bitpos + done) % 8);
        const long take = std::min<long>(8 - shift, bitcount - done);
        const unsigned long bits = (static_cast<unsigned long>(buffer[byte]) >> shift) & ((1ul << take) - 1ul);
        value |= bits << done;
        done += take;
    }
    return value;
}

t_zov_err binarydata_appendtodictionary(const void *data, long length, t_symbol *key, t_symbol *type,
                                        t_dictionary *d)
{
    if (!d || !key || length < 0 || (length > 0 && !data))
        return ZOV_ERR_GENERIC;
    const long textLength = textLengthFor(length);
    char *text = sysmem_newptr(static_cast<t_ptr_uint>(textLength) + 1);
    if (!text)
        return ZOV_ERR_GENERIC;
    const auto *bytes = static_cast<const unsigned char *>(data);
    zov::data::sixBitEncode(bytes, static_cast<std::size_t>(length), text);
    // sixBitEncode writes no terminator, and decoding finds the end of the text by it.
    text[textLength] = '\0';
    t_string *s = string_new(nullptr);
    if (!s) {
        sysmem_freeptr(text);
        return ZOV_ERR_GENERIC;
    }
    // From here on the failure paths release the string and no longer the text itself.
    string_setptr(s, text);
    t_atom atoms[3] = {zov::longAtom(length), zov::symbolAtom(type ? type : gensym("")), zov::objectAtom(s)};
    t_atomarray *array = atomarray_new(3, atoms);
    // The array does not free its children yet, so a failure here has to release the string
    // separately.
    if (!array || array->ac != 3) {
        object_free(s);
        if (array)
            object_free(array);
        return ZOV_ERR_GENERIC;
    }
    // Set only after the check above, where the string is freed by hand. From now on freeing the
    // array takes the string with it, so a failed append frees the array alone.
    atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
    if (dictionary_appendatomarray(d, key, reinterpret_cast<t_object *>(array)) != ZOV_ERR_NONE) {
        object_free(array);
        return ZOV_ERR_GENERIC;
    }
    return ZOV_ERR_NONE;
}

t_zov_err atomarray_decodebinarydata(t_atomarray *x, void **data, long *length, t_symbol **type)
{
    if (!x || !data || !length || !type)
        return ZOV_ERR_GENERIC;
    *data = nullptr;
    *length = 0;
    *type = nullptr;
    atomarray_initdecodingtable();
    long ac = 0;
    t_atom *av = nullptr;
    object_method(x, gensym("getatoms"), &ac, &av);
    if (ac < 3 || !av || av[0].a_type != ATOM_LONG || av[0].a_w.w_long < 1 || av[2].a_type != ATOM_OBJECT ||
        !av[2].a_w.w_obj)
        return ZOV_ERR_GENERIC;
    const t_atom_long n = av[0].a_w.w_long;
    // Keeps the block's bit count, 8 * n, within a long, and the casts of n to long exact.
    if (n > static_cast<t_atom_long>(LONG_MAX / 8))
        return ZOV_ERR_GENERIC;
    const auto *text = static_cast<const char *>(object_method(av[2].a_w.w_obj, gensym("getptr")));
    // Cleared because text shorter than the count, or no text at all, leaves the remaining bytes
    // untouched and still succeeds.
    auto *buffer = reinterpret_cast<unsigned char *>(sysmem_newptrclear(static_cast<t_ptr_uint>(n)));
    if (!buffer)
        return ZOV_ERR_GENERIC;
    for (long i = 0; text && text[i]; ++i) {
        const unsigned char v = g_decoding[static_cast<unsigned char>(text[i])];
        if (v == notInAlphabet) {
            sysmem_freeptr(buffer);
            return ZOV_ERR_GENERIC;
        }
        // Character i carries bits 6i to 6i+5. For a count of 1, "AA" gives 1 at bit 0 and 1 at
        // bit 6, which makes byte 65; the last four bits fall past the block and are dropped.
        setBitRange(buffer, static_cast<long>(n), 6 * i, 6, v);
    }
    *data = buffer;
    *length = static_cast<long>(n);
    *type = av[1].a_type == ATOM_SYMBOL ? av[1].a_w.w_sym : nullptr;
    return ZOV_ERR_NONE;
}

} // extern "C"

namespace zov::data {

// The pointer leads to the shared table itself, so the caller must not free it.
const unsigned char *sixBitValues()
{
    atomarray_initdecodingtable();
    return g_decoding.data();
}

/* Three bytes make four characters; the last group is padded with zero bits and keeps only
   the characters its bytes reach. */
void sixBitEncode(const unsigned char *bytes, std::size_t length, char *text)
{
    std::size_t i = 0;
    // The first byte supplies the lowest bits, the reverse of base-64: bytes 1, 0, 0 give v = 1
    // and the text "A...". v has 24 bits, so its top six need no mask.
    for (; i + 3 <= length; i += 3) {
        const unsigned long v = bytes[i] | (static_cast<unsigned long>(bytes[i + 1]) << 8) |
                                (static_cast<unsigned long>(bytes[i + 2]) << 16);
        *text++ = sixBitAlphabet[v & 63];
        *text++ = sixBitAlphabet[(v >> 6) & 63];
        *text++ = sixBitAlphabet[(v >> 12) & 63];
        *text++ = sixBitAlphabet[v >> 18];
    }
    const std::size_t rest = length - i;
    if (rest == 0)
        return;
    unsigned long v = bytes[i];
    if (rest == 2)
        v |= static_cast<unsigned long>(bytes[i + 1]) << 8;
    // One byte left over needs two characters, 13 / 6, and two bytes need three, 21 / 6.
    const std::size_t characters = sixBitTextLength(rest);
    for (std::size_t c = 0; c < characters; ++c)
        *text++ = sixBitAlphabet[(v >> (6 * c)) & 63];
}

} // namespace zov::data
