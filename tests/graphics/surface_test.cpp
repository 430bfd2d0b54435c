/* Image surfaces: made at a size, pixels set and read, counted references, and the cache that
   shares surfaces decoded from files by name and path id. */
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <string>

#include "filestest.h"
#include "graphics/jgraphics.h"

namespace {

using zov::graphics::surfaceReferences;

class ImageSurface : public zovtest::FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        // Static, so the number goes on rising from case to case: images1, images2 and so on. A
        // file written by one case is then not found under the same folder by the next.
        static int serial = 0;
        folder = zovtest::real("/Users/someone/images" + std::to_string(++serial));
        zovtest::makeFolders(folder);
        id = zovtest::folderId(folder);
    }

    void writeImage(const std::string &name, juce::ImageFileFormat &&format, int width, int height)
    {
        // RGB has no alpha channel, which makes the later change to ARGB visible; the true clears
        // the picture to black.
        juce::Image image(juce::Image::RGB, width, height, true);
        juce::File file(folder + "/" + name);
        file.deleteFile(); // the stream would append to an existing file
        juce::FileOutputStream out(file);
        // A failed ASSERT leaves this helper, not the test that called it. On the normal way out
        // the stream's destructor flushes, so the file is complete once the helper returns.
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(format.writeImageToStream(image, out));
    }

    std::string folder;
    short id = 0;
};

TEST_F(ImageSurface, DecodesPngAndJpegFilesAsArgb)
{
    // The sides differ, so a swap of width and height would show.
    writeImage("a.png", juce::PNGImageFormat(), 5, 7);
    writeImage("b.jpg", juce::JPEGImageFormat(), 8, 6);
    t_jsurface *png = jgraphics_image_surface_create_referenced("a.png", id);
    t_jsurface *jpeg = jgraphics_image_surface_create_referenced("b.jpg", id);
    ASSERT_NE(png, nullptr);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(png), 5);
    EXPECT_EQ(jgraphics_image_surface_get_height(png), 7);
    EXPECT_EQ(jgraphics_image_surface_get_width(jpeg), 8);
    EXPECT_EQ(jgraphics_image_surface_get_height(jpeg), 6);
    EXPECT_EQ(jgraphics_image_from_surface(png)->getFormat(), juce::Image::ARGB) << "RGB files become ARGB";
    jgraphics_surface_destroy(png);
    jgraphics_surface_destroy(jpeg);
}

TEST_F(ImageSurface, ASecondRequestSharesTheSurfaceUntilTheLastRelease)
{
    writeImage("shared.png", juce::PNGImageFormat(), 2, 2);
    t_jsurface *first = jgraphics_image_surface_create_referenced("shared.png", id);
    ASSERT_NE(first, nullptr);
    // The same pointer comes back with its count raised, so the surface needs two destroys.
    EXPECT_EQ(jgraphics_image_surface_create_referenced("shared.png", id), first);
    EXPECT_EQ(surfaceReferences(first), 2);
    jgraphics_surface_destroy(first);
    EXPECT_EQ(surfaceReferences(first), 1);
    // The last release ends the life of first; from here on the pointer must not be used. The next
    // surface may even land at the same address, so its width of 3 is what tells the two apart.
    jgraphics_surface_destroy(first);

    // Gone from the table: the file is read again, with what it now holds.
    writeImage("shared.png", juce::PNGImageFormat(), 3, 1);
    t_jsurface *again = jgraphics_image_surface_create_referenced("shared.png", id);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(surfaceReferences(again), 1);
    EXPECT_EQ(jgraphics_image_surface_get_width(again), 3);
    jgraphics_surface_destroy(again);
}

TEST_F(ImageSurface, FilesThatAreNoImagesGiveNone)
{
    zovtest::writeFile(folder + "/text.png", "not an image");
    zovtest::writeFile(folder + "/empty.png", "");
    // The first two exist but hold no picture, the third does not exist, and the last steps out of
    // the folder to a directory name.
    for (const char *name : {"text.png", "empty.png", "missing.png", "../images1"})
        EXPECT_EQ(jgraphics_image_surface_create_referenced(name, id), nullptr) << name;
    EXPECT_EQ(jgraphics_image_surface_create_referenced(nullptr, id), nullptr);
}

TEST(ImageSurfaceSize, SizesBelowOneBecomeOneAndHugeOnesGiveNone)
{
    struct Case {
        int width, height, expectWidth, expectHeight;
    };
    // The lowest int is written as a difference because 2147483648 does not fit an int.
    for (const Case &c : {Case{0, 0, 1, 1}, Case{-5, 3, 1, 3}, Case{16384, 2, 16384, 2}, Case{7, -2147483647 - 1, 7, 1}}) {
        t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, c.width, c.height);
        ASSERT_NE(s, nullptr) << c.width << " x " << c.height;
        EXPECT_EQ(jgraphics_image_surface_get_width(s), c.expectWidth);
        EXPECT_EQ(jgraphics_image_surface_get_height(s), c.expectHeight);
        // Starts opaque, so an alpha of 0 has to come from the call.
        t_jrgba pixel{1, 1, 1, 1};
        jgraphics_image_surface_get_pixel(s, 0, 0, &pixel);
        EXPECT_EQ(pixel.alpha, 0.0) << "made transparent";
        jgraphics_surface_destroy(s);
    }
    EXPECT_EQ(jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 16385, 1), nullptr);
    // Both sides are at the permitted 16384, so the product alone is refused: 2^28 against 2^26.
    EXPECT_EQ(jgraphics_image_surface_create(JGRAPHICS_FORMAT_RGB24, 16384, 16384), nullptr) << "over 2^26 pixels";
    EXPECT_EQ(jgraphics_image_surface_create(JGRAPHICS_FORMAT_A8, 2147483647, 2147483647), nullptr);
}

TEST(ImageSurfaceSize, PixelsReadBackOnTheEightBitGridAndReferencesCount)
{
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 4, 4);
    // 0.2 x 255 is 51, and 0.5 x 255 = 127.5 rounds up to 128. With alpha 1, premultiplied storage
    // loses nothing of the colour.
    jgraphics_image_surface_set_pixel(s, 1, 2, {0.2, 0.5, 1.0, 1.0});
    jgraphics_image_surface_set_pixel(s, 9, 9, {1, 1, 1, 1}); // outside: nothing
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(s, 1, 2, &c);
    EXPECT_DOUBLE_EQ(c.red, 51 / 255.0);
    EXPECT_DOUBLE_EQ(c.green, 128 / 255.0);
    EXPECT_DOUBLE_EQ(c.blue, 1.0);
    EXPECT_EQ(jgraphics_surface_reference(s), s);
    EXPECT_EQ(surfaceReferences(s), 2);
    jgraphics_surface_destroy(s);
    EXPECT_EQ(surfaceReferences(s), 1);
    jgraphics_surface_destroy(s);
    // Null is accepted here, and its width reads as 0.
    jgraphics_surface_destroy(nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(nullptr), 0);
}

} // namespace
