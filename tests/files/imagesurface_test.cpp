/*
 * Writes small pictures to disk and asks for them by name and folder id, checking what comes back
 * as a surface. Surfaces are shared and counted: a request for a file already in use returns the
 * existing surface with one more reference, and the last release drops it from the table. Each
 * test therefore pairs every successful create with a release. Names that lead to no picture give
 * null, which leaves nothing to release.
 */
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <string>

#include "files/imagesurface.h"
#include "filestest.h"

namespace {

using zov::files::imageSurfaceReferences;

class ImageSurface : public zovtest::FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        // The counter outlives each fixture, so the first test in a run gets images1, the next
        // images2. A picture written by one test can't be found by another under the same name.
        static int serial = 0;
        folder = zovtest::real("/Users/someone/images" + std::to_string(++serial));
        zovtest::makeFolders(folder);
        id = zovtest::folderId(folder);
    }

    void writeImage(const std::string &name, juce::ImageFileFormat &&format, int width, int height)
    {
        juce::Image image(juce::Image::RGB, width, height, true);
        juce::File file(folder + "/" + name);
        file.deleteFile(); // the stream would append to an existing file
        juce::FileOutputStream out(file);
        // A failed ASSERT leaves this helper but not the test that called it, which then goes on
        // and meets the missing picture as a null surface.
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(format.writeImageToStream(image, out));
    }

    std::string folder;
    short id = 0;
};

TEST_F(ImageSurface, DecodesPngAndJpegFiles)
{
    // Width and height differ in both pictures, so a decoder that swapped them would fail the
    // checks.
    writeImage("a.png", juce::PNGImageFormat(), 5, 7);
    writeImage("b.jpg", juce::JPEGImageFormat(), 8, 6);
    t_jsurface *png = jgraphics_image_surface_create_referenced("a.png", id);
    t_jsurface *jpeg = jgraphics_image_surface_create_referenced("b.jpg", id);
    ASSERT_NE(png, nullptr);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(zov::files::imageSurfaceWidth(png), 5);
    EXPECT_EQ(zov::files::imageSurfaceHeight(png), 7);
    EXPECT_EQ(zov::files::imageSurfaceWidth(jpeg), 8);
    EXPECT_EQ(zov::files::imageSurfaceHeight(jpeg), 6);
    zov::files::imageSurfaceRelease(png);
    zov::files::imageSurfaceRelease(jpeg);
}

TEST_F(ImageSurface, ASecondRequestSharesTheSurfaceUntilTheLastRelease)
{
    writeImage("shared.png", juce::PNGImageFormat(), 2, 2);
    t_jsurface *first = jgraphics_image_surface_create_referenced("shared.png", id);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(jgraphics_image_surface_create_referenced("shared.png", id), first);
    EXPECT_EQ(imageSurfaceReferences(first), 2);
    zov::files::imageSurfaceRelease(first);
    // Reading the count through first is valid because one reference is left; after the next
    // release the pointer must not be used.
    EXPECT_EQ(imageSurfaceReferences(first), 1);
    zov::files::imageSurfaceRelease(first);

    // Gone from the table: the file is read again, with what it now holds.
    writeImage("shared.png", juce::PNGImageFormat(), 3, 1);
    t_jsurface *again = jgraphics_image_surface_create_referenced("shared.png", id);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(imageSurfaceReferences(again), 1);
    EXPECT_EQ(zov::files::imageSurfaceWidth(again), 3);
    zov::files::imageSurfaceRelease(again);
}

TEST_F(ImageSurface, FilesThatAreNoImagesGiveNone)
{
    zovtest::writeFile(folder + "/text.png", "not an image");
    zovtest::writeFile(folder + "/empty.png", "");
    // The last name climbs out of the folder to a directory this fixture makes, so the path leads
    // to something that is no file.
    for (const char *name : {"text.png", "empty.png", "missing.png", "../images1"})
        EXPECT_EQ(jgraphics_image_surface_create_referenced(name, id), nullptr) << name;
    EXPECT_EQ(jgraphics_image_surface_create_referenced(nullptr, id), nullptr);
}

} // namespace
