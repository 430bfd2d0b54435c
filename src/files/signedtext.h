/* Signed text: a dictionary's JSON with an RSA signature of its MD5 digest, sent as marked
   compressed patcher text. A check shows the JSON is the one the key's holder signed, unless
   the signer was someone able to make MD5 collisions; it is never a reason to run or load
   anything. Keys always come from the caller. */
#ifndef ZOV_FILES_SIGNEDTEXT_H
#define ZOV_FILES_SIGNEDTEXT_H

#include "data/dictionary.h"
#include "kernel/memory.h"
#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the signed text of the dictionary into the handle. 0, or -1 for a null argument, a
   key that is not usable (rsakey_apply), JSON that cannot be written or memory running out. */
t_zov_err jcrypto_dictionarytosignedtext(const char *keytext, t_dictionary *d, t_handle handle);

/* Opens signed text (length bytes) with the key: 0 with the dictionary (the caller's) in *d;
   -1 with *d null when an argument is null, the text does not decompress, the signature or
   its length do not fit, the signature does not match the JSON, or the JSON holds no
   dictionary. *d is cleared first on every call. */
t_zov_err jcrypto_signedtexttodictionary(const char *keytext, const char *text, long length, t_dictionary **d);

#ifdef __cplusplus
}
#endif

#endif
