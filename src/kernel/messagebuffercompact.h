/* The compact byte form of message buffers: atoms to bytes and back, without files. A
   compact file is a 4-byte little-endian version followed by encoded atoms; each atom starts
   with one byte whose high nibble is its kind and whose low nibble a small value or a size.
   Symbols are written once as NUL-ended text and afterwards by their number in the file.
   The file layer (files/messagebufferfiles) drives these over tool files. */
#ifndef ZOV_KERNEL_MESSAGEBUFFERCOMPACT_H
#define ZOV_KERNEL_MESSAGEBUFFERCOMPACT_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/types.h"

namespace zov::compact {

constexpr int32_t kWrittenVersion = 2;
constexpr int32_t kNoUnlockVersion = 3;
constexpr unsigned char kOldFormByte = 1; /* the fourth header byte of the older form */
constexpr size_t kSymbolTextLimit = 4096;  /* bytes of a symbol's text that are kept */

/* Kinds, the high nibbles of an atom's first byte. */
enum Kind : unsigned char {
    kLongInt = 0x1,
    kFloat = 0x2,
    kLongSymbol = 0x3,
    kShortInt = 0x5,
    kShortSymbol = 0x7,
    kShortDollarSymbol = 0x9,
    kSemicolon = 0xA,
    kComma = 0xB,
    kDollar = 0xC,
    kLongDollarSymbol = 0xD
};

/* True for versions a reader accepts. */
inline bool acceptedVersion(int32_t version)
{
    return version == kWrittenVersion || version == kNoUnlockVersion;
}

void appendHeader(std::string &out, int32_t version);
/* The version in the first four bytes. */
int32_t headerVersion(const unsigned char *bytes);

/* Writes atoms, numbering symbols in order of first appearance. */
class Encoder {
public:
    /* The symbol's number in this file; isNew says it was numbered just now. */
    long index(t_symbol *s, bool *isNew);
    /* A number in the encoding of the kind: shortKind's one-byte form for 0 to 15, else
       longKind with 1, 2 or 4 bytes. */
    static void putNumber(std::string &out, unsigned char longKind, unsigned char shortKind, int32_t value);
    /* Appends the atom's bytes. An integer outside 32 bits is written cut to its low 32 bits
       after the warning "bf_putatom: atom contains value too big for binbuf!"; a type with no
       compact form reports the bug "bf_putatom", writes nothing and answers false. */
    bool put(std::string &out, const t_atom &a);
    void clear() { numbers_.clear(); }

private:
    std::unordered_map<t_symbol *, long> numbers_;
};

/* Bytes to read, as a window with a refill: get() takes the next byte or answers -1 at the
   end. A source over memory has no refill. */
struct ByteSource {
    const unsigned char *next = nullptr;
    const unsigned char *end = nullptr;
    bool (*refill)(ByteSource &source) = nullptr; /* moves the window on; false at the end */
    void *context = nullptr;

    int get()
    {
        if (next == end && !(refill && refill(*this)))
            return -1;
        return *next++;
    }
};

/* Reads atoms back, keeping the symbols defined so far. Damage is posted to the console:
   "bad file byte %d" for an unknown kind or a reference while no symbol is defined,
   "unknown floating-point size", "bf_getlong: data size error %d". */
class Decoder {
public:
    /* The next atom into out, true; false with an end atom (type 0) at the end of the data,
       for a bad byte, or when the data ends inside an atom. */
    bool next(ByteSource &in, t_atom *out);
    void clear() { symbols_.clear(); }
    long count() const { return static_cast<long>(symbols_.size()); }

    /* An integer of 1 (unsigned), 2 or 4 bytes; another size posts the data size error and
       reads 0. False when the data ends first. */
    static bool readNumber(ByteSource &in, int size, int64_t *out);
    /* A NUL-ended text, interned; only its first kSymbolTextLimit bytes are kept, the rest
       is consumed. False when the data ends before the NUL. */
    static bool readText(ByteSource &in, std::string &scratch, t_symbol **out);

private:
    bool readSymbol(ByteSource &in, int64_t index, int firstByte, t_symbol **out);

    std::vector<t_symbol *> symbols_;
    std::string text_;
};

} // namespace zov::compact

#endif
