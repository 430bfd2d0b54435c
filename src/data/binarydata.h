/* Blocks of bytes kept inside dictionaries: an atom array of the byte count, a type symbol
   and a string holding the bytes in a six-bit text form (64 printable characters, least
   significant bits first, no padding). */
#ifndef ZOV_DATA_BINARYDATA_H
#define ZOV_DATA_BINARYDATA_H

#include "data/dictionary.h"
#include "zov/binarydata.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads such a value back into a new block the caller frees (sysmem_freeptr), with its
   length and type. -1 (outputs cleared) for a null argument, a malformed value, a character
   outside the alphabet or a block that cannot be made. */
/* Fills the character-to-value table once per process. */
void atomarray_initdecodingtable(void);

/* A field of up to 32 bits at any bit position of the least-significant-first stream,
   stopping at the end of the buffer; setBitRange keeps the other bits of each byte. */
void setBitRange(unsigned char *buffer, long buflen, long bitpos, long bitcount, unsigned long value);
unsigned long getBitRange(const unsigned char *buffer, long buflen, long bitpos, long bitcount);

#ifdef __cplusplus
}

#include <cstddef>

namespace zov::data {

/* The form's 64 characters, by value. */
extern const char sixBitAlphabet[65];
/* The 256 characters' values, sixBitNone for those outside the form (filled on first use). */
constexpr unsigned char sixBitNone = 255;
const unsigned char *sixBitValues();
/* Characters that carry length bytes: ceil(8 * length / 6). */
constexpr std::size_t sixBitTextLength(std::size_t length) { return (8 * length + 5) / 6; }
/* Writes the sixBitTextLength(length) characters of the bytes into text (no terminator). */
void sixBitEncode(const unsigned char *bytes, std::size_t length, char *text);

} // namespace zov::data
#endif

#endif
