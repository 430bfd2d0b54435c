/* The toolkit's RSA key operation on libcrypto's big numbers, so that texts signed and checked
   elsewhere agree with ours. A key text is "exponent,modulus" in hexadecimal; the caller
   always supplies it, and it is never posted, logged or kept. */
#ifndef ZOV_FILES_RSAKEY_H
#define ZOV_FILES_RSAKEY_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Applies the key to length bytes read as an unsigned little-endian number; the result's
   bytes (little-endian, as many as it needs) go to a new cleared block of that count plus
   one (sysmem_freeptr) in *result, the count in *resultlength. 0; -1 with both outputs
   cleared for a null argument, a value of zero or a key not usable: no comma, a zero or
   negative part, a modulus of 1 or over 16,384 bits, an exponent not below the modulus. */
t_zov_err rsakey_apply(const char *keytext, const void *bytes, long length, void **result, long *resultlength);

#ifdef __cplusplus
}

#include <cstddef>

namespace zov::files {

/* Bytes the modulus of a usable key text takes, or 0 for a key that is not usable. */
std::size_t rsaKeyModulusBytes(const char *keytext);

} // namespace zov::files
#endif

#endif
