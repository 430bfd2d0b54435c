/*
 * Converts text between named encodings, through iconv for everything but Mac Roman, which goes
 * through the platform's own table with UTF-8 as the bridge. A converter object keeps one iconv
 * descriptor and the two table names; charset_convert makes one, runs it once and frees it.
 * charset_init has to register the class first, since no converter can be made without it.
 * Converted bytes are handed out in sysmem blocks that the caller must free.
 */
#include "files/charset.h"

#include <iconv.h>

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "platform/macroman.h"

struct _charset_converter {
    t_object ob;
    iconv_t cd;      /* (iconv_t)-1 when no iconv step is needed */
    const char *src; /* converter names of the table */
    const char *dst;
};

namespace {

constexpr const char *kMacRoman = "MACROMAN";
constexpr const char *kUtf8 = "UTF-8";
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

struct EncodingName {
    const char *symbol;
    const char *converter;
};

// Plain "utf-16" means big-endian here. The Mac Roman and UTF-8 rows must be spelled exactly as
// kMacRoman and kUtf8, because the code picks its route by comparing these strings.
const EncodingName kEncodings[] = {
    {"utf-8", "UTF-8"},           {"utf-16", "UTF-16BE"},       {"utf-16be", "UTF-16BE"},
    {"utf-16le", "UTF-16LE"},     {"iso-8859-1", "ISO-8859-1"}, {"us-ascii", "US-ASCII"},
    {"ms-ansi", "MS-ANSI"},       {"macroman", "MACROMAN"},     {"shift_jis", "SHIFT_JIS"},
};

t_class *g_converterClass = nullptr; // set once by charset_init on the main thread

bool isMacRoman(const char *name) { return std::strcmp(name, kMacRoman) == 0; }

/* One iconv call over the whole input; the answer of iconv (0, a count of irreversible
   conversions, or -1). */
long runIconv(iconv_t cd, const char *in, size_t inbytes, std::string &out)
{
    // Four output bytes per input byte cover growth such as a one-byte half-width katakana in
    // Shift_JIS becoming three bytes of UTF-8.
    out.assign(inbytes * 4, '\0');
    // Null buffers put the descriptor back in its initial state, so an earlier conversion that
    // stopped midway cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *inp = const_cast<char *>(in);
    char *outp = out.data();
    size_t outleft = out.size();
    size_t answer = iconv(cd, &inp, &inbytes, &outp, &outleft);
    // With a null input iconv writes out whatever it still holds back; a failure here must count
    // as a failure of the whole conversion.
    if (answer == 0 && iconv(cd, nullptr, nullptr, &outp, &outleft) == static_cast<size_t>(-1))
        answer = static_cast<size_t>(-1);
    // Cuts the unused room: 10 bytes in reserve 40, and 33 left over means 7 were written.
    out.resize(out.size() - outleft);
    return static_cast<long>(answer);
}

/* The conversion behind "convert": Mac Roman runs through our own table, every other step
   through iconv with UTF-8 between them. Answers as runIconv. */
long convertBytes(t_charset_converter *x, const char *in, size_t inbytes, std::string &out)
{
    // Declared at this level because in may point into it until the last step is done.
    std::string middle;
    if (isMacRoman(x->src)) {
        middle.resize(inbytes * zov::platform::kMacRomanMaxUtf8 + 1);
        middle.resize(zov::platform::macRomanToUtf8(reinterpret_cast<const unsigned char *>(in), inbytes, middle.data()));
        in = middle.data();
        inbytes = middle.size();
    }
    if (x->cd != kNoDescriptor) {
        // Source and target are never both Mac Roman here, as no descriptor is opened for that
        // pair, so runIconv does not write into the middle it is reading from.
        long answer = runIconv(x->cd, in, inbytes, isMacRoman(x->dst) ? middle : out);
        // A positive count of irreversible conversions stops here too, so a lossy result is
        // refused just like malformed input.
        if (answer != 0)
            return answer;
        if (isMacRoman(x->dst)) {
            in = middle.data();
            inbytes = middle.size();
        }
    } else if (!isMacRoman(x->dst)) {
        // Only Mac Roman to UTF-8 arrives here: the table step has already made the final text and
        // in points at it.
        out.assign(in, inbytes);
    }
    if (isMacRoman(x->dst)) {
        // By now in is UTF-8. Mac Roman takes one byte per character, so the result cannot be
        // longer than the input.
        std::string mapped(inbytes, '\0');
        size_t n = zov::platform::utf8ToMacRoman(in, inbytes, reinterpret_cast<unsigned char *>(mapped.data()));
        if (n == zov::platform::kMacRomanUnmappable)
            return -1;
        mapped.resize(n);
        out.swap(mapped);
    }
    return 0;
}

void postConversionError(long answer)
{
    error("charset: error %d converting character encodings", static_cast<int>(answer));
}

/* A new block of exactly n bytes holding the data, plus one zero byte past it that no length
   counts, so that a text stays terminated for careless readers. */
char *newBlock(const char *data, size_t n)
{
    char *block = sysmem_newptr(n + 1);
    if (block) {
        if (n)
            std::memcpy(block, data, n);
        block[n] = '\0';
    }
    return block;
}

// A negative length means zero-terminated text, and the terminator is counted: "abc" gives 4, so
// the zero goes through the conversion with the text.
size_t textLength(const char *text, long length)
{
    return length < 0 ? std::strlen(text) + 1 : static_cast<size_t>(length);
}

} // namespace

extern "C" {

// A second call makes no second class. The global is set last and stays null when class_new fails,
// which charset_converter_new checks.
void charset_init(void)
{
    for (const EncodingName &e : kEncodings)
        gensym(e.symbol);
    gensym("binary");
    gensym("convert");
    if (g_converterClass)
        return;
    t_class *c = class_new("charset_converter", zov::asMethod(&charset_converter_new),
                           zov::asMethod(&charset_converter_free), sizeof(t_charset_converter), nullptr, ATOM_SYMBOL,
                           ATOM_SYMBOL, 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&charset_converter_convert), "convert", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_converterClass = c;
}

// The match is exact and case-sensitive: "utf-8" is found, "UTF-8" gives null. The answer points
// to a string literal, so a converter can keep it without owning it.
const char *charset_encoding_sym2enc(t_symbol *encoding)
{
    if (!encoding)
        return nullptr;
    for (const EncodingName &e : kEncodings)
        if (std::strcmp(encoding->s_name, e.symbol) == 0)
            return e.converter;
    return nullptr;
}

t_charset_converter *charset_converter_new(t_symbol *src, t_symbol *dst)
{
    const char *from = charset_encoding_sym2enc(src);
    const char *to = charset_encoding_sym2enc(dst);
    if (!from || !to) {
        error("charset: could not create new converter (bad or no character set supplied)");
        return nullptr;
    }
    // iconv is never asked for Mac Roman; its side of the conversion becomes UTF-8, and
    // convertBytes adds the table step.
    const char *iconvFrom = isMacRoman(from) ? kUtf8 : from;
    const char *iconvTo = isMacRoman(to) ? kUtf8 : to;
    iconv_t cd = kNoDescriptor;
    // Mac Roman to UTF-8 leaves UTF-8 on both sides, so no descriptor is needed. Equal encodings
    // without Mac Roman, such as utf-8 to utf-8, still open one, so that iconv checks the input.
    if (std::strcmp(iconvFrom, iconvTo) != 0 || (!isMacRoman(from) && !isMacRoman(to))) {
        cd = iconv_open(iconvTo, iconvFrom);
        if (cd == kNoDescriptor) {
            error("charset: could not create new converter (error initializing converter)");
            return nullptr;
        }
    }
    auto *x = g_converterClass ? static_cast<t_charset_converter *>(object_alloc(g_converterClass)) : nullptr;
    if (!x) {
        // No object owns the descriptor yet, so it has to be closed here or it would leak.
        if (cd != kNoDescriptor)
            iconv_close(cd);
        return nullptr;
    }
    x->cd = cd;
    x->src = from;
    x->dst = to;
    return x;
}

// Releases the descriptor only, not the object's memory. Marking it as absent keeps a repeated
// call from closing it twice.
void charset_converter_free(t_charset_converter *x)
{
    if (x && x->cd != kNoDescriptor) {
        iconv_close(x->cd);
        x->cd = kNoDescriptor;
    }
}

// Writes out and outbytes only on success. The count is the exact number of converted bytes,
// without the extra zero newBlock adds.
t_zov_err charset_converter_convert(t_charset_converter *x, const char *in, long inbytes, char **out, long *outbytes)
{
    if (!x || !in || !out || !outbytes || !x->src || !x->dst || inbytes < 0)
        return -1;
    std::string produced;
    long answer = 0;
    // The strings used on the way can throw; running out of memory is turned into an error code
    // for the C callers.
    try {
        answer = convertBytes(x, in, static_cast<size_t>(inbytes), produced);
    } catch (const std::bad_alloc &) {
        error("charset: memory error allocating temporary character buffer");
        return ZOV_ERR_OUT_OF_MEM;
    }
    if (answer != 0) {
        postConversionError(answer);
        return -1;
    }
    char *block = newBlock(produced.data(), produced.size());
    if (!block) {
        error("charset: memory error allocating output character buffer");
        return ZOV_ERR_OUT_OF_MEM;
    }
    *out = block;
    *outbytes = static_cast<long>(produced.size());
    return 0;
}

// One-shot conversion. Here inbytes must be the real length: a negative one is refused, not
// measured as in the Mac Roman helpers.
t_zov_err charset_convert(t_symbol *src, const char *in, long inbytes, t_symbol *dst, char **out, long *outbytes)
{
    if (!src || !in || !dst || !out)
        return -1;
    t_charset_converter *x = charset_converter_new(src, dst);
    if (!x)
        return -1;
    long length = 0;
    t_zov_err err = charset_converter_convert(x, in, inbytes, out, &length);
    object_free(x);
    if (err)
        return err;
    // The reported length includes a final zero: "abc" in UTF-8 gives 4 whether 3 bytes or 4 with
    // the terminator were passed, and empty input gives 1.
    if (length == 0 || (*out)[length - 1] != '\0')
        ++length; // the block already holds the zero past the text
    if (outbytes)
        *outbytes = length;
    return 0;
}

char *charset_macromantoutf8(const char *text, long length, long *outlength)
{
    if (!text)
        return nullptr;
    size_t n = textLength(text, length);
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    // Room for the longest form; only the pages written are ever touched.
    char *block = sysmem_newptr(n * zov::platform::kMacRomanMaxUtf8 + 1);
    if (!block)
        return nullptr;
    size_t written = zov::platform::macRomanToUtf8(bytes, n, block);
    block[written] = '\0';
    if (outlength)
        *outlength = static_cast<long>(written);
    return block;
}

// Answers null with a posted error when a character has no Mac Roman form, and null without one
// when the text is null or memory runs out.
char *charset_utf8tomacroman(const char *text, long length, long *outlength)
{
    if (!text)
        return nullptr;
    size_t n = textLength(text, length);
    char *block = sysmem_newptr(n + 1);
    if (!block)
        return nullptr;
    size_t written = zov::platform::utf8ToMacRoman(text, n, reinterpret_cast<unsigned char *>(block));
    if (written == zov::platform::kMacRomanUnmappable) {
        sysmem_freeptr(block);
        postConversionError(-1);
        return nullptr;
    }
    block[written] = '\0';
    if (outlength)
        *outlength = static_cast<long>(written);
    return block;
}

// Takes the name as Mac Roman. Pure ASCII reads the same in both encodings, so such a symbol comes
// back as it is, as does one whose conversion fails.
t_symbol *charset_macromantoutf8_sym(t_symbol *s)
{
    if (!s)
        return s;
    long ascii = 0;
    charset_isvalidutf8(s->s_name, -1, &ascii);
    if (ascii)
        return s;
    char *converted = charset_macromantoutf8(s->s_name, -1, nullptr);
    if (!converted)
        return s;
    t_symbol *result = gensym(converted);
    sysmem_freeptr(converted);
    return result;
}

} // extern "C"
