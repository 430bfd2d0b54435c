/* md5_hash is on libcrypto; md5Hex digests any bytes, none at all included (an empty folder's
   signature in the path cache). */

#include "files/md5.h"

#include <openssl/evp.h>

#include <cstring>

#include "kernel/memory.h"

namespace zov::files {

std::string md5Hex(const void *bytes, size_t length)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    static const unsigned char none = 0;
    if (!EVP_Digest(bytes ? bytes : &none, length, digest, &size, EVP_md5(), nullptr))
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string text(size * 2, '0');
    for (unsigned int i = 0; i < size; ++i) {
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 15];
    }
    return text;
}

} // namespace zov::files

extern "C" t_zov_err md5_hash(const void *bytes, size_t length, char **text)
{
    if (!bytes || !length || !text)
        return -1;
    std::string hex = zov::files::md5Hex(bytes, length);
    char *out = hex.empty() ? nullptr : sysmem_newptr(hex.size() + 1);
    if (!out)
        return -1;
    std::memcpy(out, hex.c_str(), hex.size() + 1);
    *text = out;
    return 0;
}
