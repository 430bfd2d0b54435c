/* The plain records that external code sees (zov/types.h, the public header that declares
   them), with what the program's own code adds around them. */
#ifndef ZOV_KERNEL_TYPES_H
#define ZOV_KERNEL_TYPES_H

#include "zov/types.h"

/* On a function that takes a fixed number of words from its variable arguments whatever the
   caller passed, and hands them all on: the words past the passed ones are never used by the
   method that receives them, but reading them reads the caller's frame, which the address
   sanitizer reports. */
#if defined(__clang__) || defined(__GNUC__)
#define ZOV_READS_UNPASSED_WORDS __attribute__((no_sanitize("address")))
#else
#define ZOV_READS_UNPASSED_WORDS
#endif

#ifdef __cplusplus
static_assert(sizeof(t_atom) == 16, "an atom is a 16-bit type and an 8-byte value");
static_assert(offsetof(t_object, o_magic) == 8, "the validity word follows the message list");
static_assert(sizeof(t_symbol) == 2 * sizeof(void *), "built-in symbol records have two fields");

namespace zov {

/* Any function as the generic method pointer kept in message records and walks; the cast
   through a plain function type tells the compiler the signature change is intended. */
template <typename F>
method asMethod(F *f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

} // namespace zov
#endif

#endif
