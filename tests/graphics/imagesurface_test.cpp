/* Image surfaces beyond their core: surfaces from files, memory, Base64 text, resources and
   caller memory, premultiplying, pixel locks, clearing, scrolling, drawing into a context, the
   file type table, and writing PNG and JPEG files, memory and Base64 text. */
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "data/base64.h"
#include "filestest.h"
#include "graphics/imagecodecs.h"
#include "graphicstest.h"
#include "files/fileformats.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/projectservices.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "platform/bundle.h"
#include "fixturefiles.h"

namespace {

using zov::graphics::surfaceReferences;

std::string imageFixture(const std::string &name)
{
    return zovtest::fixtureFile("images/" + name);
}

// Takes a system path, not a name and folder id. An unreadable file gives an empty vector.
std::vector<char> fileBytes(const std::string &real)
{
    std::ifstream in(real, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test a folder of its own, in two forms: the system path for writing and checking
// files directly, and the short id that the surface calls take beside a file name.
class ImageFiles : public zovtest::FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        // Counts over all the tests of one process, so the folders are imagefiles1, imagefiles2
        // and so on. Files with the same name in two tests therefore have different paths.
        static int serial = 0;
        folder = zovtest::real("/Users/someone/imagefiles" + std::to_string(++serial));
        zovtest::makeFolders(folder);
        id = zovtest::folderId(folder);
    }
    void copyFixture(const std::string &name, const std::string &as = "")
    {
        // An empty second name keeps the fixture's own. An existing file is replaced, which the
        // cache case relies on to change a picture under an unchanged name; a failed copy throws
        // and fails the test.
        std::filesystem::copy_file(imageFixture(name), folder + "/" + (as.empty() ? name : as),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    std::string folder;
    short id = 0;
};

// Reads through the surface's own image, so the surface must be alive and hold one.
juce::Image::PixelFormat formatOf(t_jsurface *s) { return jgraphics_image_from_surface(s)->getFormat(); }

/* The number of colour components a baseline or progressive JPEG declares. */
int jpegComponents(const std::vector<char> &bytes)
{
    // Starts behind the two opening bytes and looks for a frame header, 0xff followed by 0xc0
    // (baseline) or 0xc2 (progressive). Behind the marker lie length (2 bytes), precision (1),
    // height (2) and width (2), which puts the component count at i + 9. Returns 0 if no such
    // header is found.
    for (size_t i = 2; i + 9 < bytes.size(); ++i) {
        const auto marker = static_cast<unsigned char>(bytes[i + 1]);
        if (static_cast<unsigned char>(bytes[i]) == 0xff && (marker == 0xc0 || marker == 0xc2))
            return static_cast<unsigned char>(bytes[i + 9]);
    }
    return 0;
}

// Runs a table of small named checks. They share one folder, since SetUp runs once for the whole
// table, so a case must not count on a file being absent. An ASSERT leaves only its own lambda,
// and the cases after it still run.
TEST_F(ImageFiles, EdgeCases)
{
    struct Case {
        const char *name;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"a 0 x 0 surface is 1 x 1 and transparent",
         [] {
             t_jsurface *s = jgraphics_image_surface_create(0, 0, 0);
             ASSERT_NE(s, nullptr);
             EXPECT_EQ(jgraphics_image_surface_get_width(s), 1);
             EXPECT_EQ(jgraphics_image_surface_get_height(s), 1);
             // Starts as opaque white, so an alpha of 0 shows that the call really wrote the
             // colour.
             t_jrgba c{1, 1, 1, 1};
             jgraphics_image_surface_get_pixel(s, 0, 0, &c);
             EXPECT_EQ(c.alpha, 0);
             jgraphics_surface_destroy(s);
         }},
        {"the cache counts 2, then reads the file again after two destroys",
         [&] {
             copyFixture("rgb.png", "cached.png");
             t_jsurface *a = jgraphics_image_surface_create_referenced("cached.png", id);
             ASSERT_NE(a, nullptr);
             // The same pointer, not an equal picture: the second request shares the first surface
             // and only raises its count.
             EXPECT_EQ(jgraphics_image_surface_create_referenced("cached.png", id), a);
             EXPECT_EQ(surfaceReferences(a), 2);
             // One destroy for each create. The second brings the count to 0 and drops the surface
             // from the cache; with one left out, the request below would still give the old
             // picture.
             jgraphics_surface_destroy(a);
             jgraphics_surface_destroy(a);
             // The new picture is 1 pixel wide and the old one 16, so the width tells a fresh read
             // from a cached surface.
             copyFixture("onepixel.png", "cached.png");
             t_jsurface *b = jgraphics_image_surface_create_referenced("cached.png", id);
             ASSERT_NE(b, nullptr);
             EXPECT_EQ(jgraphics_image_surface_get_width(b), 1) << "read again";
             EXPECT_EQ(surfaceReferences(b), 1);
             jgraphics_surface_destroy(b);
         }},
        {"a 24-bit PNG file gives ARGB, the same bytes from memory RGB",
         [&] {
             copyFixture("rgb.png");
             // Loading by name converts to ARGB, while loading from memory keeps the format the
             // decoder chose. Code that walks raw pixels has to ask for the step and not assume 4
             // bytes.
             t_jsurface *file = jgraphics_image_surface_create_from_file("rgb.png", id);
             const std::vector<char> bytes = fileBytes(imageFixture("rgb.png"));
             t_jsurface *memory = jgraphics_image_surface_create_from_filedata(bytes.data(), bytes.size());
             ASSERT_NE(file, nullptr);
             ASSERT_NE(memory, nullptr);
             EXPECT_EQ(formatOf(file), juce::Image::ARGB);
             EXPECT_EQ(formatOf(memory), juce::Image::RGB);
             EXPECT_EQ(surfaceReferences(file), 1);
             jgraphics_surface_destroy(file);
             jgraphics_surface_destroy(memory);
             EXPECT_EQ(jgraphics_image_surface_create_from_filedata(bytes.data(), 0), nullptr);
             EXPECT_EQ(jgraphics_image_surface_create_from_filedata(nullptr, 10), nullptr);
         }},
        {"Base64 of bytes that are no image gives the placeholder, text that is no Base64 null",
         [] {
             char *text = nullptr;
             long length = 0;
             ASSERT_EQ(b64_encode_nonl("not an image", 12, &text, &length), 0);
             // The length from b64_encode_nonl is passed on less one, as in exerciseImageBytes.
             t_jsurface *s = jgraphics_image_surface_create_from_base64(text, static_cast<unsigned long>(length - 1));
             sysmem_freeptr(text);
             ASSERT_NE(s, nullptr);
             EXPECT_EQ(jgraphics_image_surface_get_width(s), 512);
             EXPECT_EQ(jgraphics_image_surface_get_height(s), 512);
             t_jrgba edge{}, middle{};
             // One point inside the grey area and one on the corner, which belongs to the border.
             jgraphics_image_surface_get_pixel(s, 100, 400, &middle);
             jgraphics_image_surface_get_pixel(s, 0, 0, &edge);
             EXPECT_NEAR(middle.red, 0.5, 0.02) << "mid-grey";
             EXPECT_GT(edge.red, middle.red) << "a lighter border";
             // Spoils the first placeholder while it is still alive. If the next request handed
             // out the same pixels, the red read there would be 1 and not 0.5.
             jgraphics_image_surface_set_pixel(s, 100, 400, {1, 0, 0, 1});
             ASSERT_EQ(b64_encode_nonl("still no image", 14, &text, &length), 0);
             t_jsurface *again = jgraphics_image_surface_create_from_base64(text, static_cast<unsigned long>(length - 1));
             sysmem_freeptr(text);
             ASSERT_NE(again, nullptr);
             jgraphics_image_surface_get_pixel(again, 100, 400, &middle);
             EXPECT_NEAR(middle.red, 0.5, 0.02) << "each placeholder has pixels of its own";
             jgraphics_surface_destroy(again);
             jgraphics_surface_destroy(s);
             // Text that does not decode at all is told apart from text that decodes to something
             // else: only the latter earns a placeholder.
             EXPECT_EQ(jgraphics_image_surface_create_from_base64("!!!!", 4), nullptr);
             EXPECT_EQ(jgraphics_image_surface_create_from_base64(nullptr, 4), nullptr);
         }},
        {"premultiplying 255, 128, 0 at alpha 128 gives 127, 64, 0",
         [] {
             unsigned char pixels[8] = {255, 128, 0, 128, 10, 20, 30, 0};
             // The caller's own bytes are rewritten in place, so the array itself is compared
             // afterwards.
             t_jsurface *s = jgraphics_image_surface_create_for_data_premult(pixels, 0, 2, 1, 8, nullptr, nullptr);
             ASSERT_NE(s, nullptr);
             // The results fit value * alpha / 256 rounded down: 255 * 128 / 256 = 127.5 gives
             // 127, and 128 * 128 / 256 gives 64. Dividing by 255 would give 128 for the first.
             // The second pixel has alpha 0 and loses its colour entirely.
             const unsigned char expect[8] = {127, 64, 0, 128, 0, 0, 0, 0};
             EXPECT_EQ(std::memcmp(pixels, expect, 8), 0);
             jgraphics_surface_destroy(s);
         }},
        {"a single-channel surface over caller memory steps one byte",
         [] {
             unsigned char pixels[16] = {};
             // Format 2 with 4 pixels a row and a stride of 8, so half of each row is padding and
             // a mix-up of width and stride would show.
             t_jsurface *s = jgraphics_image_surface_create_for_data(pixels, 2, 4, 2, 8, nullptr, nullptr);
             ASSERT_NE(s, nullptr);
             int line = 0, step = 0;
             unsigned char *p = jgraphics_image_surface_lockpixels(s, 1, 1, 2, 1, &line, &step);
             EXPECT_EQ(step, 1);
             EXPECT_EQ(line, 8);
             // Row 1 begins 8 bytes in and column 1 is one byte further: 8 + 1 = 9.
             EXPECT_EQ(p, pixels + 9);
             jgraphics_image_surface_unlockpixels(s, p);
             jgraphics_image_surface_set_pixel(s, 2, 0, {1, 1, 1, 1});
             EXPECT_EQ(pixels[2], 255);
             // The neighbours stay 0, so the write covered one byte and not a whole colour of 3 or
             // 4.
             EXPECT_EQ(pixels[1] + pixels[3], 0);
             jgraphics_surface_destroy(s);
         }},
        {"scrolling (0, 0, 100, 100) by (0, 10) leaves the strip (0, 0, 100, 10)",
         [] {
             t_jsurface *s = jgraphics_image_surface_create(0, 100, 100);
             jgraphics_image_surface_set_pixel(s, 5, 20, {1, 0, 0, 1});
             t_jpath *strip = nullptr;
             // The call hands back the uncovered area as a new path, which the caller has to
             // destroy.
             jgraphics_image_surface_scroll(s, 0, 0, 100, 100, 0, 10, &strip);
             ASSERT_NE(strip, nullptr);
             EXPECT_EQ(jgraphics_juce_path_from_path(strip)->getBounds(), juce::Rectangle<float>(0, 0, 100, 10));
             t_jrgba c{};
             // The pixel set at (5, 20) is looked for 10 rows further down.
             jgraphics_image_surface_get_pixel(s, 5, 30, &c);
             EXPECT_EQ(c.red, 1.0) << "moved down";
             jgraphics_path_destroy(strip);
             jgraphics_surface_destroy(s);
         }},
        {"draw_fast at x 2.5 draws at 2; draw with a corner at 2.5 draws from 3",
         [] {
             t_jsurface *dot = jgraphics_image_surface_create(0, 1, 1);
             jgraphics_image_surface_set_pixel(dot, 0, 0, {0, 0, 1, 1});
             zovtest::Canvas fast(8, 4), scaled(8, 4);
             // The position comes from the context's transform here, and the fraction is dropped:
             // 2.5 draws at column 2.
             jgraphics_translate(fast.g, 2.5, 0);
             jgraphics_image_surface_draw_fast(fast.g, dot);
             EXPECT_EQ(fast.ink(), juce::Rectangle<int>(2, 0, 1, 1));
             // The target runs from 2.5 to 4.5. Its left edge goes up to 3 and the width of 2 is
             // kept, so columns 3 and 4 are filled. ink() counts any alpha above 0, so even a
             // faint blend into column 2 would fail.
             jgraphics_image_surface_draw(scaled.g, dot, {0, 0, 1, 1}, {2.5, 0, 2, 1});
             EXPECT_EQ(scaled.ink(), juce::Rectangle<int>(3, 0, 2, 1));
             jgraphics_surface_destroy(dot);
         }},
        {"34 file types, 'FLI ' twice, flag 0",
         [] {
             long count = 0;
             uint32_t *types = nullptr;
             // Set to 1 beforehand, so the 0 below proves that the call cleared the flag. The test
             // does not free the list.
             char alloc = 1;
             jgraphics_getfiletypes(nullptr, &count, &types, &alloc);
             // Must stop the case on a wrong count, since types[33] is read below.
             ASSERT_EQ(count, 34);
             EXPECT_EQ(alloc, 0);
             EXPECT_EQ(std::count(types, types + count, zovtest::code("FLI ")), 2);
             EXPECT_EQ(types[0], zovtest::code("MooV"));
             EXPECT_EQ(types[33], zovtest::code("svg "));
         }},
        {"writejpeg writes RGB over an old file of that name",
         [&] {
             zovtest::writeFile(folder + "/out.jpg", "an old file, longer than nothing");
             t_jsurface *s = jgraphics_image_surface_create(0, 6, 5);
             // A half transparent pixel makes sure the surface really has alpha to drop: the file
             // must declare 3 components, not 4.
             jgraphics_image_surface_set_pixel(s, 1, 1, {1, 0, 0, 0.5});
             ASSERT_EQ(jgraphics_image_surface_writejpeg(s, "out.jpg", id), 0);
             const std::vector<char> bytes = fileBytes(folder + "/out.jpg");
             EXPECT_EQ(jpegComponents(bytes), 3);
             t_jsurface *back = jgraphics_image_surface_create_from_filedata(bytes.data(), bytes.size());
             ASSERT_NE(back, nullptr);
             EXPECT_EQ(jgraphics_image_surface_get_width(back), 6);
             jgraphics_surface_destroy(back);
             jgraphics_surface_destroy(s);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

// A lock returns the address of the first pixel that is both asked for and inside the image, so
// clipping can be checked by comparing pointers with a lock of the whole surface.
TEST_F(ImageFiles, LocksClipToTheImageAndNothingLeftGivesNull)
{
    t_jsurface *s = jgraphics_image_surface_create(0, 8, 8);
    int line = 0, step = 0;
    unsigned char *whole = jgraphics_image_surface_lockpixels(s, 0, 0, 8, 8, &line, &step);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(step, 4);
    // The square from (-3, -2) to (2, 3) loses its part outside and begins at the first pixel.
    EXPECT_EQ(jgraphics_image_surface_lockpixels(s, -3, -2, 5, 5, &line, &step), whole) << "clipped to (0, 0)";
    // One row down and two pixels of 4 bytes across: line + 8.
    EXPECT_EQ(jgraphics_image_surface_lockpixels(s, 2, 1, 100, 100, &line, &step), whole + line + 8);
    struct Empty {
        int x, y, w, h;
    };
    // In order: no width, a negative height, a start just past the right edge, an area ending
    // exactly at column 0 (-10 + 10), and a corner whose x + w does not fit an int. The last must
    // be found empty without adding up to a negative edge.
    for (const Empty &e : {Empty{0, 0, 0, 4}, Empty{0, 0, 4, -1}, Empty{8, 0, 4, 4}, Empty{-10, 0, 10, 4},
                           Empty{2147483647, 2147483647, 2147483647, 2147483647}})
        EXPECT_EQ(jgraphics_image_surface_lockpixels_readonly(s, e.x, e.y, e.w, e.h, &line, &step), nullptr)
            << e.x << " " << e.y << " " << e.w << " " << e.h;
    EXPECT_EQ(jgraphics_image_surface_lockpixels(nullptr, 0, 0, 1, 1, &line, &step), nullptr);
    jgraphics_surface_destroy(s);
}

int g_freed = 0;
// Has the variadic shape of a method, so it can stand as the free callback. It frees nothing and
// only counts, because the memory belongs to a vector or the stack.
void *countFree(void *, ...)
{
    ++g_freed;
    return nullptr;
}

TEST_F(ImageFiles, CallerMemoryIsWrappedAndFreedWhenTheLastImageCopyGoes)
{
    g_freed = 0;
    const method count = &countFree;
    // Three rows of 32 bytes. Four RGB pixels need 12 of them, so the rest of each row is padding
    // that drawing and copying have to step over. Declared before the surface and the images, the
    // vector outlives every holder of its memory.
    std::vector<unsigned char> pixels(4 * 4 * 3 * 2);
    t_jsurface *s = jgraphics_image_surface_create_for_data(pixels.data(), 1, 4, 3, 16 * 2, count, nullptr);
    ASSERT_NE(s, nullptr);
    t_jgraphics *g = jgraphics_create(s);
    jgraphics_set_source_rgba(g, 0, 1, 0, 1);
    jgraphics_rectangle(g, 0, 1, 4, 1);
    jgraphics_fill(g);
    jgraphics_destroy(g);
    // Green is the middle of the three bytes, hence the + 1.
    EXPECT_EQ(pixels[32 + 1], 255) << "row 1 is 32 bytes in; green drawn into the caller's memory";
    EXPECT_EQ(pixels[1], 0);
    // createCopy duplicates the pixels, so this image does not hold on to the caller's memory and
    // plays no part in the count below.
    const juce::Image copy = jgraphics_image_from_surface(s)->createCopy();
    EXPECT_EQ(copy.getPixelAt(2, 1), juce::Colour(0, 255, 0)) << "cloned row by row";
    // Copying a juce::Image shares its pixels, so this one keeps the caller's memory in use after
    // the surface is gone.
    juce::Image kept = *jgraphics_image_from_surface(s);
    // Null is accepted for both strides.
    jgraphics_image_surface_lockpixels(s, 0, 0, 2, 2, nullptr, nullptr); // left open
    jgraphics_surface_destroy(s);
    EXPECT_EQ(g_freed, 0) << "a copy of the image still holds the memory";
    // Dropping the last image that shares the pixels is what calls the free function, not
    // destroying the surface. Callers may not release their buffer before that call comes.
    kept = juce::Image();
    EXPECT_EQ(g_freed, 1);

    struct Bad {
        unsigned char *data;
        int format, width, height, stride;
    };
    unsigned char byte = 0;
    // In order: no data, no width, a negative height, formats above and below 0 to 2, a stride one
    // byte short of 2 pixels (8 bytes for ARGB, 6 for RGB), a negative stride, and 70000 * 40000 =
    // 2,800,000,000 bytes, more than an int holds. Only one byte lies behind the pointer, so the
    // refusal has to come before any pixel is touched.
    for (const Bad &b : {Bad{nullptr, 0, 1, 1, 4}, Bad{&byte, 0, 0, 1, 4}, Bad{&byte, 0, 1, -1, 4}, Bad{&byte, 3, 1, 1, 4},
                         Bad{&byte, -1, 1, 1, 4}, Bad{&byte, 0, 2, 1, 7}, Bad{&byte, 1, 2, 1, 5}, Bad{&byte, 0, 1, 1, -4},
                         Bad{&byte, 0, 1, 70000, 40000}})
        EXPECT_EQ(jgraphics_image_surface_create_for_data(b.data, b.format, b.width, b.height, b.stride, count, nullptr),
                  nullptr)
            << b.format << " " << b.width << " x " << b.height << " stride " << b.stride;
    // On refusal the buffer stays the caller's, so the count is still the 1 from above.
    EXPECT_EQ(g_freed, 1) << "a refused buffer is not freed";
}

// One thread draws into caller memory while the main thread loads and drops cached files. The two
// share no surface, so what is put to the test is the state behind them, such as the cache and the
// image code.
TEST_F(ImageFiles, CallerMemoryDrawnOnAThreadWhileFilesFillTheCache)
{
    // Even numbers are GIFs and odd ones PNGs, under names without a suffix, so the decoder has to
    // be chosen by content.
    for (int i = 0; i < 6; ++i)
        copyFixture(i % 2 ? "rgb.png" : "plain.gif", "shared" + std::to_string(i));
    std::vector<unsigned char> pixels(32 * 32 * 4);
    t_jsurface *offscreen = jgraphics_image_surface_create_for_data(pixels.data(), 0, 32, 32, 128, nullptr, nullptr);
    ASSERT_NE(offscreen, nullptr);
    std::thread painter([offscreen] {
        t_jgraphics *g = jgraphics_create(offscreen);
        for (int i = 0; i < 300; ++i) {
            jgraphics_set_source_rgba(g, (i % 3) / 2.0, 0, 1, 1);
            // The squares start at 0 to 15 and are 16 wide, so they end before column and row 31.
            // The last pixel is left for the final paint alone, and the squares have no green, so
            // the check below cannot pass by accident.
            jgraphics_rectangle(g, i % 16, i % 16, 16, 16);
            jgraphics_fill(g);
        }
        jgraphics_set_source_rgba(g, 0, 1, 0, 1);
        jgraphics_paint(g);
        jgraphics_destroy(g);
    });
    for (int round = 0; round < 20; ++round) {
        // All six are held at once and then let go, so every round takes their counts back to 0
        // and the next one has to fill the cache again.
        std::vector<t_jsurface *> held;
        for (int i = 0; i < 6; ++i)
            held.push_back(jgraphics_image_surface_create_referenced(("shared" + std::to_string(i)).c_str(), id));
        for (t_jsurface *s : held) {
            EXPECT_NE(s, nullptr);
            jgraphics_surface_destroy(s);
        }
    }
    // The pixels may only be read, and the surface destroyed, once the painter has finished.
    painter.join();
    // Row 31 at 128 bytes a row, column 31 at 4 bytes a pixel, then the green byte.
    EXPECT_EQ(pixels[31 * 128 + 31 * 4 + 1], 255) << "the last paint, green, reached the caller's memory";
    jgraphics_surface_destroy(offscreen);
}

TEST_F(ImageFiles, ClearMakesTheRectangleTransparentWithinTheImage)
{
    zovtest::Canvas canvas(6, 6);
    jgraphics_set_source_rgba(canvas.g, 1, 0, 0, 1);
    jgraphics_paint(canvas.g);
    // Clipped to the image, this leaves columns 4 and 5 of rows 0 and 1.
    jgraphics_image_surface_clear(canvas.surface, 4, -2, 100, 4);
    // The ink's bounds stay whole, because rows 2 to 5 still reach the right edge and columns 0 to
    // 3 the top. The single pixels around the cut show what was cleared.
    EXPECT_EQ(canvas.ink(), juce::Rectangle<int>(0, 0, 6, 6));
    EXPECT_EQ(canvas.alpha(5, 1), 0);
    EXPECT_EQ(canvas.alpha(3, 1), 255);
    EXPECT_EQ(canvas.alpha(5, 2), 255);
    // Edges at the limits of int, where a plain x + width or x + dx would overflow. The results
    // are not examined; the calls have to return. The lowest int is written as a difference
    // because 2147483648 is no int literal.
    jgraphics_image_surface_clear(canvas.surface, -2147483647 - 1, 0, 2147483647, 2147483647);
    // Also shows that the path for the uncovered area may be left out.
    jgraphics_image_surface_scroll(canvas.surface, 2147483647, 0, 2147483647, 5, -2147483647 - 1, 2147483647, nullptr);
    jgraphics_image_surface_clear(nullptr, 0, 0, 1, 1);
}

TEST_F(ImageFiles, DeviceOffsetMovesTheOriginOfDrawing)
{
    zovtest::Canvas canvas(10, 10);
    // Set after the canvas has made its context, so the offset has to reach a context that already
    // exists.
    jgraphics_surface_set_device_offset(canvas.surface, 3, 4);
    double x = 0, y = 0;
    jgraphics_surface_get_device_offset(canvas.surface, &x, &y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    jgraphics_rectangle_fill_fast(canvas.g, 0, 0, 1, 1);
    EXPECT_EQ(canvas.ink(), juce::Rectangle<int>(3, 4, 1, 1));
    jgraphics_surface_set_device_offset(canvas.surface, 1, 4);
    // Wipes the first dot. Otherwise the ink would span both, from column 1 to column 3, and hide
    // where the second one landed.
    jgraphics_image_surface_clear(canvas.surface, 0, 0, 10, 10);
    jgraphics_rectangle_fill_fast(canvas.g, 0, 0, 1, 1);
    EXPECT_EQ(canvas.ink(), juce::Rectangle<int>(1, 4, 1, 1)) << "moved by the change";
}

TEST_F(ImageFiles, PngFilesCarryTheResolutionAsPixelsPerMetre)
{
    t_jsurface *s = jgraphics_image_surface_create(0, 3, 2);
    jgraphics_image_surface_set_pixel(s, 1, 0, {1, 0.5, 0, 0.5});
    struct Case {
        long dpi;
        long perMetre; // 0: no pHYs chunk
    };
    // An inch is 0.0254 m: 72 / 0.0254 = 2834.6 rounds to 2835, and 300 gives 11811. 60,000,000
    // would give over 2.3 thousand million, which is held at 2147483647, the largest value a PNG
    // integer may have. Zero and negative resolutions write no chunk at all.
    for (const Case &c : {Case{72, 2835}, Case{0, 0}, Case{-5, 0}, Case{300, 11811}, Case{60000000, 2147483647}}) {
        SCOPED_TRACE(c.dpi);
        ASSERT_EQ(jgraphics_image_surface_writepng(s, "res.png", id, c.dpi), 0);
        const std::vector<char> bytes = fileBytes(folder + "/res.png");
        // Built from a range, so the zero bytes in the file do not end the string.
        const std::string text(bytes.begin(), bytes.end());
        const size_t at = text.find("pHYs");
        if (c.perMetre == 0) {
            EXPECT_EQ(at, std::string::npos);
            continue;
        }
        ASSERT_NE(at, std::string::npos);
        // Reads four bytes, high byte first, as PNG stores its integers.
        const auto word = [&](size_t i) {
            return static_cast<long>(static_cast<unsigned char>(bytes[i]) << 24 | static_cast<unsigned char>(bytes[i + 1]) << 16 |
                                     static_cast<unsigned char>(bytes[i + 2]) << 8 | static_cast<unsigned char>(bytes[i + 3]));
        };
        // The chunk's data follows its four-letter name: pixels per metre across at + 4, down at +
        // 8, and the unit byte at + 12.
        EXPECT_EQ(word(at + 4), c.perMetre);
        EXPECT_EQ(word(at + 8), c.perMetre);
        EXPECT_EQ(bytes[at + 12], 1) << "unit: metre";
    }
    ASSERT_EQ(jgraphics_image_surface_writepng(s, "res.png", id, 72), 0);
    // The file is also judged by a separate program, pngcheck, which must be installed. Its errors
    // are merged into the report, so a missing tool shows in the failure message; if popen fails,
    // the report stays empty and both checks below fail.
    const std::string command = "pngcheck -v '" + folder + "/res.png' 2>&1";
    std::string report;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, pipe))
            report += line;
        pclose(pipe);
    }
    EXPECT_NE(report.find("2835x2835 pixels/meter"), std::string::npos) << report;
    EXPECT_NE(report.find("No errors"), std::string::npos) << report;

    // Read back from disk, so the half transparent pixel has been through both the writer and the
    // decoder.
    t_jsurface *back = jgraphics_image_surface_create_from_file("res.png", id);
    ASSERT_NE(back, nullptr);
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(back, 1, 0, &c);
    EXPECT_NEAR(c.red, 1, 0.02) << "kept premultiplied, so within a step of 8 bits at alpha 0.5";
    EXPECT_NEAR(c.green, 0.5, 0.02);
    EXPECT_NEAR(c.alpha, 0.5, 0.01);
    jgraphics_surface_destroy(back);
    jgraphics_surface_destroy(s);
}

TEST_F(ImageFiles, AFailedWriteLeavesWhatWasThereAndLongNamesAreRefused)
{
    t_jsurface *s = jgraphics_image_surface_create(0, 2, 2);
    // A folder with something in it stands where the file should go, so the write cannot replace
    // it. The file inside shows that the failed attempt did not clear the way first.
    zovtest::makeFolders(folder + "/taken.png");
    zovtest::writeFile(folder + "/taken.png/inside", "kept");
    EXPECT_EQ(jgraphics_image_surface_writepng(s, "taken.png", id, 0), -1);
    EXPECT_EQ(zovtest::readFile(folder + "/taken.png/inside"), "kept");

    const std::string longName = std::string(2048, 'a') + ".png";
    const std::string cut = longName.substr(0, 2047);
    EXPECT_EQ(jgraphics_image_surface_writepng(s, longName.c_str(), 0, 0), -1);
    EXPECT_EQ(jgraphics_image_surface_writejpeg(s, longName.c_str(), 0), -1);
    EXPECT_EQ(jgraphics_image_surface_create_from_file(longName.c_str(), id), nullptr);
    EXPECT_EQ(jgraphics_image_surface_create_referenced(longName.c_str(), id), nullptr);
    // A null surface and a surface without an image must fail before a file is made, as the two
    // exists checks below confirm.
    EXPECT_EQ(jgraphics_image_surface_writepng(nullptr, "x.png", id, 0), -1);
    t_jsurface *imageless = jgraphics_image_surface_create_from_juce_image(juce::Image());
    EXPECT_EQ(jgraphics_image_surface_writejpeg(imageless, "x.jpg", id), -1);
    jgraphics_surface_destroy(imageless);
    EXPECT_FALSE(std::filesystem::exists(folder + "/x.png"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/x.jpg"));
    jgraphics_surface_destroy(s);
}

TEST_F(ImageFiles, EncodedBytesAndBase64ReadBackAsTheSameImage)
{
    // Blue on the right and transparent on the left, with a width of 7, so the picture cannot be
    // confused with the placeholder of 512.
    t_jsurface *s = jgraphics_image_surface_create(0, 7, 3);
    for (int x = 4; x < 7; ++x)
        for (int y = 0; y < 3; ++y)
            jgraphics_image_surface_set_pixel(s, x, y, {0, 0, 1, 1});
    for (long format : {0L, 1L}) {
        SCOPED_TRACE(format);
        void *data = nullptr;
        // Starts below 0, so a size left unwritten would fail the check.
        long size = -1;
        jgraphics_write_image_surface_to_filedata(s, format, &data, &size);
        ASSERT_NE(data, nullptr);
        ASSERT_GT(size, 0);
        t_jsurface *back = jgraphics_image_surface_create_from_filedata(data, static_cast<unsigned long>(size));
        // The encoded bytes belong to the caller and go back through sysmem_freeptr, and so does
        // the text below.
        sysmem_freeptr(data);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(jgraphics_image_surface_get_width(back), 7);
        t_jrgba c{};
        jgraphics_image_surface_get_pixel(back, 6, 2, &c);
        // A loose bound, since one of the two formats is JPEG and does not keep colours exactly.
        // The pixel is the far corner of the blue part.
        EXPECT_GT(c.blue, 0.6);
        jgraphics_surface_destroy(back);

        char *text = nullptr;
        long length = -1;
        jgraphics_write_image_surface_to_base64(s, format, &text, &length);
        ASSERT_NE(text, nullptr);
        // This length is that of the text itself and is passed on unchanged, unlike the one from
        // b64_encode_nonl.
        EXPECT_EQ(length, static_cast<long>(std::strlen(text)));
        back = jgraphics_image_surface_create_from_base64(text, static_cast<unsigned long>(length));
        sysmem_freeptr(text);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(jgraphics_image_surface_get_width(back), 7) << "not the placeholder";
        jgraphics_surface_destroy(back);
    }
    // The JPEG of a surface with transparency is the toolkit writer's own for that image.
    jgraphics_image_surface_set_pixel(s, 0, 0, {1, 0.5, 0.25, 0.4});
    void *jpeg = nullptr;
    long jpegSize = 0;
    jgraphics_write_image_surface_to_filedata(s, 1, &jpeg, &jpegSize);
    juce::MemoryOutputStream direct;
    // Encodes the surface's own image a second time with the library's writer. The two results
    // must match byte for byte, so a change in quality or in how transparency is handled would
    // show.
    ASSERT_TRUE(juce::JPEGImageFormat().writeImageToStream(*jgraphics_image_from_surface(s), direct));
    // The sizes have to agree first, as the comparison below reads that many bytes from both.
    ASSERT_EQ(static_cast<size_t>(jpegSize), direct.getDataSize());
    EXPECT_EQ(std::memcmp(jpeg, direct.getData(), direct.getDataSize()), 0);
    sysmem_freeptr(jpeg);
    // Every premultiplied byte under every alpha (row a, column c) converts as the toolkit's.
    t_jsurface *table = jgraphics_image_surface_create(0, 256, 256);
    int rowStride = 0, pixelStride = 0;
    // Written through a lock, because the table needs raw premultiplied bytes that set_pixel,
    // which takes colours as fractions, could not put in place exactly.
    auto *pixels = reinterpret_cast<uint8_t *>(
        jgraphics_image_surface_lockpixels(table, 0, 0, 256, 256, &rowStride, &pixelStride));
    ASSERT_NE(pixels, nullptr);
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            uint8_t *p = pixels + a * rowStride + c * pixelStride;
            // Three different ramps, so a mix-up of channels would show. Many entries are larger
            // than their alpha, such as 200 under alpha 10, which no proper premultiplied colour
            // has; those too must convert as the library does it.
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(255 - c);
            p[2] = static_cast<uint8_t>(c / 2);
            p[3] = static_cast<uint8_t>(a);
        }
    // The lock is closed before the surface is encoded.
    jgraphics_image_surface_unlockpixels(table, pixels);
    jgraphics_write_image_surface_to_filedata(table, 1, &jpeg, &jpegSize);
    juce::MemoryOutputStream tableDirect;
    ASSERT_TRUE(juce::JPEGImageFormat().writeImageToStream(*jgraphics_image_from_surface(table), tableDirect));
    ASSERT_EQ(static_cast<size_t>(jpegSize), tableDirect.getDataSize());
    EXPECT_EQ(std::memcmp(jpeg, tableDirect.getData(), tableDirect.getDataSize()), 0);
    sysmem_freeptr(jpeg);
    jgraphics_surface_destroy(table);

    // A made-up pointer that must come back untouched. For an unknown format the size is set to 0
    // and the pointer is left alone, so callers should go by the size and may not free the
    // pointer.
    void *data = reinterpret_cast<void *>(1);
    long size = 5;
    jgraphics_write_image_surface_to_filedata(s, 2, &data, &size);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(data, reinterpret_cast<void *>(1)) << "nothing encoded";
    jgraphics_surface_destroy(s);
}

// The fixtures differ in width, 1 for the PNG and 16 for the others, so the width tells which file
// a name led to.
TEST_F(ImageFiles, ResourcesArePngThenJpgThenNoType)
{
    const std::string bundle = zovtest::real("/Users/someone/Test.app");
    zovtest::makeFolders(bundle + "/Contents/Resources");
    const std::string resources = bundle + "/Contents/Resources/";
    std::filesystem::copy_file(imageFixture("onepixel.png"), resources + "both.png");
    std::filesystem::copy_file(imageFixture("baseline.jpg"), resources + "both.jpg");
    std::filesystem::copy_file(imageFixture("baseline.jpg"), resources + "photo.jpg");
    std::filesystem::copy_file(imageFixture("plain.gif"), resources + "bare");
    zov::platform::Bundle *b = zov::platform::bundleCreate(bundle);
    ASSERT_NE(b, nullptr);
    struct Case {
        const char *name;
        int width; // 0: none
    };
    // "both" has two files and must give the PNG. The name with ".." points at a file that does
    // exist and is still refused, as is the empty name.
    for (const Case &c : {Case{"both", 1}, Case{"photo", 16}, Case{"bare", 16}, Case{"missing", 0},
                          Case{"../Resources/both.png", 0}, Case{"", 0}}) {
        t_jsurface *s = jgraphics_image_surface_create_from_resource(b, c.name);
        // For a missing resource the surface is null; the width getter then gives 0, and the
        // destroy below has to accept null as well.
        EXPECT_EQ(jgraphics_image_surface_get_width(s), c.width) << c.name;
        jgraphics_surface_destroy(s);
    }
    EXPECT_EQ(jgraphics_image_surface_create_from_resource(nullptr, "both"), nullptr);

    void *data = nullptr;
    unsigned long size = 0;
    t_atom type;
    // With the type given, the lookup follows it: "both" now leads to the JPEG, though the PNG
    // wins when no type is named.
    atom_setsym(&type, gensym("jpg"));
    EXPECT_EQ(jgraphics_get_resource_data(b, "both", 1, &type, &data, &size), 0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, std::filesystem::file_size(resources + "both.jpg"));
    // The data is a copy for the caller to free, apart from the bundle.
    sysmem_freeptr(data);
    zov::platform::bundleRelease(b);
}

std::string g_loaderAsked;
// Records the name it was asked for and returns a surface 3 pixels high, so its result can be told
// from a decoded picture and from null.
t_jsurface *outsideLoader(const char *name, int)
{
    g_loaderAsked = name;
    return jgraphics_image_surface_create(0, 2, 3);
}

TEST_F(ImageFiles, ThePicturesTheDecodersReadCountAsImageFiles)
{
    // Without them a browser of pictures lists none of the user's: nothing else names them.
    const struct {
        // 2 stands for a picture that can be read and 0 for no picture. The drawing gives 0
        // although "svg " is in the table of file types, so the two lists must not be taken for
        // one.
        const char *name;
        long supported;
    } cases[] = {{"photo.png", 2}, {"photo.jpg", 2}, {"photo.jpeg", 2}, {"anim.gif", 2},
                 {"drawing.svg", 0}, {"notes.txt", 0}, {"noext", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(jgraphics_image_file_supported(c.name), c.supported) << c.name;
    copyFixture("rgb.png", "photo.png");
    t_jsurface *s = jgraphics_image_surface_create_from_file("photo.png", id);
    EXPECT_NE(s, nullptr) << "a supported picture is read";
    jgraphics_surface_destroy(s);
}

TEST_F(ImageFiles, WithoutAnOutsideLoaderOtherTypesGiveNull)
{
    // A bound loader is kept for the life of the process: it is tried in a child of its own.
    zovtest::writeFile(folder + "/clip.mov", "a movie");
    // In this style the child starts the test program afresh and runs this test up to the
    // statement below, so what it binds never reaches this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed expectations in the child would not reach the parent, so both findings are folded
    // into the exit code. The load without a loader has to come first, because binding cannot be
    // undone. With the loader bound, a text file counts as supported too, with 1 and not 2.
    EXPECT_EXIT(
        {
            const bool unbound = jgraphics_image_surface_create_from_file("clip.mov", id) == nullptr;
            gensym("qtimage_image_surface_create_from_qtfile")->s_thing = reinterpret_cast<void *>(&outsideLoader);
            t_jsurface *s = jgraphics_image_surface_create_from_file("clip.mov", id);
            // Asked with the file itself, or its temporary copy, which keeps the suffix.
            const bool loaded = jgraphics_image_surface_get_height(s) == 3 && g_loaderAsked.size() > 4 &&
                                g_loaderAsked.substr(g_loaderAsked.size() - 4) == ".mov";
            jgraphics_surface_destroy(s);
            std::exit(unbound && loaded && jgraphics_image_file_supported("any.txt") == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << "the bound loader reads what the decoders do not, and every file counts as supported";

    // Added kinds answer through the third argument: 2 makes the suffix count as a picture and 0
    // does not.
    fileformat_add(gensym(".w3pic"), gensym("PNG "), 2, gensym("test picture"), gensym("image"));
    fileformat_add(gensym(".w3txt"), gensym("TEXT"), 0, gensym("test text"), gensym("text"));
    EXPECT_EQ(jgraphics_image_file_supported("a.w3pic"), 2) << "the kind's image flag";
    EXPECT_EQ(jgraphics_image_file_supported("a.w3txt"), 0);
    zovtest::writeFile(folder + "/movie.mov", "not for us");
    // In this process no loader is bound, so asking for the outside loader directly also gives
    // null.
    EXPECT_EQ(jgraphics_image_surface_create_from_qtfile("movie.mov", id), nullptr);
    EXPECT_EQ(jgraphics_image_surface_create_from_file("movie.mov", id), nullptr);
    EXPECT_EQ(jgraphics_image_surface_create_from_file("absent.png", id), nullptr);
    EXPECT_TRUE(consoleTexts().empty()) << "only a failed temporary copy is reported";
}

/* A stand-in collective at volume 9 whose files are those of one folder, opened through the
   collective's file handles; any other volume fails to open. */
short g_collectiveFolder = 0;

// Lists the names in the temporary folder with one suffix, dot included. They are sorted because a
// directory is read in no fixed order, and two lists are compared for equality.
std::vector<std::string> tempFilesEndingIn(const std::string &suffix)
{
    char real[MAX_PATH_CHARS] = "";
    EXPECT_EQ(path_toabsolutesystempath(path_tempfolder(), "", real), 0);
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(real))
        if (entry.path().extension() == suffix)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ImageFiles, AFileInsideACollectiveIsReadFromATemporaryCopyThenDeleted)
{
    // The lambdas below capture nothing and find the folder through this global, so it is set
    // before they are installed.
    g_collectiveFolder = id;
    zov::files::CollectiveSeams collectives{};
    // Opens the name from the real folder when the volume is 9 and fails otherwise, so one set of
    // files can be reached both as packed and as plain.
    collectives.openFile = [](const char *name, short vol, t_filehandle *fh, long permission) -> long {
        return vol == 9 ? path_opensysfile(name, g_collectiveFolder, fh, static_cast<short>(permission)) : -1;
    };
    collectives.getType = [](const char *, short vol, const uint32_t *, long, uint32_t *type) -> long {
        *type = zovtest::code("PNGf");
        return vol == 9 ? 0 : -1;
    };
    zov::files::setCollectiveSeams(collectives);
    // Takes the seams out again when the test ends, also when an ASSERT returns early; left in
    // place, they would serve later tests.
    struct Restored {
        ~Restored() { zov::files::setCollectiveSeams({}); }
    } restored;
    // A suffix used by nothing else here keeps other temporary files out of the two listings.
    copyFixture("rgb.png", "packed.w3pack");
    zovtest::writeFile(folder + "/notes.w3pack", "not a picture");
    // Taken before the first load, so copies left by something else do not count against this
    // test.
    const std::vector<std::string> before = tempFilesEndingIn(".w3pack");

    t_jsurface *s = jgraphics_image_surface_create_from_file("packed.w3pack", 9);
    ASSERT_NE(s, nullptr);
    // The same file read straight from its folder is the measure: the way through the collective
    // must give the same size and the same colours.
    t_jsurface *direct = jgraphics_image_surface_create_from_file("packed.w3pack", id);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(formatOf(s), juce::Image::ARGB);
    EXPECT_EQ(jgraphics_image_surface_get_width(s), jgraphics_image_surface_get_width(direct));
    EXPECT_EQ(jgraphics_image_surface_get_height(s), jgraphics_image_surface_get_height(direct));
    t_jrgba a{}, b{};
    jgraphics_image_surface_get_pixel(s, 1, 1, &a);
    jgraphics_image_surface_get_pixel(direct, 1, 1, &b);
    EXPECT_EQ(a.red, b.red);
    EXPECT_EQ(a.green, b.green);
    EXPECT_EQ(a.blue, b.blue);
    jgraphics_surface_destroy(direct);
    jgraphics_surface_destroy(s);

    // This file opens and is copied but does not decode. Its copy has to go as well, and a file
    // that is no picture is not reported.
    EXPECT_EQ(jgraphics_image_surface_create_from_file("notes.w3pack", 9), nullptr);
    EXPECT_EQ(tempFilesEndingIn(".w3pack"), before) << "every temporary copy is deleted after reading";
    EXPECT_TRUE(consoleTexts().empty());

    // Volume 10 cannot be opened, and on volume 9 the name does not exist. In both cases no copy
    // can be made, which is the failure that is reported.
    EXPECT_EQ(jgraphics_image_surface_create_from_file("packed.w3pack", 10), nullptr);
    EXPECT_EQ(jgraphics_image_surface_create_from_file("absent.png", 9), nullptr);
    const std::vector<std::string> said = consoleTexts();
    // The console was still empty above, so these are one line for each of the two failed loads.
    ASSERT_EQ(said.size(), 2u);
    for (const std::string &line : said)
        EXPECT_NE(line.find("jgraphics_image_surface_create_from_file: unable to write temp file"), std::string::npos)
            << line;
}

} // namespace
