/* What the message-buffer files share among themselves: reading the storage and the one
   rule that says which atoms carry an 8-byte value. */
#ifndef ZOV_KERNEL_MESSAGEBUFFERSTORAGE_H
#define ZOV_KERNEL_MESSAGEBUFFERSTORAGE_H

#include <cstring>

#include "kernel/memory.h"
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

/* Appends atoms to a buffer laid out by zov::binbuf_reserve, in place and one at a time, for
   a reader that knows how many atoms the room allows. put() answers false, adding nothing,
   once the room is used up. */
class ReservedFill {
public:
    explicit ReservedFill(t_binbuf *x) : x_(x), capacity_(static_cast<t_atom_long>(sysmem_handlesize(x->b_storage))) {}

    bool put(const t_atom &a)
    {
        auto type = static_cast<unsigned char>(a.a_type);
        if (x_->b_count + 1 >= x_->b_valoffset)
            return false;
        char *base = *x_->b_storage;
        if (carriesValue(type)) {
            if (x_->b_size + kValueBytes > capacity_)
                return false;
            std::memcpy(base + x_->b_size, &a.a_w, kValueBytes);
            x_->b_size += kValueBytes;
        }
        base[x_->b_count++] = static_cast<char>(type);
        base[x_->b_count] = 0;
        return true;
    }

private:
    t_binbuf *x_;
    t_atom_long capacity_;
};

/* The pointer a caller passed, as a message buffer, or null (with a bug line) when it is
   not one. */
t_binbuf *checked(void *x, const char *caller);

void setGrowthFailed(bool failed);

} // namespace zov::binbuf_detail

#endif
