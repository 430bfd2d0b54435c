/* Compressed patcher text and signed text, each beside what it is built from:
   - the key operation with a 2,048-bit pair (the private key on a 32-character digest, the
     public key on its signature) beside JUCE's RSAKey::applyToValue on the same values;
   - 10 MB of patcher JSON through both compressed forms and back beside bare zlib
     (compress2 at level 9, uncompress) with the six-bit codec;
   - signing and checking a 1 MB dictionary beside the JSON write and read with the marked
     compressed form alone, so that the difference is the crypto's share. */
#include <benchmark/benchmark.h>
#include <juce_cryptography/juce_cryptography.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data/binarydata.h"
#include "data/datastartup.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "data/jsonwriter.h"
#include "files/compressedtext.h"
#include "files/md5.h"
#include "files/rsakey.h"
#include "files/signedtext.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/obexinit.h"
#include "object/objects.h"

namespace {

// patcher() and values() both call this before they use the object system, so it is started
// whichever benchmark runs first, or when one runs alone under a filter.
void start()
{
    // The initializer of the static runs once, on the first call. addDataStartup comes before
    // start_object_system, so what it adds is in place when the system starts.
    static bool started = [] {
        zov::data::addDataStartup();
        zov::start_object_system();
        return true;
    }();
    (void)started;
}

/* A patcher of boxes and lines, as its file holds it, of about the given size in JSON. */
t_dictionary *patcher(std::size_t bytes)
{
    start();
    t_dictionary *p = dictionary_new();
    // One box with its line is taken as 330 bytes of JSON, so the size is approximate: 10,485,760
    // / 330 gives 31,775 boxes, 1,048,576 / 330 gives 3,177, and a request below 330 gives none.
    const long boxes = static_cast<long>(bytes / 330);
    std::vector<t_atom> boxAtoms, lineAtoms;
    for (long i = 0; i < boxes; ++i) {
        t_dictionary *box = dictionary_new();
        char text[96];
        std::snprintf(text, sizeof text, "obj-%ld", i);
        dictionary_appendsym(box, gensym("id"), gensym(text));
        dictionary_appendsym(box, gensym("maxclass"), gensym("newobj"));
        t_atom rect[4];
        // The corners differ from box to box with a period of 97: box 98 gets 1.5, 11.5, 21.5 and
        // 31.5.
        for (int k = 0; k < 4; ++k)
            atom_setfloat(rect + k, 10.0 * k + static_cast<double>(i % 97) * 1.5);
        dictionary_appendatoms(box, gensym("patching_rect"), 4, rect);
        // The numbers vary with i, which keeps the compressor from seeing one string repeated: box
        // 950 gets "metro 150" with an interval of 0.
        std::snprintf(text, sizeof text, "metro %ld @active 1 @interval %ld", 100 + i % 900, i % 50);
        dictionary_appendstring(box, gensym("text"), text);
        // An element of the "boxes" array is not the box itself but a dictionary with the single
        // key "box" around it; lines are wrapped in the same way under "patchline".
        t_dictionary *outer = dictionary_new();
        dictionary_appenddictionary(outer, gensym("box"), &box->ob);
        t_atom a;
        atom_setobj(&a, outer);
        boxAtoms.push_back(a);
        t_dictionary *line = dictionary_new();
        t_atom ends[2];
        atom_setsym(ends, gensym(text));
        atom_setlong(ends + 1, i % 2);
        dictionary_appendatoms(line, gensym("source"), 2, ends);
        t_dictionary *lineOuter = dictionary_new();
        dictionary_appenddictionary(lineOuter, gensym("patchline"), &line->ob);
        atom_setobj(&a, lineOuter);
        lineAtoms.push_back(a);
    }
    // The arrays are attached only after the loop, when the vectors have stopped growing and
    // data() no longer moves.
    t_dictionary *inner = dictionary_new();
    dictionary_appendatoms(inner, gensym("boxes"), static_cast<long>(boxAtoms.size()), boxAtoms.data());
    dictionary_appendatoms(inner, gensym("lines"), static_cast<long>(lineAtoms.size()), lineAtoms.data());
    dictionary_appenddictionary(p, gensym("patcher"), &inner->ob);
    return p;
}

// Gives the JSON text of a dictionary as a string of its own. The bytes and w->length are read
// before the writer is freed; the dictionary stays the caller's.
std::string written(t_dictionary *d)
{
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_writedictionary(w, d);
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    std::string text(*h, static_cast<std::size_t>(w->length));
    object_free(w);
    return text;
}

// The text is made on the first call and then shared, so the compressed forms and the zlib peer
// work on identical bytes. The dictionary is freed as soon as it is written.
const std::string &tenMegabytes()
{
    static const std::string text = [] {
        t_dictionary *d = patcher(10u << 20);
        std::string made = written(d);
        object_free(d);
        return made;
    }();
    return text;
}

// The marked and the bare form have the same signatures, so one loop serves both. The JSON is
// fetched before the loop, which keeps its making out of the timing.
void roundTrip(benchmark::State &state, t_zov_err (*compress)(const char *, long, t_handle),
               t_zov_err (*expand)(const char *, long, t_handle))
{
    const std::string &json = tenMegabytes();
    for (auto _ : state) {
        t_handle text = sysmem_newhandle(0);
        t_handle back = sysmem_newhandle(0);
        compress(json.data(), static_cast<long>(json.size()), text);
        // The - 1 leaves the trailing byte of the compressed text out of the length. The expanded
        // handle has such a byte too, hence json.size() + 1 for a full return.
        if (expand(*text, static_cast<long>(sysmem_handlesize(text) - 1), back) != 0 ||
            sysmem_handlesize(back) != json.size() + 1)
            state.SkipWithError("the text did not come back");
        sysmem_freehandle(text);
        sysmem_freehandle(back);
    }
    // The JSON counts once per pass although it is both compressed and expanded, so the rate is
    // that of a whole round trip.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}

void BM_CompressedTextMarked(benchmark::State &state)
{
    roundTrip(state, compression_compressjson, compression_decompressjson);
}

void BM_CompressedTextBare(benchmark::State &state)
{
    roundTrip(state, compression_compressjson_headless, compression_decompressjson_headless);
}

/* The same bytes through zlib and the six-bit codec alone: no markers, lines or checks. */
void BM_ZlibAndSixBitPeer(benchmark::State &state)
{
    const std::string &json = tenMegabytes();
    for (auto _ : state) {
        // size goes in as the room available, the worst case for this input, and compress2
        // replaces it with the real length. Everything below relies on that second value.
        uLongf size = compressBound(json.size());
        std::vector<unsigned char> compressed(size);
        compress2(compressed.data(), &size, reinterpret_cast<const Bytef *>(json.data()), json.size(), 9);
        std::string text(zov::data::sixBitTextLength(size), '\0');
        zov::data::sixBitEncode(compressed.data(), size, text.data());
        std::vector<unsigned char> decoded(size);
        const unsigned char *values = zov::data::sixBitValues();
        unsigned long bits = 0;
        int held = 0;
        std::size_t filled = 0;
        // Decoding puts each six-bit value above the bits still held and takes bytes from the low
        // end. Two characters give 12 bits: one byte goes out and 4 bits stay, so four characters
        // make three bytes.
        for (char c : text) {
            bits |= static_cast<unsigned long>(values[static_cast<unsigned char>(c)]) << held;
            held += 6;
            // The test on filled drops the padding bits of the last character; a single byte takes
            // two characters and leaves 4 bits over.
            if (held >= 8 && filled < size) {
                decoded[filled++] = static_cast<unsigned char>(bits);
                bits >>= 8;
                held -= 8;
            }
        }
        std::vector<char> back(json.size());
        uLongf backSize = back.size();
        if (uncompress(reinterpret_cast<Bytef *>(back.data()), &backSize, decoded.data(), size) != Z_OK)
            state.SkipWithError("zlib failed");
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}

// Each string is an exponent, a comma and the modulus, both numbers in hexadecimal. The two
// strings share the modulus.
struct KeyPair {
    std::string publicKey, privateKey;
};

// Reads one number of the key as hexadecimal text. OpenSSL allocates the number because b starts
// as null, so both it and the hex string must be released here, the latter with OPENSSL_free.
std::string hexParam(const EVP_PKEY *pkey, const char *name)
{
    BIGNUM *b = nullptr;
    EVP_PKEY_get_bn_param(pkey, name, &b);
    char *hex = BN_bn2hex(b);
    std::string text(hex);
    OPENSSL_free(hex);
    // The clearing form wipes the memory before freeing it, which matters when the number is the
    // private exponent.
    BN_clear_free(b);
    return text;
}

// The pair is generated once per run and differs between runs, so signatures cannot be compared
// across runs.
const KeyPair &keys()
{
    static const KeyPair pair = [] {
        EVP_PKEY *pkey = EVP_RSA_gen(2048);
        const std::string n = hexParam(pkey, OSSL_PKEY_PARAM_RSA_N);
        // OpenSSL's default public exponent is 65537, so the public text begins "010001,".
        // juce::RSAKey splits the same text at the comma, which lets both benchmarks use it
        // unchanged.
        KeyPair made{hexParam(pkey, OSSL_PKEY_PARAM_RSA_E) + "," + n, hexParam(pkey, OSSL_PKEY_PARAM_RSA_D) + "," + n};
        EVP_PKEY_free(pkey);
        return made;
    }();
    return pair;
}

/* The values the two keys work on in signing and checking: a digest and its signature. */
const std::vector<std::string> &values()
{
    // Element 0 is the digest and element 1 its signature; BM_RsaKeyApply and its JUCE peer index
    // them by that order.
    static const std::vector<std::string> made = [] {
        start();
        const std::string digest = zov::files::md5Hex("a patcher", 9);
        void *signature = nullptr;
        long length = 0;
        rsakey_apply(keys().privateKey.c_str(), digest.data(), 32, &signature, &length);
        // The signature is raw bytes and may hold zeros, so it is copied with its length and not
        // as a C string, and before its memory is freed.
        std::vector<std::string> v{digest, std::string(static_cast<char *>(signature), static_cast<std::size_t>(length))};
        sysmem_freeptr(signature);
        return v;
    }();
    return made;
}

/* state.range(0): 0 the private key on the digest, 1 the public key on the signature. */
void BM_RsaKeyApply(benchmark::State &state)
{
    const bool isPublic = state.range(0) == 1;
    const std::string &key = isPublic ? keys().publicKey : keys().privateKey;
    // Key and value must switch together: the public key is given what the private key of the same
    // pair made.
    const std::string &value = values()[isPublic ? 1 : 0];
    for (auto _ : state) {
        void *out = nullptr;
        long length = 0;
        rsakey_apply(key.c_str(), value.data(), static_cast<long>(value.size()), &out, &length);
        benchmark::DoNotOptimize(out);
        sysmem_freeptr(out);
    }
}

// The key is parsed once, outside the loop, whereas rsakey_apply is handed the key text on every
// call. Keep this in mind when comparing the two figures.
void BM_ToolkitRsaKeyApply(benchmark::State &state)
{
    const bool isPublic = state.range(0) == 1;
    const juce::RSAKey key(juce::String(isPublic ? keys().publicKey : keys().privateKey));
    const std::string &value = values()[isPublic ? 1 : 0];
    for (auto _ : state) {
        // applyToValue overwrites its argument, so the number must be loaded again in each pass.
        // Both values fit one 2,048-bit block, so each pass is a single exponentiation.
        juce::BigInteger v;
        v.loadFromMemoryBlock(juce::MemoryBlock(value.data(), value.size()));
        key.applyToValue(v);
        juce::MemoryBlock out = v.toMemoryBlock();
        benchmark::DoNotOptimize(out.getData());
    }
}

// One dictionary, built on first use and kept until the program ends, is the input of both
// benchmarks below; neither may change or free it.
t_dictionary *oneMegabyte()
{
    static t_dictionary *const d = patcher(1u << 20);
    return d;
}

// One pass signs with the private key and checks with the public key of the same pair, so the
// figure is the sum of both directions.
void BM_SignAndCheck(benchmark::State &state)
{
    t_dictionary *d = oneMegabyte();
    for (auto _ : state) {
        t_handle text = sysmem_newhandle(0);
        jcrypto_dictionarytosignedtext(keys().privateKey.c_str(), d, text);
        t_dictionary *back = nullptr;
        if (jcrypto_signedtexttodictionary(keys().publicKey.c_str(), *text,
                                           static_cast<long>(sysmem_handlesize(text) - 1), &back) != 0)
            state.SkipWithError("the check failed");
        zov::data::freeValueDeep(&back->ob);
        sysmem_freehandle(text);
    }
}

/* The same without the digest and the key: write, compress, expand, read. */
void BM_WriteCompressExpandRead(benchmark::State &state)
{
    // Uses the same dictionary as BM_SignAndCheck, since the crypto's share is found by
    // subtracting this time from that one; different input would spoil the difference.
    t_dictionary *d = oneMegabyte();
    for (auto _ : state) {
        t_jsonwriter *w = jsonwriter_new();
        jsonwriter_writedictionary(w, d);
        t_handle json = nullptr;
        jsonwriter_getoutput(w, &json);
        t_handle text = sysmem_newhandle(0);
        compression_compressjson(*json, static_cast<long>(w->length), text);
        // The writer may go only now, because w->length was still needed for the compression
        // above.
        object_free(w);
        t_handle back = sysmem_newhandle(0);
        compression_decompressjson(*text, static_cast<long>(sysmem_handlesize(text) - 1), back);
        t_jsonreader *r = jsonreader_new();
        t_atom top;
        jsonreader_parse_len(r, *back, static_cast<t_atom_long>(sysmem_handlesize(back) - 1), &top);
        zov::data::freeValueDeep(top.a_w.w_obj);
        object_free(r);
        sysmem_freehandle(text);
        sysmem_freehandle(back);
    }
}

} // namespace

BENCHMARK(BM_RsaKeyApply)->Arg(0)->Arg(1);
BENCHMARK(BM_ToolkitRsaKeyApply)->Arg(0)->Arg(1);
BENCHMARK(BM_CompressedTextMarked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressedTextBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibAndSixBitPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignAndCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCompressExpandRead)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
