/* The key operation, digit by digit as the toolkit does it: the value is cut into base-n
   digits from the least significant, and result = result * n + d^e mod n for each, so the
   digits come out reversed and a second key puts them back. No padding: the text form of
   signed dictionaries is what peers make and read. Keys that would hang the loop (a modulus
   of 1), make the toolkit reduce the exponent (an exponent not below the modulus) or cost
   without bound (a modulus over 16,384 bits) are refused. Private exponents take the
   constant-time path and every number is cleared when freed. */
#include "files/rsakey.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/memory.h"

namespace {

constexpr std::size_t maxModulusBits = 16384;

struct BnFree {
    void operator()(BIGNUM *b) const { BN_clear_free(b); }
};
struct CtxFree {
    void operator()(BN_CTX *c) const { BN_CTX_free(c); }
};
struct MontFree {
    void operator()(BN_MONT_CTX *m) const { BN_MONT_CTX_free(m); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn newBn() { return Bn(BN_new()); }

struct Key {
    Bn exponent;
    Bn modulus;
};

bool blank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

/* Holds the key's digits while they are read, and forgets them afterwards. */
struct ClearedText {
    std::string text;
    ~ClearedText()
    {
        if (!text.empty())
            OPENSSL_cleanse(text.data(), text.size());
    }
};

/* One part as the toolkit reads it: blanks before it skipped, a '-' first makes it negative,
   any other character that is no hexadecimal digit skipped. Null for a negative or zero part
   or one longer than any usable modulus. */
Bn readPart(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && blank(text[i]))
        ++i;
    if (i < text.size() && text[i] == '-')
        return nullptr;
    ClearedText digits;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex || (c == '0' && digits.text.empty()))
            continue;
        if (digits.text.size() == maxModulusBits / 4)
            return nullptr;
        digits.text.push_back(c);
    }
    if (digits.text.empty())
        return nullptr;
    BIGNUM *b = nullptr;
    if (!BN_hex2bn(&b, digits.text.c_str()))
        return nullptr;
    return Bn(b);
}

/* The key of "exponent,modulus" (the first comma divides), or a key with null parts. */
Key readKey(const char *keytext)
{
    const std::string_view text(keytext);
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return {};
    Key key{readPart(text.substr(0, comma)), readPart(text.substr(comma + 1))};
    if (!key.exponent || !key.modulus || BN_is_one(key.modulus.get()) ||
        static_cast<std::size_t>(BN_num_bits(key.modulus.get())) > maxModulusBits ||
        BN_cmp(key.exponent.get(), key.modulus.get()) >= 0)
        return {};
    return key;
}

/* The key applied to a nonzero value, or false when a number cannot be made. */
bool applyKey(const Key &key, const unsigned char *bytes, std::size_t length, std::vector<unsigned char> &out)
{
    const BIGNUM *n = key.modulus.get();
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    Bn value(BN_lebin2bn(bytes, static_cast<int>(length), nullptr));
    Bn result = newBn(), quotient = newBn(), digit = newBn(), power = newBn();
    if (!ctx || !value || !result || !quotient || !digit || !power || BN_is_zero(value.get()))
        return false;
    // An even modulus is no RSA key and has no Montgomery form: the plain operation serves it.
    const bool odd = BN_is_odd(n);
    std::unique_ptr<BN_MONT_CTX, MontFree> mont(odd ? BN_MONT_CTX_new() : nullptr);
    if (odd) {
        BN_set_flags(key.exponent.get(), BN_FLG_CONSTTIME);
        if (!mont || !BN_MONT_CTX_set(mont.get(), n, ctx.get()))
            return false;
    }
    BN_zero(result.get());
    while (!BN_is_zero(value.get())) {
        if (!BN_mul(result.get(), result.get(), n, ctx.get()) ||
            !BN_div(quotient.get(), digit.get(), value.get(), n, ctx.get()))
            return false;
        std::swap(value, quotient);
        const int done = odd ? BN_mod_exp_mont_consttime(power.get(), digit.get(), key.exponent.get(), n, ctx.get(),
                                                         mont.get())
                             : BN_mod_exp(power.get(), digit.get(), key.exponent.get(), n, ctx.get());
        if (!done || !BN_add(result.get(), result.get(), power.get()))
            return false;
    }
    out.resize(static_cast<std::size_t>(BN_num_bytes(result.get())));
    return BN_bn2lebinpad(result.get(), out.data(), static_cast<int>(out.size())) >= 0;
}

} // namespace

namespace zov::files {

std::size_t rsaKeyModulusBytes(const char *keytext)
{
    if (!keytext)
        return 0;
    const Key key = readKey(keytext);
    return key.modulus ? static_cast<std::size_t>(BN_num_bytes(key.modulus.get())) : 0;
}

} // namespace zov::files

extern "C" t_zov_err rsakey_apply(const char *keytext, const void *bytes, long length, void **result,
                                  long *resultlength)
{
    if (result)
        *result = nullptr;
    if (resultlength)
        *resultlength = 0;
    // The value is read by an int-sized call; no signature or digest comes near that.
    if (!keytext || !bytes || length <= 0 || length > (1L << 30) || !result || !resultlength)
        return ZOV_ERR_GENERIC;
    const Key key = readKey(keytext);
    std::vector<unsigned char> out;
    if (!key.modulus || !applyKey(key, static_cast<const unsigned char *>(bytes), static_cast<std::size_t>(length), out))
        return ZOV_ERR_GENERIC;
    auto *block = static_cast<unsigned char *>(static_cast<void *>(sysmem_newptrclear(out.size() + 1)));
    if (!block)
        return ZOV_ERR_GENERIC;
    if (!out.empty())
        std::memcpy(block, out.data(), out.size());
    *result = block;
    *resultlength = static_cast<long>(out.size());
    return ZOV_ERR_NONE;
}
