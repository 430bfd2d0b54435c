/* Drawing contexts that know their scale, and native images. */
#include <gtest/gtest.h>

#include <cmath>

#include "toolkit/desktop.h"
#include "toolkit/rendering.h"

using zov::toolkit::createNativeImage;
using zov::toolkit::Desktop;
using zov::toolkit::SoftwareRenderer;

// Apart from identity and pure translation, which give 1, each expected scale is the square root
// of the summed squares of the four non-translation matrix entries. Scaling by 2 gives sqrt(4 + 4)
// = 2 * root2, and x 3, y 1 gives sqrt(9 + 1), about 3.162.
TEST(Rendering, TheScaleFactorFollowsTheCurrentTransform)
{
    const juce::Image image(juce::Image::ARGB, 64, 64, true);
    const float root2 = std::sqrt(2.0f);
    const struct {
        const char *name;
        juce::AffineTransform transform;
        float scale;
    } cases[] = {
        {"identity", {}, 1.0f},
        {"translated", juce::AffineTransform::translation(5.0f, 7.0f), 1.0f},
        {"uniform 2", juce::AffineTransform::scale(2.0f), 2.0f * root2},
        {"uniform 0.5, translated", juce::AffineTransform::scale(0.5f).translated(3.0f, 4.0f), 0.5f * root2},
        {"x 3, y 1", juce::AffineTransform::scale(3.0f, 1.0f), std::hypot(3.0f, 1.0f)},
        {"rotated a quarter", juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi), root2},
    };
    for (const auto &c : cases) {
        // A fresh renderer for each case, because addTransform adds to the transform already in
        // place.
        SoftwareRenderer renderer(image, 1.0f);
        renderer.addTransform(c.transform);
        EXPECT_NEAR(renderer.getScaleFactor(), c.scale, 1e-5) << c.name;
    }
    /* A saved state keeps its own transform. */
    SoftwareRenderer renderer(image, 1.0f);
    renderer.saveState();
    renderer.addTransform(juce::AffineTransform::scale(2.0f));
    EXPECT_NEAR(renderer.getScaleFactor(), 2.0f * root2, 1e-5);
    renderer.restoreState();
    // Exact comparison holds here: the restored state has no scaling, so no rounding enters.
    EXPECT_EQ(renderer.getScaleFactor(), 1.0f);
}

TEST(Rendering, TheTargetScaleIsTheOneGiven)
{
    const juce::Image image(juce::Image::ARGB, 16, 16, true);
    EXPECT_EQ(SoftwareRenderer(image, 2.0f).getTargetDeviceScaleFactor(), 2.0f);
    EXPECT_EQ(SoftwareRenderer(image, 1.0f).getTargetDeviceScaleFactor(), 1.0f);
    // This constructor takes an origin and a clip list but no scale, and the target scale is then
    // 1.
    EXPECT_EQ(SoftwareRenderer(image, {0, 0}, juce::RectangleList<int>({0, 0, 8, 8})).getTargetDeviceScaleFactor(),
              1.0f);
}

TEST(Rendering, NativeImagesAreSoftwareImagesAndARGBWhileNativeTextIsOn)
{
    // The setting is static and outlives the test, so it is put back at the end. The checks in the
    // loop are EXPECTs, which carry on after a failure; an ASSERT would return before the restore.
    const bool before = Desktop::getNativeTextRendering();
    const int software = juce::SoftwareImageType().getTypeID();
    // Only RGB asked for with native text on changes format, becoming ARGB; a single channel image
    // keeps its format even then.
    const struct {
        bool nativeText;
        juce::Image::PixelFormat asked, made;
    } cases[] = {
        {true, juce::Image::RGB, juce::Image::ARGB},
        {true, juce::Image::ARGB, juce::Image::ARGB},
        {true, juce::Image::SingleChannel, juce::Image::SingleChannel},
        {false, juce::Image::RGB, juce::Image::RGB},
        {false, juce::Image::ARGB, juce::Image::ARGB},
    };
    for (const auto &c : cases) {
        Desktop::setNativeTextRendering(c.nativeText);
        juce::Image image = createNativeImage(c.asked, 10, 6, true);
        EXPECT_EQ(image.getFormat(), c.made) << c.nativeText << " " << c.asked;
        EXPECT_EQ(image.getPixelData()->createType()->getTypeID(), software);
        EXPECT_EQ(image.getWidth(), 10);
        EXPECT_EQ(image.getHeight(), 6);
    }
    Desktop::setNativeTextRendering(before);
}
