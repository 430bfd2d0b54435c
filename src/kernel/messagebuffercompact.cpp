/* The compact byte form of message buffers. Numbers are little-endian; a float is a 32-bit
   IEEE single.

   The encoder numbers symbols on their first appearance; the decoder reads over a ByteSource, a
   byte window with a refill step, so that file readers feed it without a call per byte. Damaged
   data ends the atoms (an end atom) with the console line the damage calls for; a reference
   while no symbol is defined is "bad file byte %d"; a symbol keeps 4,096 bytes and is consumed
   to its NUL. */
#include "kernel/messagebuffercompact.h"

#include <cstring>
#include <limits>

#include "kernel/console.h"
#include "kernel/symbols.h"

namespace zov::compact {
namespace {

// Writes just the low bytes of value, lowest first, and drops the rest: 300 in two bytes is 2C 01.
// Negative numbers arrive already cast to unsigned, so they go out in two's complement.
void putLittleEndian(std::string &out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Kind 0x5 with low 7 gives 0x57. The mask keeps a larger low value from spilling into the kind.
unsigned char firstByte(unsigned char kind, unsigned char low)
{
    return static_cast<unsigned char>(kind << 4 | (low & 0x0F));
}

} // namespace

void appendHeader(std::string &out, int32_t version)
{
    putLittleEndian(out, static_cast<uint32_t>(version), 4);
}

// The caller must supply at least four bytes. Each is widened to uint32_t before its shift, so a
// high byte of 0x80 or more does not land in the sign bit of an int.
int32_t headerVersion(const unsigned char *bytes)
{
    uint32_t v = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return static_cast<int32_t>(v);
}

// The candidate number is the map's size before insertion, so new symbols get 0, 1, 2 and so on
// without gaps, and a known symbol leaves the map unchanged. The decoder depends on this: a number
// equal to its own symbol count tells it that a text follows.
long Encoder::index(t_symbol *s, bool *isNew)
{
    auto [at, inserted] = numbers_.try_emplace(s, static_cast<long>(numbers_.size()));
    if (isNew)
        *isNew = inserted;
    return at->second;
}

// Picks the shortest form that the decoder widens back to the same value. With kLongInt and
// kShortInt, 7 becomes 57, 200 becomes 11 C8, -1 becomes 12 FF FF and 70000 becomes 14 70 11 01
// 00.
void Encoder::putNumber(std::string &out, unsigned char longKind, unsigned char shortKind, int32_t value)
{
    if (value >= 0 && value <= 15) {
        out.push_back(static_cast<char>(firstByte(shortKind, static_cast<unsigned char>(value))));
    } else if (value >= 16 && value <= 255) {
        // The decoder reads a single byte as unsigned, so this form cannot hold negatives; even -1
        // takes two bytes.
        out.push_back(static_cast<char>(firstByte(longKind, 1)));
        putLittleEndian(out, static_cast<uint32_t>(value), 1);
    } else if (value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max()) {
        out.push_back(static_cast<char>(firstByte(longKind, 2)));
        putLittleEndian(out, static_cast<uint32_t>(value), 2);
    } else {
        out.push_back(static_cast<char>(firstByte(longKind, 4)));
        putLittleEndian(out, static_cast<uint32_t>(value), 4);
    }
}

bool Encoder::put(std::string &out, const t_atom &a)
{
    switch (a.a_type) {
    case ATOM_LONG: {
        t_atom_long v = a.a_w.w_long;
        if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
            warn("bf_putatom: atom contains value too big for binbuf!");
        putNumber(out, kLongInt, kShortInt, static_cast<int32_t>(static_cast<uint32_t>(v)));
        return true;
    }
    case ATOM_FLOAT: {
        float f = static_cast<float>(a.a_w.w_float);
        uint32_t bits;
        // Copies the bit pattern instead of converting the value: 1.0 is 3F800000 and is written
        // as 24 00 00 80 3F.
        std::memcpy(&bits, &f, sizeof bits);
        out.push_back(static_cast<char>(firstByte(kFloat, 4)));
        putLittleEndian(out, bits, 4);
        return true;
    }
    case ATOM_SYMBOL:
    case ATOM_DOLLARSYM: {
        // A null symbol pointer is written as the empty symbol, which takes a number like any
        // other.
        t_symbol *s = a.a_w.w_sym ? a.a_w.w_sym : gensym("");
        bool isNew = false;
        long n = index(s, &isNew);
        if (a.a_type == ATOM_SYMBOL)
            putNumber(out, kLongSymbol, kShortSymbol, static_cast<int32_t>(n));
        else
            putNumber(out, kLongDollarSymbol, kShortDollarSymbol, static_cast<int32_t>(n));
        // The text follows the number on first use only, with its NUL because the decoder stops
        // there. A first symbol foo is 70 66 6F 6F 00, and a later use is just 70. Plain and
        // dollar symbols share one numbering.
        if (isNew)
            out.append(s->s_name, std::strlen(s->s_name) + 1);
        return true;
    }
    case ATOM_SEMICOLON:
        out.push_back(static_cast<char>(firstByte(kSemicolon, 0)));
        return true;
    case ATOM_COMMA:
        out.push_back(static_cast<char>(firstByte(kComma, 0)));
        return true;
    case ATOM_DOLLAR:
        out.push_back(static_cast<char>(firstByte(kDollar, static_cast<unsigned char>(a.a_w.w_long & 0x0F))));
        return true;
    default:
        bug("bf_putatom");
        return false;
    }
}

bool Decoder::readNumber(ByteSource &in, int size, int64_t *out)
{
    if (size != 1 && size != 2 && size != 4) {
        error("bf_getlong: data size error %d", size);
        *out = 0;
        // A wrong size consumes nothing and still counts as read, so decoding goes on with the
        // byte after the atom's first one.
        return true;
    }
    uint32_t v = 0;
    for (int i = 0; i < size; i++) {
        int c = in.get();
        if (c < 0)
            return false;
        v |= uint32_t(c) << (8 * i);
    }
    // One byte stays unsigned while two and four are sign-extended, matching putNumber: C8 is 200,
    // FF FF is -1.
    if (size == 1)
        *out = v;
    else if (size == 2)
        *out = static_cast<int16_t>(static_cast<uint16_t>(v));
    else
        *out = static_cast<int32_t>(v);
    return true;
}

bool Decoder::readText(ByteSource &in, std::string &scratch, t_symbol **out)
{
    scratch.clear();
    for (;;) {
        int c = in.get();
        if (c < 0)
            return false;
        if (c == 0)
            break;
        // Bytes past the limit are dropped but still read, so that the next atom starts right
        // after the NUL.
        if (scratch.size() < kSymbolTextLimit)
            scratch.push_back(static_cast<char>(c));
    }
    *out = gensym(scratch.c_str());
    return true;
}

/* The index defines the next symbol when it equals the count; an index out of range names
   the file's first symbol, and is damage while none is defined. */
bool Decoder::readSymbol(ByteSource &in, int64_t index, int first, t_symbol **out)
{
    // Added only once the text is complete; data ending inside it leaves the count as it was.
    if (index == static_cast<int64_t>(symbols_.size())) {
        if (!readText(in, text_, out))
            return false;
        symbols_.push_back(*out);
        return true;
    }
    // Index 0 on an empty list was taken above as a definition, so only other indexes get here.
    // The check must precede the fallback to symbols_[0].
    if (symbols_.empty()) {
        error("bad file byte %d", first);
        return false;
    }
    *out = index < 0 || index > static_cast<int64_t>(symbols_.size()) ? symbols_[0] : symbols_[static_cast<size_t>(index)];
    return true;
}

bool Decoder::next(ByteSource &in, t_atom *out)
{
    // The type is set again only after all bytes of an atom were read, so every false return
    // leaves an end atom in out.
    out->a_type = ATOM_NONE;
    out->a_w.w_long = 0;
    int first = in.get();
    if (first < 0)
        return false;
    int low = first & 0x0F;
    int64_t number = 0;
    t_symbol *s = nullptr;
    switch (first >> 4) {
    case kLongInt:
        if (!readNumber(in, low, &number))
            return false;
        out->a_w.w_long = number;
        out->a_type = ATOM_LONG;
        return true;
    case kFloat: {
        // Another size is posted, yet four bytes are read all the same.
        if (low != 4)
            error("unknown floating-point size");
        int64_t bits = 0;
        if (!readNumber(in, 4, &bits))
            return false;
        uint32_t raw = static_cast<uint32_t>(bits);
        float f;
        std::memcpy(&f, &raw, sizeof f);
        out->a_w.w_float = f;
        out->a_type = ATOM_FLOAT;
        return true;
    }
    case kLongSymbol:
    case kLongDollarSymbol:
        // The number must be read first, since a new symbol's text lies directly after it.
        if (!readNumber(in, low, &number) || !readSymbol(in, number, first, &s))
            return false;
        out->a_type = (first >> 4) == kLongSymbol ? ATOM_SYMBOL : ATOM_DOLLARSYM;
        out->a_w.w_sym = s;
        return true;
    case kShortInt:
        out->a_w.w_long = low;
        out->a_type = ATOM_LONG;
        return true;
    case kShortSymbol:
    case kShortDollarSymbol:
        if (!readSymbol(in, low, first, &s))
            return false;
        out->a_type = (first >> 4) == kShortSymbol ? ATOM_SYMBOL : ATOM_DOLLARSYM;
        out->a_w.w_sym = s;
        return true;
    case kSemicolon:
        out->a_type = ATOM_SEMICOLON;
        return true;
    case kComma:
        out->a_type = ATOM_COMMA;
        return true;
    case kDollar:
        out->a_w.w_long = low;
        out->a_type = ATOM_DOLLAR;
        return true;
    default:
        error("bad file byte %d", first);
        return false;
    }
}

} // namespace zov::compact
