/* The resampler: the seven filters' weights, their tables, the contribution rules at the edges
   and at one-pixel sides, rounding of the sums, and the buffers it refuses. */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/consolesink.h"
#include "kernel/memory.h"
#include "sketchtest.h"
#include "testconsole.h"

namespace {

using zovtest::Bgra;
using zovtest::nativeImage;
using zovtest::patternAt;
using zovtest::pixel;

// The descriptor stands for the image's own pixels: the tests write through it and read the
// outcome back from the image with pixel(), so the image holder has to outlive it.
t_bitwrap wrap(t_sketch_native_image *x)
{
    t_bitwrap b{};
    sketch_native_image_to_bitwrap(x, &b);
    return b;
}

// The expected weights are worked out by hand. The cubic at -0.25 is (0.5 - 3) x 0.0625 + 1 =
// 0.84375, and the bell at 0.25 is 0.75 - 0.0625 = 0.6875. The box counts its right edge but not
// its left (1 at 0.5, 0 at -0.5), so a sample midway between two pixels takes just one of them.
TEST(Bitwrap, FiltersWeighAsTheirFormulas)
{
    const struct {
        const char *name;
        t_bitwrap_filter filter;
        double t, weight;
    } cases[] = {
        {"mitchell at 0", &bitwrap_mitchell_filter, 0, 8.0 / 9.0},
        {"mitchell at 1", &bitwrap_mitchell_filter, 1, 1.0 / 18.0},
        {"mitchell at -1.5", &bitwrap_mitchell_filter, -1.5, (-(7.0 / 3) * 3.375 + 12 * 2.25 - 30 + 32.0 / 3) / 6},
        {"mitchell at its support", &bitwrap_mitchell_filter, 2, 0},
        {"cubic at 0.5", &bitwrap_filter_filter, 0.5, 0.5},
        {"cubic at -0.25", &bitwrap_filter_filter, -0.25, (2 * 0.25 - 3) * 0.0625 + 1},
        {"cubic at 1", &bitwrap_filter_filter, 1, 0},
        {"box at 0.5", &bitwrap_box_filter, 0.5, 1},
        {"box at -0.5", &bitwrap_box_filter, -0.5, 0},
        {"triangle at 0.25", &bitwrap_triangle_filter, 0.25, 0.75},
        {"triangle at -1", &bitwrap_triangle_filter, -1, 0},
        {"bell at 0.25", &bitwrap_bell_filter, 0.25, 0.6875},
        {"bell at 1", &bitwrap_bell_filter, 1, 0.125},
        {"bell at 1.5", &bitwrap_bell_filter, 1.5, 0},
        {"bspline at 0", &bitwrap_bspline_filter, 0, 2.0 / 3.0},
        {"bspline at 1", &bitwrap_bspline_filter, 1, 1.0 / 6.0},
        {"bspline at -1.5", &bitwrap_bspline_filter, -1.5, 0.125 / 6.0},
        {"lanczos at 0", &bitwrap_lanczos3_filter, 0, 1},
        {"lanczos at 0.5", &bitwrap_lanczos3_filter, 0.5, (std::sin(M_PI / 2) / (M_PI / 2)) * (std::sin(M_PI / 6) / (M_PI / 6))},
        {"lanczos at 1", &bitwrap_lanczos3_filter, 1, 0},
        {"lanczos at 3", &bitwrap_lanczos3_filter, 3, 0},
    };
    // The tolerance is needed because the sines do not come out exact: in doubles, sin of pi is
    // about 1e-16, not 0.
    for (const auto &c : cases)
        EXPECT_NEAR(c.filter(c.t), c.weight, 1e-12) << c.name;
    EXPECT_EQ(bitwrap_filter_default(nullptr, nullptr), &bitwrap_mitchell_filter);
    EXPECT_NE(bitwrap_filter_default(nullptr, nullptr), &bitwrap_filter_filter);
}

TEST(Bitwrap, TablesSampleEachFilterSixteenThousandTimesAUnit)
{
    // Paired with bitwrap_quit at the end; the built-in tables are read only between the two.
    bitwrap_init();
    const struct {
        t_bitwrap_filter filter;
        double support;
    } builtIn[] = {{&bitwrap_filter_filter, 1},   {&bitwrap_box_filter, 0.5},     {&bitwrap_triangle_filter, 1},
                   {&bitwrap_bell_filter, 1.5},   {&bitwrap_bspline_filter, 2},   {&bitwrap_mitchell_filter, 2},
                   {&bitwrap_lanczos3_filter, 3}};
    for (const auto &f : builtIn) {
        // The 99 and the null pointer are values no built-in filter would answer with, so the
        // checks show that the call replaced both.
        double support = 99;
        double *table = nullptr;
        // A result of 0 marks a built-in filter, whose table is not freed here; a result of 1,
        // further down, hands over a table that the caller frees.
        EXPECT_EQ(bitwrap_filter_support(f.filter, &support, &table), 0);
        EXPECT_EQ(support, f.support);
        ASSERT_NE(table, nullptr);
        // Entry i holds the weight at i / 16,384, so the entry at the support has index 16,384 x
        // support: 8,192 for the box, 49,152 for lanczos. That index itself is read too.
        const long last = static_cast<long>(16384 * f.support);
        for (long i : {0L, 1L, last / 3, last})
            EXPECT_DOUBLE_EQ(table[i], f.filter(i / 16384.0)) << i;
    }
    // Another filter keeps the caller's support and gets a table of its own.
    auto half = [](double t) { return std::fabs(t) < 0.7 ? 0.5 : 0.0; };
    double support = 0.7;
    double *table = nullptr;
    // The plus sign turns the lambda, which captures nothing, into the plain function pointer a
    // filter has to be.
    ASSERT_EQ(bitwrap_filter_support(+half, &support, &table), 1);
    EXPECT_EQ(support, 0.7);
    EXPECT_EQ(table[0], 0.5);
    sysmem_freeptr(table);
    // 16,384 x 0.25 = 4,096, so that index lies at the support, where the triangle weighs 1 -
    // 0.25.
    double *made = bitwrap_kernelgen(&bitwrap_triangle_filter, 0.25);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made[4096], 0.75) << "n = 4,096 entries, the last at the support";
    sysmem_freeptr(made);
    bitwrap_quit();
}

TEST(Bitwrap, TwoByTwoToFourByFourMapsCornersOntoCorners)
{
    // Corners map onto corners, so target column x samples the source at x / 3: 0, 1/3, 2/3 and 1.
    // At both ends the triangle gives one pixel weight 1 and the other 0, which is why the corners
    // come out exact.
    auto src = nativeImage(2, 2), dst = nativeImage(4, 4);
    zovtest::fillPattern(src.get());
    t_bitwrap s = wrap(src.get()), d = wrap(dst.get());
    // The built-in filters are passed a support of 0 in these tests, while a test's own filter
    // passes the distance at which it ends.
    ASSERT_EQ(bitwrap_interp(&s, &d, &bitwrap_triangle_filter, 0), 0);
    EXPECT_EQ(pixel(dst.get(), 0, 0), patternAt(0, 0));
    EXPECT_EQ(pixel(dst.get(), 3, 0), patternAt(1, 0));
    EXPECT_EQ(pixel(dst.get(), 0, 3), patternAt(0, 1));
    EXPECT_EQ(pixel(dst.get(), 3, 3), patternAt(1, 1));
    // Between them the weights are 2/3 and 1/3: alpha 255 x 2/3 + 254 / 3 = 254.67 stores
    // 255, and 255 / 3 + 254 x 2/3 = 254.33 stores 254.
    EXPECT_EQ(pixel(dst.get(), 1, 0)[3], 255);
    EXPECT_EQ(pixel(dst.get(), 2, 0)[3], 254);
}

TEST(Bitwrap, TheBoxFilterAtEqualSizesCopies)
{
    // At equal sizes each sample lies on a source pixel, where the box weighs 1, and its
    // neighbours at distance 1 weigh 0. Unequal sides would expose a mix-up of width and height.
    auto src = nativeImage(7, 5), dst = nativeImage(7, 5);
    zovtest::fillPattern(src.get());
    t_bitwrap s = wrap(src.get()), d = wrap(dst.get());
    ASSERT_EQ(bitwrap_interp(&s, &d, &bitwrap_box_filter, 0), 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(pixel(dst.get(), x, y), patternAt(x, y)) << x << ", " << y;
}

/* One source pixel of 255 under a filter worth w inside 0.4: the sum is 255 x w x w. */
double g_weight = 1;
// A filter is a bare function pointer with no room for data, so the weight comes from a global
// that must be set before bitwrap_interp is called.
double constantWeight(double t) { return std::fabs(t) <= 0.4 ? g_weight : 0.0; }

TEST(Bitwrap, SumsRoundByAddingAHalfWithinTheByteRange)
{
    // Adding a half and cutting off gives 254.6 -> 255.1 -> 255, 254.4 -> 254.9 -> 254 and 0.49 ->
    // 0.99 -> 0; 300 is held at 255.
    const struct {
        double sum;
        unsigned char byte;
    } cases[] = {{254.6, 255}, {254.4, 254}, {300, 255}, {0.49, 0}, {127.6, 128}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sum);
        // The weight applies once across and once down, so its square has to be sum / 255; the
        // square root gives the weight for one direction.
        g_weight = std::sqrt(c.sum / 255.0);
        auto src = nativeImage(1, 1), dst = nativeImage(1, 1);
        sketch_native_image_clearchar(src.get(), 255, 255, 255, 255);
        t_bitwrap s = wrap(src.get()), d = wrap(dst.get());
        ASSERT_EQ(bitwrap_interp(&s, &d, &constantWeight, 0.4), 0);
        EXPECT_EQ(pixel(dst.get(), 0, 0), (Bgra{c.byte, c.byte, c.byte, c.byte}));
    }
}

/* Weight 1 at 0 and -0.01 at distance 1: a column of 255 beside 0 gives a negative sum beside it. */
double negativeSides(double t) { return t == 0 ? 1.0 : (std::fabs(t) <= 1 ? -0.01 : 0.0); }

TEST(Bitwrap, NegativeSumsStoreZero)
{
    // With a height of one pixel, the rows above and below reflect onto the same row, so the
    // vertical weights add up to 1 - 0.01 - 0.01 = 0.98. Without a lower limit, the negative sum
    // beside the bright pixel would wrap round to a large byte.
    auto src = nativeImage(2, 1), dst = nativeImage(2, 1);
    sketch_native_image_clearchar(src.get(), 0, 0, 0, 0);
    zovtest::setPixel(src.get(), 0, 0, {255, 255, 255, 255});
    t_bitwrap s = wrap(src.get()), d = wrap(dst.get());
    ASSERT_EQ(bitwrap_interp(&s, &d, &negativeSides, 1), 0);
    EXPECT_EQ(pixel(dst.get(), 0, 0)[0], 250) << "255 x 0.98 = 249.9";
    EXPECT_EQ(pixel(dst.get(), 1, 0)[0], 0) << "255 x -0.01 x 0.98 = -2.499";
}

TEST(Bitwrap, OnePixelSidesAndFarReflectionsStayInsideTheSource)
{
    // One pixel to many: every sample reflects onto it; the Mitchell weights at whole
    // distances sum to 1.
    auto one = nativeImage(1, 1), wide = nativeImage(9, 3);
    // The colour is given as red, green, blue, alpha, while pixel() answers blue first, hence 30,
    // 20, 10, 40 below.
    sketch_native_image_clearchar(one.get(), 10, 20, 30, 40);
    t_bitwrap s = wrap(one.get()), d = wrap(wide.get());
    // The weights are 8/9 at the pixel, 1/18 on either side and 0 at distance 2: 8/9 + 2/18 = 1,
    // so the colour is unchanged.
    ASSERT_EQ(bitwrap_interp(&s, &d, &bitwrap_mitchell_filter, 0), 0);
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(pixel(wide.get(), x, 2), (Bgra{30, 20, 10, 40})) << x;
    // Many to one, and a minification whose window reaches far past both edges.
    auto big = nativeImage(300, 2), small = nativeImage(1, 2), two = nativeImage(2, 1);
    zovtest::fillPattern(big.get());
    t_bitwrap b = wrap(big.get()), sm = wrap(small.get()), tw = wrap(two.get());
    // Shrinking 300 columns this far stretches the support of 3 to roughly 900 source pixels each
    // way. One reflection of an index near -900 gives about 900, still outside the row, so
    // reflecting has to go on until the index is inside. Only success is checked, not the pixels.
    EXPECT_EQ(bitwrap_interp(&b, &sm, &bitwrap_lanczos3_filter, 0), 0);
    EXPECT_EQ(bitwrap_interp(&b, &tw, &bitwrap_lanczos3_filter, 0), 0);
}

TEST(Bitwrap, RefusesBuffersItCannotServe)
{
    auto a = nativeImage(4, 4), b = nativeImage(4, 4);
    // A known colour in the target lets the last check show that no refused call wrote to it.
    sketch_native_image_clearchar(b.get(), 1, 2, 3, 4);
    const t_bitwrap good = wrap(a.get()), dst = wrap(b.get());
    // The descriptor is taken by value, so each edit spoils a copy and the good one stays usable
    // for the next case.
    auto changed = [](t_bitwrap w, void (*edit)(t_bitwrap &)) {
        edit(w);
        return w;
    };
    // Some limits in numbers: a row of 4 pixels needs 16 bytes, so a stride of 12 is short; 65,536
    // x 65,536 pixels of 4 bytes make 2^34 bytes. The enlarged descriptors still point at 4 x 4
    // images, so the refusal has to come before any pixel is touched.
    const struct {
        const char *name;
        t_bitwrap src, dst;
        t_bitwrap_filter filter;
        double support;
    } cases[] = {
        {"three channels", changed(good, [](t_bitwrap &w) { w.channels = 3; }), dst, &bitwrap_box_filter, 0},
        {"depths differ", good, changed(dst, [](t_bitwrap &w) { w.bitsperchannel = 16; }), &bitwrap_box_filter, 0},
        {"no filter", good, dst, nullptr, 0},
        {"no data", changed(good, [](t_bitwrap &w) { w.data = nullptr; }), dst, &bitwrap_box_filter, 0},
        {"no width", changed(good, [](t_bitwrap &w) { w.width = 0; }), dst, &bitwrap_box_filter, 0},
        {"short rows", good, changed(dst, [](t_bitwrap &w) { w.rowstride = 12; }), &bitwrap_box_filter, 0},
        {"intermediate over 2^31 bytes", changed(good, [](t_bitwrap &w) { w.height = 1 << 16; }),
         changed(dst, [](t_bitwrap &w) { w.width = 1 << 16; }), &bitwrap_box_filter, 0},
        {"a support no table holds", good, dst, &constantWeight, 1e12},
        {"a NaN support", good, dst, &constantWeight, std::nan("")},
    };
    for (const auto &c : cases) {
        // bitwrap_interp takes pointers to non-const descriptors, so each constant case is copied
        // first.
        t_bitwrap s = c.src, d = c.dst;
        EXPECT_EQ(bitwrap_interp(&s, &d, c.filter, c.support), -1) << c.name;
    }
    EXPECT_EQ(pixel(b.get(), 3, 3), (Bgra{3, 2, 1, 4})) << "nothing written";
}

TEST(Bitwrap, WrappingAnOldGraphicsWorldRefusesWithAnInternalError)
{
    // The console is shared by the whole process; it is emptied so that the count of one line
    // below covers this call alone.
    zov::ConsoleSink::instance().setEcho(false);
    zov::ConsoleSink::instance().clear();
    EXPECT_EQ(bitwrap_wrap_gworld(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    const std::vector<std::string> lines = zovtest::consoleTexts();
    // This has to stop the test on failure, since lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("bitwrap_wrap_gworld: not yet supported on x64"), std::string::npos);
}

} // namespace
