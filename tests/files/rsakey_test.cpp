/*
 * Checks rsakey_apply against JUCE's RSAKey, using keys made by JUCE, by OpenSSL and by hand. Both
 * sides take the key as hex text, exponent first, then a comma and the modulus, and the value as
 * little-endian bytes. The helpers ours and toolkits turn both results into byte vectors that can
 * be compared directly. Key texts and arguments that must be refused are tested for a -1 answer.
 */
#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <random>
#include <string>
#include <vector>

#include "files/rsakey.h"
#include "kernel/memory.h"

namespace {

using Bytes = std::vector<unsigned char>;

/* Our operation, or nothing with -1 (both outputs then cleared). */
bool ours(const std::string &key, const Bytes &value, Bytes &out)
{
    // Neither starting value is one a refused call may leave behind, so null and 0 after an error
    // prove that both outputs were written.
    void *result = reinterpret_cast<void *>(1);
    long length = -7;
    const t_zov_err err = rsakey_apply(key.c_str(), value.data(), static_cast<long>(value.size()), &result, &length);
    if (err != 0) {
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(length, 0);
        return false;
    }
    EXPECT_GE(length, 0);
    out.assign(static_cast<unsigned char *>(result), static_cast<unsigned char *>(result) + length);
    // The buffer is one byte longer than length says, so this read stays inside it.
    EXPECT_EQ(static_cast<unsigned char *>(result)[length], 0) << "one cleared byte past the result";
    // The caller owns the result and gives it back with sysmem_freeptr, after the bytes have been
    // copied out.
    sysmem_freeptr(result);
    return true;
}

/* The toolkit's: the value and result as little-endian bytes, as many as the number needs. */
Bytes toolkits(const std::string &key, const Bytes &value)
{
    juce::BigInteger v;
    v.loadFromMemoryBlock(juce::MemoryBlock(value.data(), value.size()));
    juce::RSAKey(juce::String(key)).applyToValue(v);
    const juce::MemoryBlock block = v.toMemoryBlock();
    const auto *data = static_cast<const unsigned char *>(block.getData());
    return Bytes(data, data + block.getSize());
}

Bytes randomValue(std::mt19937 &rng, std::size_t maxLength)
{
    // Between 1 and maxLength bytes, never empty.
    Bytes value(1 + rng() % maxLength);
    for (unsigned char &b : value)
        b = static_cast<unsigned char>(rng());
    // The last byte is the highest one in little-endian order. Setting a bit there also means the
    // number needs all its bytes, so a value that comes back whole has the same length.
    value.back() |= 1; // nonzero, so that the toolkit takes it too
    return value;
}

TEST(RsaKey, AgreesWithTheToolkitOnKeysOfManySizes)
{
    std::mt19937 rng(4242);
    // Values up to three times the modulus span several digits; a 32-byte digest is one digit
    // from 257 bits on.
    for (int bits : {64, 65, 100, 128, 200, 256, 257, 384, 512}) {
        SCOPED_TRACE(bits);
        // The seeds are fixed but vary with the size: 64 bits gives 449 and 837 as the first two.
        const int seeds[] = {bits * 7 + 1, bits * 13 + 5, 97, 31};
        juce::RSAKey publicKey, privateKey;
        juce::RSAKey::createKeyPair(publicKey, privateKey, bits, seeds, 4);
        for (const juce::RSAKey &key : {publicKey, privateKey}) {
            const std::string text = key.toString().toStdString();
            for (int round = 0; round < 12; ++round) {
                // Three times the modulus length: up to 24 bytes for 64 bits, so the value can be
                // far larger than the modulus.
                const Bytes value = randomValue(rng, 3 * static_cast<std::size_t>(bits) / 8);
                Bytes result;
                ASSERT_TRUE(ours(text, value, result));
                EXPECT_EQ(result, toolkits(text, value)) << text << " on " << value.size() << " bytes";
            }
        }
    }
}

std::string hexOf(const EVP_PKEY *pkey, const char *name)
{
    // A null pointer makes OpenSSL allocate the number, which then has to be freed here.
    BIGNUM *b = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(pkey, name, &b), 1);
    char *hex = BN_bn2hex(b);
    std::string text(hex);
    // BN_bn2hex allocates its string too; it can go once text holds a copy.
    OPENSSL_free(hex);
    BN_clear_free(b);
    return text;
}

TEST(RsaKey, AgreesWithTheToolkitOnAnOpenSslKeyOf2048Bits)
{
    EVP_PKEY *pkey = EVP_RSA_gen(2048);
    ASSERT_NE(pkey, nullptr);
    const std::string n = hexOf(pkey, OSSL_PKEY_PARAM_RSA_N);
    const std::string publicKey = hexOf(pkey, OSSL_PKEY_PARAM_RSA_E) + "," + n;
    const std::string privateKey = hexOf(pkey, OSSL_PKEY_PARAM_RSA_D) + "," + n;
    // The key can be freed here because the three numbers have already been copied out as text.
    EVP_PKEY_free(pkey);
    std::mt19937 rng(2048);
    for (int round = 0; round < 3; ++round) {
        // The modulus has 256 bytes. The first round stays well below it, while later rounds, with
        // up to 300 bytes, may exceed it.
        const Bytes value = randomValue(rng, round == 0 ? 32 : 300);
        Bytes signedValue, opened;
        ASSERT_TRUE(ours(privateKey, value, signedValue));
        EXPECT_EQ(signedValue, toolkits(privateKey, value));
        ASSERT_TRUE(ours(publicKey, signedValue, opened));
        EXPECT_EQ(opened, toolkits(publicKey, signedValue));
        // Fewer than 256 bytes is surely below a 2048-bit modulus, so applying the private and
        // then the public exponent restores the value. Longer values are only compared with the
        // toolkit.
        if (value.size() < 256) {
            EXPECT_EQ(opened, value) << "one digit comes back whole";
        }
    }
}

TEST(RsaKey, ReadsKeyTextsAsTheToolkitDoes)
{
    // p = 61, q = 53: n = 0xca1, e = 0x11, d = 0xac1.
    const std::string usable[] = {
        "11,ca1", "  11,ca1", "\t\r\n 11,\n ca1", "0x11,0xCA1", "1g1,c:a:1", "1-1,ca1", "11,ca1,ff",
        "11 ,ca 1", "0000011,00ca1", "ac1,ca1", "11,8" + std::string(4095, '0') /* 16,384 bits, the largest */,
    };
    std::mt19937 rng(11);
    // The pair fits: 17 * 2753 = 46801 = 15 * 3120 + 1, with 3120 = 60 * 52. Characters that
    // aren't hex digits are passed over, so "1g1" reads as 0x11 and "c:a:1" as 0xca1.
    for (const std::string &key : usable) {
        SCOPED_TRACE(key.substr(0, 40));
        for (int round = 0; round < 4; ++round) {
            // Six bytes reach almost 2^48, and 3233^4 is about 1.09 * 10^14, so with the modulus
            // 0xca1 a value can span up to five digits.
            const Bytes value = randomValue(rng, 6);
            Bytes result;
            ASSERT_TRUE(ours(key, value, result));
            EXPECT_EQ(result, toolkits(key, value));
        }
    }
    const std::string hex100k(100000, 'f');
    // Refused are a missing comma, an empty or zero part, a minus sign before a number, and an
    // exponent not below the modulus: "ca1,ca1" fails, while "ac1,ca1" above is usable. A minus
    // inside the digits, as in "1-1", does no harm.
    const std::string unusable[] = {
        "11ca1", "", "   ", ",ca1", "11,", "0,ca1", "11,0", "-11,ca1", "11,-ca1", "11, \t-ca1", " -0,ca1",
        "11,1", "ca1,ca1", "ca2,ca1", "zz,ca1", "11,\x01\x02\x03", hex100k + "," + hex100k, "11," + hex100k,
        "11,10" + std::string(4095, '0') /* 16,385 bits */,
    };
    for (const std::string &key : unusable) {
        Bytes result;
        // The value is 0x1742, which isn't zero, so the refusal must come from the key.
        EXPECT_FALSE(ours(key, {0x42, 0x17}, result)) << key.substr(0, 40);
    }
}

TEST(RsaKey, RefusesZeroAndMissingArguments)
{
    void *result = reinterpret_cast<void *>(1);
    long length = 9;
    const unsigned char zero[4] = {0, 0, 0, 0};
    const unsigned char one = 1;
    // Four bytes are given, but the number they form is zero, and that is refused just like an
    // empty value.
    EXPECT_EQ(rsakey_apply("11,ca1", zero, 4, &result, &length), -1);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(rsakey_apply("11,ca1", &one, 0, &result, &length), -1);
    EXPECT_EQ(rsakey_apply(nullptr, &one, 1, &result, &length), -1);
    EXPECT_EQ(rsakey_apply("11,ca1", nullptr, 1, &result, &length), -1);
    EXPECT_EQ(rsakey_apply("11,ca1", &one, 1, nullptr, &length), -1);
    EXPECT_EQ(rsakey_apply("11,ca1", &one, 1, &result, nullptr), -1);
    EXPECT_EQ(result, nullptr);
}

} // namespace
