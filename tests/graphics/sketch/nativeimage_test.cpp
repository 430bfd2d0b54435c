/* Native images: sizes and strides, the float conversions, clearing, the copy and blend of
   pixels over every geometry rule and flag, channel operations, flips and transposes, and
   images read from files. */
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "filestest.h"
#include "kernel/symbols.h"
#include "sketchtest.h"

namespace {

using zovtest::Bgra;
using zovtest::nativeImage;
using zovtest::patternAt;
using zovtest::pixel;

TEST(NativeImage, RowsAreFourBytesAPixelRoundedUpToSixteen)
{
    // Strides follow from width x 4 rounded up to a multiple of 16: 10 gives 40, then 48; 13 gives
    // 52, then 64; 4 gives exactly 16 and stays. Sizes below 1 become 1, so an image of 0 by -5
    // has one pixel and a 16-byte row. 16384 is the widest accepted.
    const struct {
        long width, height;
        int expectWidth, expectHeight, stride;
    } cases[] = {{10, 3, 10, 3, 48}, {13, 1, 13, 1, 64}, {4, 2, 4, 2, 16}, {0, -5, 1, 1, 16}, {16384, 1, 16384, 1, 65536}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        auto x = nativeImage(c.width, c.height);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(sketch_native_image_getwidth(x.get()), c.expectWidth);
        EXPECT_EQ(sketch_native_image_getheight(x.get()), c.expectHeight);
        EXPECT_EQ(sketch_native_image_getrowstride(x.get()), c.stride);
        EXPECT_EQ(x->channels, 4);
        EXPECT_EQ(x->bitsperchannel, 8);
        // The image reference reads the same memory.
        auto *image = static_cast<juce::Image *>(x->image);
        ASSERT_NE(image, nullptr);
        const juce::Image::BitmapData bits(*image, juce::Image::BitmapData::readOnly);
        // Equal addresses show that the JUCE image is a view and not a copy, so a write through
        // either is seen by the other.
        EXPECT_EQ(bits.data, x->data);
        EXPECT_EQ(bits.lineStride, c.stride);
    }
}

TEST(NativeImage, BuffersBeyondTheSurfaceLimitAreNotMade)
{
    // One past the widest side that the previous test accepts.
    EXPECT_EQ(sketch_native_image_new(16385, 1), nullptr);
    // Both sides are allowed on their own, but 8192 x 8193 = 67,117,056 exceeds 2^26 = 67,108,864,
    // so the area has a limit separate from the sides.
    EXPECT_EQ(sketch_native_image_new(8192, 8193), nullptr) << "over 2^26 pixels";
    // The product, 2^80, would wrap to 0 in 64 bits; a check on the area alone could let this
    // through.
    EXPECT_EQ(sketch_native_image_new(1L << 40, 1L << 40), nullptr);
    // A null image answers -1, which can't be confused with a real size, since that is at least 1.
    EXPECT_EQ(sketch_native_image_getwidth(nullptr), -1);
    EXPECT_EQ(sketch_native_image_getheight(nullptr), -1);
}

TEST(NativeImage, FloatsBecomeBytesByTruncationWithinZeroTo255)
{
    auto x = nativeImage(4, 4);
    // The value is multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and so 127, 0.999 gives
    // 254.7 and so 254. Values outside 0 to 1 are held at the ends, and NaN counts as 0.
    const struct {
        float in;
        unsigned char byte;
    } cases[] = {{0.5f, 127}, {1.0f, 255}, {1.5f, 255}, {-0.2f, 0}, {0.999f, 254}, {std::nanf(""), 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        // The same number goes to all four channels, so alpha is shown to convert like the
        // colours.
        ASSERT_EQ(sketch_native_image_setpixelfloat(x.get(), 1, 2, c.in, c.in, c.in, c.in), 0);
        EXPECT_EQ(pixel(x.get(), 1, 2), (Bgra{c.byte, c.byte, c.byte, c.byte}));
    }
    // Four different values that fall on whole bytes (0.2 x 255 = 51, up to 0.8 x 255 = 204), so
    // nothing is lost to truncation and a swapped channel would be noticed on reading back.
    ASSERT_EQ(sketch_native_image_setpixelfloat(x.get(), 3, 0, 0.2f, 0.4f, 0.6f, 0.8f), 0);
    float r, g, b, a;
    ASSERT_EQ(sketch_native_image_getpixelfloat(x.get(), 3, 0, &r, &g, &b, &a), 0);
    EXPECT_FLOAT_EQ(r, 51 / 255.0f);
    EXPECT_FLOAT_EQ(g, 102 / 255.0f);
    EXPECT_FLOAT_EQ(b, 153 / 255.0f);
    EXPECT_FLOAT_EQ(a, 204 / 255.0f);
}

TEST(NativeImage, PixelsOutsideAreRefusedAndLeaveTheOutputs)
{
    auto x = nativeImage(4, 3);
    sketch_native_image_clearchar(x.get(), 1, 2, 3, 4);
    // Takes the first position beyond each edge, then the extremes of 64 bits. Cut down to 32
    // bits, INT64_MIN would become 0 and pass for a valid pixel, so the range has to be checked at
    // full width.
    const t_atom_long places[][2] = {{-1, 0}, {4, 0}, {0, 3}, {0, -1}, {INT64_MAX, 0}, {INT64_MIN, INT64_MIN}};
    for (const auto &p : places) {
        float r = 7, g = 7, b = 7, a = 7;
        EXPECT_EQ(sketch_native_image_getpixelfloat(x.get(), p[0], p[1], &r, &g, &b, &a), -1);
        // Four untouched sevens add up to 28; a refused read must not store anything.
        EXPECT_EQ(r + g + b + a, 28.0f);
        EXPECT_EQ(sketch_native_image_setpixelfloat(x.get(), p[0], p[1], 1, 1, 1, 1), -1);
    }
    // Visits the whole image, so that a refused write landing on some other pixel would be found
    // too.
    for (int y = 0; y < 3; ++y)
        for (int px = 0; px < 4; ++px)
            EXPECT_EQ(pixel(x.get(), px, y), (Bgra{3, 2, 1, 4}));
}

TEST(NativeImage, ClearsPackTheColourAndChannelsRefuseUnknownNames)
{
    auto x = nativeImage(5, 2);
    EXPECT_EQ(sketch_native_image_clearchar(x.get(), 10, 20, 30, 40), 0);
    // The arguments run red, green, blue, alpha, while the bytes in memory run blue, green, red,
    // alpha.
    EXPECT_EQ(pixel(x.get(), 4, 1), (Bgra{30, 20, 10, 40}));
    // Follows the same conversion as single pixels: 0.5 becomes 127, 2 is held at 255 and -1 at 0.
    EXPECT_EQ(sketch_native_image_clearfloat(x.get(), 1.0f, 0.5f, 2.0f, -1.0f), 0);
    EXPECT_EQ(pixel(x.get(), 0, 0), (Bgra{255, 127, 255, 0}));
    // Alpha alone changes, from 0 to 127; the other three bytes keep their values.
    EXPECT_EQ(sketch_native_image_clearchannelfloat(x.get(), sketch_native_image_channel_sym2int(gensym("alpha")), 0.5f), 0);
    EXPECT_EQ(pixel(x.get(), 2, 1), (Bgra{255, 127, 255, 127}));

    // A channel's number is its byte offset within the pixel, so blue is 0 and alpha 3.
    EXPECT_EQ(sketch_native_image_channel_sym2int(gensym("red")), 2);
    EXPECT_EQ(sketch_native_image_channel_sym2int(gensym("green")), 1);
    EXPECT_EQ(sketch_native_image_channel_sym2int(gensym("blue")), 0);
    const long luminance = sketch_native_image_channel_sym2int(gensym("luminance"));
    EXPECT_EQ(luminance, -1);
    // The -1 of an unknown name can be passed straight on: the channel functions refuse it and
    // leave the pixels alone, so callers don't have to test it first.
    EXPECT_EQ(sketch_native_image_clearchannelchar(x.get(), luminance, 9), -1);
    EXPECT_EQ(sketch_native_image_adjustchannel(x.get(), luminance, 1, 0), -1);
    // Here the destination channel is 4, the first one past alpha.
    EXPECT_EQ(sketch_native_image_copychannel(x.get(), x.get(), 0, 4, 0, 1), -1);
    EXPECT_EQ(pixel(x.get(), 2, 1), (Bgra{255, 127, 255, 127}));
    EXPECT_EQ(sketch_native_image_clearchar(nullptr, 1, 1, 1, 1), -1);
}

/* copypixels from an 8 x 6 pattern into an 8 x 6 image of (10, 20, 30, 40), blue first. */
struct Probe {
    // A position in the destination, with the four bytes that should be there after the copy.
    int x, y;
    Bgra expect;
};
// The alpha of 40 lies far from the pattern's alphas near 255, so it is easy to see whether a copy
// wrote alpha or kept it.
const Bgra kBack{10, 20, 30, 40};

// One call to copypixels with the places to look at afterwards. The rectangles are the
// destination's and then the source's, each as x, y, width, height; a width or height of 0 means
// no limit of its own, so all zeros copies everything that fits.
struct CopyCase {
    const char *name;
    long flags;
    t_atom_long dx, dy, dw, dh, sx, sy, sw, sh;
    // Counts in the rows that set SKETCH_COPY_ALPHA, where 0.5 becomes the byte 127. The remaining
    // rows pass 1.
    float alpha;
    std::vector<Probe> probes;
};

// Takes the pixel by value, so the caller's stays as it was. Used where a blend is expected to
// change the colours but keep the destination's alpha, or where the argument replaces alpha.
Bgra withAlpha(Bgra p, unsigned char a)
{
    p[3] = a;
    return p;
}

/* The 2 x 2 mean of the pattern's block at (2x, 2y), per byte. */
Bgra blockMean(int px, int py)
{
    // Bytes are summed as int, at most 4 x 255 = 1020, so nothing overflows, and the shift by 2
    // drops the remainder: a sum of 7 gives 1.
    Bgra out;
    for (int c = 0; c < 4; ++c)
        out[c] = static_cast<unsigned char>((patternAt(2 * px, 2 * py)[c] + patternAt(2 * px + 1, 2 * py)[c] +
                                             patternAt(2 * px, 2 * py + 1)[c] + patternAt(2 * px + 1, 2 * py + 1)[c]) >>
                                            2);
    return out;
}

TEST(NativeImage, CopyPixelsFollowsTheGeometryRulesUnderEveryFlag)
{
    // Probes sit on both sides of each expected edge, so a region one pixel too large or small
    // fails. A destination x of -3 starts the source at column 3 and leaves five columns, 0 to 4,
    // hence the untouched pixel at 5. In "a region" the size comes from the source, 3 by 2, so (4,
    // 2) shows source (1 + 2, 2 + 1). Halving turns 8 by 6 into 4 by 3, and doubling sends source
    // (1, 0) to columns 2 and 3 of rows 0 and 1.
    const std::vector<CopyCase> cases = {
        {"whole copy by default", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, {{0, 0, patternAt(0, 0)}, {7, 5, patternAt(7, 5)}}},
        {"negative destination x moves the source", 0, -3, 0, 0, 0, 0, 0, 0, 0, 1,
         {{0, 0, patternAt(3, 0)}, {4, 5, patternAt(7, 5)}, {5, 0, kBack}}},
        {"a region", 0, 2, 1, 0, 0, 1, 2, 3, 2, 1,
         {{2, 1, patternAt(1, 2)}, {4, 2, patternAt(3, 3)}, {5, 1, kBack}, {2, 3, kBack}, {1, 1, kBack}}},
        {"cut at the destination's edge", 0, 6, 4, 0, 0, 0, 0, 0, 0, 1,
         {{6, 4, patternAt(0, 0)}, {7, 5, patternAt(1, 1)}, {5, 4, kBack}}},
        {"destination beyond the image", 0, 9, 0, 0, 0, 0, 0, 0, 0, 1, {{7, 0, kBack}}},
        {"destination at the edge copies nothing", 0, 8, 0, 0, 0, 0, 0, 0, 0, 1, {{7, 0, kBack}}},
        {"ending before the image", 0, -8, 0, 0, 0, 0, 0, 0, 0, 1, {{0, 0, kBack}}},
        {"negative source x means 0", 0, 0, 0, 0, 0, -5, -2, 2, 1, 1, {{0, 0, patternAt(0, 0)}, {2, 0, kBack}}},
        {"saturated coordinates", 0, INT64_MIN, INT64_MAX, INT64_MAX, INT64_MIN, INT64_MAX, 0, 0, 0, 1, {{0, 0, kBack}}},
        {"alpha argument written", SKETCH_COPY_ALPHA, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f,
         {{1, 1, withAlpha(patternAt(1, 1), 127)}}},
        {"blend with full source alpha is the source colour", SKETCH_COPY_BLEND, 0, 0, 0, 0, 0, 0, 0, 0, 1,
         {{0, 3, withAlpha(patternAt(0, 3), 40)}}},
        // Source alpha 248 at x = 7: a = 248; blue (10 x 8 + 7 x 248) >> 8 = 7, green
        // (20 x 8 + 2 x 248) >> 8 = 2, red (30 x 8 + 9 x 248) >> 8 = 9.
        {"blend by source alpha", SKETCH_COPY_BLEND, 0, 0, 0, 0, 0, 0, 0, 0, 1, {{7, 2, {7, 2, 9, 40}}}},
        // a = 127 from the argument alone: blue (10 x 129 + 3 x 127) >> 8 = 6.
        {"blend by the argument alone", SKETCH_COPY_BLEND | SKETCH_COPY_ALPHA, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f,
         {{3, 0, {6, 10, 16, 40}}}},
        {"NaN alpha blends nothing in", SKETCH_COPY_BLEND | SKETCH_COPY_ALPHA, 0, 0, 0, 0, 0, 0, 0, 0, std::nanf(""),
         {{3, 0, kBack}}},
        {"supersampled source averages blocks", SKETCH_COPY_SRC_FSAA, 0, 0, 0, 0, 0, 0, 0, 0, 1,
         {{0, 0, blockMean(0, 0)}, {3, 2, blockMean(3, 2)}, {4, 0, kBack}, {0, 3, kBack}}},
        {"supersampled source with an offset", SKETCH_COPY_SRC_FSAA, 1, 1, 0, 0, 1, 1, 0, 0, 1,
         {{1, 1, blockMean(1, 1)}, {3, 2, blockMean(3, 2)}, {4, 2, kBack}}},
        {"supersampled destination gets blocks", SKETCH_COPY_DST_FSAA, 0, 0, 0, 0, 0, 0, 0, 0, 1,
         {{2, 0, patternAt(1, 0)}, {3, 1, patternAt(1, 0)}, {7, 5, patternAt(3, 2)}}},
        {"both flags: the destination's is ignored", SKETCH_COPY_SRC_FSAA | SKETCH_COPY_DST_FSAA, 0, 0, 0, 0, 0, 0, 0,
         0, 1, {{1, 0, blockMean(1, 0)}, {4, 0, kBack}}},
        {"supersampled source blended", SKETCH_COPY_SRC_FSAA | SKETCH_COPY_BLEND | SKETCH_COPY_ALPHA, 0, 0, 0, 0, 0, 0,
         0, 0, 1, {{2, 1, withAlpha(blockMean(2, 1), 40)}}},
    };
    for (const CopyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Both images are new in each round, so no row sees what an earlier one drew.
        auto src = nativeImage(8, 6), dst = nativeImage(8, 6);
        zovtest::fillPattern(src.get());
        // kBack is stored blue first but the call takes red first, hence the swapped indices.
        sketch_native_image_clearchar(dst.get(), kBack[2], kBack[1], kBack[0], kBack[3]);
        // Rows in which nothing overlaps expect 0 as well: an empty copy is a success, and only
        // null images give -1.
        ASSERT_EQ(sketch_native_image_copypixels(dst.get(), src.get(), c.flags, c.dx, c.dy, c.dw, c.dh, c.sx, c.sy,
                                                 c.sw, c.sh, c.alpha),
                  0);
        for (const Probe &p : c.probes)
            EXPECT_EQ(pixel(dst.get(), p.x, p.y), p.expect) << "at " << p.x << ", " << p.y;
    }
    EXPECT_EQ(sketch_native_image_copypixels(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), -1);
}

TEST(NativeImage, CopyWithinOneImageReadsTheSourceBeforeWriting)
{
    auto x = nativeImage(8, 6);
    zovtest::fillPattern(x.get());
    // Source and destination overlap, moved by one pixel each way. Writing forward without a
    // buffer would carry pixel (0, 0) down the whole diagonal, since (2, 2) would read (1, 1)
    // after it had been replaced.
    ASSERT_EQ(sketch_native_image_copypixels(x.get(), x.get(), 0, 1, 1, 0, 0, 0, 0, 0, 0, 1), 0);
    for (int y = 1; y < 6; ++y)
        for (int px = 1; px < 8; ++px)
            ASSERT_EQ(pixel(x.get(), px, y), patternAt(px - 1, y - 1)) << px << ", " << y;
    // Column 0 lies outside the moved copy and keeps its pattern.
    EXPECT_EQ(pixel(x.get(), 0, 3), patternAt(0, 3));
}

TEST(NativeImage, ChannelCopiesBlendsAndAdjustments)
{
    // The shapes differ on purpose: 4 x 3 and 3 x 4 share only a 3 x 3 corner, so row 3 of the
    // destination must stay as it was.
    auto src = nativeImage(4, 3), dst = nativeImage(3, 4);
    zovtest::fillPattern(src.get());
    sketch_native_image_clearchar(dst.get(), 100, 100, 100, 100);
    // Alpha of the source (255 - x) into red, inverted: x.
    ASSERT_EQ(sketch_native_image_copychannel(dst.get(), src.get(), SKETCH_CHANNEL_INVERT, 2, 3, 1), 0);
    EXPECT_EQ(pixel(dst.get(), 2, 1), (Bgra{100, 100, 2, 100}));
    EXPECT_EQ(pixel(dst.get(), 2, 3), (Bgra{100, 100, 100, 100})) << "outside the shared region";
    // Blend green (y) into blue at half: (100 x 128 + 2 x 128) >> 8 = 51.
    ASSERT_EQ(sketch_native_image_copychannel(dst.get(), src.get(), SKETCH_CHANNEL_BLEND, 0, 1, 0.5f), 0);
    EXPECT_EQ(pixel(dst.get(), 1, 2)[0], 51);
    // Scale 0.5 and offset 0.1: (100 x 128) >> 8 + 25 = 75; a large offset clamps to 255.
    ASSERT_EQ(sketch_native_image_adjustchannel(dst.get(), 1, 0.5f, 0.1f), 0);
    EXPECT_EQ(pixel(dst.get(), 0, 0)[1], 75);
    // The clamp has to come before the conversion to an integer, because converting a float as
    // large as this one is undefined in C++.
    ASSERT_EQ(sketch_native_image_adjustchannel(dst.get(), 1, 1e30f, 1e30f), 0);
    EXPECT_EQ(pixel(dst.get(), 0, 0)[1], 255);
    // A negative scale takes 100 to -200, which is held at 0 and doesn't wrap round to some other
    // byte.
    ASSERT_EQ(sketch_native_image_adjustchannel(dst.get(), 3, -2.0f, 0.0f), 0);
    EXPECT_EQ(pixel(dst.get(), 0, 0)[3], 0);
}

TEST(NativeImage, FlipsAndTransposes)
{
    auto x = nativeImage(5, 3);
    zovtest::fillPattern(x.get());
    // Mirrors columns only: with 5 columns, 0 changes with 4 and 1 with 3, while column 2 is the
    // middle and stays.
    ASSERT_EQ(sketch_native_image_flip(x.get(), 1, 0), 0);
    EXPECT_EQ(pixel(x.get(), 0, 1), patternAt(4, 1));
    EXPECT_EQ(pixel(x.get(), 1, 1), patternAt(3, 1));
    EXPECT_EQ(pixel(x.get(), 2, 1), patternAt(2, 1));
    // Flipping both ways undoes the first mirroring and reverses the rows, so what remains is a
    // vertical flip: row 0 holds row 2, and the middle row is back to the pattern.
    ASSERT_EQ(sketch_native_image_flip(x.get(), 1, 1), 0);
    EXPECT_EQ(pixel(x.get(), 0, 0), patternAt(0, 2));
    EXPECT_EQ(pixel(x.get(), 4, 1), patternAt(4, 1));

    // The destination has the source's sides exchanged, so that each source pixel (r, c) has a
    // place at (c, r).
    auto src = nativeImage(5, 3), dst = nativeImage(3, 5);
    zovtest::fillPattern(src.get());
    ASSERT_EQ(sketch_native_image_swapxy(dst.get(), src.get()), 0);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(pixel(dst.get(), c, r), patternAt(r, c));
    auto square = nativeImage(4, 4);
    zovtest::fillPattern(square.get());
    ASSERT_EQ(sketch_native_image_swapxy(square.get(), square.get()), 0);
    // Both pixels of a mirrored pair are checked, since an in-place loop that overwrote one before
    // reading it would leave the two equal.
    EXPECT_EQ(pixel(square.get(), 1, 3), patternAt(3, 1)) << "in place reads the original";
    EXPECT_EQ(pixel(square.get(), 3, 1), patternAt(1, 3));
    EXPECT_EQ(sketch_native_image_flip(nullptr, 1, 1), -1);
    EXPECT_EQ(sketch_native_image_swapxy(nullptr, src.get()), -1);
}

TEST(NativeImage, DescribesItselfAsABitwrap)
{
    auto x = nativeImage(13, 2);
    t_bitwrap b{};
    // A leftover value, so that the 0 expected later proves the call sets the flags and doesn't
    // just leave them.
    b.flags = 9;
    ASSERT_EQ(sketch_native_image_to_bitwrap(x.get(), &b), 0);
    EXPECT_EQ(b.data, x->data);
    EXPECT_EQ(b.width, 13);
    EXPECT_EQ(b.height, 2);
    EXPECT_EQ(b.rowstride, 64);
    EXPECT_EQ(b.channels, 4);
    EXPECT_EQ(b.bitsperchannel, 8);
    EXPECT_EQ(b.flags, 0);
    EXPECT_EQ(sketch_native_image_to_bitwrap(nullptr, &b), -1);
}

// Gives each test a folder of its own inside the test world, known both by path, for writing
// files, and by id, which the image reader takes together with a file name.
class NativeImageFile : public zovtest::FilesTest {
protected:
    void SetUp() override
    {
        // The base class goes first, ahead of the calls that create the folder and look up its id.
        FilesTest::SetUp();
        // Static, so the count carries on from one test object to the next and folder names aren't
        // reused within a run.
        static int serial = 0;
        folder = zovtest::real("/Users/someone/native" + std::to_string(++serial));
        zovtest::makeFolders(folder);
        // Asked for only after the folder exists.
        id = zovtest::folderId(folder);
    }
    std::string folder;
    short id = 0;
};

TEST_F(NativeImageFile, ReadsStraightColourFromPngAndRefusesDamagedFiles)
{
    // The last argument clears the image, so pixels that aren't set below are fully transparent.
    juce::Image image(juce::Image::ARGB, 3, 2, true);
    image.setPixelAt(1, 0, juce::Colour(juce::uint8(200), juce::uint8(100), juce::uint8(50), juce::uint8(255)));
    image.setPixelAt(2, 1, juce::Colour(juce::uint8(0), juce::uint8(0), juce::uint8(255), juce::uint8(128)));
    juce::File file(folder + "/a.png");
    {
        // The inner block closes the stream, which writes out its buffer, before the file is read.
        juce::FileOutputStream out(file);
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }
    zovtest::NativeImage x(sketch_native_image_from_file("a.png", id));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->width, 3);
    EXPECT_EQ(x->height, 2);
    EXPECT_EQ(pixel(x.get(), 1, 0), (Bgra{50, 100, 200, 255}));
    const Bgra half = pixel(x.get(), 2, 1);
    // JUCE keeps ARGB pixels multiplied by alpha, so this blue is held as about 128 and must be
    // divided by alpha again. The rounding on the way is why the test asks for more than 240 and
    // not exactly 255.
    EXPECT_GT(half[0], 240) << "colour is not premultiplied (128 would be)";
    EXPECT_EQ(half[3], 128);

    // A PNG header declaring 10^6 x 10^6 pixels, then nothing.
    const unsigned char huge[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                  0x00, 0x0f, 0x42, 0x40, 0x00, 0x0f, 0x42, 0x40, 8, 6, 0, 0, 0, 0, 0, 0, 0};
    // The length is passed because the header contains zero bytes; without it the string would end
    // at the first one.
    zovtest::writeFile(folder + "/huge.png", std::string(reinterpret_cast<const char *>(huge), sizeof huge));
    // 40 bytes hold the 8-byte signature and the 25-byte header chunk with 7 to spare, so the size
    // can be read but the pixels are missing, and the result must be null rather than a partly
    // filled image.
    zovtest::writeFile(folder + "/cut.png", zovtest::readFile(folder + "/a.png").substr(0, 40));
    EXPECT_EQ(sketch_native_image_from_file("huge.png", id), nullptr);
    EXPECT_EQ(sketch_native_image_from_file("cut.png", id), nullptr);
    EXPECT_EQ(sketch_native_image_from_file("missing.png", id), nullptr);
    // An overlong name has to fail like a missing file, whatever room the reader has for names.
    EXPECT_EQ(sketch_native_image_from_file(std::string(3000, 'a').c_str(), id), nullptr);
    EXPECT_EQ(sketch_native_image_newfromcgimage(nullptr), nullptr);
}

} // namespace
