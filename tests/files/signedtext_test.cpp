/*
 * Signs dictionaries as text and opens that text again, checking that an unchanged dictionary
 * comes back and that damaged, foreign or badly signed text gives none. The main path runs from a
 * sample dictionary through signing to checking, and the two ends are compared as JSON. Other
 * helpers take the compression layer off and put it back, so that a test can edit the blob inside:
 * an 8-byte signature length, the signature, then the JSON. The signature is the private key
 * applied to the MD5 hex digest of the JSON. Helpers that take a dictionary leave it to the
 * calling test to free.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "data/dictionary.h"
#include "data/jsonwriter.h"
#include "files/compressedtext.h"
#include "files/md5.h"
#include "files/rsakey.h"
#include "files/signedtext.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "testkeys.h"

namespace {

using zovtest::key2048;
using zovtest::key512;
using zovtest::key64;

// Turns a dictionary into JSON so that two of them can be compared as strings. The text is copied
// out by the writer's length before the writer is freed; the dictionary stays the caller's.
std::string jsonOf(t_dictionary *d)
{
    t_jsonwriter *w = jsonwriter_new();
    t_handle h = nullptr;
    EXPECT_EQ(jsonwriter_writedictionary(w, d), 0);
    EXPECT_EQ(jsonwriter_getoutput(w, &h), 0);
    std::string text(*h, static_cast<std::size_t>(w->length));
    object_free(w);
    return text;
}

// Holds a symbol, an integer, a float and a nested dictionary, so a round trip covers these value
// kinds. The caller frees the outer dictionary only; the inner one is handed to it and is not
// freed separately.
t_dictionary *sample()
{
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("title"), gensym("signed patch"));
    dictionary_appendlong(d, gensym("count"), 12);
    dictionary_appendfloat(d, gensym("gain"), -3.5);
    t_dictionary *inner = dictionary_new();
    dictionary_appendsym(inner, gensym("maxclass"), gensym("newobj"));
    dictionary_appenddictionary(d, gensym("box"), reinterpret_cast<t_object *>(inner));
    return d;
}

std::string signedText(const char *key, t_dictionary *d)
{
    t_handle h = sysmem_newhandle(0);
    EXPECT_EQ(jcrypto_dictionarytosignedtext(key, d, h), 0);
    // The handle holds one byte more than the text, hence the - 1; the checker is later given the
    // length without that byte.
    std::string text(*h, sysmem_handlesize(h) - 1);
    sysmem_freehandle(h);
    return text;
}

/* The check's result and the JSON of the dictionary it gave ("" for none). */
struct Opened {
    t_zov_err err;
    std::string json;
};

Opened open(const char *key, const std::string &text)
{
    // The check clears the out value first, whatever it held.
    int stale = 0;
    // The address of a local int serves as a marker that no real dictionary can equal. It is
    // compared but not followed.
    t_dictionary *d = reinterpret_cast<t_dictionary *>(&stale);
    const t_zov_err err = jcrypto_signedtexttodictionary(key, text.data(), static_cast<long>(text.size()), &d);
    EXPECT_NE(d, reinterpret_cast<t_dictionary *>(&stale));
    // If the marker is still there, return before jsonOf and object_free would treat an int as a
    // dictionary.
    if (d == reinterpret_cast<t_dictionary *>(&stale))
        return {err, "stale"};
    Opened o{err, d ? jsonOf(d) : std::string()};
    if (d)
        object_free(d);
    return o;
}

std::string decompressed(const std::string &text)
{
    t_handle h = sysmem_newhandle(0);
    EXPECT_EQ(compression_decompressjson(text.data(), static_cast<long>(text.size()), h), 0);
    std::string blob(*h, sysmem_handlesize(h) - 1);
    sysmem_freehandle(h);
    return blob;
}

std::string compressedBlob(const std::string &blob)
{
    t_handle h = sysmem_newhandle(0);
    EXPECT_EQ(compression_compressjson(blob.data(), static_cast<long>(blob.size()), h), 0);
    std::string text(*h, sysmem_handlesize(h) - 1);
    sysmem_freehandle(h);
    return text;
}

// Lays the length out as 8 bytes, lowest first, as the blob stores it: 100000 is 0x186A0 and
// becomes A0 86 01 00 00 00 00 00.
std::string lengthBytes(std::uint64_t length)
{
    std::string bytes;
    for (int i = 0; i < 8; ++i, length >>= 8)
        bytes.push_back(static_cast<char>(length & 0xFF));
    return bytes;
}

// Gives the raw result of the key operation. The output block comes from rsakey_apply and is the
// caller's to release, so it is copied into a string and freed here.
std::string applied(const char *key, const std::string &bytes)
{
    void *out = nullptr;
    long length = 0;
    EXPECT_EQ(rsakey_apply(key, bytes.data(), static_cast<long>(bytes.size()), &out, &length), 0);
    std::string result(static_cast<char *>(out), static_cast<std::size_t>(length));
    sysmem_freeptr(out);
    return result;
}

/* A blob signed over whatever bytes are given as the digest. */
std::string blobSigning(const char *key, const std::string &digest, const std::string &json)
{
    const std::string signature = applied(key, digest);
    return lengthBytes(signature.size()) + signature + json;
}

TEST(SignedText, SigningThenCheckingGivesAnEqualDictionary)
{
    t_dictionary *d = sample();
    const std::string expected = jsonOf(d);
    for (const zovtest::TestKeyPair &pair : {key64, key512, key2048}) {
        const std::string text = signedText(pair.privateKey, d);
        EXPECT_EQ(compression_istextcompressedjson(text.data(), static_cast<long>(text.size())), 1);
        const Opened o = open(pair.publicKey, text);
        EXPECT_EQ(o.err, 0);
        EXPECT_EQ(o.json, expected);
    }
    object_free(d);
}

TEST(SignedText, TheBlobIsLengthSignatureAndJson)
{
    t_dictionary *d = sample();
    const std::string json = jsonOf(d);
    const std::string blob = decompressed(signedText(key512.privateKey, d));
    const std::string digest = zov::files::md5Hex(json.data(), json.size());
    // Rebuilds the blob from its parts and compares it byte for byte. This works because applying
    // the same key to the same digest gives the same signature both times.
    EXPECT_EQ(blob, blobSigning(key512.privateKey, digest, json));
    object_free(d);
}

TEST(SignedText, EveryDamagedOrForeignTextGivesNoDictionary)
{
    t_dictionary *d = sample();
    const std::string json = jsonOf(d);
    const std::string digest = zov::files::md5Hex(json.data(), json.size());
    const char *key = key512.privateKey;
    const std::string text = signedText(key, d);
    const std::string blob = decompressed(text);
    const std::string signature = applied(key, digest);

    std::string oneCharacter = blob;
    // Changing the case of one letter keeps the length and the JSON valid, so only the digest can
    // tell the difference.
    oneCharacter[blob.find("signed patch")] = 'S';
    std::string noMarkers;
    std::istringstream lines(text);
    // Splits at carriage returns and puts one back after each line that is kept; the lines naming
    // zov5_patcher are left out.
    for (std::string line; std::getline(lines, line, '\r');) {
        if (line.find("zov5_patcher") == std::string::npos)
            noMarkers += line + "\r";
    }
    std::string lengthPastBlob = blob;
    // After the 8 length bytes, blob.size() - 8 bytes remain, so size - 7 claims exactly one byte
    // too many.
    lengthPastBlob.replace(0, 8, lengthBytes(blob.size() - 7));

    // The rows fail at different stages: unpacking, key parsing, length, signature, digest and
    // JSON. With L of 2^64 - 1, a sum of 8 + L would wrap round to 7 in 64 bits. The array and the
    // cut JSON carry a matching signature, so they get as far as the JSON itself.
    struct Case {
        const char *what;
        std::string text;
        const char *key;
    } cases[] = {
        {"one JSON character changed", compressedBlob(oneCharacter), key512.publicKey},
        {"markers removed", noMarkers, key512.publicKey},
        {"a key without a comma", text, "10001 9a3d6f7f"},
        {"another key", text, key2048.publicKey},
        {"the private key", text, key512.privateKey},
        {"L past the blob", compressedBlob(lengthPastBlob), key512.publicKey},
        {"L of 2^64 - 1", compressedBlob(lengthBytes(UINT64_MAX) + signature + json), key512.publicKey},
        {"a blob under 8 bytes", compressedBlob(std::string("\x40\0\0\0\0", 5)), key512.publicKey},
        {"a signature of 0 bytes", compressedBlob(lengthBytes(0) + json), key512.publicKey},
        {"a signature of 100,000 bytes", compressedBlob(lengthBytes(100000) + std::string(100000, '\x5a') + json),
         key512.publicKey},
        {"signed over the digest's first 31 characters", compressedBlob(blobSigning(key, digest.substr(0, 31), json)),
         key512.publicKey},
        {"signed over 33 bytes", compressedBlob(blobSigning(key, digest + "0", json)), key512.publicKey},
        {"signed, but an array", compressedBlob(blobSigning(key, zov::files::md5Hex("[ 1, 2 ]", 8), "[ 1, 2 ]")),
         key512.publicKey},
        {"signed, but cut JSON",
         compressedBlob(blobSigning(key, zov::files::md5Hex(json.data(), 10), json.substr(0, 10))), key512.publicKey},
        {"not compressed text", json, key512.publicKey},
    };
    for (const Case &c : cases) {
        const Opened o = open(c.key, c.text);
        EXPECT_EQ(o.err, -1) << c.what;
        EXPECT_EQ(o.json, "") << c.what;
    }
    // The intact blob, compressed again, still opens: the cases fail for what they changed.
    EXPECT_EQ(open(key512.publicKey, compressedBlob(blob)).err, 0);
    object_free(d);
}

TEST(SignedText, SigningRefusesMissingArgumentsAndUnusableKeys)
{
    t_dictionary *d = sample();
    t_handle h = sysmem_newhandle(0);
    EXPECT_EQ(jcrypto_dictionarytosignedtext("10001 9a3d6f7f", d, h), -1);
    EXPECT_EQ(jcrypto_dictionarytosignedtext("0,9a3d6f7f", d, h), -1);
    EXPECT_EQ(jcrypto_dictionarytosignedtext(nullptr, d, h), -1);
    EXPECT_EQ(jcrypto_dictionarytosignedtext(key64.privateKey, nullptr, h), -1);
    EXPECT_EQ(jcrypto_dictionarytosignedtext(key64.privateKey, d, nullptr), -1);
    // Starting from a non-null value shows that a failed call sets it to null. d still owns the
    // dictionary and is what gets freed below.
    t_dictionary *out = d;
    EXPECT_EQ(jcrypto_signedtexttodictionary(key64.publicKey, nullptr, 10, &out), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(jcrypto_signedtexttodictionary(nullptr, "x", 1, &out), -1);
    EXPECT_EQ(jcrypto_signedtexttodictionary(key64.publicKey, "x", 1, nullptr), -1);
    sysmem_freehandle(h);
    object_free(d);
}

TEST(SignedText, OpensTextSignedWithoutTheProgram)
{
    // tests/fixtures/signedtext/make_signed.py wrote it with hashlib, pow and zlib.
    std::ifstream file(ZOV_SIGNEDTEXT_FIXTURE, std::ios::binary);
    // Stops here when the fixture cannot be opened, as the checks below would then run on empty
    // text.
    ASSERT_TRUE(file) << ZOV_SIGNEDTEXT_FIXTURE;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    t_dictionary *d = nullptr;
    ASSERT_EQ(jcrypto_signedtexttodictionary(key512.publicKey, text.data(), static_cast<long>(text.size()), &d), 0);
    ASSERT_NE(d, nullptr);
    t_symbol *madeBy = nullptr;
    t_atom_long count = 0;
    EXPECT_EQ(dictionary_getsym(d, gensym("made by"), &madeBy), 0);
    EXPECT_EQ(madeBy, gensym("python"));
    EXPECT_EQ(dictionary_getlong(d, gensym("count"), &count), 0);
    EXPECT_EQ(count, 3);
    t_dictionary *inner = nullptr;
    EXPECT_EQ(dictionary_getdictionary(d, gensym("inner"), reinterpret_cast<t_object **>(&inner)), 0);
    EXPECT_NE(inner, nullptr);
    object_free(d);
    // The same text under a key that did not sign it must be refused.
    EXPECT_EQ(open(key64.publicKey, text).err, -1);
}

} // namespace
