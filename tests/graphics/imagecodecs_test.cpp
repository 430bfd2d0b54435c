/* The image decoders on the kinds of file users and downloads bring (16-bit, palette, grey
   with alpha, interlaced and transparent PNGs; baseline, progressive, arithmetic-coded and
   CMYK JPEGs; interlaced, transparent and off-screen GIFs), on files that crashed the toolkit's
   readers, and on seeded mutations of all of them. */
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "filestest.h"
#include "files/filekinds.h"
#include "graphics/imagecodecs.h"
#include "graphics/jgraphics.h"
#include "imagebytes.h"
#include "kernel/symbols.h"
#include "fixturefiles.h"

namespace {

std::string fixture(const std::string &name)
{
    return zovtest::fixtureFile("images/" + name);
}

// A file that cannot be opened gives an empty vector and no error, so a missing fixture shows up
// later as an image that is not valid.
std::vector<char> bytesOf(const std::string &name)
{
    std::ifstream in(fixture(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

juce::Image decoded(const std::string &name)
{
    const std::vector<char> bytes = bytesOf(name);
    return zov::graphics::decodeImage(bytes.data(), bytes.size());
}

/* The largest difference of any channel of any pixel. */
int largestDifference(const juce::Image &a, const juce::Image &b)
{
    // Only the size of a is walked, so the callers compare pictures of equal size. One stray pixel
    // is enough to raise the result; nothing is averaged.
    int most = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x) {
            const juce::Colour p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            for (int d : {p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue(),
                          p.getAlpha() - q.getAlpha()})
                most = std::max(most, std::abs(d));
        }
    return most;
}

// The undamaged files that the seeded test starts from, taken in turn by index. Adding or removing
// a name shifts which file each run damages, and so changes every later run of the fixed random
// sequence.
const char *const kSeeds[] = {"rgb.png",         "rgba.png",       "deep16.png",     "palette.png",
                              "greyalpha.png",   "interlaced.png", "onepixel.png",   "trns.png",
                              "baseline.jpg",    "progressive.jpg", "arithmetic.jpg", "cmyk.jpg",
                              "plain.gif",       "interlaced.gif", "transparent.gif", "outside.gif"};

TEST(ImageDecoders, ReadEveryKindInTheToolkitsFormats)
{
    struct Case {
        const char *file;
        int width, height;
        juce::Image::PixelFormat format;
    };
    // RGB is expected where the picture is opaque and ARGB where it carries transparency, so
    // trns.png and transparent.gif differ in format from palette.png and plain.gif.
    const juce::Image::PixelFormat argb = juce::Image::ARGB, rgb = juce::Image::RGB;
    for (const Case &c : {Case{"rgb.png", 16, 12, rgb}, Case{"rgba.png", 16, 12, argb}, Case{"deep16.png", 16, 12, rgb},
                          Case{"palette.png", 16, 12, rgb}, Case{"greyalpha.png", 16, 12, argb},
                          Case{"interlaced.png", 16, 12, rgb}, Case{"onepixel.png", 1, 1, rgb},
                          Case{"trns.png", 16, 12, argb}, Case{"baseline.jpg", 16, 12, rgb},
                          Case{"progressive.jpg", 16, 12, rgb}, Case{"arithmetic.jpg", 16, 12, rgb},
                          Case{"cmyk.jpg", 16, 12, rgb}, Case{"plain.gif", 16, 12, rgb},
                          Case{"interlaced.gif", 16, 12, rgb}, Case{"transparent.gif", 16, 12, argb},
                          Case{"outside.gif", 3, 2, rgb}}) {
        SCOPED_TRACE(c.file);
        const juce::Image image = decoded(c.file);
        // Ends the whole test at the first file that does not decode; the trace above names it.
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), c.width);
        EXPECT_EQ(image.getHeight(), c.height);
        EXPECT_EQ(image.getFormat(), c.format);
    }
}

TEST(ImageDecoders, PixelsMatchAcrossEncodingsOfTheSamePicture)
{
    const juce::Image rgb = decoded("rgb.png");
    // Two opposite corners of known colour pin the channel order and the row order. The
    // comparisons below only show that two decoded pictures agree, which two equally wrong ones
    // would do too.
    EXPECT_EQ(rgb.getPixelAt(0, 0), juce::Colour(255, 0, 0));
    EXPECT_EQ(rgb.getPixelAt(15, 11), juce::Colour(0, 0, 255));
    EXPECT_EQ(largestDifference(rgb, decoded("interlaced.png")), 0) << "interlaced rows in place";
    EXPECT_LE(largestDifference(rgb, decoded("deep16.png")), 1) << "16 bits cut to 8";
    EXPECT_EQ(largestDifference(decoded("plain.gif"), decoded("interlaced.gif")), 0) << "the four passes in place";
    // JPEG is lossy, so these pairs are held to a tolerance per channel where the PNG and GIF
    // pairs must match exactly.
    EXPECT_LE(largestDifference(decoded("progressive.jpg"), decoded("arithmetic.jpg")), 2);
    EXPECT_LE(largestDifference(decoded("baseline.jpg"), decoded("progressive.jpg")), 12);

    const juce::Image cmyk = decoded("cmyk.jpg"), ycc = decoded("baseline.jpg");
    EXPECT_LE(largestDifference(cmyk, ycc), 40) << "CMYK reads as the same green to yellow";

    const juce::Image trns = decoded("trns.png"), gif = decoded("transparent.gif");
    for (const juce::Image &image : {trns, gif}) {
        // Both ways of marking one colour as transparent must leave that pixel clear and a black
        // one opaque: juce::Colour(0, 0, 0) has alpha 255, so a transparent black would fail the
        // next line.
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
        EXPECT_EQ(image.getPixelAt(5, 5), juce::Colour(0, 0, 0));
    }
    const juce::Image rgba = decoded("rgba.png");
    const juce::Colour last = rgba.getPixelAt(15, 11);
    // Alpha 51 is a fifth of 255. An ARGB image stores colours multiplied by alpha, so full blue
    // is held as 51, and one stored step is worth 255 / 51 = 5 levels when read back; half a step
    // of rounding stays within 3.
    EXPECT_NEAR(last.getAlpha(), 51, 1);
    EXPECT_NEAR(last.getBlue(), 255, 3) << "unpremultiplied back to full blue";
    const juce::Image outside = decoded("outside.gif");
    EXPECT_EQ(outside.getPixelAt(0, 0), juce::Colour(255, 0, 0));
    EXPECT_EQ(outside.getPixelAt(1, 0), juce::Colour(0, 0, 0));
}

TEST(ImageDecoders, DamagedAndOversizedFilesGiveNull)
{
    std::vector<char> jpeg = bytesOf("baseline.jpg");
    // Copied before the size fields are patched below, so this case has only its tail missing.
    std::vector<char> cut(jpeg.begin(), jpeg.end() - 40); // into the scan, past every table
    const juce::Image truncated = zov::graphics::decodeImage(cut.data(), cut.size());
    EXPECT_TRUE(truncated.isValid()) << "a cut JPEG is only a warning and keeps its image";

    // A JPEG and a GIF that claim 60,000 x 60,000 pixels over a few bytes.
    for (size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (static_cast<unsigned char>(jpeg[i]) == 0xff && static_cast<unsigned char>(jpeg[i + 1]) == 0xc0) {
            // After the two marker bytes come two of length and one of precision, then the height
            // at i + 5 and the width at i + 7, high byte first: 0xea60 is 60,000.
            jpeg[i + 5] = jpeg[i + 7] = static_cast<char>(0xea);
            jpeg[i + 6] = jpeg[i + 8] = static_cast<char>(0x60);
            break;
        }
    jpeg.resize(300);
    std::vector<char> gif = bytesOf("plain.gif");
    // Starts past the 6-byte signature and the 7-byte screen descriptor, where a comma could be
    // part of a size.
    for (size_t i = 13; i + 9 < gif.size(); ++i)
        if (gif[i] == ',') { // the image descriptor: left, top, width, height
            // Width sits at i + 5 and height at i + 7, low byte first here, so the two bytes of
            // 60,000 are the other way round from the JPEG.
            gif[i + 5] = gif[i + 7] = static_cast<char>(0x60);
            gif[i + 6] = gif[i + 8] = static_cast<char>(0xea);
            break;
        }
    for (const std::vector<char> &bytes : {jpeg, gif, bytesOf("badcrc.png"), bytesOf("halfcut.png"), bytesOf("huge.png")})
        EXPECT_FALSE(zov::graphics::decodeImage(bytes.data(), bytes.size()).isValid()) << bytes.size() << " bytes";
    // Bare signatures: enough to recognise the format, with no header or picture after them.
    EXPECT_FALSE(zov::graphics::decodeImage("GIF89a", 6).isValid());
    EXPECT_FALSE(zov::graphics::decodeImage("\x89PNG\r\n\x1a\n", 8).isValid());
    EXPECT_FALSE(zov::graphics::decodeImage("\xff\xd8\xff", 3).isValid());
}

/* The damaged fixtures through files, the cache and a file kind's icon. */
short g_icons = 0;

TEST(ImageDecoders, DamagedFilesGiveNoSurfaceNorIcon)
{
    const std::string folder = zovtest::real("/Users/someone/icons");
    zovtest::makeFolders(folder);
    for (const char *name : {"badcrc.png", "halfcut.png", "huge.png", "rgb.png"})
        std::filesystem::copy_file(fixture(name), folder + "/" + name, std::filesystem::copy_options::overwrite_existing);
    // A folder whose name looks like a picture, so the suffix alone cannot make the loaders accept
    // it.
    zovtest::makeFolders(folder + "/folder.png");
    // The seam below is a lambda without captures, so the folder's id reaches it through this
    // global and has to be set before an icon is asked for.
    g_icons = zovtest::folderId(folder);
    // Starts from the defaults and replaces two entries, which leaves the other seams as they
    // were.
    zov::files::KindSeams seams = zov::files::defaultKindSeams();
    seams.iconFolder = [] { return g_icons; };
    seams.loadImage = &zov::graphics::loadImageSurface;
    zov::files::setKindSeams(seams);
    // A folder, named or as the empty name's path, is no file of a picture.
    for (const char *name : {"badcrc.png", "halfcut.png", "huge.png", "folder.png", ""}) {
        EXPECT_EQ(jgraphics_image_surface_create_from_file(name, g_icons), nullptr) << name;
        EXPECT_EQ(jgraphics_image_surface_create_referenced(name, g_icons), nullptr) << name;
        EXPECT_EQ(filekind_loadiconfile(gensym(name)), nullptr) << name;
    }
    // The result comes back untyped. It is a surface because loadImage above is the surface
    // loader, and the test has to destroy it.
    auto *icon = static_cast<t_jsurface *>(filekind_loadiconfile(gensym("rgb.png")));
    EXPECT_NE(icon, nullptr) << "a sound image still reaches the icon";
    jgraphics_surface_destroy(icon);
    zov::graphics::installSeams();
}

/* Random damage of the kinds files suffer: flipped bytes, cut tails, runs of 0x00 or 0xff
   (sizes, lengths, codes), repeated or dropped spans. */
std::vector<uint8_t> damaged(const std::vector<char> &seed, std::mt19937 &rng)
{
    std::vector<uint8_t> bytes(seed.begin(), seed.end());
    const int edits = 1 + static_cast<int>(rng() % 4);
    // One to four edits, fewer if a cut or an erase empties the file: with no bytes left, the
    // modulo below would divide by zero.
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const size_t at = rng() % bytes.size();
        switch (rng() % 5) {
        case 0:
            // Flips a single bit.
            bytes[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1:
            // Keeps the first at bytes, so at 0 leaves nothing.
            bytes.resize(at);
            break;
        case 2:
            // The bound is drawn again on each pass. The first byte is always overwritten, a
            // second follows in three cases of four, and a fifth is never reached.
            for (size_t i = at; i < std::min(bytes.size(), at + 1 + rng() % 4); ++i)
                bytes[i] = rng() % 2 ? 0xff : 0x00;
            break;
        case 3: {
            const size_t length = std::min<size_t>(bytes.size() - at, 1 + rng() % 32);
            bytes.insert(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at),
                         bytes.begin() + static_cast<long>(at + length));
            break;
        }
        default:
            // Drops 1 to 16 bytes, stopping at the end of the file.
            bytes.erase(bytes.begin() + static_cast<long>(at),
                        bytes.begin() + static_cast<long>(std::min(bytes.size(), at + 1 + rng() % 16)));
        }
    }
    return bytes;
}

TEST(ImageDecoders, SeededDamageGivesAnImageOrNull)
{
    // A fixed seed makes each run repeatable, so the run number and file name in the failure
    // message are enough to find the bytes again.
    std::mt19937 rng(50);
    for (int run = 0; run < 960; ++run) {
        // 16 files over 960 runs give each one 60 turns.
        const char *seed = kSeeds[run % (sizeof kSeeds / sizeof *kSeeds)];
        // The generator goes in by reference, so every run carries on the sequence and damages the
        // same file differently.
        const std::vector<uint8_t> bytes = damaged(bytesOf(seed), rng);
        zovtest::exerciseImageBytes(bytes.data(), bytes.size());
        // An ASSERT inside exerciseImageBytes leaves only that function, so the failure is looked
        // for here, to stop at the first bad run and name it.
        if (HasFailure())
            FAIL() << "run " << run << " of " << seed;
    }
}

} // namespace
