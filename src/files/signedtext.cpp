/* The signed blob is L (eight bytes, little-endian), L signature bytes, then the JSON text;
   the signature is the key applied to the 32 hexadecimal characters of the JSON's MD5 digest
   read as a little-endian number. A received text is outside input: L must fit the blob and
   be no longer than a signature under that key can be, the digest the signature carries must
   be all 32 characters and equal in all of them, and every failure answers -1 with no
   dictionary, so a caller can never take a failed check for a passed one. */
#include "files/signedtext.h"

#include <openssl/crypto.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "data/jsonreader.h"
#include "data/jsonwriter.h"
#include "files/compressedtext.h"
#include "files/md5.h"
#include "files/rsakey.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace {

constexpr std::size_t digestLength = 32;
/* A 32-byte digest under any key signs to at most the modulus's bytes plus this. */
constexpr std::size_t longestSignatureBeyondModulus = 32;
constexpr std::size_t lengthBytes = 8;

struct PtrFree {
    void operator()(void *p) const { sysmem_freeptr(p); }
};
struct HandleFree {
    void operator()(char **h) const { sysmem_freehandle(h); }
};
struct ObjectFree {
    void operator()(void *o) const { object_free(o); }
};
using Block = std::unique_ptr<void, PtrFree>;

/* The MD5 text of the bytes, or null. */
Block digestOf(const char *bytes, std::size_t length)
{
    char *digest = nullptr;
    if (md5_hash(bytes, length, &digest) != ZOV_ERR_NONE)
        return nullptr;
    return Block(digest);
}

/* The key applied to the bytes, or null. */
Block applied(const char *keytext, const void *bytes, long length, long *resultlength)
{
    void *result = nullptr;
    if (rsakey_apply(keytext, bytes, length, &result, resultlength) != ZOV_ERR_NONE)
        return nullptr;
    return Block(result);
}

/* The dictionary the JSON holds, or null. */
t_dictionary *parseDictionary(const char *json, std::size_t length)
{
    std::unique_ptr<t_jsonreader, ObjectFree> reader(jsonreader_new());
    if (!reader)
        return nullptr;
    t_atom top;
    if (jsonreader_parse_len(reader.get(), json, static_cast<t_atom_long>(length), &top) != ZOV_ERR_NONE ||
        top.a_type != ATOM_OBJECT || !top.a_w.w_obj)
        return nullptr;
    if (object_classname(top.a_w.w_obj) != gensym("dictionary")) {
        zov::data::freeValueDeep(top.a_w.w_obj);
        return nullptr;
    }
    return reinterpret_cast<t_dictionary *>(top.a_w.w_obj);
}

} // namespace

extern "C" {

t_zov_err jcrypto_dictionarytosignedtext(const char *keytext, t_dictionary *d, t_handle handle)
{
    if (!keytext || !d || !handle)
        return ZOV_ERR_GENERIC;
    std::unique_ptr<t_jsonwriter, ObjectFree> writer(jsonwriter_new());
    t_handle json = nullptr;
    if (!writer || jsonwriter_writedictionary(writer.get(), d) != ZOV_ERR_NONE ||
        jsonwriter_getoutput(writer.get(), &json) != ZOV_ERR_NONE || !json || !*json)
        return ZOV_ERR_GENERIC;
    const auto jsonLength = static_cast<std::size_t>(writer->length);
    const Block digest = digestOf(*json, jsonLength);
    long signatureLength = 0;
    const Block signature =
        digest ? applied(keytext, digest.get(), digestLength, &signatureLength) : nullptr;
    if (!signature)
        return ZOV_ERR_GENERIC;
    std::string blob;
    try {
        blob.reserve(lengthBytes + static_cast<std::size_t>(signatureLength) + jsonLength);
        auto l = static_cast<std::uint64_t>(signatureLength);
        for (std::size_t i = 0; i < lengthBytes; ++i, l >>= 8)
            blob.push_back(static_cast<char>(l & 0xFF));
        blob.append(static_cast<const char *>(signature.get()), static_cast<std::size_t>(signatureLength));
        blob.append(*json, jsonLength);
    } catch (const std::bad_alloc &) {
        return ZOV_ERR_GENERIC;
    }
    return compression_compressjson(blob.data(), static_cast<long>(blob.size()), handle);
}

t_zov_err jcrypto_signedtexttodictionary(const char *keytext, const char *text, long length, t_dictionary **d)
{
    if (d)
        *d = nullptr;
    if (!keytext || !text || !d)
        return ZOV_ERR_GENERIC;
    std::unique_ptr<char *, HandleFree> blobHandle(sysmem_newhandle(0));
    if (!blobHandle || compression_decompressjson(text, length, blobHandle.get()) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    const char *blob = *blobHandle;
    const std::size_t size = sysmem_handlesize(blobHandle.get()) - 1;
    if (size < lengthBytes)
        return ZOV_ERR_GENERIC;
    std::uint64_t signatureLength = 0;
    for (std::size_t i = lengthBytes; i-- > 0;)
        signatureLength = signatureLength << 8 | static_cast<unsigned char>(blob[i]);
    const std::size_t modulusBytes = zov::files::rsaKeyModulusBytes(keytext);
    if (modulusBytes == 0 || signatureLength > size - lengthBytes ||
        signatureLength > modulusBytes + longestSignatureBeyondModulus)
        return ZOV_ERR_GENERIC;
    long signedDigestLength = 0;
    const Block signedDigest =
        applied(keytext, blob + lengthBytes, static_cast<long>(signatureLength), &signedDigestLength);
    if (!signedDigest || signedDigestLength != static_cast<long>(digestLength))
        return ZOV_ERR_GENERIC;
    const char *json = blob + lengthBytes + signatureLength;
    const std::size_t jsonLength = strnlen(json, size - lengthBytes - signatureLength);
    const Block digest = digestOf(json, jsonLength);
    if (!digest || CRYPTO_memcmp(digest.get(), signedDigest.get(), digestLength) != 0)
        return ZOV_ERR_GENERIC;
    *d = parseDictionary(json, jsonLength);
    return *d ? ZOV_ERR_NONE : ZOV_ERR_GENERIC;
}

} // extern "C"
