/* The number test of the tokenizer, shared with the writer so that it can tell which symbol
   texts would read back as numbers. Internal to the kernel. */
#ifndef ZOV_KERNEL_ATOMNUMBER_H
#define ZOV_KERNEL_ATOMNUMBER_H

#include <string_view>

#include "kernel/types.h"

namespace zov {

/* When the token is an integer ("-12", "0x1A") or a float ("2.5", "-.5", "0x1.8") sets *atom
   and answers true; any other token is a symbol and leaves *atom alone. */
bool readNumberToken(std::string_view token, t_atom *atom);

} // namespace zov

#endif
