/* Native images: a plain block of 32-bit pixels (blue, green, red, alpha in memory; top row
   first; rows a multiple of 16 bytes apart) with a toolkit image over the same memory, and the
   byte-level operations the sketch, its image object, texture binding and the resampler share.
   Nothing here touches OpenGL. Coordinates and sizes arrive as 64-bit values and are limited to
   +-2^40 before any arithmetic, so no sum of two of them can overflow. */

#include "zov/sketch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "files/pathnames.h"
#include "graphics/graphicsinternal.h"
#include "graphics/imagecodecs.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"

namespace {

// Builds, fills, blends, transposes and frees pixel blocks that are seen two ways: as raw bytes
// through data and rowstride, and as a toolkit image. A block starts in makeImage, may be filled
// from a decoded picture, and ends in sketch_native_image_free. The public calls check the record
// first, then walk it row by row through pixelAt, which checks no bounds itself. A rectangle copy
// takes three steps: copyRegion settles the geometry, the source is duplicated or averaged where
// needed, and PixelRule or blendRun writes each row.
constexpr t_atom_long kCoordinateLimit = t_atom_long(1) << 40;

// Width and height are 32-bit fields, so 2^40 lies beyond any image edge, and the few additions in
// copyRegion stay far inside 64 bits.
t_atom_long limited(t_atom_long v) { return std::clamp(v, -kCoordinateLimit, kCoordinateLimit); }

// A record without pixel memory counts as missing, so callers answer -1 for it just as for a null
// pointer.
bool usable(const t_sketch_native_image *x) { return x && x->data; }

unsigned char *pixelAt(const t_sketch_native_image *x, t_atom_long px, t_atom_long py)
{
    // The factors are widened before multiplying, since row times rowstride may pass 2^31. A
    // negative or too large coordinate must be stopped by the caller.
    return x->data + static_cast<size_t>(py) * static_cast<size_t>(x->rowstride) + static_cast<size_t>(px) * 4;
}

/* Above 1 is 255, below 0 (and NaN) is 0, else v x 255 truncated. */
unsigned char floatToByte(float v)
{
    if (v > 1.0f)
        return 255;
    // The negated test is what catches NaN, for which every comparison is false; v < 0 would let
    // it through to the cast.
    if (!(v >= 0.0f))
        return 0;
    // The cast truncates: 0.5 gives 127.5 and is stored as 127.
    return static_cast<unsigned char>(static_cast<double>(v) * 255.0);
}

float byteToFloat(unsigned char b) { return static_cast<float>(b) / 255.0f; }

/* A float already bounded to a range an int holds, truncated; NaN is 0. */
t_atom_long truncatedWithin(double v, double bound)
{
    // NaN would pass through std::clamp unchanged, and casting it to an integer is undefined.
    if (!(v == v))
        return 0;
    return static_cast<t_atom_long>(std::clamp(v, -bound, bound));
}

// A channel number is the byte offset within a pixel: 0 blue, 1 green, 2 red, 3 alpha. The -1 from
// sketch_native_image_channel_sym2int fails here.
bool channelValid(long c) { return c >= 0 && c <= 3; }

/* A record over fresh memory of the given size, or null. */
t_sketch_native_image *makeImage(long width, long height)
{
    // Zero and negative sizes become 1, so an image has at least one pixel.
    const long long w = std::max(1L, width), h = std::max(1L, height);
    // The check comes before the byte count is multiplied out and before the sizes are narrowed to
    // the 32-bit fields.
    if (!zov::graphics::imageSizeAllowed(w, h))
        return nullptr;
    // Rounds the row up to 16 bytes: 5 pixels need 20 bytes and get 32, while 4 pixels need
    // exactly 16.
    const long long stride = (4 * w + 15) & ~15LL;
    auto *x = reinterpret_cast<t_sketch_native_image *>(sysmem_newptrclear(sizeof(t_sketch_native_image)));
    if (!x)
        return nullptr;
    x->data = reinterpret_cast<unsigned char *>(sysmem_newptr(static_cast<t_ptr_uint>(stride * h)));
    if (!x->data) {
        sysmem_freeptr(x);
        return nullptr;
    }
    x->width = static_cast<int32_t>(w);
    x->height = static_cast<int32_t>(h);
    x->rowstride = static_cast<int32_t>(stride);
    x->channels = 4;
    x->bitsperchannel = 8;
    x->flags = 0;
    // Made last, because it is built from the memory and the fields set above. The record owns it,
    // and sketch_native_image_free deletes it.
    x->image = new juce::Image(zov::graphics::imageOverMemory(x->data, x->width, x->height, x->rowstride));
    return x;
}

/* Straight colour bytes of a toolkit image, whatever its format. */
void copyFromToolkit(const juce::Image &image, t_sketch_native_image *x)
{
    // The source must be at least as large as x; sketch_native_image_newfromcgimage ensures this
    // by sizing x from the source.
    const juce::Image::BitmapData bits(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < x->height; ++y) {
        unsigned char *out = pixelAt(x, 0, y);
        for (int px = 0; px < x->width; ++px, out += 4) {
            const juce::Colour c = bits.getPixelColour(px, y);
            out[0] = c.getBlue();
            out[1] = c.getGreen();
            out[2] = c.getRed();
            out[3] = c.getAlpha();
        }
    }
}

bool readWholeFile(const char *real, std::vector<char> &bytes)
{
    // Opening at the end makes tellg report the file size.
    std::ifstream in(real, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    // An empty file, a failed tellg (-1) and anything above 1 GiB stop here, before memory is
    // reserved.
    if (size <= 0 || size > (std::streamoff(1) << 30))
        return false;
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    // A short read counts as failure, so a caller never decodes a half-filled buffer.
    return static_cast<bool>(in.read(bytes.data(), size));
}

/* The copy geometry once defaults, cuts and offsets are applied: nothing when w or h is 0. */
struct CopyRegion {
    t_atom_long dx = 0, dy = 0, sx = 0, sy = 0, w = 0, h = 0;
};

bool outside(t_atom_long dx, t_atom_long dy, t_atom_long dw, t_atom_long dh, t_atom_long sx, t_atom_long sy,
             t_atom_long sw, t_atom_long sh, t_atom_long DW, t_atom_long DH, t_atom_long SW, t_atom_long SH)
{
    // A start equal to the far edge, such as dx == DW, still passes; copyRegion then cuts the
    // width to 0.
    return dx > DW || dy > DH || sx > SW || sy > SH || dw + dx <= 0 || dh + dy <= 0 || sw + sx <= 0 || sh + sy <= 0;
}

CopyRegion copyRegion(t_atom_long DW, t_atom_long DH, t_atom_long SW, t_atom_long SH, t_atom_long dx, t_atom_long dy,
                      t_atom_long dw, t_atom_long dh, t_atom_long sx, t_atom_long sy, t_atom_long sw, t_atom_long sh)
{
    // A size of zero or less stands for the whole source. dw and dh take part only in the overlap
    // test below; the size copied starts from sw and sh.
    if (dw <= 0)
        dw = SW;
    if (dh <= 0)
        dh = SH;
    if (sw <= 0)
        sw = SW;
    if (sh <= 0)
        sh = SH;
    // A negative source start moves to 0 without shortening sw; the later minimum cuts what passes
    // the source edge.
    sx = std::max<t_atom_long>(sx, 0);
    sy = std::max<t_atom_long>(sy, 0);
    CopyRegion r;
    if (outside(dx, dy, dw, dh, sx, sy, sw, sh, DW, DH, SW, SH))
        return r;
    t_atom_long w = sw, h = sh;
    // Pixels left of the destination are skipped in the source too. With dx = -10 and a source 50
    // wide, sx becomes 10, w becomes 40 and dx becomes 0.
    if (dx < 0) {
        sx -= dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        h += dy;
        dy = 0;
    }
    // Cuts the run to what remains on both sides, so the copying loops need no bounds checks of
    // their own.
    w = std::min({w, DW - dx, SW - sx});
    h = std::min({h, DH - dy, SH - sy});
    if (w <= 0 || h <= 0 || outside(dx, dy, w, h, sx, sy, w, h, DW, DH, SW, SH))
        return r;
    r.dx = dx;
    r.dy = dy;
    r.sx = sx;
    r.sy = sy;
    r.w = w;
    r.h = h;
    return r;
}

/* The per-pixel rule of copypixels over one row of source values (already averaged for a
   supersampled source). */
struct PixelRule {
    bool blend, alphaOnly;
    // With alphaOnly this is an alpha byte, 0 to 255; otherwise it is a factor from 0 to 256,
    // where 256 leaves the source alpha whole.
    unsigned A;

    void apply(unsigned char *d, const unsigned char *s) const
    {
        if (blend) {
            // With alphaOnly the source's own alpha is ignored. Otherwise it is scaled: alpha 255
            // with A = 128 gives 32640 >> 8 = 127.
            unsigned a = alphaOnly ? A : (s[3] * A) >> 8;
            // Without this step an opaque source would not fully replace the colour: white over
            // black would give 255 x 255 >> 8 = 254. The loop below covers three bytes, so
            // destination alpha stays.
            if (a == 255)
                a = 256;
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<unsigned char>((d[c] * (256 - a) + s[c] * a) >> 8);
        } else if (alphaOnly) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = static_cast<unsigned char>(A);
        } else {
            std::memcpy(d, s, 4);
        }
    }
};

/* The per-byte blend rule over one pixel, on words: red and blue share one multiplication
   (each lane's sum stays below 2^16, so no lane carries into the next), green has its own. */
uint32_t blendWord(uint32_t S, uint32_t D, unsigned A)
{
    // The top byte of the word is alpha on a little-endian machine. The result must match
    // PixelRule::apply with blend set and alphaOnly clear, since copypixels picks between the two.
    uint32_t a = ((S >> 24) * A) >> 8;
    a += a == 255;
    const uint32_t keep = 256 - a;
    // The largest product, 0x00FF00FF x 256 = 0xFF00FF00, still fits 32 bits.
    const uint32_t rb = (((D & 0x00FF00FFu) * keep + (S & 0x00FF00FFu) * a) >> 8) & 0x00FF00FFu;
    const uint32_t g = (((D & 0x0000FF00u) * keep + (S & 0x0000FF00u) * a) >> 8) & 0x0000FF00u;
    return (D & 0xFF000000u) | rb | g;
}

#if defined(__SSE2__)
/* Two pixels widened to 16-bit lanes: d x (256 - a) + s x a never passes 255 x 256, so the
   lanes hold every product and sum exactly. */
template <bool Whole> __m128i blendHalves(__m128i s, __m128i d, __m128i A)
{
    // Copies each pixel's alpha, its fourth lane, into all four of that pixel's lanes.
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    // A whole alpha argument (256) leaves the source alpha as it is.
    __m128i a = Whole ? alpha : _mm_srli_epi16(_mm_mullo_epi16(alpha, A), 8);
    // An equal lane compares as -1, so subtracting the mask adds 1 to exactly those lanes.
    a = _mm_sub_epi16(a, _mm_cmpeq_epi16(a, _mm_set1_epi16(255))); // 255 counts as 256
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), a);
    // The shift must be the logical one: sums reach 65280, which a signed 16-bit lane would read
    // as negative.
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, keep), _mm_mullo_epi16(s, a)), 8);
}
#endif

#if defined(__SSE2__)
/* Four pixels at a time; answers how many were done. */
template <bool Whole> t_atom_long blendFours(unsigned char *d, const unsigned char *s, t_atom_long n, unsigned A)
{
    const __m128i zero = _mm_setzero_si128(), factor = _mm_set1_epi16(static_cast<short>(A));
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    t_atom_long i = 0;
    for (; i + 4 <= n; i += 4) {
        // Unaligned loads are needed because a region may start at any pixel of a row.
        const __m128i S = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i * 4));
        const __m128i D = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i * 4));
        const __m128i lo = blendHalves<Whole>(_mm_unpacklo_epi8(S, zero), _mm_unpacklo_epi8(D, zero), factor);
        const __m128i hi = blendHalves<Whole>(_mm_unpackhi_epi8(S, zero), _mm_unpackhi_epi8(D, zero), factor);
        const __m128i mixed = _mm_packus_epi16(lo, hi);
        // blendHalves has mixed the alpha lane as well, so the destination's alpha bytes are put
        // back here.
        const __m128i out = _mm_or_si128(_mm_andnot_si128(alphaBytes, mixed), _mm_and_si128(alphaBytes, D));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i * 4), out);
    }
    return i;
}
#endif

/* Blends a run of pixels, the common case: four at a time where the processor has SSE2. */
void blendRun(unsigned char *d, const unsigned char *s, t_atom_long n, unsigned A)
{
    t_atom_long i = 0;
#if defined(__SSE2__)
    // For n = 10 this does 8 pixels and the loop below the last 2. Without SSE2, i stays 0 and the
    // loop does them all.
    i = A == 256 ? blendFours<true>(d, s, n, A) : blendFours<false>(d, s, n, A);
#endif
    for (; i < n; ++i) {
        uint32_t S, D;
        std::memcpy(&S, s + i * 4, 4);
        std::memcpy(&D, d + i * 4, 4);
        D = blendWord(S, D, A);
        std::memcpy(d + i * 4, &D, 4);
    }
}

} // namespace

extern "C" {

t_sketch_native_image *sketch_native_image_new(long width, long height) { return makeImage(width, height); }

t_sketch_native_image *sketch_native_image_newfromcgimage(void *image)
{
    // The pointer must be to a juce::Image; it is only read.
    const auto *source = static_cast<const juce::Image *>(image);
    if (!source || !source->isValid())
        return nullptr;
    t_sketch_native_image *x = makeImage(source->getWidth(), source->getHeight());
    if (x)
        copyFromToolkit(*source, x);
    return x;
}

t_sketch_native_image *sketch_native_image_from_file(const char *filename, short path)
{
    // Stays null if the callback is not run, the path cannot be resolved, the file cannot be read,
    // or the decoded image is not valid.
    t_sketch_native_image *x = nullptr;
    zov::graphics::readImageFile(filename, path, [&](const char *name, short readPath) {
        char full[MAX_PATH_CHARS];
        std::vector<char> bytes;
        if (path_toabsolutesystempath(readPath, name, full) != 0 || !readWholeFile(full, bytes))
            return;
        const juce::Image image = zov::graphics::decodeImage(bytes.data(), bytes.size());
        x = sketch_native_image_newfromcgimage(const_cast<juce::Image *>(&image));
    });
    return x;
}

void sketch_native_image_free(t_sketch_native_image *x)
{
    if (!x)
        return;
    delete static_cast<juce::Image *>(x->image); // the reference goes before the memory under it
    x->image = nullptr;
    sysmem_freeptr(x->data);
    sysmem_freeptr(x);
}

// For a null record the four getters answer differently: null for the data, -1 for width and
// height, 0 for the row stride.
unsigned char *sketch_native_image_getdata(t_sketch_native_image *x) { return x ? x->data : nullptr; }
long sketch_native_image_getwidth(t_sketch_native_image *x) { return x ? x->width : -1; }
long sketch_native_image_getheight(t_sketch_native_image *x) { return x ? x->height : -1; }
long sketch_native_image_getrowstride(t_sketch_native_image *x) { return x ? x->rowstride : 0; }

long sketch_native_image_getpixelfloat(t_sketch_native_image *x, t_atom_long px, t_atom_long py, float *r, float *g,
                                       float *b, float *a)
{
    // On failure the four outputs are left untouched, which sketch_getpixel relies on when part of
    // its block lies outside.
    if (!usable(x) || px < 0 || py < 0 || px >= x->width || py >= x->height)
        return -1;
    const unsigned char *p = pixelAt(x, px, py);
    *r = byteToFloat(p[2]);
    *g = byteToFloat(p[1]);
    *b = byteToFloat(p[0]);
    *a = byteToFloat(p[3]);
    return 0;
}

long sketch_native_image_setpixelfloat(t_sketch_native_image *x, t_atom_long px, t_atom_long py, float r, float g,
                                       float b, float a)
{
    if (!usable(x) || px < 0 || py < 0 || px >= x->width || py >= x->height)
        return -1;
    unsigned char *p = pixelAt(x, px, py);
    p[0] = floatToByte(b);
    p[1] = floatToByte(g);
    p[2] = floatToByte(r);
    p[3] = floatToByte(a);
    return 0;
}

long sketch_native_image_clearchar(t_sketch_native_image *x, unsigned char r, unsigned char g, unsigned char b,
                                   unsigned char a)
{
    if (!usable(x))
        return -1;
    // Puts blue in the lowest byte, so opaque red is 0xFFFF0000, in memory 00 00 FF FF.
    const uint32_t word = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    for (int y = 0; y < x->height; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(pixelAt(x, 0, y));
        // Stops at the width; the padding at the end of a row is not written.
        std::fill(row, row + x->width, word);
    }
    return 0;
}

long sketch_native_image_clearfloat(t_sketch_native_image *x, float r, float g, float b, float a)
{
    return sketch_native_image_clearchar(x, floatToByte(r), floatToByte(g), floatToByte(b), floatToByte(a));
}

long sketch_native_image_clearchannelchar(t_sketch_native_image *x, long channel, unsigned char value)
{
    if (!usable(x) || !channelValid(channel))
        return -1;
    for (int y = 0; y < x->height; ++y) {
        unsigned char *p = pixelAt(x, 0, y) + channel;
        for (int px = 0; px < x->width; ++px, p += 4)
            *p = value;
    }
    return 0;
}

long sketch_native_image_clearchannelfloat(t_sketch_native_image *x, long channel, float value)
{
    return sketch_native_image_clearchannelchar(x, channel, floatToByte(value));
}

long sketch_native_image_copypixels(t_sketch_native_image *dst, t_sketch_native_image *src, long flags,
                                    t_atom_long dx, t_atom_long dy, t_atom_long dw, t_atom_long dh, t_atom_long sx,
                                    t_atom_long sy, t_atom_long sw, t_atom_long sh, float alpha)
{
    if (!usable(dst) || !usable(src))
        return -1;
    const bool srcFsaa = flags & SKETCH_COPY_SRC_FSAA;
    // The two flags do not combine: a supersampled source wins.
    const bool dstFsaa = (flags & SKETCH_COPY_DST_FSAA) && !srcFsaa;
    const int shrink = srcFsaa ? 2 : 1, grow = dstFsaa ? 2 : 1;
    // The region is worked out in unscaled pixels: a destination 640 wide counts as 320 when it is
    // supersampled. The scale comes back in at each pixelAt call.
    const CopyRegion r = copyRegion(dst->width / grow, dst->height / grow, src->width / shrink, src->height / shrink,
                                    limited(dx), limited(dy), limited(dw), limited(dh), limited(sx), limited(sy),
                                    limited(sw), limited(sh));
    // No overlap is a success that copies nothing, not an error.
    if (r.w <= 0 || r.h <= 0)
        return 0;
    const bool alphaOnly = flags & SKETCH_COPY_ALPHA;
    const float bounded = alpha > 1.0f ? 1.0f : (alpha >= 0.0f ? alpha : 0.0f);
    // The factor is 256 for blending, so alpha 1 leaves the source alpha as it is, and 255 where A
    // is itself an alpha byte. Alpha 0.5 gives 128 or 127.
    const PixelRule rule{(flags & SKETCH_COPY_BLEND) != 0, alphaOnly,
                         static_cast<unsigned>(bounded * (alphaOnly ? 255.0f : 256.0f))};

    /* Within one image the source region is read from a copy: rows that overlap would
       otherwise smear what was just written. */
    const size_t rowBytes = static_cast<size_t>(r.w * shrink) * 4;
    std::vector<unsigned char> copied;
    const unsigned char *sourceRows = pixelAt(src, r.sx * shrink, r.sy * shrink);
    size_t sourceStride = static_cast<size_t>(src->rowstride);
    // Comparing the data pointers also catches two records over the same memory.
    if (dst == src || dst->data == src->data) {
        copied.resize(rowBytes * static_cast<size_t>(r.h * shrink));
        for (t_atom_long y = 0; y < r.h * shrink; ++y)
            std::memcpy(copied.data() + static_cast<size_t>(y) * rowBytes, sourceRows + y * sourceStride, rowBytes);
        sourceRows = copied.data();
        sourceStride = rowBytes;
    }

    // One averaged row is reused for every line; without source supersampling it stays empty.
    std::vector<unsigned char> averaged(srcFsaa ? static_cast<size_t>(r.w) * 4 : 0);
    for (t_atom_long y = 0; y < r.h; ++y) {
        const unsigned char *s = sourceRows + static_cast<size_t>(y * shrink) * sourceStride;
        if (srcFsaa) {
            const unsigned char *below = s + sourceStride;
            for (t_atom_long i = 0; i < r.w * 4; ++i) {
                // Maps an output byte to the left pixel of its 2 x 2 block: i = 5, green of pixel
                // 1, gives 8 + 1 = 9, green of source pixel 2.
                const t_atom_long px = (i / 4) * 8 + i % 4;
                averaged[i] = static_cast<unsigned char>((s[px] + s[px + 4] + below[px] + below[px + 4]) >> 2);
            }
            s = averaged.data();
        }
        // A supersampled destination gets each source pixel four times, over two rows and two
        // columns.
        for (int row = 0; row < grow; ++row) {
            unsigned char *d = pixelAt(dst, r.dx * grow, (r.dy + y) * grow + row);
            // Only plain blending at single size has the fast path; every other combination goes
            // pixel by pixel through the rule.
            if (grow == 1 && rule.blend && !alphaOnly) {
                blendRun(d, s, r.w, rule.A);
                continue;
            }
            for (t_atom_long i = 0; i < r.w; ++i)
                for (int col = 0; col < grow; ++col)
                    rule.apply(d + (i * grow + col) * 4, s + i * 4);
        }
    }
    return 0;
}

long sketch_native_image_copychannel(t_sketch_native_image *dst, t_sketch_native_image *src, long flags,
                                     long dstchannel, long srcchannel, float amount)
{
    if (!usable(dst) || !usable(src) || !channelValid(dstchannel) || !channelValid(srcchannel))
        return -1;
    // Only the top left part common to both images is touched.
    const int w = std::min(src->width, dst->width), h = std::min(src->height, dst->height);
    // Amount 0.5 gives 128, so blending 200 onto 100 gives (100 x 128 + 200 x 128) >> 8 = 150. A
    // NaN amount gives 0.
    const t_atom_long a = truncatedWithin(static_cast<double>(amount * 256.0f), 1 << 20);
    for (int y = 0; y < h; ++y) {
        const unsigned char *s = pixelAt(src, 0, y) + srcchannel;
        unsigned char *d = pixelAt(dst, 0, y) + dstchannel;
        for (int x = 0; x < w; ++x, s += 4, d += 4) {
            const t_atom_long value = (flags & SKETCH_CHANNEL_INVERT) ? 255 - *s : *s;
            if (flags & SKETCH_CHANNEL_BLEND)
                *d = static_cast<unsigned char>(((*d * (256 - a) + value * a) >> 8) & 0xff);
            else
                *d = static_cast<unsigned char>(value);
        }
    }
    return 0;
}

long sketch_native_image_adjustchannel(t_sketch_native_image *x, long channel, float scale, float offset)
{
    if (!usable(x) || !channelValid(channel))
        return -1;
    // Scale is in 256ths and offset in byte steps. Scale 1.5 and offset 0.1 give 384 and 25, so a
    // byte of 100 becomes 150 + 25 = 175.
    const t_atom_long factor = truncatedWithin(static_cast<double>(scale) * 256.0, 1 << 20);
    const t_atom_long add = truncatedWithin(static_cast<double>(offset) * 255.0, 1 << 20);
    for (int y = 0; y < x->height; ++y) {
        unsigned char *p = pixelAt(x, 0, y) + channel;
        for (int px = 0; px < x->width; ++px, p += 4)
            *p = static_cast<unsigned char>(std::clamp<t_atom_long>(((*p * factor) >> 8) + add, 0, 255));
    }
    return 0;
}

long sketch_native_image_channel_sym2int(t_symbol *s)
{
    // Looked up once, on the first call; after that the test is a plain pointer comparison.
    static t_symbol *const red = gensym("red"), *const green = gensym("green"), *const blue = gensym("blue"),
                           *const alpha = gensym("alpha");
    return s == red ? 2 : s == green ? 1 : s == blue ? 0 : s == alpha ? 3 : -1;
}

long sketch_native_image_flip(t_sketch_native_image *x, t_atom_long horizontal, t_atom_long vertical)
{
    if (!usable(x))
        return -1;
    if (horizontal && x->height >= 1)
        for (int y = 0; y < x->height; ++y) {
            auto *row = reinterpret_cast<uint32_t *>(pixelAt(x, 0, y));
            std::reverse(row, row + x->width);
        }
    // Swaps rows from the outside in. With 5 rows, 0 and 4 then 1 and 3 change places, and row 2
    // stays.
    if (vertical && x->height >= 2)
        for (int y = 0; y < x->height / 2; ++y)
            std::swap_ranges(pixelAt(x, 0, y), pixelAt(x, 0, y) + static_cast<size_t>(x->width) * 4,
                             pixelAt(x, 0, x->height - 1 - y));
    return 0;
}

long sketch_native_image_swapxy(t_sketch_native_image *dst, t_sketch_native_image *src)
{
    if (!usable(dst) || !usable(src))
        return -1;
    const int rows = std::min(src->width, dst->height), cols = std::min(src->height, dst->width);
    /* Transposing in place reads pixels already written: read from a copy then. */
    std::vector<unsigned char> copied;
    const unsigned char *from = src->data;
    if (dst->data == src->data) {
        copied.assign(src->data, src->data + static_cast<size_t>(src->rowstride) * src->height);
        from = copied.data();
    }
    // Destination column c of row r takes source column r of row c. Pixels beyond the common part
    // keep their old values.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            std::memcpy(pixelAt(dst, c, r), from + static_cast<size_t>(c) * src->rowstride + static_cast<size_t>(r) * 4,
                        4);
    return 0;
}

long sketch_native_image_to_bitwrap(t_sketch_native_image *x, t_bitwrap *b)
{
    if (!x || !b)
        return -1;
    // The pixels are lent, not copied, so the wrap must not be used after the image is freed.
    b->data = x->data;
    b->width = x->width;
    b->height = x->height;
    b->rowstride = x->rowstride;
    b->channels = 4;
    b->bitsperchannel = 8;
    b->flags = 0;
    b->reserved = nullptr;
    return 0;
}

} // extern "C"
