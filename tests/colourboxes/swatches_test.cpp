/*
 * Checks the palette of 56 swatches: its built-in colours, reading and writing it as JSON, and its
 * use in painting. SwatchesTest writes small files into the preferences folder, reads them back
 * and looks at single swatches and at the dirty flag that decides whether shutdown writes.
 * SwatchBytesTest passes seed files, damaged ones among them, to the helpers of swatchesexercise,
 * which check that the swatches and popup cells stay drawable. Colours are indexed from 0
 * throughout, although the palette table counts from 1.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "colourtest.h"
#include "swatchesexercise.h"
#include "toolkit/colourboxes/swatches.h"

namespace {

using zov::toolkitboxes::swatchColour;

/* A "swatches" array whose elements are given as JSON text. */
std::string swatchFile(const std::vector<std::string> &elements)
{
    // The separator goes before each element but the first, so an empty vector gives a well-formed
    // empty array, which the cases below need.
    std::string text = "{\"swatches\": [";
    for (size_t i = 0; i < elements.size(); ++i)
        text += (i ? ", " : "") + elements[i];
    return text + "]}";
}

std::string element(double r, double g, double b, double a)
{
    // std::to_string writes six decimals, so 0.55 becomes 0.550000; test values need no more
    // digits than that to come back unchanged.
    return "{\"color\": [" + std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) + ", " +
           std::to_string(a) + "]}";
}

class SwatchesTest : public zovtest::ColourTest {
protected:
    void SetUp() override
    {
        ColourTest::SetUp();
        folder = zovtest::preferencesFolder();
        // Both file names are removed, since a file left by an earlier test could otherwise be
        // read in place of the built-in palette.
        std::filesystem::remove(folder + "/swatches.zovswatches");
        std::filesystem::remove(folder + "/swatches.zovpref");
    }
    std::string folder;
};

TEST_F(SwatchesTest, StartsWithTheBuiltInPalette)
{
    struct Row {
        int swatch;
        t_jrgba colour;
    };
    const Row rows[] = {{1, {0, 0, 0, 1}}, {2, {1, 1, 1, 1}}, {22, {0.047059, 0.913725, 0.913725, 1}},
                        {46, {0.929412, 0.584314, 1, 1}}, {53, {0.96, 0.44, 0.48, 1}}, {56, {0.741176, 0.184314, 0.756863, 1}}};
    for (const Row &r : rows) {
        // The rows number swatches from 1 and swatchColour from 0, so row 22 reads index 21.
        const t_jrgba c = swatchColour(r.swatch - 1);
        EXPECT_DOUBLE_EQ(c.red, r.colour.red) << r.swatch;
        EXPECT_DOUBLE_EQ(c.green, r.colour.green) << r.swatch;
        EXPECT_DOUBLE_EQ(c.blue, r.colour.blue) << r.swatch;
        EXPECT_DOUBLE_EQ(c.alpha, 1.0) << r.swatch;
    }
}

TEST_F(SwatchesTest, ReadsWhatItCanAndKeepsTheRest)
{
    // Taken before any case file is read, as the built-in value that a skipped element must leave
    // in place.
    const t_jrgba builtIn3 = swatchColour(2);
    struct Case {
        const char *name;
        std::string text;
        t_zov_err result;
        int swatch;       // the swatch looked at (0-based)
        double red;       // its red channel afterwards
    };
    std::vector<std::string> sixty;
    // Elements 56 to 59 carry 0.99, so a reader that ran on or wrapped round would show it; index
    // 55 must hold 0.01 * 55 = 0.55.
    for (int i = 0; i < 60; ++i)
        sixty.push_back(element(i < 56 ? 0.01 * i : 0.99, 0, 0, 1));
    // An expected red that is not in the file is the built-in one: 0.0 is the black of index 0 and
    // 1.0 the white of index 1. A channel of 7.5 is clamped to 1.0. An element that cannot be used
    // still takes up its position, so those after it do not move up.
    const std::vector<Case> cases = {
        {"sixty elements fill 56", swatchFile(sixty), 0, 55, 0.55},
        {"an integer channel", swatchFile({"{\"color\": [1, 0, 0, 1]}"}), 0, 0, 1.0},
        {"two values leave the swatch", swatchFile({element(0.5, 0, 0, 1), "{\"color\": [0.3, 0.3]}", element(0.5, 0, 0, 1)}),
         0, 1, 1.0},
        {"strings leave the swatch", swatchFile({"1", "2", "{\"color\": [\"a\", \"b\", \"c\", \"d\"]}"}), 0, 2, builtIn3.red},
        {"out of range is clamped", swatchFile({element(7.5, -3, 0, 1)}), 0, 0, 1.0},
        {"an empty array fails", swatchFile({}), -1, 0, 0.0},
        // One value that is no dictionary: read, and no swatch changes.
        {"not an array changes nothing", "{\"swatches\": 5}", 0, 0, 0.0},
        {"damaged text fails", "{\"swatches\": [{\"color\": [0.5, ", -1, 0, 0.0},
        {"no file fails", "", -1, 0, 0.0},
    };
    for (const Case &c : cases) {
        // Each case starts from the built-in colours; otherwise a swatch left alone would show the
        // value of the case before.
        zov::toolkitboxes::resetSwatches();
        const std::string path = folder + "/case.zovswatches";
        std::filesystem::remove(path);
        // Empty text stands for no file at all, which is why the file of the previous case,
        // written to the same path, is removed first.
        if (!c.text.empty())
            zovtest::writeFile(path, c.text);
        EXPECT_EQ(swatches_read("case.zovswatches", zovtest::preferencesFolderId()), c.result) << c.name;
        EXPECT_NEAR(swatchColour(c.swatch).red, c.red, 1e-9) << c.name;
        // Reading does not count as a change, whether it succeeds or fails, so a later shutdown
        // has nothing to write.
        EXPECT_FALSE(zov::toolkitboxes::swatchesDirty()) << c.name;
    }
}

TEST_F(SwatchesTest, AnEmptyFileFallsBackToTheOlderName)
{
    // An empty array counts as a failed read, as in the case table above, and this is what sends
    // the loader on to the older name.
    zovtest::writeFile(folder + "/swatches.zovswatches", swatchFile({}));
    zovtest::writeFile(folder + "/swatches.zovpref", swatchFile({element(0.25, 0.5, 0.75, 1)}));
    // The older file holds one element, yet the count stays 56, as a file replaces colours and
    // does not set the size.
    EXPECT_EQ(zov::toolkitboxes::swatchCount(), 56);
    const t_jrgba c = swatchColour(0);
    EXPECT_DOUBLE_EQ(c.red, 0.25);
    EXPECT_DOUBLE_EQ(c.blue, 0.75);
}

TEST_F(SwatchesTest, WrittenSwatchesReadBackAndShutDownWritesOnlyWhenChanged)
{
    const std::string file = folder + "/swatches.zovswatches";
    swatches_shutdown();
    EXPECT_FALSE(std::filesystem::exists(file)); // no change: nothing written

    // Storing a colour marks the palette as changed, so the second shutdown writes the file that
    // the first did not.
    zov::toolkitboxes::storeSwatch(4, {0.2, 0.4, 0.6, 0.8});
    swatches_shutdown();
    ASSERT_TRUE(std::filesystem::exists(file));

    // Back to the built-in colours, so that the values checked below can come only from the file.
    zov::toolkitboxes::resetSwatches();
    ASSERT_EQ(swatches_read("swatches.zovswatches", zovtest::preferencesFolderId()), 0);
    const t_jrgba c = swatchColour(4);
    EXPECT_DOUBLE_EQ(c.red, 0.2);
    EXPECT_DOUBLE_EQ(c.green, 0.4);
    EXPECT_DOUBLE_EQ(c.blue, 0.6);
    EXPECT_DOUBLE_EQ(c.alpha, 0.8);
    EXPECT_DOUBLE_EQ(swatchColour(1).red, 1.0); // the others as they were
}

TEST_F(SwatchesTest, ManyElementsAreReadWithoutLosingASwatch)
{
    std::string text = "{\"swatches\": [";
    // Far more elements than swatches: the read still succeeds, the first 56 are used and the
    // surplus is ignored.
    for (int i = 0; i < 100000; ++i)
        text += (i ? "," : "") + element(0.5, 0.5, 0.5, 1);
    zovtest::writeFile(folder + "/big.zovswatches", text + "]}");
    EXPECT_EQ(swatches_read("big.zovswatches", zovtest::preferencesFolderId()), 0);
    for (int i = 0; i < 56; ++i)
        EXPECT_DOUBLE_EQ(swatchColour(i).red, 0.5) << i;
}

} // namespace

namespace {

class SwatchBytesTest : public zovtest::ColourTest {};

TEST_F(SwatchBytesTest, DamagedFilesLeaveEverySwatchDrawable)
{
    for (const char *seed : {"mixed.zovswatches", "notarray.zovswatches", "cut.zovswatches"}) {
        SCOPED_TRACE(seed);
        zovtest::swatchBytes(zovtest::readFile(std::string(ZOV_SWATCH_SEEDS) + "/" + seed));
    }
    // The one good element of the mixed seed was read, the huge channels clamped.
    zovtest::swatchBytes(zovtest::readFile(std::string(ZOV_SWATCH_SEEDS) + "/mixed.zovswatches"));
    EXPECT_DOUBLE_EQ(zov::toolkitboxes::swatchColour(0).green, 0.25);
    EXPECT_DOUBLE_EQ(zov::toolkitboxes::swatchColour(4).red, 1.0);
    EXPECT_DOUBLE_EQ(zov::toolkitboxes::swatchColour(4).green, 0.0);
}

TEST_F(SwatchBytesTest, DamagedPaletteFilesLeaveEveryPopupCellDrawable)
{
    /* A file that is no patcher file gives a palette without colours, whose cells are white; one
       that cannot be read is skipped, and the popup shows Standard's purple first. */
    const t_jrgba white{1, 1, 1, 1}, purple{179 / 255.0, 106 / 255.0, 226 / 255.0, 1};
    const struct {
        const char *seed;
        t_jrgba first;
    } rows[] = {{"mixed.zovswatches", white},
                {"notarray.zovswatches", white},
                {"cut.zovswatches", purple},
                {"palette.zovpat", {0.25, 0.5, 0.75, 1}}};
    // The intact palette seed shows that its own first colour gets through, so the white and
    // purple rows are not just what the popup gives for each file.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.seed);
        const t_jrgba first = zovtest::paletteBytes(zovtest::readFile(std::string(ZOV_SWATCH_SEEDS) + "/" + row.seed));
        EXPECT_NEAR(first.red, row.first.red, 1e-6);
        EXPECT_NEAR(first.green, row.first.green, 1e-6);
        EXPECT_NEAR(first.blue, row.first.blue, 1e-6);
        EXPECT_NEAR(first.alpha, row.first.alpha, 1e-6);
    }
}

} // namespace
