/* What the message-buffer files share among themselves: reading the storage and the one
   rule that says which atoms carry an 8-byte value. */
#ifndef ZOV_KERNEL_MESSAGEBUFFERSTORAGE_H
#define ZOV_KERNEL_MESSAGEBUFFERSTORAGE_H

#include "kernel/messagebuffer.h"

namespace zov::binbuf_detail {

constexpr long kValueBytes = 8;
constexpr long kMessageAtomLimit = 4096; /* atoms one message or one text batch may add */

/* Semicolons and commas are stored as a type code only; every other atom has a value, so
   that walking, deleting and evaluation always agree on where each value lies. */
inline bool carriesValue(unsigned char type)
{
    return type != ATOM_SEMICOLON && type != ATOM_COMMA;
}

inline unsigned char *types(const t_binbuf *x)
{
    return reinterpret_cast<unsigned char *>(*x->b_storage);
}

inline char *values(const t_binbuf *x)
{
    return *x->b_storage + x->b_valoffset;
}

/* Bytes of the value area in use. */
inline long valueAreaSize(const t_binbuf *x)
{
    return static_cast<long>(x->b_size - x->b_valoffset);
}

/* The pointer a caller passed, as a message buffer, or null (with a bug line) when it is
   not one. */
t_binbuf *checked(void *x, const char *caller);

void setGrowthFailed(bool failed);

} // namespace zov::binbuf_detail

#endif
